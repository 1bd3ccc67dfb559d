/*
 * Chooses the typeface for the window's text and draws the shared card frame. font() asks the
 * system for kTypefaceName and turns to the faces embedded in the binary when that name is not
 * installed. The embedded family supplies upright faces; the italics wrap them and slant each
 * outline as it is fetched. styleName() reads the flags by the same rule that picks an embedded
 * face, so both routes agree on what a flag value means.
 */
#include "display/Style.h"

#include "BinaryData.h"

namespace tamsor
{
namespace
{
/** Slant of the synthesised italic: x moves left by this much per unit of height above the
    baseline (glyph outlines have y pointing down, hence the negative shear). */
constexpr float kItalicShear = -0.2f;

/** An upright typeface drawn slanted, for the italic texts when the embedded family has no italic
    cut of its own. Metrics and glyph positions are the upright face's. */
class SlantedTypeface final : public juce::Typeface
{
public:
    // The base class is built before the member, so getName() is called on the pointer before it
    // is moved from.
    SlantedTypeface (juce::Typeface::Ptr uprightFace, const juce::String& style)
        : juce::Typeface (uprightFace->getName(), style), upright (std::move (uprightFace))
    {
    }

    float getAscent() const override { return upright->getAscent(); }
    float getDescent() const override { return upright->getDescent(); }
    float getHeightToPointsFactor() const override { return upright->getHeightToPointsFactor(); }
    float getStringWidth (const juce::String& text) override { return upright->getStringWidth (text); }

    void getGlyphPositions (const juce::String& text, juce::Array<int>& glyphs, juce::Array<float>& xOffsets) override
    {
        upright->getGlyphPositions (text, glyphs, xOffsets);
    }

    bool getOutlineForGlyph (int glyphNumber, juce::Path& path) override
    {
        if (! upright->getOutlineForGlyph (glyphNumber, path))
            return false;

        // Up is negative y, so a point at y = -0.5 moves right by -0.2 * -0.5 = 0.1, while points
        // on the baseline stay put.
        path.applyTransform (juce::AffineTransform::shear (kItalicShear, 0.0f));
        return true;
    }

private:
    juce::Typeface::Ptr upright;
};

/** The embedded faces, loaded once on first use. */
struct EmbeddedFaces
{
    juce::Typeface::Ptr regular, bold, italic, boldItalic;

    EmbeddedFaces()
    {
        regular = juce::Typeface::createSystemTypefaceFor (BinaryData::ManropeRegular_ttf,
                                                           (size_t) BinaryData::ManropeRegular_ttfSize);
        bold = juce::Typeface::createSystemTypefaceFor (BinaryData::ManropeBold_ttf,
                                                        (size_t) BinaryData::ManropeBold_ttfSize);
        // The slanted faces read the upright face's name while being built, so regular and bold
        // have to be loaded first.
        italic = new SlantedTypeface (regular, styleName (juce::Font::italic));
        boldItalic = new SlantedTypeface (bold, styleName (juce::Font::bold | juce::Font::italic));
    }

    juce::Typeface::Ptr forFlags (int styleFlags) const
    {
        const bool isBold = (styleFlags & juce::Font::bold) != 0;

        if (styleFlags >= juce::Font::italic)
            return isBold ? boldItalic : italic;

        return isBold ? bold : regular;
    }
};

const EmbeddedFaces& embeddedFaces()
{
    static const EmbeddedFaces faces;
    return faces;
}
} // namespace

juce::String styleName (int styleFlags)
{
    const bool isBold = (styleFlags & juce::Font::bold) != 0;

    if (styleFlags >= juce::Font::italic)
        return isBold ? "Bold Italic" : "Italic";

    return isBold ? "Bold" : "Regular";
}

bool usesEmbeddedTypeface()
{
    // The installed fonts are listed once per run, so a font installed meanwhile is noticed after
    // a restart.
    static const bool missing = ! juce::Font::findAllTypefaceNames().contains (kTypefaceName);
    return missing;
}

juce::Font font (float height, int styleFlags)
{
    if (! usesEmbeddedTypeface())
        return juce::Font (kTypefaceName, styleName (styleFlags), height);

    return juce::Font (embeddedFaces().forFlags (styleFlags)).withHeight (height);
}

void drawCardFrame (juce::Graphics& g, juce::Rectangle<float> area)
{
    g.setColour (cardFill);
    g.fillRoundedRectangle (area, kCardCorner);

    // For a 470 by 300 card at the origin the outline runs from 0.5 to 469.5, and its stroke
    // covers the outermost pixel. jmax keeps the size from going negative for areas under one
    // unit.
    const auto outline = juce::Rectangle<float> (area.getX() + 0.5f, area.getY() + 0.5f,
                                                 juce::jmax (area.getWidth() - 1.0f, 0.0f),
                                                 juce::jmax (area.getHeight() - 1.0f, 0.0f));
    g.setColour (cardLine);
    g.drawRoundedRectangle (outline, kCardCorner, 1.0f);
}

juce::Font headingFont()
{
    return font (11.5f, bold).withExtraKerningFactor (0.3f);
}
} // namespace tamsor
