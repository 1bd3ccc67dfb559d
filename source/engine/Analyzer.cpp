/*
 * Builds the tables the chord analysis reads: the projection from FFT bins to pitch bins, the note
 * atoms with their Gram matrix, the decimation filter, the chord and bass templates, and the
 * analysis window. The pitch-bin and atom builders share one pitch scale, three bins per semitone
 * with bin 1 at lowNote, so a change to it must be made in both. decimatedRate, lowNote and
 * numBins have to be set before either runs. prepareDictionaries builds one dictionary per model
 * ahead of time, and selectDictionary later swaps the wanted one in.
 */
#include "engine/Analyzer.h"

#include "engine/VectorKernels.h"

#include "theory/Chords.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace chord
{
namespace
{
constexpr double kPi = 3.141592653589793238462643383279502884;

// Half the width of a pitch bin relative to its centre: 2^(1/36) - 1.
constexpr double kHalfPitchBin = 0.019440643702144822;

constexpr int kMaxHarmonics = 18;
constexpr double kAtomWidthBins = 0.6;
constexpr double kHarmonicLimit = 0.45; // of the decimated rate

// Harmonic amplitude ratio per overtone model; single-precision constants as the models were
// tuned with them.
constexpr float kRatiosClean[Analyzer::kNumModels] = { 0.65f, 0.78f, 0.88f };
constexpr float kRatiosDistorted[Analyzer::kNumModels] = { 0.78f, 0.86f, 0.92f };
// Stretches harmonic h by sqrt(1 + b h^2), as in a stiff string: the 18th lands about 28 cents
// sharp.
constexpr float kInharmonicity = 1.0e-4f;
constexpr int kDistortedGuitar = 2;
constexpr int kOtherInstrument = 3;

// Chord templates: probability of each pitch class outside the chord, and the tone weights.
constexpr double kOutsideChroma = 0.012;
constexpr double kRootWeight = 1.15;
constexpr double kFifthWeight = 0.9;

// Bass templates: probability mass of the root, the other chord tones and the rest.
constexpr double kBassRootSingle = 0.92;
constexpr double kBassOutsideSingle = 0.08;
constexpr double kBassRoot = 0.66;
constexpr double kBassOtherTones = 0.27;
constexpr double kBassOutside = 0.07;

int countBits (uint32_t mask) noexcept
{
    // Each round clears the lowest set bit, so a mask with bits 0, 4 and 7 takes three rounds.
    int n = 0;

    for (; mask != 0; mask &= mask - 1)
        ++n;

    return n;
}
} // namespace

Analyzer::~Analyzer() = default;

// Stores the projection as sparse rows: the weights of pitch bin i lie from rowStart[i] up to
// rowStart[i + 1] and apply to consecutive FFT bins from startBin[i]. The extra last entry of
// rowStart closes the final row. A row whose range falls outside the spectrum stays empty.
void Analyzer::buildKernel (Kernel& kernel, int fftSize)
{
    const auto bins = (size_t) std::max (0, numBins);
    kernel.startBin.assign (bins, 0);
    kernel.rowStart.assign (bins + 1, 0);
    kernel.weights.clear();

    const double binHz = decimatedRate / fftSize;
    const int maxBin = fftSize / 2 - 1;

    for (size_t i = 0; i < bins; ++i)
    {
        const double c = 440.0 * std::pow (2.0, ((double) ((int) i - 1) / 3.0 + lowNote - 69) / 12.0);
        // The triangle reaches at least one FFT bin to each side. At low pitches a third of a
        // semitone is narrower than the bin spacing, and a row could otherwise catch no FFT bin.
        const double d = std::max (binHz, c * kHalfPitchBin);
        const int first = std::max (1, (int) std::ceil ((c - d) / binHz));
        const int last = std::min (maxBin, (int) std::floor ((c + d) / binHz));

        kernel.startBin[i] = first;
        kernel.rowStart[i] = (int) kernel.weights.size();

        for (int j = first; j <= last; ++j)
            kernel.weights.push_back ((float) std::max (0.0, 1.0 - std::abs (j * binHz - c) / d));
    }

    kernel.rowStart[bins] = (int) kernel.weights.size();
}

// Values other than the two named ones fall to model 0, so the result is a valid slot index for
// any input.
int Analyzer::dictionaryModelOf (int instrument) noexcept
{
    if (instrument == kDistortedGuitar)
        return 1;

    return instrument == kOtherInstrument ? 2 : 0;
}

void Analyzer::prepareDictionaries()
{
    // A representative instrument of each model.
    constexpr int representatives[kNumDictionaryModels] = { 0, kDistortedGuitar, kOtherInstrument };
    const int current = instrument;
    // With no active model, buildDictionary skips its selection step and writes into the vectors
    // sized in this loop.
    activeModel = -1;

    for (int m = 0; m < kNumDictionaryModels; ++m)
    {
        dictionary.assign ((size_t) std::max (0, numBins) * kNumAtoms, 0.0f);
        gram.assign ((size_t) kNumAtoms * kNumAtoms, 0.0f);
        gramPanels.assign ((size_t) vec::kGramPanelsSize, 0.0f);
        instrument = representatives[m];
        buildDictionary();

        auto& model = preparedModels[m];
        model.dictionary = std::move (dictionary);
        model.gram = std::move (gram);
        model.gramPanels = std::move (gramPanels);
        // The live vectors end up empty, and the first selection swaps these empty vectors into
        // the slot it takes its model from.
        dictionary.clear();
        gram.clear();
        gramPanels.clear();
    }

    instrument = current;
    selectDictionary();
}

void Analyzer::selectDictionary() noexcept
{
    const int wanted = dictionaryModelOf (instrument);

    // The active model's own slot is empty, so swapping it again would lose the live tables. An
    // empty gram in another slot means that nothing was prepared yet.
    if (wanted == activeModel || preparedModels[wanted].gram.empty())
        return;

    auto swapWith = [this] (DictionaryModel& model) noexcept
    {
        std::swap (dictionary, model.dictionary);
        std::swap (gram, model.gram);
        std::swap (gramPanels, model.gramPanels);
    };

    // The live tables go back to their slot before the wanted ones come in. Going from model 0 to
    // 2, the first swap refills slot 0 and leaves the live vectors empty; the second loads model 2
    // and leaves slot 2 empty.
    if (activeModel >= 0)
        swapWith (preparedModels[activeModel]);

    swapWith (preparedModels[wanted]);
    activeModel = wanted;
}

void Analyzer::buildDictionary()
{
    // Selecting first makes the rebuild overwrite the tables of the current instrument's model and
    // not those of the previous one.
    if (activeModel >= 0)
        selectDictionary();

    if (numBins < 1 || dictionary.size() < (size_t) numBins * kNumAtoms || gram.size() < (size_t) kNumAtoms * kNumAtoms
        || gramPanels.size() < (size_t) vec::kGramPanelsSize)
        return;

    const double b = instrument == kOtherInstrument ? 0.0 : (double) kInharmonicity;
    const float* ratios = instrument == kDistortedGuitar ? kRatiosDistorted : kRatiosClean;
    const double fmax = kHarmonicLimit * decimatedRate;

    std::fill (dictionary.begin(), dictionary.end(), 0.0f);
    float* dict = dictionary.data();

    // Rows that may hold non-zero values per atom; the Gram sums skip the rest (adding the zero
    // products would not change them).
    int firstRow[kNumAtoms];
    int lastRow[kNumAtoms];

    for (int i = 0; i < kNumNoteLevels; ++i)
    {
        // Level 0 is MIDI 36 and level 33 is A4 at 440 Hz.
        const double f0 = 440.0 * std::pow (2.0, (i - 33) / 12.0);

        for (int m = 0; m < kNumModels; ++m)
        {
            const int a = kNumModels * i + m;
            const double ratio = (double) ratios[m];
            double amplitude = 1.0;
            // Starts as an empty range. An atom with no harmonic inside the pitch bins keeps it,
            // so the loops below skip it and its scale becomes 0 without a division by zero.
            firstRow[a] = numBins;
            lastRow[a] = -1;

            for (int h = 1; h <= kMaxHarmonics; ++h)
            {
                const double f = h * f0 * std::sqrt (1.0 + b * h * h);

                if (f > fmax)
                    break;

                // The inverse of the centre formula in buildKernel, giving a fractional bin: with
                // lowNote 35, 440 Hz falls on 3 * 34 + 1 = 103. The Gaussian around it is cut
                // about two bins out, where it has dropped to roughly 0.004.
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

            // Atoms get unit length, so the Gram diagonal is 1 up to rounding, and notes with many
            // harmonics in range are not favoured over those with few.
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

    // The panels are a copy of gram in another layout, so they have to be remade after its last
    // entry is written.
    vec::makeGramPanels (gram.data(), gramPanels.data());
}

// Designs a low-pass as a sinc under a Blackman window, with its cutoff at 0.45 of the decimated
// rate. A decimation of 2 gives 49 taps and a cutoff of 0.225 of the input rate; below 2 a single
// unit tap passes the signal through.
std::vector<float> makeDecimationFilter (int decimation)
{
    if (decimation < 2)
        return { 1.0f };

    const int taps = 24 * decimation + 1;
    const double fc = 0.45 / decimation;
    const double m = taps - 1;
    std::vector<float> result ((size_t) taps);
    double sum = 0.0;

    for (int i = 0; i < taps; ++i)
    {
        const double u = i - m / 2.0;
        // The centre tap takes the sinc's limit, as the formula would divide zero by zero there.
        // taps - 1 is even, so u hits zero exactly.
        const double h = u == 0.0 ? 2.0 * fc : std::sin (2.0 * kPi * fc * u) / (kPi * u);
        const double w = 0.42 - 0.5 * std::cos (2.0 * kPi * i / m) + 0.08 * std::cos (4.0 * kPi * i / m);
        result[(size_t) i] = (float) (h * w);
        sum += h * w;
    }

    // Dividing by the sum gives a gain of 1 at DC, so decimation keeps the level.
    for (auto& tap : result)
        tap = (float) (tap / sum);

    return result;
}

void buildTemplates (Analyzer& analyzer)
{
    for (int e = 0; e < Analyzer::kNumChordIndices; ++e)
    {
        const int root = e / kNumQualities;
        const uint32_t mask = kQualities[(size_t) (e % kNumQualities)].intervals;
        const int n = countBits (mask);

        double weightSum = 0.0;

        for (int k = 0; k < 12; ++k)
            if ((mask >> k) & 1u)
                weightSum += k == 0 ? kRootWeight : (k == 7 ? kFifthWeight : 1.0);

        // Makes the twelve probabilities add up to 1. For a triad 1 - 9 * 0.012 = 0.892 is left
        // for its tones, and with a major or minor triad's weight sum of 3.05 the root gets about
        // 0.336.
        const double toneMass = 1.0 - kOutsideChroma * (12 - n);

        for (int k = 0; k < 12; ++k)
        {
            const int pc = (root + k) % 12;
            const bool inChord = ((mask >> k) & 1u) != 0;

            if (inChord)
            {
                const double weight = k == 0 ? kRootWeight : (k == 7 ? kFifthWeight : 1.0);
                analyzer.chordTemplates[e][pc] = (float) std::log (toneMass * weight / weightSum);
            }
            else
            {
                analyzer.chordTemplates[e][pc] = (float) std::log (kOutsideChroma);
            }

            double bass;

            // These also add up to 1: a triad has 0.66 on the root, 0.135 on each other tone and
            // 0.07 / 9 on each pitch class outside. Dividing by n - 1 relies on the root being in
            // the mask.
            if (k == 0)
                bass = n == 1 ? kBassRootSingle : kBassRoot;
            else if (inChord)
                bass = kBassOtherTones / (n - 1);
            else
                bass = n == 1 ? kBassOutsideSingle / 11.0 : kBassOutside / (12 - n);

            analyzer.bassTemplates[e][pc] = (float) std::log (bass);
        }
    }

    // Lists for each chord those that contain all its notes and more, as Gmaj7 does for G;
    // smoothChords uses the lists to damp moves into the smaller chord. Chords with equal note
    // sets are left out of each other's lists.
    for (int e = 0; e < Analyzer::kNumChordIndices; ++e)
    {
        auto& list = analyzer.supersets[e];
        list.clear();
        const uint32_t set = pitchClassSet (e);

        for (int j = 0; j < Analyzer::kNumChordIndices; ++j)
        {
            const uint32_t other = pitchClassSet (j);

            if (j != e && set != other && (set & other) == set)
                list.push_back ((short) j);
        }
    }
}

// Writes a Hann window of period n, followed by zeros up to the long frame, so both modes use the
// same buffer size. The sum comes to about n / 2, 2048 for the long frame and 1024 for the short
// one. A buffer that is too small leaves windowSum and builtFast as they were.
void buildWindow (Analyzer& analyzer) noexcept
{
    if (analyzer.window.size() < (size_t) Analyzer::kLongFrame)
        return;

    const int n = analyzer.fast ? Analyzer::kShortFrame : Analyzer::kLongFrame;
    double sum = 0.0;

    for (int i = 0; i < Analyzer::kLongFrame; ++i)
    {
        const float w = i < n ? (float) (0.5 - 0.5 * std::cos (2.0 * kPi * i / n)) : 0.0f;
        analyzer.window[(size_t) i] = w;

        if (i < n)
            sum += w;
    }

    analyzer.windowSum = sum;
    analyzer.builtFast = analyzer.fast ? 1 : 0;
}

} // namespace chord
