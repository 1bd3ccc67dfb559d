#include "BarGrid.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace bars
{
namespace
{
double medianPeriod (const std::vector<double>& beats, size_t first, size_t last)
{
    std::vector<double> periods;

    for (size_t i = first + 1; i < last; ++i)
        periods.push_back (beats[i] - beats[i - 1]);

    if (periods.empty())
        return 0.0;

    std::nth_element (periods.begin(), periods.begin() + (long) periods.size() / 2, periods.end());
    return periods[periods.size() / 2];
}

/** The states of the search: a position in a bar of three beats, then in a bar of four. */
struct State
{
    int meter;
    int position; // 0 = downbeat
};

constexpr State kStates[] = { { 3, 0 }, { 3, 1 }, { 3, 2 }, { 4, 0 }, { 4, 1 }, { 4, 2 }, { 4, 3 } };
constexpr int kNumStates = (int) (sizeof (kStates) / sizeof (kStates[0]));
} // namespace

std::vector<Change> settledChanges (const std::vector<Span>& spans, double shortest)
{
    std::vector<Change> changes;

    for (size_t i = 0; i < spans.size(); ++i)
    {
        const auto& span = spans[i];

        if (span.chord < 0 || span.end - span.start < shortest)
            continue;

        const bool fromSilence = i == 0 || spans[i - 1].chord < 0;

        if (fromSilence || (spans[i - 1].chord != span.chord && spans[i - 1].end - spans[i - 1].start >= shortest))
            changes.push_back ({ span.start, fromSilence });
    }

    return changes;
}

double chooseTempo (double trackedTempo,
                    const std::vector<Change>& changes,
                    const Settings& settings,
                    const std::function<double (double)>& pulse)
{
    constexpr double kPairReach = 16.0; // seconds: gaps longer than this say little about the beat
    constexpr double kRefine = 0.12, kRefineStep = 0.002;

    if (changes.size() < 3 || trackedTempo <= 0.0)
        return trackedTempo;

    std::vector<double> gaps, lengths;

    for (size_t i = 0; i < changes.size(); ++i)
    {
        for (size_t j = i + 1; j < changes.size() && changes[j].time - changes[i].time < kPairReach; ++j)
            gaps.push_back (changes[j].time - changes[i].time);

        // A pause's length says nothing about the bar: only chords heard one after the other.
        if (i > 0 && ! changes[i].fromSilence)
            lengths.push_back (changes[i].time - changes[i - 1].time);
    }

    if (lengths.empty())
        for (size_t i = 1; i < changes.size(); ++i)
            lengths.push_back (changes[i].time - changes[i - 1].time);

    // How well the chords' lengths fit the harmonic rhythm of one meter: chords mostly last 1, 2,
    // 4 or 8 bars, which count fully, or half a bar of four, which counts half. Three or six bars
    // (twelve beats of a tempo twice too fast, say) or a bar and a half count nothing. Three beats
    // in a bar pays a little, being the rarer meter.
    auto barFit = [&] (double period) {
        double best = -std::numeric_limits<double>::infinity();

        for (const int meter : { 3, 4 })
        {
            double fit = 0.0;

            for (const double length : lengths)
            {
                const auto beats = std::lround (length / period);
                const auto bars = beats / meter;

                if (beats > 0 && beats % meter == 0 && bars <= 8 && (bars & (bars - 1)) == 0)
                    fit += 1.0;
                else if (meter == 4 && beats == 2)
                    fit += 0.5;
            }

            best = std::max (best, fit / (double) lengths.size() - (meter == 3 ? settings.threeFourTempoCost : 0.0));
        }

        return best;
    };

    const double sigma = settings.changeSpread;
    double best = trackedTempo, bestScore = -std::numeric_limits<double>::infinity();

    // The candidates: the tracker's tempo and its usual mistakes; and, for chords held for bars
    // with nothing struck between them (where the tracker follows the ringing or the noise), the
    // tempos that make the chords' median length a whole number of beats of a usual bar count.
    std::vector<double> ratios { 1.0, 0.5, 2.0 / 3.0, 0.75, 4.0 / 3.0, 1.5, 2.0 };
    auto middle = lengths;
    std::nth_element (middle.begin(), middle.begin() + (long) middle.size() / 2, middle.end());
    const double median = middle[middle.size() / 2];

    for (const int beats : { 2, 3, 4, 6, 8, 12, 16 })
        ratios.push_back (60.0 * beats / median / trackedTempo);

    for (const double ratio : ratios)
    {
        for (double refine = -kRefine; refine <= kRefine + 1e-9; refine += kRefineStep)
        {
            const double tempo = trackedTempo * ratio * (1.0 + refine);

            if (tempo < settings.slowest || tempo > settings.fastest)
                continue;

            const double period = 60.0 / tempo;
            double fit = 0.0;

            for (const double gap : gaps)
            {
                const double beats = gap / period;
                const double off = (beats - std::round (beats)) * period / sigma;
                fit += std::exp (-0.5 * off * off);
            }

            const double chance = sigma * std::sqrt (2.0 * M_PI) / period;
            const double octaves = std::log2 (tempo / settings.usualTempo);
            const double score = fit / (double) gaps.size() - chance + settings.barWeight * barFit (period)
                                 - settings.tempoWeight * octaves * octaves - (ratio == 1.0 ? 0.0 : settings.ratioCost)
                                 + (pulse ? settings.pulseWeight * pulse (period) : 0.0);

            if (score > bestScore)
            {
                bestScore = score;
                best = tempo;
            }
        }
    }

    return best;
}

Grid placeBars (const std::vector<double>& trackedBeats,
                const std::vector<double>& spectralChange,
                const std::vector<Change>& changes,
                double endOfMusic,
                double lastOnset,
                const Settings& settings)
{
    Grid grid;

    if (trackedBeats.size() < 2 || changes.empty())
        return grid;

    const double period = medianPeriod (trackedBeats, 0, trackedBeats.size());
    const double reach = settings.changeReach * period;

    // A chord played on after the last change (the same chord again, or one the decoder did not
    // tell apart) still has its bars, up to its last strum.
    const double lastStrum = std::max (changes.back().time, std::min (lastOnset, endOfMusic));

    // The tracker may stop a little before the last strum; the last chord still needs its beat.
    std::vector<double> beats (trackedBeats);

    while (beats.back() + reach < lastStrum && beats.back() + period < endOfMusic)
        beats.push_back (beats.back() + period);

    // Counting starts at the first chord and ends with the last strum.
    const double start = changes.front().time - reach;
    const double end = std::min (endOfMusic, lastStrum + reach);
    size_t first = 0, last = beats.size();

    while (first < beats.size() && beats[first] < start)
        ++first;

    while (last > first && beats[last - 1] > end)
        --last;

    if (last - first < 2)
        return grid;

    const size_t count = last - first;
    std::vector<double> evidence (count, 0.0);

    for (size_t i = 0; i < count; ++i)
        evidence[i] = settings.spectralWeight * (first + i < spectralChange.size() ? spectralChange[first + i] : 0.0);

    std::vector<bool> changed (count, false);

    for (const auto& change : changes)
    {
        const auto next = std::lower_bound (beats.begin() + (long) first, beats.begin() + (long) last, change.time);
        size_t nearest = (size_t) (next - beats.begin());

        if (nearest == last || (nearest > first && change.time - beats[nearest - 1] < beats[nearest] - change.time))
            nearest = nearest == first ? first : nearest - 1;

        if (nearest < last && std::abs (beats[nearest] - change.time) <= reach)
            changed[nearest - first] = true;
    }

    for (size_t i = 0; i < count; ++i)
        if (changed[i])
            evidence[i] += settings.changeWeight;

    // Bars of three pay a little, being the rarer meter, except under a chord that lasts whole
    // bars of three but not of four (3, 6 or 9 beats): there bars of four pay. A waltz of two-bar
    // chords meets a bar line of four every other chord, too seldom to outweigh the cost alone.
    std::vector<bool> leansToThree (count, false);

    for (size_t c = 0; c + 1 < changes.size(); ++c)
    {
        if (changes[c + 1].fromSilence)
            continue;

        const auto beatsLong = std::lround ((changes[c + 1].time - changes[c].time) / period);

        if (beatsLong <= 0 || beatsLong % 3 != 0 || beatsLong % 4 == 0)
            continue;

        const auto from = std::lower_bound (beats.begin() + (long) first, beats.begin() + (long) last, changes[c].time - reach);
        const auto to = std::lower_bound (from, beats.begin() + (long) last, changes[c + 1].time - reach);

        for (auto beat = from; beat != to; ++beat)
            leansToThree[(size_t) (beat - beats.begin()) - first] = true;
    }

    // Best path over the beats.
    constexpr double kNone = -std::numeric_limits<double>::infinity();
    std::vector<double> score (kNumStates), next (kNumStates);
    std::vector<int> cameFrom (count * kNumStates, 0);

    auto emission = [&] (size_t i, const State& state) {
        return (state.position == 0 ? evidence[i] : 0.0) - (state.meter == (leansToThree[i] ? 4 : 3) ? settings.threeFourCost : 0.0);
    };

    for (int s = 0; s < kNumStates; ++s)
        score[(size_t) s] = emission (0, kStates[s]) - (kStates[s].position == 0 ? 0.0 : settings.restartCost * 0.25);

    for (size_t i = 1; i < count; ++i)
    {
        for (int s = 0; s < kNumStates; ++s)
        {
            const auto& state = kStates[s];
            double best = kNone;
            int bestFrom = 0;

            for (int p = 0; p < kNumStates; ++p)
            {
                const auto& previous = kStates[p];
                double cost;

                if (state.position == 0)
                {
                    cost = previous.position == previous.meter - 1 ? 0.0 : settings.restartCost;

                    if (previous.meter != state.meter)
                        cost += settings.meterSwitchCost;
                }
                else if (previous.meter == state.meter && previous.position == state.position - 1)
                {
                    cost = 0.0;
                }
                else
                {
                    continue;
                }

                if (score[(size_t) p] - cost > best)
                {
                    best = score[(size_t) p] - cost;
                    bestFrom = p;
                }
            }

            next[(size_t) s] = best + emission (i, state);
            cameFrom[i * kNumStates + (size_t) s] = bestFrom;
        }

        std::swap (score, next);
    }

    std::vector<int> path (count);
    path[count - 1] = (int) (std::max_element (score.begin(), score.end()) - score.begin());

    for (size_t i = count - 1; i > 0; --i)
        path[i - 1] = cameFrom[i * kNumStates + (size_t) path[i]];

    int bar = 0;
    int beatsInThree = 0, beatsInFour = 0;

    for (size_t i = 0; i < count; ++i)
    {
        const auto& state = kStates[path[i]];

        if (state.position == 0)
            ++bar;

        (state.meter == 3 ? beatsInThree : beatsInFour)++;

        grid.beats.push_back ({ beats[first + i], bar, state.position + 1, state.meter });
    }

    grid.meter = beatsInThree > beatsInFour ? 3 : 4;
    const double kept = medianPeriod (beats, first, last);
    grid.tempo = kept > 0.0 ? 60.0 / kept : 0.0;

    // One tempo unless the music really drifts: while the least-squares line through the beats
    // stays within an eighth of a beat of them, averaged over four beats. Single beats jitter
    // with the strums around them; a sequencer's user wants a steady grid.
    const double n = (double) count;
    const double meanIndex = 0.5 * (n - 1.0);
    double meanTime = 0.0, covariance = 0.0, variance = 0.0;

    for (size_t i = 0; i < count; ++i)
        meanTime += beats[first + i] / n;

    for (size_t i = 0; i < count; ++i)
    {
        covariance += ((double) i - meanIndex) * (beats[first + i] - meanTime);
        variance += ((double) i - meanIndex) * ((double) i - meanIndex);
    }

    const double slope = covariance / variance;
    std::vector<double> residual (count);

    for (size_t i = 0; i < count; ++i)
        residual[i] = beats[first + i] - (meanTime + ((double) i - meanIndex) * slope);

    const size_t averaged = std::min<size_t> (4, count);

    for (size_t i = 0; i + averaged <= count; ++i)
    {
        double sum = 0.0;

        for (size_t k = 0; k < averaged; ++k)
            sum += residual[i + k];

        if (std::abs (sum / (double) averaged) > slope / 8.0)
            grid.steadyTempo = false;
    }

    if (grid.steadyTempo && slope > 0.0)
        grid.tempo = 60.0 / slope;

    return grid;
}
} // namespace bars
