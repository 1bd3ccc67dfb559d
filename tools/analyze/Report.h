#pragma once

#include "FileAnalysis.h"

#include "theory/Chords.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <string>
#include <vector>

namespace analyze
{
/** One parameter as it was during the analysis: plain value and the text a host shows. */
struct SettingRecord
{
    juce::String id;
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

/** "start end label" lines, seconds with three decimals, Harte labels. */
std::string formatLab (const std::vector<ChordSegment>& history, double duration);

/** The bar-line progression of the copy button, in the given notation. */
std::string formatText (const std::vector<ChordSegment>& history, chord::Notation notation);

/** Segments with times, chord index, bass, both symbols and the label; the settings; the file's
    duration and rate; and, when the result holds them, the frames. */
std::string formatJson (const AnalysisResult& result,
                        const juce::String& filePath,
                        const std::vector<SettingRecord>& settings);
} // namespace analyze
