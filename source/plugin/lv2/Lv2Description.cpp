// Rewrites the parameter part of the LV2 bundle's description after the framework's wrapper has
// written it, and mends the fields the wrapper gets wrong:
//
// - Choice parameters: the wrapper labels the items with normalised values (0, 0.5, 1) although
//   the declared range, the values hosts send and the plug-in's reading are item indices. A host
//   that builds its menu from the labels would send 0.5 for the second item and get the first.
// - Float parameters: units (percent, decibel, hertz), whole steps, and labels for the capo
//   frets, so hosts without the plug-in's value texts still show something meaningful.
// - Version: the wrapper turns 1.0.1 into LV2 minor 0 / micro 1, which LV2 defines as an
//   experimental development build that hosts should hide. The LV2 version describes the port
//   interface; the product version stays in doap:revision.
// - ui.ttl: ui:noUserResize is a feature, not extension data; opts:interface is extension data,
//   not a feature.
//
// Every edit checks that the text it replaces is there, so a changed wrapper fails the build
// instead of shipping a half-corrected description.
//
//   velloran-lv2-ttl <bundle directory>

#include "plugin/Processor.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cmath>
#include <cstdio>
#include <map>

namespace
{
// First stable LV2 interface of the plug-in: even minor and micro versions mark a release.
constexpr int kLv2MinorVersion = 2;
constexpr int kLv2MicroVersion = 0;

/** Units of the float parameters, by parameter ID (prefix units: of the LV2 units extension). */
const std::map<juce::String, juce::String> kUnits { { "smooth", "units:pc" },
                                                    { "gate", "units:db" },
                                                    { "refhz", "units:hz" } };

/** Float parameters with at most this many steps get a label for every step. */
constexpr int kMaxLabelledSteps = 16;

juce::String number (double value)
{
    char text[64];
    std::snprintf (text, sizeof (text), "%.7g", value);
    return text;
}

juce::String quoted (const juce::String& text)
{
    return "\"" + text.replace ("\\", "\\\\").replace ("\"", "\\\"") + "\"";
}

juce::String scalePoints (const juce::StringArray& labels, const std::vector<double>& values)
{
    juce::String out = "\tlv2:scalePoint ";

    for (int i = 0; i < labels.size(); ++i)
        out << (i == 0 ? "" : " , ") << "[\n\t\trdfs:label " << quoted (labels[i]) << " ;\n\t\trdf:value "
            << number (values[(size_t) i]) << " ;\n\t]";

    return out;
}

juce::String describe (const juce::RangedAudioParameter& parameter)
{
    const auto& range = parameter.getNormalisableRange();
    juce::String out;
    out << "plug:" << parameter.getParameterID() << "\n"
        << "\ta lv2:Parameter ;\n"
        << "\trdfs:label " << quoted (parameter.getName (1024)) << " ;\n"
        << "\trdfs:range atom:Float ;\n"
        << "\tlv2:default " << number (parameter.convertFrom0to1 (parameter.getDefaultValue())) << " ;\n"
        << "\tlv2:minimum " << number (range.start) << " ;\n"
        << "\tlv2:maximum " << number (range.end) << " ;\n";

    if (auto* choice = dynamic_cast<const juce::AudioParameterChoice*> (&parameter))
    {
        // The value a host sends and the plug-in reads is the item index.
        std::vector<double> values;
        for (int i = 0; i < choice->choices.size(); ++i)
            values.push_back (i);

        out << "\tlv2:portProperty lv2:integer , lv2:enumeration ;\n"
            << scalePoints (choice->choices, values) << " .\n";
        return out;
    }

    const auto unit = kUnits.find (parameter.getParameterID());
    if (unit != kUnits.end())
        out << "\tunits:unit " << unit->second << " ;\n";

    const bool wholeSteps = range.interval == 1.0f && range.start == std::floor (range.start);
    const auto steps = wholeSteps ? (int) (range.end - range.start) + 1 : 0;

    if (wholeSteps)
        out << "\tlv2:portProperty lv2:integer ;\n";

    if (wholeSteps && steps <= kMaxLabelledSteps)
    {
        juce::StringArray labels;
        std::vector<double> values;
        for (int i = 0; i < steps; ++i)
        {
            const auto value = range.start + (float) i;
            values.push_back (value);
            labels.add (parameter.getText (parameter.convertTo0to1 (value), 1024));
        }
        out << scalePoints (labels, values) << " ;\n";
    }

    return out.trimEnd().dropLastCharacters (1).trimEnd() + " .\n";
}

bool replaceOnce (juce::String& text, const juce::String& from, const juce::String& to, const char* what)
{
    const auto at = text.indexOf (from);
    if (at < 0 || text.indexOf (at + 1, from) >= 0)
    {
        std::fprintf (stderr, "velloran-lv2-ttl: %s not found exactly once; the wrapper's output changed\n", what);
        return false;
    }
    text = text.replaceSection (at, from.length(), to);
    return true;
}

bool rewriteDsp (const juce::File& file, juce::AudioProcessor& processor)
{
    auto text = file.loadFileAsString();
    if (text.isEmpty())
    {
        std::fprintf (stderr, "velloran-lv2-ttl: cannot read %s\n", file.getFullPathName().toRawUTF8());
        return false;
    }

    // Statements are separated by blank lines; each parameter is one statement of its own.
    bool ok = true;
    for (auto* p : processor.getParameters())
    {
        auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (p);
        if (parameter == nullptr)
            continue;

        const auto head = "\nplug:" + parameter->getParameterID() + "\n\ta lv2:Parameter ;\n";
        const auto start = text.indexOf (head);
        const auto end = start < 0 ? -1 : text.indexOf (start + 1, "\n\n");
        if (start < 0 || end < 0)
        {
            std::fprintf (stderr, "velloran-lv2-ttl: no description of parameter %s\n",
                          parameter->getParameterID().toRawUTF8());
            ok = false;
            continue;
        }
        text = text.replaceSection (start + 1, end + 1 - (start + 1), describe (*parameter));
    }

    ok = replaceOnce (text, "\tlv2:minorVersion 0 ;\n\tlv2:microVersion 1 ;\n",
                      "\tlv2:minorVersion " + juce::String (kLv2MinorVersion) + " ;\n\tlv2:microVersion "
                          + juce::String (kLv2MicroVersion) + " ;\n",
                      "the LV2 version")
         && ok;

    return ok && file.replaceWithText (text, false, false, "\n");
}

bool rewriteUi (const juce::File& file)
{
    if (! file.existsAsFile())
        return true; // no editor, no UI description

    auto text = file.loadFileAsString();
    bool ok = replaceOnce (text, "\t\topts:interface ,\n\t\tui:noUserResize ,\n\t\tui:resize ;\n",
                           "\t\topts:interface ,\n\t\tui:resize ;\n", "the UI's extension data");
    ok = replaceOnce (text, " ,\n\t\topts:interface ,\n\t\topts:options ;\n", " ,\n\t\topts:options ;\n",
                      "the UI's optional features")
         && ok;
    return ok && file.replaceWithText (text, false, false, "\n");
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf (stderr, "usage: velloran-lv2-ttl <bundle directory>\n");
        return 2;
    }

    const juce::ScopedJuceInitialiser_GUI framework;
    VelloranProcessor processor;
    const juce::File bundle (juce::File::getCurrentWorkingDirectory().getChildFile (juce::String::fromUTF8 (argv[1])));

    const bool ok = rewriteDsp (bundle.getChildFile ("dsp.ttl"), processor) && rewriteUi (bundle.getChildFile ("ui.ttl"));
    return ok ? 0 : 1;
}
