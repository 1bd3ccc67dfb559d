/*
 * Checks the key logic with tables of cases: how a chord or key is spelled in International and
 * German names, how many sharps or flats a key has, and which key or run of keys a chord list
 * suggests. Keys are written as a pitch class from C = 0 plus a minor flag, so { 9, true } is A
 * minor. The estimate tests build timed chord lists with small lambdas, pass them to estimateKey
 * or estimateKeys, and compare the answer with the row's expectation. No state is shared between
 * the tests.
 */
#include "theory/Keys.h"

#include <gtest/gtest.h>

namespace
{
using chord::German;
using chord::International;
using chord::Key;

// Second arguments to chord::index, so they must match its quality order; otherwise the rows below
// would silently describe other chords.
constexpr int kMajor = 0, kMinor = 1, kSeventh = 4; // quality indices

TEST (KeySpelling, SpellsEachKeysNotesAsItsScaleAndBorrowedNotesAsLeadSheetsDo)
{
    struct Case
    {
        Key key;
        int chord;
        // Pitch class of a slash bass, or -1 for none: 4 over a C chord gives "C/E".
        int bass;
        const char* international;
        const char* german;
    };

    // The same pitch class appears under different keys on purpose: root 6 is F# in D major but Gb
    // in D flat major, so a fixed table of twelve names would fail.
    const Case cases[] = {
        { { 2, false }, chord::index (6, kMinor), -1, "F#m", "Fism" },      // D major: F sharp
        { { 1, false }, chord::index (6, kMajor), -1, "Gb", "Ges" },        // D flat major: G flat
        { { 5, false }, chord::index (10, kMajor), -1, "Bb", "B" },         // F major: B flat, German B
        { { 2, false }, chord::index (11, kMinor), -1, "Bm", "Hm" },        // D major: B, German H
        { { 10, false }, chord::index (3, kMajor), -1, "Eb", "Es" },        // B flat major
        { { 9, true }, chord::index (4, kSeventh), -1, "E7", "E7" },        // A minor
        { { 9, true }, chord::index (8, kMajor), -1, "G#", "Gis" },         // A minor's leading note
        { { 0, false }, chord::index (10, kMajor), -1, "Bb", "B" },         // C major: flat seventh
        { { 0, false }, chord::index (8, kMajor), -1, "Ab", "As" },         // C major: flat sixth
        { { 7, false }, chord::index (0, kMajor), 4, "C/E", "C/E" },        // slash bass in G major
        { { 1, false }, chord::index (10, kMinor), 1, "Bbm/Db", "Bm/Des" }, // D flat major, bass spelled too
        { { 6, false }, chord::index (5, kMajor), -1, "E#", "Eis" },        // F sharp major's seventh
        { { 2, false }, chord::index (11, kMajor), 3, "B/D#", "H/Dis" },    // a bass is spelled from its root
        { { 2, false }, chord::kNoChord, -1, "N.C.", "N.C." },
    };

    for (const auto& c : cases)
    {
        // Built with the symbol function that takes no key, so the failure message does not depend
        // on the spelling being tested.
        const auto what = chord::symbol (c.chord, c.bass, International, true) + " in " + chord::keyName (c.key, International);
        EXPECT_EQ (chord::spelledSymbol (c.chord, c.bass, International, true, c.key), c.international) << what;
        EXPECT_EQ (chord::spelledSymbol (c.chord, c.bass, German, true, c.key), c.german) << what;
    }

    // A double sharp has no place in a chord name: G sharp minor's raised seventh is G.
    EXPECT_EQ (chord::spelledName (7, { 8, true }, International), "G");
}

TEST (KeySpelling, NamesKeysWithTheirConventionalSpelling)
{
    EXPECT_EQ (chord::keyName ({ 1, false }, International), "Db");
    EXPECT_EQ (chord::keyName ({ 6, false }, International), "F#");
    EXPECT_EQ (chord::keyName ({ 3, true }, International), "Ebm");
    EXPECT_EQ (chord::keyName ({ 8, true }, International), "G#m");
    EXPECT_EQ (chord::keyName ({ 10, false }, German), "B");
    EXPECT_EQ (chord::keyName ({ 11, true }, German), "Hm");
}

TEST (KeySpelling, KeySignaturesCountTheSharpsOrFlatsOfTheKeysName)
{
    struct Case
    {
        chord::Key key;
        // Positive counts sharps, negative counts flats, and 0 means neither.
        int fifths;
    };

    // Relative keys need not agree in sign: pitch class 6 major counts 6 sharps as F#, while its
    // relative minor, pitch class 3, counts 6 flats as Ebm.
    for (const auto& c : { Case { { 0, false }, 0 }, Case { { 9, true }, 0 }, Case { { 7, false }, 1 }, Case { { 5, false }, -1 },
                           Case { { 1, false }, -5 }, Case { { 6, false }, 6 }, Case { { 3, true }, -6 }, Case { { 8, true }, 5 },
                           Case { { 11, false }, 5 }, Case { { 10, true }, -5 } })
        EXPECT_EQ (chord::fifths (c.key), c.fifths) << chord::keyName (c.key, International);
}

TEST (KeyEstimate, FindsTheKeyOfTypicalProgressions)
{
    auto timed = [] (std::initializer_list<std::pair<int, double>> chords) {
        std::vector<chord::TimedChord> list;

        // The rows give chord then seconds, but TimedChord takes the seconds first, so the order
        // is swapped here.
        for (const auto& [c, seconds] : chords)
            list.push_back ({ seconds, c });

        return list;
    };

    const auto G = chord::index (7, kMajor), D = chord::index (2, kMajor), Em = chord::index (4, kMinor),
               C = chord::index (0, kMajor), Am = chord::index (9, kMinor), Dm = chord::index (2, kMinor),
               E7 = chord::index (4, kSeventh), F = chord::index (5, kMajor), Bb = chord::index (10, kMajor);

    struct Case
    {
        std::vector<chord::TimedChord> chords;
        Key expected;
    };

    // In the first row G sounds for 6 of 12 seconds, and the F sharp in D with the C natural in C
    // rules out the neighbouring major keys. In the second, the G sharp in E7 points to A minor
    // rather than C major. With no chord at all the answer is C major.
    const Case cases[] = {
        { timed ({ { G, 2 }, { D, 2 }, { Em, 2 }, { C, 2 }, { G, 4 } }), { 7, false } },
        { timed ({ { Am, 2 }, { Dm, 2 }, { E7, 2 }, { Am, 4 } }), { 9, true } },
        { timed ({ { F, 2 }, { Bb, 2 }, { C, 2 }, { F, 4 } }), { 5, false } },
        { timed ({ { chord::kNoChord, 5 } }), { 0, false } },
    };

    for (const auto& c : cases)
    {
        const auto key = chord::estimateKey (c.chords);
        EXPECT_EQ (key.tonic, c.expected.tonic) << chord::keyName (key, International);
        EXPECT_EQ (key.minor, c.expected.minor) << chord::keyName (key, International);
    }
}

TEST (KeyEstimate, FollowsAKeyChangeBetweenSectionsButNotABorrowedChord)
{
    // Chords of two seconds each, one after the other.
    auto played = [] (std::initializer_list<int> chords) {
        std::vector<chord::TimedChord> list;

        // The size is read before the chord is added, so the first starts at 0.0 and the ninth at
        // 2.0 * 8 = 16.0.
        for (const int c : chords)
            list.push_back ({ 2.0, c, 2.0 * (double) list.size() });

        return list;
    };

    const auto G = chord::index (7, kMajor), D = chord::index (2, kMajor), Em = chord::index (4, kMinor),
               C = chord::index (0, kMajor), F = chord::index (5, kMajor), Bb = chord::index (10, kMajor),
               Gm = chord::index (7, kMinor), Eb = chord::index (3, kMajor);

    struct Case
    {
        const char* what;
        std::vector<chord::TimedChord> chords;
        std::vector<chord::KeySpan> expected;
    };

    // In the first row the ninth chord, Bb, opens the new section, hence the span at 16.0. The
    // late row's chords start at 3.0, yet its span still begins at 0.0: the first key also covers
    // the time before the first chord.
    const Case cases[] = {
        { "G, then up a minor third to Bb", played ({ G, D, Em, C, G, D, C, G, Bb, F, Gm, Eb, Bb, F, Eb, Bb }), { { 0.0, { 7, false } }, { 16.0, { 10, false } } } },
        { "G with one borrowed F", played ({ G, C, D, G, F, C, G, D, G }), { { 0.0, { 7, false } } } },
        { "one progression, late start", [&] { auto c = played ({ F, Bb, C, F }); for (auto& t : c) t.start += 3.0; return c; }(), { { 0.0, { 5, false } } } },
        { "nothing heard", { { 4.0, chord::kNoChord, 0.0 } }, { { 0.0, { 0, false } } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto keys = chord::estimateKeys (c.chords);
        // Must stop the test on a mismatch, because the loop below indexes the expected list by
        // the size of the result.
        ASSERT_EQ (keys.size(), c.expected.size());

        for (size_t i = 0; i < keys.size(); ++i)
        {
            EXPECT_DOUBLE_EQ (keys[i].start, c.expected[i].start);
            EXPECT_EQ (chord::keyName (keys[i].key, International), chord::keyName (c.expected[i].key, International));
        }

        // A time far past the last chord still gets the last key; the lookup at 1.0 gets the
        // first, even in the late row where nothing has sounded yet.
        EXPECT_EQ (chord::keyName (chord::keyAt (keys, 1000.0), International), chord::keyName (c.expected.back().key, International));
        EXPECT_EQ (chord::keyName (chord::keyAt (keys, 1.0), International), chord::keyName (c.expected.front().key, International));
    }
}
} // namespace
