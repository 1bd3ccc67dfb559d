#pragma once

#include "display/DisplayState.h"

#include "views/View.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

/** The last 16 seconds of recognised chords as labelled blocks on a time axis whose right edge
    is "jetzt". The newest block is drawn in the warm gradient, older ones alternate between two
    blues, and very short ones are grey and unlabelled. */
class TimelineView final : public View
{
public:
    static constexpr double kSpanSeconds = 16.0;

    /** How a block is filled. */
    enum class Fill
    {
        newest, ///< the last segment: amber to orange
        brief,  ///< shorter than 0.3 s: dim grey-blue, no label
        even,   ///< soft blue
        odd     ///< mid blue
    };

    /** One drawn block. */
    struct Block
    {
        int segment = 0;             ///< position in the history vector
        juce::Rectangle<float> area; ///< before clipping to the plot band
        Fill fill = Fill::even;
        juce::String label; ///< empty when the block is too narrow or brief
    };

    TimelineView() : View (title) {}
    ~TimelineView() override = default;

    /** x of time t for a view of the given width, with the axis ending at now. */
    static float timeToX (double t, double now, float width) noexcept;

    /** The blocks a history produces in a view of the given size, oldest first. */
    static std::vector<Block> blocks (const DisplayState& state, float width, float height);

    /** One refresh tick: the view keeps a pointer to the editor's display state and reads it
        when painting. */
    void show (const DisplayState& newState) noexcept { state = &newState; }

    void frameKey (FrameKey& key) const override;

    /** The card title. */
    static inline const juce::String title { "VERLAUF" };

    const DisplayState* state = nullptr; ///< set by the editor's refresh; not owned

protected:
    void paintContents (juce::Graphics& g) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TimelineView)
};
