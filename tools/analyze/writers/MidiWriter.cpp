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
/** A time signature over quarter notes. The framework's own meta event writes 1 MIDI clock a click
    and 96 32nds a quarter, which sequencers read as a wrong metronome; the standard values are 24
    and 8. */
juce::MidiMessage timeSignature (int quartersPerBar)
{
    return juce::MidiMessage (0xff, 0x58, 0x04, quartersPerBar, 2, 24, 8);
}

/** A key signature: sharps (positive) or flats (negative) of the key as its name spells it. */
juce::MidiMessage keySignature (const chord::Key& key)
{
    const int major = key.minor ? (key.tonic + 3) % 12 : key.tonic;
    int accidentals = major * 7 % 12; // steps up the circle of fifths from C

    if (accidentals > 6 || (accidentals == 6 && chord::keyName (key, chord::International).find ('b') != std::string::npos))
        accidentals -= 12;

    return juce::MidiMessage::keySignatureMetaEvent (accidentals, key.minor);
}
} // namespace

std::string formatMidi (const AnalysisResult& result, chord::MidiMode midiMode)
{
    const auto mode = midiMode == chord::MidiMode::bassOnly ? chord::MidiMode::bassOnly : chord::MidiMode::wholeChord;
    const auto& beats = result.grid.beats;
    const auto segments = contiguousSegments (result.segments, result.duration());

    juce::MidiMessageSequence tempoTrack, noteTrack;
    std::function<double (double)> tickOf;

    if (beats.size() < 2)
    {
        // No beats: 120 beats a minute in 4/4 from the file's start.
        tickOf = [] (double time) { return time * kMidiTicksPerQuarter * 2.0; };
        tempoTrack.addEvent (juce::MidiMessage::tempoMetaEvent (kMidiMicrosecondsPerQuarter), 0.0);
        tempoTrack.addEvent (timeSignature (4), 0.0);
    }
    else
    {
        // Every beat is a quarter note. The file starts at the first downbeat, or at the pickup
        // before it when chords sound there: a short first bar of the pickup's beats.
        size_t firstDownbeat = 0;

        while (firstDownbeat < beats.size() && beats[firstDownbeat].bar == 0)
            ++firstDownbeat;

        size_t origin = firstDownbeat;

        if (firstDownbeat > 0)
        {
            const double firstChord = [&] {
                for (const auto& segment : segments)
                    if (segment.chord != chord::kNoChord)
                        return seconds (segment.startMs);

                return result.duration();
            }();

            if (firstChord < beats[firstDownbeat].time - 0.1 * (beats[firstDownbeat].time - beats[firstDownbeat - 1].time))
                origin = 0;
        }

        const double lastPeriod = beats.back().time - beats[beats.size() - 2].time;

        tickOf = [&beats, origin, lastPeriod] (double time) {
            const auto next = std::upper_bound (beats.begin(), beats.end(), time, [] (double t, const bars::Beat& b) { return t < b.time; });
            const auto k = (size_t) std::max<long> (1, std::min<long> ((long) beats.size() - 1, (long) (next - beats.begin())));
            const double period = k < beats.size() ? beats[k].time - beats[k - 1].time : lastPeriod;
            const double position = (double) (k - 1) + (time - beats[k - 1].time) / period;
            return std::max (0.0, (position - (double) origin) * kMidiTicksPerQuarter);
        };

        // One tempo while the beats keep it (their mean period, so the bars do not drift from
        // the recording); otherwise a tempo map: each bar's mean period, written where it moves
        // by 2 % or more.
        auto microseconds = [] (double period) { return juce::roundToInt (period * 1.0e6); };

        if (result.grid.steadyTempo)
        {
            const double mean = (beats.back().time - beats[origin].time) / (double) (beats.size() - 1 - origin);
            tempoTrack.addEvent (juce::MidiMessage::tempoMetaEvent (microseconds (mean)), 0.0);
        }
        else
        {
            double current = 0.0;

            for (size_t k = origin; k + 1 < beats.size();)
            {
                size_t next = k + 1;

                while (next + 1 < beats.size() && beats[next].beat != 1)
                    ++next;

                const double period = (beats[next].time - beats[k].time) / (double) (next - k);

                if (current == 0.0 || std::abs (period - current) >= 0.02 * current)
                {
                    tempoTrack.addEvent (juce::MidiMessage::tempoMetaEvent (microseconds (period)), (double) (k - origin) * kMidiTicksPerQuarter);
                    current = period;
                }

                k = next;
            }
        }

        // The pickup's own short bar, then the meter of each bar where it changes.
        int meter = 0;

        if (origin < firstDownbeat)
            tempoTrack.addEvent (timeSignature ((int) (firstDownbeat - origin)), 0.0);

        for (size_t k = firstDownbeat; k < beats.size(); ++k)
        {
            if (beats[k].beat == 1 && beats[k].meter != meter)
            {
                meter = beats[k].meter;
                tempoTrack.addEvent (timeSignature (meter), (double) (k - origin) * kMidiTicksPerQuarter);
            }
        }
    }

    // A change within an eighth of a beat of a beat is played on it: strums are never exactly
    // on the beat, and the notes then sit on the sequencer's grid.
    const bool hasBeats = beats.size() >= 2;
    auto onGrid = [hasBeats] (double tick) {
        const double beat = std::round (tick / kMidiTicksPerQuarter) * kMidiTicksPerQuarter;
        return hasBeats && std::abs (tick - beat) <= kMidiTicksPerQuarter / 8.0 ? beat : std::round (tick);
    };

    // The key, and each change of it on the chord that brings it, so that a sequencer shows it.
    tempoTrack.addEvent (keySignature (result.keyAt (0.0)), 0.0);

    for (size_t k = 1; k < result.keys.size(); ++k)
        tempoTrack.addEvent (keySignature (result.keys[k].key), onGrid (tickOf (result.keys[k].start)));

    noteTrack.addEvent (juce::MidiMessage::textMetaEvent (3, "Velloran"), 0.0);

    for (const auto& segment : segments)
    {
        int notes[chord::kMaxMidiNotes] {};
        const int count = chord::midiNotes (segment.chord, segment.bass, mode, notes);
        const double on = onGrid (tickOf (seconds (segment.startMs)));
        const double off = onGrid (tickOf (seconds (segment.endMs)));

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
    const double end = std::round (tickOf (result.duration()));
    tempoTrack.addEvent (juce::MidiMessage::endOfTrack(), tempoTrack.getEndTime());
    noteTrack.addEvent (juce::MidiMessage::endOfTrack(), std::max (end, noteTrack.getEndTime()));

    juce::MidiFile file;
    file.setTicksPerQuarterNote (kMidiTicksPerQuarter);
    file.addTrack (tempoTrack);
    file.addTrack (noteTrack);

    juce::MemoryOutputStream stream;
    file.writeTo (stream, 1);
    return { static_cast<const char*> (stream.getData()), stream.getDataSize() };
}
} // namespace analyze
