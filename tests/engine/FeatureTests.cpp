#include "EngineHarness.h"

#include "engine/NoteDecomposition.h"

#include <cmath>

using enginetest::FrameRecord;
using enginetest::Harness;

namespace
{
std::vector<float> heldNote (double rate, int midi, double seconds, double leadIn = 0.3, double fadeAt = -1.0)
{
    auto o = enginetest::optionsAt (rate);
    o.decaySeconds = 30.0;
    o.level = 0.2f;
    o.stopSeconds = fadeAt;
    std::vector<float> out ((size_t) (seconds * rate), 0.0f);
    testsynth::addString (out, (size_t) (leadIn * rate), testsynth::midiToHz (midi), o);
    return out;
}

int firstFrame (const std::vector<FrameRecord>& frames, bool (*predicate) (const FrameRecord&))
{
    for (size_t i = 0; i < frames.size(); ++i)
        if (predicate (frames[i]))
            return (int) i;

    return -1;
}
} // namespace

TEST (Tuning, AutomaticEstimateFollowsTheInstrumentAndWrapsAtHalfASemitone)
{
    struct Row
    {
        double hz;
        float cents;
    };
    const Row rows[] = {
        { 440.0, 0.0f },
        { 446.4, 25.0f },                               // about 25 cents sharp
        { 440.0 * std::pow (2.0, 0.6 / 12.0), -40.0f }, // 60 cents sharp reads as 40 flat
    };

    for (const auto& row : rows)
    {
        Harness h (48000.0, 256);
        h.prepare();
        const auto frames = h.feed (testsynth::sine (row.hz, 3.0, 48000.0));
        ASSERT_FALSE (frames.empty());
        EXPECT_NEAR (frames.back().frame.tuningCents, row.cents, 4.0f) << row.hz << " Hz";
        EXPECT_TRUE (frames.back().frame.aboveGate);
    }
}

TEST (Tuning, FixedReferenceIsClampedToHalfASemitone)
{
    struct Row
    {
        float referenceHz;
        float cents;
    };
    const Row rows[] = { { 466.0f, 50.0f }, { 415.0f, -50.0f }, { 446.4f, 25.0f }, { 440.0f, 0.0f } };

    for (const auto& row : rows)
    {
        Harness h (44100.0, 512);
        h.set ("tuning", 1.0f);
        h.set ("refhz", row.referenceHz);
        h.prepare();
        const auto frames = h.feed (testsynth::sine (440.0, 0.3, 44100.0));
        ASSERT_FALSE (frames.empty());
        EXPECT_NEAR (frames.back().frame.tuningCents, row.cents, 0.05f) << row.referenceHz;
    }
}

TEST (Attack, StrumStartsAHoldoffAndAQuickSecondStrumStartsNone)
{
    for (const bool fast : { false, true })
    {
        SCOPED_TRACE (fast ? "short window" : "long window");
        const double rate = 48000.0;
        auto o = enginetest::optionsAt (rate);
        o.strumGapSeconds = 0.002;
        std::vector<float> signal ((size_t) (3.0 * rate), 0.0f);
        testsynth::strum (signal, "x32010", 0.5, o);
        testsynth::strum (signal, "x32010", 0.55, o); // within a span of the first
        auto louder = o;
        louder.level = 4.0f * o.level;
        testsynth::strum (signal, "x32010", 0.64, louder); // still within it, however hard
        testsynth::strum (signal, "320003", 2.0, louder);

        Harness h (rate, 64);
        h.set ("speed", fast ? 1.0f : 0.0f);
        h.prepare();
        const auto frames = h.feed (signal);

        std::vector<double> onsets;

        for (const auto& r : frames)
        {
            if (r.framesSinceOnset == 0)
            {
                onsets.push_back (r.time);
                // Recorded after the frame has used (and counted down) its holdoff.
                EXPECT_EQ (r.holdoff, fast ? 4 : 9);
            }
        }

        ASSERT_EQ (onsets.size(), 2u);
        EXPECT_GT (onsets[0], 0.5);
        EXPECT_LT (onsets[0], 0.62);
        EXPECT_GT (onsets[1], 2.0);
        EXPECT_LT (onsets[1], 2.1);
    }
}

TEST (Attack, AChordSwelledInUnderTheGateHasItsAttackLive)
{
    // An A minor swelling in at 80 dB a second from -80 dBFS (a volume pedal, a strum faded in)
    // and then held: its clicks never rise 6 dB from frame to frame, but where it crosses the
    // gate its level has jumped far above the window before. Live that is its attack, and the
    // chord held after it brings none; the whole-file reading keeps the clicks alone.
    constexpr double rate = 48000.0;
    std::vector<float> signal ((size_t) (3.0 * rate), 0.0f);

    for (const int midi : { 45, 52, 57, 60, 64 })
        testsynth::addPartials (signal, 0, testsynth::midiToHz (midi), rate, { 8, 0.05, 0.6, 0.0, 0.1, 0.0 });

    for (size_t i = 0; i < signal.size(); ++i)
        signal[i] *= (float) std::pow (10.0, std::min (-80.0 + 80.0 * (double) i / rate, -20.0) / 20.0 + 1.0);

    for (const bool wholeFile : { false, true })
    {
        SCOPED_TRACE (wholeFile ? "whole file" : "live");
        Harness h (rate, 512);
        h.prepare();
        h.analyzer().scoresForWholeFile = wholeFile;
        int attacks = 0;
        double firstAbove = -1.0;
        double attackAt = -1.0;

        for (const auto& r : h.feed (signal))
        {
            if (r.frame.aboveGate && firstAbove < 0.0)
                firstAbove = r.time;

            if (r.framesSinceOnset == 0)
            {
                ++attacks;
                attackAt = r.time;
            }
        }

        ASSERT_GT (firstAbove, 0.0);
        EXPECT_EQ (attacks, wholeFile ? 0 : 1);

        if (! wholeFile)
            EXPECT_NEAR (attackAt, firstAbove, 0.05);
    }
}

TEST (Attack, AChordStruckIntoOneStillRingingIsAnAttackLiveThoughItsClicksHardlyRise)
{
    // A held A minor high up the neck, then a low G struck into it without a pick's click: the
    // level rises about 6 dB, the first difference less (low strings). Live that is the G's
    // attack (every attack opens the short window: a strum heard sooner is read sooner); the
    // whole-file reading keeps the clicks.
    constexpr double rate = 48000.0;
    constexpr double strike = 1.5;
    std::vector<float> signal ((size_t) (2.5 * rate), 0.0f);

    for (const int midi : { 57, 60, 64, 69 })
        testsynth::addPartials (signal, 0, testsynth::midiToHz (midi), rate, { 8, 0.03, 0.6, 0.0, 0.1, 0.0 });

    for (const int midi : { 43, 47, 50, 55 })
        testsynth::addPartials (signal, (size_t) (strike * rate), testsynth::midiToHz (midi), rate, { 8, 0.05, 0.6, 0.0, 0.1, 0.0 });

    for (const bool wholeFile : { false, true })
    {
        SCOPED_TRACE (wholeFile ? "whole file" : "live");
        Harness h (rate, 512);
        h.prepare();
        h.analyzer().scoresForWholeFile = wholeFile;
        std::vector<double> attacks;

        for (const auto& r : h.feed (signal))
            if (r.framesSinceOnset == 0 && r.time > 0.5)
                attacks.push_back (r.time);

        if (wholeFile)
        {
            EXPECT_TRUE (attacks.empty());
        }
        else
        {
            ASSERT_EQ (attacks.size(), 1u);
            EXPECT_GT (attacks[0], strike);
            EXPECT_LT (attacks[0], strike + 0.1);
        }
    }
}

TEST (Attack, AStrumGoesOnWhileItsStringsComeIn)
{
    // Each new string tops the difference energy of the strum so far; a fast strum is complete
    // within a frame or two of its attack, a slow one only after its last string.
    struct Case
    {
        double gapSeconds;
        int minNewPeaks; ///< frames after the attack that top the peak, at least
        int maxNewPeaks;
    };

    for (const auto& c : { Case { 0.002, 0, 1 }, Case { 0.05, 3, 12 } })
    {
        SCOPED_TRACE (c.gapSeconds);
        const double rate = 48000.0;
        auto o = enginetest::optionsAt (rate);
        o.strumGapSeconds = c.gapSeconds;
        std::vector<float> signal ((size_t) (2.0 * rate), 0.0f);
        testsynth::strum (signal, "x32010", 0.5, o);

        Harness h (rate, 64);
        h.prepare();
        const auto frames = h.feed (signal);
        const int attack = firstFrame (frames, [] (const FrameRecord& r) { return r.framesSinceOnset == 0; });
        ASSERT_GE (attack, 0);
        int newPeaks = 0;
        int lastNewPeak = attack;

        for (size_t k = (size_t) attack + 1; k < frames.size(); ++k)
        {
            if (frames[k].framesSinceStrumPeak == 0)
            {
                ++newPeaks;
                lastNewPeak = (int) k;
            }
        }

        EXPECT_GE (newPeaks, c.minNewPeaks);
        EXPECT_LE (newPeaks, c.maxNewPeaks);
        // The last string starts 4 gaps after the first: no new peak long after it.
        EXPECT_LE (frames[(size_t) lastNewPeak].time, 0.5 + 4 * c.gapSeconds + 0.1);
    }
}

TEST (NoteFeatures, LowE2BecomesTheBassAfterThreeFramesAndFadesBelowTheGate)
{
    const double rate = 48000.0;
    const auto signal = heldNote (rate, 40, 4.5, 0.3, 3.5);

    // A fixed reference keeps the first frames of the note from being read through a tuning
    // estimate that has not settled yet.
    Harness h (rate, 64);
    h.set ("tuning", 1.0f);
    h.prepare();
    const auto frames = h.feed (signal);

    const int first = firstFrame (frames, [] (const FrameRecord& r) { return r.frame.lowestNote == 40; });
    ASSERT_GE (first, 0);
    ASSERT_LT ((size_t) first + 2, frames.size());

    for (int k = 0; k < 3; ++k)
        EXPECT_EQ (frames[(size_t) (first + k)].frame.lowestNote, 40) << k;

    // E needs three frames; the first frames of the pluck, smeared into D#2, may lead before.
    EXPECT_NE (frames[(size_t) first].frame.bassPitchClass, 4);
    EXPECT_NE (frames[(size_t) first + 1].frame.bassPitchClass, 4);
    EXPECT_EQ (frames[(size_t) first + 2].frame.bassPitchClass, 4);

    // The held note is a chroma peak at E, and the strongest note level is 1.
    const auto& held = frames[(size_t) first + 40].frame;
    EXPECT_EQ (held.lowestNote, 40);
    EXPECT_EQ (held.bassPitchClass, 4);
    EXPECT_FLOAT_EQ (held.notes[4], 1.0f);
    EXPECT_NEAR (frames[(size_t) first + 120].bassWeight, 1.0f, 1.0e-3f); // settled: 0.15 / (1 - 0.85)

    // After the fade: silent features at once, and the bass profile decays by 0.85 per frame
    // until its leading weight is 0.35 or less.
    const int silent = firstFrame (frames, [] (const FrameRecord& r) { return r.time > 3.5 && ! r.frame.aboveGate; });
    ASSERT_GT (silent, first);
    ASSERT_LT ((size_t) silent + 12, frames.size());
    const int leading = frames[(size_t) silent].frame.bassPitchClass;
    EXPECT_GE (leading, 0);

    for (int k = 0; k < 12; ++k)
    {
        const auto& r = frames[(size_t) (silent + k)];
        EXPECT_FALSE (r.frame.aboveGate);
        EXPECT_EQ (r.frame.lowestNote, -1);

        for (int p = 0; p < 12; ++p)
            ASSERT_EQ (r.frame.chroma[p], 0.0f);

        for (int n = 0; n < 53; ++n)
            ASSERT_EQ (r.frame.notes[n], 0.0f);

        if (k > 0)
            EXPECT_FLOAT_EQ (r.bassWeight, frames[(size_t) (silent + k - 1)].bassWeight * 0.85f);

        EXPECT_EQ (r.frame.bassPitchClass, r.bassWeight > 0.35f ? leading : -1) << "silent frame " << k;
    }

    EXPECT_EQ (frames[(size_t) silent + 11].frame.bassPitchClass, -1);
}

TEST (NoteFeatures, APartialOrASpreadCountsOnlyWhenWitnessed)
{
    // Note levels from C2 (index 0). Steady frames: the F grip's C3 (12) with G4 (31), its 3rd
    // partial, over the bass F2: G4 alone is no ninth; with G3 (19) it is. The bass's own 3rd
    // partial (E2 and B3) is the chord's fifth and counts; so does a note much louder than the
    // lower one. The first frames of an Am strum out of silence, before the B string's C has come
    // in: A2 E3 with the A's 5th partial C#5 (37) and its 10th C#6 (49) are no major third; a
    // C#4 (25) that is no partial witnesses them, and after a strum out of a chord (the
    // whole-file reading) they count. Through the short window after a strong strum, an open G's
    // G2 (7) spreads into F#2 and G#2: no F# and no lowest note F#2 there, while the long window
    // keeps them, and a neighbour over half as loud is a note.
    enum class Reading
    {
        steady,
        strumWindow,
        outOfSilence,
        afterStrum
    };

    struct Row
    {
        const char* what;
        Reading reading;
        std::vector<std::pair<int, float>> levels;
        int pitchClass;
        bool counted;
    };
    const Row rows[] = {
        { "partial of C3 in F", Reading::steady, { { 5, 1.0f }, { 12, 0.8f }, { 17, 0.6f }, { 21, 0.5f }, { 31, 0.6f } }, 7, false },
        { "witnessed by G3", Reading::steady, { { 5, 1.0f }, { 12, 0.8f }, { 19, 0.3f }, { 21, 0.5f }, { 31, 0.6f } }, 7, true },
        { "partial of the bass", Reading::steady, { { 4, 1.0f }, { 16, 0.7f }, { 23, 0.6f } }, 11, true },
        { "louder than a partial", Reading::steady, { { 5, 1.0f }, { 12, 0.3f }, { 21, 0.5f }, { 31, 0.6f } }, 7, true },
        { "spread of G2 in the short window", Reading::strumWindow, { { 6, 0.49f }, { 7, 1.0f }, { 8, 0.42f }, { 11, 0.5f }, { 14, 0.4f }, { 19, 0.5f } }, 6, false },
        { "a neighbour in the long window", Reading::steady, { { 6, 0.49f }, { 7, 1.0f }, { 8, 0.42f }, { 11, 0.5f }, { 14, 0.4f }, { 19, 0.5f } }, 6, true },
        { "a neighbour over half as loud", Reading::strumWindow, { { 6, 0.6f }, { 7, 1.0f }, { 11, 0.5f }, { 14, 0.4f }, { 19, 0.5f } }, 6, true },
        { "5th and 10th partial of A2", Reading::outOfSilence, { { 9, 1.0f }, { 16, 0.8f }, { 37, 0.5f }, { 49, 0.6f } }, 1, false },
        { "10th partial alone", Reading::outOfSilence, { { 9, 1.0f }, { 16, 0.8f }, { 49, 0.6f } }, 1, false },
        { "witnessed by C#4", Reading::outOfSilence, { { 9, 1.0f }, { 16, 0.8f }, { 25, 0.4f }, { 49, 0.6f } }, 1, true },
        { "louder than the A's partial", Reading::outOfSilence, { { 9, 0.3f }, { 16, 0.8f }, { 49, 0.6f } }, 1, true },
        { "after a strum out of a chord", Reading::afterStrum, { { 9, 1.0f }, { 16, 0.8f }, { 49, 0.6f } }, 1, true },
    };

    for (const auto& row : rows)
    {
        auto a = std::make_unique<chord::Analyzer>();
        AnalysisFrame frame;
        const float* chroma = frame.chroma;
        float attackChroma[12] {};

        if (row.reading == Reading::steady || row.reading == Reading::strumWindow)
        {
            for (const auto& [note, level] : row.levels)
                a->noteLevel[note] = level;

            ASSERT_TRUE (chord::computeNoteFeatures (*a, frame, row.reading == Reading::strumWindow)) << row.what;
            const bool spreadAtTheBottom = row.reading == Reading::strumWindow && ! row.counted;
            EXPECT_EQ (frame.lowestNote, 36 + (spreadAtTheBottom ? row.levels[1].first : row.levels.front().first)) << row.what;
        }
        else
        {
            for (const auto& [note, level] : row.levels)
                frame.notes[note] = level;

            int lowest = -1;
            ASSERT_TRUE (chord::attackNoteFeatures (*a, frame, attackChroma, lowest, row.reading == Reading::outOfSilence)) << row.what;
            EXPECT_EQ (lowest, row.levels.front().first + 36) << row.what;
            chroma = attackChroma;
        }

        EXPECT_EQ (chroma[row.pitchClass] > 0.0f, row.counted) << row.what;
    }
}

TEST (NoteFeatures, AThirdHeardOnlyAsTheRootsPartialIsMarked)
{
    // The first frames of an Am strummed into a ringing chord, before the B string's C: A2 (9) E3
    // (16) and the A's 5th partial C#5 (37). The C# still counts in the chroma; the frame marks
    // it as a pitch class heard only as a partial, which the decision reads (OutputDecision.cpp).
    struct Row
    {
        const char* what;
        std::vector<std::pair<int, float>> levels;
        bool marked;
    };
    const Row rows[] = {
        { "C#5 over A2", { { 9, 1.0f }, { 16, 0.8f }, { 37, 0.5f } }, true },
        { "witnessed by C#4", { { 9, 1.0f }, { 16, 0.8f }, { 25, 0.4f }, { 37, 0.5f } }, false },
        { "louder than the A's partial", { { 9, 0.3f }, { 16, 0.8f }, { 37, 0.6f } }, false },
    };

    for (const auto& row : rows)
    {
        auto a = std::make_unique<chord::Analyzer>();
        AnalysisFrame frame;

        for (const auto& [note, level] : row.levels)
            a->noteLevel[note] = level;

        ASSERT_TRUE (chord::computeNoteFeatures (*a, frame, true)) << row.what;
        EXPECT_GT (frame.chroma[1], 0.0f) << row.what;
        EXPECT_EQ (((a->partialOnlyClasses >> 1) & 1u) != 0, row.marked) << row.what;
        EXPECT_EQ (a->partialOnlyClasses & ~(1u << 1), 0u) << row.what;
    }
}
