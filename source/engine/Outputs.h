#pragma once

#include "engine/Engine.h"

#include <vector>

/* What leaves the audio thread: the MIDI notes of the output chord, the chord history ring and
   the snapshot for the display.

   Reads   the output chord (`currentChord`, `currentBass`, `lastChord`, `lastBass`),
           `segmentPending`, `liveFrame`, the MIDI mode.
   Writes  `noteOn`, `notesToRelease`, `releasePending`; under `snapshotLock` the history
           (`history`, `historyCount`, `historyNewest`) and `publishedSnapshot`; takes
           `clearRequested`.

   Everything here that runs in a block is allocation-free and never waits; only the preparation
   and the message-thread readers take snapshotLock blocking. */

namespace chord
{
/** Restarts the history and the snapshot; notes still sounding are remembered for release at
    the start of the next block. */
void resetOutputs (Engine& engine);

/** The note-offs of the notes that were sounding at the last preparation, at position 0. */
void flushPreparedNoteOffs (Engine& engine, juce::MidiBuffer& midi) noexcept;

/** Releases every sounding note and, unless mode is off or the chord is no chord, sounds the
    new chord (whole chord) or its bass note alone (bass only) at samplePosition. */
void sendChordChange (Engine& engine, juce::MidiBuffer& midi, int chord, int bass, MidiMode mode,
                      int samplePosition) noexcept;

/** Extends or opens the current history segment and publishes liveFrame with the output chord;
    skipped, without waiting, while a reader holds the lock. */
void publish (Engine& engine) noexcept;

//==================================================================================================
// Message-thread readers

/** The history, oldest first; empty while a clear request waits for the audio thread. */
std::vector<ChordSegment> readSegments (const Engine& engine);

/** A whole copy of the published snapshot, taken under the lock. */
DisplaySnapshot readSnapshot (const Engine& engine);

/** Asks the audio thread to restart the history at its next publication. */
void requestHistoryClear (Engine& engine) noexcept;

} // namespace chord
