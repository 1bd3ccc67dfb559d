// Bars over tracked beats, placed by the chord changes: pure C++.

#include "BarGrid.h"

#include <gtest/gtest.h>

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

TEST (BarGrid, GivesNothingWithoutBeatsOrChords)
{
    EXPECT_TRUE (bars::placeBars ({}, {}, { { 1.0, true } }, 10.0).beats.empty());
    EXPECT_TRUE (bars::placeBars (steadyBeats (20), std::vector<double> (20, 0.0), {}, 10.0).beats.empty());
    EXPECT_EQ (bars::placeBars ({}, {}, {}, 10.0).tempo, 0.0);
}
} // namespace
