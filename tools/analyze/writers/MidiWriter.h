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
    on the detected beats: every beat a quarter note, the tempo (or a tempo map where it moves)
    and the meter of the music, the first downbeat at the start of a bar, after a short bar
    holding the pickup if chords sound before it. Without beats: 120 beats a minute in 4/4.
    midiMode is a "midiout" choice; "Aus" writes the whole chord, as asked for by the format. */
std::string formatMidi (const AnalysisResult& result, chord::MidiMode midiMode);
} // namespace analyze
