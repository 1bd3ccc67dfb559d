/*
 * Checks the search for playable guitar grips against a second, exhaustive search kept in the test
 * itself. ReferenceFinder::find turns a chord and bass into a set of allowed tones, lists the
 * fingerings of each fret window and hands them to consider, which discards the unplayable ones
 * and keeps the best score. One test compares both searches on every chord and bass, and small
 * tables pin familiar shapes and empty results. The rest covers the step before the search, where
 * a capo changes the shape, and the cache that stores results by key.
 */
#include "theory/Grip.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <vector>

namespace
{

using Frets = std::array<int, 6>;

// A deliberately plain second implementation: every fingering of every window
// is listed in enumeration order and scored from scratch, with no pruning.
// The real search must agree with it on every key.
struct ReferenceFinder
{
    uint32_t tones = 0;
    int bass = 0;
    int toneCount = 0;
    int fifth = 0;

    // Far below any score consider can produce, so the first accepted fingering replaces it and
    // find can tell that none was accepted.
    double bestScore = -1.0e9;
    grip::Grip best;

    static int pitchClass (int string, int fret) { return (grip::kOpenStrings[(size_t) string] + fret) % 12; }

    bool isTone (int pc) const { return ((tones >> pc) & 1u) != 0; }

    // Scores one fingering, where -1 mutes a string, 0 leaves it open and a positive number is a
    // fret. find offers chord tones only, so wrong notes need no check here. A fingering that
    // breaks a rule returns early and leaves best untouched.
    void consider (const Frets& frets)
    {
        std::vector<int> soundingStrings, frettedFrets;
        uint32_t sounded = 0;
        int openCount = 0;

        for (int s = 0; s < 6; ++s)
        {
            if (frets[(size_t) s] < 0)
                continue;
            soundingStrings.push_back (s);
            sounded |= 1u << pitchClass (s, frets[(size_t) s]);
            if (frets[(size_t) s] == 0)
                ++openCount;
            else
                frettedFrets.push_back (frets[(size_t) s]);
        }

        const int sounding = (int) soundingStrings.size();
        // Two-tone chords need two sounding strings, others three. This also guarantees that
        // front() and back() below have an element to read.
        if (sounding < (toneCount < 3 ? 2 : 3))
            return;

        const int lowest = soundingStrings.front();
        const int highest = soundingStrings.back();
        if (pitchClass (lowest, frets[(size_t) lowest]) != bass)
            return;

        const uint32_t missing = tones & ~sounded;
        double penalty = 0.0;
        if (missing != 0)
        {
            // With four or more tones the fifth may be left out at a cost of 1.0; in C7 that is G,
            // bit 7. When the fifth is the bass it already sounds, so every tone is then required.
            if (toneCount >= 4 && missing == (1u << fifth))
                penalty = 1.0;
            else
                return;
        }

        // Counts muted strings between the outermost sounding ones: strings 1 to 5 with four
        // sounding give 5 - 4 = 1, the most allowed.
        const int innerMuted = (highest - lowest + 1) - sounding;
        if (innerMuted > 1)
            return;

        if (toneCount <= 2)
        {
            // Two-tone chords must be an unbroken block of at most four strings. Larger chords
            // instead pay 0.9 for each string left silent above the highest sounding one.
            if (innerMuted > 0 || sounding > 4)
                return;
        }
        else
        {
            penalty += 0.9 * (5 - highest);
        }

        const int frettedCount = (int) frettedFrets.size();
        // Open strings are not in this list, so the lowest fret is where the hand sits. With
        // nothing fretted both values are 0.
        const int minFret = frettedFrets.empty() ? 0 : *std::min_element (frettedFrets.begin(), frettedFrets.end());
        const int maxFret = frettedFrets.empty() ? 0 : *std::max_element (frettedFrets.begin(), frettedFrets.end());

        int nAtMin = 0, firstAtMin = -1;
        for (int s = 5; s >= 0; --s)
        {
            if (! frettedFrets.empty() && frets[(size_t) s] == minFret)
            {
                ++nAtMin;
                // The loop runs from string 5 down, so the last value stored is the
                // lowest-numbered string at that fret, where a barre would begin.
                firstAtMin = s;
            }
        }

        bool barre = nAtMin >= 2;
        // A barre reaches from its first string to string 5, so an open or muted string in that
        // stretch rules it out. In { -1, -1, 0, 2, 3, 2 } strings 3 to 5 are all at fret 2 or
        // above, which gives a barre at string 3.
        for (int s = std::max (firstAtMin, 0); barre && s < 6; ++s)
            barre = frets[(size_t) s] >= minFret;

        // The barre counts as one finger: { 1, 3, 3, 2, 1, 1 } has six fretted strings, three of
        // them at fret 1, so 6 - 3 + 1 = 4.
        const int fingers = barre ? frettedCount - nAtMin + 1 : frettedCount;
        if (fingers > 4)
            return;

        const int position = minFret;
        const int span = maxFret - minFret;

        // Open E, { 0, 2, 2, 1, 0, 0 }, gets 1.2 * 6 = 7.2, loses 0.3 for its span of 1 and gains
        // 0.4 * 3 for open strings: 8.1. Keep the order of the additions, because regrouping
        // changes the rounding and can decide a near tie differently.
        const double a = 1.2 * sounding + (-0.5) * (std::max (position, 1) - 1);
        double b = (-0.3) * span + a;
        b = b - (1.6 * innerMuted + penalty);
        if (span >= 3)
            b = b + (-1.0);
        double score = (position < 5 ? 0.4 * openCount : -0.8 * openCount) + b;
        if (barre)
            score = score - (position == 1 ? 0.7 : 0.4);
        if (fingers == 4)
            score = score + (-0.2);

        // On equal scores the earlier fingering stays, so the enumeration order in find is part of
        // the result.
        if (score > bestScore)
        {
            bestScore = score;
            best.frets = frets;
            best.barreFret = barre ? minFret : 0;
            best.barreString = barre ? firstAtMin : -1;
        }
    }

    static grip::Grip find (int shapeChord, int shapeBass)
    {
        const int q = shapeChord % 22;
        if (shapeChord < 0 || shapeChord >= 264 || q == 3)
            return {};

        ReferenceFinder r;
        const int root = shapeChord / 22;
        const uint32_t m = chord::kQualities[(size_t) q].intervals;
        // Rotates the intervals within 12 bits. Minor is bits 0, 3 and 7; for root 9 the left
        // shift puts 0 at 9, and the right shift by 3 brings 3 and 7 to 0 and 4, giving A, C and
        // E.
        r.tones = root == 0 ? m : ((m << root) | (m >> (12 - root))) & 0xFFF;
        // A bass outside the chord is ignored and the root takes its place.
        r.bass = (shapeBass >= 0 && r.isTone (shapeBass)) ? shapeBass : root;
        r.toneCount = __builtin_popcount (r.tones);
        r.fifth = (root + 7) % 12;

        for (int baseFret = 0; baseFret <= 12; ++baseFret)
        {
            // Windows 0 and 1 both cover frets 1 to 4. The repeat is harmless, since an equal
            // score does not replace the best.
            const int lo = std::max (baseFret, 1);
            std::array<std::vector<int>, 6> choices;

            for (int s = 0; s < 6; ++s)
            {
                // Muted comes first, then open, then rising frets, and this order settles ties. It
                // also means no string is ever without a choice.
                choices[(size_t) s].push_back (-1);
                for (int f : { 0, lo, lo + 1, lo + 2, lo + 3 })
                    if (r.isTone (pitchClass (s, f)))
                        choices[(size_t) s].push_back (f);
            }

            // Odometer with string 0 as the slowest digit: the same order as
            // the recursive enumeration.
            std::array<size_t, 6> at {};
            for (;;)
            {
                Frets frets;
                for (size_t s = 0; s < 6; ++s)
                    frets[s] = choices[s][at[s]];
                r.consider (frets);

                int s = 5;
                // A digit that runs past its last choice returns to 0 and carries into the next
                // lower string. When string 0 overflows too, s reaches -1 and the window is
                // finished.
                while (s >= 0 && ++at[(size_t) s] == choices[(size_t) s].size())
                    at[(size_t) s--] = 0;
                if (s < 0)
                    break;
            }
        }

        if (r.bestScore <= -1.0e8)
            return {};

        r.best.found = true;
        return r.best;
    }
};

std::string describe (const grip::Grip& g)
{
    std::string s = "{";
    for (int f : g.frets)
        s += std::to_string (f) + " ";
    return s + "} barre " + std::to_string (g.barreFret) + "@" + std::to_string (g.barreString)
           + (g.found ? " found" : " none");
}

TEST (GripFinder, FindsTheFamiliarOpenAndBarreShapes)
{
    struct Case
    {
        int chord;
        int bass;
        Frets frets;
        int barreFret;
        int barreString;
    };

    const Case cases[] = {
        { 88, -1, { 0, 2, 2, 1, 0, 0 }, 0, -1 },   // E
        { 199, -1, { -1, 0, 2, 2, 1, 0 }, 0, -1 }, // Am
        { 154, -1, { 3, 2, 0, 0, 0, 3 }, 0, -1 },  // G
        { 0, -1, { -1, 3, 2, 0, 1, 0 }, 0, -1 },   // C
        { 110, -1, { 1, 3, 3, 2, 1, 1 }, 1, 0 },   // F, full barre
        { 44, -1, { -1, -1, 0, 2, 3, 2 }, 2, 3 },  // D: two strings at the lowest fret count as a barre
        { 90, -1, { -1, -1, 2, 4, 0, 0 }, 0, -1 }, // E5
        { 0, 4, { 0, 3, 2, 0, 1, 0 }, 0, -1 },     // C/E: the open low E carries the bass
        { 0, 2, { -1, 3, 2, 0, 1, 0 }, 0, -1 },    // bass D is no chord tone: root in the bass
    };

    for (const auto& c : cases)
    {
        const auto g = grip::Finder::find (c.chord, c.bass);
        SCOPED_TRACE (testing::Message() << "chord " << c.chord << " bass " << c.bass << ": " << describe (g));
        EXPECT_TRUE (g.found);
        EXPECT_EQ (g.frets, c.frets);
        EXPECT_EQ (g.barreFret, c.barreFret);
        EXPECT_EQ (g.barreString, c.barreString);
    }
}

TEST (GripFinder, GivesTheEmptyGripWhenNothingCanBeFingered)
{
    const grip::Grip empty;
    EXPECT_EQ (empty.frets, (Frets { -1, -1, -1, -1, -1, -1 }));
    EXPECT_EQ (empty.barreFret, 0);
    EXPECT_EQ (empty.barreString, -1);
    EXPECT_FALSE (empty.found);

    // Ebm9 over Bb and Bbm9 over F: with the fifth in the bass all five tones
    // must sound, and no window allows it.
    const int cases[][2] = { { 82, 10 }, { 236, 5 }, { 3, -1 }, { 3, 0 }, { 201, -1 }, { 264, -1 }, { -1, -1 } };

    for (const auto& c : cases)
        EXPECT_EQ (grip::Finder::find (c[0], c[1]), empty) << "chord " << c[0] << " bass " << c[1];
}

TEST (GripFinder, MatchesThePlainEnumerationOnEveryKey)
{
    for (int shapeChord = 0; shapeChord < chord::kNumChords; ++shapeChord)
    {
        // Thirteen bass values, -1 for none and 0 to 11, for 264 chords make 3432 keys. Basses
        // outside the chord are included, so the fallback to the root is compared too.
        for (int shapeBass = -1; shapeBass < 12; ++shapeBass)
        {
            const auto expected = ReferenceFinder::find (shapeChord, shapeBass);
            const auto actual = grip::Finder::find (shapeChord, shapeBass);
            ASSERT_EQ (actual, expected) << "chord " << shapeChord << " bass " << shapeBass
                                         << "\n  expected " << describe (expected)
                                         << "\n  actual   " << describe (actual);

            if (shapeBass < 0)
            {
                // Without a requested bass, every chord except the single notes must have a grip.
                EXPECT_EQ (actual.found, chord::quality (shapeChord) != chord::kSingleNoteQuality)
                    << "chord " << shapeChord;
            }
        }
    }
}

TEST (GripShape, TransposesDownByTheCapo)
{
    struct Case
    {
        int chord, bass, capo;
        grip::Shape expected;
    };

    // The key is shape chord * 16 + bass + 1, so no bass adds 0 and bass 11 adds 12, which stays
    // below 16 and keeps keys distinct. For C/E with capo 3, root 0 wraps to 9 and bass 4 drops to
    // 1: 198 * 16 + 2 = 3170. No chord gives key -1 and loses its bass.
    const Case cases[] = {
        { 198, -1, 2, { 154, -1, 154 * 16 } }, // A with capo 2 is fingered as G
        { 0, 4, 0, { 0, 4, 5 } },
        { 0, 4, 3, { 9 * 22, 1, 9 * 22 * 16 + 2 } }, // C/E with capo 3: A/C#
        { 263, 11, 12, { 263, 11, 263 * 16 + 12 } },
        { 22, 0, 2, { 11 * 22, 10, 11 * 22 * 16 + 11 } },
        { 264, 4, 2, { 264, -1, -1 } },
        { -3, -1, 0, { 264, -1, -1 } },
    };

    for (const auto& c : cases)
    {
        const auto shape = grip::shapeFor (c.chord, c.bass, c.capo);
        EXPECT_EQ (shape.chord, c.expected.chord) << "chord " << c.chord << " capo " << c.capo;
        EXPECT_EQ (shape.bass, c.expected.bass) << "chord " << c.chord << " capo " << c.capo;
        EXPECT_EQ (shape.key, c.expected.key) << "chord " << c.chord << " capo " << c.capo;
    }

    // The requested bass stays in the key even when it is not a chord tone.
    EXPECT_NE (grip::shapeFor (0, 2, 0).key, grip::shapeFor (0, -1, 0).key);
}

TEST (GripCache, SearchesEachKeyOnce)
{
    // One cache serves the whole test, so the search counts add up and the order of the lookups
    // matters.
    grip::Cache cache;

    const auto a = cache.lookup (grip::shapeFor (198, -1, 2));
    EXPECT_EQ (a.frets, (Frets { 3, 2, 0, 0, 0, 3 }));
    EXPECT_EQ (cache.searches(), 1);

    EXPECT_EQ (cache.lookup (grip::shapeFor (198, -1, 2)), a);
    EXPECT_EQ (cache.lookup (grip::shapeFor (154, -1, 0)), a); // the same shape without capo
    EXPECT_EQ (cache.searches(), 1);

    // A bass that is not a chord tone gives the same grip under its own key.
    EXPECT_EQ (cache.lookup (grip::shapeFor (154, 1, 0)), a);
    // The bass is part of the key, 154 * 16 + 2 here against 154 * 16 before, so a second search
    // runs although the grip is equal.
    EXPECT_EQ (cache.searches(), 2);

    // Single notes are stored too (as the empty grip); no chord is never stored.
    EXPECT_FALSE (cache.lookup (grip::shapeFor (3, -1, 0)).found);
    EXPECT_FALSE (cache.lookup (grip::shapeFor (264, -1, 0)).found);
    // The single note added the third search and the third entry; the lookup without a chord added
    // neither.
    EXPECT_EQ (cache.searches(), 3);
    EXPECT_EQ (cache.size(), 3u);
}

} // namespace
