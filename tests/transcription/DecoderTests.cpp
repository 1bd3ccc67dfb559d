// The whole-file decoder on small synthetic score sequences: no engine, no framework.

#include "transcription/WholeFileDecoder.h"

#include "theory/Chords.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
constexpr double kFrameSeconds = 1.0 / 32.0; // exact in binary, so times compare exactly
constexpr float kOtherScore = -10.0f;        // every state but the frame's own: 10 below it

const int C = chord::index (0, chord::kMajorQuality);
const int Cmaj7 = chord::index (0, 5);
const int G = chord::index (7, chord::kMajorQuality);
const int Am = chord::index (9, chord::kMinorQuality);
const int N = decode::kNoChordState;

/** One frame's scores from a letter: C, G, A (A minor), M (C maj7) win by 10 over everything;
    'g' is G by 5 over C (by 10 over the rest); '.' is a silent frame (no chord 0, every chord
    -60); '=' is a tie between C and G. */
std::vector<float> scoresFor (char letter)
{
    std::vector<float> score (decode::kNumStates, kOtherScore);

    switch (letter)
    {
        case 'C': score[(size_t) C] = 0.0f; break;
        case 'G': score[(size_t) G] = 0.0f; break;
        case 'A': score[(size_t) Am] = 0.0f; break;
        case 'M': score[(size_t) Cmaj7] = 0.0f; break;
        case '=': score[(size_t) C] = score[(size_t) G] = 0.0f; break;
        case 'g':
            score[(size_t) G] = 0.0f;
            score[(size_t) C] = -5.0f;
            break;
        default:
            std::fill (score.begin(), score.end(), -60.0f);
            score[(size_t) N] = 0.0f;
            break;
    }

    return score;
}

struct Stretch
{
    char letter;
    int frames;
};

struct Expected
{
    int chord;
    double start;
};

/** Decodes runs of lettered frames (frame i at i / 32 s) with attacks at the given frames and
    the given levels (0 dB where none is given). */
std::vector<decode::Segment> decodeRuns (const std::vector<Stretch>& runs,
                                         const decode::Settings& settings,
                                         const std::vector<int>& attackFrames = {},
                                         const std::vector<int>& basses = {},
                                         double halfWindow = 0.0,
                                         const std::vector<float>& levels = {})
{
    decode::WholeFileDecoder decoder (settings);
    int index = 0;

    for (const auto& run : runs)
    {
        for (int k = 0; k < run.frames; ++k, ++index)
        {
            const auto score = scoresFor (run.letter);
            decode::Frame frame;
            frame.score = score.data();
            frame.time = index * kFrameSeconds;
            frame.attack = std::find (attackFrames.begin(), attackFrames.end(), index) != attackFrames.end();
            frame.hopCentre = frame.time + settings.attackLead; // the attack sounds at the frame time
            frame.bass = index < (int) basses.size() ? basses[(size_t) index] : -1;
            frame.halfWindow = halfWindow;
            frame.levelDb = index < (int) levels.size() ? levels[(size_t) index] : 0.0f;
            frame.sounding = frame.levelDb > -60.0f; // below that the gate hears nothing
            decoder.addFrame (frame);
        }
    }

    return decoder.finish (index * kFrameSeconds);
}

std::string describe (const std::vector<decode::Segment>& segments)
{
    std::string text;

    for (const auto& s : segments)
        text += chord::symbol (s.chord, s.bass, chord::International, true) + "@" + std::to_string (s.start) + " ";

    return text;
}

void expectSegments (const std::vector<decode::Segment>& got, const std::vector<Expected>& expected, const std::string& what)
{
    ASSERT_EQ (got.size(), expected.size()) << what << ": " << describe (got);

    for (size_t i = 0; i < got.size(); ++i)
    {
        EXPECT_EQ (got[i].chord, expected[i].chord) << what << " segment " << i << ": " << describe (got);
        EXPECT_NEAR (got[i].start, expected[i].start, 1.0e-9) << what << " segment " << i << ": " << describe (got);
        EXPECT_NEAR (got[i].end, i + 1 < got.size() ? got[i + 1].start : got.back().end, 1.0e-12);
    }
}

/** The shipped constants, with attacks placed exactly at their frame times. */
decode::Settings shipped()
{
    decode::Settings settings;
    settings.attackLead = 0.0;
    return settings;
}

decode::Settings flatCost()
{
    auto settings = shipped();
    settings.attackFrames = 0; // one switch cost everywhere: 45, i.e. 4.5 frames of evidence
    return settings;
}

double at (int frame) { return frame * kFrameSeconds; }

// A change sits midway between the last frame of one state and the first of the next.
double between (int frame) { return (frame - 0.5) * kFrameSeconds; }

TEST (WholeFileDecoder, BestPathOverScoreSequences)
{
    struct Case
    {
        const char* what;
        std::vector<Stretch> runs;
        std::vector<Expected> expected;
    };

    const Case cases[] = {
        { "steady chord", { { 'C', 40 } }, { { C, 0.0 } } },
        { "a change", { { 'C', 20 }, { 'G', 20 } }, { { C, 0.0 }, { G, between (20) } } },
        { "gaps of no chord", { { '.', 6 }, { 'C', 20 }, { '.', 10 }, { 'A', 20 }, { '.', 4 } }, { { N, 0.0 }, { C, between (6) }, { N, between (26) }, { Am, between (36) }, { N, between (56) } } },
        // Three frames of maj7 inside a held C win 30 but would pay two switches (90).
        { "a flicker vanishes", { { 'C', 20 }, { 'M', 3 }, { 'C', 20 } }, { { C, 0.0 } } },
        { "one silent frame is bridged", { { 'C', 20 }, { '.', 1 }, { 'C', 20 } }, { { C, 0.0 } } },
        // Ten frames of G win 100 against two switches: a short chord is kept.
        { "a short chord is kept", { { 'C', 20 }, { 'G', 10 }, { 'C', 20 } }, { { C, 0.0 }, { G, between (20) }, { C, between (30) } } },
        // Equal evidence: the path stays where it is.
        { "a tie keeps the chord", { { 'G', 10 }, { '=', 20 } }, { { G, 0.0 } } },
        { "a tie throughout takes the lower index", { { '=', 20 } }, { { C, 0.0 } } },
        // What follows a tie decides it: no switch is paid at all.
        { "a tie resolved later", { { '=', 10 }, { 'G', 10 } }, { { G, 0.0 } } },
    };

    for (const auto& c : cases)
        expectSegments (decodeRuns (c.runs, flatCost()), c.expected, c.what);
}

TEST (WholeFileDecoder, CheaperSwitchAfterAnAttackKeepsAFastChord)
{
    // Seventeen frames that favour G by 5 (85), strummed in and out, do not pay two flat switches
    // (90) but do pay two right after strums (80).
    const std::vector<Stretch> runs { { 'C', 20 }, { 'g', 17 }, { 'C', 20 } };
    expectSegments (decodeRuns (runs, flatCost(), { 20, 37 }), { { C, 0.0 } }, "flat cost");
    expectSegments (decodeRuns (runs, shipped(), { 20, 37 }), { { C, 0.0 }, { G, at (20) }, { C, at (37) } },
                    "after an attack");
    // Without an attack nothing is cheaper.
    expectSegments (decodeRuns (runs, shipped()), { { C, 0.0 } }, "no attack");
}

TEST (WholeFileDecoder, ADecayedStrumKeepsItsChord)
{
    // Twelve frames of C after twenty of A minor win 120 against one switch (45) at full weight,
    // 36 at the least weight (0.3), which 12 dB below the strum's loudest frame has.
    const std::vector<Stretch> runs { { 'A', 20 }, { 'C', 12 } };

    struct Case
    {
        const char* what;
        float tailDb;
        std::vector<int> attacks;
        std::vector<Expected> expected;
    };

    const Case cases[] = {
        { "hardly decayed", -3.0f, { 0 }, { { Am, 0.0 }, { C, between (20) } } },
        { "decayed", -12.0f, { 0 }, { { Am, 0.0 } } },
        { "no longer the strum", -25.0f, { 0 }, { { Am, 0.0 }, { C, between (20) } } },
        { "no attack heard", -12.0f, {}, { { Am, 0.0 }, { C, between (20) } } },
        // A later strum is loud again against its own attack.
        { "a new strum", -12.0f, { 0, 20 }, { { Am, 0.0 }, { C, at (20) } } },
    };

    for (const auto& c : cases)
    {
        std::vector<float> levels (20, 0.0f);
        levels.resize (32, c.tailDb);
        expectSegments (decodeRuns (runs, flatCost(), c.attacks, {}, 0.0, levels), c.expected, c.what);
    }

    // The fall to no chord is not held back, whether the gate still hears sound (a stop, the
    // room) or not.
    for (const float tailDb : { -12.0f, -100.0f })
    {
        std::vector<float> levels (20, 0.0f);
        levels.resize (32, tailDb);
        expectSegments (decodeRuns ({ { 'A', 20 }, { '.', 12 } }, flatCost(), { 0 }, {}, 0.0, levels),
                        { { Am, 0.0 }, { N, between (20) } }, "into no chord at " + std::to_string (tailDb) + " dB");
    }
}

TEST (WholeFileDecoder, ChordOnsetsSnapOntoTheNearestAttack)
{
    const std::vector<Stretch> runs { { '.', 10 }, { 'C', 20 }, { 'G', 20 }, { '.', 10 } };
    const auto settings = flatCost();

    struct Case
    {
        const char* what;
        std::vector<int> attacks;
        std::vector<Expected> expected;
    };

    // Boundaries half a frame before frames 10 (N to C), 30 (C to G) and 50 (G to N); the reach,
    // 0.15 s, is 4.8 frames.
    const Case cases[] = {
        { "no attacks", {}, { { N, 0.0 }, { C, between (10) }, { G, between (30) }, { N, between (50) } } },
        { "onto attacks before and after", { 8, 33 }, { { N, 0.0 }, { C, at (8) }, { G, at (33) }, { N, between (50) } } },
        { "out of reach", { 4, 35 }, { { N, 0.0 }, { C, between (10) }, { G, between (30) }, { N, between (50) } } },
        { "the nearer of two", { 26, 30 }, { { N, 0.0 }, { C, between (10) }, { G, at (30) }, { N, between (50) } } },
        { "the earlier on a tie", { 28, 31 }, { { N, 0.0 }, { C, between (10) }, { G, at (28) }, { N, between (50) } } },
        // The fall to no chord stays where the sound fades.
        { "chord to no chord stays", { 49, 51 }, { { N, 0.0 }, { C, between (10) }, { G, between (30) }, { N, between (50) } } },
    };

    for (const auto& c : cases)
        expectSegments (decodeRuns (runs, settings, c.attacks), c.expected, c.what);

    // Frames see a strum from half a window before it, so an onset reaches that far (8 frames)
    // plus one frame ahead for its attack: 9 frames after the boundary. Before it, still 4.8.
    const Case windowCases[] = {
        { "half a window and a frame after", { 18, 38 }, { { N, 0.0 }, { C, at (18) }, { G, at (38) }, { N, between (50) } } },
        { "beyond it", { 19, 40 }, { { N, 0.0 }, { C, between (10) }, { G, between (30) }, { N, between (50) } } },
        { "the reach before is unchanged", { 4, 24 }, { { N, 0.0 }, { C, between (10) }, { G, between (30) }, { N, between (50) } } },
        { "the nearer of two", { 7, 15 }, { { N, 0.0 }, { C, at (7) }, { G, between (30) }, { N, between (50) } } },
        { "the earlier on a tie", { 6, 13 }, { { N, 0.0 }, { C, at (6) }, { G, between (30) }, { N, between (50) } } },
        { "chord to no chord stays", { 52 }, { { N, 0.0 }, { C, between (10) }, { G, between (30) }, { N, between (50) } } },
    };

    for (const auto& c : windowCases)
        expectSegments (decodeRuns (runs, settings, c.attacks, {}, 8 * kFrameSeconds), c.expected,
                        std::string ("half window: ") + c.what);

    // Two changes drawn onto one attack: the chord between them disappears, times stay ordered.
    const std::vector<Stretch> shortRuns { { 'C', 20 }, { 'G', 6 }, { 'A', 20 } };
    auto tight = settings;
    tight.switchCost = 20.0f;
    expectSegments (decodeRuns (shortRuns, tight, { 23 }), { { C, 0.0 }, { Am, at (23) } }, "two onto one");
}

TEST (WholeFileDecoder, SlashBassFromTheSegmentsFrames)
{
    const int E = 4, D = 2;

    struct Case
    {
        int chordIndex;
        std::vector<int> basses;
        int expected;
    };

    auto repeat = [] (int bass, int n, int other, int m) {
        std::vector<int> v ((size_t) n, bass);
        v.insert (v.end(), (size_t) m, other);
        return v;
    };

    const Case cases[] = {
        { C, repeat (E, 7, -1, 3), E },                                             // 70 %: C/E
        { C, repeat (E, 6, -1, 4), -1 },                                            // 60 %: root position
        { C, repeat (E, 5, 7, 5), -1 },                                             // split between two basses
        { C, repeat (0, 10, -1, 0), -1 },                                           // the root itself
        { C, repeat (D, 10, -1, 0), -1 },                                           // not a chord tone
        { chord::index (4, chord::kSingleNoteQuality), repeat (0, 10, -1, 0), -1 }, // single notes never
        { N, repeat (E, 10, -1, 0), -1 },
        { Am, repeat (0, 8, 9, 2), 0 }, // A minor over C
    };

    for (const auto& c : cases)
        EXPECT_EQ (decode::segmentBass (c.chordIndex, c.basses, 0.70), c.expected) << "chord " << c.chordIndex;

    // Through the decoder: only with "Umkehrungen" on, per segment.
    std::vector<int> basses (40, -1);
    std::fill (basses.begin() + 20, basses.end(), E);
    auto on = flatCost();
    on.slash = true;
    const std::vector<Stretch> runs { { 'C', 20 }, { 'A', 20 } };
    const auto withSlash = decodeRuns (runs, on, {}, basses);
    ASSERT_EQ (withSlash.size(), 2u);
    EXPECT_EQ (withSlash[0].bass, -1);
    EXPECT_EQ (withSlash[1].bass, E); // A minor over E

    for (const auto& s : decodeRuns (runs, flatCost(), {}, basses))
        EXPECT_EQ (s.bass, -1);
}
} // namespace
