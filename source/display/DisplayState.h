#pragma once

#include "engine/AnalysisTypes.h"

#include <vector>

/** The editor's own copy of what the views show, rewritten by every refresh tick on the message
    thread. The views keep a pointer to it and read it while painting; nothing else touches it, so
    it needs no lock. */
struct DisplayState
{
    DisplaySnapshot snapshot;           ///< copy of the processor's published snapshot
    std::vector<ChordSegment> segments; ///< chord history, oldest first
    int notation = 0;                   ///< chord::Notation: 1 International, 0 German
    bool slash = true;                  ///< show a bass other than the root as a slash chord
    int capo = 0;                       ///< capo fret, 0 = none
};

/** The chord the card, grip diagram and circle show: the sounding output chord, else the last
    one (drawn faded), else none (chord::kNoChord, bass -1). */
struct ShownChord
{
    int chord = chord::kNoChord;
    int bass = -1;
    bool faded = false;
};

inline ShownChord shownChord (const DisplaySnapshot& snapshot) noexcept
{
    if (chord::isValid (snapshot.currentChord))
        return { snapshot.currentChord, snapshot.currentBass, false };

    if (chord::isValid (snapshot.lastChord))
        return { snapshot.lastChord, snapshot.lastBass, true };

    return {};
}
