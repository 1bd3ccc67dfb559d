/*
 * Feeds scripted chord frames through the output stage and checks the chord segments a processor
 * hands back: when one opens, where it ends, what a full ring drops and what a clear leaves. No
 * audio is processed. Player numbers the frames, and OutputsTestAccess::frame accepts and
 * publishes each one. The expected borders come from the same timeOf that stamped the frames, so
 * the tests reason in frame numbers rather than seconds.
 */
#include "OutputsTestAccess.h"

#include "theory/Chords.h"

#include <gtest/gtest.h>

using namespace outputs_test;

namespace
{
const int G = chord::index (7, chord::kMajorQuality);
const int D = chord::index (2, chord::kMajorQuality);
const int Em = chord::index (4, chord::kMinorQuality);
const int C = chord::index (0, chord::kMajorQuality);

/** Plays frames of (chord, count) one hop apart, starting at frame number firstFrame. */
struct Player
{
    VelloranProcessor& processor;
    juce::MidiBuffer midi;
    int frameNumber = 0;

    // Frame 0 lies one hop after zero, at 256 / 12000 = 0.0213 s, so even the first publication
    // differs from the initial snapshot time of 0.
    double timeOf (int frame) const { return (frame + 1) * kHopSeconds; }

    // The frame number carries on from call to call: ten frames of G and then ten of D are frames
    // 0 to 9 and 10 to 19, with no gap in time.
    void play (int chordIndex, int frames, int bass = -1)
    {
        for (int i = 0; i < frames; ++i, ++frameNumber)
            OutputsTestAccess::frame (processor, midi, chordIndex, bass, timeOf (frameNumber));
    }
};

void expectSegment (const ChordSegment& s, double start, double end, int chordIndex, int bass, int k)
{
    EXPECT_DOUBLE_EQ (s.start, start) << "segment " << k;
    EXPECT_DOUBLE_EQ (s.end, end) << "segment " << k;
    EXPECT_EQ (s.chord, chordIndex) << "segment " << k;
    EXPECT_EQ (s.bass, bass) << "segment " << k;
}
} // namespace

TEST (History, ChordsWithPausesGiveOneSegmentPerOutputChordOneHopApart)
{
    VelloranProcessor p;
    Player player { p };

    struct Step
    {
        int chord;
        int frames;
    };
    // The leading silence gets a segment too, although it equals the initial output chord and so
    // is no accepted change. Eight steps therefore give eight segments.
    const Step steps[] = { { kNoChord, 12 }, { G, 30 }, { kNoChord, 20 }, { D, 25 }, { kNoChord, 20 }, { Em, 40 }, { kNoChord, 20 }, { C, 33 } };

    for (const auto& step : steps)
        player.play (step.chord, step.frames);

    const auto segments = p.getSegments();
    ASSERT_EQ (segments.size(), std::size (steps));

    int first = 0;

    for (size_t k = 0; k < segments.size(); ++k)
    {
        // A segment ends at the last frame that published it, not where the next begins: the first
        // step covers frames 0 to 11, the second 12 to 41.
        const int last = first + steps[k].frames - 1;
        expectSegment (segments[k], player.timeOf (first), player.timeOf (last), steps[k].chord, -1, (int) k);

        if (k > 0)
            EXPECT_NEAR (segments[k].start - segments[k - 1].end, kHopSeconds, 1e-12);

        first = last + 1;
    }
}

TEST (History, NoChordSegmentFollowedAtOnceByAChordKeepsStartEqualToEnd)
{
    VelloranProcessor p;
    Player player { p };
    player.play (kNoChord, 1);
    player.play (C, 3, 4);

    const auto segments = p.getSegments();
    ASSERT_EQ (segments.size(), 2u);
    expectSegment (segments[0], player.timeOf (0), player.timeOf (0), kNoChord, -1, 0);
    expectSegment (segments[1], player.timeOf (1), player.timeOf (3), C, 4, 1);
}

TEST (History, FullRingDropsTheOldestSegmentsAndKeepsTimeOrder)
{
    VelloranProcessor p;
    Player player { p };

    // Alternating chords: every frame opens a segment.
    auto playSegments = [&] (int count) {
        // The chord follows the running frame number, not i, so the alternation holds across
        // calls. Frame 256 plays C after the G of frame 255 and opens a segment of its own.
        for (int i = 0; i < count; ++i)
            player.play (player.frameNumber % 2 == 0 ? C : G, 1);
    };

    playSegments (256);
    auto segments = p.getSegments();
    ASSERT_EQ (segments.size(), 256u);
    EXPECT_DOUBLE_EQ (segments.front().start, player.timeOf (0));

    playSegments (1);
    segments = p.getSegments();
    ASSERT_EQ (segments.size(), 256u);
    EXPECT_DOUBLE_EQ (segments.front().start, player.timeOf (1)) << "the second segment ever recorded";
    EXPECT_DOUBLE_EQ (segments.back().start, player.timeOf (256));

    playSegments (700); // several laps of the ring
    segments = p.getSegments();
    ASSERT_EQ (segments.size(), 256u);

    // 256 + 1 + 700 = 957 segments were opened, one per frame, so the 256 kept are those of frames
    // 701 to 956.
    for (size_t k = 0; k < segments.size(); ++k)
        EXPECT_DOUBLE_EQ (segments[k].start, player.timeOf (957 - 256 + (int) k)) << k;
}

TEST (History, ClearRestartsWithTheChordSoundingAtTheNextPublication)
{
    struct Case
    {
        const char* name;
        int chord;
        int bass;
    };
    const Case cases[] = { { "during silence", kNoChord, -1 }, { "during a chord", Em, 7 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        VelloranProcessor p;
        Player player { p };
        player.play (G, 10);
        player.play (D, 10);
        player.play (c.chord, 10, c.bass);

        p.requestHistoryClear();

        // Until the audio thread has published again the history reads as empty, however often
        // it is asked, while the ring still holds the old segments.
        EXPECT_TRUE (p.getSegments().empty());
        EXPECT_TRUE (p.getSegments().empty());
        EXPECT_EQ (p.historyCount, 3);

        const int clearFrame = player.frameNumber;
        // The chord and bass are the same as before the clear, so no change is accepted here. The
        // new segment can only come from the clear itself, and it starts at frame 30.
        player.play (c.chord, 5, c.bass);

        const auto segments = p.getSegments();
        ASSERT_EQ (segments.size(), 1u);
        expectSegment (segments[0], player.timeOf (clearFrame), player.timeOf (clearFrame + 4), c.chord, c.bass, 0);

        // The history grows again normally after a clear.
        player.play (C, 2);
        ASSERT_EQ (p.getSegments().size(), 2u);
        EXPECT_EQ (p.getSegments()[1].chord, C);
    }
}

TEST (History, PublicationsSkippedWhileTheLockIsHeldOpenTheSegmentLater)
{
    VelloranProcessor p;
    Player player { p };
    const int Am = chord::index (9, chord::kMinorQuality);

    player.play (C, 5); // frames 0..4 published

    // The thread that holds the lock also plays the frames, so a publication has to give up at
    // once instead of waiting for the lock.
    p.snapshotLock.enter(); // the editor is copying
    player.play (G, 1);     // frame 5: accepted change, publication skipped
    player.play (Am, 1);    // frame 6: a second change before any publication got through
    p.snapshotLock.exit();

    // Exactly the held frames are missing from the display.
    auto snapshot = p.getSnapshot();
    EXPECT_DOUBLE_EQ (snapshot.snapshotTime, player.timeOf (4));
    EXPECT_EQ (snapshot.currentChord, C);

    // Am was already accepted at frame 6, so frame 7 brings no change. The segment opens because
    // one is still pending, and it starts at the first frame that was published.
    player.play (Am, 2); // frames 7, 8

    snapshot = p.getSnapshot();
    EXPECT_DOUBLE_EQ (snapshot.snapshotTime, player.timeOf (8));
    EXPECT_EQ (snapshot.currentChord, Am);

    const auto segments = p.getSegments();
    ASSERT_EQ (segments.size(), 2u) << "only the later of two unpublished changes gets a segment";
    expectSegment (segments[0], player.timeOf (0), player.timeOf (4), C, -1, 0);
    expectSegment (segments[1], player.timeOf (7), player.timeOf (8), Am, -1, 1);
}
