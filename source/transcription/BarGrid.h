#pragma once

#include <functional>
#include <vector>

/* Bars, meter and tempo from a beat tracker's beats and the chords heard.

   A general beat tracker finds where the beats fall but knows little of bars, and on guitar
   music it often settles on twice or half the tempo. The chords fill that gap: chords change
   mostly on bar lines. A small best-path search over the beats (states: position in a bar of
   three or four beats) puts the downbeats where the chord changes and the spectral changes
   are, lets the meter change between sections and lets a bar restart after a pause. Pure C++. */
namespace bars
{
/** One beat of the chart. */
struct Beat
{
    double time = 0.0; ///< seconds from the start of the file
    int bar = 0;       ///< 1 from the first downbeat on; 0 for a pickup before it
    int beat = 1;      ///< position in the bar, 1 = downbeat
    int meter = 4;     ///< beats in this beat's bar (3 or 4)
};

/** A chord change as the decoder found it. */
struct Change
{
    double time = 0.0;
    bool fromSilence = false; ///< the chord follows no chord (a new phrase)
};

struct Grid
{
    std::vector<Beat> beats;
    double tempo = 0.0;      ///< beats per minute, the median beat period; 0 without beats
    int meter = 4;           ///< the meter of most beats
    bool steadyTempo = true; ///< the beats keep one tempo within a few per cent
};

/** The search's weights, tuned on rendered guitar tracks on a strict tempo grid. */
struct Settings
{
    double changeWeight = 2.0;    ///< a chord change on a downbeat
    double spectralWeight = 1.0;  ///< the tracker's spectral change on a downbeat
    double threeFourCost = 0.15;  ///< per beat in a bar of three (four is the usual meter); of four under a 3-, 6- or 9-beat chord
    double meterSwitchCost = 3.0; ///< changing the meter at a bar line
    double restartCost = 4.0;     ///< starting a new bar before the current one is full
    double changeReach = 0.3;     ///< a change this share of a beat period from a beat is on it

    // The tempo check.
    double slowest = 55.0, fastest = 180.0; ///< beats per minute
    double ratioCost = 0.05;                ///< choosing a tempo other than about the tracker's
    double barWeight = 0.5;                 ///< the chords' lengths filling whole bars
    double threeFourTempoCost = 0.2;        ///< reading the lengths as bars of three
    double usualTempo = 100.0;              ///< beats per minute: the middle of the tempos music is played at
    double tempoWeight = 0.3;               ///< per squared octave away from the usual tempo
    double changeSpread = 0.04;             ///< seconds: how far a change may lie off the beat grid
    double pulseWeight = 0.5;               ///< the audio's own pulse at the tempo's beat period
};

/** A stretch of the decoded chords: the chord's index, or -1 for no chord. */
struct Span
{
    double start = 0.0, end = 0.0;
    int chord = -1;
};

/** The changes between chords heard for at least `shortest` seconds. Shorter chords are the
    decoder's passing readings (a single bass note before the chord is recognised, a note of an
    arpeggio) and mostly fall between the beats. A chord after such a reading is not counted
    either: where it really began is unclear. */
std::vector<Change> settledChanges (const std::vector<Span>& spans, double shortest = 0.5);

/** The tempo the chord changes confirm. Beat trackers on guitar music often lock on the
    eighth notes, on half the tempo or on three beats in four; the candidates are the tracker's
    tempo times 1, 1/2, 2/3, 3/4, 4/3, 3/2 and 2, and the tempos at which the chords' median
    length is 2, 3, 4, 6, 8, 12 or 16 beats (chords held for bars give the tracker nothing to
    follow), each refined within 12 %. Each is scored by
    how well the gaps between chord changes come out as whole numbers of beats (less what
    chance gives), plus barWeight times how well the chords' lengths fit one meter's harmonic
    rhythm (1, 2, 4 or 8 bars, or half a bar of four), less tempoWeight per squared octave from
    the usual tempo (where nothing else decides, e.g. one strum a chord) and ratioCost for
    leaving the tracker's tempo, plus
    pulseWeight times `pulse` (if given): how strongly the audio itself repeats at a beat period
    in seconds, from about -1 to 1. With fewer than three changes the tracker's tempo stands. */
double chooseTempo (double trackedTempo,
                    const std::vector<Change>& changes,
                    const Settings& settings = {},
                    const std::function<double (double)>& pulse = {});

/** Bars over the tracked beats. Beats before the first chord and after the music's last strum
    (the later of the last change and `lastOnset`, the last strong onset while a chord is heard)
    are dropped: there is nothing to count there. Where the tracker stops before that, beats go
    on at the median period up to it, so that the last chord has its bar. */
Grid placeBars (const std::vector<double>& beats,
                const std::vector<double>& spectralChange,
                const std::vector<Change>& changes,
                double endOfMusic,
                double lastOnset = 0.0,
                const Settings& settings = {});
} // namespace bars
