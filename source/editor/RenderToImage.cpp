/*
 * Paints a component into an image without a window, and writes images out as PNG.
 */
#include "editor/RenderToImage.h"

#include "editor/WindowRenderer.h"

namespace render
{
juce::Image renderComponent (juce::Component& component, int width, int height, float scale)
{
    component.setSize (width, height);

    // Painted with the renderer the editor's windows use, as on screen.
    juce::Image image (component.isOpaque() ? juce::Image::RGB : juce::Image::ARGB,
                       juce::roundToInt ((float) width * scale), juce::roundToInt ((float) height * scale), true);
    WindowRenderer renderer (image, {}, image.getBounds());
    juce::Graphics g (renderer);
    // The scale is taken back from the rounded image size: 825 units at 1.25 make 1031 pixels, so
    // x is scaled by 1031 / 825 and the component ends exactly at the image's edge.
    g.addTransform (juce::AffineTransform::scale ((float) image.getWidth() / (float) width,
                                                  (float) image.getHeight() / (float) height));
    component.paintEntireComponent (g, true);
    return image;
}

bool savePng (const juce::Image& image, const juce::File& file)
{
    if (! image.isValid() || ! file.getParentDirectory().createDirectory())
        return false;

    // A FileOutputStream opens an existing file at its end, so an old PNG left in place would stay
    // in front of the new one.
    file.deleteFile();
    juce::FileOutputStream stream (file);

    if (! stream.openedOk())
        return false;

    juce::PNGImageFormat png;
    return png.writeImageToStream (image, stream) && stream.getStatus().wasOk();
}
} // namespace render
