/*
 * Pins down how a chord index turns into a symbol, a German description, a set of pitch classes
 * and its root and quality parts. The naming tests run fixed tables through both notations, while
 * the set and letter-case tests loop over whole ranges and compare against a rule computed on the
 * spot. Indices outside 0 to 263 appear throughout, with the expected answer for no chord.
 */
#include "theory/Chords.h"

#include <gtest/gtest.h>

#include <string>

namespace
{

using chord::German;
using chord::International;

struct SymbolCase
{
    // Root * 22 + quality: 70 is 3 * 22 + 4, a seventh chord on E flat, and 135 is 6 * 22 + 3, a
    // single F sharp.
    int chord;
    // Pitch class from 0 to 11, or -1 for none. It shows up in the symbol when slash is set and it
    // is a chord tone other than the root.
    int bass;
    bool slash;
    const char* german;
    const char* international;
};

TEST (ChordSymbol, NamesChordsInBothNotations)
{
    const SymbolCase cases[] = {
        { 0, -1, false, "C", "C" },
        { 199, -1, false, "Am", "Am" },
        { 220, -1, false, "B", "Bb" },
        { 243, -1, false, "Hm", "Bm" },
        { 70, -1, false, "Es7", "Eb7" },
        { 90, -1, false, "E5", "E5" },
        { 263, -1, false, "Hm(add9)", "Bm(add9)" },
        { 23, -1, false, "Cism", "C#m" },
        { 0, 4, true, "C/E", "C/E" },
        { 0, 4, false, "C", "C" },
        { 4, 10, true, "C7/B", "C7/Bb" },
        { 0, 0, true, "C", "C" }, // bass equals root
        { 0, 2, true, "C", "C" }, // bass not a chord tone is dropped
        { 2, 7, true, "C5/G", "C5/G" },
        { 2, 4, true, "C5", "C5" }, // E is not in a power chord
        { 3, 4, true, "C (Ton)", "C (Ton)" },
        { 135, -1, false, "Fis (Ton)", "F# (Ton)" },
        { 0, 16, true, "C", "C" }, // out-of-range bass never gives a slash
        { -1, 0, true, "N.C.", "N.C." },
        { 264, 0, true, "N.C.", "N.C." },
        { 100000, -1, false, "N.C.", "N.C." },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "chord " << c.chord << " bass " << c.bass << " slash " << c.slash);
        EXPECT_EQ (chord::symbol (c.chord, c.bass, German, c.slash), c.german);
        EXPECT_EQ (chord::symbol (c.chord, c.bass, International, c.slash), c.international);
        // A notation number that is neither of the two named values used here is expected to give
        // the international spelling.
        EXPECT_EQ (chord::symbol (c.chord, c.bass, static_cast<chord::Notation> (2), c.slash), c.international);
    }
}

TEST (ChordDescription, PutsTheRootNameIntoTheQualityText)
{
    struct Case
    {
        int chord;
        chord::Notation notation;
        const char* expected;
    };

    // In German the root's case follows the quality, so 199 gives "a-Moll" but index (11, 9) keeps
    // its capital in "H vermindert". International names keep the capital even for minor, and an
    // index without a chord gives an empty text.
    const Case cases[] = {
        { 199, German, "a-Moll" },
        { 199, International, "A-Moll" },
        { chord::index (6, 6), German, "fis-Moll mit kleiner Septime" },
        { chord::index (11, 9), German, "H vermindert" },
        { chord::index (11, 17), German, "H halbvermindert" },
        { chord::index (11, 18), German, "H vermindert mit verminderter Septime" },
        { 23, German, "cis-Moll" },
        { chord::index (3, 5), German, "Es-Dur mit großer Septime" },
        { chord::index (3, 16), German, "es-Moll mit Septime und None" },
        { chord::index (10, 19), German, "b-Moll mit großer Septime" },
        { 243, International, "B-Moll" },
        { 90, German, "E-Powerchord (Grundton und Quinte, ohne Terz)" },
        { 3, German, "Einzelton C" },
        { 0, German, "C-Dur" },
        { chord::index (8, 10), International, "Ab übermäßig" },
        { 199, static_cast<chord::Notation> (2), "A-Moll" },
        { 264, German, "" },
        { -1, International, "" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "chord " << c.chord << " notation " << static_cast<int> (c.notation));
        EXPECT_EQ (chord::description (c.chord, c.notation), c.expected);
    }
}

TEST (ChordDescription, LowerCasesExactlyTheMinorTypeQualitiesInGerman)
{
    // A is spelled the same in both notations, so the two descriptions differ
    // only in the case of the root, and only for minor-type qualities.
    for (int q = 0; q < chord::kNumQualities; ++q)
    {
        // A minor third alone does not put a quality on this list: the diminished ones, 9, 17 and
        // 18, keep the capital root. A new minor-type quality has to be added here as well.
        const bool minorType = q == 1 || q == 6 || q == 12 || q == 16 || q == 19 || q == 21;
        auto expected = chord::description (chord::index (9, q), International);

        // The first capital A is the root name, which opens these texts: "A-Moll" becomes
        // "a-Moll".
        if (minorType)
            expected[expected.find ('A')] = 'a';

        EXPECT_EQ (chord::description (chord::index (9, q), German), expected) << "quality " << q;
    }
}

TEST (ChordSet, RotatesTheIntervalsByTheRoot)
{
    // Bit n stands for pitch class n, so C, E and G set bits 0, 4 and 7: 1 + 16 + 128 = 0x91.
    EXPECT_EQ (chord::pitchClassSet (0), 0x091u);                               // C E G
    EXPECT_EQ (chord::pitchClassSet (199), (1u << 9) | (1u << 0) | (1u << 4));  // A C E
    EXPECT_EQ (chord::pitchClassSet (243), (1u << 11) | (1u << 2) | (1u << 6)); // H D Fis
    EXPECT_EQ (chord::pitchClassSet (264), 0u);
    EXPECT_EQ (chord::pitchClassSet (-5), 0u);

    // The rotated set and the interval test of the definition agree everywhere.
    for (int c = 0; c < chord::kNumChords; ++c)
    {
        const int r = chord::root (c);
        const auto intervals = chord::kQualities[static_cast<size_t> (chord::quality (c))].intervals;

        for (int pc = 0; pc < 12; ++pc)
        {
            // The remainder of a negative number is negative in C++, hence the + 12 and second
            // modulo. For pc 0 and root 11, -11 becomes 1, the interval from H up to C.
            const bool expected = ((intervals >> (((pc - r) % 12 + 12) % 12)) & 1u) != 0;
            // ASSERT ends the test at the first mismatch, so one wrong interval does not produce a
            // long run of follow-up failures.
            ASSERT_EQ (chord::isChordTone (c, pc), expected) << "chord " << c << " pc " << pc;
        }

        // 12 + r is the root an octave higher. It must be rejected, not reduced modulo 12, and so
        // must -1.
        EXPECT_FALSE (chord::isChordTone (c, 12 + r));
        EXPECT_FALSE (chord::isChordTone (c, -1));
    }
}

TEST (ChordIndex, SplitsIntoRootAndQuality)
{
    EXPECT_EQ (chord::root (199), 9);
    EXPECT_EQ (chord::quality (199), 1);
    EXPECT_EQ (chord::index (9, 1), 199);
    // Roots wrap around the octave: -3 becomes 9, and 9 * 22 + 0 = 198.
    EXPECT_EQ (chord::index (-3, 0), 198);
    EXPECT_EQ (chord::root (263), 11);
    EXPECT_EQ (chord::quality (263), 21);
    EXPECT_EQ (chord::root (chord::kNoChord), -1);
    EXPECT_EQ (chord::quality (-1), -1);
    static_assert (chord::kNoChord == 264 && chord::kNumChords == 264 && chord::kNumQualities == 22);
    // G7 has intervals 0, 4, 7 and 10, which land on 7, 11, 14 and 17; the last two wrap to 2 and
    // 5. Being a static_assert, this also requires both functions to work at compile time.
    static_assert (chord::pitchClassSet (chord::index (7, 4)) == ((1u << 7) | (1u << 11) | (1u << 2) | (1u << 5)));
}

} // namespace
