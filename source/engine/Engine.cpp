#include "engine/Engine.h"

#include "engine/ChordScores.h"
#include "engine/FrontEnd.h"
#include "engine/NoteDecomposition.h"
#include "engine/Onsets.h"
#include "engine/OutputDecision.h"
#include "engine/Outputs.h"
#include "engine/PitchBins.h"

#include <algorithm>

namespace chord
{
namespace
{
/** Input samples per output decision: a chunk that completed a hop decides and publishes once,
    at its last sample. */
constexpr int kChunkSize = 64;
} // namespace

Analyzer::~Analyzer() = default;

void prepareEngine (Engine& e, double sampleRate, int samplesPerBlock)
{
    auto& a = e.analyzer;

    // The front end goes first because it sets numBins, from which prepareNotes sizes its
    // dictionaries.
    prepareFrontEnd (a, sampleRate);
    preparePitchBins (a);
    prepareNotes (a);
    resetSmoothing (a);
    resetOnsets (e);
    resetOutputDecision (e);
    e.liveFrame = AnalysisFrame {};
    buildTemplates (a);

    // -1 matches neither speed, so the call below cannot skip the window, which prepareFrontEnd
    // has only filled with zeros.
    a.builtInstrument = -1;
    a.builtFast = -1;
    rebuildChangedModels (a);

    e.monoBuffer.assign ((size_t) std::max (1, samplesPerBlock), 0.0f);
    resetOutputs (e);
}

void rebuildChangedModels (Analyzer& a) noexcept
{
    // Every model was built by the preparation: an instrument change only selects another one.
    if ((int) a.settings.instrument != a.builtInstrument)
    {
        a.builtInstrument = (int) a.settings.instrument;

        if (a.numBins >= 1)
            a.selectDictionary();
    }

    if ((a.settings.isFast() ? 1 : 0) != a.builtFast && ! a.window.empty())
        buildWindow (a);
}

void analyseBlock (Engine& e, const float* left, const float* right, int numSamples, juce::MidiBuffer& midi) noexcept
{
    rebuildChangedModels (e.analyzer);

    float* mono = e.monoBuffer.data();
    mixToMono (mono, left, right, numSamples);

    for (int chunkStart = 0; chunkStart < numSamples; chunkStart += kChunkSize)
    {
        const int chunkEnd = std::min (numSamples, chunkStart + kChunkSize);
        bool analysed = false;

        // decimate stops after each completed hop, so the loop resumes at the first unread sample.
        // A chunk holds several analyses when a hop spans fewer than 64 input samples.
        for (int i = chunkStart; i < chunkEnd;)
        {
            bool hopCompleted = false;
            i = decimate (e, mono, i, chunkEnd, hopCompleted);

            if (hopCompleted)
            {
                analyseFrame (e);
                analysed = true;
            }
        }

        if (analysed)
            decideOutput (e, midi, chunkEnd - 1);
    }
}

void analyseFrame (Engine& e) noexcept
{
    auto& a = e.analyzer;
    const int settingFrame = a.settings.isFast() ? Analyzer::kShortFrame : Analyzer::kLongFrame;

    // For a frame after an attack the long window is still mostly the old chord: half of it for
    // 8 frames, some of it for 16. So the live frames after every attack read the short window
    // until the long one holds the new sound alone; the whole-file decoder keeps the long window
    // throughout. What such a frame may change is the decision's (OutputDecision.cpp): a note
    // picked into a ringing chord (an arpeggio), whose short window holds a note or two of the
    // pattern, does not change the chord unless it brings notes the chord does not have.
    // Measured (live, "Präzise", progressions of recorded strums, guitars 1 / 2 / 3): with the
    // short window after strums 5 dB above what rang before only, change latency median 90 / 74
    // / 95 -> 50 / 47 / 68 ms (on screen 274 -> 245 ms), p90 275 -> 238 ms, live majmin 0.867 /
    // 0.886 / 0.908 -> 0.886 / 0.908 / 0.923; single strums: wrong first chord 8.9 -> 7.9 %,
    // median first chord 70 -> 50 ms. After every attack, with the decision's rules for them:
    // latency median 57 / 47 / 59 -> 49 / 40 / 43 ms, p90 234 -> 214 ms, live majmin 0.887 /
    // 0.911 / 0.926 -> 0.890 / 0.916 / 0.931, chords shown per chord played 1.08 -> 1.07, wrong
    // chords a minute 4.1 / 0.9 / 2.2 -> 3.8 / 1.3 / 2.7; strums exact 0.983 -> 0.985. Rendered
    // live majmin higher on all eight sets (dev 0.9143 -> 0.9206, dev-grid 0.9168 -> 0.9255,
    // held-out +0.004 to +0.010), seg too (dev 0.8582 -> 0.8767, held-out +0.006 to +0.019), the
    // muted riffs' majmin 0.925 -> 0.948, the arpeggios' 0.8554 -> 0.8569. Through the short
    // window after every attack without those rules the arpeggios fell to 0.8528; until 12
    // frames (the long window then still a quarter old): 3.2 wrong chords a minute and 1.16
    // chords per chord played. The strength is measured in the frame after the attack, over the
    // attack's hop and that one.
    // The hops are closed already: the attack's strength and the level's jump read one ratio.
    const double recentRatio = recentPowerRatio (e);

    if (e.framesSinceOnset == 0)
        e.strumOutweighs = strumOutweighsRinging (recentRatio);

    e.strumWindow = e.framesSinceOnset < a.strumWindowFrames();
    const int frameSize = e.strumWindow ? Analyzer::kShortFrame : settingFrame;
    const int kernelIndex = frameSize == Analyzer::kShortFrame ? 1 : 0;

    const float levelDb = assembleFrame (a, frameSize);
    const float maxBin = computePitchSpectrum (a, kernelIndex);
    const bool aboveGate = levelDb > a.settings.gateDb && maxBin > 0.0f;

    const float offset = updateTuning (a, aboveGate, maxBin);
    shiftSpectrum (a, offset);
    detectAttack (e, aboveGate, levelDb, settingFrame, recentRatio);

    if (aboveGate)
    {
        whitenSpectrum (a);
        decomposeNotes (a);
    }
    else
    {
        clearNotes (a);
    }

    auto& frame = e.liveFrame;
    const bool sounding = computeNoteFeatures (a, frame, e.strumWindow);
    const bool active = aboveGate && sounding;

    frame.tuningCents = 100.0f * offset;
    frame.levelDb = levelDb;
    frame.aboveGate = aboveGate;
    // Stamped at the centre of the setting's window whichever window read the frame: the
    // history keeps one delay, and a chord read sooner is stamped sooner.
    frame.frameTime = ((double) a.totalDecimated - 0.5 * settingFrame) / a.decimatedRate;

    if (e.framesSinceOnset == 0)
        a.attackFromSilence = frame.chordState == Analyzer::kNoChordState;

    a.framesSinceAttack = a.attackFromSilence ? e.framesSinceOnset : 1000;
    a.framesSinceStrum = e.framesSinceOnset;
    a.framesSounding = active ? std::min (a.framesSounding + 1, 1000) : 0;
    const bool noChordWon = scoreChords (a, frame, active);
    smoothChords (a, frame, noChordWon, e.holdoff);

    if (a.frameObserver != nullptr)
    {
        FrameReport report;
        report.score = a.score;
        report.frameTime = frame.frameTime;
        report.decimatedCount = a.totalDecimated;
        report.decimatedRate = a.decimatedRate;
        report.frameSize = frameSize;
        report.bassPitchClass = frame.bassPitchClass;
        report.attack = e.framesSinceOnset == 0; // detectAttack restarts the count on an attack
        report.active = active;
        report.levelDb = levelDb;
        a.frameObserver (a.frameObserverContext, report);
    }

    if (e.holdoff > 0)
        --e.holdoff;
}

} // namespace chord
