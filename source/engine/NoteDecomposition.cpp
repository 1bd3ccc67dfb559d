#include "engine/NoteDecomposition.h"

#include "engine/VectorKernels.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <utility>

namespace chord
{
namespace
{
// Note dictionary
constexpr int kMaxHarmonics = 18;
constexpr double kAtomWidthBins = 0.6;
constexpr double kHarmonicLimit = 0.45; // of the decimated rate

// Harmonic amplitude ratio per overtone model; single-precision constants as the models were
// tuned with them.
constexpr float kRatiosClean[Analyzer::kNumModels] = { 0.65f, 0.78f, 0.88f };
constexpr float kRatiosDistorted[Analyzer::kNumModels] = { 0.78f, 0.86f, 0.92f };
constexpr float kInharmonicity = 1.0e-4f;

// Note decomposition
constexpr int kIterations = 60;
constexpr float kSparsity = 0.03f;
constexpr float kWarmStartDecay = 0.7f;

// Note features
constexpr float kChromaFloor = 0.06f;
constexpr float kChromaExponent = 0.7f;
constexpr float kLowestNoteLevel = 0.28f;
constexpr int kAttackLowRegister = 24; // note levels below C4 spread into their neighbours after an attack
// Through the short window read after an attack, a low string spreads into both its
// neighbours (an open G's G2 at 1.0 with F#2 at 0.49 and G#2 at 0.42): the F# made Gmaj7, or the
// lowest note F#2. There a note below C4 less than 1/kStrumWindowSpreadRatio as loud as a neighbour
// is taken for that spread. Measured (live, progressions of recorded strums, guitars 1 / 2 / 3):
// chords shown per chord played 1.23 / 1.05 / 1.12 -> 1.15 / 1.00 / 1.08, wrong chords a minute
// 4.1 / 1.3 / 2.5 -> 4.1 / 0.9 / 2.2, seg 0.895 -> 0.910, live majmin 0.908 -> 0.909, change
// latency median 59 -> 56 ms; single strums: wrong first chord 5.0 -> 4.9 %; rendered live
// majmin higher on all eight sets (dev 0.9142 -> 0.9143, dev-77 0.9044 -> 0.9063), seg on seven
// (one -0.0004). A strict local maximum (a ratio of 1) took the G3 of an Em for G#3's spread
// (Em as E): majmin 0.907, 2.9 wrong chords a minute; at 3, 2.6. With "Schnell", whose every
// frame reads the short window, guitar 1 got 8.0 wrong chords a minute against 6.4.
constexpr float kStrumWindowSpreadRatio = 2.0f;
constexpr float kBassDecay = 0.85f;
constexpr float kBassGain = 0.15f;
constexpr float kBassThreshold = 0.35f;

// Partials the atoms underestimate on recorded guitars. A strummed low string's 3rd partial
// (19 semitones up) is often as loud as its fundamental, and the decomposition leaves the rest of
// it as a note: the fifth's partial then reads as a ninth (G4 over the C3 of an F grip: F read
// as Fadd9; B4 over E3 in A, F#4 over B2 in E and G: add9 and maj7). Such a note counts only when
// another note of its pitch class, one that is no such partial, witnesses it. The bass's partial
// is the chord's fifth and always counts. A note is taken for a partial when the lower note is at
// least 1/kPartialRatio as loud. Measured on the recorded strums (tools/eval/guitars): exact
// triad offline 0.960 -> 0.975 (guitar 1 0.941 -> 0.975, guitar 2 0.979 -> 0.975), F -> Fadd9
// 7 -> 0; rendered development corpus offline majmin 0.953 -> 0.951, tetrads 0.727 -> 0.729,
// triads 0.795 -> 0.793. A ratio of 1.0 leaves two F strums as Fadd9, 1.5 to 2.0 measure the
// same, 3.0 costs rendered tetrads 0.005. Without sparing the bass, E, C and Bm strums whose
// fifth sounds mostly as the root's partial became single notes (guitar 2 0.979 -> 0.963).
constexpr int kThirdPartial = 19;
constexpr float kPartialRatio = 1.5f;
// In the attack window the strings of a strum come in one after another, and before the string
// with the minor third has sounded, the 5th partial of the root (28 semitones up: C#5 over A2,
// G#4 over E2, F#5 over D3) is the only third there: Am, Em and Dm were first shown as major.
// There the 5th partial needs a witness too, and the bass's partials are spared no more.
// Measured: wrong first chord 20.1 -> 18.7 % of the strums, median first chord 63 -> 70 ms after
// the strum (guitar 1 25.3 -> 24.9 %, 83 -> 79 ms; guitar 2 15.0 -> 12.5 %, 50 -> 60 ms); the
// strums' exact triad and the rendered corpus unchanged offline. Applied everywhere, the 5th
// partial's rule costs rendered majmin 0.009 offline (thirds voiced two octaves over the bass).
// The same third an octave higher, the root's 10th partial (40 semitones up: C#6 over A2, F#6
// over D3), rings as strongly on some guitars and is no witness either: it read Am as A before
// the B string's C had come in. Measured (live): wrong first chord 7.9 -> 7.4 % (guitars 1 / 2 /
// 3: 8.0 / 6.7 / 9.2 -> 8.0 / 6.7 / 7.5 %), median first chord 50 -> 53 ms; progressions wrong
// chords a minute 2.9 -> 2.8 (guitar 3 2.7 -> 2.5), latency unchanged; rendered live within
// +0.0002, offline unchanged.
constexpr int kFifthPartial = 28;
constexpr int kTenthPartial = 40;

/** Whether the note is no more than its semitone neighbour's spread: a neighbour is louder than
    `ratio` times the note. */
bool spreadFromNeighbour (const float* level, int i, float ratio) noexcept
{
    return (i > 0 && level[i - 1] > ratio * level[i]) || level[i + 1] > ratio * level[i];
}

/** Marks the notes above the floor that may be only a partial of a lower note: its 3rd partial
    (`thirds`; a note of `bassClass`'s always counts, -1: none spared) and its 5th and 10th
    (`higher`). `witnessed` gets the pitch classes of the notes above the floor that are none. */
void markPartials (const float* level, float floorLevel, int bassClass, bool thirds, bool higher,
                   bool (&partial)[Analyzer::kNumNoteLevels], bool (&witnessed)[12]) noexcept
{
    for (int i = 0; i < Analyzer::kNumNoteLevels; ++i)
    {
        if (! (level[i] > floorLevel))
            continue;

        const int third = i - kThirdPartial;
        const int fifth = i - kFifthPartial;
        const int tenth = i - kTenthPartial;
        partial[i] = (thirds && third >= 0 && third % 12 != bassClass && kPartialRatio * level[third] >= level[i])
                     || (higher && fifth >= 0 && kPartialRatio * level[fifth] >= level[i])
                     || (higher && tenth >= 0 && kPartialRatio * level[tenth] >= level[i]);

        if (! partial[i])
            witnessed[i % 12] = true;
    }
}

/** Sets to the floor every note that may be only the 3rd partial of a lower note (in an attack
    also the 5th or the 10th) and whose pitch class no other note above the floor witnesses. The
    3rd partial of a note of `bassClass` (-1: none spared) always counts. */
void dropUnwitnessedPartials (float* level, float floorLevel, int bassClass, bool attack) noexcept
{
    bool partial[Analyzer::kNumNoteLevels] {};
    bool witnessed[12] {};
    markPartials (level, floorLevel, bassClass, true, attack, partial, witnessed);

    for (int i = 0; i < Analyzer::kNumNoteLevels; ++i)
        if (partial[i] && ! witnessed[i % 12])
            level[i] = floorLevel;
}

/** The pitch classes heard only as the 5th or 10th partial of a lower note, no other note
    witnessing them (a bit per pitch class). */
uint32_t partialOnlyClasses (const float* level, float floorLevel) noexcept
{
    bool partial[Analyzer::kNumNoteLevels] {};
    bool witnessed[12] {};
    markPartials (level, floorLevel, -1, false, true, partial, witnessed);
    uint32_t classes = 0;

    for (int i = 0; i < Analyzer::kNumNoteLevels; ++i)
        if (partial[i] && ! witnessed[i % 12])
            classes |= 1u << (i % 12);

    return classes;
}

// The body of an acoustic guitar rings at its own resonances when a strum hits it (on the two
// recorded guitars near F#2-G#2 and F#3-G#3 in the first frames, then gone), and the
// decomposition takes them for low notes: F#3 under an E grip makes Eadd9, F#2 under Dm makes
// D/F#. A string has partials, a resonance hardly any: in the attack window a low note whose
// 2nd and 3rd partials (in the whitened pitch spectrum) stay below kPureToneRatio of its
// fundamental is no note. Measured on the recorded strums: wrong first chord 18.7 -> 17.0 %
// (guitar 1 24.9 -> 22.4 %, guitar 2 12.5 -> 11.7 %), median first chord 70 ms (guitar 1 79 ->
// 89 ms, guitar 2 60 ms); exact triad offline 0.975 -> 0.977; rendered unchanged offline, live
// majmin 0.889 -> 0.890. At 0.1: 17.4 % and exact 0.975; at 0.4: 16.8 % but 83 ms.
constexpr float kPureToneRatio = 0.25f;
constexpr int kBinsPerSemitone = 3; // of the pitch spectrum

bool soundsPure (const Analyzer& a, int note) noexcept
{
    const float* spectrum = a.whitened.data();
    const int fundamental = kBinsPerSemitone * (36 + note - a.lowNote) + 1; // pitch bin of the note's fundamental

    auto peak = [&] (int bin) noexcept {
        float m = 0.0f;

        for (int k = std::max (0, bin - 1); k <= std::min (a.numBins - 1, bin + 1); ++k)
            m = std::max (m, spectrum[k]);

        return m;
    };

    const int second = fundamental + kBinsPerSemitone * 12;
    const int third = fundamental + kBinsPerSemitone * kThirdPartial;
    const float level = kPureToneRatio * peak (fundamental);
    return second + 1 < a.numBins && peak (second) < level && (third + 1 >= a.numBins || peak (third) < level);
}
} // namespace

void prepareNotes (Analyzer& a)
{
    a.prepareDictionaries();
    std::fill (std::begin (a.noteLevel), std::end (a.noteLevel), 0.0f);
    std::fill (std::begin (a.activation), std::end (a.activation), 0.0f);
    std::fill (std::begin (a.bassProfile), std::end (a.bassProfile), 0.0f);
}

void clearNotes (Analyzer& a) noexcept
{
    std::fill (std::begin (a.noteLevel), std::end (a.noteLevel), 0.0f);
    std::fill (std::begin (a.activation), std::end (a.activation), 0.0f);
    a.explainedShare = 0.0f;
}

int Analyzer::dictionaryModelOf (Instrument instrument) noexcept
{
    if (instrument == Instrument::distortedElectric)
        return 1;

    return instrument == Instrument::otherInstrument ? 2 : 0;
}

void Analyzer::prepareDictionaries()
{
    // A representative instrument of each model.
    constexpr Instrument representatives[kNumDictionaryModels] = { Instrument::acousticGuitar,
                                                                   Instrument::distortedElectric,
                                                                   Instrument::otherInstrument };
    const auto current = settings.instrument;
    activeModel = -1;

    for (int m = 0; m < kNumDictionaryModels; ++m)
    {
        dictionary.assign ((size_t) std::max (0, numBins) * kNumAtoms, 0.0f);
        gram.assign ((size_t) kNumAtoms * kNumAtoms, 0.0f);
        gramPanels.assign ((size_t) vec::kGramPanelsSize + kGramPanelSlack, 0.0f);
        settings.instrument = representatives[m];
        buildDictionary();

        auto& model = preparedModels[m];
        model.dictionary = std::move (dictionary);
        model.gram = std::move (gram);
        model.gramPanels = std::move (gramPanels);
        dictionary.clear();
        gram.clear();
        gramPanels.clear();
    }

    settings.instrument = current;
    selectDictionary();
}

void Analyzer::selectDictionary() noexcept
{
    const int wanted = dictionaryModelOf (settings.instrument);

    if (wanted == activeModel || preparedModels[wanted].gram.empty())
        return;

    auto swapWith = [this] (DictionaryModel& model) noexcept {
        std::swap (dictionary, model.dictionary);
        std::swap (gram, model.gram);
        std::swap (gramPanels, model.gramPanels);
    };

    if (activeModel >= 0)
        swapWith (preparedModels[activeModel]);

    swapWith (preparedModels[wanted]);
    activeModel = wanted;
}

void Analyzer::buildDictionary()
{
    if (activeModel >= 0)
        selectDictionary();

    if (numBins < 1 || dictionary.size() < (size_t) numBins * kNumAtoms || gram.size() < (size_t) kNumAtoms * kNumAtoms
        || gramPanels.size() < (size_t) vec::kGramPanelsSize + kGramPanelSlack)
        return;

    const double b = settings.instrument == Instrument::otherInstrument ? 0.0 : (double) kInharmonicity;
    const float* ratios = settings.instrument == Instrument::distortedElectric ? kRatiosDistorted : kRatiosClean;
    const double fmax = kHarmonicLimit * decimatedRate;

    std::fill (dictionary.begin(), dictionary.end(), 0.0f);
    float* dict = dictionary.data();

    // Rows that may hold non-zero values per atom; the Gram sums skip the rest (adding the zero
    // products would not change them).
    int firstRow[kNumAtoms];
    int lastRow[kNumAtoms];

    for (int i = 0; i < kNumNoteLevels; ++i)
    {
        const double f0 = 440.0 * std::pow (2.0, (i - 33) / 12.0);

        for (int m = 0; m < kNumModels; ++m)
        {
            const int a = kNumModels * i + m;
            const double ratio = (double) ratios[m];
            double amplitude = 1.0;
            firstRow[a] = numBins;
            lastRow[a] = -1;

            for (int h = 1; h <= kMaxHarmonics; ++h)
            {
                const double f = h * f0 * std::sqrt (1.0 + b * h * h);

                if (f > fmax)
                    break;

                const double v = 3.0 * (12.0 * std::log2 (f / 440.0) + 69 - lowNote) + 1.0;
                const int kFirst = std::max (0, (int) std::floor (v - 2.0));
                const int kLast = std::min (numBins - 1, (int) std::ceil (v + 2.0));

                for (int k = kFirst; k <= kLast; ++k)
                {
                    const double z = (k - v) / kAtomWidthBins;
                    dict[(size_t) k * kNumAtoms + (size_t) a] += (float) (std::exp (-0.5 * z * z) * amplitude);
                }

                if (kFirst <= kLast)
                {
                    firstRow[a] = std::min (firstRow[a], kFirst);
                    lastRow[a] = std::max (lastRow[a], kLast);
                }

                amplitude *= ratio;
            }

            double s = 0.0;

            for (int k = firstRow[a]; k <= lastRow[a]; ++k)
            {
                const double x = dict[(size_t) k * kNumAtoms + (size_t) a];
                s += x * x;
            }

            const auto scale = (float) (s > 0.0 ? 1.0 / std::sqrt (s) : 0.0);

            for (int k = firstRow[a]; k <= lastRow[a]; ++k)
                dict[(size_t) k * kNumAtoms + (size_t) a] *= scale;
        }
    }

    // The Gram matrix is symmetric and each product is commutative, so the mirrored entry is the
    // very same sum.
    for (int j = 0; j < kNumAtoms; ++j)
    {
        for (int k = j; k < kNumAtoms; ++k)
        {
            double sum = 0.0;
            const int from = std::max (firstRow[j], firstRow[k]);
            const int to = std::min (lastRow[j], lastRow[k]);

            for (int row = from; row <= to; ++row)
            {
                const float* r = dict + (size_t) row * kNumAtoms;
                sum += (double) r[k] * (double) r[j];
            }

            gram[(size_t) j * kNumAtoms + (size_t) k] = (float) sum;
            gram[(size_t) k * kNumAtoms + (size_t) j] = (float) sum;
        }
    }

    vec::makeGramPanels (gram.data(), gramPanelsStart());
}

void decomposeNotes (Analyzer& a) noexcept
{
    constexpr int atoms = Analyzer::kNumAtoms;
    float correlation[atoms] {};
    const float* dict = a.dictionary.data();
    const float* whitened = a.whitened.data();
    double energy = 0.0; // of the bins the fit sees, for the explained share

    // Row by row so that the inner loop runs over contiguous atoms; each correlation still sums
    // its terms in pitch-bin order.
    for (int k = 0; k < a.numBins; ++k)
    {
        const float w = whitened[k];

        if (w > 0.0f)
        {
            energy += (double) w * (double) w;
            const float* row = dict + (size_t) k * atoms;

            for (int i = 0; i < atoms; ++i)
                correlation[i] += w * row[i];
        }
    }

    float largest = 0.0f;

    for (float c : correlation)
        largest = std::max (largest, c);

    float* activation = a.activation;

    if (largest <= 0.0f)
    {
        std::fill (std::begin (a.noteLevel), std::end (a.noteLevel), 0.0f);
        std::fill (activation, activation + atoms, 0.0f);
        a.explainedShare = 0.0f;
        return;
    }

    const float lambda = kSparsity * largest;
    const float* gram = a.gramPanelsStart();
    static_assert (vec::kAtoms == atoms);

    for (int i = 0; i < atoms; ++i)
        activation[i] = std::max (lambda, kWarmStartDecay * activation[i]);

    float product[vec::kPaddedAtoms];

    for (int iteration = 0; iteration < kIterations; ++iteration)
    {
        vec::gramProduct (gram, activation, product);

        for (int i = 0; i < atoms; ++i)
            activation[i] = activation[i] * correlation[i] / (product[i] + lambda + 1.0e-12f);
    }

    for (int i = 0; i < Analyzer::kNumNoteLevels; ++i)
        a.noteLevel[i] = activation[3 * i] + activation[3 * i + 1] + activation[3 * i + 2];

    // |w - D h|^2 = |w|^2 - 2 h.(D^T w) + h.(G h), over the bins the fit sees (w > 0).
    vec::gramProduct (gram, activation, product);
    double fitted = 0.0;

    for (int i = 0; i < atoms; ++i)
        fitted += (double) activation[i] * (2.0 * (double) correlation[i] - (double) product[i]);

    a.explainedShare = energy > 0.0 ? (float) std::clamp (fitted / energy, 0.0, 1.0) : 0.0f;
}

bool computeNoteFeatures (Analyzer& a, AnalysisFrame& frame, bool strumWindow) noexcept
{
    float largest = 0.0f;

    for (float level : a.noteLevel)
        largest = std::max (largest, level);

    std::fill (std::begin (frame.chroma), std::end (frame.chroma), 0.0f);

    if (largest > 0.0f)
    {
        frame.lowestNote = -1;

        const auto spread = [&a, strumWindow] (int i) noexcept {
            return strumWindow && i < kAttackLowRegister && spreadFromNeighbour (a.noteLevel, i, kStrumWindowSpreadRatio);
        };

        for (int i = 0; i < Analyzer::kNumNoteLevels; ++i)
        {
            if (a.noteLevel[i] >= kLowestNoteLevel * largest && ! spread (i))
            {
                frame.lowestNote = 36 + i;
                break;
            }
        }

        const float floorLevel = kChromaFloor * largest;
        a.partialOnlyClasses = partialOnlyClasses (a.noteLevel, floorLevel);
        float heard[Analyzer::kNumNoteLevels];
        std::copy (std::begin (a.noteLevel), std::end (a.noteLevel), heard);

        for (int i = 0; i < kAttackLowRegister; ++i)
            if (spread (i))
                heard[i] = 0.0f;
        dropUnwitnessedPartials (heard, floorLevel, frame.lowestNote >= 0 ? frame.lowestNote % 12 : -1, false);

        for (int i = 0; i < Analyzer::kNumNoteLevels; ++i)
        {
            const float weight = i < 32 ? 1.0f : std::max (0.15f, 1.0f - (float) (i - 31) / 14.0f);
            frame.chroma[i % 12] += weight * std::pow (std::max (0.0f, heard[i] - floorLevel), kChromaExponent);
        }

        float sum = 0.0f;

        for (float c : frame.chroma)
            sum += c;

        if (sum > 0.0f)
            for (auto& c : frame.chroma)
                c /= sum;

        for (int i = 0; i < Analyzer::kNumNoteLevels; ++i)
            frame.notes[i] = a.noteLevel[i] / largest;

        for (auto& b : a.bassProfile)
            b *= kBassDecay;

        a.bassProfile[frame.lowestNote % 12] += kBassGain;
    }
    else
    {
        frame.lowestNote = -1;
        a.partialOnlyClasses = 0;
        std::fill (std::begin (frame.notes), std::end (frame.notes), 0.0f);

        for (auto& b : a.bassProfile)
            b *= kBassDecay;
    }

    int best = 0;

    for (int p = 1; p < 12; ++p)
        if (a.bassProfile[p] > a.bassProfile[best])
            best = p;

    frame.bassPitchClass = a.bassProfile[best] > kBassThreshold ? best : -1;
    return largest > 0.0f;
}

bool attackNoteFeatures (const Analyzer& a, const AnalysisFrame& frame, float chroma[12], int& lowestNote, bool outOfSilence) noexcept
{
    const float* notes = frame.notes;
    float levels[Analyzer::kNumNoteLevels];

    for (int i = 0; i < Analyzer::kNumNoteLevels; ++i)
    {
        levels[i] = notes[i];

        if (outOfSilence && i < kAttackLowRegister && spreadFromNeighbour (notes, i, 1.0f))
            levels[i] = 0.0f;

        if (i < kAttackLowRegister && levels[i] > 0.0f && soundsPure (a, i))
            levels[i] = 0.0f;
    }

    const int sparedBass = outOfSilence || frame.lowestNote < 0 ? -1 : frame.lowestNote % 12;
    dropUnwitnessedPartials (levels, kChromaFloor, sparedBass, outOfSilence);
    float profile[12] {};
    float sum = 0.0f;
    int lowest = -1;

    for (int i = 0; i < Analyzer::kNumNoteLevels; ++i)
    {
        const float level = levels[i];

        if (lowest < 0 && level >= kLowestNoteLevel)
            lowest = 36 + i;

        const float weight = i < 32 ? 1.0f : std::max (0.15f, 1.0f - (float) (i - 31) / 14.0f);
        const float c = weight * std::pow (std::max (0.0f, level - kChromaFloor), kChromaExponent);
        profile[i % 12] += c;
        sum += c;
    }

    if (! (sum > 0.0f))
        return false;

    for (int p = 0; p < 12; ++p)
        chroma[p] = profile[p] / sum;

    lowestNote = lowest;
    return true;
}

} // namespace chord
