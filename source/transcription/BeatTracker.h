#pragma once

#include <memory>
#include <vector>

class Decimator;
class DetectionFunction;
class DownBeat;

namespace transcription
{
/** Beats of a recording by the Queen Mary DSP library's tracker, fed while the file plays.

    The mono mix is decimated to about 11 kHz. Every step of about 11.6 ms (the tracker's own
    frame rate) adds one value of the complex spectral-difference onset function, and the step's
    audio, decimated sixteen-fold in all, goes to the library's downbeat finder, which later
    compares the spectra around every beat. Memory grows with the file by about 13 kB per second
    of audio at 48 kHz (the onset function and that signal: 47 MB an hour); the tracker itself
    runs once, at the end. */
class BeatTracker final
{
public:
    explicit BeatTracker (double sampleRate);
    ~BeatTracker();

    BeatTracker (const BeatTracker&) = delete;
    BeatTracker& operator= (const BeatTracker&) = delete;

    /** Adds the next samples of the mono mix. */
    void process (const float* mono, int count);

    /** The tracker's own tempo over everything added so far (beats per minute, the median of
        its tempo path); 0 when the audio is too short to track. Call once, after the audio. */
    double trackedTempo();

    struct Result
    {
        std::vector<double> beats;  ///< seconds from the start of the file, ascending
        std::vector<double> change; ///< per beat: spectral change from the beat before to this one, 0 to 1 (the first is 0)
        double lastOnset = 0.0;     ///< seconds: the last of the strong onsets (the onset function's top 5 %)
    };

    /** The beats at the given tempo: the tracker's beat search with that period throughout,
        then the spectral change around every beat. `cues` (seconds, e.g. chord changes) are
        added to the onset function as strong onsets: the search prefers beats on them. */
    Result beatsAt (double tempo, const std::vector<double>& cues = {});

    /** How strongly the onset function repeats at this period and its next three multiples (its
        mean autocorrelation there, 1 = exactly): a strum on every beat repeats at the beat
        period, but not at three beats in four. Valid after trackedTempo(). */
    double pulseAt (double periodSeconds) const noexcept;

    /** Seconds per onset-function value. */
    double stepSeconds() const noexcept { return (double) step / rate; }

private:
    double timeOf (double value) const noexcept; ///< seconds of an onset-function position
    double valueAt (double time) const noexcept; ///< its inverse

    double rate;
    int step;
    int frameLength;
    int decimation;
    std::unique_ptr<Decimator> decimator;
    std::unique_ptr<DetectionFunction> onsets;
    std::unique_ptr<DownBeat> downBeat;
    std::vector<double> onsetFunction;
    std::vector<double> function;        ///< the onset function the tracker uses
    std::vector<double> autocorrelation; ///< of `function`, normalised, up to the multiples of the slowest period
    double ownTempo = 0.0;
    std::vector<double> frame;    ///< the newest frameLength samples, oldest first
    std::vector<float> pending;   ///< samples of the step being filled
    std::vector<float> decimated; ///< the step after decimation
};
} // namespace transcription
