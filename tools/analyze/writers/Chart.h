#pragma once

// The bar chart that the ChordPro and MusicXML writers share: the detected bars with the chord
// heard on each beat.

#include "WriterSupport.h"

#include "theory/Keys.h"

#include <functional>
#include <string>
#include <vector>

namespace analyze
{
/** The segments with a capo's shapes instead of the sounding chords. */
std::vector<TimedSegment> shapesBehindCapo (std::vector<TimedSegment> segments, int capo);

/** A chord on a beat of the chart; no chord is kNoChord with an empty symbol. */
struct ChartChord
{
    int chord = chord::kNoChord;
    int bass = -1;      ///< the bass as the symbol writes it: -1 unless it is a slash
    std::string symbol; ///< international, # and b, spelled in the bar's key

    bool heard() const { return ! symbol.empty(); }
    bool operator== (const ChartChord& other) const { return symbol == other.symbol; }
    bool operator!= (const ChartChord& other) const { return symbol != other.symbol; }
};

/** One bar of the chart: the chord heard on each of its beats. */
struct ChartBar
{
    int number = 0;     ///< 0 for a pickup
    int meter = 4;      ///< beats it should have (it may have fewer where a bar restarts early)
    double start = 0.0; ///< seconds
    chord::Key key;     ///< the key its chords are spelled in
    std::vector<ChartChord> beats;

    bool silent() const;

    /** The chord sounding on each beat: no chord within a bar lets the chord before it go on,
        and `carried` is what sounds when the bar begins. */
    std::vector<ChartChord> sounding (const ChartChord& carried) const;
};

/** The bars of the grid with the chord heard on each beat: the one sounding over most of the
    beat, so that a strum a little late still counts for its beat and a chord ringing on for a
    moment into a pause does not fill the pause's first beat. */
std::vector<ChartBar> chartBars (const bars::Grid& grid,
                                 const std::vector<TimedSegment>& segments,
                                 const std::function<chord::Key (double)>& keyAt);
} // namespace analyze
