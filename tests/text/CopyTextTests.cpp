/*
 * Checks the chord progression text that progressionText builds from a list of timed segments.
 * Each table row pairs segments and a notation with the exact string wanted, and one loop compares
 * them all, printing the row's label on a mismatch. Rows that need an exact duration or a bass
 * spell out their segments, while the others let run lay chords end to end from time zero.
 */
#include "text/CopyText.h"

#include <gtest/gtest.h>

namespace
{
// An index is root * 22 + quality, with roots counted in semitones from C: G is 7 * 22 = 154, and
// the + 1 in Em and Am selects minor.
constexpr int G = 7 * 22, D = 2 * 22, Em = 4 * 22 + 1, C = 0, Am = 9 * 22 + 1, F = 5 * 22;
// SingleA has quality 3, a lone note; 264 is 12 * 22, one past the last chord.
constexpr int B = 11 * 22, Bb = 10 * 22, SingleA = 9 * 22 + 3, NoChord = 264;

struct CopyCase
{
    const char* what;
    std::vector<ChordSegment> segments;
    chord::Notation notation;
    std::string expected;
};

/** Consecutive segments of the given chords and lengths, no bass. */
std::vector<ChordSegment> run (std::initializer_list<std::pair<int, double>> chords)
{
    std::vector<ChordSegment> segments;
    double t = 0.0;

    for (const auto& [chordIndex, length] : chords)
    {
        // Each segment starts where the previous one ended: G 2.0, D 0.2, G 3.0 become 0 to 2, 2
        // to 2.2 and 2.2 to 5.2.
        segments.push_back ({ t, t + length, chordIndex, -1 });
        t += length;
    }

    return segments;
}
} // namespace

TEST (CopyText, ProgressionTextForHistories)
{
    const std::vector<CopyCase> cases {
        { "short chord dropped, the two G merge", run ({ { G, 2.0 }, { D, 0.2 }, { G, 3.0 } }), chord::German, "| G |" },
        { "single note interrupts", run ({ { G, 2.0 }, { SingleA, 1.0 }, { G, 2.0 } }), chord::German, "| G |" },
        { "no chord interrupts", run ({ { G, 2.0 }, { NoChord, 1.0 }, { G, 2.0 } }), chord::German, "| G |" },
        { "four chords, one line", run ({ { G, 1 }, { D, 1 }, { Em, 1 }, { C, 1 } }), chord::German, "| G | D | Em | C |" },
        { "fifth chord opens a second line", run ({ { G, 1 }, { D, 1 }, { Em, 1 }, { C, 1 }, { Am, 1 } }),
          chord::German, "| G | D | Em | C |\n| Am |" },
        { "eight chords, no trailing line feed",
          run ({ { G, 1 }, { D, 1 }, { Em, 1 }, { C, 1 }, { Am, 1 }, { F, 1 }, { C, 1 }, { G, 1 } }), chord::German,
          "| G | D | Em | C |\n| Am | F | C | G |" },
        { "exactly 0.35 s counts", { { 0.0, 0.35, G, -1 } }, chord::German, "| G |" },
        { "0.349 s does not", { { 0.0, 0.349, G, -1 } }, chord::German, "" },
        { "German names", run ({ { B, 1 }, { Bb, 1 } }), chord::German, "| H | B |" },
        { "international names", run ({ { B, 1 }, { Bb, 1 } }), chord::International, "| B | Bb |" },
        { "recorded bass gives a slash chord", { { 0.0, 1.0, C, -1 }, { 1.0, 2.0, C, 4 } }, chord::German, "| C | C/E |" },
        { "empty history", {}, chord::German, "" },
        { "only skipped segments", run ({ { NoChord, 2 }, { SingleA, 2 }, { G, 0.1 } }), chord::German, "" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (progressionText (c.segments, c.notation), c.expected) << c.what;
}
