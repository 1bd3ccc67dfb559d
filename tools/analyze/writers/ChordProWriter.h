#pragma once

#include "WriterSupport.h"

#include <string>
#include <vector>

namespace analyze
{
/** No-chord stretches at least this long (seconds) end a grid section of the chord chart. */
inline constexpr double kChartBreakSeconds = 2.0;

/** A ChordPro chart: the title, the key (none when no chord is heard), the tempo and the meter,
    a capo directive when a capo is set, the mode and settings as comment lines, a {define} with
    the app's grip for every chord and the chords once in brackets, then the bars in grid
    sections, four to a line and a cell a beat: a chord in the cell of the beat it starts on
    ("| G . C . |"), "%" for a bar like the one before, lines that repeat between repeat signs.
    A pause of kChartBreakSeconds or more, a change of meter ({time}) or of key ({key}) starts a
    new section. Chord names are letters with # and b, spelled in the key; with a capo they are
    the shapes fingered behind it. Without beats, a cell per chord as the copy text chooses them. */
std::string formatChordPro (const AnalysisResult& result,
                            const juce::String& title,
                            const std::vector<SettingRecord>& settings,
                            int capo);
} // namespace analyze
