#pragma once

#include <cstdint>

/** One entry of a frame's candidate list: a chord index (264 = no chord) and its probability. */
struct ChordCandidate
{
    int32_t index = 264;
    float probability = 0.0f;
};

/** Everything one analysis frame produces for the display. Plain data, copied whole. */
struct AnalysisFrame
{
    float chroma[12] {};
    float notes[53] {};
    int32_t lowestNote = -1;
    int32_t bassPitchClass = -1;
    int32_t chordState = 264;
    float chordConfidence = 0.0f;
    ChordCandidate candidates[5] {};
    float tuningCents = 0.0f;
    float levelDb = -120.0f;
    bool aboveGate = false;
    double frameTime = 0.0;
};

/** The published result: the latest frame plus the debounced output chord. Guarded by the
    processor's snapshot lock; both sides copy it whole. */
struct DisplaySnapshot : AnalysisFrame
{
    int32_t currentChord = 264;
    int32_t currentBass = -1;
    int32_t lastChord = 264;
    int32_t lastBass = -1;
    double snapshotTime = 0.0;
};

/** One stretch of the chord history, in seconds since the last preparation. */
struct ChordSegment
{
    double start = 0.0;
    double end = 0.0;
    int32_t chord = 264;
    int32_t bass = -1;
};
