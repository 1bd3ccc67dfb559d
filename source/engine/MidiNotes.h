#pragma once

#include "engine/Settings.h"
#include "theory/Chords.h"

/* Which notes the MIDI output sounds for an output chord. Pure and allocation-free: the audio
   thread calls it on every accepted change, and the file analyser writes MIDI files with it, so
   a file plays exactly what the plug-in would have sent. */
namespace chord
{
inline constexpr int kMaxMidiNotes = 8;
inline constexpr int kMidiBassOctaveBase = 36;  // bass note in C2..B2
inline constexpr int kMidiChordOctaveBase = 60; // chord tones from the root above middle C

/** Fills notes (in the order they are sounded) for chord with slash bass (-1: the root) and
    returns how many; 0 for no chord or with the output off. MidiMode::wholeChord is the bass note
    plus the chord tones. A single note is that note alone. */
inline int midiNotes (int chordIndex, int bass, MidiMode mode, int (&notes)[kMaxMidiNotes]) noexcept
{
    if (mode == MidiMode::off || ! isValid (chordIndex))
        return 0;

    const int r = root (chordIndex);
    int count = 0;

    if (quality (chordIndex) == kSingleNoteQuality)
    {
        notes[count++] = r + kMidiChordOctaveBase;
        return count;
    }

    notes[count++] = ((bass >= 0 && bass < 12) ? bass : r) + kMidiBassOctaveBase;

    if (mode == MidiMode::wholeChord)
    {
        const auto set = pitchClassSet (chordIndex);

        for (int i = 0; i < 12 && count < kMaxMidiNotes; ++i)
            if (((set >> ((r + i) % 12)) & 1u) != 0)
                notes[count++] = r + kMidiChordOctaveBase + i;
    }

    return count;
}
} // namespace chord
