#pragma once

#include "engine/Engine.h"

/* Attack detection: a jump in the energy of the decimated signal's first difference marks a
   strum, after which the smoothing may switch chords more willingly for a while.

   Reads   the attack accumulators that the front end fills (`diffEnergy`, `diffCount`, and
           the hops' energies `hopEnergies`), the `settings.gateDb`, the frame's gate decision,
           level and frame size, and `scoresForWholeFile` (the level's jump is live only).
   Writes  `attackHistory`, `framesSinceOnset`, `strumAge`, `holdoff`, `strumPeakDb`,
           `framesSinceStrumPeak`, `strumLevelDb`, `levelWasUp`; empties the accumulators.
           ChordScores reads `holdoff`; the frame pipeline counts it down after the smoothing. */

namespace chord
{
/** Forgets every earlier attack and the difference energy gathered so far. */
void resetOnsets (Engine& engine) noexcept;

/** Closes the frame's difference energy and starts a hold-off when it rose sharply above the
    quietest of the last three frames while the frame is above the gate, or (live) when the
    level first jumps above the long window before it (`recentRatio`, recentPowerRatio). After
    an attack, follows whether the strum is still adding strings (the energy still tops its peak
    since the attack) and the loudest frame level since it. */
void detectAttack (Engine& engine, bool aboveGate, float levelDb, int frameSize, double recentRatio) noexcept;

/** Whether the sound since the latest attack (the newest two hops; `recentRatio`,
    recentPowerRatio, in the frame after it) is 5 dB louder than the long window of sound before
    it: a strum that replaces what rang, not a note picked into it, whose short window may change
    the chord only for one with notes the shown one lacks (OutputDecision.h). */
bool strumOutweighsRinging (double recentRatio) noexcept;

/** The mean square of the newest two hops over that of the long window of hops before them
    (very large after silence, 0 when the newest hops are silent). */
double recentPowerRatio (const Engine& engine) noexcept;

} // namespace chord
