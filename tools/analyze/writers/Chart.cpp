/*
 * Turns timed chord segments into bars with one chord per beat, ready for a chart writer. With a
 * capo, the segments pass through shapesBehindCapo() first, and keyAt must then give the keys of
 * the shapes too. chartBars() walks beats and segments forward together, so both must be in time
 * order. It leaves a beat without a chord empty; sounding() later fills such gaps from the chord
 * before.
 */
#include "Chart.h"

#include <algorithm>

namespace analyze
{
std::vector<TimedSegment> shapesBehindCapo (std::vector<TimedSegment> segments, int capo)
{
    if (capo <= 0)
        return segments;

    for (auto& segment : segments)
    {
        if (segment.chord == chord::kNoChord)
            continue;

        // The shape fingered behind the capo names the same sound a capo's frets higher.
        segment.chord = chord::index (chord::root (segment.chord) - capo, chord::quality (segment.chord));
        // The sum keeps the result in 0 to 11: bass 0 with capo 2 gives -2, then 10.
        segment.bass = segment.bass >= 0 ? ((segment.bass - capo) % 12 + 12) % 12 : -1;
    }

    return segments;
}

bool ChartBar::silent() const
{
    return std::none_of (beats.begin(), beats.end(), [] (const ChartChord& b) { return b.heard(); });
}

std::vector<ChartChord> ChartBar::sounding (const ChartChord& carried) const
{
    std::vector<ChartChord> result;
    auto now = carried;

    for (const auto& beat : beats)
    {
        if (beat.heard())
            now = beat;

        result.push_back (now);
    }

    return result;
}

std::vector<ChartBar> chartBars (const bars::Grid& grid,
                                 const std::vector<TimedSegment>& segments,
                                 const std::function<chord::Key (double)>& keyAt)
{
    std::vector<ChartBar> result;
    // Only the last beat needs this length, having no next beat to end it.
    const double period = grid.tempo > 0.0 ? 60.0 / grid.tempo : 0.5;
    size_t at = 0;

    for (size_t i = 0; i < grid.beats.size(); ++i)
    {
        const auto& beat = grid.beats[i];
        const auto from = toMilliseconds (beat.time);
        const auto to = toMilliseconds (i + 1 < grid.beats.size() ? grid.beats[i + 1].time : beat.time + period);

        // The index never moves back, and a segment reaching past this beat is kept for the next.
        while (at + 1 < segments.size() && segments[at].endMs <= from)
            ++at;

        size_t heard = segments.size();
        juce::int64 longest = 0;

        for (size_t k = at; k < segments.size() && segments[k].startMs < to; ++k)
        {
            const auto overlap = std::min (to, segments[k].endMs) - std::max (from, segments[k].startMs);

            // No-chord segments compete too. For a beat from 1000 to 1500 ms and a change at 1200,
            // the later segment wins with 300 against 200; a tie keeps the earlier one.
            if (overlap > longest)
            {
                longest = overlap;
                heard = k;
            }
        }

        ChartChord onBeat;

        if (heard < segments.size() && segments[heard].chord != chord::kNoChord)
        {
            const auto& s = segments[heard];
            onBeat.chord = s.chord;
            onBeat.symbol = chord::spelledSymbol (s.chord, s.bass, chord::International, true, keyAt (seconds (s.startMs)));
            onBeat.bass = onBeat.symbol.find ('/') != std::string::npos ? s.bass : -1;
        }

        // A key begins with a chord, which may start a little after its beat.
        if (result.empty() || result.back().number != beat.bar)
            result.push_back ({ beat.bar, beat.meter, beat.time, keyAt (beat.time + period / 2.0), {} });

        result.back().beats.push_back (onBeat);
    }

    return result;
}
} // namespace analyze
