#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Offscreen rendering of components, for the render tool and the pixel tests. Works without a
    display: nothing is put on the desktop. */
namespace render
{
/** Sizes the component to width × height and paints it (children included) into an image of
    (width × scale) × (height × scale) pixels, with the renderer of the editor's windows. */
juce::Image renderComponent (juce::Component& component, int width, int height, float scale = 1.0f);

/** Writes the image as PNG, creating parent folders; false when the file cannot be written. */
bool savePng (const juce::Image& image, const juce::File& file);
} // namespace render
