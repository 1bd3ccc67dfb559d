#pragma once

#include "plugin/Parameters.h"
#include "plugin/Processor.h"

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
    float chromaSum = 0.0f;
    for (auto c : s.chroma)
    {
        check (std::isfinite (c) && c >= 0.0f && c <= 1.0001f, "chroma value");
        chromaSum += c;
    }
    check (chromaSum == 0.0f || std::abs (chromaSum - 1.0f) < 1.0e-3f, "chroma sums to 0 or 1");
    for (auto n : s.notes)
        check (std::isfinite (n) && n >= 0.0f && n <= 1.0001f, "note level");
    check (s.lowestNote == -1 || (s.lowestNote >= 36 && s.lowestNote <= 88), "lowest note");
    check (s.bassPitchClass >= -1 && s.bassPitchClass <= 11, "bass pitch class");
    check (s.chordState >= 0 && s.chordState <= 264, "chord state");
    check (std::isfinite (s.chordConfidence) && s.chordConfidence >= 0.0f && s.chordConfidence <= 1.0001f, "confidence");
    for (auto& c : s.candidates)
        check (c.index >= 0 && c.index <= 264 && std::isfinite (c.probability) && c.probability >= 0.0f
                   && c.probability <= 1.0001f,
               "candidate");
    check (std::isfinite (s.tuningCents) && std::abs (s.tuningCents) <= 50.0001f, "tuning");
    check (std::isfinite (s.levelDb), "level");
    check (std::isfinite (s.frameTime) && std::isfinite (s.snapshotTime), "times");
    check (s.currentChord >= 0 && s.currentChord <= 264 && s.lastChord >= 0 && s.lastChord <= 264, "output chords");
    check (s.currentBass >= -1 && s.currentBass <= 11 && s.lastBass >= -1 && s.lastBass <= 11, "output basses");
}
} // namespace fuzz
