/*
 * Connects the host to the chord engine that the processor inherits from. For each block the
 * current parameter values are decoded into the engine's settings, then the input is analysed
 * while the audio itself stays in the buffer unchanged. Results, history clears and preparation
 * are forwarded to functions in chord that take the processor as their engine. State is saved and
 * restored as the parameter tree alone.
 */
#include "plugin/Processor.h"

#include "engine/Outputs.h"
#include "plugin/Parameters.h"

#include <algorithm>

VelloranProcessor::VelloranProcessor()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      parameters (*this, nullptr, juce::Identifier (stateTreeType), params::createLayout())
{
    // The atomics belong to the parameter tree and live as long as it does. Keeping the pointers
    // spares the audio thread a lookup by ID in every block.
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

//==================================================================================================
// Audio thread: the parameters go into the engine's settings, the block into the engine.

chord::Settings VelloranProcessor::currentSettings() const noexcept
{
    // The braces fill ValueSources by position and all members have the same type, so a swapped
    // pair would still compile; keep the order of the struct.
    return params::decodeSettings ({ instrumentValue, vocabValue, speedValue, notationValue, slashValue,
                                     midioutValue, tuningValue, smoothValue, gateValue, refhzValue, capoValue });
}

void VelloranProcessor::copySettings() noexcept
{
    analyzer.settings = currentSettings();
}

void VelloranProcessor::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    // Comes first so that preparation finds the current parameter values in the settings.
    copySettings();
    chord::prepareEngine (*this, sampleRate, samplesPerBlock);
}

void VelloranProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    juce::ScopedNoDenormals noDenormals;
    // Incoming MIDI is dropped before the engine gets this buffer; clearing it any later would
    // erase events the engine had added.
    midi.clear();
    chord::flushPreparedNoteOffs (*this, midi);

    const int numInputs = getTotalNumInputChannels();
    const int numSamples = buffer.getNumSamples();

    // Channels without an input may hold leftover data, so they are silenced; the input channels
    // are left alone and pass through.
    for (auto channel = numInputs; channel < buffer.getNumChannels(); ++channel)
        buffer.clear (channel, 0, numSamples);

    const int readableInputs = std::min (numInputs, buffer.getNumChannels());

    // An empty block, or one longer than monoBuffer, skips the analysis. The audio still passes,
    // and the pending note-offs have already been handled above.
    if (readableInputs <= 0 || numSamples <= 0 || numSamples > (int) monoBuffer.size())
        return;

    // Read once per block, so the whole block is analysed with one set of settings.
    copySettings();
    // A null second pointer marks mono input.
    chord::analyseBlock (*this, buffer.getReadPointer (0), readableInputs >= 2 ? buffer.getReadPointer (1) : nullptr,
                         numSamples, midi);
}

//==================================================================================================
// Message thread: the published results.

std::vector<ChordSegment> VelloranProcessor::getSegments() const
{
    return chord::readSegments (*this);
}

DisplaySnapshot VelloranProcessor::getSnapshot() const
{
    return chord::readSnapshot (*this);
}

void VelloranProcessor::requestHistoryClear() noexcept
{
    chord::requestHistoryClear (*this);
}

bool VelloranProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto output = layouts.getMainOutputChannelSet();

    if (output != juce::AudioChannelSet::mono() && output != juce::AudioChannelSet::stereo())
        return false;

    // Input and output must match, mono to mono or stereo to stereo, because the audio is passed
    // through in place, channel by channel.
    return layouts.getMainInputChannelSet() == output;
}

//==================================================================================================
// Saved state: the framework's binary XML block ("VC2!", length, UTF-8 XML, zero byte) holding
// the parameter tree and nothing else; read back by readStateBlock (StateBlock.cpp).

void VelloranProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    const auto state = parameters.copyState();

    // If no XML can be made, destData stays as the host supplied it.
    if (const auto xml = state.createXml())
        copyXmlToBinary (*xml, destData);
}

void VelloranProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    const auto tree = readStateBlock (data, sizeInBytes);

    // A refused block yields an invalid tree, and the current parameters then stay as they are.
    if (tree.isValid())
        parameters.replaceState (tree);
}
