// velloran-render: draws the editor window offscreen in hand-made states and writes PNG files.
//   velloran-render [output folder] [scene name ...]
// With no scene names every scene is rendered. Needs no display.

#include "Scenes.h"
#include "editor/Editor.h"
#include "editor/RenderToImage.h"

#include <iostream>
#include <vector>

namespace
{
struct Size
{
    int width, height;
};

// Scenes without allSizes get one image at the design size; the others get three, from this same
// editor type's design, minimum and maximum sizes.
const std::vector<Size> kDesignSizeOnly { { VelloranEditor::kDesignWidth, VelloranEditor::kDesignHeight } };
const std::vector<Size> kAllSizes { { VelloranEditor::kDesignWidth, VelloranEditor::kDesignHeight },
                                    { VelloranEditor::kMinWidth, VelloranEditor::kMinHeight },
                                    { VelloranEditor::kMaxWidth, VelloranEditor::kMaxHeight } };

// Each scene gets its own processor, so parameters or history set by one can't show up in the
// next. The processor is declared before the editor that refers to it and is therefore destroyed
// after it. Returns the number of images that could not be saved.
int renderScene (const scenes::Scene& scene, const juce::File& folder)
{
    VelloranProcessor processor;
    scene.setUp (processor);
    VelloranEditor editor (processor);
    editor.tick();

    int failures = 0;
    for (const auto& size : scene.allSizes ? kAllSizes : kDesignSizeOnly)
    {
        const auto image = render::renderComponent (editor, size.width, size.height);
        const auto file = folder.getChildFile (juce::String (scene.name) + "_" + juce::String (size.width) + "x"
                                               + juce::String (size.height) + ".png");

        if (render::savePng (image, file))
        {
            std::cout << file.getFullPathName() << "\n";
        }
        else
        {
            std::cerr << "cannot write " << file.getFullPathName() << "\n";
            // A failed save is counted and the loop goes on, so the remaining sizes are still
            // attempted.
            ++failures;
        }
    }

    return failures;
}
} // namespace

int main (int argc, char** argv)
{
    // JUCE must be initialised before the first processor or editor exists and stay so until the
    // last is gone, hence the scope of main.
    const juce::ScopedJuceInitialiser_GUI framework;

    const auto folder = argc > 1 ? juce::File::getCurrentWorkingDirectory().getChildFile (argv[1])
                                 : juce::File::getCurrentWorkingDirectory().getChildFile ("render");
    juce::StringArray wanted;

    for (int i = 2; i < argc; ++i)
        wanted.add (argv[i]);

    int failures = 0;
    int rendered = 0;

    // This is a copy, since allScenes() returns a reference to a shared constant list that can't
    // be appended to.
    auto all = scenes::allScenes();
    all.insert (all.end(), scenes::galleryScenes().begin(), scenes::galleryScenes().end());

    for (const auto& scene : all)
    {
        // Names must match whole and in case: "capo" does not select "capo-3". Output follows list
        // order, whatever the argument order, and a repeated name renders once.
        if (! wanted.isEmpty() && ! wanted.contains (scene.name))
            continue;

        failures += renderScene (scene, folder);
        ++rendered;
    }

    if (rendered == 0)
    {
        std::cerr << "no such scene\n";
        return 2;
    }

    // Exit code 2 means nothing matched, 1 that at least one image was not saved, 0 that all were.
    return failures == 0 ? 0 : 1;
}
