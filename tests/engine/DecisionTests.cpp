#include "EngineHarness.h"

#include "theory/Chords.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <random>

using enginetest::dominantOutput;
using enginetest::FrameRecord;
using enginetest::Harness;

namespace
{
struct Grip
{
    const char* frets;
    // Root times 22 plus quality, with C as root 0: G major is 7 * 22 + 0 = 154, A minor is 9 * 22
    // + 1 = 199.
    int chord;
};

constexpr double kSlot = 2.0; // seconds per chord in a progression

/** Plays the grips one after another (slot seconds each) and expects each one as the output
    chord for most of the second half of its slot. */
void expectRecognised (const std::vector<Grip>& grips, double rate, int instrument, int blockSize = 64, int channels = 2,
                       double slot = kSlot)
{
    std::vector<std::string> frets;

    for (const auto& g : grips)
        frets.push_back (g.frets);

    const auto signal = testsynth::progression (frets, slot, enginetest::optionsAt (rate));

    Harness h (rate, blockSize, channels);
    h.set ("instrument", (float) instrument);
    h.prepare();
    const auto frames = h.feed (signal);

    for (size_t i = 0; i < grips.size(); ++i)
    {
        const double start = (double) i * slot;
        EXPECT_EQ (chord::symbol (dominantOutput (frames, start + 0.5 * slot, start + slot), -1, chord::International, false),
                   chord::symbol (grips[i].chord, -1, chord::International, false))
            << grips[i].frets << " at " << rate << " Hz, blocks of " << blockSize << ", " << channels << " channel(s)";
    }
}
} // namespace

TEST (Recognition, TierOneQualities)
{
    expectRecognised ({ { "x32010", 0 },     // C
                        { "320003", 154 },   // G
                        { "xx0232", 44 },    // D
                        { "133211", 110 },   // F
                        { "x02220", 198 },   // A
                        { "x02210", 199 },   // Am
                        { "022000", 89 },    // Em
                        { "xx0231", 45 },    // Dm
                        { "x24432", 243 },   // Bm
                        { "xxxxx5", 201 } }, // the single note A4
                      48000.0, 0);
}

TEST (Recognition, TierTwoQualities)
{
    expectRecognised ({ { "320001", 158 },  // G7
                        { "xx0212", 48 },   // D7
                        { "x32000", 5 },    // Cmaj7
                        { "x02010", 204 },  // Am7
                        { "xx0233", 51 },   // Dsus4
                        { "xx0230", 52 },   // Dsus2
                        { "x2343x", 251 },  // Bdim
                        { "x3211x", 10 },   // Caug
                        { "x35555", 11 },   // C6
                        { "x02212", 210 },  // Am6
                        { "x32030", 13 } }, // Cadd9
                      44100.0, 0, 64, 2, 3.0); // an added note is shown once it has lasted
}

TEST (Recognition, DistortedGuitarFavoursThePowerChord)
{
    // Instrument 2 is the distorted guitar. The expected indices all have quality 2, the power
    // chord: E5 is 4 * 22 + 2 = 90.
    expectRecognised ({ { "022xxx", 90 }, { "x022xx", 200 }, { "355xxx", 156 } }, 48000.0, 2);

    // The same grips on the acoustic model are never taken for power chords.
    const auto signal = testsynth::progression ({ "022xxx", "x022xx" }, kSlot, enginetest::optionsAt (48000.0));
    Harness h (48000.0, 64);
    h.prepare();

    for (const auto& r : h.feed (signal))
        EXPECT_NE (chord::quality (r.currentChord), chord::kPowerChordQuality) << r.time;
}

TEST (Recognition, SimpleVocabularyNeverYieldsASeventh)
{
    // Each of the four grips is a seventh chord, so a result of tier 1 can only come from the
    // vocabulary setting and not from the playing.
    const auto signal = testsynth::progression ({ "320001", "x02010", "x32000", "xx0212" }, kSlot,
                                                enginetest::optionsAt (48000.0));
    Harness h (48000.0, 64);
    h.set ("vocab", 0.0f);
    h.prepare();
    const auto frames = h.feed (signal);

    for (const auto& r : frames)
    {
        // No chord (264) has no quality of its own, so it is looked up as index 0, C major, which
        // passes as tier 1.
        ASSERT_LE (chord::kQualities[(size_t) chord::quality (r.currentChord == 264 ? 0 : r.currentChord)].tier, 1);
        // The smoothed state is checked beside the output, because a seventh held for a few frames
        // could be hidden by the debounce.
        ASSERT_LE (chord::kQualities[(size_t) chord::quality (r.frame.chordState == 264 ? 0 : r.frame.chordState)].tier, 1);

        for (const auto& c : r.frame.candidates)
            if (c.index != 264)
                ASSERT_LE (chord::kQualities[(size_t) chord::quality (c.index)].tier, 1) << c.index;
    }

    // The windows are the second halves of the first and fourth slots: D7 is grip 3 and sounds
    // from 6 s to 8 s.
    EXPECT_EQ (dominantOutput (frames, 1.0, 2.0), 154); // G7 heard as G
    EXPECT_EQ (dominantOutput (frames, 7.0, 8.0), 44);  // D7 heard as D
}

TEST (Recognition, EveryRateBlockSizeAndChannelLayout)
{
    struct Row
    {
        double rate;
        int block;
        int channels;
    };
    // The rows mix the lowest and highest rates with blocks of one sample, blocks far longer than
    // usual and sizes such as 13 and 1000 that are no power of two. Recognition must not depend on
    // how the host cuts the stream.
    const Row rows[] = {
        { 16000.0, 1, 1 },
        { 22050.0, 4096, 2 },
        { 32000.0, 13, 1 },
        { 44100.0, 512, 2 },
        { 48000.0, 4096, 1 },
        { 88200.0, 64, 2 },
        { 96000.0, 1000, 2 },
        { 192000.0, 1, 2 },
    };

    for (const auto& row : rows)
        expectRecognised ({ { "x32010", 0 }, { "320003", 154 } }, row.rate, 0, row.block, row.channels);
}

TEST (Recognition, RecoversFromNonFiniteAndAbsurdInput)
{
    const double rate = 48000.0;
    auto signal = testsynth::progression ({ "x32010", "320003" }, kSlot, enginetest::optionsAt (rate));

    // A faulty upstream plug-in delivers a few NaN, infinite and huge samples in the first chord.
    const size_t at = (size_t) (1.2 * rate);
    // Sample 57600, at 1.2 s, lies inside the window from 1 s to 2 s that is judged below, so the
    // first chord must survive the faults and not merely return after them.
    signal[at] = std::numeric_limits<float>::quiet_NaN();
    signal[at + 1] = std::numeric_limits<float>::infinity();
    signal[at + 7] = -std::numeric_limits<float>::infinity();
    signal[at + 50] = 3.0e38f; // finite, but it would overflow the spectrum

    for (size_t i = 0; i < 32; ++i)
        signal[at + 100 + i] = std::numeric_limits<float>::quiet_NaN();

    Harness h (rate, 64);
    h.prepare();
    const auto frames = h.feed (signal);

    EXPECT_EQ (dominantOutput (frames, 1.0, 2.0), 0);
    EXPECT_EQ (dominantOutput (frames, 3.0, 4.0), 154);

    const auto& a = h.analyzer();

    // These values carry over from frame to frame. A sum that has once taken in a NaN stays NaN,
    // so a single bad sample would spoil the tuning for the rest of the run.
    for (double acc : a.tuningAccumulators)
        EXPECT_TRUE (std::isfinite (acc));

    for (float x : a.activation)
        ASSERT_TRUE (std::isfinite (x));

    // The posterior is computed from its own previous value, so a NaN here would likewise feed
    // itself in each later frame.
    for (float x : a.posterior)
        ASSERT_TRUE (std::isfinite (x));

    for (const auto& r : frames)
        ASSERT_TRUE (std::isfinite (r.frame.levelDb)) << r.time;
}

TEST (Output, DebounceSlashBassAndTheFallToNoChord)
{
    struct Step
    {
        int state;
        int bass;
        int expectedChord;
        int expectedBass;
        float confidence = 1.0f; ///< the filter's confidence in the state
        bool frameAgrees = true; ///< the frame's own best candidate is the state
        int age = 1000;          ///< frames since the latest attack (a complete strum); 1000 = none heard
        int sibling = -1;        ///< another chord the filter gives siblingProbability
        float siblingProbability = 0.0f;
        bool shortWindow = false; ///< read through the short window after an attack
        bool outweighs = true;    ///< that attack outweighed what rang before it
        float onB = 0.0f;         ///< the frame's chroma on B (the rest on C)
        int strumAge = -1;        ///< frames since the strum's first attack; -1: age
        bool bOnlyAPartial = false; ///< the frame hears its B only as a lower note's partial
    };
    struct Case
    {
        const char* name;
        bool slash;
        std::vector<Step> steps;
    };

    constexpr int C = 0, G = 154, Am = 199, N = 264, E = 4, D = 2, Cmaj7 = 5, G7 = 158, Gmaj7 = 159, Dmajor = 44;
    const int noteD = chord::index (2, chord::kSingleNoteQuality);
    constexpr float unsure = 0.99f, sure = 0.997f;
    const auto repeat = [] (int times, Step step, std::vector<Step> steps) {
        for (int k = 0; k < times; ++k, ++step.age)
            steps.push_back (step);
        return steps;
    };
    const std::vector<Case> cases = {
        { "out of no-chord at once when sure", true, { { C, -1, C, -1, sure } } },
        { "out of no-chord on the fifth equal decision when unsure", true, { { C, -1, N, -1, unsure }, { C, -1, N, -1, unsure }, { C, -1, N, -1, unsure }, { C, -1, N, -1, unsure }, { C, -1, C, -1, unsure } } },
        { "an unsure exit restarts its count on another chord or bass", true, { { Cmaj7, -1, N, -1, unsure }, { Cmaj7, -1, N, -1, unsure }, { Cmaj7, -1, N, -1, unsure }, { C, E, N, -1, unsure }, { C, -1, N, -1, unsure }, { C, -1, N, -1, unsure }, { C, -1, N, -1, unsure }, { C, -1, N, -1, unsure }, { C, -1, C, -1, unsure } } },
        { "out of no-chord after twenty frames of one probable state, whatever the frames name", true, repeat (1, { Am, -1, Am, -1, 0.89f, false }, repeat (19, { Am, -1, N, -1, 0.89f, false }, {})) },
        { "but not of a state less probable than not", true, repeat (30, { Am, -1, N, -1, 0.45f, false }, {}) },
        { "out of no-chord only while the frames agree with the state", true, { { C, -1, N, -1, sure, false }, { C, -1, N, -1, unsure }, { C, -1, N, -1, unsure }, { C, -1, N, -1, unsure }, { C, -1, N, -1, unsure, false }, { C, -1, N, -1, unsure }, { C, -1, N, -1, unsure }, { C, -1, N, -1, unsure }, { C, -1, N, -1, unsure }, { C, -1, C, -1, unsure } } },
        { "a lone frame of another chord changes nothing", true, { { C, -1, C, -1 }, { G, -1, C, -1 }, { C, -1, C, -1 }, { C, -1, C, -1 } } },
        { "between strums the fifth frame that names another chord changes", true, { { C, -1, C, -1 }, { G, -1, C, -1 }, { G, -1, C, -1 }, { G, -1, C, -1 }, { G, -1, C, -1 }, { G, -1, G, -1 } } },
        { "an interruption restarts the count", true, { { C, -1, C, -1 }, { G, -1, C, -1 }, { G, -1, C, -1 }, { G, -1, C, -1 }, { G, -1, C, -1 }, { Am, -1, C, -1 }, { G, -1, C, -1 }, { G, -1, C, -1 }, { G, -1, C, -1 }, { G, -1, C, -1 }, { G, -1, G, -1 } } },
        { "so does a frame that names another chord", true, { { C, -1, C, -1 }, { G, -1, C, -1 }, { G, -1, C, -1 }, { G, -1, C, -1 }, { G, -1, C, -1, 1.0f, false }, { G, -1, C, -1 }, { G, -1, C, -1 }, { G, -1, C, -1 }, { G, -1, C, -1 }, { G, -1, G, -1 } } },
        { "between strums the bass never changes", true, repeat (40, { C, E, C, -1 }, { { C, -1, C, -1 } }) },
        { "between strums an added note takes twenty frames", true, repeat (1, { Cmaj7, -1, Cmaj7, -1 }, repeat (19, { Cmaj7, -1, C, -1 }, { { C, -1, C, -1 } })) },
        { "a new chord with its slash bass takes five", true, { { G, -1, G, -1 }, { C, E, G, -1 }, { C, E, G, -1 }, { C, E, G, -1 }, { C, E, G, -1 }, { C, E, C, E } } },
        { "no slash when switched off", false, { { C, E, C, -1 }, { C, E, C, -1 } } },
        { "a bass outside the chord or on the root is no slash", true, { { C, D, C, -1 }, { C, 0, C, -1 }, { C, D, C, -1 } } },
        { "single notes never carry a slash", true, { { C, -1, C, -1 }, { noteD, 4, C, -1 }, { noteD, 4, C, -1 }, { noteD, 4, C, -1 }, { noteD, 4, C, -1 }, { noteD, 4, noteD, -1 } } },
        { "the fall to no-chord takes five frames", true, { { C, -1, C, -1 }, { N, -1, C, -1 }, { N, -1, C, -1 }, { N, -1, C, -1 }, { N, -1, C, -1 }, { N, -1, N, -1 }, { N, -1, N, -1 } } },
        // After an attack: nothing before three quarters of a span (6 frames), then a sure or
        // named chord at once (sure: 0.997, from a span after the attack 0.97), over its root until
        // the window lies after the attack (a span, 8 frames); a new bass after ten frames from
        // there; nothing after the strum's 20 frames.
        { "a strum's chord once the window holds enough of it", true, { { C, -1, C, -1 }, { G, -1, C, -1, sure, true, 0 }, { G, -1, C, -1, sure, true, 5 }, { G, -1, G, -1, sure, true, 6 } } },
        { "half a window after the attack the filter needs 0.97", true, { { C, -1, C, -1 }, { G, -1, C, -1, 0.98f, true, 7 }, { G, -1, C, -1, 0.96f, true, 8 }, { G, -1, G, -1, 0.98f, true, 9 } } },
        { "a later attack of the strum does not restart its wait", true, { { C, -1, C, -1 }, { G, -1, G, -1, sure, true, 1, -1, 0.0f, false, true, 0.0f, 9 } } },
        { "a strum's first string is no single note while the window holds the attack", true, repeat (14, { noteD, -1, C, -1, sure, true, 6 }, { { C, -1, C, -1 } }) },
        { "a strum's chord named five times", true, repeat (1, { G, -1, G, -1, 0.5f, true, 10 }, repeat (4, { G, -1, C, -1, 0.5f, true, 6 }, { { C, -1, C, -1 } })) },
        { "a strum's chord over its root while its window still holds the attack", true, repeat (2, { C, E, C, -1, sure, true, 6 }, { { G, -1, G, -1 } }) },
        { "a strum's new bass after ten frames", true, repeat (1, { C, E, C, E, 1.0f, true, 17 }, repeat (9, { C, E, C, -1, 1.0f, true, 8 }, repeat (2, { C, E, C, -1, 1.0f, true, 6 }, { { C, -1, C, -1 } }))) },
        { "a strum does not drop a shown extension at once", true, repeat (19, { C, -1, Cmaj7, -1, sure, true, 0 }, { { Cmaj7, -1, Cmaj7, -1 } }) },
        // Sure of the family (G7 0.6 and G 0.38): the chord is taken; an extension whose notes
        // are all the old chord's (the F# of D) is held back until two spans after the attack.
        { "a strum's chord once the filter is sure of its family", true, { { C, -1, C, -1 }, { G7, -1, G7, -1, 0.6f, true, 8, G, 0.38f } } },
        // Through the short window after an attack: a strong strum's chord as above; after a
        // weaker attack only a chord with notes the shown one lacks (a fifth of the chroma); never
        // no chord. A slash bass once the long window reads the strum (from frame 15), when the
        // strum before it carried the same.
        { "a strong strum's chord through the short window", true, { { C, -1, C, -1 }, { G, -1, G, -1, sure, true, 6, -1, 0.0f, true, true } } },
        { "after a weaker attack only a chord with notes of its own", true, { { C, -1, C, -1 }, { G, -1, C, -1, sure, true, 6, -1, 0.0f, true, false, 0.15f }, { G, -1, G, -1, sure, true, 7, -1, 0.0f, true, false, 0.25f } } },
        { "a third heard only as a partial waits for the first frame after it", true, { { C, -1, C, -1 }, { G, -1, C, -1, sure, true, 6, -1, 0.0f, true, true, 0.3f, -1, true }, { G, -1, G, -1, sure, true, 7, -1, 0.0f, true, true, 0.3f, -1, true } } },
        { "no fall to no chord through the short window", true, repeat (8, { N, -1, C, -1, 1.0f, true, 1, -1, 0.0f, true }, { { C, -1, C, -1 } }) },
        { "a slash bass the strum before carried", true, repeat (10, { C, E, C, E, 1.0f, true, 15 }, repeat (9, { C, E, C, -1, 1.0f, true, 15 }, repeat (15, { C, E, C, -1, 1.0f, true, 0, -1, 0.0f, true }, repeat (15, { C, E, C, -1, 1.0f, true, 15 }, repeat (15, { C, E, C, -1, 1.0f, true, 0, -1, 0.0f, true }, { { C, -1, C, -1 } }))))) },
        { "but not a bass that one strum carried", true, repeat (20, { C, E, C, -1, 1.0f, true, 15 }, repeat (15, { C, E, C, -1, 1.0f, true, 0, -1, 0.0f, true }, repeat (15, { C, -1, C, -1, 1.0f, true, 15 }, repeat (15, { C, -1, C, -1, 1.0f, true, 0, -1, 0.0f, true }, { { C, -1, C, -1 } })))) },
        { "a change shows no extension left over from the old chord", true, repeat (1, { Gmaj7, -1, Gmaj7, -1, 0.9f, true, 16 }, repeat (7, { Gmaj7, -1, G, -1, 0.9f, true, 9 }, { { Dmajor, -1, Dmajor, -1 }, { Gmaj7, -1, G, -1, 0.6f, true, 8, G, 0.38f } })) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        VelloranProcessor p;
        p.parameters.getParameter ("slash")->setValueNotifyingHost (c.slash ? 1.0f : 0.0f);
        p.prepareToPlay (48000.0, 64);
        int lastShown = 264;

        for (size_t k = 0; k < c.steps.size(); ++k)
        {
            const auto& s = c.steps[k];
            p.framesSinceOnset = s.age;
            p.strumAge = s.strumAge >= 0 ? s.strumAge : s.age;
            p.framesSinceStrumPeak = 1;
            p.strumWindow = s.shortWindow;
            p.strumOutweighs = s.outweighs;
            std::fill (std::begin (p.liveFrame.chroma), std::end (p.liveFrame.chroma), 0.0f);
            p.liveFrame.chroma[0] = 1.0f - s.onB;
            p.liveFrame.chroma[11] = s.onB;
            p.analyzer.partialOnlyClasses = s.bOnlyAPartial ? 1u << 11 : 0u;
            EngineTestAccess::decide (p, s.state, s.bass, s.confidence, s.frameAgrees, s.sibling, s.siblingProbability);
            EXPECT_EQ (p.currentChord, s.expectedChord) << "step " << k;
            EXPECT_EQ (p.currentBass, s.expectedBass) << "step " << k;

            if (p.currentChord != 264)
                lastShown = p.currentChord;

            EXPECT_EQ (p.lastChord, lastShown) << "step " << k;
        }
    }
}

TEST (Output, LeavingNoChordWhileTheAttackIsYoung)
{
    // Right after an attack the window holds too little of the strum: in its first eighth the
    // filter's certainty does not count, nor while the strum is still adding strings (up to 12
    // frames); a lone note may be the first string of a chord whose other notes come or resolve
    // later, so it needs the full count once the whole window lies after the attack; a major or
    // minor chord waits for its third. The short window needs fewer frames.
    constexpr int C = 0, N = 264;
    const int e = chord::index (4, chord::kSingleNoteQuality);
    struct Case
    {
        bool fast;
        int span;     ///< attackSpan(): half the window in frames
        int debounce; ///< unsure frames that name the chord before it is taken
    };

    for (const auto& c : { Case { false, 8, 5 }, Case { true, 4, 3 } })
    {
        SCOPED_TRACE (c.fast ? "short window" : "long window");
        auto fresh = [&] {
            auto p = std::make_unique<VelloranProcessor>();
            p->parameters.getParameter ("speed")->setValueNotifyingHost (c.fast ? 1.0f : 0.0f);
            p->prepareToPlay (48000.0, 64);
            return p;
        };

        {
            auto p = fresh();
            ASSERT_EQ (p->analyzer.attackSpan(), c.span);
            p->framesSinceStrumPeak = 1;
            p->framesSinceOnset = std::max (1, c.span / 4) - 1;
            EngineTestAccess::decide (*p, C, -1, 1.0f);
            EXPECT_EQ (p->currentChord, N) << "sure in the first eighth window";
            p->framesSinceOnset = std::max (1, c.span / 4);
            EngineTestAccess::decide (*p, C, -1, 1.0f);
            EXPECT_EQ (p->currentChord, C) << "sure after it";
        }
        {
            auto p = fresh();

            for (int age = c.span / 2; age <= 12; ++age)
            {
                p->framesSinceOnset = age;
                p->framesSinceStrumPeak = 0;
                EngineTestAccess::decide (*p, C, -1, 1.0f);
                EXPECT_EQ (p->currentChord, age < 12 ? N : C) << "sure and named while the strum goes on, age " << age;
            }
        }
        {
            auto p = fresh();

            for (int k = 1; k <= c.debounce; ++k)
            {
                p->framesSinceOnset = c.span + k;
                EngineTestAccess::decide (*p, C, -1, 0.5f);
                EXPECT_EQ (p->currentChord, k < c.debounce ? N : C) << "unsure, decision " << k;
            }
        }
        {
            // A minor chord is taken once its third outweighs the major third one and a half
            // times; if it never does, once the strum's 20 frames are over.
            const int Dm = chord::index (2, 1);
            const float minorThird[] = { 0.2f, 0.29f, 0.3f };

            for (size_t k = 0; k < std::size (minorThird); ++k)
            {
                auto p = fresh();
                p->framesSinceStrumPeak = 1;
                p->framesSinceOnset = 19;
                p->liveFrame.chroma[5] = minorThird[k];
                p->liveFrame.chroma[6] = 0.2f;
                EngineTestAccess::decide (*p, Dm, -1, 1.0f);
                EXPECT_EQ (p->currentChord, k < 2 ? N : Dm) << "F " << minorThird[k] << " against F# 0.2";

                p->framesSinceOnset = 20;
                EngineTestAccess::decide (*p, Dm, -1, 1.0f);
                EXPECT_EQ (p->currentChord, Dm) << "after the strum's frames";
            }
        }
        {
            auto p = fresh();

            const int taken = 2 * c.span + c.debounce - 1;

            for (int age = 0; age <= taken; ++age)
            {
                p->framesSinceOnset = age;
                EngineTestAccess::decide (*p, e, -1, 1.0f);
                EXPECT_EQ (p->currentChord, age < taken ? N : e) << "lone note at age " << age;
            }
        }
    }
}

TEST (Output, SilenceAfterAChordKeepsItAsTheLastChord)
{
    const double rate = 48000.0;
    auto o = enginetest::optionsAt (rate);
    // The strings stop at 2 s while the buffer runs to 4 s, which leaves two seconds of silence.
    o.stopSeconds = 2.0;
    std::vector<float> signal ((size_t) (4.0 * rate), 0.0f);
    testsynth::strum (signal, "x02210", 0.2, o);

    Harness h (rate, 64);
    h.prepare();
    const auto frames = h.feed (signal);

    // The first frame whose smoothed state is no chord. The limit of 2 s passes over the silent
    // frames before the strum at 0.2 s, which are in that state too.
    const auto fall = std::find_if (frames.begin(), frames.end(),
                                    [] (const FrameRecord& r) { return r.time > 2.0 && r.frame.chordState == 264; });
    // Both assertions must come before the iterators are used: the checks below read from one
    // frame before the fall to four frames after it.
    ASSERT_NE (fall, frames.end());
    ASSERT_LT (fall + 5, frames.end());
    EXPECT_EQ ((fall - 1)->currentChord, 199);

    // The smoothed state drops at once; the output follows on the fifth frame.
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ ((fall + k)->currentChord, 199) << k;

    // The fall itself is the first of the five frames, so the output changes at offset 4.
    EXPECT_EQ ((fall + 4)->currentChord, 264);
    EXPECT_EQ (frames.back().currentChord, 264);
    EXPECT_EQ (frames.back().lastChord, 199);
    EXPECT_FALSE (frames.back().frame.aboveGate);
}

TEST (Output, LowEUnderCMajorIsShownAsCOverEOnlyWithSlash)
{
    // Every strum's first frames are read through the short window, which gives no bass; the
    // long window after it reads E2 under the C, and the C/E is taken once a second strum carries
    // it again (here the down-stroke at 2 s; the softer up-stroke is no attack), and kept.
    for (const bool slash : { true, false })
    {
        const auto signal = testsynth::progression ({ "032010", "032010" }, kSlot, enginetest::optionsAt (44100.0));
        Harness h (44100.0, 128);
        h.set ("slash", slash ? 1.0f : 0.0f);
        h.prepare();
        const auto frames = h.feed (signal);

        int withBass = 0;
        int counted = 0;

        for (const auto& r : frames)
        {
            if (! slash)
                ASSERT_EQ (r.currentBass, -1);

            if (r.time > 2.7)
            {
                ++counted;
                withBass += (r.currentChord == 0 && r.currentBass == 4) ? 1 : 0;
            }
        }

        EXPECT_EQ (dominantOutput (frames, 1.0, 4.0), 0);

        if (slash)
            EXPECT_EQ (withBass, counted);
    }
}

TEST (Scoring, InstrumentAndVocabularyRulesAndSilentFrames)
{
    VelloranProcessor p;
    p.prepareToPlay (48000.0, 64);
    auto& a = p.analyzer;
    AnalysisFrame frame;

    // An active frame with C and G only (a power-chord profile) and C as the lowest note.
    frame.chroma[0] = 0.6f;
    frame.chroma[7] = 0.4f;
    // Note 48 is a C, as 48 is a multiple of 12.
    frame.lowestNote = 48;

    float scores[4][265];

    // The same frame is scored under all four instruments, so a difference between two rows comes
    // from the instrument's rules alone.
    for (int instrument = 0; instrument < 4; ++instrument)
    {
        a.settings.instrument = static_cast<chord::Instrument> (instrument);
        a.settings.vocabulary = chord::Vocabulary::extended;
        chord::scoreChords (a, frame, true);
        std::copy (std::begin (a.score), std::end (a.score), scores[instrument]);
    }

    // The score of no chord for an active frame: 5.5 * -2.4849 - 3 is about -16.667.
    EXPECT_FLOAT_EQ (scores[0][264], 5.5f * -2.4849066734313965f - 3.0f);
    EXPECT_NEAR (scores[2][2] - scores[0][2], 1.0f, 1.0e-5f); // C5: -1 instead of -2
    EXPECT_NEAR (scores[2][3] - scores[0][3], 1.0f, 1.0e-5f); // single C: no penalty
    EXPECT_FLOAT_EQ (scores[2][0], scores[0][0]);             // triads are untouched
    // Instruments 1 and 3 judge the power chord like instrument 0; only the distorted guitar
    // favours it.
    EXPECT_FLOAT_EQ (scores[1][2], scores[0][2]);
    EXPECT_FLOAT_EQ (scores[3][2], scores[0][2]);

    // With the simple vocabulary the sevenths get no likelihood and never become candidates.
    a.settings.instrument = chord::Instrument::acousticGuitar;
    a.settings.vocabulary = chord::Vocabulary::basic;
    chord::scoreChords (a, frame, true);
    // Index 4 is C7, which lies outside the simple vocabulary; index 0 is the C triad inside it.
    EXPECT_EQ (a.likelihood[4], 0.0f);
    EXPECT_GT (a.likelihood[0], 0.0f);
    // No probability exceeds 1, so the first candidate passes, and each later one must not be more
    // likely than the one before it.
    float previous = 1.0f;

    for (const auto& c : frame.candidates)
    {
        EXPECT_LE (c.probability, previous);
        previous = c.probability;
        // 264 % 22 is 0, so a no-chord candidate would pass here as a major chord.
        EXPECT_EQ (chord::kQualities[(size_t) (c.index % 22)].tier, 1) << c.index;
    }

    // A silent frame: every chord far below the no-chord state, which takes it.
    a.settings.vocabulary = chord::Vocabulary::standard;
    EXPECT_FALSE (chord::scoreChords (a, frame, false));
    EXPECT_EQ (a.score[264], 0.0f);
    EXPECT_EQ (a.score[0], -60.0f);
    EXPECT_EQ (a.likelihood[264], 1.0f);
    EXPECT_EQ (frame.candidates[0].index, 264);
}

TEST (Scoring, AYoungSoundNeedsMoreEvidenceForAnAddedNoteOrASuspension)
{
    VelloranProcessor p;
    p.prepareToPlay (48000.0, 64);
    auto& a = p.analyzer;
    a.settings.vocabulary = chord::Vocabulary::extended;
    // The limit of 12 frames in the table below is checked for this span, that of the long window.
    ASSERT_EQ (a.attackSpan(), 8);

    // C E G B with C lowest: Cmaj7 against its triad, and the other qualities around them.
    AnalysisFrame frame;
    frame.chroma[0] = 0.35f;
    frame.chroma[4] = 0.25f;
    frame.chroma[7] = 0.25f;
    frame.chroma[11] = 0.15f;
    frame.lowestNote = 48;
    // With C as root 0 the index is the quality itself, so these constants also serve as a key to
    // the quality numbers.
    const int C = 0, Cm = 1, C5 = 2, Cmaj7 = 5, Csus4 = 7, Csus2 = 8, Cadd9 = 13, Cdim7 = 18;

    // Scores the frame at a given age and returns the raw scores beside the log likelihoods. The
    // latter are taken relative to the C triad, so a factor common to all likelihoods cancels out
    // and only the handicap between chords remains.
    auto score = [&] (int sinceAttack, int sounding) {
        a.framesSinceAttack = sinceAttack;
        a.framesSounding = sounding;
        chord::scoreChords (a, frame, true);
        std::vector<double> logLikelihood;

        for (int i = 0; i < 264; ++i)
            logLikelihood.push_back (std::log ((double) a.likelihood[i]) - std::log ((double) a.likelihood[C]));

        return std::make_pair (std::vector<float> (std::begin (a.score), std::end (a.score)), logLikelihood);
    };

    // Both counts are far beyond the limit, which makes this the reference without any handicap.
    // The seventh wins here.
    const auto settled = score (1000, 1000);
    EXPECT_EQ (frame.candidates[0].index, Cmaj7);

    struct Case
    {
        int sinceAttack, sounding;
        bool young;
    };

    // Each counter is tested on its own with the other far beyond the limit. Either one below 12
    // makes the sound young: 11 still is, 12 no longer.
    for (const auto& c : { Case { 0, 1000, true }, Case { 11, 1000, true }, Case { 12, 1000, false },
                           Case { 1000, 1, true }, Case { 1000, 11, true }, Case { 1000, 12, false } })
    {
        SCOPED_TRACE (::testing::Message() << "since attack " << c.sinceAttack << ", sounding " << c.sounding);
        const auto now = score (c.sinceAttack, c.sounding);

        // The frame's own evidence, which the whole-file decoder reads, is the same.
        EXPECT_EQ (now.first, settled.first);

        // These are natural logarithms: -4 leaves about 1.8 % of the likelihood and -1 about 37 %.
        const double added = c.young ? -4.0 : 0.0, suspended = c.young ? -1.0 : 0.0;
        EXPECT_NEAR (now.second[Cmaj7] - settled.second[Cmaj7], added, 1.0e-4);
        EXPECT_NEAR (now.second[Cadd9] - settled.second[Cadd9], added, 1.0e-4);
        EXPECT_NEAR (now.second[Cdim7] - settled.second[Cdim7], added, 1.0e-4);
        EXPECT_NEAR (now.second[Csus4] - settled.second[Csus4], suspended, 1.0e-4);
        EXPECT_NEAR (now.second[Csus2] - settled.second[Csus2], suspended, 1.0e-4);
        EXPECT_NEAR (now.second[Cm] - settled.second[Cm], 0.0, 1.0e-4);
        EXPECT_NEAR (now.second[C5] - settled.second[C5], 0.0, 1.0e-4);
        // The handicap of 4 is enough to put the triad before the seventh, and the order returns
        // as soon as the sound has settled.
        EXPECT_EQ (frame.candidates[0].index, c.young ? C : Cmaj7);
    }

    // A silent frame is no sound at all, young or not.
    a.framesSinceAttack = 0;
    EXPECT_FALSE (chord::scoreChords (a, frame, false));
    // Equal likelihoods show that the handicap is not applied in silence, although the attack was
    // just set to age 0.
    EXPECT_EQ (a.likelihood[Cmaj7], a.likelihood[C]);
}

TEST (Scoring, AfterAStrumTheBodysResonanceIsNoNoteForTheWholeFile)
{
    // G2 B2 D3 G3 B3 G4 with their 2nd and 3rd partials, and a pure F#2 (the body ringing at
    // the strum) just below them: in the span after an attack the whole-file decoder's scores
    // read the G without it; the live scores, and the scores a span later, read it as the bass.
    VelloranProcessor p;
    p.prepareToPlay (48000.0, 64);
    auto& a = p.analyzer;
    std::fill (a.whitened.begin(), a.whitened.end(), 0.0f);
    std::fill (std::begin (a.noteLevel), std::end (a.noteLevel), 0.0f);
    const auto bin = [&a] (int midi) { return 3 * (midi - a.lowNote) + 1; };

    for (int midi : { 43, 47, 50, 55, 59, 67 })
    {
        a.noteLevel[midi - 36] = 1.0f;

        for (int partial : { 0, 12, 19 })
            if (bin (midi + partial) < a.numBins)
                a.whitened[(size_t) bin (midi + partial)] = 1.0f;
    }

    a.noteLevel[42 - 36] = 1.0f;
    a.whitened[(size_t) bin (42)] = 1.0f;
    AnalysisFrame frame;
    chord::computeNoteFeatures (a, frame, false);
    ASSERT_EQ (frame.lowestNote, 42);

    const auto scoreOfG = [&] (bool wholeFile, int sinceStrum) {
        a.scoresForWholeFile = wholeFile;
        a.framesSinceAttack = 1000;
        a.framesSinceStrum = sinceStrum;
        chord::scoreChords (a, frame, true);
        // The bass vote of a chord without F#: higher when F#2 is no longer the lowest note.
        return a.score[chord::index (7, chord::kMajorQuality)];
    };

    const float withResonance = scoreOfG (false, 0);
    EXPECT_GT (scoreOfG (true, 0), withResonance + 0.1f) << "whole file, right after the strum";
    EXPECT_EQ (scoreOfG (true, a.attackSpan()), withResonance) << "whole file, a span later";
    EXPECT_EQ (scoreOfG (false, 0), withResonance) << "live";
}

TEST (Output, ARingingOpenCStaysCWithoutSlash)
{
    // Open C as five plain harmonic strings 12 ms apart: the low strings' partials die away sooner,
    // which once turned the shown C into C/E a fifth of a second after the strum, and an E2 an
    // octave below E3 read as the lowest note right after the attack showed C/E first. With
    // either "Reaktion".
    constexpr double rate = 48000.0;
    std::vector<float> signal ((size_t) (4.0 * rate), 0.0f);
    testsynth::harmonicStrum (signal, "x32010", 0.5, rate);

    for (const float speed : { 0.0f, 1.0f })
    {
        SCOPED_TRACE (speed > 0.0f ? "Schnell" : "Präzise");
        Harness h (rate, 512);
        h.set ("midiout", 1.0f);
        h.set ("speed", speed);
        h.prepare();
        const auto frames = h.feed (signal);
        int shown = 0;

        for (const auto& r : frames)
        {
            EXPECT_TRUE (r.currentChord == 264 || r.currentChord == 0) << r.currentChord << " at " << r.time << " s";
            EXPECT_EQ (r.currentBass, -1) << "at " << r.time << " s";
            shown += r.currentChord == 0;
        }

        EXPECT_GT (shown, 0);
    }
}

/** Noise of one colour at an RMS level: white, pink (three-pole filter) or brown (leaky
    integral). */
std::vector<float> noise (const char* colour, float rmsDb, double seconds, double rate, unsigned seed)
{
    std::mt19937 rng (seed);
    std::normal_distribution<double> white;
    std::vector<double> x ((size_t) (seconds * rate));
    double b0 = 0.0, b1 = 0.0, b2 = 0.0, brown = 0.0;

    for (auto& v : x)
    {
        const double w = white (rng);

        if (colour[0] == 'p')
        {
            b0 = 0.99765 * b0 + w * 0.0990460;
            b1 = 0.96300 * b1 + w * 0.2965164;
            b2 = 0.57000 * b2 + w * 1.0526913;
            v = b0 + b1 + b2 + w * 0.1848;
        }
        else if (colour[0] == 'b')
        {
            brown = 0.995 * brown + w;
            v = brown;
        }
        else
        {
            v = w;
        }
    }

    double power = 0.0;

    for (const double v : x)
        power += v * v;

    const double gain = std::pow (10.0, rmsDb / 20.0) / std::sqrt (power / (double) x.size());
    std::vector<float> out (x.size());

    for (size_t i = 0; i < x.size(); ++i)
        out[i] = (float) (gain * x[i]);

    return out;
}

TEST (Output, RoomNoiseAloneShowsNoChord)
{
    // Noise has no notes, but the sparse fit reads its random peaks as a few and the long
    // window's overlapping frames name the same chord for a while. Nothing is shown or sent, with
    // either "Reaktion"; a strum in the same noise still is.
    constexpr double rate = 48000.0;

    for (const char* colour : { "white", "pink", "brown" })
        for (const float level : { -45.0f, -30.0f, -20.0f })
            for (const unsigned seed : { 1u, 2u })
                for (const float speed : { 0.0f, 1.0f })
                {
                    SCOPED_TRACE (testing::Message() << colour << " noise at " << level << " dBFS, seed " << seed << ", speed " << speed);
                    Harness h (rate, 512);
                    h.set ("speed", speed);
                    h.set ("midiout", 1.0f);
                    h.prepare();
                    const auto frames = h.feed (noise (colour, level, 6.0, rate, seed));
                    ASSERT_FALSE (frames.empty());
                    int shown = 0;

                    for (const auto& r : frames)
                        shown += r.currentChord != 264;

                    EXPECT_EQ (shown, 0) << "frames with a chord";
                    EXPECT_EQ (frames.back().lastChord, 264) << "nothing was ever shown";
                }

    auto signal = noise ("pink", -45.0f, 4.0, rate, 3u);
    testsynth::harmonicStrum (signal, "x32010", 1.0, rate);
    Harness h (rate, 512);
    h.prepare();
    EXPECT_EQ (dominantOutput (h.feed (signal), 1.5, 3.0), 0) << "C in the noise";
}

TEST (Output, ARingingMinorChordDoesNotTurnMajorAsItDecays)
{
    // Am (x02210) whose C4 on the B string dies fast while the open A's 5th partial (C#5) rings
    // on, as on a real guitar: once the C has gone the sound reads as A major. The strum keeps
    // showing Am; an A major strummed into it is shown.
    constexpr double rate = 48000.0;
    const auto ringingAm = [&] (double seconds) {
        std::vector<float> out ((size_t) (seconds * rate), 0.0f);
        const auto start = (size_t) (0.5 * rate);

        for (const auto& [midi, decay] : { std::pair { 45, 0.6 }, { 52, 0.8 }, { 57, 0.8 }, { 60, 4.0 }, { 64, 1.2 } })
            testsynth::addPartials (out, start, testsynth::midiToHz (midi), rate, { 8, 0.06, 0.6, decay, 0.2, 0.0 });

        // The open A's 5th partial, stronger and longer than the decomposition's model of A2.
        testsynth::addPartials (out, start, 5.0 * testsynth::midiToHz (45), rate, { 1, 0.02, 1.0, 0.4, 0.0, 0.0 });
        return out;
    };

    const int Am = chord::index (9, chord::kMinorQuality);
    const int A = chord::index (9, chord::kMajorQuality);
    Harness h (rate, 512);
    h.prepare();
    const auto frames = h.feed (ringingAm (5.0));
    int minor = 0;

    for (const auto& r : frames)
    {
        EXPECT_NE (r.currentChord, A) << "at " << r.time << " s";
        minor += r.currentChord == Am;
    }

    EXPECT_GT (minor, 0);

    auto restrummed = ringingAm (5.0);
    testsynth::harmonicStrum (restrummed, "x02220", 2.5, rate);
    Harness again (rate, 512);
    again.prepare();
    const auto after = again.feed (restrummed);
    EXPECT_EQ (dominantOutput (after, 1.0, 2.4), Am);
    EXPECT_EQ (dominantOutput (after, 3.0, 5.0), A) << "a new strum";
}

TEST (Output, AStrummedMaj7IsShownAsItsTriadFirst)
{
    // Out of silence the first chord sent is the triad; the seventh follows once it has lasted,
    // and the second strum of the same grip does not bring the triad back.
    const auto signal = testsynth::progression ({ "x32000" }, 4.0, enginetest::optionsAt (48000.0));
    Harness h (48000.0, 512);
    h.prepare();
    const auto frames = h.feed (signal);

    const auto first = std::find_if (frames.begin(), frames.end(), [] (const FrameRecord& r) { return r.currentChord != 264; });
    ASSERT_NE (first, frames.end());
    EXPECT_EQ (first->currentChord, 0) << "at " << first->time << " s";
    const auto seventh = std::find_if (first, frames.end(), [] (const FrameRecord& r) { return r.currentChord == 5; });
    ASSERT_NE (seventh, frames.end());
    EXPECT_LT (seventh->time, 2.0);

    for (auto r = seventh; r != frames.end(); ++r)
        EXPECT_EQ (r->currentChord, 5) << "at " << r->time << " s";
}

TEST (Output, AStrumIsReadThroughTheShortWindowAndANotePickedIntoARingingChordChangesNothing)
{
    // A G strummed into a C that still rings: through the long window alone its frames hold the
    // C for a third of a second, and the G came 0.27 s after its strum. "Schnell" has the short
    // window anyway, the whole-file decoder keeps the long one.
    constexpr double rate = 48000.0;
    const int G = chord::index (7, chord::kMajorQuality);
    std::vector<float> change ((size_t) (4.0 * rate), 0.0f);
    testsynth::harmonicStrum (change, "x32010", 0.2, rate);
    testsynth::harmonicStrum (change, "320003", 0.9, rate);

    struct Case
    {
        const char* name;
        float speed;
        bool wholeFile;
        int shortFrames;
    };

    for (const auto& c : { Case { "Präzise", 0.0f, false, 30 }, Case { "Schnell", 1.0f, false, 0 }, Case { "whole file", 0.0f, true, 0 } })
    {
        SCOPED_TRACE (c.name);
        Harness h (rate, 512);
        h.set ("speed", c.speed);
        h.prepare();
        h.analyzer().scoresForWholeFile = c.wholeFile;
        const auto frames = h.feed (change);
        int shortFrames = 0;

        for (const auto& r : frames)
        {
            shortFrames += r.strumWindow;

            if (r.strumWindow)
                EXPECT_TRUE (r.framesSinceOnset >= 1 && r.framesSinceOnset <= 15) << "at " << r.time << " s";
        }

        EXPECT_EQ (shortFrames, c.shortFrames) << "both strums, 15 frames each";

        if (! c.wholeFile)
        {
            const auto shown = std::find_if (frames.begin(), frames.end(), [G] (const FrameRecord& r) { return r.time > 0.9 && r.currentChord == G; });
            ASSERT_NE (shown, frames.end());
            EXPECT_LT (shown->time - 0.9, 0.22);
        }
    }

    // One string picked into the ringing C, about as loud as each of its strings: an attack whose
    // short window holds little more than the G, and the C stays.
    std::vector<float> picked ((size_t) (3.0 * rate), 0.0f);
    testsynth::harmonicStrum (picked, "x32010", 0.2, rate);
    testsynth::addPartials (picked, (size_t) (1.5 * rate), testsynth::midiToHz (67), rate, { 12, 0.04, 0.7, 1.2, 0.25, 1.0e-4 });
    Harness h (rate, 512);
    h.prepare();
    int attacks = 0;
    int shortFrames = 0;

    for (const auto& r : h.feed (picked))
    {
        if (r.time > 1.4)
        {
            attacks += r.framesSinceOnset == 0;
            shortFrames += r.strumWindow;
            ASSERT_EQ (r.currentChord, 0) << "at " << r.time << " s";
        }
    }

    EXPECT_EQ (attacks, 1);
    EXPECT_EQ (shortFrames, 15);
}

TEST (Smoothing, SwitchProbabilityAttackAndSubsetDamping)
{
    VelloranProcessor p;
    p.prepareToPlay (48000.0, 64);
    auto& a = p.analyzer;

    // From certainty in one state and equal likelihoods everywhere, the state keeps
    // 1 - p + p / nStates of the mass, which reveals the switch probability p.
    struct Row
    {
        float smoothing;
        int holdoff;
        int vocabulary;
        double p;
    };
    // Smoothing moves the switch probability geometrically from 0.3 down to 0.0005, a ratio of
    // 600: at 0.5 it is 0.3 / sqrt (600), about 0.0122. A running holdoff lifts it to at least
    // 0.25, which changes the row with smoothing 1 but not the one with smoothing 0, already at
    // 0.3.
    const Row rows[] = {
        { 0.0f, 0, 1, 0.3 },
        { 1.0f, 0, 1, 0.0005 },
        { 0.5f, 0, 1, 0.3 / std::sqrt (600.0) },
        { 1.0f, 3, 1, 0.25 },
        { 0.0f, 3, 1, 0.3 },
        { 1.0f, 0, 0, 0.0005 },
        { 0.0f, 0, 2, 0.3 },
    };
    // Twelve roots times 4, 14 or 22 qualities, plus the no-chord state.
    const int statesFor[] = { 49, 169, 265 };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.smoothing);
        a.settings.smoothing = row.smoothing;
        a.settings.vocabulary = static_cast<chord::Vocabulary> (row.vocabulary);
        std::fill (std::begin (a.posterior), std::end (a.posterior), 0.0f);
        a.posterior[264] = 1.0f;

        // States outside the vocabulary get likelihood 0 and the others 1, so the evidence favours
        // none of the live states and the result shows the transition alone.
        for (int l = 0; l < 265; ++l)
            a.likelihood[l] = (l == 264 || chord::kQualities[(size_t) (l % 22)].tier <= row.vocabulary + 1) ? 1.0f : 0.0f;

        AnalysisFrame frame;
        chord::smoothChords (a, frame, false, row.holdoff);
        const double n = statesFor[row.vocabulary];

        EXPECT_EQ (frame.chordState, 264);
        // For the first row, 1 - 0.3 + 0.3 / 169 is about 0.7018, and every other live state
        // receives 0.3 / 169, about 0.0018.
        EXPECT_NEAR (frame.chordConfidence, 1.0 - row.p + row.p / n, 1.0e-6);
        EXPECT_NEAR (a.posterior[0], row.p / n, 1.0e-6);
    }

    // Leaving C7 for C (a proper subset) gets a tenth of the switching mass; C minor, which
    // C7 does not contain, gets all of it.
    a.settings.smoothing = 0.0f;
    a.settings.vocabulary = chord::Vocabulary::extended;
    std::fill (std::begin (a.posterior), std::end (a.posterior), 0.0f);
    a.posterior[4] = 1.0f;
    std::fill (std::begin (a.likelihood), std::end (a.likelihood), 1.0f);
    AnalysisFrame frame;
    chord::smoothChords (a, frame, false, 0);
    EXPECT_EQ (frame.chordState, 4);
    // With all likelihoods equal, the ratio of two posteriors is the ratio of the mass that flowed
    // into them.
    EXPECT_NEAR (a.posterior[0] / a.posterior[1], 0.1, 1.0e-5);

    // When the no-chord state wins an active frame, the filter holds still.
    const float held = a.posterior[4];
    // The likelihoods are still all equal, so a normal update would move mass out of C7. An
    // exactly unchanged value proves that the update was left out.
    chord::smoothChords (a, frame, true, 0);
    EXPECT_EQ (a.posterior[4], held);
    EXPECT_EQ (frame.chordState, 4);

    // No surviving state: restart in the no-chord state with certainty.
    std::fill (std::begin (a.likelihood), std::end (a.likelihood), 0.0f);
    // With every likelihood at 0 the products sum to 0 and cannot be normalised, hence the
    // restart.
    chord::smoothChords (a, frame, false, 0);
    EXPECT_EQ (frame.chordState, 264);
    EXPECT_EQ (frame.chordConfidence, 1.0f);
    EXPECT_EQ (a.posterior[264], 1.0f);
}
