#include "engine/ChordScores.h"

#include "engine/NoteDecomposition.h"

#include "theory/Chords.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <type_traits>

namespace chord
{
namespace
{
// Chord templates: probability of each pitch class outside the chord, and the tone weights.
constexpr double kOutsideChroma = 0.012;
constexpr double kRootWeight = 1.15;
constexpr double kFifthWeight = 0.9;

// Bass templates: probability mass of the root, the other chord tones and the rest.
constexpr double kBassRootSingle = 0.92;
constexpr double kBassOutsideSingle = 0.08;
constexpr double kBassRoot = 0.66;
constexpr double kBassOtherTones = 0.27;
constexpr double kBassOutside = 0.07;

// Scoring
constexpr float kChromaScale = 5.5f;
constexpr float kLogTwelfth = -2.4849066734313965f;
constexpr float kNoChordOffset = 3.0f;
// The lowest note's vote for the root (first 0.4). A string struck open below the grip (the open A
// under D and Dm, the low E under B7) is the lowest note and pulled the chord onto itself: Dm/A
// read as Asus4, D over the open A and E as Asus4 once its F# had faded. At 0.2 the upper voices
// decide the root (that Dm/A is named; the D holds 0.2 s longer, still too short); the
// vote still parts chords of the same notes (Am7 / C6) where nothing else does. Measured offline,
// each guitar left out holding or gaining: strums exact guitar 1 0.979, guitar 2 0.971 -> 0.975,
// guitar 3 0.983; progressions 0.940 -> 0.942, 0.953 -> 0.954, 0.975; rendered dev majmin
// 0.9507 -> 0.9561, sevenths 0.8957 -> 0.9011, dev-grid 0.9602 -> 0.9623, 0.8670 -> 0.8800; live
// wrong first chord 11.0 -> 10.7 %. At 0.3 the same on the guitars, rendered a little lower
// (0.9545); at 0.1 guitar 2's progressions fall (0.947).
constexpr float kBassScale = 0.2f;
// With distortion a power chord is the common grip, but a full triad's third still sounds: at
// +1.5 (first value) "E-Gitarre verzerrt" named triads as power chords and scored majmin 0.822
// on the distorted rendered tracks against 0.994 with the default setting. At -1.0 it is level
// with the default there (0.9935 / 0.9936 offline, 0.945 live; dev-grid 0.994 and 0.918 against
// 0.994 and 0.910) and still names the power-chord grips (triads 0.760 against the default's 0.674).
constexpr float kPowerChordDistorted = -1.0f;
constexpr float kPowerChordOther = -2.0f;
constexpr float kSingleNotePenalty = -1.0f;
constexpr float kExcludedScore = -1.0e9f;
constexpr float kSilentChordScore = -60.0f;
constexpr float kExcludedLimit = -1.0e8f;

// Smoothing
constexpr double kSwitchSlope = -6.396929655216146;   // -ln 600
constexpr double kSwitchOffset = -1.2039728043259361; // ln 0.3
constexpr float kAttackSwitch = 0.25f;
constexpr float kSubsetDamping = 0.9f;

// A young sound: the frames within one and a half attack spans (280 ms with the long window) of
// an attack out of no chord, or of the sound's start when no attack was heard (a take that begins
// at the strum). There a quality that adds a note to a triad, or replaces its third, needs more
// evidence in the live filter: the window then holds the body's resonances and the strings'
// partials at their strongest (a guitar body's F#3 under G or E reads as Gmaj7 or Eadd9), and
// what is shown first is sent as MIDI at once. A played Gmaj7 is shown as G first and as Gmaj7
// once the sound has settled. On recorded strums the wrong first chord fell from 15.7 to 10.1 %
// (guitar 1 22.4 -> 13.5 %, guitar 2 9.2 -> 6.7 %) and the median first chord came 73 -> 56 ms
// after the strum; rendered live majmin rose 0.889 -> 0.891, sevenths fell 0.8135 -> 0.8119.
// At -2 / 0 (no sus rule) 11.5 %, at -6 the same as -4; one attack span instead of 1.5: 11.9 %.
// The whole-file decoder gets the scores without it: it sees the settled sound anyway.
constexpr float kYoungSoundSpans = 1.5f;
constexpr float kYoungAddedNote = -4.0f;
constexpr float kYoungReplacedThird = -1.0f;

static_assert (kNoChord == Analyzer::kNoChordState);

/** The extra log score a quality needs while the sound is young: a note added to a triad
    (sevenths, sixths, ninths) or a suspension in place of the third. */
constexpr float youngSoundPenalty (int quality) noexcept
{
    const uint32_t mask = kQualities[(size_t) quality].intervals;
    constexpr uint32_t thirds = (1u << 3) | (1u << 4);
    constexpr uint32_t suspensions = (1u << 2) | (1u << 5);

    if (countPitchClasses (mask) >= 4)
        return kYoungAddedNote;

    return (mask & thirds) == 0 && (mask & suspensions) != 0 ? kYoungReplacedThird : 0.0f;
}

bool isTierAllowed (int quality, Vocabulary vocabulary) noexcept
{
    return kQualities[(size_t) quality].tier <= (int) vocabulary + 1;
}
} // namespace

void buildTemplates (Analyzer& analyzer)
{
    for (int e = 0; e < Analyzer::kNumChordIndices; ++e)
    {
        const int root = e / kNumQualities;
        const uint32_t mask = kQualities[(size_t) (e % kNumQualities)].intervals;
        const int n = countPitchClasses (mask);

        double weightSum = 0.0;

        for (int k = 0; k < 12; ++k)
            if ((mask >> k) & 1u)
                weightSum += k == 0 ? kRootWeight : (k == 7 ? kFifthWeight : 1.0);

        const double toneMass = 1.0 - kOutsideChroma * (12 - n);

        for (int k = 0; k < 12; ++k)
        {
            const int pc = (root + k) % 12;
            const bool inChord = ((mask >> k) & 1u) != 0;

            if (inChord)
            {
                const double weight = k == 0 ? kRootWeight : (k == 7 ? kFifthWeight : 1.0);
                analyzer.chordTemplates[e][pc] = (float) std::log (toneMass * weight / weightSum);
            }
            else
            {
                analyzer.chordTemplates[e][pc] = (float) std::log (kOutsideChroma);
            }

            double bass;

            if (k == 0)
                bass = n == 1 ? kBassRootSingle : kBassRoot;
            else if (inChord)
                bass = kBassOtherTones / (n - 1);
            else
                bass = n == 1 ? kBassOutsideSingle / 11.0 : kBassOutside / (12 - n);

            analyzer.bassTemplates[e][pc] = (float) std::log (bass);
        }
    }

    for (int e = 0; e < Analyzer::kNumChordIndices; ++e)
    {
        auto& list = analyzer.supersets[e];
        list.clear();
        const uint32_t set = pitchClassSet (e);

        for (int j = 0; j < Analyzer::kNumChordIndices; ++j)
        {
            const uint32_t other = pitchClassSet (j);

            if (j != e && set != other && (set & other) == set)
                list.push_back ((short) j);
        }
    }
}

void resetSmoothing (Analyzer& a) noexcept
{
    std::fill (std::begin (a.posterior), std::end (a.posterior), 0.0f);
    a.posterior[kNoChord] = 1.0f;
    a.framesSounding = 0;
    std::fill (std::begin (a.strumChroma), std::end (a.strumChroma), 0.0f);
    a.strumHeard = false;
}

namespace
{
// For the whole-file decoder a strum's notes stay its chord while it rings: a pitch class counts
// with at least this share of the most it had once the window held only the strum. The strings
// of one grip do not fade alike (a nylon C's C3 and C4 die within half a second while its E and G
// ring on, and the frames then name Em), and the player still holds the grip. Not a note heard
// only as a lower note's 5th or 10th partial (held, guitar 2's progressions fell 0.961 -> 0.946:
// the A string's C#5 made an Am whose C hardly sounds an A), and only after an attack: before it
// the sound has no strum to belong to (a recording's first frames read as a chord 0.3 s later).
// Measured offline against no memory: rendered dev majmin 0.9560 -> 0.9587, dev-grid 0.9686 ->
// 0.9691, held-out seeds 101 / 202 / 303 / 404 / 505 / dev 77 0.9712 / 0.9354 / 0.9371 / 0.9362 /
// 0.9560 / 0.9577 -> 0.9711 / 0.9371 / 0.9511 / 0.9454 / 0.9550 / 0.9616; recorded strums exact
// 0.982 either way (guitar 1 loses a Dm read D, guitar 2 gains one), their progressions (guitars
// 1 / 2 / 3) 0.947 / 0.962 / 0.975 -> 0.947 / 0.961 / 0.979. 0.2 and 0.4 gave less on the
// held-out sets (303: 0.9475, 0.9565 but guitar 2's progressions 0.946); held from half a window
// after the attack (the window half old sound) guitar 3's progressions 0.973. Live the held notes
// made the display slower to follow a strum (p90 187 -> 197 ms): the decision there holds the
// chord between strums by its own rules. Not with "E-Gitarre verzerrt": a distorted strum's
// loudest frames add products of its strings that are no notes, and held they made rendered
// power chords major or minor (dev triads with each track's setting 0.8332 -> 0.8146).
constexpr float kHeldShare = 0.3f;

const float* holdStrumNotes (Analyzer& a, const float* chroma, float held[12]) noexcept
{
    if (a.framesSinceStrum == 0)
    {
        std::fill (std::begin (a.strumChroma), std::end (a.strumChroma), 0.0f);
        a.strumHeard = true;
    }

    if (a.strumHeard && a.framesSinceStrum >= 2 * a.attackSpan())
        for (int p = 0; p < 12; ++p)
            if (((a.partialOnlyClasses >> p) & 1u) == 0)
                a.strumChroma[p] = std::max (a.strumChroma[p], chroma[p]);

    float sum = 0.0f;
    bool raised = false;

    for (int p = 0; p < 12; ++p)
    {
        held[p] = std::max (chroma[p], kHeldShare * a.strumChroma[p]);
        raised = raised || held[p] > chroma[p];
        sum += held[p];
    }

    // Nothing faded: the frame's own shares, exactly.
    if (! raised)
        return chroma;

    for (int p = 0; p < 12; ++p)
        held[p] /= sum;

    return held;
}
} // namespace

bool scoreChords (Analyzer& a, AnalysisFrame& frame, bool active) noexcept
{
    if (active)
    {
        // Right after an attack out of silence the window holds only a short stretch of the new
        // sound, too short to part a low note from its semitone neighbours: the decomposition
        // reads the spread as extra notes next to the real ones (C3 also as B2, which makes C a
        // Cmaj7 over B). Until the stretch has grown, the chords are scored without them.
        float attackChroma[12] {};
        const float* chroma = frame.chroma;
        int lowestNote = frame.lowestNote;

        // Every strum makes the body ring, not only the first: for the whole-file decoder a low
        // note without partials is no note in the span after any attack either (the strings
        // still come in alone out of silence). Measured offline: rendered dev-grid tetrads 0.8053
        // -> 0.8131, sevenths 0.8827 -> 0.8914, majmin 0.9690 -> 0.9686; six held-out rendered
        // sets tetrads +0.003 to +0.007 and sevenths +0.004 to +0.008 on five (one unchanged),
        // majmin within 0.0013; recorded strums and progressions unchanged. Live the display's
        // strum rules read those frames (a bass, a root taken at the strum), and there the rule
        // brought 3.2 -> 3.5 wrong chords a minute. The neighbour and 5th-partial rules after
        // every attack too: held-out tetrads up to +0.019, but guitar 3's progressions 0.975 -> 0.970.
        const bool outOfSilence = a.framesSinceAttack < a.attackSpan();
        const bool afterStrum = a.scoresForWholeFile && a.framesSinceStrum < a.attackSpan();

        if ((outOfSilence || afterStrum) && attackNoteFeatures (a, frame, attackChroma, lowestNote, outOfSilence))
            chroma = attackChroma;

        float heldChroma[12];

        if (a.scoresForWholeFile && a.settings.instrument != Instrument::distortedElectric)
            chroma = holdStrumNotes (a, chroma, heldChroma);

        float noChord = 0.0f;

        for (int p = 0; p < 12; ++p)
            noChord += chroma[p] * kLogTwelfth;

        a.score[kNoChord] = kChromaScale * noChord - kNoChordOffset;
        const int bassClass = lowestNote >= 0 ? lowestNote % 12 : -1;

        for (int e = 0; e < Analyzer::kNumChordIndices; ++e)
        {
            const int q = e % kNumQualities;

            if (! isTierAllowed (q, a.settings.vocabulary))
            {
                a.score[e] = kExcludedScore;
                continue;
            }

            float fit = 0.0f;

            for (int p = 0; p < 12; ++p)
                fit += chroma[p] * a.chordTemplates[e][p];

            float s = kChromaScale * fit + kQualities[(size_t) q].prior;

            if (bassClass >= 0)
                s += kBassScale * a.bassTemplates[e][bassClass];

            if (q == kPowerChordQuality)
                s += a.settings.instrument == Instrument::distortedElectric ? kPowerChordDistorted : kPowerChordOther;
            else if (q == kSingleNoteQuality && a.settings.instrument != Instrument::distortedElectric)
                s += kSingleNotePenalty;

            a.score[e] = s;
        }
    }
    else
    {
        // Only the whole-file scores hold a strum's notes; the plug-in's silent frames skip this.
        if (a.scoresForWholeFile)
        {
            std::fill (std::begin (a.strumChroma), std::end (a.strumChroma), 0.0f);
            a.strumHeard = a.framesSinceStrum == 0; // a strum may rise out of a frame under the gate
        }

        // Qualities outside the vocabulary stay excluded on silent frames too, so they can
        // never enter the posterior or the candidate list.
        for (int e = 0; e < Analyzer::kNumChordIndices; ++e)
            a.score[e] = isTierAllowed (e % kNumQualities, a.settings.vocabulary) ? kSilentChordScore : kExcludedScore;

        a.score[kNoChord] = 0.0f;
    }

    // `score` stays the frame's own evidence (the whole-file decoder reads it); the live filter
    // and the candidates see the young sound's extra demands.
    const auto youngFrames = (int) (kYoungSoundSpans * (float) a.attackSpan());
    const bool young = active && (a.framesSinceAttack < youngFrames || a.framesSounding < youngFrames);
    const auto liveScore = [&a, young] (int i) noexcept {
        return young && i < Analyzer::kNumChordIndices ? a.score[i] + youngSoundPenalty (i % kNumQualities) : a.score[i];
    };
    float maxScore = -1.0e30f;

    for (int i = 0; i < Analyzer::kNumStates; ++i)
        maxScore = std::max (maxScore, liveScore (i));

    const bool noChordWon = active && maxScore <= a.score[kNoChord];
    double total = 0.0;

    for (int i = 0; i < Analyzer::kNumStates; ++i)
    {
        a.likelihood[i] = a.score[i] < kExcludedLimit ? 0.0f
                                                      : (float) std::exp ((double) liveScore (i) - (double) maxScore);
        total += a.likelihood[i];
    }

    for (auto& candidate : frame.candidates)
        candidate = ChordCandidate {};

    if (total > 0.0)
    {
        constexpr int slots = kNumCandidates;

        for (int i = 0; i < Analyzer::kNumStates; ++i)
        {
            const auto q = (float) (a.likelihood[i] / total);

            if (! (q > 0.0f))
                continue;

            for (int slot = 0; slot < slots; ++slot)
            {
                if (q > frame.candidates[slot].probability)
                {
                    for (int k = slots - 1; k > slot; --k)
                        frame.candidates[k] = frame.candidates[k - 1];

                    frame.candidates[slot] = { i, q };
                    break;
                }
            }
        }
    }

    return noChordWon;
}

void smoothChords (Analyzer& a, AnalysisFrame& frame, bool noChordWon, int holdoff) noexcept
{
    int nStates = 1;

    for (int q = 0; q < kNumQualities; ++q)
        if (isTierAllowed (q, a.settings.vocabulary))
            nStates += 12;

    std::copy (std::begin (a.posterior), std::end (a.posterior), a.previousPosterior);

    // A chord that was recognised is held while nothing explains the sound better than the
    // no-chord state, for example while the strings ring out.
    if (noChordWon)
        return;

    auto p = (float) std::exp (kSwitchSlope * (double) a.settings.smoothing + kSwitchOffset);

    if (holdoff > 0)
        p = std::max (p, kAttackSwitch);

    const float stay = 1.0f - p;
    const float spread = p / (float) nStates;
    double total = 0.0;

    for (int l = 0; l < Analyzer::kNumStates; ++l)
    {
        if (a.likelihood[l] <= 0.0f)
        {
            a.posterior[l] = 0.0f;
            continue;
        }

        float t = 0.0f;

        if (l < Analyzer::kNumChordIndices)
            for (short j : a.supersets[l])
                t += a.previousPosterior[j];

        a.posterior[l] = a.likelihood[l] * (spread * (1.0f - kSubsetDamping * t) + stay * a.previousPosterior[l]);
        total += a.posterior[l];
    }

    if (total > 0.0)
    {
        int best = 0;

        for (int l = 0; l < Analyzer::kNumStates; ++l)
        {
            a.posterior[l] = (float) (a.posterior[l] / total);

            if (a.posterior[l] > a.posterior[best])
                best = l;
        }

        frame.chordState = best;
        frame.chordConfidence = a.posterior[best];
    }
    else
    {
        std::fill (std::begin (a.posterior), std::end (a.posterior), 0.0f);
        a.posterior[kNoChord] = 1.0f;
        frame.chordState = kNoChord;
        frame.chordConfidence = 1.0f;
    }
}

} // namespace chord
