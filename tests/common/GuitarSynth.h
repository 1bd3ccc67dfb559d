#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

/** A small guitar-like signal generator for tests and benchmarks: plucked strings as sums of
    slightly inharmonic partials with a pluck-position spectrum and per-partial decay, strummed
    string by string from a grip written as six fret characters from low E to high E
    ("x32010" is C major, 'x' a muted string, frets 0..9 or a..f for 10..15).

    Deterministic: the same arguments always give the same samples. */
namespace testsynth
{
/** MIDI notes of the open strings in standard tuning, low E first. */
inline constexpr int kOpenStrings[6] = { 40, 45, 50, 55, 59, 64 };

struct StrumOptions
{
    double sampleRate = 48000.0;
    double tuningCents = 0.0;       ///< detune of the whole instrument
    double strumGapSeconds = 0.012; ///< onset delay from one string to the next
    float level = 0.12f;            ///< peak amplitude of one string
    double decaySeconds = 2.5;      ///< decay time constant of the fundamental
    bool downStroke = true;
    double stopSeconds = -1.0;   ///< when the strings are damped (fast release); < 0 rings on
    double pluckPosition = 0.14; ///< fraction of the string length; nearer the bridge is brighter
};

inline double midiToHz (double midi, double cents = 0.0)
{
    return 440.0 * std::pow (2.0, (midi - 69.0 + cents / 100.0) / 12.0);
}

/** MIDI notes of a grip, low string first; muted strings are skipped. */
inline std::vector<int> gripNotes (const std::string& frets)
{
    std::vector<int> notes;

    for (size_t s = 0; s < 6 && s < frets.size(); ++s)
    {
        const char c = frets[s];
        int fret = -1;

        if (c >= '0' && c <= '9')
            fret = c - '0';
        else if (c >= 'a' && c <= 'f')
            fret = 10 + (c - 'a');

        if (fret >= 0)
            notes.push_back (kOpenStrings[s] + fret);
    }

    return notes;
}

/** Adds one plucked string at the given onset (in samples) into out. Partials above 10 kHz are
    left out: the analysis never looks above about 5.5 kHz, and they would only cost time. */
inline void addString (std::vector<float>& out, size_t onset, double frequency, const StrumOptions& o,
                       double inharmonicity = 1.2e-4, double pluckPosition = 0.14)
{
    constexpr double pi = 3.14159265358979323846;
    const double limit = std::min (0.45 * o.sampleRate, 10000.0);
    const double attackSamples = 0.002 * o.sampleRate;
    const double releaseSamples = 0.02 * o.sampleRate;
    const double stop = o.stopSeconds >= 0.0 ? o.stopSeconds * o.sampleRate : 1.0e300;

    for (int h = 1; h <= 30; ++h)
    {
        const double f = h * frequency * std::sqrt (1.0 + inharmonicity * h * h);

        if (f >= limit)
            break;

        const double amplitude = o.level * std::abs (std::sin (pi * h * pluckPosition)) / std::pow ((double) h, 1.1);
        const double tau = o.decaySeconds / (1.0 + 0.35 * (h - 1));
        const double step = 2.0 * pi * f / o.sampleRate;
        const double decayPerSample = std::exp (-1.0 / (tau * o.sampleRate));

        // A rotating phasor, decayed as it turns: one multiply per sample instead of a sine.
        const double rotCos = std::cos (step) * decayPerSample;
        const double rotSin = std::sin (step) * decayPerSample;
        double re = amplitude * std::cos (0.1 * h);
        double im = amplitude * std::sin (0.1 * h);

        for (size_t i = onset; i < out.size(); ++i)
        {
            const double n = (double) (i - onset);
            const double ramp = n < attackSamples ? n / attackSamples : 1.0;
            const double damping = (double) i < stop ? 1.0 : 1.0 - ((double) i - stop) / releaseSamples;

            if (damping <= 0.0 || std::abs (re) + std::abs (im) < 1.0e-7)
                break;

            out[i] += (float) (im * ramp * damping);
            const double nextRe = re * rotCos - im * rotSin;
            im = re * rotSin + im * rotCos;
            re = nextRe;
        }
    }
}

/** Strums a grip at startSeconds into out (which must already have its final length). */
inline void strum (std::vector<float>& out, const std::string& frets, double startSeconds, const StrumOptions& o = {})
{
    const auto notes = gripNotes (frets);

    for (size_t k = 0; k < notes.size(); ++k)
    {
        const size_t order = o.downStroke ? k : notes.size() - 1 - k;
        const auto onset = (size_t) ((startSeconds + (double) order * o.strumGapSeconds) * o.sampleRate);

        if (onset < out.size())
            addString (out, onset, midiToHz (notes[k], o.tuningCents), o, 1.2e-4, o.pluckPosition);
    }
}

/** A tone of plain partials from an onset (in samples): partial h at level * ratio^(h-1),
    decaying at decay + decayPerPartial * h per second, stretched by sqrt (1 + inharmonicity h^2). */
struct Partials
{
    int count = 12;
    double level = 0.08;
    double ratio = 0.7;
    double decay = 1.2;
    double decayPerPartial = 0.25;
    double inharmonicity = 1.0e-4;
};

inline void addPartials (std::vector<float>& out, size_t onset, double f0, double sampleRate, const Partials& p = {})
{
    constexpr double pi = 3.14159265358979323846;

    for (int h = 1; h <= p.count; ++h)
    {
        const double f = h * f0 * std::sqrt (1.0 + p.inharmonicity * h * h);
        const double amplitude = p.level * std::pow (p.ratio, h - 1);
        const double decay = p.decay + p.decayPerPartial * h;

        for (size_t i = onset; i < out.size(); ++i)
        {
            const double t = (double) (i - onset) / sampleRate;
            out[i] += (float) (amplitude * std::exp (-decay * t) * std::sin (2.0 * pi * f * t));
        }
    }
}

/** A plain harmonic strum: every string of the grip (onsets gapSeconds apart, low string
    first) as the default Partials: twelve, partial h at 0.08 * 0.7^(h-1) decaying at
    1.2 + 0.25 h per second, slightly stretched. Its low strings die away sooner than its high
    ones in relative terms, which a shown chord must not follow. */
inline void harmonicStrum (std::vector<float>& out, const std::string& frets, double startSeconds, double sampleRate,
                           double gapSeconds = 0.012)
{
    const auto notes = gripNotes (frets);

    for (size_t k = 0; k < notes.size(); ++k)
        addPartials (out, (size_t) ((startSeconds + (double) k * gapSeconds) * sampleRate), midiToHz (notes[k]), sampleRate);
}

/** A steady sine at the given frequency. */
inline std::vector<float> sine (double frequency, double seconds, double sampleRate, float amplitude = 0.3f)
{
    constexpr double pi = 3.14159265358979323846;
    std::vector<float> out ((size_t) (seconds * sampleRate));

    for (size_t i = 0; i < out.size(); ++i)
        out[i] = amplitude * (float) std::sin (2.0 * pi * frequency * (double) i / sampleRate);

    return out;
}

/** A length of audio with the grips strummed one after another, each held for secondsEach and
    strummed twice (down, then up half way through), as a player would. */
inline std::vector<float> progression (const std::vector<std::string>& grips, double secondsEach, const StrumOptions& o = {})
{
    std::vector<float> out ((size_t) (secondsEach * (double) grips.size() * o.sampleRate));

    for (size_t g = 0; g < grips.size(); ++g)
    {
        auto options = o;
        options.stopSeconds = ((double) g + 0.5) * secondsEach; // re-plucking stops the old vibration
        strum (out, grips[g], (double) g * secondsEach, options);
        options.stopSeconds = ((double) g + 1.0) * secondsEach - 0.03;
        options.downStroke = false;
        options.level *= 0.8f;
        strum (out, grips[g], ((double) g + 0.5) * secondsEach, options);
    }

    return out;
}
} // namespace testsynth
