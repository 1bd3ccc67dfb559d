/*
 * Sets a colour table once, at construction, for the widgets that JUCE's V4 code still paints, and
 * replaces the drawing of combo boxes and rotary knobs with code that takes its colours straight
 * from the palette. The slider layout splits a slider into a knob area above and a value box
 * below, and the knob is then drawn in the area it was given. Lengths are in component units, so
 * they grow with the window's scale.
 */
#include "editor/TamsorLookAndFeel.h"

#include "display/Style.h"

namespace
{
constexpr float kKnobInset = 3.0f;
// Half of kTrackThickness: the stroke is centred on its path, so this inset puts the track's outer
// edge exactly on the knob's radius. Change the two together.
constexpr float kTrackInset = 2.5f;
constexpr float kTrackThickness = 5.0f;
// Free ring between the track's inner edge and the knob body.
constexpr float kBodyGap = 4.0f;
/** Value arcs this short (radians) are not drawn: the knob reads as "at its start". */
constexpr float kMinimumArc = 0.01f;
constexpr float kComboCorner = 6.0f;
constexpr float kComboArrowFromRight = 16.0f;
} // namespace

TamsorLookAndFeel::TamsorLookAndFeel()
{
    setColour (juce::Slider::textBoxTextColourId, tamsor::paleText);
    // Zero alpha leaves the value box without frame or fill, so the card behind it shows through.
    setColour (juce::Slider::textBoxOutlineColourId, juce::Colour (0x00000000));
    setColour (juce::Slider::textBoxBackgroundColourId, juce::Colour (0x00000000));
    // The cast picks withAlpha's 0 to 255 overload; the other one takes a float from 0 to 1. 0x66
    // is 102 of 255, or 40 % opaque.
    setColour (juce::Slider::textBoxHighlightColourId, tamsor::softBlue.withAlpha ((juce::uint8) 0x66));
    setColour (juce::Label::textColourId, tamsor::skyBlue);
    setColour (juce::Label::textWhenEditingColourId, juce::Colours::white);
    setColour (juce::TextEditor::focusedOutlineColourId, tamsor::softBlue);
    setColour (juce::TextEditor::backgroundColourId, tamsor::deepNavy);
    setColour (juce::CaretComponent::caretColourId, juce::Colours::white);
    setColour (juce::TextButton::buttonColourId, juce::Colours::white.withAlpha ((juce::uint8) 0x14));
    setColour (juce::TextButton::buttonOnColourId, tamsor::softBlue);
    setColour (juce::TextButton::textColourOffId, tamsor::paleText);
    setColour (juce::TextButton::textColourOnId, juce::Colours::white);
    setColour (juce::ComboBox::outlineColourId, tamsor::cardLine2);
    setColour (juce::ComboBox::textColourId, juce::Colours::white);
    setColour (juce::ComboBox::arrowColourId, tamsor::skyBlue);
    setColour (juce::PopupMenu::backgroundColourId, tamsor::deepNavy);
    setColour (juce::PopupMenu::textColourId, tamsor::paleText);
    setColour (juce::PopupMenu::highlightedBackgroundColourId, tamsor::softBlue);
    setColour (juce::PopupMenu::highlightedTextColourId, juce::Colours::white);
    setColour (juce::PopupMenu::headerTextColourId, tamsor::skyBlue);
    setColour (juce::TooltipWindow::backgroundColourId, tamsor::deepNavy);
    setColour (juce::TooltipWindow::textColourId, tamsor::paleText);
    setColour (juce::TooltipWindow::outlineColourId, tamsor::cardLine2);
}

TamsorLookAndFeel::~TamsorLookAndFeel() = default;

// The button height is ignored, so the text keeps its size on a button of any height.
juce::Font TamsorLookAndFeel::getTextButtonFont (juce::TextButton&, int)
{
    return tamsor::font (12.5f, tamsor::bold);
}

juce::Font TamsorLookAndFeel::getPopupMenuFont()
{
    return tamsor::font (14.0f, tamsor::plain);
}

// The button rectangle is ignored too: the arrow's place follows from the width and height alone.
void TamsorLookAndFeel::drawComboBox (juce::Graphics& g, int width, int height, bool, int, int, int, int,
                                      juce::ComboBox& box)
{
    const auto w = (float) width;
    const auto h = (float) height;

    g.setGradientFill (juce::ColourGradient (tamsor::lightNavy, 0.0f, 0.0f, tamsor::navy, 0.0f, h, false));
    // Half a unit in on each side, so that the outline, 1 unit wide and centred on this edge,
    // stays inside the component: at width 100 the body runs from 0.5 to 99.5 and the outline from
    // 0 to 100. The jmax keeps a tiny box from getting a negative size.
    const juce::Rectangle<float> body (0.5f, 0.5f, juce::jmax (w - 1.0f, 0.0f), juce::jmax (h - 1.0f, 0.0f));
    g.fillRoundedRectangle (body, kComboCorner);

    // Passing true counts child components as well; without it the highlight would go out over the
    // box's text label.
    g.setColour (box.isMouseOver (true) && box.isEnabled() ? tamsor::softBlue : tamsor::cardLine2);
    g.drawRoundedRectangle (body, kComboCorner, 1.0f);

    const auto cx = w - kComboArrowFromRight;
    const auto cy = h * 0.5f;
    juce::Path arrow;
    arrow.addTriangle (cx - 4.5f, cy - 2.0f, cx + 4.5f, cy - 2.0f, cx, cy + 3.0f);
    g.setColour (tamsor::skyBlue);
    g.fillPath (arrow);
}

juce::Font TamsorLookAndFeel::getComboBoxFont (juce::ComboBox&)
{
    return tamsor::font (13.0f, tamsor::bold);
}

juce::Font TamsorLookAndFeel::getLabelFont (juce::Label&)
{
    return tamsor::font (12.5f, tamsor::plain);
}

// For a 60 × 60 area the radius is 27: the track covers 22 to 27 and the body ends at 18, which
// leaves the gap of 4.
void TamsorLookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float position,
                                          float startAngle, float endAngle, juce::Slider& slider)
{
    const juce::Rectangle<float> bounds ((float) x + kKnobInset, (float) y + kKnobInset,
                                         juce::jmax ((float) width - 2.0f * kKnobInset, 0.0f),
                                         juce::jmax ((float) height - 2.0f * kKnobInset, 0.0f));
    const auto radius = juce::jmin (bounds.getWidth(), bounds.getHeight()) * 0.5f;
    const auto cx = bounds.getCentreX();
    const auto cy = bounds.getCentreY();
    const juce::PathStrokeType stroke (kTrackThickness, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);

    const auto trackRadius = radius - kTrackInset;
    juce::Path track;
    track.addCentredArc (cx, cy, trackRadius, trackRadius, 0.0f, startAngle, endAngle, true);
    g.setColour (tamsor::cardLine);
    g.strokePath (track, stroke);

    // Angles run clockwise from twelve o'clock: from 1.2π to 2.8π, position 0.5 gives 2π, straight
    // up.
    const auto valueAngle = startAngle + position * (endAngle - startAngle);

    if (slider.isEnabled() && std::abs (valueAngle - startAngle) > kMinimumArc)
    {
        juce::Path value;
        value.addCentredArc (cx, cy, trackRadius, trackRadius, 0.0f, startAngle, valueAngle, true);
        // The gradient spans the whole knob, not the arc, so a point on the track has the same
        // colour at every value.
        g.setGradientFill (juce::ColourGradient (tamsor::amber, cx - radius, cy + radius,
                                                 tamsor::orange, cx + radius, cy - radius, false));
        g.strokePath (value, stroke);
    }

    const auto bodyRadius = radius - kTrackThickness - kBodyGap;
    const juce::Rectangle<float> body (cx - bodyRadius, cy - bodyRadius, 2.0f * bodyRadius, 2.0f * bodyRadius);
    g.setGradientFill (juce::ColourGradient (tamsor::slate, cx, cy - bodyRadius,
                                             tamsor::deepNavy, cx, cy + bodyRadius, false));
    g.fillEllipse (body);

    g.setColour (slider.isMouseOverOrDragging() ? tamsor::softBlue : tamsor::cardLine2);
    g.drawEllipse (body, 1.0f);

    juce::Path pointer;
    // Built pointing up around the origin, then turned by the value angle and moved to the centre.
    // With a body radius of 18 it reaches from 15 down to 5.1 units from the centre.
    pointer.addRoundedRectangle (-1.5f, 3.0f - bodyRadius, 3.0f, 0.55f * bodyRadius, 1.5f);
    g.setColour (slider.isEnabled() ? juce::Colours::white : tamsor::mutedText);
    g.fillPath (pointer, juce::AffineTransform::rotation (valueAngle).translated (cx, cy));
}

juce::Slider::SliderLayout TamsorLookAndFeel::getSliderLayout (juce::Slider& slider)
{
    const auto width = slider.getWidth();
    const auto height = slider.getHeight();
    // A slider lower than the value box gives it all its height: at 90 the knob gets 70, at 15 it
    // gets 0, never a negative height.
    const auto boxHeight = juce::jmin (kValueBoxHeight, height);

    juce::Slider::SliderLayout layout;
    layout.textBoxBounds = { 0, height - boxHeight, width, boxHeight };
    layout.sliderBounds = { 0, 0, width, height - boxHeight };
    return layout;
}
