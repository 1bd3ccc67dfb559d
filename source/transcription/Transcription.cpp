#include "Transcription.h"

#include "BeatTracker.h"

#include <algorithm>

namespace transcription
{
BarsAndKeys placeBarsAndKey (const std::vector<ChordSegment>& segments, double duration, BeatTracker& tracker)
{
    std::vector<bars::Span> spans;
    std::vector<chord::TimedChord> heard;

    for (const auto& segment : segments)
    {
        const int chordIndex = chord::isValid (segment.chord) ? segment.chord : -1;

        if (chordIndex >= 0)
            heard.push_back ({ segment.end - segment.start, chordIndex, segment.start });

        spans.push_back ({ segment.start, segment.end, chordIndex });
    }

    // The tempo and the beats follow the settled chords only; the bars count every change.
    const auto changes = bars::settledChanges (spans, 0.0);
    const auto settled = bars::settledChanges (spans);
    const double own = tracker.trackedTempo();
    const auto tempo = bars::chooseTempo (own, settled, {}, [&tracker] (double period) { return tracker.pulseAt (period); });

    // The changes are where the chords begin, to a few milliseconds; the onset function's peak
    // of a slow strum lies later. They steer the beats where the strums alone are too sparse.
    std::vector<double> cues;

    for (const auto& change : settled)
        cues.push_back (change.time);

    const auto tracked = tracker.beatsAt (tempo, cues);
    // The last strong onset counts only while a chord is heard: not a knock in the silence after.
    const double lastHeard = heard.empty() ? 0.0 : heard.back().start + heard.back().seconds;
    BarsAndKeys result;
    result.grid = bars::placeBars (tracked.beats, tracked.change, changes, duration, std::min (tracked.lastOnset, lastHeard));

    // With no chord heard there is no key.
    if (! heard.empty())
        result.keys = chord::estimateKeys (heard);

    return result;
}
} // namespace transcription
