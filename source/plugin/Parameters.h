#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

/** The eleven user parameters: their IDs, the layout the processor is built from, and the texts
    a host shows for the continuous ones. */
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

juce::AudioProcessorValueTreeState::ParameterLayout createLayout();

juce::String percentText (float value, int maximumLength);
juce::String decibelText (float value, int maximumLength);
juce::String hertzText (float value, int maximumLength);
juce::String capoText (float value, int maximumLength);
} // namespace params
