#include "editor/RenderToImage.h"

namespace render
{
juce::Image renderComponent (juce::Component& component, int width, int height, float scale)
{
    component.setSize (width, height);
    return component.createComponentSnapshot (component.getLocalBounds(), true, scale);
}

bool savePng (const juce::Image& image, const juce::File& file)
{
    if (! image.isValid() || ! file.getParentDirectory().createDirectory())
        return false;

    file.deleteFile();
    juce::FileOutputStream stream (file);

    if (! stream.openedOk())
        return false;

    juce::PNGImageFormat png;
    return png.writeImageToStream (image, stream) && stream.getStatus().wasOk();
}
} // namespace render
