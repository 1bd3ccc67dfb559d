/*
 * Checks a snapshot field by field and returns at the first violation, with a text that names the
 * field and mostly its value. A test can compare the result with an empty string and show the text
 * on failure.
 */
#pragma once

#include "engine/AnalysisTypes.h"

#include <cmath>
#include <string>

/** The first range rule a published snapshot breaks, or an empty string when it holds them all:
    every value finite, chroma summing to 0 or 1, levels 0..1, tuning within half a semitone,
    chord indices 0..264, basses -1..11. */
inline std::string brokenSnapshotInvariant (const DisplaySnapshot& s)
{
    /* Lets rounding carry a value slightly past its upper limit: 1.00005 passes, 1.001 does not.
       Lower limits of 0 get no such slack. */
    constexpr float slack = 1.0e-4f;
    float chromaSum = 0.0f;

    for (auto c : s.chroma)
    {
        if (! std::isfinite (c) || c < 0.0f || c > 1.0f + slack)
            return "chroma value " + std::to_string (c);
        chromaSum += c;
    }

    /* No bin is negative here, so a sum of exactly 0 means an empty chroma. Any other sum must be
       1 to within 0.001: 0.9995 passes, 0.99 fails. */
    if (chromaSum != 0.0f && std::abs (chromaSum - 1.0f) > 1.0e-3f)
        return "chroma sums to " + std::to_string (chromaSum);

    for (auto n : s.notes)
        if (! std::isfinite (n) || n < 0.0f || n > 1.0f + slack)
            return "note level " + std::to_string (n);

    /* -1 stands for no note; otherwise the value is a MIDI note from 36 to 88. */
    if (s.lowestNote != -1 && (s.lowestNote < 36 || s.lowestNote > 88))
        return "lowest note " + std::to_string (s.lowestNote);
    if (s.bassPitchClass < -1 || s.bassPitchClass > 11)
        return "bass pitch class " + std::to_string (s.bassPitchClass);
    /* With 22 chord types on each of 12 roots, 0..263 are chords and 264 means none. */
    if (s.chordState < 0 || s.chordState > 264)
        return "chord state " + std::to_string (s.chordState);
    if (! std::isfinite (s.chordConfidence) || s.chordConfidence < 0.0f || s.chordConfidence > 1.0f + slack)
        return "confidence " + std::to_string (s.chordConfidence);

    for (const auto& c : s.candidates)
        if (c.index < 0 || c.index > 264 || ! std::isfinite (c.probability) || c.probability < 0.0f
            || c.probability > 1.0f + slack)
            return "candidate " + std::to_string (c.index) + " " + std::to_string (c.probability);

    if (! std::isfinite (s.tuningCents) || std::abs (s.tuningCents) > 50.0f + slack)
        return "tuning " + std::to_string (s.tuningCents);
    if (! std::isfinite (s.levelDb))
        return "level";
    if (! std::isfinite (s.frameTime) || ! std::isfinite (s.snapshotTime))
        return "times";
    if (s.currentChord < 0 || s.currentChord > 264 || s.lastChord < 0 || s.lastChord > 264)
        return "output chord";
    if (s.currentBass < -1 || s.currentBass > 11 || s.lastBass < -1 || s.lastBass > 11)
        return "output bass";

    return {};
}
