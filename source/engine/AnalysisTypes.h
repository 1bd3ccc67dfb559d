#pragma once

#include "theory/Chords.h"

#include <cstdint>

/** The notes a frame measures, MIDI 36 (C2) to 88 (E6), and the length of its candidate list. */
inline constexpr int kNumFrameNotes = 53;
inline constexpr int kNumCandidates = 5;

/** One entry of a frame's candidate list: a chord index (chord::kNoChord = no chord) and its
    probability. */
struct ChordCandidate
{
    // chord::kNoChord, written as a number: GCC 12 stops with an internal error when a named
    // constant initialises this field and a struct holding an array of these is reset with {}.
    int32_t index = 264;
    float probability = 0.0f;
};
static_assert (ChordCandidate {}.index == chord::kNoChord);

/** Everything one analysis frame produces for the display. Plain data, copied whole. */
struct AnalysisFrame
{
    float chroma[12] {};
    float notes[kNumFrameNotes] {};
    int32_t lowestNote = -1;
    int32_t bassPitchClass = -1;
    int32_t chordState = chord::kNoChord;
    float chordConfidence = 0.0f;
    ChordCandidate candidates[kNumCandidates] {};
    float tuningCents = 0.0f;
    float levelDb = -120.0f;
    bool aboveGate = false;
    double frameTime = 0.0;
};

/** The published result: the latest frame plus the debounced output chord. Guarded by the
    processor's snapshot lock; both sides copy it whole. */
struct DisplaySnapshot : AnalysisFrame
{
    int32_t currentChord = chord::kNoChord;
    int32_t currentBass = -1;
    int32_t lastChord = chord::kNoChord;
    int32_t lastBass = -1;
    double snapshotTime = 0.0;
};

/** One stretch of the chord history, in seconds since the last preparation. */
struct ChordSegment
{
    double start = 0.0;
    double end = 0.0;
    int32_t chord = chord::kNoChord;
    int32_t bass = -1;
};
