#include "Report.h"

#include "HarteLabel.h"

#include "engine/MidiNotes.h"
#include "plugin/Parameters.h"
#include "text/CopyText.h"

#include <cmath>
#include <cstdio>

namespace analyze
{
namespace
{
constexpr double kMillisecondsPerSecond = 1000.0;

juce::int64 toMilliseconds (double seconds)
{
    return (juce::int64) std::llround (seconds * kMillisecondsPerSecond);
}

std::string secondsText (juce::int64 milliseconds)
{
    char text[32];
    std::snprintf (text, sizeof (text), "%lld.%03lld", (long long) (milliseconds / 1000), (long long) (milliseconds % 1000));
    return text;
}

double seconds (juce::int64 milliseconds)
{
    return (double) milliseconds / kMillisecondsPerSecond;
}

/** Six decimals are far finer than anything the analysis resolves and keep the frames readable. */
double sixDecimals (double value)
{
    return std::round (value * 1.0e6) / 1.0e6;
}

juce::var candidateList (const ChordCandidate (&candidates)[kNumCandidates])
{
    juce::Array<juce::var> list;

    for (const auto& candidate : candidates)
    {
        auto* entry = new juce::DynamicObject();
        entry->setProperty ("index", candidate.index);
        entry->setProperty ("probability", sixDecimals (candidate.probability));
        list.add (juce::var (entry));
    }

    return list;
}
} // namespace

std::vector<SettingRecord> currentSettings (juce::AudioProcessorValueTreeState& parameters)
{
    std::vector<SettingRecord> settings;

    for (const auto* id : params::kAllIds)
    {
        if (auto* parameter = parameters.getParameter (id))
        {
            settings.push_back ({ id,
                                  parameter->getName (64),
                                  parameter->convertFrom0to1 (parameter->getValue()),
                                  parameter->getCurrentValueAsText() });
        }
    }

    return settings;
}

std::vector<TimedSegment> contiguousSegments (const std::vector<ChordSegment>& history, double duration)
{
    const auto endMs = toMilliseconds (duration);
    std::vector<TimedSegment> timed;

    for (const auto& segment : history)
    {
        const auto startMs = juce::jlimit ((juce::int64) 0, endMs, toMilliseconds (segment.start));
        const int chordIndex = chord::isValid (segment.chord) ? segment.chord : chord::kNoChord;

        if (timed.empty() && startMs > 0)
        {
            // Nothing was decided before the first frame: no chord, unless the history itself
            // opens with no chord, which then simply reaches back to the start.
            if (chordIndex == chord::kNoChord)
            {
                timed.push_back ({ 0, 0, chordIndex, segment.bass });
                continue;
            }

            timed.push_back ({ 0, 0, chord::kNoChord, -1 });
        }

        timed.push_back ({ startMs, 0, chordIndex, segment.bass });
    }

    if (timed.empty())
        timed.push_back ({ 0, 0, chord::kNoChord, -1 });

    for (size_t i = 0; i < timed.size(); ++i)
        timed[i].endMs = i + 1 < timed.size() ? timed[i + 1].startMs : endMs;

    std::vector<TimedSegment> kept;

    for (const auto& segment : timed)
        if (segment.endMs > segment.startMs)
            kept.push_back (segment);

    return kept;
}

std::string formatLab (const std::vector<ChordSegment>& history, double duration)
{
    std::string text;

    for (const auto& segment : contiguousSegments (history, duration))
    {
        text += secondsText (segment.startMs) + " " + secondsText (segment.endMs) + " "
                + harteLabel (segment.chord, segment.bass) + "\n";
    }

    return text;
}

std::string formatText (const std::vector<ChordSegment>& history, chord::Notation notation)
{
    // The copy button's own function, so the file and the clipboard never disagree.
    return progressionText (history, notation);
}

std::string formatJson (const AnalysisResult& result,
                        const juce::String& filePath,
                        const std::vector<SettingRecord>& settings)
{
    auto* root = new juce::DynamicObject();
    const juce::var rootVar (root);

    root->setProperty ("file", filePath);
    root->setProperty ("mode", result.mode == Mode::live ? "live" : "offline");
    root->setProperty ("format", result.formatName);
    root->setProperty ("sampleRate", result.sampleRate);
    root->setProperty ("channels", result.numChannels);
    root->setProperty ("samples", result.lengthInSamples);
    root->setProperty ("duration", result.duration());
    root->setProperty ("blockSize", result.blockSize);

    auto* settingsObject = new juce::DynamicObject();
    root->setProperty ("settings", juce::var (settingsObject));

    for (const auto& setting : settings)
    {
        auto* entry = new juce::DynamicObject();
        // The steps of every parameter are 0.1 or coarser; four decimals drop the float's noise.
        entry->setProperty ("value", std::round ((double) setting.value * 1.0e4) / 1.0e4);
        entry->setProperty ("text", setting.text);
        settingsObject->setProperty (setting.id, juce::var (entry));
    }

    juce::Array<juce::var> segments;

    for (const auto& segment : contiguousSegments (result.segments, result.duration()))
    {
        auto* entry = new juce::DynamicObject();
        entry->setProperty ("start", seconds (segment.startMs));
        entry->setProperty ("end", seconds (segment.endMs));
        entry->setProperty ("chord", segment.chord);
        entry->setProperty ("bass", segment.bass);

        auto* symbols = new juce::DynamicObject();
        symbols->setProperty ("german", juce::String::fromUTF8 (chord::symbol (segment.chord, segment.bass, chord::German, true).c_str()));
        symbols->setProperty ("international", juce::String::fromUTF8 (chord::symbol (segment.chord, segment.bass, chord::International, true).c_str()));
        entry->setProperty ("symbol", juce::var (symbols));
        entry->setProperty ("label", juce::String (harteLabel (segment.chord, segment.bass)));
        segments.add (juce::var (entry));
    }

    root->setProperty ("segments", segments);

    if (! result.frames.empty())
    {
        juce::Array<juce::var> frames;

        for (const auto& frame : result.frames)
        {
            auto* entry = new juce::DynamicObject();
            entry->setProperty ("time", sixDecimals (frame.frameTime));
            entry->setProperty ("chordState", frame.chordState);
            entry->setProperty ("confidence", sixDecimals (frame.chordConfidence));
            entry->setProperty ("candidates", candidateList (frame.candidates));
            entry->setProperty ("tuningCents", sixDecimals (frame.tuningCents));
            entry->setProperty ("levelDb", sixDecimals (frame.levelDb));
            entry->setProperty ("aboveGate", frame.aboveGate);
            entry->setProperty ("currentChord", frame.currentChord);
            entry->setProperty ("currentBass", frame.currentBass);
            frames.add (juce::var (entry));
        }

        root->setProperty ("frames", frames);
    }

    return (juce::JSON::toString (rootVar) + "\n").toStdString();
}

std::string formatChordPro (const std::vector<ChordSegment>& history,
                            double duration,
                            const juce::String& title,
                            Mode mode,
                            const std::vector<SettingRecord>& settings,
                            chord::Notation notation,
                            int capo)
{
    // Directive arguments end at the closing brace and the line.
    auto directiveText = [] (juce::String text) { return text.replaceCharacters ("{}\r\n", "()  ").toStdString(); };

    std::string text = "{title: " + directiveText (title) + "}\n";

    juce::StringArray described;

    for (const auto& setting : settings)
        described.add (setting.name + ": " + setting.text);

    text += "{comment: Velloran, " + std::string (mode == Mode::live ? "live" : "offline") + "; "
            + directiveText (described.joinIntoString ("; ")) + "}\n";

    if (capo > 0)
        text += "{capo: " + std::to_string (capo) + "}\n";

    // Phrases: the chords between pauses, each a list of segments for the copy text's selection.
    std::vector<std::vector<ChordSegment>> phrases (1);

    for (const auto& segment : contiguousSegments (history, duration))
    {
        const double start = seconds (segment.startMs);
        const double end = seconds (segment.endMs);

        if (segment.chord == chord::kNoChord)
        {
            if (end - start >= kChartBreakSeconds && ! phrases.back().empty())
                phrases.emplace_back();

            continue;
        }

        // The shape fingered behind the capo names the same sound a capo's frets higher.
        int shape = segment.chord;
        int bass = segment.bass;

        if (capo > 0)
        {
            shape = chord::index (chord::root (segment.chord) - capo, chord::quality (segment.chord));
            bass = bass >= 0 ? ((bass - capo) % 12 + 12) % 12 : -1;
        }

        phrases.back().push_back ({ start, end, shape, bass });
    }

    bool firstRow = true;

    for (const auto& phrase : phrases)
    {
        const auto symbols = progressionSymbols (phrase, notation);

        if (symbols.empty())
            continue;

        text += "\n";

        if (! firstRow)
            text += "\n"; // a pause in the music: an empty line between the rows

        firstRow = false;

        for (size_t i = 0; i < symbols.size(); ++i)
        {
            text += "| [" + symbols[i] + "] ";

            if (i % kCopiedChordsPerLine == kCopiedChordsPerLine - 1 || i + 1 == symbols.size())
            {
                text += "|";

                if (i + 1 < symbols.size())
                    text += "\n";
            }
        }
    }

    if (! firstRow)
        text += "\n";

    return text;
}

namespace
{
void appendBigEndian (std::string& out, uint32_t value, int bytes)
{
    for (int i = bytes - 1; i >= 0; --i)
        out.push_back ((char) ((value >> (8 * i)) & 0xFF));
}

/** A MIDI variable-length quantity. */
void appendVariableLength (std::string& out, uint32_t value)
{
    char bytes[5];
    int count = 0;

    do
    {
        bytes[count++] = (char) (value & 0x7F);
        value >>= 7;
    } while (value != 0);

    while (count > 1)
        out.push_back ((char) (bytes[--count] | 0x80));

    out.push_back (bytes[0]);
}

void appendTrack (std::string& out, const std::string& events)
{
    out += "MTrk";
    appendBigEndian (out, (uint32_t) events.size(), 4);
    out += events;
}
} // namespace

std::string formatMidi (const std::vector<ChordSegment>& history, double duration, chord::MidiMode midiMode)
{
    constexpr double ticksPerMillisecond = kMidiTicksPerQuarter * 1.0e6 / kMidiMicrosecondsPerQuarter / 1000.0;
    const auto mode = midiMode == chord::MidiMode::bassOnly ? chord::MidiMode::bassOnly : chord::MidiMode::wholeChord;

    struct Event
    {
        uint32_t tick;
        int order; // at one tick: note-offs before note-ons, as the plug-in sends a change
        uint8_t status;
        uint8_t note;
        uint8_t velocity;
    };

    std::vector<Event> events;
    auto tickOf = [&] (juce::int64 ms) { return (uint32_t) std::llround ((double) ms * ticksPerMillisecond); };

    for (const auto& segment : contiguousSegments (history, duration))
    {
        int notes[chord::kMaxMidiNotes] {};
        const int count = chord::midiNotes (segment.chord, segment.bass, mode, notes);
        const auto on = tickOf (segment.startMs);
        const auto off = tickOf (segment.endMs);

        if (off <= on)
            continue; // a chord shorter than a tick would sound as nothing

        for (int k = 0; k < count; ++k)
        {
            events.push_back ({ on, 1, 0x90, (uint8_t) notes[k], 96 });
            events.push_back ({ off, 0, 0x80, (uint8_t) notes[k], 0 });
        }
    }

    std::stable_sort (events.begin(), events.end(), [] (const Event& a, const Event& b) { return a.tick != b.tick ? a.tick < b.tick : a.order < b.order; });

    std::string tempoTrack;
    appendVariableLength (tempoTrack, 0);
    tempoTrack += "\xFF\x51\x03";
    appendBigEndian (tempoTrack, kMidiMicrosecondsPerQuarter, 3);
    appendVariableLength (tempoTrack, 0);
    tempoTrack += "\xFF\x58\x04\x04\x02\x18\x08"; // 4/4
    appendVariableLength (tempoTrack, 0);
    tempoTrack += std::string ("\xFF\x2F\x00", 3);

    std::string noteTrack;
    const std::string name = "Velloran";
    appendVariableLength (noteTrack, 0);
    noteTrack += "\xFF\x03";
    appendVariableLength (noteTrack, (uint32_t) name.size());
    noteTrack += name;

    uint32_t previous = 0;

    for (const auto& event : events)
    {
        appendVariableLength (noteTrack, event.tick - previous);
        previous = event.tick;
        noteTrack.push_back ((char) event.status);
        noteTrack.push_back ((char) event.note);
        noteTrack.push_back ((char) event.velocity);
    }

    const auto endTick = tickOf (toMilliseconds (duration));
    appendVariableLength (noteTrack, endTick > previous ? endTick - previous : 0);
    noteTrack += std::string ("\xFF\x2F\x00", 3);

    std::string file = "MThd";
    appendBigEndian (file, 6, 4);
    appendBigEndian (file, 1, 2); // type 1
    appendBigEndian (file, 2, 2); // two tracks
    appendBigEndian (file, kMidiTicksPerQuarter, 2);
    appendTrack (file, tempoTrack);
    appendTrack (file, noteTrack);
    return file;
}
} // namespace analyze
