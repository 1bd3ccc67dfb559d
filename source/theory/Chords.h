#pragma once

#include <array>
#include <cstdint>
#include <string>

/** The chord vocabulary shared by the analysis, the editor and the views.

    A chord is one integer: root × 22 + quality, 0 to 263, with 264 meaning
    "no chord". Everything here is constant data or a pure function, so any
    thread may call it; none of it is on the audio path except the table.
*/
namespace chord
{

inline constexpr int kNumQualities = 22;
inline constexpr int kNumChords = 12 * kNumQualities;
inline constexpr int kNoChord = kNumChords;

inline constexpr int kMajorQuality = 0;
inline constexpr int kMinorQuality = 1;
inline constexpr int kPowerChordQuality = 2;
inline constexpr int kSingleNoteQuality = 3;

/** The mask of all twelve pitch classes. */
inline constexpr uint32_t kAllPitchClasses = 0xFFF;

/** How note names are spelled. Any value other than German is treated as
    International, so a raw choice index can be cast in directly. */
enum Notation : int
{
    German = 0,
    International = 1
};

/** One row of the quality table. */
struct Quality
{
    const char* suffix;      ///< written after the root in a chord symbol
    const char* description; ///< German description with one "%s" for the root name
    uint32_t intervals;      ///< bit k = the interval of k semitones above the root
    int32_t tier;            ///< vocabulary level 1..3 at which the quality is recognised
    float prior;             ///< weight added to the chord's log score in the decision
};

/** The 22 chord qualities; the row number is the quality index.

    The priors of sus4 and sus2 (-2.2, -2.4; first -1.2, -1.4) were fitted to recorded acoustic
    guitars together with the rendered corpus (tools/eval/guitars): a struck open string under a
    grip (the A string under D and Dm) or a strong partial of the root reads as the fourth or the
    second, so a quality that replaces the third needs more evidence than the triad. Measured at
    default settings: recorded strums exact triad 0.939 -> 0.954 offline (guitar 1 0.916 -> 0.928,
    guitar 2 0.963 -> 0.979), wrong first chord 27.3 -> 24.7 %; rendered development corpus
    majmin offline 0.945 -> 0.953, live 0.866 -> 0.891, triads and tetrads a little higher
    (sus chords there are still named).
    The add9 prior (-1.8; first -1.4) likewise: the third partial of the fifth (G4 over the C3 of
    an F grip, B4 over E3 in A, F#4 over B2 in E) is a ninth, so F was read as Fadd9. Measured:
    strums exact 0.954 -> 0.960 offline (guitar 1 0.928 -> 0.941, guitar 2 unchanged at 0.979);
    rendered figures unchanged. Below -1.8 more strums come right (0.977 at -2.15) but a played
    Cadd9 (x32030) is no longer named, so the ninth needs a better witness than this prior.
    The sixth's prior (-1.1; first -1.5): C6 and Am7 have the same notes, and only the bass tells
    them apart. Since the lowest note's vote was halved (engine/ChordScores.cpp, kBassScale) it
    is worth 0.4 between them, so the gap between the two priors had to close below that, or a
    played C6 (x35555) became Am7. With both changes the recorded guitars measure as with the
    bass alone; rendered dev-grid majmin 0.9623 -> 0.9664 offline, 0.8930 -> 0.8971 live, dev
    offline unchanged, live 0.8943 -> 0.8935. */
inline constexpr std::array<Quality, kNumQualities> kQualities { {
    { "", "%s-Dur", 0x091, 1, 0.0f },
    { "m", "%s-Moll", 0x089, 1, 0.0f },
    { "5", "%s-Powerchord (Grundton und Quinte, ohne Terz)", 0x081, 1, -0.6f },
    { "", "Einzelton %s", 0x001, 1, -0.8f },
    { "7", "%s-Dur mit kleiner Septime", 0x491, 2, -0.8f },
    { "maj7", "%s-Dur mit großer Septime", 0x891, 2, -1.0f },
    { "m7", "%s-Moll mit kleiner Septime", 0x489, 2, -0.8f },
    { "sus4", "%s mit Quarte statt Terz", 0x0A1, 2, -2.2f },
    { "sus2", "%s mit Sekunde statt Terz", 0x085, 2, -2.4f },
    { "dim", "%s vermindert", 0x049, 2, -1.6f },
    { "aug", "%s übermäßig", 0x111, 2, -1.8f },
    { "6", "%s-Dur mit Sexte", 0x291, 2, -1.1f },
    { "m6", "%s-Moll mit Sexte", 0x289, 2, -1.6f },
    { "add9", "%s-Dur mit None", 0x095, 2, -1.8f },
    { "9", "%s-Dur mit Septime und None", 0x495, 3, -1.8f },
    { "maj9", "%s-Dur mit großer Septime und None", 0x895, 3, -2.0f },
    { "m9", "%s-Moll mit Septime und None", 0x48D, 3, -1.9f },
    { "m7b5", "%s halbvermindert", 0x449, 3, -1.7f },
    { "dim7", "%s vermindert mit verminderter Septime", 0x249, 3, -1.9f },
    { "m(maj7)", "%s-Moll mit großer Septime", 0x889, 3, -2.1f },
    { "7sus4", "%s sus4 mit kleiner Septime", 0x4A1, 3, -1.8f },
    { "m(add9)", "%s-Moll mit None", 0x08D, 3, -1.9f },
} };

/** True for a chord index 0..263; everything else (264 included) is no chord. */
constexpr bool isValid (int chord) noexcept
{
    return static_cast<unsigned> (chord) < static_cast<unsigned> (kNumChords);
}

/** Root pitch class of a chord, or -1 when the index is no chord. */
constexpr int root (int chord) noexcept
{
    return isValid (chord) ? chord / kNumQualities : -1;
}

/** Quality index of a chord, or -1 when the index is no chord. */
constexpr int quality (int chord) noexcept
{
    return isValid (chord) ? chord % kNumQualities : -1;
}

/** Chord index of a root pitch class (taken mod 12) and a quality index. */
constexpr int index (int rootPitchClass, int qualityIndex) noexcept
{
    return (((rootPitchClass % 12) + 12) % 12) * kNumQualities + qualityIndex;
}

/** Rotates a 12-bit pitch-class set up by the given number of semitones
    (any integer; taken mod 12). */
constexpr uint32_t rotate (uint32_t set, int semitones) noexcept
{
    const int r = ((semitones % 12) + 12) % 12;
    set &= kAllPitchClasses;

    if (r == 0)
        return set;

    return ((set << r) | (set >> (12 - r))) & kAllPitchClasses;
}

/** The chord's pitch-class set (bit p = pitch class p), 0 for no chord. */
constexpr uint32_t pitchClassSet (int chord) noexcept
{
    return isValid (chord) ? rotate (kQualities[static_cast<size_t> (quality (chord))].intervals, root (chord))
                           : 0u;
}

/** Whether pitch class pc (0..11) sounds in the chord; false for no chord
    or a pitch class outside 0..11. */
constexpr bool isChordTone (int chord, int pc) noexcept
{
    return pc >= 0 && pc < 12 && ((pitchClassSet (chord) >> pc) & 1u) != 0;
}

/** How many pitch classes a set (bit p = pitch class p) holds. */
constexpr int countPitchClasses (uint32_t set) noexcept
{
    int n = 0;

    for (; set != 0; set &= set - 1)
        ++n;

    return n;
}

/** Name of a pitch class; callers pass 0..11, other values wrap mod 12. */
const char* pitchName (int pitchClass, Notation notation) noexcept;

/** The chord symbol, e.g. "Am", "Es7", "C/E", "C (Ton)" or "N.C." for no chord.
    A bass other than the root is written as a slash only when slash is true
    and the bass is a chord tone; otherwise it is dropped. Pass -1 for no bass. */
std::string symbol (int chord, int bass, Notation notation, bool slash);

/** The German description of a chord, e.g. "a-Moll" (German names) or
    "A-Moll" (International names); "" for no chord. In German notation a
    minor-type root (minor third, no major third, no diminished fifth) is
    written in lower case. */
std::string description (int chord, Notation notation);

} // namespace chord
