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

FrameCache::FrameCache (View& v, Surfaces s) : view (v), surfaces (std::move (s))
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
    const auto area = (view.getBounds().toFloat() * scale).getSmallestIntegerContainer();
    const auto& [groundImage, canvas] = surfaces (scale);

    // Drawn where the view sits on the canvas, with the same origin as the window, so that every
    // sub-pixel position (text, curves) rounds exactly as when the view is painted directly.
    juce::Graphics frame (canvas);
    frame.reduceClipRegion (area);
    frame.drawImageAt (groundImage, 0, 0);
    frame.addTransform (juce::AffineTransform::scale (scale));
    frame.setOrigin (view.getPosition());
    view.paintFrame (frame);

    image = canvas.getClippedImage (area);
}
