#include "ChordProWriter.h"

#include "Chart.h"

#include "text/CopyText.h"
#include "theory/Grip.h"

#include <algorithm>
#include <map>

namespace analyze
{
namespace
{
/** A chord as one token of a grid line: the symbol without its space ("C (Ton)" is "C(Ton)"). */
std::string token (const ChartChord& c)
{
    auto text = c.symbol;
    text.erase (std::remove (text.begin(), text.end(), ' '), text.end());
    return text;
}

/** A bar as grid cells, one a beat: the chord where it starts (on the first beat the one
    sounding), "." where it goes on; "N.C." for a bar of silence. */
std::vector<std::string> cells (const ChartBar& bar, const ChartChord& carried)
{
    if (bar.silent() && ! carried.heard())
        return {};

    std::vector<std::string> result;
    const auto sounding = bar.sounding (carried);

    for (size_t k = 0; k < sounding.size(); ++k)
    {
        const bool starts = k == 0 ? sounding[k].heard() : sounding[k] != sounding[k - 1];
        result.push_back (starts ? token (sounding[k]) : ".");
    }

    return result;
}

std::string joined (const std::vector<std::string>& cells)
{
    std::string text;

    for (const auto& cell : cells)
        text += (text.empty() ? "" : " ") + cell;

    return text;
}

/** {define} for a chord with the grip the app shows for it (searched for the shape the chart
    names, which is behind the capo already); nothing where the app shows no grip. */
std::string define (const ChartChord& c)
{
    const auto grip = grip::Finder::find (c.chord, c.bass);

    if (! grip.found)
        return {};

    int lowest = 99, highest = 0;

    for (const int fret : grip.frets)
        if (fret > 0)
        {
            lowest = std::min (lowest, fret);
            highest = std::max (highest, fret);
        }

    // Frets are counted from the diagram's top row: the first fret, or the lowest one used
    // when the grip lies higher than the diagram's four frets reach.
    const int base = highest > 4 ? lowest : 1;
    std::string text = "{define: " + token (c) + " base-fret " + std::to_string (base) + " frets";

    for (const int fret : grip.frets)
        text += fret < 0 ? " x" : " " + std::to_string (fret == 0 ? 0 : fret - base + 1);

    return text + "}\n";
}

/** A grid section of rows of four bars of `meter` cells, with a margin cell either side (the
    right one for a repeat count). The shape is written in the short form that the format keeps
    for older files: chordsheetjs 15 reads the grid lines only in that form. */
std::string gridStart (int meter)
{
    return "{start_of_grid: 1+4x" + std::to_string (meter) + "+1}\n";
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
    const bool hasChords = ! result.keys.empty()
                           && std::any_of (segments.begin(), segments.end(), [] (const TimedSegment& s) { return s.chord != chord::kNoChord; });

    std::string text = "{title: " + directiveText (title) + "}\n";

    if (hasChords)
        text += "{key: " + chord::keyName (key, chord::International) + "}\n";

    const bool barred = hasChords && ! result.grid.beats.empty();

    if (barred)
    {
        const auto tempo = std::to_string ((int) std::lround (result.grid.tempo));
        const auto meter = std::to_string (result.grid.beats.front().meter) + "/4";
        text += "{tempo: " + tempo + "}\n{time: " + meter + "}\n";

        // Older tools ignore the three directives above and {capo}: the same once more as a
        // short line.
        text += "{comment: Tonart " + chord::keyName (key, chord::International) + ", Tempo " + tempo + ", Takt " + meter
                + (capo > 0 ? ", Kapo " + std::to_string (capo) : std::string()) + "}\n";
    }

    if (capo > 0)
        text += "{capo: " + std::to_string (capo) + "}\n";

    // The settings as comment lines: kept in the file, not printed, and short enough for every
    // tool's line buffer.
    text += "# Velloran, " + std::string (result.mode == Mode::live ? "live" : "offline") + "\n";

    for (const auto& setting : settings)
        text += "# " + directiveText (setting.name + ": " + setting.text) + "\n";

    // The lines of the chart; the chords in the order they first appear.
    std::vector<std::string> lines;
    std::vector<ChartChord> used;

    auto use = [&used] (const ChartChord& c) {
        if (c.heard() && std::find (used.begin(), used.end(), c) == used.end())
            used.push_back (c);
    };

    if (! barred)
    {
        // Without beats: a cell per chord, as the copy text chooses them, four to a line; a
        // pause of kChartBreakSeconds or more starts a new grid.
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
            // The copy text's choice of chords, spelled for the chart.
            std::vector<ChartChord> chords;

            for (const auto& s : phrase)
            {
                ChartChord c { s.chord, -1, chord::spelledSymbol (s.chord, s.bass, chord::International, true, keyAt (s.start)) };
                c.bass = c.symbol.find ('/') != std::string::npos ? s.bass : -1;

                if (chords.empty() || chords.back() != c)
                    chords.push_back (c);
            }

            if (chords.empty())
                continue;

            lines.push_back ("");
            lines.push_back (gridStart (1));
            std::string row;

            for (size_t i = 0; i < chords.size(); ++i)
            {
                use (chords[i]);
                row += "| " + token (chords[i]) + " ";

                if (i % kCopiedChordsPerLine == kCopiedChordsPerLine - 1 || i + 1 == chords.size())
                {
                    lines.push_back (row + "|\n");
                    row.clear();
                }
            }

            lines.push_back ("{end_of_grid}\n");
        }
    }
    else
    {
        // Rows of four bars in grid sections. A pause (silent bars lasting kChartBreakSeconds or
        // more) ends a section; so does a change of meter or key, which the next section's
        // directives name. A bar like the one before it is "%"; the first bar of a row always
        // names its chords. Rows that repeat are written once between repeat signs.
        const auto allBars = chartBars (result.grid, segments, keyAt);

        struct Row
        {
            std::vector<std::vector<std::string>> bars;
            int meter = 0; // 0: a pause
            chord::Key key;
            bool pickup = false;

            bool operator== (const Row& other) const { return bars == other.bars && meter == other.meter && key == other.key && pickup == other.pickup; }
        };

        std::vector<Row> rows;
        Row row;
        ChartChord carried;
        std::vector<std::string> previous;

        auto endRow = [&] {
            if (! row.bars.empty())
                rows.push_back (row);

            row = {};
        };

        for (size_t b = 0; b < allBars.size(); ++b)
        {
            const auto& bar = allBars[b];

            if (bar.silent())
            {
                // A pause: silent bars lasting long enough end the section and are not written.
                size_t next = b;

                while (next < allBars.size() && allBars[next].silent())
                    ++next;

                const double to = next < allBars.size() ? allBars[next].start : result.duration();

                if (to - bar.start >= kChartBreakSeconds)
                {
                    endRow();
                    rows.push_back ({});
                    carried = {};
                    previous.clear();
                    b = next - 1;
                    continue;
                }
            }

            for (const auto& c : bar.beats)
                use (c);

            // The last bar, cut short where the beats end, rings on to its full length.
            auto barCells = bar.silent() ? std::vector<std::string> (1, "N.C.") : cells (bar, carried);
            barCells.resize (b + 1 == allBars.size() ? std::max ((size_t) bar.meter, bar.beats.size()) : bar.beats.size(), ".");
            carried = bar.sounding (carried).back();

            if (bar.number == 0)
            {
                // A pickup: a short bar of its own before the first full row.
                endRow();
                rows.push_back ({ { barCells }, bar.meter, bar.key, true });
                previous = barCells;
                continue;
            }

            if (bar.meter != row.meter || bar.key != row.key || row.bars.size() == 4)
                endRow();

            row.meter = bar.meter;
            row.key = bar.key;
            const bool same = ! row.bars.empty() && barCells == previous;
            previous = barCells;

            if (same)
            {
                barCells.assign (barCells.size(), ".");
                barCells.front() = "%";
            }

            row.bars.push_back (barCells);
        }

        endRow();

        // The sections: each opens with the directives for what changed before it.
        int writtenMeter = result.grid.beats.front().meter;
        chord::Key writtenKey = key;
        bool open = false;

        auto close = [&] {
            if (open)
                lines.push_back ("{end_of_grid}\n");

            open = false;
        };

        for (size_t r = 0; r < rows.size();)
        {
            if (rows[r].meter == 0)
            {
                close();
                ++r;
                continue;
            }

            if (rows[r].key != writtenKey)
            {
                close();
                writtenKey = rows[r].key;
                lines.push_back ("{key: " + chord::keyName (writtenKey, chord::International) + "}\n");
            }

            if (! rows[r].pickup && rows[r].meter != writtenMeter)
            {
                close();
                writtenMeter = rows[r].meter;
                lines.push_back ("{time: " + std::to_string (writtenMeter) + "/4}\n");
            }

            if (! open)
            {
                lines.push_back ("\n");
                lines.push_back (gridStart (writtenMeter));
                open = true;
            }

            size_t repeats = 1;

            while (! rows[r].pickup && r + repeats < rows.size() && rows[r + repeats] == rows[r])
                ++repeats;

            std::string line;

            for (const auto& cellsOfBar : rows[r].bars)
                line += (line.empty() ? (repeats > 1 ? "|: " : "| ") : " | ") + joined (cellsOfBar);

            line += repeats > 1 ? " :|" : " |";

            if (repeats > 2)
                line += " " + std::to_string (repeats) + "x";

            lines.push_back (line + "\n");
            r += repeats;
        }

        close();
    }

    // Every chord's grip, and the chords once in brackets: tools that draw diagrams only for
    // the chords of the lyrics lines then draw them all.
    std::string definitions, names;

    for (const auto& c : used)
    {
        const auto line = define (c);
        definitions += line;

        if (! line.empty())
            names += "[" + token (c) + "]" + std::string (token (c).size() + 2, ' ');
    }

    text += definitions;

    // Each name is followed by as many spaces as it is long and two more, so that tools that
    // print it above the spaces keep the names apart.
    while (! names.empty() && names.back() == ' ')
        names.pop_back();

    if (! names.empty())
        text += "\n" + names + "\n";

    for (const auto& line : lines)
        text += line;

    return text;
}
} // namespace analyze
