#pragma once

#include "FileAnalysis.h"

#include "engine/Settings.h"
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

/** "start end label" lines, seconds with three decimals, Harte labels. */
std::string formatLab (const std::vector<ChordSegment>& history, double duration);

/** The bar-line progression of the copy button, in the given notation. */
std::string formatText (const std::vector<ChordSegment>& history, chord::Notation notation);

/** Segments with times, chord index, bass, both symbols and the label; the mode; the settings;
    the file's duration and rate; and, when the result holds them, the frames. */
std::string formatJson (const AnalysisResult& result,
                        const juce::String& filePath,
                        const std::vector<SettingRecord>& settings);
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

/** Ticks per quarter note of the MIDI file, and its tempo when the file has no beats. */
inline constexpr int kMidiTicksPerQuarter = 480;
inline constexpr int kMidiMicrosecondsPerQuarter = 500000;

/** A Standard MIDI File (type 1: a tempo track and a note track) that plays every segment's
    chord as the plug-in's MIDI output would (channel 1, velocity 96) from its start to its end,
    on the detected beats: every beat a quarter note, the tempo (or a tempo map where it moves)
    and the meter of the music, the first downbeat at the start of a bar, after a short bar
    holding the pickup if chords sound before it. Without beats: 120 beats a minute in 4/4.
    midiMode is a "midiout" choice; "Aus" writes the whole chord, as asked for by the format. */
std::string formatMidi (const AnalysisResult& result, chord::MidiMode midiMode);
} // namespace analyze
