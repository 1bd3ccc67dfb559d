#pragma once

#include "engine/AnalysisTypes.h"
#include "engine/Analyzer.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <vector>

/* The engine as the audio thread sees it: the state of every stage and the two entry points the
   processor calls. The stages, in the order one block passes through them:

     FrontEnd.h          mono mix, anti-alias filter and decimation, ring, hop, windowed frame
     PitchBins.h         pitch spectrum, tuning, whitening
     Onsets.h            attack detection from the decimated signal's difference energy
     NoteDecomposition.h note dictionary, note levels, pitch-class and bass features
     ChordScores.h       chord templates, scores of the 265 states, forward smoothing
     OutputDecision.h    debounce of the output chord and its slash bass
     Outputs.h           MIDI notes, chord history and the snapshot for the display

   Engine.cpp itself holds only the preparation and the order in which a block and a frame
   run through them. */

namespace chord
{
/** Everything the engine keeps besides the Analyzer, grouped by the stage that writes it. The
    processor derives from this struct, so these are the processor's own members; all of them
    belong to the audio thread except where a guard is named. */
struct Engine
{
    static constexpr int kHistorySize = 256; ///< chord segments kept, the oldest overwritten first
    static constexpr int kNumMidiNotes = 128;

    /** The analysis state and the settings (analyzer.settings, also read by the output stages). */
    Analyzer analyzer;

    /** The mono mix of the current block, sized in prepareEngine. */
    std::vector<float> monoBuffer;

    // Attack detection: the front end accumulates the difference energy, Onsets reads it.
    float previousSample = 0.0f;
    double diffEnergy = 0.0;
    int diffCount = 0;
    /** The energy of the decimated signal in each of the latest hops (the newest at
        `newestHop`), closed by the front end as each hop completes: the sound since an attack
        against the long window before it. */
    static constexpr int kHopEnergies = Analyzer::kLongFrame / Analyzer::kHop + 2;
    double hopEnergy = 0.0;
    double hopEnergies[kHopEnergies] {};
    int newestHop = 0;
    bool levelWasUp = false; ///< the previous frame, above the gate, had jumped in level
    float attackHistory[3] { -120.0f, -120.0f, -120.0f };
    int framesSinceOnset = 1000;
    int holdoff = 0;
    /** Frames since the strum's first attack: an attack soon after another continues its strum. */
    int strumAge = 1000;
    /** The loudest difference energy since the latest attack, and the frames since it was last
        topped: while the strings of a strum are still coming in, each hop tops the one before. */
    float strumPeakDb = -120.0f;
    int framesSinceStrumPeak = 1000;
    /** The loudest frame level since the latest attack: how far the strum has decayed. */
    float strumLevelDb = -120.0f;
    /** The latest attack's sound outweighs what rang before it (Onsets.h). */
    bool strumOutweighs = false;
    /** The current frame was read through the short window although the setting has the long
        one: an attack's first frames, whose long window would still be the old chord. */
    bool strumWindow = false;

    // Output chord (OutputDecision)
    int currentChord = kNoChord;
    int currentBass = -1;
    int lastChord = kNoChord;
    int lastBass = -1;
    int pendingChord = kNoChord;
    int pendingBass = -1;
    /** The slash bass (-1 none) the long window read after the latest attack, and after the one
        before it; -2 before any. */
    int strumBass = -2;
    int previousStrumBass = -2;
    int pendingCount = 0;
    int pendingAgreements = 0; ///< of those frames, the latest run whose own best candidate it was
    /** The chord a strum's change showed as another of its family because its added notes were
        all the old chord's; it may follow as soon as the window has left the old chord. */
    int heldBackChord = kNoChord;
    bool segmentPending = true;

    // History (guarded by snapshotLock, except segmentPending and clearRequested)
    ChordSegment history[kHistorySize] {};
    int historyCount = 0;
    int historyNewest = 0;
    std::atomic<bool> clearRequested { false };

    // MIDI output
    bool noteOn[kNumMidiNotes] {};
    /** Notes still sounding when prepareToPlay ran; released at the start of the next block. */
    bool notesToRelease[kNumMidiNotes] {};
    bool releasePending = false;

    // Snapshot
    AnalysisFrame liveFrame;
    DisplaySnapshot publishedSnapshot;
    mutable juce::SpinLock snapshotLock;
};

/** Sizes every buffer for the sample rate and the largest block, builds the kernels, templates,
    dictionary and window, and restarts the analysis, the history and the snapshot. Expects the
    settings to be copied already. Allocates: never on a running audio thread. */
void prepareEngine (Engine& engine, double sampleRate, int samplesPerBlock);

/** Runs one block of input through the engine: rebuilds the models whose settings changed, mixes
    to mono, decimates, analyses every completed hop and decides and publishes the output once
    per chunk that completed one. `right` is nullptr for a mono input; numSamples must be at
    least 1 and no more than monoBuffer holds. The MIDI events land in `midi`. Allocation-free. */
void analyseBlock (Engine& engine, const float* left, const float* right, int numSamples,
                   juce::MidiBuffer& midi) noexcept;

/** Rebuilds the dictionary when the instrument changed and the window when the frame size did. */
void rebuildChangedModels (Analyzer& analyzer) noexcept;

/** One analysis frame over the newest ring samples: every stage from the windowed frame to the
    smoothed chord state, written into liveFrame. */
void analyseFrame (Engine& engine) noexcept;

} // namespace chord
