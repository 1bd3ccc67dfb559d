#include "editor/FrameCache.h"

#include "editor/WindowRenderer.h"

#include <utility>

bool onWholePixels (juce::Rectangle<int> area, float scale) noexcept
{
    return isWholePixel ((float) area.getX() * scale) && isWholePixel ((float) area.getY() * scale)
           && isWholePixel ((float) area.getWidth() * scale) && isWholePixel ((float) area.getHeight() * scale);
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

    if (auto* renderer = dynamic_cast<WindowRenderer*> (&g.getInternalContext());
        renderer != nullptr && renderer->copyOpaque (image, view.getLocalBounds()))
        return;

    // Drawn back at the inverse scale, the image lands on the device pixels it was rendered
    // for: no resampling, but a conversion or blend per pixel.
    g.setOpacity (1.0f);
    g.drawImageTransformed (image, juce::AffineTransform::scale (1.0f / scale));
}

void FrameCache::render (float scale)
{
    const auto area = (view.getBounds().toFloat() * scale).getSmallestIntegerContainer();
    const auto& [groundImage, canvas] = surfaces (scale);

    // The ground under the view, then the view drawn where it sits on the canvas, with the same
    // origin as the window, so that every sub-pixel position (text, curves) rounds exactly as when
    // the view is painted directly.
    {
        const juce::Image::BitmapData from (groundImage, area.getX(), area.getY(), area.getWidth(), area.getHeight());
        juce::Image::BitmapData to (canvas, area.getX(), area.getY(), area.getWidth(), area.getHeight(),
                                    juce::Image::BitmapData::writeOnly);
        copyRows (from, to);
    }

    juce::Graphics frame (canvas);
    frame.reduceClipRegion (area);
    frame.addTransform (juce::AffineTransform::scale (scale));
    frame.setOrigin (view.getPosition());
    view.paintFrame (frame);

    image = canvas.getClippedImage (area);
}
