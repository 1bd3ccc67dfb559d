#pragma once

// What the writers of every format share: the settings as they stood, and the chords laid on the
// file's time line in whole milliseconds.

#include "FileAnalysis.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <string>
#include <vector>

namespace analyze
{
/** One parameter as it was during the analysis: plain value and the text a host shows. */
struct SettingRecord
{
    juce::String id;
    juce::String name; ///< the parameter's name as a host shows it ("Instrument", "Kapodaster")
    float value = 0.0f;
    juce::String text;
};

/** The eleven parameters in host order, as they stand now. */
std::vector<SettingRecord> currentSettings (juce::AudioProcessorValueTreeState& parameters);

/** A history segment laid on the file's time line, in whole milliseconds. */
struct TimedSegment
{
    juce::int64 startMs = 0;
    juce::int64 endMs = 0;
    int chord = chord::kNoChord;
    int bass = -1;
};

/** The history as gap-free segments covering the whole file: each ends where the next starts,
    the last at the file's end, and the time before the first published frame counts as no chord.
    Segments that round to no length are left out. */
std::vector<TimedSegment> contiguousSegments (const std::vector<ChordSegment>& history, double duration);

/** Seconds rounded to whole milliseconds. */
juce::int64 toMilliseconds (double seconds);

/** Whole milliseconds as seconds. */
double seconds (juce::int64 milliseconds);
} // namespace analyze
