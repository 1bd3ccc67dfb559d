/*
 * Turns the command line into an Options value and, in a second stage, the text of each --param
 * into a value set on the plug-in's parameters. parseArguments does the first stage from strings
 * alone: it checks options, their ranges and parameter IDs, but keeps each parameter value as
 * text. applySettings does the second, because whether "-40 dB" or an item name is valid can only
 * be judged by the parameter object itself. Functions that can refuse their input return an empty
 * optional or false, and the parsing ones put a one-line message in the error string passed along
 * by reference.
 */
#include "Options.h"

#include "plugin/Parameters.h"

#include <cmath>
#include <cstdlib>

namespace analyze
{
namespace
{
// The largest --jobs value. Its check allows four digits, so a limit above 9999 would need that
// digit count raised too.
constexpr int kMaxJobs = 256;

// IDs must match exactly, in upper and lower case as well, unlike the item texts in parseChoice.
bool isKnownParameter (const juce::String& id)
{
    for (const auto* known : params::kAllIds)
        if (id == known)
            return true;

    return false;
}

// Builds the list from the same table that isKnownParameter searches, so an error message names
// exactly the IDs that are accepted.
juce::String knownParameterList()
{
    juce::StringArray ids;

    for (const auto* id : params::kAllIds)
        ids.add (id);

    return ids.joinIntoString (", ");
}

/** The text as a whole decimal number of at most maxDigits digits from lowest to highest, or
    nothing (the digit limit keeps the conversion from overflowing). */
std::optional<int> wholeNumber (const juce::String& text, int maxDigits, int lowest, int highest)
{
    // The empty test is needed because containsOnly is true for an empty string. Signs, spaces and
    // decimal points are refused, so "-5" and "1.5" give nothing. Leading zeros count as digits:
    // with a limit of four, "0008" is 8 but "00008" is refused. The limit must stay at nine or
    // below for any accepted text to fit an int.
    if (text.isEmpty() || ! text.containsOnly ("0123456789") || text.length() > maxDigits)
        return std::nullopt;

    const int number = text.getIntValue();

    if (number < lowest || number > highest)
        return std::nullopt;

    return number;
}

/** Reads a whole decimal number at the start of text; rest receives what follows it. */
std::optional<double> leadingNumber (const juce::String& text, juce::String& rest)
{
    // This copy must outlive the last use of end, which points into its characters.
    const auto utf8 = text.toStdString();
    const char* begin = utf8.c_str();
    char* end = nullptr;
    const double value = std::strtod (begin, &end);

    // When strtod finds no number it leaves end at begin. The finite test turns away "inf" and
    // "nan", and also "1e999", which overflows to infinity. On failure rest is left as it was.
    if (end == begin || ! std::isfinite (value))
        return std::nullopt;

    // For "-40 dB" the value is -40 and rest becomes "dB"; for "442" rest is empty.
    rest = juce::String::fromUTF8 (end).trim();
    return value;
}

/** The unit a float parameter writes after its number ("%", "dB", "Hz", ". Bund"), taken from
    its own text at the given plain value, trimmed; empty when the text has no leading number. */
juce::String unitOf (const juce::RangedAudioParameter& parameter, float plainValue)
{
    // getText expects a position from 0 to 1, so the plain value is converted first. The text is
    // asked for at the typed value rather than at a fixed one, since a parameter may word some
    // values differently, such as a lowest value shown as a word without a unit.
    const auto text = parameter.getText (parameter.convertTo0to1 (plainValue), 0);
    juce::String rest;

    if (! leadingNumber (text, rest))
        return {};

    return rest;
}

// Returns the item's index as a float, which is the plain value of a choice parameter. Text is
// tried before the index, so an item whose name is itself a number is found by its name.
std::optional<float> parseChoice (const juce::AudioParameterChoice& parameter,
                                  const juce::String& text,
                                  juce::String& error)
{
    const auto& items = parameter.choices;

    for (int i = 0; i < items.size(); ++i)
        if (items[i] == text)
            return (float) i;

    // A second pass, so that an exact match anywhere in the list wins over an earlier item that
    // differs only in case.
    for (int i = 0; i < items.size(); ++i)
        if (items[i].equalsIgnoreCase (text))
            return (float) i;

    // Indexes count from 0: with four items "0" to "3" are accepted and "4" is refused. With no
    // items the upper limit is -1 and every index is refused.
    if (const auto index = wholeNumber (text, 3, 0, items.size() - 1))
        return (float) *index;

    error = "\"" + text + "\" is not an item of \"" + parameter.getParameterID() + "\" ("
            + items.joinIntoString (", ") + ") nor an index 0 to " + juce::String (items.size() - 1);
    return std::nullopt;
}

// Returns a plain value inside the parameter's range and on its step. A word for the lowest value
// is tried first, then a number with or without its unit.
std::optional<float> parseNumber (const juce::RangedAudioParameter& parameter,
                                  const juce::String& text,
                                  juce::String& error)
{
    const auto& range = parameter.getNormalisableRange();
    const auto rangeText = juce::String (range.start) + " to " + juce::String (range.end);

    // A parameter that names its lowest value with a word ("ohne" for no capo) accepts the word.
    const auto lowestText = parameter.getText (0.0f, 0);

    // A lowest text that contains a digit, such as "-60 dB", is no word and is left to the number
    // path below.
    if (! lowestText.containsAnyOf ("0123456789") && lowestText.equalsIgnoreCase (text))
        return range.start;

    juce::String rest;
    const auto number = leadingNumber (text, rest);

    if (! number)
    {
        error = "\"" + text + "\" is not a number for \"" + parameter.getParameterID() + "\" ("
                + rangeText + ")";
        return std::nullopt;
    }

    const auto value = (float) *number;

    // A bare number needs no unit. When one is typed it must be the parameter's own, in any case:
    // where the parameter writes "-40 dB", "-40 db" passes and "-40 Hz" is refused.
    if (rest.isNotEmpty() && ! rest.equalsIgnoreCase (unitOf (parameter, value)))
    {
        error = "\"" + text + "\" is not a number in the unit of \"" + parameter.getParameterID()
                + "\" (" + rangeText + ")";
        return std::nullopt;
    }

    // Half a step of slack, so that a value typed as a host shows it (e.g. 466.0) is never refused
    // for the float nearest to the limit.
    const auto slack = range.interval > 0.0f ? range.interval * 0.5f : 1.0e-4f;

    // With a step of 0.1 and an upper limit of 466 the slack is 0.05: 466.04 passes, 466.1 does
    // not.
    if (value < range.start - slack || value > range.end + slack)
    {
        error = "\"" + text + "\" is outside the range of \"" + parameter.getParameterID() + "\" ("
                + rangeText + ")";
        return std::nullopt;
    }

    // Limiting comes first and pulls a value that passed only by the slack back to the limit, so
    // 466.04 becomes 466. Snapping then moves it to the nearest step.
    return range.snapToLegalValue (juce::jlimit (range.start, range.end, value));
}

/** Splits "--name=value" or takes the value from the next argument. */
std::optional<juce::String> optionValue (const juce::StringArray& arguments,
                                         int& index,
                                         const juce::String& name,
                                         juce::String& error)
{
    const auto& argument = arguments[index];

    // Only the first "=" separates name and value, so "--param=gate=-40" gives "gate=-40".
    // "--output=" gives an empty string, not an error; callers that cannot use one check for it.
    if (argument.startsWith (name + "="))
        return argument.fromFirstOccurrenceOf ("=", false, false);

    if (index + 1 >= arguments.size())
    {
        error = name + " needs a value";
        return std::nullopt;
    }

    // Advances the caller's loop index, so that the value is not read again as an option or a
    // file. It is taken whatever it looks like, even with a leading dash, which lets negative
    // numbers and odd file names through.
    return arguments[++index];
}

bool matchesOption (const juce::String& argument, const juce::String& name)
{
    // Requires the whole name or the name followed by "=". A plain prefix test would make
    // "--output-dir" match "--output" as well; as it is, the order of the branches in
    // parseArguments does not matter for these two.
    return argument == name || argument.startsWith (name + "=");
}
} // namespace

const char* extensionFor (Format format) noexcept
{
    // There is no default case, so compilers that check enum switches can point out a newly added
    // format. The return after the switch serves values outside the enumerators.
    switch (format)
    {
        case Format::lab: return "lab";
        case Format::text: return "txt";
        case Format::json: return "json";
        case Format::chordpro: return "cho";
        case Format::midi: return "mid";
        case Format::musicxml: return "musicxml";
    }

    return "out";
}

// Returns nothing with error set when the line is wrong. When help or version is set, the result
// comes back early with no input paths, so a caller has to look at those two flags first.
std::optional<Options> parseArguments (const juce::StringArray& arguments, juce::String& error)
{
    Options options;

    // Looked for in the whole list before anything else is parsed, so help appears even when other
    // arguments are wrong. Help wins when --version is given too.
    if (arguments.contains ("--help") || arguments.contains ("-h"))
    {
        options.help = true;
        return options;
    }

    if (arguments.contains ("--version"))
    {
        options.version = true;
        return options;
    }

    bool optionsEnded = false;
    juce::StringArray files;

    for (int i = 0; i < arguments.size(); ++i)
    {
        const auto& argument = arguments[i];

        // A lone "-" and everything after "--" are taken as file names; "--" is the way to name a
        // file that begins with a dash.
        if (optionsEnded || ! argument.startsWith ("-") || argument == "-")
        {
            files.add (argument);
        }
        else if (argument == "--")
        {
            optionsEnded = true;
        }
        else if (argument == "--frames")
        {
            options.frames = true;
        }
        else if (matchesOption (argument, "--param"))
        {
            const auto value = optionValue (arguments, i, "--param", error);

            if (! value)
                return std::nullopt;

            if (! value->containsChar ('='))
            {
                error = "--param wants ID=VALUE, got \"" + *value + "\"";
                return std::nullopt;
            }

            // Splits at the first "=", so the value may contain more of them. Spaces around both
            // halves are dropped: "gate = -40" gives "gate" and "-40".
            ParameterSetting setting { value->upToFirstOccurrenceOf ("=", false, false).trim(),
                                       value->fromFirstOccurrenceOf ("=", false, false).trim() };

            if (! isKnownParameter (setting.id))
            {
                error = "unknown parameter \"" + setting.id + "\" (known: " + knownParameterList() + ")";
                return std::nullopt;
            }

            // Repeated IDs are all kept in the order given; applySettings sets them in turn, so
            // the last one holds.
            options.settings.push_back (setting);
        }
        else if (matchesOption (argument, "--format"))
        {
            const auto value = optionValue (arguments, i, "--format", error);

            if (! value)
                return std::nullopt;

            if (*value == "lab")
                options.format = Format::lab;
            else if (*value == "text")
                options.format = Format::text;
            else if (*value == "json")
                options.format = Format::json;
            else if (*value == "chordpro")
                options.format = Format::chordpro;
            else if (*value == "midi")
                options.format = Format::midi;
            else if (*value == "musicxml")
                options.format = Format::musicxml;
            else
            {
                error = "unknown format \"" + *value + "\" (lab, text, json, chordpro, midi or musicxml)";
                return std::nullopt;
            }
        }
        else if (matchesOption (argument, "--mode"))
        {
            const auto value = optionValue (arguments, i, "--mode", error);

            if (! value)
                return std::nullopt;

            if (*value == "offline")
                options.mode = Mode::offline;
            else if (*value == "live")
                options.mode = Mode::live;
            else
            {
                error = "unknown mode \"" + *value + "\" (offline or live)";
                return std::nullopt;
            }
        }
        else if (matchesOption (argument, "--output-dir"))
        {
            const auto value = optionValue (arguments, i, "--output-dir", error);

            if (! value)
                return std::nullopt;

            // An empty name has to be refused here, because the checks after the loop read an
            // empty outputDir as the option not being given.
            if (value->isEmpty())
            {
                error = "--output-dir needs a folder name";
                return std::nullopt;
            }

            options.outputDir = *value;
        }
        else if (matchesOption (argument, "--jobs"))
        {
            const auto value = optionValue (arguments, i, "--jobs", error);

            if (! value)
                return std::nullopt;

            // "0" and "257" are refused by the range, "-1" and "2.5" because they hold more than
            // digits.
            const auto jobs = wholeNumber (value->trim(), 4, 1, kMaxJobs);

            if (! jobs)
            {
                error = "--jobs wants a whole number from 1 to " + juce::String (kMaxJobs) + ", got \"" + *value + "\"";
                return std::nullopt;
            }

            options.jobs = *jobs;
        }
        else if (matchesOption (argument, "--output"))
        {
            const auto value = optionValue (arguments, i, "--output", error);

            if (! value)
                return std::nullopt;

            // Refused for the same reason as an empty folder name: an empty outputPath would pass
            // for no --output at all.
            if (value->isEmpty())
            {
                error = "--output needs a file name";
                return std::nullopt;
            }

            options.outputPath = *value;
        }
        else if (matchesOption (argument, "--block"))
        {
            const auto value = optionValue (arguments, i, "--block", error);

            if (! value)
                return std::nullopt;

            const auto blockSize = wholeNumber (value->trim(), 6, kMinBlockSize, kMaxBlockSize);

            if (! blockSize)
            {
                error = "--block wants a whole number of samples from " + juce::String (kMinBlockSize)
                        + " to " + juce::String (kMaxBlockSize) + ", got \"" + *value + "\"";
                return std::nullopt;
            }

            options.blockSize = *blockSize;
        }
        else
        {
            error = "unknown option \"" + argument + "\" (see --help)";
            return std::nullopt;
        }
    }

    if (files.isEmpty())
    {
        error = "no audio file given (see --help)";
        return std::nullopt;
    }

    // Tested after the loop, so the two options clash in whichever order they were typed.
    if (options.outputDir.isNotEmpty() && options.outputPath.isNotEmpty())
    {
        error = "--output names one file and --output-dir a folder for many: use one of them";
        return std::nullopt;
    }

    // Whether a name is a folder is known only when it is looked at; main() checks that case.
    if (files.size() > 1 && options.outputDir.isEmpty())
    {
        error = "several inputs (" + juce::String (files.size()) + ") need --output-dir";
        return std::nullopt;
    }

    options.inputPaths = files;
    return options;
}

// Gives the plain value, not the 0 to 1 position a host uses; applySettings converts it.
std::optional<float> parseParameterValue (const juce::RangedAudioParameter& parameter,
                                          const juce::String& text,
                                          juce::String& error)
{
    // A choice parameter is also a ranged one, so it must be picked out first. parseNumber would
    // refuse most item names, as they do not start with a number.
    if (const auto* choice = dynamic_cast<const juce::AudioParameterChoice*> (&parameter))
        return parseChoice (*choice, text, error);

    return parseNumber (parameter, text, error);
}

// Works through the settings in order and stops at the first that fails; those before it stay set.
bool applySettings (juce::AudioProcessorValueTreeState& parameters,
                    const std::vector<ParameterSetting>& settings,
                    juce::String& error)
{
    for (const auto& setting : settings)
    {
        // Asks the parameter state itself, whereas parseArguments compared the ID with the table
        // of names. getParameter gives null for an ID the state does not have.
        auto* parameter = parameters.getParameter (setting.id);

        if (parameter == nullptr)
        {
            error = "unknown parameter \"" + setting.id + "\" (known: " + knownParameterList() + ")";
            return false;
        }

        const auto value = parseParameterValue (*parameter, setting.value, error);

        if (! value)
            return false;

        // setValueNotifyingHost takes a position from 0 to 1. Index 2 of a four-item choice
        // becomes 2/3, about 0.667.
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (*value));
    }

    return true;
}

// The IDs, defaults, limits and file extensions in this text are written by hand, not taken from
// the constants and tables the parser uses, so a change to an option has to be made here as well.
juce::String helpText()
{
    return juce::String::fromUTF8 (
        "Usage: velloran-analyze [options] FILE\n"
        "  or:  velloran-analyze [options] --output-dir DIR FILE|FOLDER...\n"
        "\n"
        "Runs the Velloran chord recogniser on audio files (WAV, AIFF, FLAC, Ogg Vorbis, MP3)\n"
        "exactly as a plug-in host would, block by block, and writes the chords it heard.\n"
        "\n"
        "Options:\n"
        "  --mode MODE        offline (default): decide with the whole file in view: chords\n"
        "                     start on the strums and do not flicker;\n"
        "                     live: exactly what the plug-in shows while the file plays.\n"
        "  --param ID=VALUE   set a parameter before the analysis; repeatable. IDs: instrument,\n"
        "                     vocab, speed, notation, slash, midiout, tuning, smooth, gate, refhz,\n"
        "                     capo. VALUE is an item text (\"E-Gitarre verzerrt\") or its index,\n"
        "                     or a number in the parameter's unit (\"-40\", \"-40 dB\", \"442\").\n"
        "  --format FORMAT    lab (default): \"start end label\" per chord, Harte labels;\n"
        "                     text: the bar-line progression of the copy button;\n"
        "                     json: segments, mode, settings, duration and sample rate;\n"
        "                     chordpro: a bar-by-bar chord chart with a grip for every chord\n"
        "                     (with a capo set, the shapes fingered behind it);\n"
        "                     midi: a Standard MIDI File of the chords as the plug-in's MIDI\n"
        "                     output plays them (\"Akkord\"; midiout=\"Nur Basston\": bass only),\n"
        "                     in step with the recording from its start;\n"
        "                     musicxml: a lead sheet (chord symbols over the bars) for\n"
        "                     notation programs.\n"
        "  --frames           with json: add the published snapshot of every block that brought\n"
        "                     a new frame (a block longer than a frame shows only its last one).\n"
        "  --output FILE      write to FILE instead of standard output (one input only).\n"
        "  --output-dir DIR   write NAME.EXT into DIR for every input (lab, txt, json, cho, mid,\n"
        "                     musicxml);\n"
        "                     files found in a FOLDER keep their subfolders below it.\n"
        "  --jobs N           analyse N files at once (default: one per core).\n"
        "  --block N          block size in samples, 1 to 65536 (default 512).\n"
        "  --help             show this text.\n"
        "  --version          show the version number.\n"
        "\n"
        "A FOLDER is searched, with its subfolders, for .wav, .aif, .aiff, .flac, .ogg and .mp3\n"
        "files, as find does by default: linked folders inside it are not entered (a FOLDER\n"
        "named on the command line may itself be a link), linked files are read, a file reached\n"
        "twice is analysed once, and the output folder is never searched.\n"
        "No output is written over a file the run reads, nor over an existing audio file: such\n"
        "a run stops with exit code 2 before anything is analysed. Mono files are fed to a mono bus, all others as stereo (their first two channels).\n"
        "On a terminal, a progress bar (one file) or one line per finished file (--output-dir)\n"
        "appears on standard error; with --output-dir a summary follows at the end.\n"
        "\n"
        "Exit codes: 0 done; 1 an audio file is missing, unreadable, of unknown format or holds\n"
        "no samples, or an output cannot be written (the other files are still analysed); 2 the\n"
        "command line is wrong. Outputs are written whole or not at all: a failed file leaves\n"
        "nothing behind.\n");
}
} // namespace analyze
