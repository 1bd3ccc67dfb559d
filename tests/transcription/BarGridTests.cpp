// Bars over tracked beats, placed by the chord changes: pure C++.

#include "transcription/BarGrid.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>

namespace
{
/** Beats every half second (120 a minute) from 1 s on. */
std::vector<double> steadyBeats (int count, double period = 0.5)
{
    std::vector<double> beats;

    for (int i = 0; i < count; ++i)
        beats.push_back (1.0 + period * i);

    return beats;
}

/** "1234 1234": each beat's position in its bar, bars split by spaces; "0" marks the pickup bar's
    beats by their position. */
std::string positions (const bars::Grid& grid)
{
    std::string text;
    int bar = -1;

    for (const auto& beat : grid.beats)
    {
        if (beat.bar != bar && ! text.empty())
            text += ' ';

        bar = beat.bar;
        text += std::to_string (beat.beat);
    }

    return text;
}

struct Case
{
    const char* what;
    std::vector<int> changeBeats; ///< beats (index into steadyBeats) where a chord starts
    const char* expected;
    int meter;
};

TEST (BarGrid, PutsDownbeatsOnChordChangesInThreeOrFourAndLetsTheMeterChange)
{
    const Case cases[] = {
        { "a change every bar of four", { 0, 4, 8, 12, 16 }, "1234 1234 1234 1234 1", 4 },
        { "every two bars of four", { 0, 8, 16 }, "1234 1234 1234 1234 1", 4 },
        { "a bar of three", { 0, 3, 6, 9, 12 }, "123 123 123 123 1", 3 },
        { "a waltz in two-bar chords", { 0, 6, 12, 18 }, "123 123 123 123 123 123 1", 3 },
        { "two changes in some bars", { 0, 4, 6, 8, 12, 14, 16 }, "1234 1234 1234 1234 1", 4 },
        { "four, then three", { 0, 4, 8, 12, 16, 19, 22, 25, 28 }, "1234 1234 1234 1234 123 123 123 123 1", 4 },
        { "four, then two-bar chords of three", { 0, 4, 8, 12, 16, 22, 28, 34 }, "1234 1234 1234 1234 123 123 123 123 123 123 1", 3 },
        { "a pickup of one beat", { 0, 1, 5, 9, 13 }, "4 1234 1234 1234 1", 4 },
        { "music that starts late", { 6, 10, 14, 18 }, "1234 1234 1234 1", 4 },
    };

    for (const auto& c : cases)
    {
        const auto beats = steadyBeats (40);
        std::vector<bars::Change> changes;

        for (const int b : c.changeBeats)
            changes.push_back ({ beats[(size_t) b] + 0.03, changes.empty() }); // strums a little late

        const auto grid = bars::placeBars (beats, std::vector<double> (beats.size(), 0.0), changes, 30.0);
        EXPECT_EQ (positions (grid), c.expected) << c.what;
        EXPECT_EQ (grid.meter, c.meter) << c.what;
        EXPECT_NEAR (grid.tempo, 120.0, 0.01) << c.what;

        // Bars count from 1 at the first downbeat; a pickup is bar 0.
        for (const auto& beat : grid.beats)
            if (beat.beat == 1)
            {
                EXPECT_EQ (beat.bar, 1) << c.what;
                break;
            }
    }
}

TEST (BarGrid, SpectralChangeDecidesWhereNoChordChanges)
{
    // A chord every two beats fits two phases of a bar of four: the downbeats are where the
    // sound changes most.
    const auto beats = steadyBeats (17);
    std::vector<double> change (beats.size(), 0.1);
    std::vector<bars::Change> changes;

    for (size_t i = 2; i < change.size(); i += 4)
        change[i] = 1.0;

    for (size_t i = 0; i < beats.size(); i += 2)
        changes.push_back ({ beats[i], i == 0 });

    const auto grid = bars::placeBars (beats, change, changes, 30.0);
    EXPECT_EQ (positions (grid), "34 1234 1234 1234 123") << "pickup of two beats, then bars from beat 2";
}

TEST (BarGrid, LastChordKeepsItsBarWhereTheTrackerStopsEarly)
{
    const auto beats = steadyBeats (16); // the last at 8.5 s
    const std::vector<bars::Change> changes { { 1.0, true }, { 3.0, false }, { 5.0, false }, { 7.0, false }, { 9.0, false } };
    const auto grid = bars::placeBars (beats, std::vector<double> (beats.size(), 0.0), changes, 12.0);
    EXPECT_EQ (positions (grid), "1234 1234 1234 1234 1");
    EXPECT_NEAR (grid.beats.back().time, 9.0, 1e-9);
}

TEST (BarGrid, AChordPlayedOnAfterTheLastChangeKeepsItsBars)
{
    // The last change at 5 s, then the same chord strummed on up to 9.5 s; the tracker stops at
    // 8.5 s. A strum after the music (12 s) is no beat.
    const auto beats = steadyBeats (16);
    const std::vector<bars::Change> changes { { 1.0, true }, { 3.0, false }, { 5.0, false } };
    const auto zeros = std::vector<double> (beats.size(), 0.0);
    EXPECT_EQ (positions (bars::placeBars (beats, zeros, changes, 12.0)), "1234 1234 1");
    EXPECT_EQ (positions (bars::placeBars (beats, zeros, changes, 12.0, 9.5)), "1234 1234 1234 1234 12");
    EXPECT_EQ (positions (bars::placeBars (beats, zeros, changes, 11.0, 12.0)), "1234 1234 1234 1234 1234")
        << "up to the end of the music only";
}

TEST (BarGrid, KeepsOneTempoUnlessTheBeatsDrift)
{
    struct TempoCase
    {
        const char* what;
        double jitter;      ///< seconds, alternately early and late
        double slowingDown; ///< share the period grows by over the track
        bool steady;
    };

    const TempoCase cases[] = {
        { "strict", 0.0, 0.0, true },
        { "human strums around a steady beat", 0.02, 0.0, true },
        { "slowing down by a fifth", 0.0, 0.2, false },
    };

    for (const auto& c : cases)
    {
        std::vector<double> beats { 1.0 };
        std::vector<bars::Change> changes;

        for (int i = 1; i < 64; ++i)
            beats.push_back (beats.back() + 0.5 * (1.0 + c.slowingDown * i / 64.0));

        for (size_t i = 0; i < beats.size(); ++i)
        {
            beats[i] += (i % 2 == 0 ? 1.0 : -1.0) * c.jitter;

            if (i % 4 == 0)
                changes.push_back ({ beats[i], i == 0 });
        }

        const auto grid = bars::placeBars (beats, std::vector<double> (beats.size(), 0.0), changes, 60.0);
        EXPECT_EQ (grid.steadyTempo, c.steady) << c.what;

        if (c.steady)
            EXPECT_NEAR (grid.tempo, 120.0, 0.05) << c.what;
    }
}

/** The pulse of audio strummed every `spacing` seconds, shaped as on rendered strum tracks: the
    onset function repeats fully at whole multiples of the spacing (within 20 ms) and half as
    much elsewhere (strings ringing on), fading over a few seconds. Averaged over a period and
    its next three multiples. */
std::function<double (double)> strumsEvery (double spacing)
{
    return [spacing] (double period) {
        double sum = 0.0;

        for (int multiple = 1; multiple <= 4; ++multiple)
        {
            const double lag = multiple * period;
            const double peak = std::max (0.0, 1.0 - std::abs (lag / spacing - std::round (lag / spacing)) * spacing / 0.02);
            sum += std::exp (-lag / 4.0) * (0.5 + 0.5 * peak);
        }

        return sum / 4.0;
    };
}

TEST (BarGrid, TempoIsWhereTheChordsFillWholeBars)
{
    // One strum a chord gives the tracker nothing between the changes: it often settles on
    // half the tempo, or on the eighths where a pattern plays them.
    struct TempoCase
    {
        const char* what;
        double tracked, tempo;
        int beatsPerChord;
    };

    const TempoCase cases[] = {
        { "three beats a chord, tracker at two thirds", 70.0, 105.0, 3 },
        { "a bar a chord, tracker at half", 57.0, 114.0, 4 },
        { "two beats a chord, tracker at half", 66.0, 130.0, 2 },
        { "a bar a chord, tracker on the eighths", 170.0, 85.0, 4 },
        { "two bars a chord at the tracker's tempo", 96.0, 96.0, 8 },
        { "two bars a chord held, the tracker lost (no usual ratio)", 205.0, 90.0, 8 },
        { "a bar a chord held, the tracker lost", 47.0, 118.0, 4 },
    };

    for (const auto& c : cases)
    {
        std::vector<bars::Change> changes;

        for (int i = 0; i < 8; ++i)
            changes.push_back ({ 0.5 + i * c.beatsPerChord * 60.0 / c.tempo + (i % 3 - 1) * 0.01, i == 0 });

        EXPECT_NEAR (bars::chooseTempo (c.tracked, changes), c.tempo, 0.04 * c.tempo) << c.what;

        // Audio that repeats only at the changes (one strum a chord) leaves the choice as it was.
        const double chordLength = c.beatsPerChord * 60.0 / c.tempo;
        EXPECT_NEAR (bars::chooseTempo (c.tracked, changes, {}, strumsEvery (chordLength)), c.tempo, 0.04 * c.tempo)
            << c.what << ", strums at the changes only";
    }

    EXPECT_EQ (bars::chooseTempo (100.0, { { 1.0, true }, { 3.0, false } }), 100.0) << "too few changes";
}

TEST (BarGrid, TheAudiosPulseDecidesWhatTheChangesLeaveOpen)
{
    // Four chords of two bars, then eight of one bar, at 160: as six and three beats they are
    // also whole bars of three at 120, the more usual tempo. A strum on every beat at 160
    // repeats at 0.375 s, not at 0.5 s.
    std::vector<bars::Change> changes;
    double time = 0.5;

    for (int i = 0; i < 13; ++i)
    {
        changes.push_back ({ time, i == 0 });
        time += (i < 4 ? 8 : 4) * 60.0 / 160.0;
    }

    EXPECT_NEAR (bars::chooseTempo (160.0, changes), 120.0, 0.04 * 120.0) << "the changes alone";
    EXPECT_NEAR (bars::chooseTempo (160.0, changes, {}, strumsEvery (60.0 / 160.0)), 160.0, 0.04 * 160.0);
    EXPECT_NEAR (bars::chooseTempo (120.0, changes, {}, strumsEvery (60.0 / 160.0)), 160.0, 0.04 * 160.0)
        << "tracker at three beats in four";
}

TEST (BarGrid, ChordsSeldomLastThreeBars)
{
    // At 73: four stops a bar apart (each chord struck, then silence), then an arpeggio of eighths
    // in 3/4, a chord every two bars. The tracker takes the eighths for beats, and the arpeggio's
    // chords then last twelve of its beats: three bars of four, which whole bars alone would
    // accept.
    std::vector<bars::Change> changes;
    double time = 0.5;

    for (int i = 0; i < 9; ++i)
    {
        changes.push_back ({ time, i < 4 });
        time += (i < 4 ? 4 : 6) * 60.0 / 73.0;
    }

    EXPECT_NEAR (bars::chooseTempo (146.0, changes, {}, strumsEvery (60.0 / 146.0)), 73.0, 0.04 * 73.0);
}

TEST (BarGrid, SettledChangesSkipPassingReadings)
{
    // No chord, A, a passing reading, B, C, a pause, C again.
    const std::vector<bars::Span> spans {
        { 0.0, 1.0, -1 },
        { 1.0, 3.0, 10 },
        { 3.0, 3.3, 4 },
        { 3.3, 5.0, 20 },
        { 5.0, 7.0, 30 },
        { 7.0, 8.0, -1 },
        { 8.0, 10.0, 30 },
    };
    const auto changes = bars::settledChanges (spans);
    ASSERT_EQ (changes.size(), 3u);
    EXPECT_DOUBLE_EQ (changes[0].time, 1.0);
    EXPECT_TRUE (changes[0].fromSilence);
    EXPECT_DOUBLE_EQ (changes[1].time, 5.0) << "B follows the passing reading: where it began is unclear";
    EXPECT_FALSE (changes[1].fromSilence);
    EXPECT_DOUBLE_EQ (changes[2].time, 8.0);
    EXPECT_TRUE (changes[2].fromSilence);
}

TEST (BarGrid, GivesNothingWithoutBeatsOrChords)
{
    EXPECT_TRUE (bars::placeBars ({}, {}, { { 1.0, true } }, 10.0).beats.empty());
    EXPECT_TRUE (bars::placeBars (steadyBeats (20), std::vector<double> (20, 0.0), {}, 10.0).beats.empty());
    EXPECT_EQ (bars::placeBars ({}, {}, {}, 10.0).tempo, 0.0);
}
} // namespace
