#pragma once

#include "plugin/Processor.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** The plug-in window. */
class VelloranEditor final : public juce::AudioProcessorEditor
{
public:
    explicit VelloranEditor (VelloranProcessor&);
    ~VelloranEditor() override;

    void paint (juce::Graphics&) override;

private:
    VelloranProcessor& processor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VelloranEditor)
};
