#pragma once

#include "display/DisplayState.h"

#include "views/View.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** The circle of fifths: the twelve pitch classes in fifths order with C at the top, each node
    sized and lit by how strongly it sounds, and the shown chord's tones joined into a polygon
    with the root circled and the symbol in the middle.

    The node sizes follow the pitch-class profile with a short glide: each paint moves the
    view's own copy 35 % of the way towards the newest profile. */
class CircleView final : public View
{
public:
    CircleView() : View (title) {}
    ~CircleView() override = default;

    /** Centre of pitch class pc's node for a view of the given size. */
    static juce::Point<float> nodeCentre (int pitchClass, float width, float height) noexcept;

    /** Node diameter for a relative strength v in 0..1: 18 to 36 pixels. */
    static float nodeDiameter (float relative) noexcept;

    /** One refresh tick: the view keeps a pointer to the editor's display state and reads it
        when painting. */
    void show (const DisplayState& newState) noexcept { state = &newState; }

    /** Moves the node sizes 35 % of the way towards the newest profile: one step per paint. */
    void advance() override;
    void frameKey (FrameKey& key) const override;

    /** The card title. */
    static inline const juce::String title { "QUINTENZIRKEL" };

    const DisplayState* state = nullptr; ///< set by the editor's refresh; not owned
    float glow[12] {};                   ///< smoothed pitch-class profile, index 0 = C

protected:
    void paintContents (juce::Graphics& g) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CircleView)
};
