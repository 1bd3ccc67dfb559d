/*
 * Draws the frame and title of a view card and supplies the small geometry and colour helpers
 * around it. paintCard() draws the frame before the title, because the title lies inside the
 * frame's bounds.
 */
#include "views/Heading.h"

#include "display/Style.h"

namespace
{
constexpr float kHeadingInsetX = 16.0f;
constexpr float kHeadingInsetY = 10.0f;
} // namespace

void heading (juce::Graphics& g, const juce::String& title, juce::Rectangle<float> area)
{
    g.setColour (tamsor::skyBlue);
    g.setFont (tamsor::headingFont());
    g.drawText (title, area, juce::Justification::topLeft, true);
}

juce::Rectangle<float> headingArea (juce::Rectangle<float> bounds) noexcept
{
    // A 200 by 100 area at the origin becomes 168 by 80 at (16, 10); one narrower than 32 pixels
    // ends with zero width.
    return { bounds.getX() + kHeadingInsetX,
             bounds.getY() + kHeadingInsetY,
             juce::jmax (0.0f, bounds.getWidth() - 2.0f * kHeadingInsetX),
             juce::jmax (0.0f, bounds.getHeight() - 2.0f * kHeadingInsetY) };
}

void paintCard (juce::Graphics& g, const juce::String& title, juce::Rectangle<float> bounds)
{
    tamsor::drawCardFrame (g, bounds);
    heading (g, title, headingArea (bounds));
}

namespace views
{

juce::Colour withAlpha (juce::Colour colour, float alpha) noexcept
{
    return colour.withAlpha (juce::jlimit (0.0f, 1.0f, alpha));
}

} // namespace views
