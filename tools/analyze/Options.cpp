#include "Options.h"

#include "plugin/Parameters.h"

#include <cmath>
#include <cstdlib>

namespace analyze
{
namespace
{
bool isKnownParameter (const juce::String& id)
{
    for (const auto* known : params::kAllIds)
        if (id == known)
            return true;

    return false;
}

juce::String knownParameterList()
{
    juce::StringArray ids;

    for (const auto* id : params::kAllIds)
        ids.add (id);

    return ids.joinIntoString (", ");
}

/** Reads a whole decimal number at the start of text; rest receives what follows it. */
std::optional<double> leadingNumber (const juce::String& text, juce::String& rest)
{
    const auto utf8 = text.toStdString();
    const char* begin = utf8.c_str();
    char* end = nullptr;
    const double value = std::strtod (begin, &end);

    if (end == begin || ! std::isfinite (value))
        return std::nullopt;

    rest = juce::String::fromUTF8 (end).trim();
    return value;
}

/** The unit a float parameter writes after its number ("%", "dB", "Hz", ". Bund"), taken from
    its own text at the given plain value, trimmed; empty when the text has no leading number. */
juce::String unitOf (const juce::RangedAudioParameter& parameter, float plainValue)
{
    const auto text = parameter.getText (parameter.convertTo0to1 (plainValue), 0);
    juce::String rest;

    if (! leadingNumber (text, rest))
        return {};

    return rest;
}

std::optional<float> parseChoice (const juce::AudioParameterChoice& parameter,
                                  const juce::String& text,
                                  juce::String& error)
{
    const auto& items = parameter.choices;

    for (int i = 0; i < items.size(); ++i)
        if (items[i] == text)
            return (float) i;

    for (int i = 0; i < items.size(); ++i)
        if (items[i].equalsIgnoreCase (text))
            return (float) i;

    if (text.isNotEmpty() && text.containsOnly ("0123456789"))
    {
        const int index = text.getIntValue();

        if (text.length() <= 3 && index < items.size())
            return (float) index;
    }

    error = "\"" + text + "\" is not an item of \"" + parameter.getParameterID() + "\" ("
            + items.joinIntoString (", ") + ") nor an index 0 to " + juce::String (items.size() - 1);
    return std::nullopt;
}

std::optional<float> parseNumber (const juce::RangedAudioParameter& parameter,
                                  const juce::String& text,
                                  juce::String& error)
{
    const auto& range = parameter.getNormalisableRange();
    const auto rangeText = juce::String (range.start) + " to " + juce::String (range.end);

    // A parameter that names its lowest value with a word ("ohne" for no capo) accepts the word.
    const auto lowestText = parameter.getText (0.0f, 0);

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

    if (rest.isNotEmpty() && ! rest.equalsIgnoreCase (unitOf (parameter, value)))
    {
        error = "\"" + text + "\" is not a number in the unit of \"" + parameter.getParameterID()
                + "\" (" + rangeText + ")";
        return std::nullopt;
    }

    // Half a step of slack, so that a value typed as a host shows it (e.g. 466.0) is never refused
    // for the float nearest to the limit.
    const auto slack = range.interval > 0.0f ? range.interval * 0.5f : 1.0e-4f;

    if (value < range.start - slack || value > range.end + slack)
    {
        error = "\"" + text + "\" is outside the range of \"" + parameter.getParameterID() + "\" ("
                + rangeText + ")";
        return std::nullopt;
    }

    return range.snapToLegalValue (juce::jlimit (range.start, range.end, value));
}

/** Splits "--name=value" or takes the value from the next argument. */
std::optional<juce::String> optionValue (const juce::StringArray& arguments,
                                         int& index,
                                         const juce::String& name,
                                         juce::String& error)
{
    const auto& argument = arguments[index];

    if (argument.startsWith (name + "="))
        return argument.fromFirstOccurrenceOf ("=", false, false);

    if (index + 1 >= arguments.size())
    {
        error = name + " needs a value";
        return std::nullopt;
    }

    return arguments[++index];
}

bool matchesOption (const juce::String& argument, const juce::String& name)
{
    return argument == name || argument.startsWith (name + "=");
}
} // namespace

std::optional<Options> parseArguments (const juce::StringArray& arguments, juce::String& error)
{
    Options options;

    if (arguments.contains ("--help") || arguments.contains ("-h"))
    {
        options.help = true;
        return options;
    }

    bool optionsEnded = false;
    juce::StringArray files;

    for (int i = 0; i < arguments.size(); ++i)
    {
        const auto& argument = arguments[i];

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

            ParameterSetting setting { value->upToFirstOccurrenceOf ("=", false, false).trim(),
                                       value->fromFirstOccurrenceOf ("=", false, false).trim() };

            if (! isKnownParameter (setting.id))
            {
                error = "unknown parameter \"" + setting.id + "\" (known: " + knownParameterList() + ")";
                return std::nullopt;
            }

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
            else
            {
                error = "unknown format \"" + *value + "\" (lab, text or json)";
                return std::nullopt;
            }
        }
        else if (matchesOption (argument, "--output"))
        {
            const auto value = optionValue (arguments, i, "--output", error);

            if (! value)
                return std::nullopt;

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

            const auto trimmed = value->trim();

            if (trimmed.isEmpty() || ! trimmed.containsOnly ("0123456789") || trimmed.length() > 6
                || trimmed.getIntValue() < kMinBlockSize || trimmed.getIntValue() > kMaxBlockSize)
            {
                error = "--block wants a whole number of samples from " + juce::String (kMinBlockSize)
                        + " to " + juce::String (kMaxBlockSize) + ", got \"" + *value + "\"";
                return std::nullopt;
            }

            options.blockSize = trimmed.getIntValue();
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

    if (files.size() > 1)
    {
        error = "one audio file at a time, got " + juce::String (files.size());
        return std::nullopt;
    }

    options.inputPath = files[0];
    return options;
}

std::optional<float> parseParameterValue (const juce::RangedAudioParameter& parameter,
                                          const juce::String& text,
                                          juce::String& error)
{
    if (const auto* choice = dynamic_cast<const juce::AudioParameterChoice*> (&parameter))
        return parseChoice (*choice, text, error);

    return parseNumber (parameter, text, error);
}

bool applySettings (juce::AudioProcessorValueTreeState& parameters,
                    const std::vector<ParameterSetting>& settings,
                    juce::String& error)
{
    for (const auto& setting : settings)
    {
        auto* parameter = parameters.getParameter (setting.id);

        if (parameter == nullptr)
        {
            error = "unknown parameter \"" + setting.id + "\" (known: " + knownParameterList() + ")";
            return false;
        }

        const auto value = parseParameterValue (*parameter, setting.value, error);

        if (! value)
            return false;

        parameter->setValueNotifyingHost (parameter->convertTo0to1 (*value));
    }

    return true;
}

juce::String helpText()
{
    return juce::String::fromUTF8 (
        "Usage: velloran-analyze [options] FILE\n"
        "\n"
        "Runs the Velloran chord recogniser on an audio file (WAV, AIFF, FLAC, Ogg Vorbis, MP3)\n"
        "exactly as a plug-in host would, block by block, and writes the chords it heard.\n"
        "\n"
        "Options:\n"
        "  --param ID=VALUE   set a parameter before the analysis; repeatable. IDs: instrument,\n"
        "                     vocab, speed, notation, slash, midiout, tuning, smooth, gate, refhz,\n"
        "                     capo. VALUE is an item text (\"E-Gitarre verzerrt\") or its index,\n"
        "                     or a number in the parameter's unit (\"-40\", \"-40 dB\", \"442\").\n"
        "  --format FORMAT    lab (default): \"start end label\" per history segment, Harte labels;\n"
        "                     text: the bar-line progression of the copy button;\n"
        "                     json: segments, settings, duration and sample rate.\n"
        "  --frames           with json: add the published snapshot of every block that brought\n"
        "                     a new frame (a block longer than a frame shows only its last one).\n"
        "  --output FILE      write to FILE instead of standard output.\n"
        "  --block N          block size in samples, 1 to 65536 (default 512).\n"
        "  --help             show this text.\n"
        "\n"
        "Mono files are fed to a mono bus, all others as stereo (their first two channels).\n"
        "A progress bar appears on standard error for files longer than a few seconds when\n"
        "standard error is a terminal.\n"
        "\n"
        "Exit codes: 0 done; 1 the audio file is missing, unreadable, of unknown format or holds\n"
        "no samples, or the output cannot be written; 2 the command line is wrong. On an error\n"
        "nothing is written to the output.\n");
}
} // namespace analyze
