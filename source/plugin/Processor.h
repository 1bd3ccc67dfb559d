#pragma once

#include "engine/AnalysisTypes.h"
#include "engine/Analyzer.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <vector>

/** The plug-in: passes audio through unchanged, recognises the chord being played, publishes the
    result for the editor and optionally plays it as MIDI.

    Threads: prepareToPlay and processBlock run on the host's audio thread and own every engine
    member below; the editor reads only through getSnapshot() and getSegments(), which take
    snapshotLock, and asks for a history clear through requestHistoryClear(). */
class VelloranProcessor final : public juce::AudioProcessor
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

    /** The XML document of a saved state block ("VC2!", length, UTF-8 text), or nullptr when the
        block is too short, has another magic number, a zero length, text that is not valid
        UTF-8 or text that does not parse. */
    static std::unique_ptr<juce::XmlElement> parseStateBlock (const void* data, int sizeInBytes);

    //==============================================================================================
    // Message-thread access to the published results.

    /** The history, oldest first; empty while a clear request waits for the audio thread. */
    std::vector<ChordSegment> getSegments() const;

    /** A whole copy of the published snapshot, taken under the lock. */
    DisplaySnapshot getSnapshot() const;

    /** Asks the audio thread to restart the history at its next publication. */
    void requestHistoryClear() noexcept;

    //==============================================================================================
    juce::AudioProcessorValueTreeState parameters;

    //==============================================================================================
    // Engine members. Owned by the audio thread; public so that tests and tools can inspect them.

    chord::Analyzer analyzer;
    std::vector<float> monoBuffer;

    // Attack detection
    float previousSample = 0.0f;
    double diffEnergy = 0.0;
    int diffCount = 0;
    float attackHistory[3] { -120.0f, -120.0f, -120.0f };
    int framesSinceOnset = 1000;
    int holdoff = 0;

    // Output chord
    int currentChord = 264;
    int currentBass = -1;
    int lastChord = 264;
    int lastBass = -1;
    int pendingChord = 264;
    int pendingBass = -1;
    int pendingCount = 0;
    int pendingAgreements = 0; ///< of those frames, the latest run whose own best candidate it was
    bool segmentPending = true;

    // History (guarded by snapshotLock, except segmentPending and clearRequested)
    ChordSegment history[256] {};
    int historyCount = 0;
    int historyNewest = 0;
    std::atomic<bool> clearRequested { false };

    // MIDI output
    bool noteOn[128] {};
    /** Notes still sounding when prepareToPlay ran; released at the start of the next block. */
    bool notesToRelease[128] {};
    bool releasePending = false;

    // Snapshot
    AnalysisFrame liveFrame;
    DisplaySnapshot publishedSnapshot;
    mutable juce::SpinLock snapshotLock;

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
    //==============================================================================================
    // Analysis pipeline (engine/Pipeline.cpp)
    void copySettings() noexcept;
    void rebuildChangedModels() noexcept;
    void analyseFrame() noexcept;
    void decideOutput (juce::MidiBuffer& midi, int samplePosition) noexcept;
    friend struct EngineTestAccess; // lets the engine tests drive the output decision directly

    //==============================================================================================
    // Outputs: MIDI, history, snapshot (engine/Outputs.cpp)
    void resetOutputs();
    void flushPreparedNoteOffs (juce::MidiBuffer& midi) noexcept;
    void sendChordChange (juce::MidiBuffer& midi, int chord, int bass, int samplePosition) noexcept;
    void publish() noexcept;

    // Lets the output tests drive the hooks above without a running analysis.
    friend struct OutputsTestAccess;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VelloranProcessor)
};
