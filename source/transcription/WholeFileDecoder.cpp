/*
 * Turns per-frame chord scores into timed segments in two stages. The forward stage folds each
 * frame into one running score per allowed state and appends back-pointers to frames and stayBits.
 * The closing stage walks those back into a path, cuts it into runs, moves chord starts onto
 * attacks and merges equal neighbours, leaving the decoder unchanged. Frames must arrive in time
 * order, because the decay weight, the attack counter and the back-pointers build on earlier
 * frames. Inside the decoder a state is an index into the list the first frame fixed, with no
 * chord at the last index.
 */
#include "WholeFileDecoder.h"

#include "theory/Chords.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace decode
{
namespace
{
constexpr float kExcludedLimit = -1.0e8f;
constexpr float kNegativeInfinity = -std::numeric_limits<float>::infinity();
} // namespace

WholeFileDecoder::WholeFileDecoder (const Settings& s) : settings (s) {}

// Must run once for each frame, even where the weight comes out as 1, because the peak and the
// attack flag carry over to the next frame.
float WholeFileDecoder::followDecay (const Frame& frame, float bestChordScore)
{
    attackHeard = attackHeard || frame.attack;

    if (! frame.sounding || ! attackHeard)
        return 1.0f;

    // An attack restarts the peak even when it is quieter than the old one; otherwise a soft strum
    // after a loud one would count as decayed at once.
    strumPeakDb = frame.attack ? frame.levelDb : std::max (strumPeakDb, frame.levelDb);
    const float decay = strumPeakDb - frame.levelDb;

    // Where no chord wins the frame, nothing of the strum is left to weigh.
    if (decay <= settings.decayFreeDb || decay > settings.decayEndDb || frame.score[kNoChordState] >= bestChordScore)
        return 1.0f;

    // With the default settings a decay of 10 dB gives a fall of 0.5 and a weight of 0.5; from
    // 11.2 dB on the floor of 0.3 holds. A span of zero goes straight to the floor.
    const float fall = settings.decaySpanDb > 0.0f ? (decay - settings.decayFreeDb) / settings.decaySpanDb : 1.0f;
    return std::max (settings.decayWeight, 1.0f - fall);
}

void WholeFileDecoder::addFrame (const Frame& frame)
{
    const float* e = frame.score;
    halfWindow = frame.halfWindow;

    if (states.empty())
    {
        for (int k = 0; k < kNoChordState; ++k)
            if (e[k] >= kExcludedLimit)
                states.push_back ((int16_t) k);

        // No chord joins whatever its score, so the list is never empty and its last index can
        // stand for no chord everywhere below.
        states.push_back ((int16_t) kNoChordState);
        // Rounds up to whole 64-bit words: 25 states need one word, all 265 need five.
        wordsPerFrame = (int) (states.size() + 63) / 64;
        delta.resize (states.size());
        next.resize (states.size());
    }

    const int numStates = (int) states.size();
    const int none = numStates - 1;
    float bestChordScore = kNegativeInfinity;

    for (int j = 0; j < none; ++j)
        bestChordScore = std::max (bestChordScore, e[states[(size_t) j]]);

    // A decayed frame's chords move towards the best of them by their weight; one that no chord
    // beats is not lifted above no chord, so the fall into silence or a stop is not delayed.
    const float weight = followDecay (frame, bestChordScore);
    const float en = e[kNoChordState];
    const auto chordScore = [&] (int j)
    {
        const float raw = e[states[(size_t) j]];

        if (weight >= 1.0f)
            return raw;

        // With a best score of -2, a raw score of -10 and a weight of 0.5, the score moves to -6.
        // If no chord scored -8 it had beaten this chord, so the result is capped at -8.
        const float moved = bestChordScore + weight * (raw - bestChordScore);
        return raw >= en ? moved : std::min (moved, en);
    };

    Step step { frame.time, frame.hopCentre, 0, 0, false, false, frame.attack, (int8_t) frame.bass };
    const size_t bitsAt = stayBits.size();
    stayBits.resize (bitsAt + (size_t) wordsPerFrame, 0);
    // Taken after the resize, which may move the storage.
    uint64_t* stay = stayBits.data() + bitsAt;

    // The first frame has no predecessor, so every state starts from its own score and pays no
    // switch cost.
    if (frames.empty())
    {
        for (int j = 0; j < numStates; ++j)
            delta[(size_t) j] = j < none ? chordScore (j) : en;

        std::fill (stay, stay + wordsPerFrame, ~uint64_t { 0 });
        framesSinceAttack = frame.attack ? 0 : framesSinceAttack;
        frames.push_back (step);
        return;
    }

    // The best and second best chord paths so far: any chord can switch in from the best one
    // (from the second best if it is the best itself), or from no chord.
    float v1 = kNegativeInfinity, v2 = kNegativeInfinity;
    int c1 = 0, c2 = 0;

    for (int j = 0; j < none; ++j)
    {
        const float d = delta[(size_t) j];

        // Strict comparisons leave the lower index in front on a tie. With a single chord v2 stays
        // at minus infinity, so that chord can only be entered from no chord.
        if (d > v1)
        {
            v2 = v1;
            c2 = c1;
            v1 = d;
            c1 = j;
        }
        else if (d > v2)
        {
            v2 = d;
            c2 = j;
        }
    }

    // The attack frame itself counts as 0, so 8 attack frames mean this one and the next seven.
    framesSinceAttack = frame.attack ? 0 : framesSinceAttack + 1;
    const float p = framesSinceAttack < settings.attackFrames ? settings.attackSwitchCost : settings.switchCost;
    const float dn = delta[(size_t) none];
    float top = kNegativeInfinity;

    for (int j = 0; j < none; ++j)
    {
        const float other = j == c1 ? v2 : v1;
        const float switched = std::max (other, dn) - p;
        const float d = delta[(size_t) j];
        const float ej = chordScore (j);

        // A tie stays, so the path does not change without a gain.
        if (d >= switched)
        {
            next[(size_t) j] = d + ej;
            stay[j >> 6] |= uint64_t { 1 } << (j & 63);
        }
        else
        {
            next[(size_t) j] = switched + ej;
        }

        top = std::max (top, next[(size_t) j]);
    }

    if (dn >= v1 - p)
    {
        next[(size_t) none] = dn + en;
        stay[none >> 6] |= uint64_t { 1 } << (none & 63);
    }
    else
    {
        next[(size_t) none] = v1 - p + en;
    }

    top = std::max (top, next[(size_t) none]);

    // Scores only matter relative to each other; keeping the best at 0 keeps float exact enough.
    for (int j = 0; j < numStates; ++j)
        delta[(size_t) j] = next[(size_t) j] - top;

    // The source of a switch depends only on whether the target is the best chord, another chord
    // or no chord. Two indices and two flags therefore replace a back-pointer for each state, and
    // they must describe the scores before this frame.
    step.best = (int16_t) c1;
    step.second = (int16_t) c2;
    step.noneOverBest = dn > v1;
    step.noneOverSecond = dn > v2;
    frames.push_back (step);
}

// Returns state numbers as found in Frame::score, one per frame, not indices into the allowed
// list.
std::vector<int> WholeFileDecoder::backtrace() const
{
    const int n = (int) frames.size();
    std::vector<int> path ((size_t) n, kNoChordState);

    if (n == 0)
        return path;

    const int none = (int) states.size() - 1;
    int s = 0;

    for (int j = 1; j < (int) states.size(); ++j)
        if (delta[(size_t) j] > delta[(size_t) s])
            s = j;

    for (int f = n - 1; f >= 0; --f)
    {
        path[(size_t) f] = states[(size_t) s];

        if (f == 0)
            break;

        // The bits of frame f describe the step from f - 1 to f, so the path entry is written
        // before s moves to the predecessor.
        const uint64_t* stay = stayBits.data() + (size_t) f * (size_t) wordsPerFrame;

        if (((stay[s >> 6] >> (s & 63)) & 1u) != 0)
            continue;

        const auto& step = frames[(size_t) f];

        // Mirrors the choices in addFrame, ties included; a change to one side needs the same
        // change here, or the path no longer matches its score.
        if (s == none)
            s = step.best;
        else if (s == step.best)
            s = step.noneOverSecond ? none : step.second;
        else
            s = step.noneOverBest ? none : step.best;
    }

    return path;
}

int segmentBass (int chordIndex, const std::vector<int>& frameBasses, double share)
{
    if (! chord::isValid (chordIndex) || chord::quality (chordIndex) == chord::kSingleNoteQuality
        || frameBasses.empty())
        return -1;

    int counts[12] {};

    for (int b : frameBasses)
        if (b >= 0 && b < 12)
            ++counts[b];

    int best = 0;

    for (int pc = 1; pc < 12; ++pc)
        if (counts[pc] > counts[best])
            best = pc;

    // Frames without a bass still count in the total: at a share of 0.70, seven of ten frames pass
    // and six fail. The small tolerance keeps rounding from rejecting an exact share.
    if ((double) counts[best] < share * (double) frameBasses.size() - 1.0e-9 || counts[best] == 0
        || best == chord::root (chordIndex) || ! chord::isChordTone (chordIndex, best))
        return -1;

    return best;
}

// Can be called repeatedly, also between frames. A duration of zero or less gives an empty list.
std::vector<Segment> WholeFileDecoder::finish (double duration) const
{
    const auto path = backtrace();
    const int n = (int) path.size();

    // Runs of one state, each with its frames' basses.
    struct Run
    {
        int state;
        int first;
        int last;
    };

    std::vector<Run> runs;

    for (int f = 0; f < n; ++f)
    {
        if (runs.empty() || runs.back().state != path[(size_t) f])
            runs.push_back ({ path[(size_t) f], f, f });
        else
            runs.back().last = f;
    }

    std::vector<double> attacks;

    for (const auto& step : frames)
        if (step.attack)
            attacks.push_back (step.hopCentre - settings.attackLead);

    std::sort (attacks.begin(), attacks.end());

    // `reachAfter`: the path can switch on the first frame whose window holds the strum, half a
    // window before it, or a frame earlier still when the old chord's scores were already fading.
    auto nearestAttack = [&] (double t, double reachAfter, double& found) {
        const auto after = std::lower_bound (attacks.begin(), attacks.end(), t);
        bool have = false;
        double bestDistance = 0.0;

        // The earlier one first, so it wins a tie.
        if (after != attacks.begin())
        {
            found = *(after - 1);
            bestDistance = t - found;
            have = bestDistance <= settings.snapReach;
        }

        // For a boundary at 10.00 with attacks at 9.90 and 10.08, the later one wins, being 0.08
        // away against 0.10.
        if (after != attacks.end() && *after - t <= reachAfter && (! have || *after - t < bestDistance))
        {
            found = *after;
            have = true;
        }

        return have;
    };

    std::vector<Segment> segments;
    double previousStart = 0.0;

    for (size_t r = 0; r < runs.size(); ++r)
    {
        const auto& run = runs[r];
        Segment segment;
        segment.chord = run.state;

        if (r == 0)
        {
            segment.start = 0.0;
        }
        else
        {
            double boundary = 0.5 * (frames[(size_t) runs[r - 1].last].time + frames[(size_t) run.first].time);
            double attack = 0.0;
            const double hop = frames[(size_t) run.first].time - frames[(size_t) runs[r - 1].last].time;
            const double reachAfter = std::max (settings.snapReach, halfWindow + hop);

            // A chord starts with its strum; the fall to no chord keeps its place, as the sound
            // fades there rather than at an attack.
            if (run.state != kNoChordState && nearestAttack (boundary, reachAfter, attack))
                boundary = attack;

            // Starts never run backwards. Two runs drawn to the same attack share a start, which
            // leaves the first with no length, and it is dropped below.
            segment.start = std::clamp (std::max (boundary, previousStart), 0.0, std::max (0.0, duration));
        }

        previousStart = segment.start;

        if (settings.slash && run.state != kNoChordState)
        {
            std::vector<int> basses;
            basses.reserve ((size_t) (run.last - run.first + 1));

            for (int f = run.first; f <= run.last; ++f)
                basses.push_back (frames[(size_t) f].bass);

            segment.bass = segmentBass (run.state, basses, settings.slashShare);
        }

        segments.push_back (segment);
    }

    if (segments.empty())
        segments.push_back ({ 0.0, 0.0, kNoChordState, -1 });

    for (size_t i = 0; i < segments.size(); ++i)
        segments[i].end = i + 1 < segments.size() ? segments[i + 1].start : std::max (0.0, duration);

    std::vector<Segment> kept;

    for (const auto& segment : segments)
    {
        if (segment.end <= segment.start)
            continue;

        // Dropping an empty segment can bring equal neighbours together: Am, an empty C and Am
        // become one Am.
        if (! kept.empty() && kept.back().chord == segment.chord && kept.back().bass == segment.bass)
            kept.back().end = segment.end;
        else
            kept.push_back (segment);
    }

    if (kept.empty() && duration > 0.0)
        kept.push_back ({ 0.0, duration, segments.front().chord, segments.front().bass });

    return kept;
}
} // namespace decode
