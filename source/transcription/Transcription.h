#pragma once

#include "BarGrid.h"

#include "engine/AnalysisTypes.h"
#include "theory/Keys.h"

#include <vector>

namespace transcription
{
class BeatTracker;

/** What a recording's chords are written on: its beats, bars, meter and tempo, and its keys. */
struct BarsAndKeys
{
    /** No beats when the recording has too few chords or beats. */
    bars::Grid grid;

    /** The keys the chords fit best, each from where it begins, the first at 0; one when the
        key does not change; none when no chord is heard. */
    std::vector<chord::KeySpan> keys;
};

/** The tempo that the chord changes confirm, the tracker's beats at that tempo, bars over them
    placed by the chord changes, and the key of the chords. `segments` are the chords in time
    order (seconds from the start of the recording), `tracker` has heard the whole recording of
    `duration` seconds. */
BarsAndKeys placeBarsAndKey (const std::vector<ChordSegment>& segments, double duration, BeatTracker& tracker);
} // namespace transcription
