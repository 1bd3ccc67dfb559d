#include "BeatTracker.h"

#include <dsp/onsets/DetectionFunction.h>
#include <dsp/rateconversion/Decimator.h>
#include <dsp/tempotracking/DownBeat.h>
#include <dsp/tempotracking/TempoTrackV2.h>

#include <algorithm>
#include <cmath>

namespace transcription
{
namespace
{
/** The tracker's constants assume the onset function of 512-sample steps at 44.1 kHz. */
constexpr double kStepSeconds = 512.0 / 44100.0;

/** The downbeat finder's decimation; a step must hold a whole number of decimated samples. */
constexpr int kDownBeatDecimation = 16;

constexpr int kSkippedValues = 2;

/** The onset function is taken at about 11 kHz: a guitar's strums show there as well, at a
    quarter of the cost at 44.1 or 48 kHz. The library's decimators go up to eight. */
int decimationFor (double sampleRate)
{
    int factor = 1;

    while (factor < Decimator::getHighestSupportedFactor() && sampleRate / (factor * 2) >= 11025.0 * 0.99)
        factor *= 2;

    return factor;
}

constexpr double kBeatLagSeconds = 0.05;

/** A chord change's cue for the beat search, against the onset function's strong onsets (its
    95th percentile). Measured on rendered tracks: from 1.5 to 4 times the same on most tracks;
    once is too weak to pull beats off the off-beat eighths, and at three times a misread chord
    between the beats could pull them there. */
constexpr double kCueWeight = 2.0;
constexpr double kStrongOnsetShare = 0.95;

/** The pulse counts the beat period and its multiples up to this one; the slowest tempo the
    tempo check considers sets the longest lag. */
constexpr int kPulseMultiples = 4;
constexpr double kSlowestPulseSeconds = 60.0 / 55.0;

int nextPowerOfTwo (int value)
{
    int power = 1;

    while (power < value)
        power *= 2;

    return power;
}
} // namespace

BeatTracker::BeatTracker (double sampleRate)
    : rate (sampleRate),
      step (std::max (1, (int) std::lround (sampleRate * kStepSeconds / kDownBeatDecimation)) * kDownBeatDecimation),
      frameLength (nextPowerOfTwo ((int) std::ceil (1.8 * step))),
      decimation (decimationFor (sampleRate))
{
    // Steps hold a whole number of samples at every rate: the step is a multiple of sixteen,
    // the decimation at most eight.
    const int decimatedStep = step / decimation;
    DFConfig config {};
    config.stepSize = (unsigned int) decimatedStep;
    config.frameLength = (unsigned int) (frameLength / decimation);
    config.DFType = DF_COMPLEXSD;
    config.dbRise = 3.0;
    config.adaptiveWhitening = false;
    config.whiteningRelaxCoeff = -1.0;
    config.whiteningFloor = -1.0;
    onsets = std::make_unique<DetectionFunction> (config);
    downBeat = std::make_unique<DownBeat> ((float) (rate / decimation), (size_t) (kDownBeatDecimation / decimation), (size_t) decimatedStep);

    if (decimation > 1)
        decimator = std::make_unique<Decimator> ((unsigned int) step, (unsigned int) decimation);

    frame.assign ((size_t) (frameLength / decimation), 0.0);
    decimated.assign ((size_t) decimatedStep, 0.0f);
    pending.reserve ((size_t) step);
}

BeatTracker::~BeatTracker() = default;

void BeatTracker::process (const float* mono, int count)
{
    for (int i = 0; i < count;)
    {
        const int take = std::min (count - i, step - (int) pending.size());
        pending.insert (pending.end(), mono + i, mono + i + take);
        i += take;

        if ((int) pending.size() < step)
            break;

        if (decimator != nullptr)
            decimator->process (pending.data(), decimated.data());
        else
            std::copy (pending.begin(), pending.end(), decimated.begin());

        const auto hop = (long) decimated.size();
        std::move (frame.begin() + hop, frame.end(), frame.begin());
        std::copy (decimated.begin(), decimated.end(), frame.end() - hop);
        onsetFunction.push_back (onsets->processTimeDomain (frame.data()));
        downBeat->pushAudioBlock (decimated.data());
        pending.clear();
    }
}

double BeatTracker::trackedTempo()
{
    // The tracker needs a few seconds of onset function to find a period at all.
    if (onsetFunction.size() < 64)
        return 0.0;

    // The first values see a frame still partly empty. The tracker fills one period per value
    // into a vector of the function's length.
    function.assign (onsetFunction.begin() + kSkippedValues, onsetFunction.end());
    std::vector<double> periods (function.size(), 0.0);
    std::vector<double> tempi;
    TempoTrackV2 tracker ((float) rate, (size_t) step);
    tracker.calculateBeatPeriod (function, periods, tempi);

    std::nth_element (periods.begin(), periods.begin() + (long) periods.size() / 2, periods.end());
    const double median = periods[periods.size() / 2];
    ownTempo = median > 0.0 ? 60.0 / (median * step / rate) : 0.0;

    double mean = 0.0;

    for (const double value : function)
        mean += value;

    mean /= (double) function.size();
    const size_t longest = std::min (function.size() - 1, (size_t) (kPulseMultiples * kSlowestPulseSeconds / stepSeconds()) + 2);
    autocorrelation.assign (longest + 1, 0.0);

    for (size_t lag = 0; lag <= longest; ++lag)
    {
        double sum = 0.0;

        for (size_t i = 0; i + lag < function.size(); ++i)
            sum += (function[i] - mean) * (function[i + lag] - mean);

        autocorrelation[lag] = sum / (double) (function.size() - lag);
    }

    if (const double energy = autocorrelation[0]; energy > 0.0)
        for (auto& value : autocorrelation)
            value /= energy;

    return ownTempo;
}

double BeatTracker::pulseAt (double periodSeconds) const noexcept
{
    double sum = 0.0;
    int count = 0;

    for (int multiple = 1; multiple <= kPulseMultiples; ++multiple)
    {
        const double lag = multiple * periodSeconds / stepSeconds();
        const auto below = (size_t) lag;

        if (lag < 0.0 || below + 1 >= autocorrelation.size())
            break;

        const double share = lag - (double) below;
        sum += autocorrelation[below] * (1.0 - share) + autocorrelation[below + 1] * share;
        ++count;
    }

    return count > 0 ? sum / count : 0.0;
}

// An onset-function value belongs to the frame that ends with its step; its time is the frame's
// centre, less the tracker's lag behind the first note of a strum (measured on rendered guitar
// tracks with known beats).
double BeatTracker::timeOf (double value) const noexcept
{
    return ((value + kSkippedValues + 1.0) * step - 0.5 * frameLength) / rate - kBeatLagSeconds;
}

double BeatTracker::valueAt (double time) const noexcept
{
    return ((time + kBeatLagSeconds) * rate + 0.5 * frameLength) / step - kSkippedValues - 1.0;
}

BeatTracker::Result BeatTracker::beatsAt (double tempo, const std::vector<double>& cues)
{
    Result result;

    if (ownTempo <= 0.0 || tempo <= 0.0 || function.empty())
        return result;

    // One period for the whole file: the tracker's own tempo path wanders where the strums are
    // sparse (held chords, stops), and the beat search still follows a real drift within its
    // tolerance.
    const std::vector<double> period (function.size(), 60.0 / tempo * rate / step);

    // Each cue adds a peak of kCueWeight times the onset function's strong onsets.
    std::vector<double> cued (function);
    std::vector<double> sorted (function);
    const auto strong = sorted.begin() + (long) (kStrongOnsetShare * (double) (sorted.size() - 1));
    std::nth_element (sorted.begin(), strong, sorted.end());
    const double height = kCueWeight * *strong;

    for (size_t i = function.size(); i-- > 0;)
        if (function[i] >= *strong)
        {
            result.lastOnset = std::max (0.0, timeOf ((double) i));
            break;
        }

    for (const double cue : cues)
    {
        const long index = std::lround (valueAt (cue));

        for (long k = -1; k <= 1; ++k)
            if (index + k >= 0 && index + k < (long) cued.size())
                cued[(size_t) (index + k)] += k == 0 ? height : 0.5 * height;
    }

    TempoTrackV2 tracker ((float) rate, (size_t) step);
    std::vector<double> beats;
    tracker.calculateBeats (cued, period, beats);

    if (beats.size() < 2)
        return result;

    size_t audioLength = 0;
    const float* audio = downBeat->getBufferedAudio (audioLength);
    std::vector<double> steps (beats);

    for (auto& beat : steps)
        beat += kSkippedValues;

    std::vector<int> downbeats;
    downBeat->setBeatsPerBar (4);
    downBeat->findDownBeats (audio, audioLength, steps, downbeats);
    std::vector<double> spectralChange;
    downBeat->getBeatSD (spectralChange);

    for (const double beat : beats)
        result.beats.push_back (std::max (0.0, timeOf (beat)));

    double largest = 0.0;

    for (const double value : spectralChange)
        largest = std::max (largest, value);

    result.change.assign (result.beats.size(), 0.0);

    for (size_t i = 0; i < spectralChange.size() && i + 1 < result.change.size(); ++i)
        result.change[i + 1] = largest > 0.0 ? spectralChange[i] / largest : 0.0;

    return result;
}
} // namespace transcription
