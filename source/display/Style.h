#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The window's one look: the named palette, the font factory and the card frame.

    Everything here is free of state (apart from the lazily loaded fallback typefaces inside
    font()) and may be used from any paint routine on the message thread. */
namespace tamsor
{
//==================================================================================================
// Palette, 0xAARRGGBB.

inline const juce::Colour deepNavy { 0xff061430 };  ///< darkest ground, lower knob body, popups
inline const juce::Colour cardFill { 0x8c061430 };  ///< deepNavy at alpha 0x8c: every card's fill
inline const juce::Colour navy { 0xff0a2147 };      ///< middle stop of the window gradient
inline const juce::Colour lightNavy { 0xff12386e }; ///< centre stop of the window gradient
inline const juce::Colour cardLine { 0xff1d3b66 };  ///< card outline, knob track
inline const juce::Colour cardLine2 { 0xff2f5f9e }; ///< brighter outline: combo box, knob ring
inline const juce::Colour softBlue { 0xff2aa7ff };  ///< accent blue: hover, highlight, focus
inline const juce::Colour midBlue { 0xff2f7fc4 };   ///< ornament lines in the header
inline const juce::Colour slate { 0xff415f8b };     ///< upper knob body
inline const juce::Colour skyBlue { 0xff8fd0ff };   ///< headings, label text, combo arrow
inline const juce::Colour mutedText { 0xffa9bbd6 }; ///< secondary text, disabled knob pointer
inline const juce::Colour paleText { 0xffcfe3ff };  ///< primary widget text
inline const juce::Colour amber { 0xffffcf3f };     ///< warm accent, start of value gradients
inline const juce::Colour orange { 0xffff7a2a };    ///< warm accent, end of value gradients
inline const juce::Colour coral { 0xffff8a6a };     ///< warning accent
inline const juce::Colour ivory { 0xffd9e6f7 };     ///< light colour of the notes strip

//==================================================================================================
// Typography.

/** The typeface every text asks for by name. */
inline constexpr const char* kTypefaceName = "Avenir Next";

/** Style flags as the framework defines them. */
inline constexpr int plain = 0;
inline constexpr int bold = 1;
inline constexpr int italic = 2;

/** The font factory: "Avenir Next" at the given height, style from the flags (bit 0 bold,
    2 or more italic). Where the system lacks "Avenir Next", the sans serif embedded in the binary
    is used instead (an upright face slanted for italic), so the window looks the same on every
    machine instead of falling back to whatever the framework picks. */
juce::Font font (float height, int styleFlags);

/** The style name for a set of flags: "Regular", "Bold", "Italic" or "Bold Italic". */
juce::String styleName (int styleFlags);

/** True when "Avenir Next" is not installed and font() serves the embedded typeface. */
bool usesEmbeddedTypeface();

//==================================================================================================
// Shapes shared by the editor and the views.

inline constexpr float kCardCorner = 12.0f;

/** Draws a card over the given rectangle: the rounded fill in cardFill, then a 1-pixel rounded
    outline in cardLine, half a pixel inside so the line falls on whole pixels. */
void drawCardFrame (juce::Graphics& g, juce::Rectangle<float> area);

/** The font of card and section headings: bold 11.5 with wide letter spacing. The caller draws
    the upper-case title in skyBlue. */
juce::Font headingFont();
} // namespace tamsor
