/*
 * Turns one FFT frame into a spectrum with three bins per semitone, corrects its tuning and
 * flattens it against its surroundings. Everything passes through buffers held by the Analyzer:
 * computePitchSpectrum fills binEnergy, updateTuning reads that to yield an offset in semitones,
 * shiftSpectrum resamples it into tunedEnergy, and whitenSpectrum writes whitened. Each stage
 * needs the previous one's result for the same frame. preparePitchBins must run first, and again
 * if numBins, lowNote or decimatedRate changes.
 */
#include "engine/PitchBins.h"

#include <algorithm>
#include <cmath>

namespace chord
{
namespace
{
// Half the width of a pitch bin relative to its centre: 2^(1/36) - 1.
constexpr double kHalfPitchBin = 0.019440643702144822;

// Tuning
constexpr double kTuningDecay = 0.997;
constexpr double kCosThird = -0.49999999999999983; // cos(2π/3)
constexpr double kSinThird = 0.8660254037844387;   // sin(2π/3)
constexpr double kTwoPi = 6.283185307179586476925286766559;

// Whitening
constexpr int kWhitenReach = 18;
constexpr float kSpreadFloor = 0.02f;
constexpr float kWhitenExponent = 0.8f;
} // namespace

void preparePitchBins (Analyzer& a)
{
    a.buildKernel (a.kernels[0], Analyzer::kLongFrame);
    a.buildKernel (a.kernels[1], Analyzer::kShortFrame);
    a.ffts[0].prepare (12);
    a.ffts[1].prepare (11);

    const auto bins = (size_t) a.numBins;
    a.binEnergy.assign (bins, 0.0f);
    a.tunedEnergy.assign (bins, 0.0f);
    a.whitened.assign (bins, 0.0f);
    a.prefixSum.assign (bins + 1, 0.0);
    a.prefixSquares.assign (bins + 1, 0.0);
    std::fill (std::begin (a.tuningAccumulators), std::end (a.tuningAccumulators), 0.0);
}

// Stores one triangular filter per pitch bin, packed end to end, with row i spanning rowStart[i]
// to rowStart[i + 1]. Bin 1 is centred on lowNote, so i % 3 gives 0 for a third of a semitone
// flat, 1 for in tune and 2 for sharp.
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
        // Low notes are narrower than the FFT spacing, so the half-width never drops below binHz.
        // With binHz = 2, 440 Hz gets d = 8.55 and FFT bins 216 to 224, while 55 Hz gets d = 2 and
        // bins 27 to 28.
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

float computePitchSpectrum (Analyzer& a, int kernelIndex) noexcept
{
    float maxBin = 0.0f;

    if (a.numBins < 1)
        return maxBin;

    // Only the non-negative frequencies are ever read by the kernels.
    a.ffts[kernelIndex].magnitudes (a.fftBuffer.data());

    const auto& kernel = a.kernels[kernelIndex];
    const float* magnitudes = a.fftBuffer.data();
    const float* weights = kernel.weights.data();

    for (int j = 0; j < a.numBins; ++j)
    {
        const int start = kernel.rowStart[(size_t) j];
        const int count = kernel.rowStart[(size_t) j + 1] - start;
        const float* x = magnitudes + kernel.startBin[(size_t) j];
        float sum = 0.0f;

        for (int m = 0; m < count; ++m)
            sum += weights[start + m] * x[m];

        a.binEnergy[(size_t) j] = sum;
        maxBin = std::max (maxBin, sum);
    }

    return maxBin;
}

// maxBin must be positive when aboveGate is true: it is a divisor, and a NaN would stay in the
// accumulators. Frames below the gate leave the accumulators unchanged.
float updateTuning (Analyzer& a, bool aboveGate, float maxBin) noexcept
{
    if (aboveGate)
    {
        double phase[3] {};

        for (int j = 0; j < a.numBins; ++j)
            phase[j % 3] += (double) (a.binEnergy[(size_t) j] / maxBin);

        for (int m = 0; m < 3; ++m)
            a.tuningAccumulators[m] = kTuningDecay * a.tuningAccumulators[m] + phase[m];
    }

    double u = 0.0;

    if (a.settings.tunesAutomatically())
    {
        const double lower = a.tuningAccumulators[0];
        const double centre = a.tuningAccumulators[1];
        const double upper = a.tuningAccumulators[2];
        // The three phases are summed as vectors 120 degrees apart, and the angle gives the
        // offset. Energy only in upper gives f = -0.5, g = -0.866 and u = +1/3 semitone.
        const double f = centre + kCosThird * (lower + upper);
        const double g = kSinThird * (lower - upper);
        const double e = lower + centre + upper;

        if (e > 1.0e-9 && std::hypot (f, g) > 0.001 * e)
            u = -std::atan2 (g, f) / kTwoPi;
    }
    else
    {
        u = 12.0 * std::log2 ((double) a.settings.referenceHz / 440.0);
    }

    // Must precede the clamp, which would let NaN through and turn a reference of 0 Hz into -0.5.
    if (! std::isfinite (u))
        u = 0.0;

    return std::clamp ((float) u, -0.5f, 0.5f);
}

void shiftSpectrum (Analyzer& a, float offsetSemitones) noexcept
{
    const float shift = 3.0f * offsetSemitones;
    const float* energy = a.binEnergy.data();

    for (int j = 0; j < a.numBins; ++j)
    {
        const float p = (float) j + shift;
        // Floor, not truncation, keeps f in 0 to 1 for negative positions: p = -0.25 gives v = -1
        // and f = 0.75, blending silence with energy[0].
        const float vf = std::floor (p);
        const float f = p - vf;
        const int v = (int) vf;
        const float lowerValue = (v >= 0 && v < a.numBins) ? energy[v] : 0.0f;
        const float upperValue = (v >= -1 && v + 1 < a.numBins) ? energy[v + 1] : 0.0f;
        a.tunedEnergy[(size_t) j] = lowerValue + f * (upperValue - lowerValue);
    }
}

void whitenSpectrum (Analyzer& a) noexcept
{
    const int bins = a.numBins;
    const float* tuned = a.tunedEnergy.data();
    double* sums = a.prefixSum.data();
    double* squares = a.prefixSquares.data();
    float* means = a.whitened.data();

    sums[0] = 0.0;
    squares[0] = 0.0;

    for (int j = 0; j < bins; ++j)
    {
        const double x = tuned[j];
        sums[j + 1] = sums[j] + x;
        squares[j + 1] = squares[j] + x * x;
    }

    const int limit = std::min (bins, Analyzer::kMaxWhitenedBins);
    float spread[Analyzer::kMaxWhitenedBins];
    float largestSpread = 0.0f;

    for (int j = 0; j < limit; ++j)
    {
        // The window is half-open, 37 bins wide in the middle and shorter at the edges, hence the
        // division by its actual size n.
        const int lo = j >= kWhitenReach + 1 ? j - kWhitenReach : 0;
        const int hi = std::min (j + kWhitenReach + 1, bins);
        const double n = hi - lo;
        const double mean = (sums[hi] - sums[lo]) / n;
        const double variance = (squares[hi] - squares[lo]) / n - mean * mean;
        // Rounding can push the variance of a flat window slightly below zero.
        spread[j] = (float) std::sqrt (std::max (0.0, variance));
        means[j] = (float) mean;
        largestSpread = std::max (largestSpread, spread[j]);
    }

    // Needs the largest spread of the whole first pass, so means holds local means until the
    // second loop overwrites them.
    const float floor = kSpreadFloor * largestSpread + 1.0e-12f;

    for (int j = 0; j < limit; ++j)
    {
        const float mean = means[j];
        means[j] = tuned[j] > mean ? (tuned[j] - mean) / std::pow (std::max (spread[j], floor), kWhitenExponent)
                                   : 0.0f;
    }

    for (int j = limit; j < bins; ++j)
        means[j] = 0.0f;
}

} // namespace chord
