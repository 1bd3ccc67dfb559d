// Arbitrary bytes as a saved state: the processor must never crash or leak, and must change its
// parameters only when the block is a well-formed state of its own.
#include "FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    auto& proc = fuzz::processor();

    // Start every input from non-default values, so that a silent reset would be noticed too.
    for (auto* id : params::kAllIds)
    {
        auto* p = proc.parameters.getParameter (id);
        p->setValueNotifyingHost (0.37f);
    }

    float before[params::kNumParameters];
    for (int i = 0; i < params::kNumParameters; ++i)
        before[i] = proc.parameters.getRawParameterValue (params::kAllIds[i])->load();

    const auto length = (int) juce::jmin (size, (size_t) std::numeric_limits<int>::max());
    proc.setStateInformation (data, length);
    const bool ownState = VelloranProcessor::readStateBlock (data, length).isValid();

    for (int i = 0; i < params::kNumParameters; ++i)
    {
        auto* p = proc.parameters.getParameter (params::kAllIds[i]);
        const auto value = proc.parameters.getRawParameterValue (params::kAllIds[i])->load();
        fuzz::check (std::isfinite (value), "parameter value finite");
        const auto range = p->getNormalisableRange();
        fuzz::check (value >= range.start && value <= range.end, "parameter value in range");
        if (! ownState)
            fuzz::check (value == before[i], "foreign block left the parameters alone");
    }

    // Whatever was loaded must save again as a block that reads back as a state of ours, with
    // the same values.
    juce::MemoryBlock saved;
    proc.getStateInformation (saved);
    fuzz::check (saved.getSize() > 9, "state saves again");
    fuzz::check (VelloranProcessor::readStateBlock (saved.getData(), (int) saved.getSize()).isValid(),
                 "saved state reads back");

    float loaded[params::kNumParameters];
    for (int i = 0; i < params::kNumParameters; ++i)
        loaded[i] = proc.parameters.getRawParameterValue (params::kAllIds[i])->load();
    proc.setStateInformation (saved.getData(), (int) saved.getSize());
    for (int i = 0; i < params::kNumParameters; ++i)
        fuzz::check (proc.parameters.getRawParameterValue (params::kAllIds[i])->load() == loaded[i],
                     "saved state loads with the same values");
    return 0;
}
