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

/** DC and sub-audio carry no pitch, but the whitened spectrum is blind to level: a constant
    input (an offset, a DC-coupled interface, a stuck input) passed the gate and its rounding
    noise read as the note F#. A fourth-order Butterworth high-pass at 40 Hz (two sections) on the
    decimated signal removes them: -48 dB at 10 Hz, -72 dB at 5 Hz, so a full-scale offset or
    drift below 5 Hz stays under the lowest gate; -0.2 dB at the lowest analysed pitch bin
    (58 Hz), -0.01 dB at the low E string. On the recorded strums exact 0.979 -> 0.978 (one E of
    guitar 2 in the noisy room now reads Em), wrong first chord 11.2 -> 11.0 %, progressions
    offline 0.956 -> 0.957; rendered within 0.002 in both modes. */
constexpr double kHighPassHz = 40.0;
constexpr double kHighPassQ[Analyzer::kHighPassSections] = { 0.54119610014619701, 1.3065629648763766 };

inline float sanitisedInput (float x) noexcept
{
    return std::isfinite (x) ? std::clamp (x, -kLargestInput, kLargestInput) : 0.0f;
}

/** A Hann window of n points into out; returns the sum of its values. */
double fillHann (float* out, int n) noexcept
{
    double sum = 0.0;

    for (int i = 0; i < n; ++i)
    {
        out[i] = (float) (0.5 - 0.5 * std::cos (2.0 * kPi * i / n));
        sum += out[i];
    }

    return sum;
}
} // namespace

void prepareFrontEnd (Analyzer& a, double sampleRate)
{
    a.sampleRate = sampleRate;
    a.decimation = std::max (1, (int) std::floor (sampleRate / kTargetRate + 1.0e-6));

    if (a.decimation < 2)
        a.decimation = 1;

    a.firTaps = makeDecimationFilter (a.decimation);
    jassert (a.decimation == 1 || (int) a.firTaps.size() == kTapsPerFactor * a.decimation + 1);
    a.firDelay.assign (2 * a.firTaps.size(), 0.0f);
    a.firWrite = 0;
    a.decimationPhase = 0;
    a.decimatedRate = sampleRate / a.decimation;

    for (int k = 0; k < Analyzer::kHighPassSections; ++k)
    {
        auto& section = a.highPass[k];
        section = {};
        const double w0 = 2.0 * kPi * std::min (kHighPassHz / a.decimatedRate, 0.25);
        const double alpha = std::sin (w0) / (2.0 * kHighPassQ[k]);
        const double a0 = 1.0 + alpha;
        section.gain = 0.5 * (1.0 + std::cos (w0)) / a0;
        section.a1 = -2.0 * std::cos (w0) / a0;
        section.a2 = (1.0 - alpha) / a0;
    }

    a.inputStarted = false;
    a.ring.assign ((size_t) Analyzer::kRingSize, 0.0f);
    a.ringWrite = 0;
    a.hopCounter = 0;
    a.totalDecimated = 0;

    a.lowNote = kLowNote;

    if (a.decimatedRate > 0.0)
    {
        const double top = 69.0 + 12.0 * std::log2 (kTopPitchFraction * a.decimatedRate / 440.0);
        a.highNote = std::min (kHighestNote, (int) std::floor (top));
    }
    else
    {
        a.highNote = kLowNote - 1;
    }

    a.numNotes = std::max (0, a.highNote - (kLowNote - 1));
    a.numBins = 3 * a.numNotes;

    a.fftBuffer.assign ((size_t) Analyzer::kFftBufferSize, 0.0f);
    a.window.assign ((size_t) Analyzer::kLongFrame, 0.0f);
    a.shortWindow.assign ((size_t) Analyzer::kShortFrame, 0.0f);
    a.shortWindowSum = fillHann (a.shortWindow.data(), Analyzer::kShortFrame);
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
    std::fill (analyzer.window.begin() + n, analyzer.window.end(), 0.0f);
    analyzer.windowSum = fillHann (analyzer.window.data(), n);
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

namespace
{
/** The first sample after the preparation is taken as what the input has always been: the
    filters start settled on it, so an input that is already offset when the analysis starts
    gives no step to ring. */
void settleFiltersOn (Analyzer& a, float x) noexcept
{
    std::fill (a.firDelay.begin(), a.firDelay.end(), x);
    const float* taps = a.firTaps.data();
    float y = 0.0f;

    for (size_t t = 0; t < a.firTaps.size(); ++t)
        y += x * taps[t];

    for (auto& section : a.highPass)
    {
        section.x1 = section.x2 = y;
        section.y1 = section.y2 = 0.0;
        y = 0.0f;
    }

    a.inputStarted = true;
}

inline float highPassed (Analyzer& a, float x) noexcept
{
    double v = x;

    for (auto& s : a.highPass)
    {
        // (x - 2 x1 + x2) is exactly 0 for a constant input, so a settled offset gives exact zeros.
        const double y = s.gain * (v - 2.0 * s.x1 + s.x2) - s.a1 * s.y1 - s.a2 * s.y2;
        s.x2 = s.x1;
        s.x1 = v;
        s.y2 = s.y1;
        s.y1 = y;
        v = y;
    }

    return (float) v;
}
} // namespace

int decimate (Engine& e, const float* mono, int from, int to, bool& hopCompleted) noexcept
{
    auto& a = e.analyzer;
    const auto taps = a.firTaps.size();
    const float* tapData = a.firTaps.data();
    float* delay = a.firDelay.data();
    float* ring = a.ring.data();
    hopCompleted = false;

    if (! a.inputStarted && from < to && taps > 0)
        settleFiltersOn (a, mono[from]);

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
        float y = 0.0f;

        for (size_t t = 0; t < taps; ++t)
            y += history[t] * tapData[t];

        y = highPassed (a, y);
        ring[a.ringWrite] = y;
        a.ringWrite = (a.ringWrite + 1) & Analyzer::kRingMask;
        ++a.totalDecimated;

        const float d = y - e.previousSample;
        e.diffEnergy += (double) d * (double) d;
        e.hopEnergy += (double) y * (double) y;
        e.previousSample = y;
        ++e.diffCount;

        const int c = a.hopCounter;
        a.hopCounter = c + 1;

        if (c >= Analyzer::kHop - 1)
        {
            a.hopCounter = 0;
            e.newestHop = (e.newestHop + 1) % Engine::kHopEnergies;
            e.hopEnergies[e.newestHop] = e.hopEnergy;
            e.hopEnergy = 0.0;
            hopCompleted = true;
            return i + 1;
        }
    }

    return to;
}

float assembleFrame (Analyzer& a, int frameSize) noexcept
{
    float* buffer = a.fftBuffer.data();
    const float* ring = a.ring.data();
    // The setting's window, or the short one when the long-window setting reads a strum's first
    // frames through it.
    const bool throughShort = frameSize == Analyzer::kShortFrame && ! a.settings.isFast();
    const float* window = throughShort ? a.shortWindow.data() : a.window.data();
    const double windowSum = throughShort ? a.shortWindowSum : a.windowSum;
    const int newest = (a.ringWrite - 1) & Analyzer::kRingMask;
    const int first = newest - frameSize + 1;
    double energy = 0.0;

    for (int i = 0; i < frameSize; ++i)
    {
        const float x = ring[(first + i) & Analyzer::kRingMask];
        buffer[i] = x * window[i];
        energy += (double) x * (double) x * (double) window[i];
    }

    std::fill (buffer + frameSize, buffer + Analyzer::kFftBufferSize, 0.0f);

    const double meanSquare = windowSum > 0.0 ? energy / windowSum : 0.0;
    return (float) (10.0 * std::log10 (meanSquare + 1.0e-12));
}

} // namespace chord
