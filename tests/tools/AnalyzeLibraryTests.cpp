/*
 * Checks the building blocks of the chord analysis one at a time: naming a chord, reading
 * parameter text and command lines, gathering chord segments, and printing them as lab text. The
 * label and value checks each loop over a constant table, so a new case there is usually just a
 * new row. The other checks spell out their input and expected result in place. No state is shared
 * between tests: each one that needs a processor or collector builds its own, so they can run in
 * any order.
 */
#include "FileAnalysis.h"
#include "Options.h"
#include "writers/HarteLabel.h"
#include "writers/LabWriter.h"
#include "writers/WriterSupport.h"

#include "plugin/Processor.h"
#include "theory/Chords.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
// One expected label. The root and bass are pitch classes counted in semitones from C, and a bass
// of -1 means none is given. The bass is absolute, not relative to the root: in { 7, 0, 2 } it is
// D, which lies (2 - 7 + 12) % 12 = 7 semitones above G and so prints as "/5". The degree's name
// also depends on the quality: 2 semitones above the root is "/2" on a sus2 but "/9" on a maj(9).
struct LabelCase
{
    int root;
    int quality;
    int bass;
    const char* label;
};

// Every quality once (in table order, on varied roots to cover the spelling), then the basses.
const LabelCase kLabelCases[] = {
    { 0, 0, -1, "C:maj" },
    { 9, 1, -1, "A:min" },
    { 4, 2, -1, "E:5" },
    { 6, 3, -1, "F#:1" },
    { 7, 4, -1, "G:7" },
    { 0, 5, -1, "C:maj7" },
    { 9, 6, -1, "A:min7" },
    { 2, 7, -1, "D:sus4" },
    { 2, 8, -1, "D:sus2" },
    { 11, 9, -1, "B:dim" },
    { 8, 10, -1, "Ab:aug" },
    { 0, 11, -1, "C:maj6" },
    { 9, 12, -1, "A:min6" },
    { 3, 13, -1, "Eb:maj(9)" },
    { 10, 14, -1, "Bb:9" },
    { 5, 15, -1, "F:maj9" },
    { 1, 16, -1, "C#:min9" },
    { 11, 17, -1, "B:hdim7" },
    { 11, 18, -1, "B:dim7" },
    { 9, 19, -1, "A:minmaj7" },
    { 4, 20, -1, "E:sus4(b7)" },
    { 9, 21, -1, "A:min(9)" },
    // Slash basses as degrees over the root.
    { 0, 0, 4, "C:maj/3" },
    { 0, 4, 10, "C:7/b7" },
    { 7, 0, 2, "G:maj/5" },
    { 9, 1, 0, "A:min/b3" },
    { 9, 6, 7, "A:min7/b7" },
    { 0, 5, 11, "C:maj7/7" },
    { 2, 7, 7, "D:sus4/4" },
    { 2, 8, 4, "D:sus2/2" },
    { 0, 13, 2, "C:maj(9)/9" },
    { 11, 18, 8, "B:dim7/bb7" },
    { 0, 11, 9, "C:maj6/6" },
    { 0, 10, 8, "C:aug/#5" },
    { 11, 17, 5, "B:hdim7/b5" },
    // Basses the chord symbol drops are dropped here too.
    { 0, 0, 0, "C:maj" },
    { 0, 0, 2, "C:maj" },
    { 0, 3, 7, "C:1" },
    { 0, 2, 4, "C:5" },
};

TEST (HarteLabel, MapsEveryQualityRootAndSlashBass)
{
    // The message names the row's numbers, since all rows share this one expectation.
    for (const auto& c : kLabelCases)
        EXPECT_EQ (analyze::harteLabel (chord::index (c.root, c.quality), c.bass), c.label)
            << "root " << c.root << " quality " << c.quality << " bass " << c.bass;

    // Bass 4 is passed on purpose: without a chord it must leave no trace, so the label is a bare
    // "N" and not "N/3". Indexes below and far above the chord range count as no chord too.
    for (const int noChord : { chord::kNoChord, -1, 999 })
        EXPECT_EQ (analyze::harteLabel (noChord, 4), "N");
}

//==================================================================================================
struct ValueCase
{
    const char* id;
    const char* text;
    float expected; // NaN: refused
};

// NaN can mark a refusal because no row expects it as a real value. It compares unequal even to
// itself, so it must be tested with std::isnan and never with ==.
constexpr float kRefused = std::numeric_limits<float>::quiet_NaN();

// Choices are accepted by their whole text in either case or by their number, but a mere beginning
// such as "E-Gitarre" is refused. Numbers may carry their own unit, not a foreign one, and values
// outside the range are refused rather than clamped: "-80" passes for the gate, "-81" does not.
const ValueCase kValueCases[] = {
    { "instrument", "E-Gitarre verzerrt", 2.0f },
    { "instrument", "e-gitarre VERZERRT", 2.0f },
    { "instrument", "3", 3.0f },
    { "instrument", "4", kRefused },
    { "instrument", "E-Gitarre", kRefused },
    { "instrument", "", kRefused },
    { "vocab", "Erweitert (+ 9, m7b5, dim7 …)", 2.0f },
    { "speed", "Schnell", 1.0f },
    { "notation", "International (B, Bb)", 1.0f },
    { "gate", "-40", -40.0f },
    { "gate", "-40 dB", -40.0f },
    { "gate", "-80", -80.0f },
    { "gate", "-81", kRefused },
    { "gate", "-10", kRefused },
    { "gate", "-40 Hz", kRefused },
    { "gate", "laut", kRefused },
    { "smooth", "50 %", 50.0f },
    { "smooth", "100", 100.0f },
    { "smooth", "nan", kRefused },
    { "refhz", "466", 466.0f },
    { "refhz", "442.5 Hz", 442.5f },
    { "refhz", "440.04", 440.0f },
    { "refhz", "414", kRefused },
    { "capo", "ohne", 0.0f },
    { "capo", "3. Bund", 3.0f },
    { "capo", "2.6", 3.0f },
    { "capo", "12", kRefused },
};

TEST (AnalyzeOptions, ParameterValuesAsTheUserSeesThem)
{
    VelloranProcessor processor;

    for (const auto& c : kValueCases)
    {
        auto* parameter = processor.parameters.getParameter (c.id);
        // Stops here on an unknown id, because the pointer is dereferenced below.
        ASSERT_NE (parameter, nullptr) << c.id;

        // Fresh for each row, so a message left by an earlier refusal cannot satisfy the check for
        // a reason.
        juce::String error;
        // The table holds UTF-8 text, such as the ellipsis in the "vocab" row, so it has to be
        // decoded explicitly.
        const auto value = analyze::parseParameterValue (*parameter, juce::String::fromUTF8 (c.text), error);

        if (std::isnan (c.expected))
        {
            EXPECT_FALSE (value.has_value()) << c.id << " = \"" << c.text << "\" gave " << value.value_or (0.0f);
            EXPECT_TRUE (error.isNotEmpty()) << c.id << " = \"" << c.text << "\"";
        }
        else
        {
            ASSERT_TRUE (value.has_value()) << c.id << " = \"" << c.text << "\": " << error;
            // The tolerance only absorbs float rounding. It is far smaller than the 0.04 between
            // "440.04" and the expected 440.0, so that row proves the value snaps to a step.
            EXPECT_NEAR (*value, c.expected, 1.0e-3f) << c.id << " = \"" << c.text << "\"";
        }
    }
}

TEST (AnalyzeOptions, SettingsReachTheProcessorsRawValues)
{
    VelloranProcessor processor;
    juce::String error;

    // Mixes the accepted forms in one call: a choice by text, a number with its unit, a choice by
    // number and a plain number.
    ASSERT_TRUE (analyze::applySettings (processor.parameters,
                                         { { "instrument", "E-Gitarre clean" }, { "gate", "-62 dB" }, { "notation", "1" }, { "capo", "5" } },
                                         error))
        << error;
    EXPECT_EQ (processor.instrumentValue->load(), 1.0f);
    EXPECT_EQ (processor.gateValue->load(), -62.0f);
    EXPECT_EQ (processor.notationValue->load(), 1.0f);
    EXPECT_EQ (processor.capoValue->load(), 5.0f);
    // Position 10 is where capo stands in the list of settings, so this index must follow if the
    // order changes. The text is the displayed form, not the "5" that was passed in.
    EXPECT_EQ (analyze::currentSettings (processor.parameters)[10].text, "5. Bund");
}

TEST (AnalyzeOptions, CommandLineForms)
{
    juce::String error;
    // Mixes "--name value" with "--name=value". In the second --param only the first "=" ends the
    // option name; the next one separates the id from its value. --frames takes no value, so
    // "--block" after it is still read as an option.
    const auto options = analyze::parseArguments ({ "--param", "gate=-40", "--format=json", "--frames",
                                                    "--block", "256", "--output", "out.json",
                                                    "--param=instrument=E-Gitarre clean", "song.flac" },
                                                  error);
    ASSERT_TRUE (options.has_value()) << error;
    EXPECT_EQ (options->inputPaths, juce::StringArray { "song.flac" });
    EXPECT_EQ (options->outputPath, "out.json");
    EXPECT_EQ (options->format, analyze::Format::json);
    EXPECT_EQ (options->blockSize, 256);
    EXPECT_TRUE (options->frames);
    // Must hold before settings[1] is read. Settings keep their command-line order.
    ASSERT_EQ (options->settings.size(), 2u);
    EXPECT_EQ (options->settings[1].id, "instrument");
    EXPECT_EQ (options->settings[1].value, "E-Gitarre clean");

    const auto defaults = analyze::parseArguments ({ "a.wav" }, error);
    ASSERT_TRUE (defaults.has_value());
    EXPECT_EQ (defaults->format, analyze::Format::lab);
    EXPECT_EQ (defaults->mode, analyze::Mode::offline);
    EXPECT_EQ (defaults->jobs, 0);
    EXPECT_EQ (defaults->blockSize, 512);
    EXPECT_TRUE (defaults->outputPath.isEmpty());

    const auto batch = analyze::parseArguments ({ "--mode", "live", "--output-dir", "charts", "--jobs=3",
                                                  "--format", "midi", "a.wav", "songs" },
                                                error);
    ASSERT_TRUE (batch.has_value()) << error;
    EXPECT_EQ (batch->mode, analyze::Mode::live);
    EXPECT_EQ (batch->outputDir, "charts");
    EXPECT_EQ (batch->jobs, 3);
    EXPECT_EQ (batch->inputPaths, (juce::StringArray { "a.wav", "songs" }));
    // Compares the characters, as extensionFor returns a C string. The extension differs from the
    // format's name, "midi".
    EXPECT_STREQ (analyze::extensionFor (batch->format), "mid");

    // --help and --version need no input file; --help wins.
    const auto version = analyze::parseArguments ({ "--format", "json", "--version" }, error);
    ASSERT_TRUE (version.has_value()) << error;
    EXPECT_TRUE (version->version);
    EXPECT_FALSE (version->help);
    const auto both = analyze::parseArguments ({ "--version", "--help" }, error);
    ASSERT_TRUE (both.has_value()) << error;
    EXPECT_TRUE (both->help);
}

//==================================================================================================
ChordSegment seg (double start, double end, int chordIndex)
{
    // The last field is the bass; -1 gives a segment without a slash.
    return { start, end, chordIndex, -1 };
}

TEST (SegmentCollector, KeepsWhatScrolledOutOfTheRingAndTakesTheGrownNewest)
{
    analyze::SegmentCollector collector;
    // Index 264 is no chord: 12 roots times the 22 qualities 0 to 21 fill 0 to 263.
    collector.update ({ seg (0.1, 0.5, 264), seg (0.6, 1.0, 0), seg (1.1, 1.2, 264) });
    collector.update ({}); // a copy taken during a clear request is empty: nothing is lost
    // The first two have left the ring; the third has grown and two more followed.
    collector.update ({ seg (1.1, 2.0, 264), seg (2.1, 3.0, 7), seg (3.1, 3.1, 264) });

    const auto& all = collector.segments();
    // Three segments from the first update plus two new ones; the one starting at 1.1 comes twice
    // but counts once.
    ASSERT_EQ (all.size(), 5u);
    const double starts[] = { 0.1, 0.6, 1.1, 2.1, 3.1 };

    for (size_t i = 0; i < all.size(); ++i)
        EXPECT_DOUBLE_EQ (all[i].start, starts[i]) << i;

    // The later copy's end replaces the earlier 1.2.
    EXPECT_DOUBLE_EQ (all[2].end, 2.0);
    EXPECT_EQ (all[3].chord, 7);
}

TEST (LabOutput, ContiguousFromZeroToTheEndOfTheFile)
{
    const int G = chord::index (7, 0);
    const int C = chord::index (0, 0);

    // The history opens with no chord at the first frame; the times are frame centres.
    EXPECT_EQ (analyze::formatLab ({ seg (0.1161, 0.9, 264), seg (0.9288, 2.2, G), seg (2.2523, 2.3, 264), { 2.5, 4.0, C, 4 } },
                                   4.25),
               "0.000 0.929 N\n"
               "0.929 2.252 G:maj\n"
               "2.252 2.500 N\n"
               "2.500 4.250 C:maj/3\n");

    // A history that opens with a chord gets no chord before it; an empty one is no chord throughout.
    EXPECT_EQ (analyze::formatLab ({ seg (0.5, 1.0, G) }, 1.0), "0.000 0.500 N\n0.500 1.000 G:maj\n");
    EXPECT_EQ (analyze::formatLab ({}, 2.0), "0.000 2.000 N\n");
}
} // namespace
