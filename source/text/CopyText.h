#pragma once

#include "engine/AnalysisTypes.h"
#include "theory/Chords.h"

#include <string>
#include <vector>

/* The chord history as lead-sheet text: "| G | D | Em | C |", four chords to a line.

    No-chord and single-note segments and segments shorter than kMinimumCopiedSeconds are left
    out, and a chord that repeats (also across such a skipped segment) is written once. Each chord
    keeps the bass it was recorded with, so an inversion reads "C/E" whatever the display setting.
    Pure and free of GUI code, so headless tools can produce the same text. */

/** Segments shorter than this (seconds) are passing chords and are not written. */
inline constexpr double kMinimumCopiedSeconds = 0.35;

/** Bars per line of the text. */
inline constexpr int kCopiedChordsPerLine = 4;

/** The symbols that the text lists, in order, after skipping and merging. */
std::vector<std::string> progressionSymbols (const std::vector<ChordSegment>& segments, chord::Notation notation);

/** The clipboard text: UTF-8, lines joined by a single line feed, no trailing white space;
    empty when no chord qualifies. */
std::string progressionText (const std::vector<ChordSegment>& segments, chord::Notation notation);
