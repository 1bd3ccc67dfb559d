#include "editor/Editor.h"

VelloranEditor::VelloranEditor (VelloranProcessor& p)
    : juce::AudioProcessorEditor (p), processor (p)
{
    setSize (1100, 780);
}

VelloranEditor::~VelloranEditor() = default;

void VelloranEditor::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff0b1220));
}

juce::AudioProcessorEditor* VelloranProcessor::createEditor()
{
    return new VelloranEditor (*this);
}
