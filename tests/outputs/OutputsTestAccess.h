#pragma once

#include "engine/Outputs.h"
#include "plugin/Parameters.h"
#include "plugin/Processor.h"

#include <vector>

/** Drives the engine's output stage directly, the way the output decision does, so the
    history, MIDI and snapshot logic can be checked with exact chords and times. */
struct OutputsTestAccess
{
    static void resetOutputs (VelloranProcessor& p) { chord::resetOutputs (p); }
    static void flushPreparedNoteOffs (VelloranProcessor& p, juce::MidiBuffer& midi) { chord::flushPreparedNoteOffs (p, midi); }

    /** A change with the MIDI mode the "midiout" parameter has now. */
    static void sendChordChange (VelloranProcessor& p, juce::MidiBuffer& midi, int chord, int bass, int position)
    {
        chord::sendChordChange (p, midi, chord, bass, p.currentSettings().midiMode, position);
    }
    static void publish (VelloranProcessor& p) { chord::publish (p); }

    /** One frame's output decision with the debounce already settled: an accepted change when
        (chord, bass) differs from the output chord, then the publication at frame time t. */
    static void frame (VelloranProcessor& p, juce::MidiBuffer& midi, int chord, int bass, double t, int position = 63)
    {
        if (chord != p.currentChord || bass != p.currentBass)
        {
            sendChordChange (p, midi, chord, bass, position);
            p.currentChord = chord;
            p.currentBass = bass;
            p.segmentPending = true;
        }

        if (p.currentChord < 264)
        {
            p.lastChord = p.currentChord;
            p.lastBass = p.currentBass;
        }

        p.liveFrame.frameTime = t;
        chord::publish (p);
    }
};

namespace outputs_test
{
constexpr int kNoChord = 264;
constexpr double kHopSeconds = 256.0 / 12000.0; // one frame at 48 kHz

/** A MIDI event reduced to what the output promises: status, note, velocity and position. */
struct Event
{
    int status;
    int note;
    int velocity;
    int position;

    bool operator== (const Event& other) const
    {
        return status == other.status && note == other.note && velocity == other.velocity
               && position == other.position;
    }
};

inline std::vector<Event> eventsOf (const juce::MidiBuffer& midi)
{
    std::vector<Event> events;

    for (const auto metadata : midi)
    {
        const auto* data = metadata.data;
        events.push_back ({ data[0], metadata.numBytes > 1 ? data[1] : -1, metadata.numBytes > 2 ? data[2] : -1,
                            metadata.samplePosition });
    }

    return events;
}

inline void setMidiOut (VelloranProcessor& p, int mode)
{
    auto* parameter = p.parameters.getParameter (params::midiout);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 ((float) mode));
}
} // namespace outputs_test
