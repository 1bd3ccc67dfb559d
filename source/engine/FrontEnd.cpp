/*
 * Turns host audio into the windowed frames that the spectrum is computed from. Samples are mixed
 * to mono, low-pass filtered, thinned to a rate near 11 kHz and stored in a ring, from which the
 * newest stretch is copied out at every hop. Filter, ring and hop positions live in the Analyzer
 * and carry over from block to block, so block boundaries leave no gap. The ring and filter must
 * be prepared before decimating, and the window built before a frame is assembled.
 */
#include "engine/FrontEnd.h"

#include <algorithm>
#include <cmath>

namespace chord
{
namespace
{
constexpr double kPi = 3.141592653589793238462643383279502884;
constexpr double kTargetRate = 11025.0;
constexpr int kTapsPerFactor = 24;
constexpr int kLowNote = 35;
constexpr int kHighestNote = 110;
constexpr double kTopPitchFraction = 0.46; // of the decimated rate

/** Faulty hosts or upstream plug-ins may deliver NaN or infinity; one such sample would stay
    in the filter, the ring and every accumulator until the next preparation. Absurdly large
    finite samples would do the same by overflowing the single-precision spectrum, so they are
    limited far above any real signal (+120 dB full scale). */
constexpr float kLargestInput = 1.0e6f;

inline float sanitisedInput (float x) noexcept
{
    return std::isfinite (x) ? std::clamp (x, -kLargestInput, kLargestInput) : 0.0f;
}
} // namespace

void prepareFrontEnd (Analyzer& a, double sampleRate)
{
    a.sampleRate = sampleRate;
    // Rounding down keeps the decimated rate at or above 11025 Hz for any input rate that is:
    // 44100 gives 4 and 11025 Hz, 48000 also gives 4 and 12000 Hz. The small addend keeps a
    // quotient just under a whole number from losing a step.
    a.decimation = std::max (1, (int) std::floor (sampleRate / kTargetRate + 1.0e-6));

    if (a.decimation < 2)
        a.decimation = 1;

    a.firTaps = makeDecimationFilter (a.decimation);
    jassert (a.decimation == 1 || (int) a.firTaps.size() == kTapsPerFactor * a.decimation + 1);
    a.firDelay.assign (2 * a.firTaps.size(), 0.0f);
    a.firWrite = 0;
    a.decimationPhase = 0;
    a.decimatedRate = sampleRate / a.decimation;

    a.ring.assign ((size_t) Analyzer::kRingSize, 0.0f);
    a.ringWrite = 0;
    a.hopCounter = 0;
    a.totalDecimated = 0;

    a.lowNote = kLowNote;

    if (a.decimatedRate > 0.0)
    {
        // Highest MIDI note whose fundamental stays below 0.46 of the decimated rate. At 8000 Hz
        // that is 3680 Hz, or 105.8, so note 105; at 11025 Hz the result of 111 is capped to 110.
        const double top = 69.0 + 12.0 * std::log2 (kTopPitchFraction * a.decimatedRate / 440.0);
        a.highNote = std::min (kHighestNote, (int) std::floor (top));
    }
    else
    {
        // One below the lowest note makes numNotes and numBins 0, and the logarithm of a rate that
        // is not positive is avoided.
        a.highNote = kLowNote - 1;
    }

    a.numNotes = std::max (0, a.highNote - (kLowNote - 1));
    // Three bins per semitone: notes 35 to 110 are 76 notes and 228 bins.
    a.numBins = 3 * a.numNotes;

    a.fftBuffer.assign ((size_t) Analyzer::kFftBufferSize, 0.0f);
    a.window.assign ((size_t) Analyzer::kLongFrame, 0.0f);
}

std::vector<float> makeDecimationFilter (int decimation)
{
    if (decimation < 2)
        return { 1.0f };

    const int taps = kTapsPerFactor * decimation + 1;
    // Cutoff in cycles per input sample, equal to 0.45 of the decimated rate and so just under its
    // Nyquist limit: about 4961 Hz for 44100 Hz and a factor of 4.
    const double fc = 0.45 / decimation;
    const double m = taps - 1;
    std::vector<float> result ((size_t) taps);
    double sum = 0.0;

    for (int i = 0; i < taps; ++i)
    {
        const double u = i - m / 2.0;
        // The tap count is odd, so the middle tap has u exactly 0, where the sinc quotient would
        // be 0/0; its limit 2 fc is used.
        const double h = u == 0.0 ? 2.0 * fc : std::sin (2.0 * kPi * fc * u) / (kPi * u);
        const double w = 0.42 - 0.5 * std::cos (2.0 * kPi * i / m) + 0.08 * std::cos (4.0 * kPi * i / m);
        result[(size_t) i] = (float) (h * w);
        sum += h * w;
    }

    for (auto& tap : result)
        tap = (float) (tap / sum);

    return result;
}

void buildWindow (Analyzer& analyzer) noexcept
{
    if (analyzer.window.size() < (size_t) Analyzer::kLongFrame)
        return;

    const int n = analyzer.settings.isFast() ? Analyzer::kShortFrame : Analyzer::kLongFrame;
    double sum = 0.0;

    for (int i = 0; i < Analyzer::kLongFrame; ++i)
    {
        // Dividing by n rather than n - 1 makes the window periodic. The tail past a short frame
        // is zeroed, so the buffer keeps one size and a speed change needs no allocation.
        const float w = i < n ? (float) (0.5 - 0.5 * std::cos (2.0 * kPi * i / n)) : 0.0f;
        analyzer.window[(size_t) i] = w;

        if (i < n)
            sum += w;
    }

    analyzer.windowSum = sum;
    analyzer.builtFast = analyzer.settings.isFast() ? 1 : 0;
}

void mixToMono (float* mono, const float* left, const float* right, int numSamples) noexcept
{
    if (right != nullptr)
    {
        // Halving each side first is exact and cannot overflow for huge finite samples.
        for (int i = 0; i < numSamples; ++i)
            mono[i] = 0.5f * sanitisedInput (left[i]) + 0.5f * sanitisedInput (right[i]);
    }
    else
    {
        for (int i = 0; i < numSamples; ++i)
            mono[i] = sanitisedInput (left[i]);
    }
}

int decimate (Engine& e, const float* mono, int from, int to, bool& hopCompleted) noexcept
{
    auto& a = e.analyzer;
    const auto taps = a.firTaps.size();
    const float* tapData = a.firTaps.data();
    float* delay = a.firDelay.data();
    float* ring = a.ring.data();
    hopCompleted = false;

    for (int i = from; i < to; ++i)
    {
        const float x = mono[i];
        delay[a.firWrite] = x;
        delay[a.firWrite + taps] = x;

        if (++a.firWrite == taps)
            a.firWrite = 0;

        if (++a.decimationPhase < a.decimation)
            continue;

        a.decimationPhase = 0;

        // The delay line holds every sample twice, so the newest taps samples are one
        // contiguous stretch starting at the write index.
        const float* history = delay + a.firWrite;
        // history runs from the oldest sample to the newest. The taps are symmetric, so the
        // convolution needs no reversal.
        float y = 0.0f;

        for (size_t t = 0; t < taps; ++t)
            y += history[t] * tapData[t];

        ring[a.ringWrite] = y;
        a.ringWrite = (a.ringWrite + 1) & Analyzer::kRingMask;
        ++a.totalDecimated;

        const float d = y - e.previousSample;
        e.diffEnergy += (double) d * (double) d;
        e.previousSample = y;
        ++e.diffCount;

        const int c = a.hopCounter;
        a.hopCounter = c + 1;

        if (c >= Analyzer::kHop - 1)
        {
            a.hopCounter = 0;
            hopCompleted = true;
            // Returning here lets the caller analyse the ring before later samples enter it.
            return i + 1;
        }
    }

    return to;
}

float assembleFrame (Analyzer& a, int frameSize) noexcept
{
    float* buffer = a.fftBuffer.data();
    const float* ring = a.ring.data();
    const float* window = a.window.data();
    const int newest = (a.ringWrite - 1) & Analyzer::kRingMask;
    // May be negative; the mask wraps it to the end of the ring, so -3 reads the third sample from
    // the end.
    const int first = newest - frameSize + 1;
    double energy = 0.0;

    for (int i = 0; i < frameSize; ++i)
    {
        const float x = ring[(first + i) & Analyzer::kRingMask];
        buffer[i] = x * window[i];
        // The square is weighted by the window once, to match the division by windowSum below. The
        // level is thus a weighted mean square that does not depend on the frame size: a constant
        // 0.1 reads -20 dB.
        energy += (double) x * (double) x * (double) window[i];
    }

    // Pads a frame with zeros up to the full buffer, so nothing left from the previous frame
    // remains behind it.
    std::fill (buffer + frameSize, buffer + Analyzer::kFftBufferSize, 0.0f);

    const double meanSquare = a.windowSum > 0.0 ? energy / a.windowSum : 0.0;
    return (float) (10.0 * std::log10 (meanSquare + 1.0e-12));
}

} // namespace chord
