#pragma once

#include "FileAnalysis.h"

#include <string>

namespace analyze
{
/** A MusicXML lead sheet (score-partwise 3.1): one part, a measure for each detected bar (the
    pickup an implicit measure 0) with the time signature where it changes, the key and its
    changes (none when no chord is heard), a metronome mark, and a chord symbol (root, kind,
    bass; the kind's name as Velloran writes it, and added degrees where the format has no kind)
    on the beat each chord starts, every beat a slash where a chord sounds and a rest where none
    does. The chords sound as heard; a capo is named above the first measure. Without beats the
    bars are 4/4 at 120 beats a minute from the start of the file. */
std::string formatMusicXml (const AnalysisResult& result, const juce::String& title, int capo);
} // namespace analyze
