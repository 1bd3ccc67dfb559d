/*
 * Writes one line of text per segment, in order, with the label taken from harteLabel and the
 * times printed straight from whole milliseconds.
 */
#include "LabWriter.h"

#include "HarteLabel.h"
#include "WriterSupport.h"

#include <cstdio>

namespace analyze
{
namespace
{
std::string secondsText (juce::int64 milliseconds)
{
    char text[32];
    // Integer division and remainder keep the digits exact: 83456 prints as 83.456 and 5 as 0.005.
    // Times must not be negative.
    std::snprintf (text, sizeof (text), "%lld.%03lld", (long long) (milliseconds / 1000), (long long) (milliseconds % 1000));
    return text;
}
} // namespace

std::string formatLab (const std::vector<ChordSegment>& history, double duration)
{
    std::string text;

    for (const auto& segment : contiguousSegments (history, duration))
    {
        text += secondsText (segment.startMs) + " " + secondsText (segment.endMs) + " "
                + harteLabel (segment.chord, segment.bass) + "\n";
    }

    return text;
}
} // namespace analyze
