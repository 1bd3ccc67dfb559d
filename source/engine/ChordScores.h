#pragma once

#include "engine/Analyzer.h"

/* Chord scores and smoothing: the note features scored against log-probability templates of the
   264 chords and the no-chord state, then one step of a forward filter over those states.

   Reads   the frame's `chroma` and `lowestNote` (right after an attack out of silence, and for
           the whole-file decoder (`scoresForWholeFile`) after any attack (`framesSinceStrum`),
           its `notes` and the `whitened` spectrum instead, see attackNoteFeatures; for the
           whole-file decoder also what each pitch class had since the strum, `strumChroma` and
           `strumHeard`, and `partialOnlyClasses`),
           `framesSinceAttack` and `framesSounding` (a young sound), `chordTemplates`,
           `bassTemplates`, `supersets`, `settings.vocabulary`, `.instrument` and `.smoothing`,
           the attack hold-off (Onsets).
   Writes  `score`, `strumChroma`, `strumHeard`, `likelihood` (the scores plus a young sound's
           extra demands), `posterior`, `previousPosterior`; the frame's `candidates`,
           `chordState` and `chordConfidence`; `framesSounding` only when reset.
   Prepares the templates and superset lists (buildTemplates) and the starting posterior. */

namespace chord
{
/** Chord and bass log-probability templates and the superset lists of every chord index.
    Allocates (the superset lists). */
void buildTemplates (Analyzer& analyzer);

/** The posterior starts certain of no chord, and no sound has been heard yet. */
void resetSmoothing (Analyzer& analyzer) noexcept;

/** Scores the 265 states and fills likelihood and the frame's candidates; returns whether the
    no-chord state wins an active frame. */
bool scoreChords (Analyzer& analyzer, AnalysisFrame& frame, bool active) noexcept;

/** One step of the forward filter over the chord states; updates the frame's chordState and
    chordConfidence unless noChordWon. */
void smoothChords (Analyzer& analyzer, AnalysisFrame& frame, bool noChordWon, int holdoff) noexcept;

} // namespace chord
