#pragma once

#include "views/View.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** Whether a rectangle in design units lands on whole device pixels at this scale: only there
    does an image rendered at the device scale copy back onto exactly the pixels that painting
    would reach. */
bool onWholePixels (juce::Rectangle<int> area, float scale) noexcept;

/** Keeps a view's last frame, drawn over the window's ground, as opaque pixels at the device
    scale, and copies it back while the view's frame key stays the same.

    The view still repaints on every tick and makes its animation step in every paint; only
    drawing the same picture again is saved, which at rest is nearly all of the window's work.
    Where the view's bounds do not fall on whole device pixels it paints as it would without the
    cache, over the ground the parent paints under it. */
class FrameCache final : public juce::CachedComponentImage
{
public:
    /** The parent's ground at a device scale, and a canvas of the same size on which every
        cached view draws its frame at its own place. */
    struct Surface
    {
        const juce::Image& ground;
        juce::Image& canvas;
    };
    using Surfaces = std::function<Surface (float scale)>;

    FrameCache (View& view, Surfaces surfaces);

    /** The frame cache a component paints through, or null. */
    static FrameCache* of (const juce::Component& component) noexcept
    {
        return dynamic_cast<FrameCache*> (component.getCachedComponentImage());
    }

    void paint (juce::Graphics& g) override;

    // Repaints still reach the window: the frame key decides what is drawn anew.
    bool invalidateAll() override { return true; }
    bool invalidate (const juce::Rectangle<int>&) override { return true; }
    void releaseResources() override { image = {}; }

    /** Makes the next paint draw the frame anew (after the ground changed). */
    void forget() noexcept { image = {}; }

    /** Frames drawn anew and frames copied back, for tests and measurements. */
    int framesDrawn = 0;
    int framesCopied = 0;

private:
    void render (float scale);

    View& view;
    Surfaces surfaces;
    juce::Image image; ///< the view's part of the canvas
    FrameKey shownKey; ///< the key of the frame in image
    FrameKey nextKey;  ///< scratch for the current paint

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FrameCache)
};
