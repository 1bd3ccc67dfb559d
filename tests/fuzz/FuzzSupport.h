#pragma once

#include "plugin/Parameters.h"
#include "plugin/Processor.h"

#include "common/SnapshotInvariants.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace fuzz
{
/** The framework needs its message manager before a processor can exist; one per process. */
inline VelloranProcessor& processor()
{
    // Kept alive until the process ends: libFuzzer exits from inside a run, and tearing the
    // framework down from static destructors at that point is not what is being tested.
    static auto* juce = new juce::ScopedJuceInitialiser_GUI();
    static auto* instance = new VelloranProcessor();
    juce::ignoreUnused (juce);
    return *instance;
}

[[noreturn]] inline void fail (const char* what)
{
    std::fprintf (stderr, "invariant broken: %s\n", what);
    std::abort();
}

inline void check (bool condition, const char* what)
{
    if (! condition)
        fail (what);
}

/** Every published value must be finite and in its range. */
inline void checkSnapshot (const DisplaySnapshot& s)
{
    const auto broken = brokenSnapshotInvariant (s);
    if (! broken.empty())
    {
        std::fprintf (stderr, "%s\n", broken.c_str());
        fail ("published snapshot out of range");
    }
}
} // namespace fuzz
