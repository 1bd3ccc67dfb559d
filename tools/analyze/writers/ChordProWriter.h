#pragma once

#include "WriterSupport.h"

#include <string>
#include <vector>

namespace analyze
{
/** No-chord stretches at least this long (seconds) start a new row of the chord chart. */
inline constexpr double kChartBreakSeconds = 2.0;

/** A ChordPro chart: the title, the key, the tempo and the meter, a capo directive when a capo
    is set, the mode and settings as comment lines, then the bars in rows of four: one cell per
    bar, a chord written at the beat it starts on ("| [G] . [C] . |"), "%" for a bar like the one
    before, rows that repeat between repeat signs, a blank line where the music pauses for
    kChartBreakSeconds or more and a {time} directive where the meter changes. Chord names are
    letters with # and b, spelled in the key; with a capo they are the shapes fingered behind
    it. Without beats, one cell per chord as the copy text chooses them. */
std::string formatChordPro (const AnalysisResult& result,
                            const juce::String& title,
                            const std::vector<SettingRecord>& settings,
                            int capo);
} // namespace analyze
