#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The window's look-and-feel: the palette on every standard widget (combo boxes, sliders and
    their value boxes, buttons, labels, popup menus, tooltips, text editors), the palette fonts,
    and its own rotary knobs and combo boxes. The editor installs it on itself so every child
    inherits it. Holds no state beyond the colour table. */
class TamsorLookAndFeel final : public juce::LookAndFeel_V4
{
public:
    TamsorLookAndFeel();
    ~TamsorLookAndFeel() override;

    juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;
    juce::Font getPopupMenuFont() override;
    void drawComboBox (juce::Graphics&, int width, int height, bool isButtonDown, int buttonX, int buttonY,
                       int buttonW, int buttonH, juce::ComboBox&) override;
    juce::Font getComboBoxFont (juce::ComboBox&) override;
    juce::Font getLabelFont (juce::Label&) override;
    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float sliderPosProportional,
                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider&) override;
    juce::Slider::SliderLayout getSliderLayout (juce::Slider&) override;

    /** Height of a slider's value box at the bottom of the slider. */
    static constexpr int kValueBoxHeight = 20;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TamsorLookAndFeel)
};
