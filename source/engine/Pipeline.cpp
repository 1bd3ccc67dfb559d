#include "plugin/Processor.h"

// Placeholder until the analysis lands: audio passes through, nothing is analysed.

chord::Analyzer::~Analyzer() = default;

void chord::Analyzer::buildKernel (Kernel&, int) {}
void chord::Analyzer::buildDictionary() {}

void VelloranProcessor::copySettings() noexcept {}

void VelloranProcessor::prepareToPlay (double, int samplesPerBlock)
{
    monoBuffer.assign ((size_t) juce::jmax (1, samplesPerBlock), 0.0f);
    resetOutputs();
}

void VelloranProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    juce::ScopedNoDenormals noDenormals;
    midi.clear();

    for (auto channel = getTotalNumInputChannels(); channel < buffer.getNumChannels(); ++channel)
        buffer.clear (channel, 0, buffer.getNumSamples());
}
