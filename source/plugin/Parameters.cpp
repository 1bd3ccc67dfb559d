#include "plugin/Parameters.h"

namespace params
{
namespace
{
void addChoice (juce::AudioProcessorValueTreeState::ParameterLayout& layout, const char* id,
                const char* name, std::initializer_list<const char*> items, int defaultIndex)
{
    juce::StringArray itemTexts;
    for (auto* item : items)
        itemTexts.add (juce::String::fromUTF8 (item));

    layout.add (std::make_unique<juce::AudioParameterChoice> (juce::ParameterID { id, 1 },
                                                              juce::String::fromUTF8 (name),
                                                              itemTexts, defaultIndex));
}

void addFloat (juce::AudioProcessorValueTreeState::ParameterLayout& layout, const char* id,
               const char* name, float start, float end, float interval, float defaultValue,
               juce::String (*text) (float, int))
{
    layout.add (std::make_unique<juce::AudioParameterFloat> (
        juce::ParameterID { id, 1 }, juce::String::fromUTF8 (name),
        juce::NormalisableRange<float> { start, end, interval, 1.0f }, defaultValue,
        juce::AudioParameterFloatAttributes().withStringFromValueFunction (text)));
}
} // namespace

juce::AudioProcessorValueTreeState::ParameterLayout createLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;

    addChoice (layout, instrument, "Instrument",
               { "Akustikgitarre", "E-Gitarre clean", "E-Gitarre verzerrt", "Anderes Instrument" }, 0);
    addChoice (layout, vocab, "Akkordvorrat",
               { "Einfach (Dur, Moll, 5)", "Standard (+ 7, maj7, sus, dim, 6)",
                 "Erweitert (+ 9, m7b5, dim7 \xe2\x80\xa6)" },
               1);
    addChoice (layout, speed, "Reaktion", { "Pr\xc3\xa4zise", "Schnell" }, 0);
    addChoice (layout, notation, "Notation", { "Deutsch (H, B)", "International (B, Bb)" }, 0);
    addChoice (layout, slash, "Umkehrungen", { "Ohne Basston", "Mit Basston (C/E)" }, 1);
    addChoice (layout, midiout, "MIDI-Ausgabe", { "Aus", "Akkord", "Nur Basston" }, 0);
    addChoice (layout, tuning, "Stimmung", { "Automatisch", "Kammerton fest" }, 0);
    addFloat (layout, smooth, "Gl\xc3\xa4ttung", 0.0f, 100.0f, 1.0f, 50.0f, percentText);
    addFloat (layout, gate, "Schwelle", -80.0f, -20.0f, 1.0f, -55.0f, decibelText);
    addFloat (layout, refhz, "Kammerton", 415.0f, 466.0f, 0.1f, 440.0f, hertzText);
    addFloat (layout, capo, "Kapodaster", 0.0f, 11.0f, 1.0f, 0.0f, capoText);

    return layout;
}

juce::String percentText (float value, int)
{
    return juce::String (juce::roundToInt (value)) + " %";
}

juce::String decibelText (float value, int)
{
    return juce::String (juce::roundToInt (value)) + " dB";
}

juce::String hertzText (float value, int)
{
    return juce::String (value, 1) + " Hz";
}

juce::String capoText (float value, int)
{
    const auto fret = juce::roundToInt (value);
    return fret == 0 ? juce::String ("ohne") : juce::String (fret) + ". Bund";
}
} // namespace params
