/*
 * Checks that a font request keeps its height and gets the asked style from whichever typeface is
 * in use, and that a slider's value box sits below its rotary area. Both font tests consult
 * tamsor::usesEmbeddedTypeface() first, because the expected typeface name and glyph shapes depend
 * on it.
 */
#include "display/Style.h"
#include "editor/TamsorLookAndFeel.h"

#include <gtest/gtest.h>

TEST (Style, FontFlagsSelectStyleAndKeepHeight)
{
    struct FontCase
    {
        float height;
        int flags;
        const char* style;
    };

    // The flags combine as bits: 1 is bold, 2 is italic, so 3 asks for both.
    const FontCase cases[] { { 11.5f, 1, "Bold" }, { 12.0f, 2, "Italic" }, { 14.0f, 0, "Regular" }, { 9.0f, 3, "Bold Italic" } };

    for (const auto& c : cases)
    {
        const auto f = tamsor::font (c.height, c.flags);
        EXPECT_FLOAT_EQ (f.getHeight(), c.height) << c.style;
        EXPECT_EQ (tamsor::styleName (c.flags), c.style);

        if (tamsor::usesEmbeddedTypeface())
        {
            // The embedded face must really carry the style: a bold request must not come out regular.
            ASSERT_NE (f.getTypefacePtr(), nullptr);
            EXPECT_EQ (f.getTypefacePtr()->getStyle(), c.style);
            EXPECT_EQ (f.getTypefaceName(), "Manrope");
        }
        else
        {
            EXPECT_EQ (f.getTypefaceName(), "Avenir Next");
            EXPECT_EQ (f.getTypefaceStyle(), c.style);
        }
    }
}

TEST (Style, EmbeddedItalicIsSlantedAndBoldIsHeavier)
{
    if (! tamsor::usesEmbeddedTypeface())
        GTEST_SKIP() << "the system has the requested typeface";

    // The letter l is a single vertical stem, so the width of its outline grows with both weight
    // and slant.
    const auto inkBounds = [] (int flags) {
        juce::GlyphArrangement glyphs;
        glyphs.addLineOfText (tamsor::font (40.0f, flags), "l", 0.0f, 0.0f);
        juce::Path outline;
        glyphs.createPath (outline);
        return outline.getBounds();
    };

    const auto upright = inkBounds (tamsor::plain);
    const auto slanted = inkBounds (tamsor::italic);
    const auto heavy = inkBounds (tamsor::bold);

    EXPECT_GT (slanted.getWidth(), upright.getWidth() + 4.0f) << "a vertical stem leans when slanted";
    EXPECT_GT (heavy.getWidth(), upright.getWidth()) << "the bold stem is wider";
}

TEST (Style, SliderLayoutGivesTheValueBoxTheBottomStrip)
{
    struct LayoutCase
    {
        int height;
        juce::Rectangle<int> rotary, box;
    };

    // The box takes 20 from the bottom and the rotary area the rest, 88 = 68 + 20. At 20 or less
    // the box fills the slider and the rotary height stops at 0 instead of going negative.
    const LayoutCase cases[] {
        { 88, { 0, 0, 72, 68 }, { 0, 68, 72, 20 } },
        { 20, { 0, 0, 72, 0 }, { 0, 0, 72, 20 } },
        { 15, { 0, 0, 72, 0 }, { 0, 0, 72, 15 } },
    };

    TamsorLookAndFeel lookAndFeel;
    // The slider asks for its box on the left, yet the bottom strip is expected all the same.
    juce::Slider slider (juce::Slider::RotaryVerticalDrag, juce::Slider::TextBoxLeft);

    for (const auto& c : cases)
    {
        slider.setSize (72, c.height);
        const auto layout = lookAndFeel.getSliderLayout (slider);
        EXPECT_EQ (layout.sliderBounds, c.rotary) << c.height;
        EXPECT_EQ (layout.textBoxBounds, c.box) << c.height;
    }
}
