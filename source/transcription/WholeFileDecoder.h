#pragma once

#include <cstdint>
#include <vector>

/* Chord decisions for a recording with the whole file in view.

   The live engine decides causally and stamps labels at window centres, so on a file it lags the
   sound and flickers between neighbouring qualities. This decoder takes the engine's own
   per-frame scores and finds the single best state path over the whole file (Viterbi with one
   switch cost, lower right after an attack), then moves each chord onset onto the nearest
   detected attack and picks a slash bass per segment. Pure C++: the forward pass runs frame by
   frame while the file plays and keeps only a few dozen bytes of back-pointers per frame. */
namespace decode
{
inline constexpr int kNumStates = 265;
inline constexpr int kNoChordState = 264;

/** The decoder's constants, tuned on the development corpus at default settings. */
struct Settings
{
    /** Log-score cost of any change (chord to chord, into and out of no chord). */
    float switchCost = 45.0f;

    /** A lower switch cost for the frames from an attack on, while the new sound fills the
        analysis window: chords held for under half a second (fast changes between chords that
        share most notes, E to Em, Dm to F) would otherwise not pay the switch before the next
        strum. 0 frames switches this off. First 35; measured again with the engine's present
        whole-file scores (a strum's faded notes held), at 40 rendered majmin rose on every set (dev 0.9587 -> 0.9614,
        dev-grid 0.9691 -> 0.9708, held-out seeds 303 0.9511 -> 0.9557, 505 0.9550 -> 0.9579,
        the others +0.0000 to +0.0013) and triads with it, recorded strums unchanged,
        progressions guitar 3 0.979 -> 0.980; segmentation 0.001 to 0.002 lower. At 45 (no
        cheaper switch at all) little more, and a fast change gets no help. */
    float attackSwitchCost = 40.0f;
    int attackFrames = 8;

    /** A chord onset moves to the nearest attack this close before it (seconds), or after it up
        to the window geometry's reach (see Frame::halfWindow); the earlier on a tie. */
    double snapReach = 0.15;

    /** An attack is placed this far (seconds) before the centre of the hop that detected it
        (the newest hop of the frame, where the onset detector looks). */
    double attackLead = 0.030;

    /** A strum's frames count less in the choice between chords once its sound has decayed.
        The high strings fade first while the low strings' partials ring on, so a ringing Am
        drifts to A and a D over the open A to Asus4: the strum's fuller first half second names
        the chord. From decayFreeDb below the loudest frame since the attack, the chords' score
        differences are scaled by a weight that falls by 1 per decaySpanDb of further decay, to
        no less than decayWeight. Beyond decayEndDb what sounds is no longer the strum (a stop,
        the room) and counts in full again, and the choice between a chord and no chord never
        loses weight. Measured on recorded strums (guitars 1 / 2 / 3): exact 0.979 / 0.975 /
        0.983 -> 0.983 / 0.979 / 0.983, progressions of them majmin 0.942 / 0.954 / 0.975 ->
        0.947 / 0.962 / 0.975; rendered dev unchanged, dev-grid 0.9664 -> 0.9690. From 6 dB
        guitar 2 gains one strum more but a held Am7 on another dev-grid seed reads Am; from 8 dB
        (measured without the end at 20 dB) guitar 1 gains nothing. */
    float decayFreeDb = 7.0f;
    float decaySpanDb = 6.0f;
    float decayWeight = 0.3f;
    float decayEndDb = 20.0f;

    /** Share of a segment's frames that must agree on a bass before it is written as a slash. */
    double slashShare = 0.70;

    /** "Umkehrungen" asks for slash chords. */
    bool slash = false;
};

/** One frame as the engine reported it. */
struct Frame
{
    const float* score = nullptr; ///< kNumStates scores; below -1e8 means excluded by the vocabulary
    double time = 0.0;            ///< the history's frame time (window centre), seconds
    bool attack = false;          ///< the onset detector fired in this frame
    double hopCentre = 0.0;       ///< centre of the frame's newest hop, seconds
    int bass = -1;                ///< the frame's bass pitch class, or -1
    float levelDb = 0.0f;         ///< the frame's level
    bool sounding = true;         ///< above the gate with notes sounding

    /** Half the analysis window, seconds. A frame's time is its window centre, so a strum shows
        in the scores from frames up to half a window before it: a chord onset may lie that far
        (and one more frame) ahead of the attack that caused it. */
    double halfWindow = 0.0;
};

/** A decided stretch of the file, in seconds from its start. */
struct Segment
{
    double start = 0.0;
    double end = 0.0;
    int chord = kNoChordState;
    int bass = -1;
};

class WholeFileDecoder
{
public:
    explicit WholeFileDecoder (const Settings& settings = {});

    /** Adds the next frame. The states a file can take are those the first frame does not
        exclude (the vocabulary is fixed for a run). */
    void addFrame (const Frame& frame);

    /** The best path as gap-free segments from 0 to duration, equal neighbours merged. */
    std::vector<Segment> finish (double duration) const;

    int numFrames() const noexcept { return (int) frames.size(); }

private:
    struct Step
    {
        double time;
        double hopCentre;
        int16_t best;        ///< c1: best chord before this frame's update
        int16_t second;      ///< c2: second best chord
        bool noneOverBest;   ///< n1: no chord stood above c1
        bool noneOverSecond; ///< n2: no chord stood above c2
        bool attack;
        int8_t bass;
    };

    Settings settings;
    std::vector<int16_t> states; ///< allowed states, chords ascending, no chord last
    std::vector<float> delta;    ///< best path score per allowed state
    std::vector<float> next;
    std::vector<Step> frames;
    std::vector<uint64_t> stayBits; ///< per frame, one bit per allowed state: the path stayed
    int wordsPerFrame = 0;
    int framesSinceAttack = 1 << 20;
    float strumPeakDb = 0.0f;     ///< the loudest sounding frame since the latest attack
    bool attackHeard = false;
    double halfWindow = 0.0;

    std::vector<int> backtrace() const;
    /** Follows the loudest sounding level since the latest attack and returns the weight of the
        frame's differences between chords (Settings::decayFreeDb and after). */
    float followDecay (const Frame& frame, float bestChordScore);
};

/** The slash bass of one chord segment from the basses of its frames: the most frequent pitch
    class (the lowest on a tie) when it covers at least `share` of the frames, is not the root
    and belongs to the chord; otherwise -1. Single notes and no chord never carry one. */
int segmentBass (int chord, const std::vector<int>& frameBasses, double share);
} // namespace decode
