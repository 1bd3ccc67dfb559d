#pragma once

#include "engine/Settings.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>

/** The eleven user parameters: their IDs, the layout the processor is built from, the texts a
    host shows for the continuous ones, and the one decoding of their values into
    chord::Settings (engine/Settings.h) that the engine, the window and the tools read. */
namespace params
{
inline constexpr const char* instrument = "instrument";
inline constexpr const char* vocab = "vocab";
inline constexpr const char* speed = "speed";
inline constexpr const char* notation = "notation";
inline constexpr const char* slash = "slash";
inline constexpr const char* midiout = "midiout";
inline constexpr const char* tuning = "tuning";
inline constexpr const char* smooth = "smooth";
inline constexpr const char* gate = "gate";
inline constexpr const char* refhz = "refhz";
inline constexpr const char* capo = "capo";

/** All IDs in host order. */
inline constexpr const char* kAllIds[] = { instrument, vocab, speed, notation, slash, midiout,
                                           tuning, smooth, gate, refhz, capo };
inline constexpr int kNumParameters = 11;

/** The display names (UTF-8), in the order of kAllIds; the window's captions use them too. */
inline constexpr const char* kAllNames[] = { "Instrument", "Akkordvorrat", "Reaktion", "Notation",
                                             "Umkehrungen", "MIDI-Ausgabe", "Stimmung", "Glättung",
                                             "Schwelle", "Kammerton", "Kapodaster" };

juce::AudioProcessorValueTreeState::ParameterLayout createLayout();

/** A parameter's display name ("Glättung"), or "" for an unknown ID. */
juce::String name (const char* id);

/** Where each parameter's current value is read (AudioProcessorValueTreeState::
    getRawParameterValue: item indices, percent, dB, Hz, frets). */
struct ValueSources
{
    const std::atomic<float>* instrument = nullptr;
    const std::atomic<float>* vocab = nullptr;
    const std::atomic<float>* speed = nullptr;
    const std::atomic<float>* notation = nullptr;
    const std::atomic<float>* slash = nullptr;
    const std::atomic<float>* midiout = nullptr;
    const std::atomic<float>* tuning = nullptr;
    const std::atomic<float>* smooth = nullptr;
    const std::atomic<float>* gate = nullptr;
    const std::atomic<float>* refhz = nullptr;
    const std::atomic<float>* capo = nullptr;
};

/** The settings the current values stand for; a null source leaves the default. Choices with
    more items are truncated to an item and clamped (NaN gives the first); a two-item choice
    takes its second item above 0.5 ("Stimmung": stays automatic below 0.5); "Glättung" becomes
    a fraction, the capo fret the nearest whole fret. Allocation-free: the audio thread calls it
    once per block. */
chord::Settings decodeSettings (const ValueSources& values) noexcept;

juce::String percentText (float value, int maximumLength);
juce::String decibelText (float value, int maximumLength);
juce::String hertzText (float value, int maximumLength);
juce::String capoText (float value, int maximumLength);
} // namespace params
