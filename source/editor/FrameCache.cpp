#include "editor/FrameCache.h"

#include <cmath>
#include <utility>

namespace
{
bool whole (float value) noexcept
{
    return std::abs (value - std::round (value)) < 1.0e-3f;
}
} // namespace

bool onWholePixels (juce::Rectangle<int> area, float scale) noexcept
{
    return whole ((float) area.getX() * scale) && whole ((float) area.getY() * scale)
           && whole ((float) area.getWidth() * scale) && whole ((float) area.getHeight() * scale);
}

FrameCache::FrameCache (View& v, Ground g) : view (v), ground (std::move (g))
{
}

void FrameCache::paint (juce::Graphics& g)
{
    const auto scale = g.getInternalContext().getPhysicalPixelScaleFactor();

    if (! onWholePixels (view.getBounds(), scale))
    {
        image = {};
        view.paintEntireComponent (g, false);
        return;
    }

    view.advance();

    nextKey.clear();
    nextKey.add (scale);

    for (const int value : { view.getX(), view.getY(), view.getWidth(), view.getHeight() })
        nextKey.add (value);

    view.frameKey (nextKey);

    if (! image.isValid() || nextKey != shownKey)
    {
        render (scale);
        std::swap (shownKey, nextKey);
        ++framesDrawn;
    }
    else
    {
        ++framesCopied;
    }

    // Drawn back at the inverse scale, the image lands on the device pixels it was rendered
    // for: a plain copy, no resampling.
    g.setOpacity (1.0f);
    g.drawImageTransformed (image, juce::AffineTransform::scale (1.0f / scale));
}

void FrameCache::render (float scale)
{
    const auto width = juce::roundToInt ((float) view.getWidth() * scale);
    const auto height = juce::roundToInt ((float) view.getHeight() * scale);

    if (image.getWidth() != width || image.getHeight() != height)
        image = juce::Image (juce::Image::RGB, juce::jmax (1, width), juce::jmax (1, height), false);

    juce::Graphics frame (image);
    frame.drawImageAt (ground (scale), -juce::roundToInt ((float) view.getX() * scale),
                       -juce::roundToInt ((float) view.getY() * scale));
    frame.addTransform (juce::AffineTransform::scale (scale));
    view.paintFrame (frame);
}
