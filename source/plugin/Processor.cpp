#include "plugin/Processor.h"

#include "plugin/Parameters.h"

VelloranProcessor::VelloranProcessor()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      parameters (*this, nullptr, juce::Identifier ("VELLORAN"), params::createLayout())
{
    instrumentValue = parameters.getRawParameterValue (params::instrument);
    vocabValue = parameters.getRawParameterValue (params::vocab);
    speedValue = parameters.getRawParameterValue (params::speed);
    notationValue = parameters.getRawParameterValue (params::notation);
    slashValue = parameters.getRawParameterValue (params::slash);
    midioutValue = parameters.getRawParameterValue (params::midiout);
    tuningValue = parameters.getRawParameterValue (params::tuning);
    smoothValue = parameters.getRawParameterValue (params::smooth);
    gateValue = parameters.getRawParameterValue (params::gate);
    refhzValue = parameters.getRawParameterValue (params::refhz);
    capoValue = parameters.getRawParameterValue (params::capo);
}

VelloranProcessor::~VelloranProcessor() = default;

bool VelloranProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto output = layouts.getMainOutputChannelSet();

    if (output != juce::AudioChannelSet::mono() && output != juce::AudioChannelSet::stereo())
        return false;

    return layouts.getMainInputChannelSet() == output;
}

//==================================================================================================
// Saved state: the framework's binary XML block ("VC2!", length, UTF-8 XML, zero byte) holding
// the parameter tree and nothing else.

void VelloranProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    const auto state = parameters.copyState();

    if (const auto xml = state.createXml())
        copyXmlToBinary (*xml, destData);
}

void VelloranProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    // getXmlFromBinary rejects short blocks, a wrong magic number, a zero length and text that
    // does not parse; anything it returns is a whole document.
    const auto xml = getXmlFromBinary (data, sizeInBytes);

    if (xml == nullptr || ! xml->getTagName().equalsIgnoreCase (parameters.state.getType().toString()))
        return;

    parameters.replaceState (juce::ValueTree::fromXml (*xml));
}
