/*
 * Copies an opaque image straight onto a software renderer's bitmap, and has JUCE paint with that
 * renderer. copyOpaque maps the area to device pixels, tests what a plain copy relies on, then
 * hands both bitmaps to copyRows. WindowLookAndFeel installs itself as the default look-and-feel
 * and creates the renderer for each paint.
 */
#include "editor/WindowRenderer.h"

#include <cstring>

bool WindowRenderer::copyOpaque (const juce::Image& pixels, juce::Rectangle<int> area)
{
    using ListRegion = juce::RenderingHelpers::SoftwareRendererSavedState::RectangleListRegionType;

    auto& state = *stack.operator->();
    const auto& transform = state.transform;

    if (transform.isRotated || state.clip == nullptr || ! pixels.isValid())
        return false;

    const auto device = transform.isOnlyTranslated ? area.toFloat() + transform.offset.toFloat()
                                                   : area.toFloat().transformedBy (transform.complexTransform);

    // A scale can keep one edge whole and not the other: at 1.5, x from 10 to 15 becomes 15 to
    // 22.5, which is refused.
    if (! (isWholePixel (device.getX()) && isWholePixel (device.getY()) && isWholePixel (device.getRight())
           && isWholePixel (device.getBottom())))
        return false;

    const auto target = device.toNearestInt();
    const auto* clip = dynamic_cast<const ListRegion*> (state.clip.get());

    // The row copy cannot skip clipped pixels, so the clip must hold the whole target; a clip of
    // another region type fails the cast and is refused.
    if (target.getWidth() != pixels.getWidth() || target.getHeight() != pixels.getHeight()
        || state.image.getFormat() != pixels.getFormat() || ! state.image.getBounds().contains (target)
        || clip == nullptr || ! clip->clip.containsRectangle (target))
        return false;

    const juce::Image::BitmapData from (pixels, juce::Image::BitmapData::readOnly);
    juce::Image::BitmapData to (state.image, target.getX(), target.getY(), target.getWidth(), target.getHeight(),
                                juce::Image::BitmapData::writeOnly);

    if (from.pixelStride != to.pixelStride)
        return false;

    copyRows (from, to);
    return true;
}

void copyRows (const juce::Image::BitmapData& from, juce::Image::BitmapData& to) noexcept
{
    jassert (from.pixelFormat == to.pixelFormat && from.pixelStride == to.pixelStride);
    jassert (from.width == to.width && from.height == to.height);
    // Leaves out line padding; rows are addressed one by one, so the bitmaps may differ in line
    // stride.
    const auto rowBytes = (size_t) (from.width * from.pixelStride);

    for (int y = 0; y < from.height; ++y)
        std::memcpy (to.getLinePointer (y), from.getLinePointer (y), rowBytes);
}

WindowLookAndFeel::WindowLookAndFeel()
{
    juce::LookAndFeel::setDefaultLookAndFeel (this);
}

WindowLookAndFeel::~WindowLookAndFeel()
{
    // A look-and-feel installed as default after this one stays in place.
    if (&juce::LookAndFeel::getDefaultLookAndFeel() == this)
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
}

std::unique_ptr<juce::LowLevelGraphicsContext>
WindowLookAndFeel::createGraphicsContext (const juce::Image& imageToRenderOn, juce::Point<int> origin,
                                          const juce::RectangleList<int>& initialClip)
{
    return std::make_unique<WindowRenderer> (imageToRenderOn, origin, initialClip);
}
