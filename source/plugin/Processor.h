#pragma once

#include "engine/AnalysisTypes.h"
#include "engine/Engine.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <vector>

/** The plug-in: passes audio through unchanged, recognises the chord being played, publishes the
    result for the editor and optionally plays it as MIDI.

    The engine's state is the processor's own: it derives from the plain struct chord::Engine
    (engine/Engine.h), whose public fields tests and tools inspect. This class copies the
    parameters into the engine and hands it each block; the analysis itself lives in
    source/engine, one file per stage.

    Threads: prepareToPlay and processBlock run on the host's audio thread and own every engine
    member; the editor reads only through getSnapshot() and getSegments(), which take
    snapshotLock, and asks for a history clear through requestHistoryClear(). */
class VelloranProcessor final : public juce::AudioProcessor,
                                public chord::Engine
{
public:
    VelloranProcessor();
    ~VelloranProcessor() override;

    //==============================================================================================
    const juce::String getName() const override { return "Velloran"; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return true; }
    bool isMidiEffect() const override { return false; }
    double getTailLengthSeconds() const override { return 0.0; }

    bool hasEditor() const override { return true; }
    /** The window, VelloranEditor. Defined in plugin/PluginEntry.cpp for the plug-in and the
        programs with a window, in plugin/NoEditor.cpp (no editor) for the headless ones. */
    juce::AudioProcessorEditor* createEditor() override;

    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return "Standard"; }
    void changeProgramName (int, const juce::String&) override {}

    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using juce::AudioProcessor::processBlock;

    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    /** The type of the parameter tree, and the root element of its saved XML. */
    static constexpr const char* stateTreeType = "VELLORAN";

    /** The parameter tree held by a saved state block ("VC2!", length, UTF-8 XML text ending at
        the length or at a zero byte), or an invalid tree when the block is too short, has another
        magic number or a zero length, or its text is not a well-formed XML document whose root
        element is named "VELLORAN" in any case. Documents with a document type declaration, with
        elements below the root's children, with more than 64 attributes on an element or with a
        child's "value" that is not a plain decimal number are refused too: no state of ours has
        them.
        The root of the tree is of type "VELLORAN"; each element below it becomes a child with
        its attributes as string properties. Reads the text with expat (StateBlock.cpp). */
    static juce::ValueTree readStateBlock (const void* data, int sizeInBytes);

    //==============================================================================================
    // Message-thread access to the published results.

    /** The history, oldest first; empty while a clear request waits for the audio thread. */
    std::vector<ChordSegment> getSegments() const;

    /** A whole copy of the published snapshot, taken under the lock. */
    DisplaySnapshot getSnapshot() const;

    /** Asks the audio thread to restart the history at its next publication. */
    void requestHistoryClear() noexcept;

    /** The settings the parameters hold now (params::decodeSettings); any thread. */
    chord::Settings currentSettings() const noexcept;

    //==============================================================================================
    juce::AudioProcessorValueTreeState parameters;

    //==============================================================================================
    // Cached raw parameter values, in host order.
    std::atomic<float>* instrumentValue = nullptr;
    std::atomic<float>* vocabValue = nullptr;
    std::atomic<float>* speedValue = nullptr;
    std::atomic<float>* notationValue = nullptr;
    std::atomic<float>* slashValue = nullptr;
    std::atomic<float>* midioutValue = nullptr;
    std::atomic<float>* tuningValue = nullptr;
    std::atomic<float>* smoothValue = nullptr;
    std::atomic<float>* gateValue = nullptr;
    std::atomic<float>* refhzValue = nullptr;
    std::atomic<float>* capoValue = nullptr;

private:
    /** Copies the parameters into the engine's settings: at preparation and once per block. */
    void copySettings() noexcept;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VelloranProcessor)
};
