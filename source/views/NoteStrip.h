#pragma once

#include "display/DisplayState.h"
#include "engine/AnalysisTypes.h"
#include "theory/Chords.h"

#include "views/View.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** A piano keyboard from C2 to E6 (MIDI 36 to 88) whose keys light up with the detected note
    levels: faint orange when weak, opaque yellow when strong. The lowest detected note carries
    a blue bar, every C its octave name.

    The editor's refresh feeds it through update(), which holds each level and lets it decay,
    so a short note stays visible for a few ticks. */
class NoteStrip final : public View
{
public:
    static constexpr int kLowestNote = 36;
    static constexpr int kNumNotes = kNumFrameNotes;
    static constexpr int kNumWhiteKeys = 31;
    static constexpr float kDecay = 0.82f; ///< per refresh tick
    static constexpr float kLitThreshold = 0.08f;

    NoteStrip() : View (title) {}
    ~NoteStrip() override = default;

    /** One refresh tick: update() with the display state's snapshot and notation. */
    void show (const DisplayState& state) noexcept
    {
        update (state.snapshot, static_cast<chord::Notation> (state.notation));
    }

    /** One refresh tick: a level rises at once to a higher snapshot value and otherwise decays
        by kDecay (tested against the held value, so a slightly lower new value still lets it
        fall below). Also takes the lowest note and the notation. */
    void update (const DisplaySnapshot& snapshot, chord::Notation newNotation) noexcept;

    static bool isBlack (int midiNote) noexcept;

    /** The rectangle of a key (36..88) for a strip of the given size. */
    static juce::Rectangle<float> keyRect (int midiNote, float width, float height) noexcept;

    /** Whether a held level lights its key. */
    static bool isLit (float level) noexcept { return juce::jlimit (0.0f, 1.0f, level) > kLitThreshold; }

    /** The overlay colour of a lit key: amber at full level towards orange at low level, more
        opaque the stronger it is. */
    static juce::Colour overlayColour (float level, bool blackKey) noexcept;

    void frameKey (FrameKey& key) const override;

    /** The card title. */
    static inline const juce::String title { juce::String::fromUTF8 ("ERKANNTE TÖNE") };

    float levels[kNumNotes] {};               ///< held level per key, index = MIDI note - 36
    int lowestNote = -1;                      ///< MIDI note of the lowest detected note, or -1
    chord::Notation notation = chord::German; ///< kept for the refresh; the C labels do not depend on it

protected:
    void paintContents (juce::Graphics& g) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (NoteStrip)
};
