#pragma once

#include "engine/Engine.h"

/* Output decision: the smoothed chord state becomes the output chord when a strum brings it.
   "Sure" is the filter's probability of the chord's family: the chords on its root with its
   third and fifth, extensions aside.
   - Out of no chord: 5 frames whose own best candidate it also is (3 with the short window), or
     one the filter is sure of once an eighth of a window has passed since the attack, either
     only once the strum has stopped adding strings and only from frames whose notes explain
     half the sound (noise names none); a single note only once the window lies wholly after
     the attack.
   - In the 20 frames after an attack, once the strum is complete, a major or minor chord's
     third outweighs the other third (and, through the short window's first 7 frames, is more
     than a lower note's partial) and three quarters of a span have passed since the strum's
     first attack (a second one within 15 frames continues it): a chord named by 5 frames (3) in
     a row or one the filter is sure of (0.997, from a span on 0.97), over its root while the
     window still holds the attack (a span), a single note not before the window lies after
     the attack (as out of no chord); a new slash bass under the shown chord after 10
     frames that name it. A change shows the chord's family without the added
     notes that are all the old chord's (leftovers in the window); the chord held back follows
     after 5 frames that name it once two spans have passed.
   - While the short window reads an attack's first frames ("Präzise" live): no slash bass and
     no fall to no chord, and after an attack that does not outweigh what rang (Onsets.h) only a
     chord with a fifth of the frame's chroma outside the shown one. After it, until 30 frames
     after the attack, a new slash bass after 10 frames that name it when the strum before
     carried the same.
   - Between strums the chord holds: another chord after 5 frames that name it, one that only
     adds or drops notes after 20, a new bass never, a minor chord's major never once the sound
     has decayed 7 dB.
   - The fall to no chord after 5 frames, at any time.

   Reads   the frame's `chordState`, the filter's `posterior` and `likelihood`, best candidate,
           `chroma` and `bassPitchClass`, the pitch classes heard only as partials
           (`partialOnlyClasses`),
           `explainedShare`, the strum's loudest level (`strumLevelDb`), the frames since the
           latest attack, since the strum's first (`strumAge`) and since its last new peak,
           `strumWindow` and `strumOutweighs` (Onsets, Engine.cpp), `settings.slash` and
           `settings.midiMode` (handed to the MIDI output).
   Writes  `currentChord`, `currentBass`, `lastChord`, `lastBass`, the pending change
           (`pendingChord`, `pendingBass`, `pendingCount`, `pendingAgreements`), `heldBackChord`,
           `strumBass`, `previousStrumBass`, `segmentPending`; sends an accepted
           change to the MIDI output and publishes the frame (Outputs). */

namespace chord
{
/** No output chord yet: current and last chord are no chord, and the first publication opens a
    history segment. (The pending change is not reset.) */
void resetOutputDecision (Engine& engine) noexcept;

/** Debounces the frame's chord state into the output chord, sends an accepted change as MIDI at
    samplePosition and publishes the frame. */
void decideOutput (Engine& engine, juce::MidiBuffer& midi, int samplePosition) noexcept;

} // namespace chord
