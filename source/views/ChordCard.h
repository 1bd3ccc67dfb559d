#pragma once

#include "display/DisplayState.h"

#include "views/View.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** The large card with the chord sounding now: symbol, German description, confidence,
    close alternatives and the readouts of lowest note, tuning and level.

    It only paints what the editor's refresh left in the DisplayState it points to; before
    the first refresh (state null) it shows its frame and title alone. */
class ChordCard final : public View
{
public:
    /** Everything the card writes, worked out from one DisplayState. */
    struct Texts
    {
        juce::String main; ///< the large symbol up to the slash, or "–"
        juce::String tail; ///< "/E" and the like, drawn smaller in soft blue; may be empty
        juce::String description;
        juce::String percent;      ///< "87 %" or "–"
        juce::String alternatives; ///< "Am 12 %   ·   C 8 %" or "–"
        juce::String lowestNote;
        juce::String tuning;
        juce::String level;
        float alpha = 1.0f; ///< 0.35 for a faded chord
        bool faded = false;
        float confidence = -1.0f; ///< bar fraction 0..1, or -1 for no bar
    };

    ChordCard() : View (title) {}
    ~ChordCard() override = default;

    /** Works out the card's texts for a display state. */
    static Texts texts (const DisplayState& state);

    /** One refresh tick: the view keeps a pointer to the editor's display state and reads it
        when painting. */
    void show (const DisplayState& newState) noexcept { state = &newState; }

    void frameKey (FrameKey& key) const override;

    /** The card title. */
    static inline const juce::String title { "ERKANNTER AKKORD" };

    /** Set by the editor's refresh; not owned. */
    const DisplayState* state = nullptr;

protected:
    void paintContents (juce::Graphics& g) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ChordCard)
};
