#pragma once

#include "display/DisplayState.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** The circle of fifths: the twelve pitch classes in fifths order with C at the top, each node
    sized and lit by how strongly it sounds, and the shown chord's tones joined into a polygon
    with the root circled and the symbol in the middle.

    The node sizes follow the pitch-class profile with a short glide: each paint moves the
    view's own copy 35 % of the way towards the newest profile. */
class CircleView final : public juce::Component
{
public:
    CircleView() = default;
    ~CircleView() override = default;

    /** Centre of pitch class pc's node for a view of the given size. */
    static juce::Point<float> nodeCentre (int pitchClass, float width, float height) noexcept;

    /** Node diameter for a relative strength v in 0..1: 18 to 36 pixels. */
    static float nodeDiameter (float relative) noexcept;

    /** Paints and, as a side effect, advances the glide by one step. */
    /** One refresh tick: the view keeps a pointer to the editor's display state and reads it
        when painting. */
    void show (const DisplayState& newState) noexcept { state = &newState; }

    void paint (juce::Graphics& g) override;

    /** The card title. */
    static inline const juce::String title { "QUINTENZIRKEL" };

    /** True when the parent's cached background already holds this view's card (frame and
        title), drawn at the view's bounds; paint() then starts with the contents. */
    bool cardOnGround = false;

    const DisplayState* state = nullptr; ///< set by the editor's refresh; not owned
    float glow[12] {};                   ///< smoothed pitch-class profile, index 0 = C

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CircleView)
};
