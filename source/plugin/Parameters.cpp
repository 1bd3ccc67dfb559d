/*
 * Defines the parameters a host sees and translates their raw values into the engine's settings.
 * createLayout registers each parameter through addChoice or addFloat, which fetch the display
 * name by ID and attach the value texts. decodeSettings goes the other way, reading each atomic
 * and turning it into an enumerator, a fraction or a whole number. The two must agree: item order,
 * units and defaults in the layout are what the decoding relies on.
 */
#include "plugin/Parameters.h"

#include <cstring>

namespace params
{
// Both arrays take their length from their initialisers, so an ID added without a name stops the
// build. Matching order is not checked here.
static_assert (sizeof (kAllNames) / sizeof (kAllNames[0]) == kNumParameters);
static_assert (sizeof (kAllIds) / sizeof (kAllIds[0]) == kNumParameters);

namespace
{
void addChoice (juce::AudioProcessorValueTreeState::ParameterLayout& layout, const char* id,
                std::initializer_list<const char*> items, int defaultIndex)
{
    juce::StringArray itemTexts;
    // The item texts contain umlauts and other non-ASCII characters, so they are converted
    // explicitly as UTF-8.
    for (auto* item : items)
        itemTexts.add (juce::String::fromUTF8 (item));

    layout.add (std::make_unique<juce::AudioParameterChoice> (juce::ParameterID { id, 1 },
                                                              name (id), itemTexts, defaultIndex));
}

void addFloat (juce::AudioProcessorValueTreeState::ParameterLayout& layout, const char* id,
               float start, float end, float interval, float defaultValue,
               juce::String (*text) (float, int))
{
    // The final 1.0f is the skew factor and makes the range linear; interval is the step that
    // values snap to.
    layout.add (std::make_unique<juce::AudioParameterFloat> (
        juce::ParameterID { id, 1 }, name (id),
        juce::NormalisableRange<float> { start, end, interval, 1.0f }, defaultValue,
        juce::AudioParameterFloatAttributes().withStringFromValueFunction (text)));
}
} // namespace

juce::AudioProcessorValueTreeState::ParameterLayout createLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;

    // Item n of each choice is enumerator n of its type in engine/Settings.h.
    addChoice (layout, instrument,
               { "Akustikgitarre", "E-Gitarre clean", "E-Gitarre verzerrt", "Anderes Instrument" }, 0);
    addChoice (layout, vocab,
               { "Einfach (Dur, Moll, 5)", "Standard (+ 7, maj7, sus, dim, 6)",
                 "Erweitert (+ 9, m7b5, dim7 …)" },
               1);
    addChoice (layout, speed, { "Präzise", "Schnell" }, 0);
    addChoice (layout, notation, { "Deutsch (H, B)", "International (B, Bb)" }, 0);
    addChoice (layout, slash, { "Ohne Basston", "Mit Basston (C/E)" }, 1);
    addChoice (layout, midiout, { "Aus", "Akkord", "Nur Basston" }, 0);
    addChoice (layout, tuning, { "Automatisch", "Kammerton fest" }, 0);
    addFloat (layout, smooth, 0.0f, 100.0f, 1.0f, 50.0f, percentText);
    addFloat (layout, gate, -80.0f, -20.0f, 1.0f, -55.0f, decibelText);
    addFloat (layout, refhz, 415.0f, 466.0f, 0.1f, 440.0f, hertzText);
    addFloat (layout, capo, 0.0f, 11.0f, 1.0f, 0.0f, capoText);

    return layout;
}

juce::String name (const char* id)
{
    // Compares the text, not the pointer, so an equal ID from elsewhere is found too.
    for (int i = 0; i < kNumParameters; ++i)
        if (std::strcmp (kAllIds[i], id) == 0)
            return juce::String::fromUTF8 (kAllNames[i]);

    return {};
}

namespace
{
/** A choice value truncated to an item index and clamped; NaN gives the first item. */
int truncatedChoice (float v, int highest) noexcept
{
    // Written as a negation so that NaN, for which each comparison is false, leaves here along
    // with negative values; converting NaN to int is undefined.
    if (! (v >= 0.0f))
        return 0;

    // Tested before the conversion so that a huge value cannot overflow int. With highest = 3, 2.9
    // becomes 2 and 7 becomes 3.
    if (v >= (float) highest)
        return highest;

    return (int) v;
}

float load (const std::atomic<float>* value) noexcept
{
    // Relaxed order suffices for a single value but ties no two parameters together: a decode
    // during a change may combine old and new values.
    return value->load (std::memory_order_relaxed);
}
} // namespace

chord::Settings decodeSettings (const ValueSources& v) noexcept
{
    chord::Settings s;

    if (v.instrument != nullptr)
        s.instrument = static_cast<chord::Instrument> (truncatedChoice (load (v.instrument), 3));
    if (v.vocab != nullptr)
        s.vocabulary = static_cast<chord::Vocabulary> (truncatedChoice (load (v.vocab), 2));
    if (v.speed != nullptr)
        s.speed = load (v.speed) > 0.5f ? chord::Speed::fast : chord::Speed::precise;
    if (v.notation != nullptr)
        s.notation = load (v.notation) > 0.5f ? chord::International : chord::German;
    if (v.slash != nullptr)
        s.slash = load (v.slash) > 0.5f ? chord::SlashChords::withBass : chord::SlashChords::rootOnly;
    if (v.midiout != nullptr)
        s.midiMode = static_cast<chord::MidiMode> (truncatedChoice (load (v.midiout), 2));
    // Tested from the other side than the two-item choices above: exactly 0.5, or NaN, selects the
    // fixed reference here, while the others keep their first item.
    if (v.tuning != nullptr)
        s.tuning = load (v.tuning) < 0.5f ? chord::TuningMode::automatic : chord::TuningMode::fixedReference;
    if (v.smooth != nullptr)
        s.smoothing = load (v.smooth) / 100.0f;
    if (v.gate != nullptr)
        s.gateDb = load (v.gate);
    if (v.refhz != nullptr)
        s.referenceHz = load (v.refhz);
    // Rounds where the choices truncate, so 2.6 becomes fret 3. The range 0 to 11 comes from the
    // layout; nothing is clamped here.
    if (v.capo != nullptr)
        s.capo = juce::roundToInt (load (v.capo));

    return s;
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
    // One decimal place matches the parameter's step of 0.1.
    return juce::String (value, 1) + " Hz";
}

juce::String capoText (float value, int)
{
    const auto fret = juce::roundToInt (value);
    // Fret 0 reads "ohne", fret 3 reads "3. Bund".
    return fret == 0 ? juce::String ("ohne") : juce::String (fret) + ". Bund";
}
} // namespace params
