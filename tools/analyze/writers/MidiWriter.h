#pragma once

#include "FileAnalysis.h"

#include "engine/Settings.h"

#include <string>

namespace analyze
{
/** Ticks per quarter note of the MIDI file, and its tempo when the file has no beats. */
inline constexpr int kMidiTicksPerQuarter = 480;
inline constexpr int kMidiMicrosecondsPerQuarter = 500000;

/** A Standard MIDI File (type 1: a tempo track and a note track) that plays every segment's
    chord as the plug-in's MIDI output would (channel 1, velocity 96) from its start to its end,
    in step with the recording: tick 0 is its start and every chord sounds at its time, to a
    tick. Every detected beat is a quarter note, under a tempo map that follows the beats, so the
    bar lines (with the meter of each bar) fall on the detected downbeats; the time before the
    first beat is a lead-in with its own tempo, its bars counted back from the first downbeat.
    The key signature and its changes, none when no chord is heard. Without beats: 120 beats a
    minute in 4/4. midiMode is a "midiout" choice; "Aus" writes the whole chord, as asked for by
    the format. */
std::string formatMidi (const AnalysisResult& result, chord::MidiMode midiMode);
} // namespace analyze
