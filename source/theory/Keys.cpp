#include "theory/Keys.h"

#include <array>
#include <cmath>
#include <optional>

namespace chord
{
namespace
{
// Tonic spellings: the key signature with fewer accidentals, F# major and Eb minor on a tie.
constexpr std::array<const char*, 12> kMajorTonics { "C", "Db", "D", "Eb", "E", "F", "F#", "G", "Ab", "A", "Bb", "B" };
constexpr std::array<const char*, 12> kMinorTonics { "C", "C#", "D", "Eb", "E", "F", "F#", "G", "G#", "A", "Bb", "B" };

constexpr std::array<int, 7> kNaturalPitch { 0, 2, 4, 5, 7, 9, 11 }; // C D E F G A B
constexpr std::array<int, 7> kMajorScale { 0, 2, 4, 5, 7, 9, 11 };
constexpr std::array<int, 7> kMinorScale { 0, 2, 3, 5, 7, 8, 10 };

/** Notes outside the scale, by semitones above the tonic: the scale degree (0 = tonic) whose
    letter they take. Major keys flatten (bII, bIII, bVI, bVII) and raise the fourth; minor keys
    raise the third, sixth and seventh (the major dominant's leading note) and flatten the second. */
constexpr std::array<int, 12> kMajorChromaticDegree { 0, 1, 0, 2, 0, 0, 3, 0, 5, 0, 6, 0 };
constexpr std::array<int, 12> kMinorChromaticDegree { 0, 1, 0, 0, 2, 0, 3, 0, 0, 5, 0, 6 };

int wrap (int value, int modulus)
{
    return ((value % modulus) + modulus) % modulus;
}

int letterIndex (char letter)
{
    return letter >= 'C' ? letter - 'C' : letter - 'A' + 5; // C D E F G A B -> 0..6
}

std::string written (int letter, int accidental, Notation notation)
{
    static constexpr const char* kLetters = "CDEFGAB";

    if (notation == International)
    {
        std::string name (1, kLetters[letter]);
        name += accidental > 0 ? std::string ((size_t) accidental, '#') : std::string ((size_t) -accidental, 'b');
        return name;
    }

    // German: H for B, B for B flat, "is" and "es" (Es, As) for the others.
    if (letter == 6 && accidental == -1)
        return "B";

    std::string name (1, letter == 6 ? 'H' : kLetters[letter]);

    if (accidental > 0)
        name += "is";
    else if (accidental < 0)
        name += (letter == 2 || letter == 5) ? "s" : "es";

    return name;
}

/** The pitch class written on the given letter, or nothing where that needs a double sharp or
    flat (which do not belong in chord names). */
std::optional<std::string> onLetter (int pitchClass, int letter, Notation notation)
{
    const int accidental = wrap (pitchClass - kNaturalPitch[(size_t) letter] + 6, 12) - 6;

    if (std::abs (accidental) > 1)
        return std::nullopt;

    return written (letter, accidental, notation);
}
} // namespace

std::string keyName (const Key& key, Notation notation)
{
    const auto* tonic = (key.minor ? kMinorTonics : kMajorTonics)[(size_t) wrap (key.tonic, 12)];
    const int accidental = tonic[1] == '#' ? 1 : tonic[1] == 'b' ? -1
                                                                 : 0;
    return written (letterIndex (tonic[0]), accidental, notation) + (key.minor ? "m" : "");
}

std::string spelledName (int pitchClass, const Key& key, Notation notation)
{
    const int pc = wrap (pitchClass, 12);
    const int tonic = wrap (key.tonic, 12);
    const auto* tonicName = (key.minor ? kMinorTonics : kMajorTonics)[(size_t) tonic];
    const int tonicLetter = letterIndex (tonicName[0]);
    const auto& scale = key.minor ? kMinorScale : kMajorScale;
    const int above = wrap (pc - tonic, 12);

    int degree = -1;

    for (int k = 0; k < 7; ++k)
        if (scale[(size_t) k] == above)
            degree = k;

    if (degree < 0)
        degree = (key.minor ? kMinorChromaticDegree : kMajorChromaticDegree)[(size_t) above];

    // Where the scale's letter needs a double sharp or flat: the fixed names.
    return onLetter (pc, (tonicLetter + degree) % 7, notation).value_or (pitchName (pc, notation));
}

std::string spelledSymbol (int chord, int bass, Notation notation, bool slash, const Key& key)
{
    if (! isValid (chord) || quality (chord) == kSingleNoteQuality)
        return symbol (chord, bass, notation, slash);

    const int r = root (chord);
    const auto rootName = spelledName (r, key, notation == German ? International : notation);
    std::string s = spelledName (r, key, notation) + kQualities[(size_t) quality (chord)].suffix;

    if (slash && bass >= 0 && bass != r && isChordTone (chord, bass))
    {
        // A bass from the chord is spelled from its root: B major's third is D sharp in any key.
        static constexpr std::array<int, 12> kLettersAboveRoot { 0, 1, 1, 2, 2, 3, 4, 4, 5, 5, 6, 6 };
        const int letter = (letterIndex (rootName[0]) + kLettersAboveRoot[(size_t) wrap (bass - r, 12)]) % 7;
        s += "/" + onLetter (bass, letter, notation).value_or (spelledName (bass, key, notation));
    }

    return s;
}

Key estimateKey (const std::vector<TimedChord>& chords)
{
    static constexpr std::array<double, 12> kMajorProfile { 6.35, 2.23, 3.48, 2.33, 4.38, 4.09, 2.52, 5.19, 2.39, 3.66, 2.29, 2.88 };
    static constexpr std::array<double, 12> kMinorProfile { 6.33, 2.68, 3.52, 5.38, 2.60, 3.53, 2.54, 4.75, 3.98, 2.69, 3.34, 3.17 };

    std::array<double, 12> heard {};

    for (const auto& timed : chords)
    {
        if (! isValid (timed.chord) || timed.seconds <= 0.0)
            continue;

        const auto set = pitchClassSet (timed.chord);

        for (int pc = 0; pc < 12; ++pc)
            if ((set >> pc) & 1u)
                heard[(size_t) pc] += timed.seconds;

        heard[(size_t) root (timed.chord)] += timed.seconds;
    }

    auto correlation = [&heard] (const std::array<double, 12>& profile, int tonic) {
        double meanHeard = 0.0, meanProfile = 0.0;

        for (int i = 0; i < 12; ++i)
        {
            meanHeard += heard[(size_t) i] / 12.0;
            meanProfile += profile[(size_t) i] / 12.0;
        }

        double product = 0.0, heardSquares = 0.0, profileSquares = 0.0;

        for (int pc = 0; pc < 12; ++pc)
        {
            const double h = heard[(size_t) pc] - meanHeard;
            const double p = profile[(size_t) wrap (pc - tonic, 12)] - meanProfile;
            product += h * p;
            heardSquares += h * h;
            profileSquares += p * p;
        }

        return heardSquares > 0.0 ? product / std::sqrt (heardSquares * profileSquares) : 0.0;
    };

    Key best;
    double bestScore = -2.0;

    for (const bool minor : { false, true })
        for (int tonic = 0; tonic < 12; ++tonic)
            if (const double score = correlation (minor ? kMinorProfile : kMajorProfile, tonic); score > bestScore + 1e-12)
            {
                bestScore = score;
                best = { tonic, minor };
            }

    return best;
}
} // namespace chord
