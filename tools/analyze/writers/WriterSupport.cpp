/*
 * Reads the current parameters into plain records and lays the chord history on a millisecond time
 * line. Each boundary is rounded once and then shared by both neighbours, so the integer segments
 * meet without gaps or overlaps.
 */
#include "WriterSupport.h"

#include "plugin/Parameters.h"

#include <cmath>

namespace analyze
{
namespace
{
constexpr double kMillisecondsPerSecond = 1000.0;
} // namespace

juce::int64 toMilliseconds (double seconds)
{
    return (juce::int64) std::llround (seconds * kMillisecondsPerSecond);
}

double seconds (juce::int64 milliseconds)
{
    return (double) milliseconds / kMillisecondsPerSecond;
}

std::vector<SettingRecord> currentSettings (juce::AudioProcessorValueTreeState& parameters)
{
    std::vector<SettingRecord> settings;

    for (const auto* id : params::kAllIds)
    {
        // An id without a parameter is skipped, so the list can be shorter than kAllIds.
        if (auto* parameter = parameters.getParameter (id))
        {
            // getValue() is normalised to 0..1; convertFrom0to1 restores the plain value.
            settings.push_back ({ id,
                                  parameter->getName (64),
                                  parameter->convertFrom0to1 (parameter->getValue()),
                                  parameter->getCurrentValueAsText() });
        }
    }

    return settings;
}

// Only segment starts are read, so a gap in the history goes to the chord before it. The history
// must be in ascending order.
std::vector<TimedSegment> contiguousSegments (const std::vector<ChordSegment>& history, double duration)
{
    const auto endMs = toMilliseconds (duration);
    std::vector<TimedSegment> timed;

    for (const auto& segment : history)
    {
        // A start past the end is clamped to endMs, gets no length and is dropped below.
        const auto startMs = juce::jlimit ((juce::int64) 0, endMs, toMilliseconds (segment.start));
        const int chordIndex = chord::isValid (segment.chord) ? segment.chord : chord::kNoChord;

        if (timed.empty() && startMs > 0)
        {
            // Nothing was decided before the first frame: no chord, unless the history itself
            // opens with no chord, which then simply reaches back to the start.
            if (chordIndex == chord::kNoChord)
            {
                timed.push_back ({ 0, 0, chordIndex, segment.bass });
                continue;
            }

            timed.push_back ({ 0, 0, chord::kNoChord, -1 });
        }

        timed.push_back ({ startMs, 0, chordIndex, segment.bass });
    }

    if (timed.empty())
        timed.push_back ({ 0, 0, chord::kNoChord, -1 });

    // Starts 0, 1200, 1200 in a 3 s file give 0-1200, 1200-1200 and 1200-3000; the middle one is
    // dropped.
    for (size_t i = 0; i < timed.size(); ++i)
        timed[i].endMs = i + 1 < timed.size() ? timed[i + 1].startMs : endMs;

    std::vector<TimedSegment> kept;

    for (const auto& segment : timed)
        if (segment.endMs > segment.startMs)
            kept.push_back (segment);

    // Empty when the duration rounds to zero.
    return kept;
}
} // namespace analyze
