#pragma once

#include "theory/Chords.h"

#include <string>
#include <vector>

/* Keys and key-aware spelling for written charts.

   The plug-in names every pitch class one fixed way (Eb, F#, Bb). A chart written in a key
   spells the key's own notes as its scale does (F# in D major, Gb in D flat major, Bb in F
   major) and notes outside the scale by the usual lead-sheet choice. */
namespace chord
{
struct Key
{
    int tonic = 0; ///< pitch class
    bool minor = false;
};

/** The key as chord names write it, with the key's conventional spelling: "D", "Db", "F#m",
    "Ebm" (international); "D", "Des", "Fism", "Esm" (German). */
std::string keyName (const Key& key, Notation notation);

/** The name of a pitch class as the key spells it, in the given notation: in German notation
    B is written H and B flat is written B. */
std::string spelledName (int pitchClass, const Key& key, Notation notation);

/** symbol() with the key's spelling for the root and the bass. */
std::string spelledSymbol (int chord, int bass, Notation notation, bool slash, const Key& key);

/** A stretch of time and its chord, for estimating a key. */
struct TimedChord
{
    double seconds = 0.0;
    int chord = kNoChord;
};

/** The major or minor key that best fits the chords heard, each weighted by how long it lasts:
    the correlation of their tones with Krumhansl and Kessler's key profiles, the roots counted
    twice. C major when there are no chords. */
Key estimateKey (const std::vector<TimedChord>& chords);
} // namespace chord
