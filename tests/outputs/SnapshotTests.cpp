/*
 * Checks the snapshot the display reads: its initial values on a fresh processor and after a reset
 * of the outputs, and that a publication carries over the analysis frame together with the current
 * and the last chord. DisplaySnapshot is also an AnalysisFrame, so expectInitialFrame serves both
 * the snapshot and the processor's liveFrame. The tests fill liveFrame, publish through
 * OutputsTestAccess::frame and compare field by field.
 */
#include "OutputsTestAccess.h"

#include "theory/Chords.h"

#include <gtest/gtest.h>

using namespace outputs_test;

namespace
{
void expectInitialFrame (const AnalysisFrame& f)
{
    // Exact comparison is right for these floats, since the initial values are assigned constants
    // and not results of a calculation.
    for (auto v : f.chroma)
        EXPECT_EQ (v, 0.0f);
    for (auto v : f.notes)
        EXPECT_EQ (v, 0.0f);
    EXPECT_EQ (f.lowestNote, -1);
    EXPECT_EQ (f.bassPitchClass, -1);
    EXPECT_EQ (f.chordState, kNoChord);
    EXPECT_EQ (f.chordConfidence, 0.0f);
    for (const auto& c : f.candidates)
    {
        EXPECT_EQ (c.index, kNoChord);
        EXPECT_EQ (c.probability, 0.0f);
    }
    EXPECT_EQ (f.tuningCents, 0.0f);
    EXPECT_EQ (f.levelDb, -120.0f);
    EXPECT_FALSE (f.aboveGate);
    EXPECT_EQ (f.frameTime, 0.0);
}

void expectInitialSnapshot (const DisplaySnapshot& s)
{
    expectInitialFrame (s);
    EXPECT_EQ (s.currentChord, kNoChord);
    EXPECT_EQ (s.currentBass, -1);
    EXPECT_EQ (s.lastChord, kNoChord);
    EXPECT_EQ (s.lastBass, -1);
    EXPECT_EQ (s.snapshotTime, 0.0);
}

/** A frame in which every field differs from its initial value. */
AnalysisFrame distinctiveFrame()
{
    AnalysisFrame f;
    for (int i = 0; i < 12; ++i)
        f.chroma[i] = 0.01f * (float) (i + 1);
    for (int i = 0; i < 53; ++i)
        f.notes[i] = 0.001f * (float) (i + 1);
    f.lowestNote = 40;
    f.bassPitchClass = 4;
    f.chordState = 5;
    f.chordConfidence = 0.75f;
    // The probabilities fall from 0.5 to 0.1 while the indices rise from 10 to 14, so swapped or
    // shifted candidates show up.
    for (int i = 0; i < 5; ++i)
        f.candidates[i] = { 10 + i, 0.1f * (float) (5 - i) };
    f.tuningCents = -12.5f;
    f.levelDb = -20.0f;
    f.aboveGate = true;
    f.frameTime = 3.25;
    return f;
}
} // namespace

TEST (Snapshot, InitialValuesBeforeAnyAudioAndAfterEveryPreparation)
{
    VelloranProcessor p;
    {
        SCOPED_TRACE ("fresh");
        expectInitialSnapshot (p.getSnapshot());
        expectInitialFrame (p.liveFrame);
        EXPECT_TRUE (p.getSegments().empty());
        EXPECT_FALSE (p.clearRequested.load());
    }

    juce::MidiBuffer midi;
    p.liveFrame = distinctiveFrame();
    // Chord 0 with bass 4 sets the current and the last chord and opens a segment, which gives the
    // reset something to undo.
    OutputsTestAccess::frame (p, midi, 0, 4, 3.25);
    ASSERT_EQ (p.getSegments().size(), 1u);

    OutputsTestAccess::resetOutputs (p);
    {
        SCOPED_TRACE ("after re-preparation");
        expectInitialSnapshot (p.getSnapshot());
        expectInitialFrame (p.liveFrame);
        EXPECT_TRUE (p.getSegments().empty());
        // The pending flag lets the first publication after a preparation open a segment even
        // during silence, when the chord equals the reset one and no change is accepted.
        EXPECT_TRUE (p.segmentPending);
    }
}

TEST (Snapshot, PublicationCopiesTheWholeFrameAndTheOutputChord)
{
    VelloranProcessor p;
    juce::MidiBuffer midi;
    const auto f = distinctiveFrame();
    const int Am = chord::index (9, chord::kMinorQuality);

    p.liveFrame = f;
    // Bass 0 is the pitch class C, a real bass, and must stay distinct from -1, which means none.
    OutputsTestAccess::frame (p, midi, Am, 0, f.frameTime);
    p.liveFrame.frameTime = f.frameTime + kHopSeconds;
    // No chord is not below 264, so this frame replaces the current chord and leaves the last one
    // at Am.
    OutputsTestAccess::frame (p, midi, kNoChord, -1, p.liveFrame.frameTime);

    const auto s = p.getSnapshot();

    for (int i = 0; i < 12; ++i)
        EXPECT_EQ (s.chroma[i], f.chroma[i]);
    for (int i = 0; i < 53; ++i)
        EXPECT_EQ (s.notes[i], f.notes[i]);
    EXPECT_EQ (s.lowestNote, f.lowestNote);
    EXPECT_EQ (s.bassPitchClass, f.bassPitchClass);
    EXPECT_EQ (s.chordState, f.chordState);
    EXPECT_EQ (s.chordConfidence, f.chordConfidence);
    for (int i = 0; i < 5; ++i)
    {
        EXPECT_EQ (s.candidates[i].index, f.candidates[i].index);
        EXPECT_EQ (s.candidates[i].probability, f.candidates[i].probability);
    }
    EXPECT_EQ (s.tuningCents, f.tuningCents);
    EXPECT_EQ (s.levelDb, f.levelDb);
    EXPECT_EQ (s.aboveGate, f.aboveGate);
    EXPECT_EQ (s.frameTime, f.frameTime + kHopSeconds);
    EXPECT_EQ (s.snapshotTime, f.frameTime + kHopSeconds);

    // Fallen silent: no current chord, the last one is remembered with its bass.
    EXPECT_EQ (s.currentChord, kNoChord);
    EXPECT_EQ (s.currentBass, -1);
    EXPECT_EQ (s.lastChord, Am);
    EXPECT_EQ (s.lastBass, 0);
}
