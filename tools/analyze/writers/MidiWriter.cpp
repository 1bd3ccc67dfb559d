#include "MidiWriter.h"

#include "WriterSupport.h"

#include "engine/MidiNotes.h"

#include <algorithm>
#include <cmath>
#include <functional>

namespace analyze
{
namespace
{
/** A time signature. The framework's own meta event writes 1 MIDI clock a click and 96 32nds a
    quarter, which sequencers read as a wrong metronome; the standard values are 24 clocks a
    quarter (a click on every denominator's note) and 8 32nds a quarter. */
juce::MidiMessage timeSignature (int numerator, int denominator = 4)
{
    const int power = denominator == 16 ? 4 : (denominator == 8 ? 3 : 2);
    return juce::MidiMessage (0xff, 0x58, 0x04, numerator, power, 96 / denominator, 8);
}

/** A key signature: sharps (positive) or flats (negative) of the key as its name spells it. */
juce::MidiMessage keySignature (const chord::Key& key)
{
    return juce::MidiMessage::keySignatureMetaEvent (chord::fifths (key), key.minor);
}

/** The file's tempo map, and the ticks of times through it: from `tick` on, each quarter lasts
    `microseconds`. Times are derived from the map as a sequencer derives them, so that a chord
    placed at tickOf (t) sounds at t to a tick. */
class TempoMap
{
public:
    void add (double tick, int microseconds)
    {
        double time = 0.0;

        if (! stretches.empty())
        {
            const auto& last = stretches.back();
            time = last.time + (tick - last.tick) * last.secondsPerTick;

            if (tick <= last.tick)
                stretches.pop_back();
        }

        stretches.push_back ({ tick, time, microseconds * 1.0e-6 / kMidiTicksPerQuarter, microseconds });
    }

    double timeOf (double tick) const
    {
        if (stretches.empty())
            return 0.0;

        const auto& s = stretchAt ([tick] (const Stretch& x) { return x.tick <= tick; });
        return s.time + (tick - s.tick) * s.secondsPerTick;
    }

    /** Ticks before the map's start are tick 0. */
    double tickOf (double time) const
    {
        const auto& s = stretchAt ([time] (const Stretch& x) { return x.time <= time; });
        return std::max (0.0, s.tick + (time - s.time) / s.secondsPerTick);
    }

    void writeTo (juce::MidiMessageSequence& track) const
    {
        for (const auto& s : stretches)
            track.addEvent (juce::MidiMessage::tempoMetaEvent (s.microseconds), s.tick);
    }

private:
    struct Stretch
    {
        double tick = 0.0;
        double time = 0.0;
        double secondsPerTick = 0.0;
        int microseconds = 0;
    };

    template <typename Before>
    const Stretch& stretchAt (Before before) const
    {
        size_t k = 0;

        while (k + 1 < stretches.size() && before (stretches[k + 1]))
            ++k;

        return stretches[k];
    }

    std::vector<Stretch> stretches;
};

/** Beats in the file drift from the detected beats by at most this much (seconds) before the
    tempo map takes a new tempo: the sequencer's bar lines stay on the downbeats heard. The beat
    tracker places beats on a grid of 11.6 ms steps, so a tighter bound would follow its
    rounding with a new tempo every few beats. */
constexpr double kBeatTolerance = 0.025;

/** A lead-in shorter than this (seconds) is left out: the first beat is at tick 0. */
constexpr double kShortestLeadIn = 0.005;

/** The tempo map over the beats, each beat a quarter note from `firstBeatTick` on, with as few
    tempo changes as keep every beat within kBeatTolerance of its detected time. */
void followBeats (TempoMap& map, const std::vector<bars::Beat>& beats, double firstBeatTick)
{
    auto microseconds = [] (double period) { return juce::jlimit (1, 0xffffff, juce::roundToInt (period * 1.0e6)); };

    for (size_t from = 0; from + 1 < beats.size();)
    {
        // The tempo starts where the map puts this beat, so errors never add up.
        const double tick = firstBeatTick + (double) from * kMidiTicksPerQuarter;
        const double start = map.timeOf (tick);
        size_t to = from + 1;

        while (to + 1 < beats.size())
        {
            const size_t next = to + 1;
            const double period = (beats[next].time - start) / (double) (next - from);
            bool fits = true;

            for (size_t k = from + 1; k < next && fits; ++k)
                fits = std::abs (start + (double) (k - from) * period - beats[k].time) <= kBeatTolerance;

            if (! fits)
                break;

            to = next;
        }

        map.add (tick, microseconds ((beats[to].time - start) / (double) (to - from)));
        from = to;
    }
}
} // namespace

std::string formatMidi (const AnalysisResult& result, chord::MidiMode midiMode)
{
    const auto mode = midiMode == chord::MidiMode::bassOnly ? chord::MidiMode::bassOnly : chord::MidiMode::wholeChord;
    const auto& beats = result.grid.beats;
    const auto segments = contiguousSegments (result.segments, result.duration());

    juce::MidiMessageSequence tempoTrack, noteTrack;
    TempoMap map;

    if (beats.size() < 2)
    {
        // No beats: 120 beats a minute in 4/4 from the file's start.
        map.add (0.0, kMidiMicrosecondsPerQuarter);
        tempoTrack.addEvent (timeSignature (4), 0.0);
    }
    else
    {
        // Tick 0 is the recording's start, so that the file lines up with it in a sequencer.
        // Every beat is a quarter note. The time before the first beat is a lead-in of whole
        // beats at about the music's tempo (or, when shorter than half a beat, of sixteenths),
        // played at the tempo that makes it last exactly as long; its bars and the pickup's are
        // counted back from the first downbeat, so that every bar line falls on a downbeat.
        const double leadIn = beats.front().time;
        const double firstPeriod = beats[1].time - beats[0].time;
        const int leadBeats = juce::roundToInt (leadIn / firstPeriod);
        const int leadSixteenths = leadBeats > 0 || leadIn < kShortestLeadIn ? 0 : std::max (1, juce::roundToInt (4.0 * leadIn / firstPeriod));
        const double leadTicks = leadIn < kShortestLeadIn ? 0.0 : (leadBeats > 0 ? leadBeats * kMidiTicksPerQuarter : leadSixteenths * kMidiTicksPerQuarter / 4);

        if (leadTicks > 0.0)
            map.add (0.0, juce::roundToInt (leadIn / leadTicks * kMidiTicksPerQuarter * 1.0e6));

        followBeats (map, beats, leadTicks);

        size_t firstDownbeat = 0;

        while (firstDownbeat < beats.size() && beats[firstDownbeat].bar == 0)
            ++firstDownbeat;

        // The bars: their starts (ticks) and lengths (quarters; sixteenths for a short lead-in).
        struct Bar
        {
            double tick;
            int length;
            int denominator;
        };

        std::vector<Bar> bars;
        const int meter = firstDownbeat < beats.size() ? beats[firstDownbeat].meter : 4;
        const int before = leadBeats + (int) std::min (firstDownbeat, beats.size());
        const double downbeatTick = leadTicks + (double) firstDownbeat * kMidiTicksPerQuarter;

        if (leadSixteenths > 0)
            bars.push_back ({ 0.0, leadSixteenths, 16 });

        for (int beat = 0, first = before % meter; beat < before; beat += (beat == 0 && first > 0 ? first : meter))
            bars.push_back ({ downbeatTick - (double) (before - beat) * kMidiTicksPerQuarter, beat == 0 && first > 0 ? first : meter, 4 });

        for (size_t k = firstDownbeat; k < beats.size(); ++k)
        {
            if (beats[k].beat != 1)
                continue;

            // A bar that restarts early is as long as it really is.
            size_t next = k + 1;

            while (next < beats.size() && beats[next].beat != 1)
                ++next;

            const int length = next < beats.size() ? (int) (next - k) : beats[k].meter;
            bars.push_back ({ leadTicks + (double) k * kMidiTicksPerQuarter, length, 4 });
        }

        int shown = 0, shownDenominator = 0;

        for (const auto& bar : bars)
        {
            if (bar.length != shown || bar.denominator != shownDenominator)
                tempoTrack.addEvent (timeSignature (bar.length, bar.denominator), bar.tick);

            shown = bar.length;
            shownDenominator = bar.denominator;
        }
    }

    map.writeTo (tempoTrack);
    auto tickOf = [&map] (double time) { return std::round (map.tickOf (time)); };

    // The key, and each change of it on the chord that brings it, so that a sequencer shows it;
    // none when no chord is heard.
    for (size_t k = 0; k < result.keys.size(); ++k)
        tempoTrack.addEvent (keySignature (result.keys[k].key), k == 0 ? 0.0 : tickOf (result.keys[k].start));

    noteTrack.addEvent (juce::MidiMessage::textMetaEvent (3, "Velloran"), 0.0);

    for (const auto& segment : segments)
    {
        int notes[chord::kMaxMidiNotes] {};
        const int count = chord::midiNotes (segment.chord, segment.bass, mode, notes);
        const double on = tickOf (seconds (segment.startMs));
        const double off = tickOf (seconds (segment.endMs));

        if (off <= on)
            continue; // a chord shorter than a tick would sound as nothing

        for (int k = 0; k < count; ++k)
        {
            noteTrack.addEvent (juce::MidiMessage::noteOn (1, notes[k], (juce::uint8) 96), on);
            noteTrack.addEvent (juce::MidiMessage::noteOff (1, notes[k], (juce::uint8) 0), off);
        }
    }

    // At one tick the note-offs go first, as the plug-in sends a change.
    noteTrack.sort();
    tempoTrack.sort();
    tempoTrack.addEvent (juce::MidiMessage::endOfTrack(), tempoTrack.getEndTime());
    noteTrack.addEvent (juce::MidiMessage::endOfTrack(), std::max (tickOf (result.duration()), noteTrack.getEndTime()));

    juce::MidiFile file;
    file.setTicksPerQuarterNote (kMidiTicksPerQuarter);
    file.addTrack (tempoTrack);
    file.addTrack (noteTrack);

    juce::MemoryOutputStream stream;
    file.writeTo (stream, 1);
    return { static_cast<const char*> (stream.getData()), stream.getDataSize() };
}
} // namespace analyze
