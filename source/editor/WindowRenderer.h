#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>

/** Whether a device coordinate is a whole pixel (up to float rounding in the transforms). */
inline bool isWholePixel (float value) noexcept
{
    return std::abs (value - std::round (value)) < 1.0e-3f;
}

/** Copies the pixels of one bitmap's area onto another's of the same pixel format and size, row
    by row. */
void copyRows (const juce::Image::BitmapData& from, juce::Image::BitmapData& to) noexcept;

/** The software renderer the editor's windows paint with. It renders exactly as the framework's
    own, and can also put an opaque image onto the pixels it covers as a plain copy of rows: the
    framework's image drawing converts and blends pixel by pixel, which for the frames the views
    copy back on every tick was a third of the window's time at rest. */
class WindowRenderer final : public juce::LowLevelGraphicsSoftwareRenderer
{
public:
    using juce::LowLevelGraphicsSoftwareRenderer::LowLevelGraphicsSoftwareRenderer;

    /** Copies `pixels` onto the device pixels that `area` (in the current user space) covers,
        which must be whole pixels of the image's size, of its pixel format and inside the clip.
        Returns false, having drawn nothing, where they are not. */
    bool copyOpaque (const juce::Image& pixels, juce::Rectangle<int> area);
};

/** The framework's default look-and-feel, whose paints render with a WindowRenderer. The framework
    asks the window's top-level component for its renderer, and that is a component of the host or
    the standalone app, so this is the process's default look-and-feel while an editor holds it
    (through a juce::SharedResourcePointer). */
class WindowLookAndFeel final : public juce::LookAndFeel_V4
{
public:
    WindowLookAndFeel();
    ~WindowLookAndFeel() override;

    std::unique_ptr<juce::LowLevelGraphicsContext> createGraphicsContext (const juce::Image& imageToRenderOn,
                                                                          juce::Point<int> origin,
                                                                          const juce::RectangleList<int>& initialClip) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WindowLookAndFeel)
};
