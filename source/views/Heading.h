#pragma once

#include <juce_graphics/juce_graphics.h>

/** Title of a view card, in the shared heading style: sky blue, bold 11.5 with wide kerning,
    top-left in the given area. Every view passes headingArea() of its bounds. */
void heading (juce::Graphics& g, const juce::String& title, juce::Rectangle<float> area);

/** The area every view hands to heading(): its bounds less 16 pixels left and right and
    10 pixels top and bottom, never negative. */
juce::Rectangle<float> headingArea (juce::Rectangle<float> bounds) noexcept;

/** The card a view sits on: the card frame over its local bounds and its title. Every view
    paints it first, unless its cardOnGround flag says that the window's cached background
    already holds it (the window then skips a full-size blend per view and tick). */
void paintCard (juce::Graphics& g, const juce::String& title, juce::Rectangle<float> bounds);

namespace views
{

/** A colour with its alpha replaced; alpha is clamped to 0..1 first. */
juce::Colour withAlpha (juce::Colour colour, float alpha) noexcept;

} // namespace views
