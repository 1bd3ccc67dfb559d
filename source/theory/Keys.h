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

    bool operator== (const Key& other) const noexcept { return tonic == other.tonic && minor == other.minor; }
    bool operator!= (const Key& other) const noexcept { return ! (*this == other); }
};

/** The key as chord names write it, with the key's conventional spelling: "D", "Db", "F#m",
    "Ebm" (international); "D", "Des", "Fism", "Esm" (German). */
std::string keyName (const Key& key, Notation notation);

/** The key signature: sharps (positive) or flats (negative) of the key as keyName spells it. */
int fifths (const Key& key);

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
    double start = 0.0; ///< when it begins; only estimateKeys reads it
};

/** A key and the time from which it holds (until the next one). */
struct KeySpan
{
    double start = 0.0;
    Key key;
};

/** The major or minor key that best fits the chords heard, each weighted by how long it lasts:
    the correlation of their tones with Krumhansl and Kessler's key profiles, the roots counted
    twice. C major when there are no chords. */
Key estimateKey (const std::vector<TimedChord>& chords);

/** The keys of a piece that may change key: the chords (in time order) are parted where a key
    change explains them much better than one key does, and each part gets estimateKey's key;
    neighbouring parts of the same key are joined. Without a change this is one span, starting
    at 0, with estimateKey's key for the whole. */
std::vector<KeySpan> estimateKeys (const std::vector<TimedChord>& chords);

/** The key that holds at a time: the last span starting at or before it (the first span before
    it starts). The spans must not be empty. */
Key keyAt (const std::vector<KeySpan>& keys, double seconds);
} // namespace chord
