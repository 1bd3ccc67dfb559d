#pragma once

#include "plugin/Processor.h"

#include <memory>

/** Small set-up steps that tests of the processor share. */
namespace testsupport
{
/** Sets a parameter to a value in its own unit (item index, %, dB, Hz, fret), as a host would.
    Returns false for an unknown ID. */
inline bool setPlainValue (VelloranProcessor& processor, const char* id, float plainValue)
{
    auto* parameter = processor.parameters.getParameter (id);

    if (parameter == nullptr)
        return false;

    parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
    return true;
}

/** A processor on stereo buses, or on mono buses for one channel. */
inline std::unique_ptr<VelloranProcessor> makeProcessor (int channels)
{
    auto processor = std::make_unique<VelloranProcessor>();

    if (channels == 1)
    {
        VelloranProcessor::BusesLayout layout;
        layout.inputBuses.add (juce::AudioChannelSet::mono());
        layout.outputBuses.add (juce::AudioChannelSet::mono());
        processor->setBusesLayout (layout);
    }

    return processor;
}
} // namespace testsupport
