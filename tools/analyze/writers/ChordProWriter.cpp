#include "ChordProWriter.h"

#include "text/CopyText.h"

#include <algorithm>
#include <functional>

namespace analyze
{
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
} // namespace analyze
