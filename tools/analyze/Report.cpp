#include "Report.h"

#include "HarteLabel.h"

#include "engine/MidiNotes.h"
#include "plugin/Parameters.h"
#include "text/CopyText.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>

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
        const auto key = result.keyAt (seconds (segment.startMs));
        symbols->setProperty ("german", juce::String::fromUTF8 (chord::spelledSymbol (segment.chord, segment.bass, chord::German, true, key).c_str()));
        symbols->setProperty ("international", juce::String::fromUTF8 (chord::spelledSymbol (segment.chord, segment.bass, chord::International, true, key).c_str()));
        entry->setProperty ("symbol", juce::var (symbols));
        entry->setProperty ("label", juce::String (harteLabel (segment.chord, segment.bass)));
        segments.add (juce::var (entry));
    }

    root->setProperty ("segments", segments);

    root->setProperty ("key", juce::String (chord::keyName (result.keyAt (0.0), chord::International)));
    juce::Array<juce::var> keys;

    for (const auto& span : result.keys)
    {
        auto* entry = new juce::DynamicObject();
        entry->setProperty ("time", std::round (span.start * 1000.0) / 1000.0);
        entry->setProperty ("key", juce::String (chord::keyName (span.key, chord::International)));
        keys.add (juce::var (entry));
    }

    root->setProperty ("keys", keys);

    if (! result.grid.beats.empty())
    {
        root->setProperty ("tempo", std::round (result.grid.tempo * 10.0) / 10.0);
        root->setProperty ("meter", juce::String (result.grid.meter) + "/4");
        juce::Array<juce::var> beats;

        for (const auto& beat : result.grid.beats)
        {
            auto* entry = new juce::DynamicObject();
            entry->setProperty ("time", std::round (beat.time * 1000.0) / 1000.0);
            entry->setProperty ("bar", beat.bar);
            entry->setProperty ("beat", beat.beat);
            beats.add (juce::var (entry));
        }

        root->setProperty ("beats", beats);
    }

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

namespace
{
/** The segments with a capo's shapes instead of the sounding chords. */
std::vector<TimedSegment> shapesBehindCapo (std::vector<TimedSegment> segments, int capo)
{
    if (capo <= 0)
        return segments;

    for (auto& segment : segments)
    {
        if (segment.chord == chord::kNoChord)
            continue;

        // The shape fingered behind the capo names the same sound a capo's frets higher.
        segment.chord = chord::index (chord::root (segment.chord) - capo, chord::quality (segment.chord));
        segment.bass = segment.bass >= 0 ? ((segment.bass - capo) % 12 + 12) % 12 : -1;
    }

    return segments;
}

/** One bar of the chart: the chord symbol on each of its beats ("" for no chord). */
struct ChartBar
{
    int number = 0;
    int meter = 4;
    double start = 0.0; ///< seconds
    chord::Key key;     ///< the key its chords are spelled in
    std::vector<std::string> beats;

    bool silent() const
    {
        return std::all_of (beats.begin(), beats.end(), [] (const std::string& b) { return b.empty(); });
    }

    /** "[G]" for a bar of one chord, "[G] . [C] ." when the chord changes within it: a beat
        whose chord goes on is a dot. No chord within a bar lets the chord before it go on.
        Each chord is followed by as many spaces as its name is long, so that tools that print
        the names above the line keep them apart. */
    std::string cell (const std::string& carried) const
    {
        std::vector<std::string> tokens;
        std::string sounding = carried;
        bool changes = false;

        auto named = [] (const std::string& symbol) { return "[" + symbol + "]" + std::string (symbol.size(), ' '); };

        for (size_t k = 0; k < beats.size(); ++k)
        {
            const auto& symbol = beats[k].empty() ? sounding : beats[k];

            if (k == 0)
                tokens.push_back (symbol.empty() ? "." : named (symbol));
            else if (symbol != sounding)
            {
                tokens.push_back (named (symbol));
                changes = true;
            }
            else
                tokens.push_back (".");

            sounding = symbol;
        }

        if (! changes)
            return tokens.front();

        std::string text;

        for (const auto& token : tokens)
            text += (text.empty() || text.back() == ' ' ? "" : " ") + token;

        return text;
    }

    std::string last (const std::string& carried) const
    {
        std::string sounding = carried;

        for (const auto& symbol : beats)
            if (! symbol.empty())
                sounding = symbol;

        return sounding;
    }
};

/** The bars of the grid with the chord heard on each beat: the one sounding over most of the
    beat, so that a strum a little late still counts for its beat and a chord ringing on for a
    moment into a pause does not fill the pause's first beat. */
std::vector<ChartBar> chartBars (const bars::Grid& grid, const std::vector<TimedSegment>& segments, const std::function<chord::Key (double)>& keyAt)
{
    std::vector<ChartBar> result;
    const double period = grid.tempo > 0.0 ? 60.0 / grid.tempo : 0.5;
    size_t at = 0;

    for (size_t i = 0; i < grid.beats.size(); ++i)
    {
        const auto& beat = grid.beats[i];
        const auto from = toMilliseconds (beat.time);
        const auto to = toMilliseconds (i + 1 < grid.beats.size() ? grid.beats[i + 1].time : beat.time + period);

        while (at + 1 < segments.size() && segments[at].endMs <= from)
            ++at;

        size_t heard = segments.size();
        juce::int64 longest = 0;

        for (size_t k = at; k < segments.size() && segments[k].startMs < to; ++k)
        {
            const auto overlap = std::min (to, segments[k].endMs) - std::max (from, segments[k].startMs);

            if (overlap > longest)
            {
                longest = overlap;
                heard = k;
            }
        }

        std::string symbol;

        if (heard < segments.size() && segments[heard].chord != chord::kNoChord)
            symbol = chord::spelledSymbol (segments[heard].chord, segments[heard].bass, chord::International, true, keyAt (seconds (segments[heard].startMs)));

        // A key begins with a chord, which may start a little after its beat.
        if (result.empty() || result.back().number != beat.bar)
            result.push_back ({ beat.bar, beat.meter, beat.time, keyAt (beat.time + period / 2.0), {} });

        result.back().beats.push_back (symbol);
    }

    return result;
}

std::string timeDirective (int meter)
{
    return "{time: " + std::to_string (meter) + "/4}\n";
}
} // namespace

std::string formatChordPro (const AnalysisResult& result,
                            const juce::String& title,
                            const std::vector<SettingRecord>& settings,
                            int capo)
{
    // Directive arguments end at the closing brace and the line.
    auto directiveText = [] (juce::String text) { return text.replaceCharacters ("{}\r\n", "()  ").toStdString(); };

    // Chord names as the format's tools read them: letters with # and b. German names (H, and
    // B for B flat) are read only where a tool is set up for them, and B would mean B major.
    const auto segments = shapesBehindCapo (contiguousSegments (result.segments, result.duration()), capo);
    // With a capo the chart names the shapes, so its keys are those of the shapes.
    auto keyAt = [&result, capo] (double time) {
        const auto heard = result.keyAt (time);
        return chord::Key { ((heard.tonic - capo) % 12 + 12) % 12, heard.minor };
    };
    const auto key = keyAt (0.0);
    const bool hasChords = std::any_of (segments.begin(), segments.end(), [] (const TimedSegment& s) { return s.chord != chord::kNoChord; });

    std::string text = "{title: " + directiveText (title) + "}\n";

    if (hasChords)
        text += "{key: " + chord::keyName (key, chord::International) + "}\n";

    const bool barred = hasChords && ! result.grid.beats.empty();

    if (barred)
    {
        const auto tempo = std::to_string ((int) std::lround (result.grid.tempo));
        const auto meter = std::to_string (result.grid.beats.front().meter) + "/4";
        text += "{tempo: " + tempo + "}\n{time: " + meter + "}\n";

        // Older tools ignore the three directives above: the same once more as a short line.
        text += "{comment: Tonart " + chord::keyName (key, chord::International) + ", Tempo " + tempo + ", Takt " + meter + "}\n";
    }

    if (capo > 0)
        text += "{capo: " + std::to_string (capo) + "}\n";

    // The settings as comment lines: kept in the file, not printed, and short enough for every
    // tool's line buffer.
    text += "# Velloran, " + std::string (result.mode == Mode::live ? "live" : "offline") + "\n";

    for (const auto& setting : settings)
        text += "# " + directiveText (setting.name + ": " + setting.text) + "\n";

    if (! barred)
    {
        // Without beats: one cell per chord, as the copy text chooses them.
        std::vector<std::vector<ChordSegment>> phrases (1);

        for (const auto& segment : segments)
        {
            const double start = seconds (segment.startMs);
            const double end = seconds (segment.endMs);

            if (segment.chord == chord::kNoChord)
            {
                if (end - start >= kChartBreakSeconds && ! phrases.back().empty())
                    phrases.emplace_back();

                continue;
            }

            phrases.back().push_back ({ start, end, segment.chord, segment.bass });
        }

        for (const auto& phrase : phrases)
        {
            const auto symbols = progressionSymbols (phrase, chord::International);

            if (symbols.empty())
                continue;

            text += "\n";

            for (size_t i = 0; i < symbols.size(); ++i)
            {
                text += "| [" + symbols[i] + "] ";

                if (i % kCopiedChordsPerLine == kCopiedChordsPerLine - 1 || i + 1 == symbols.size())
                    text += "|\n";
            }
        }

        return text;
    }

    // Rows of four bars. A new row starts after a pause (silent bars lasting kChartBreakSeconds
    // or more), and where the meter changes. A bar like the one before it is written "%"; the
    // first bar of a row always names its chords. Rows that repeat are written once between
    // repeat signs.
    const auto allBars = chartBars (result.grid, segments, keyAt);

    struct Row
    {
        std::string text;
        int meter = 0; // 0: a pause
        chord::Key key;

        bool operator== (const Row& other) const { return text == other.text && meter == other.meter && key == other.key; }
    };

    std::vector<Row> rows;
    std::string row, carried, previousCell;
    int inRow = 0, rowMeter = allBars.empty() ? 4 : allBars.front().meter;
    chord::Key rowKey = key;

    auto endRow = [&] {
        if (inRow > 0)
            rows.push_back ({ row + (row.back() == ' ' ? "|" : " |"), rowMeter, rowKey });

        row.clear();
        inRow = 0;
    };

    for (size_t b = 0; b < allBars.size(); ++b)
    {
        const auto& bar = allBars[b];

        if (bar.silent())
        {
            // A pause: silent bars lasting long enough end the row and are not written.
            size_t sounding = b;

            while (sounding < allBars.size() && allBars[sounding].silent())
                ++sounding;

            const double from = bar.start;
            const double to = sounding < allBars.size() ? allBars[sounding].start : result.duration();

            if (to - from >= kChartBreakSeconds)
            {
                endRow();
                rows.push_back ({ "", 0, rowKey });
                carried.clear();
                b = sounding - 1;
                continue;
            }
        }

        if (bar.number == 0)
        {
            // A pickup: its beats before the first bar line.
            row = bar.cell ({});
            carried = bar.last ({});
            continue;
        }

        if (bar.meter != rowMeter || bar.key != rowKey || inRow == 4)
            endRow();

        rowMeter = bar.meter;
        rowKey = bar.key;
        const auto cell = bar.silent() ? std::string ("N.C.") : bar.cell (carried);
        const auto written = inRow > 0 && cell == previousCell ? std::string ("%") : cell;
        row += (row.empty() ? "| " : (row.back() == ' ' ? "| " : " | ")) + written;
        previousCell = cell;
        carried = bar.last (carried);
        ++inRow;
    }

    endRow();

    int meter = result.grid.beats.front().meter;
    chord::Key writtenKey = key;
    text += "\n";

    for (size_t r = 0; r < rows.size();)
    {
        if (rows[r].meter == 0)
        {
            if (r + 1 < rows.size())
                text += "\n";

            ++r;
            continue;
        }

        if (rows[r].key != writtenKey)
        {
            writtenKey = rows[r].key;
            text += "{key: " + chord::keyName (writtenKey, chord::International) + "}\n";
        }

        if (rows[r].meter != meter)
        {
            meter = rows[r].meter;
            text += timeDirective (meter);
        }

        size_t repeats = 1;

        while (r + repeats < rows.size() && rows[r + repeats] == rows[r])
            ++repeats;

        if (repeats == 1)
            text += rows[r].text + "\n";
        else
            text += "|:" + rows[r].text.substr (1, rows[r].text.size() - 2) + ":|" + (repeats > 2 ? " " + std::to_string (repeats) + "x" : "") + "\n";

        r += repeats;
    }

    return text;
}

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
