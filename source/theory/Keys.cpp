#include "theory/Keys.h"

#include <array>
#include <cmath>
#include <algorithm>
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

// Krumhansl and Kessler's probe-tone ratings of the twelve tones in a major and a minor key.
constexpr std::array<double, 12> kMajorProfile { 6.35, 2.23, 3.48, 2.33, 4.38, 4.09, 2.52, 5.19, 2.39, 3.66, 2.29, 2.88 };
constexpr std::array<double, 12> kMinorProfile { 6.33, 2.68, 3.52, 5.38, 2.60, 3.53, 2.54, 4.75, 3.98, 2.69, 3.34, 3.17 };

// What a key change costs in the search for the keys of a piece, in seconds of chords whose tones
// lie one standard deviation above the key's mean rating. Measured on rendered songs whose
// sections change key (time-weighted key score, one key per file -> keys per section): 5 suits
// both development corpora (grid 0.54 -> 0.87, dev 0.60 -> 0.80) and three grid corpora never
// tuned on (0.71 -> 0.84, 0.54 -> 0.72, 0.67 -> 0.77); 2 splits every few chords, 12 finds
// hardly a change. Recorded progressions in one key keep one key.
constexpr double kKeyChangeCost = 5.0;
} // namespace

std::string keyName (const Key& key, Notation notation)
{
    const auto* tonic = (key.minor ? kMinorTonics : kMajorTonics)[(size_t) wrap (key.tonic, 12)];
    const int accidental = tonic[1] == '#' ? 1 : tonic[1] == 'b' ? -1
                                                                 : 0;
    return written (letterIndex (tonic[0]), accidental, notation) + (key.minor ? "m" : "");
}

int fifths (const Key& key)
{
    const int major = wrap (key.minor ? key.tonic + 3 : key.tonic, 12);
    const int sharps = major * 7 % 12; // steps up the circle of fifths from C
    const bool flat = keyName (key, International).find ('b') != std::string::npos;
    return sharps > 6 || (sharps == 6 && flat) ? sharps - 12 : sharps;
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

std::vector<KeySpan> estimateKeys (const std::vector<TimedChord>& chords)
{
    std::vector<TimedChord> heard;

    for (const auto& timed : chords)
        if (isValid (timed.chord) && timed.seconds > 0.0)
            heard.push_back (timed);

    const std::vector<KeySpan> whole { { 0.0, estimateKey (chords) } };

    if (heard.size() < 2)
        return whole;

    // Each profile as standard scores, so that a chord's fit to a key is the mean score of its
    // tones (the root counted twice, as for the whole piece), times how long it lasts.
    std::array<std::array<double, 12>, 2> standard {};

    for (const bool minor : { false, true })
    {
        const auto& profile = minor ? kMinorProfile : kMajorProfile;
        double mean = 0.0, squares = 0.0;

        for (const double p : profile)
            mean += p / 12.0;

        for (const double p : profile)
            squares += (p - mean) * (p - mean) / 12.0;

        for (size_t i = 0; i < 12; ++i)
            standard[minor ? 1 : 0][i] = (profile[i] - mean) / std::sqrt (squares);
    }

    constexpr int kKeys = 24; // 0-11 major, 12-23 minor
    auto fit = [&standard] (const TimedChord& timed, int key) {
        const auto& z = standard[key >= 12 ? 1 : 0];
        const int tonic = key % 12;
        const auto set = pitchClassSet (timed.chord);
        double sum = z[(size_t) wrap (root (timed.chord) - tonic, 12)];
        int tones = 1;

        for (int pc = 0; pc < 12; ++pc)
            if ((set >> pc) & 1u)
            {
                sum += z[(size_t) wrap (pc - tonic, 12)];
                ++tones;
            }

        return timed.seconds * sum / tones;
    };

    // The best sequence of keys over the chords (Viterbi), a change costing kKeyChangeCost.
    std::vector<std::array<double, kKeys>> best (heard.size());
    std::vector<std::array<int, kKeys>> cameFrom (heard.size());

    for (int k = 0; k < kKeys; ++k)
        best[0][(size_t) k] = fit (heard[0], k);

    for (size_t i = 1; i < heard.size(); ++i)
    {
        const auto& before = best[i - 1];
        const auto leader = (int) (std::max_element (before.begin(), before.end()) - before.begin());

        for (int k = 0; k < kKeys; ++k)
        {
            const bool change = before[(size_t) leader] - kKeyChangeCost > before[(size_t) k];
            cameFrom[i][(size_t) k] = change ? leader : k;
            best[i][(size_t) k] = (change ? before[(size_t) leader] - kKeyChangeCost : before[(size_t) k]) + fit (heard[i], k);
        }
    }

    std::vector<int> path (heard.size());
    path.back() = (int) (std::max_element (best.back().begin(), best.back().end()) - best.back().begin());

    for (size_t i = heard.size() - 1; i > 0; --i)
        path[i - 1] = cameFrom[i][(size_t) path[i]];

    // Each part gets the key its chords correlate with best; parts of one key are joined.
    std::vector<KeySpan> spans;
    size_t first = 0;

    for (size_t i = 1; i <= heard.size(); ++i)
    {
        if (i < heard.size() && path[i] == path[first])
            continue;

        const auto key = estimateKey ({ heard.begin() + (std::ptrdiff_t) first, heard.begin() + (std::ptrdiff_t) i });

        if (spans.empty() || spans.back().key != key)
            spans.push_back ({ heard[first].start, key });

        first = i;
    }

    if (spans.size() < 2)
        return whole;

    spans.front().start = 0.0;
    return spans;
}

Key keyAt (const std::vector<KeySpan>& keys, double seconds)
{
    Key key = keys.front().key;

    for (const auto& span : keys)
        if (span.start <= seconds)
            key = span.key;

    return key;
}
} // namespace chord
