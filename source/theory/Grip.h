#pragma once

#include "theory/Chords.h"

#include <array>
#include <cstdint>
#include <map>

/** Guitar fingerings for the chord diagram.

    The finder searches every fingering of a chord on a six-string guitar in
    standard tuning inside a four-fret window slid up the neck, rejects the
    unplayable ones and keeps the best-scoring one. Searches are for the shape
    fingered behind a capo; shapeFor() does that transposition and Cache keeps
    finished searches so a held chord costs nothing. Message thread only.
*/
namespace grip
{

inline constexpr int kNumStrings = 6;

/** MIDI notes of the open strings, index 0 = low E to 5 = high e. */
inline constexpr std::array<int, kNumStrings> kOpenStrings { 40, 45, 50, 55, 59, 64 };

inline constexpr int kMuted = -1;
inline constexpr int kOpen = 0;

/** One fingering. The default value is the empty grip (nothing found). */
struct Grip
{
    std::array<int, kNumStrings> frets { kMuted, kMuted, kMuted, kMuted, kMuted, kMuted }; ///< -1 muted, 0 open, n fret n
    int barreFret = 0;                                                                     ///< fret of the barre, 0 for none
    int barreString = -1;                                                                  ///< lowest string under the barre (it runs up to string 5), -1 for none
    bool found = false;                                                                    ///< false: no playable fingering

    bool operator== (const Grip& other) const noexcept
    {
        return frets == other.frets && barreFret == other.barreFret
               && barreString == other.barreString && found == other.found;
    }

    bool operator!= (const Grip& other) const noexcept { return ! (*this == other); }
};

/** The exhaustive grip search. Among equally scored fingerings the first one
    enumerated wins: lowest window first, then string 0's choice in the order
    muted, open, lowest fret upwards, then string 1's, and so on. */
class Finder final
{
public:
    /** State of one search. */
    struct Context
    {
        uint32_t tones = 0; ///< the chord's pitch-class set
        int root = 0;       ///< root pitch class
        int bass = 0;       ///< pitch class the lowest sounding string must play
        int toneCount = 0;  ///< number of pitch classes in tones
        int fifth = 0;      ///< (root + 7) mod 12, the only tone that may be left out
        int baseFret = 0;   ///< start of the current window, 0..12
        double bestScore = kNoScore;
        Grip best;
    };

    /** Best fingering of a chord index (0..263) with the requested bass pitch
        class (-1 for none; a bass that is not a chord tone means the root).
        Single notes and no chord give the empty grip without searching. */
    static Grip find (int shapeChord, int shapeBass);

    /** Recursive step: fills frets[string..5] with every choice (muted, open,
        then the window's frets upwards, chord tones only) that can still pass
        the hard rules, and scores each complete fingering against the context. */
    static void descend (Context& context, std::array<int, kNumStrings>& frets, int string);

    static constexpr double kNoScore = -1.0e9;
    static constexpr int kLastBaseFret = 12;
    static constexpr int kWindowFrets = 4;

private:
    static void evaluate (Context& context, const std::array<int, kNumStrings>& frets);
};

/** A sounding chord and bass transposed to the shape fingered behind a capo,
    with the cache key of that shape. For no chord, chord is kNoChord and key -1. */
struct Shape
{
    int chord = chord::kNoChord;
    int bass = -1;
    int key = -1;

    bool operator== (const Shape& other) const noexcept
    {
        return chord == other.chord && bass == other.bass && key == other.key;
    }
};

/** Transposes chord and bass down by the capo fret (results wrapped into
    0..11; a negative bass stays -1). The key is shapeChord × 16 + shapeBass + 1
    and is unique for every chord and requested bass. */
Shape shapeFor (int chord, int bass, int capo) noexcept;

/** Finished searches by shape key. Entries are never removed; there are at
    most 264 × 13 of them. */
class Cache final
{
public:
    /** The grip of a shape: from the cache, or searched and stored on a miss.
        No chord gives the empty grip and stores nothing. */
    Grip lookup (const Shape& shape);

    /** Number of searches this cache has run. */
    int searches() const noexcept { return searchCount; }

    size_t size() const noexcept { return grips.size(); }

    const std::map<int, Grip>& entries() const noexcept { return grips; }

private:
    std::map<int, Grip> grips;
    int searchCount = 0;
};

} // namespace grip
