#pragma once

#include "engine/Analyzer.h"

/* Note decomposition: the whitened spectrum as levels of 53 notes (MIDI 36 to 88), and from them
   the pitch-class profile, the lowest note and the slowly decaying bass estimate.

   Reads   `whitened`, `dictionary` and `gramPanels` (the active model, selected for the setting
           `instrument`).
   Writes  `activation` (warm start of the next frame), `noteLevel`, `explainedShare`,
           `bassProfile`, `partialOnlyClasses`; the frame's `chroma`, `notes`, `lowestNote` and
           `bassPitchClass`.
   Prepares the note dictionaries and Gram matrices of every instrument model; an instrument
           change selects one (Analyzer::selectDictionary) without computing anything. */

namespace chord
{
/** Builds the dictionaries and Gram matrices of every instrument model for the prepared bin
    count and forgets the note levels, activations and bass estimate. Allocates. */
void prepareNotes (Analyzer& analyzer);

/** No notes this frame (below the gate): note levels, activations and the explained share go to
    zero. */
void clearNotes (Analyzer& analyzer) noexcept;

/** Non-negative sparse fit of the whitened spectrum against the note atoms, warm-started from
    the previous frame's activations; fills noteLevel and explainedShare. */
void decomposeNotes (Analyzer& analyzer) noexcept;

/** Pitch-class profile, lowest note, normalised note levels and bass profile from noteLevel,
    written into the frame; returns whether any note sounds. `strumWindow`: the levels come from
    the short window read after an attack with the long-window setting (Engine.cpp), whose low
    semitones spread into their neighbours. */
bool computeNoteFeatures (Analyzer& analyzer, AnalysisFrame& frame, bool strumWindow) noexcept;

/** The pitch-class profile and lowest note of the frame's normalised note levels as
    computeNoteFeatures makes them, but without every note below C4 that sounds without partials
    in the analyzer's whitened spectrum (right after an attack: the guitar body's resonances).
    Out of silence (`outOfSilence`) also without every note below C4 that is weaker than a
    semitone neighbour (the spread of the real notes in the short stretch of new sound) and with
    an unwitnessed 5th or 10th partial of a lower note dropped like a 3rd, the bass's partials
    not spared.
    Returns false (and leaves the outputs alone) when no note is left. */
bool attackNoteFeatures (const Analyzer& analyzer, const AnalysisFrame& frame, float chroma[12], int& lowestNote,
                         bool outOfSilence = true) noexcept;

} // namespace chord
