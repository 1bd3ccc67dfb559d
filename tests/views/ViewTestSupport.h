#pragma once

#include "display/DisplayState.h"
#include "editor/RenderToImage.h"
#include "display/Style.h"
#include "theory/Chords.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** Offscreen rendering and pixel probes shared by the view tests. */
namespace viewtest
{

/** Renders a component of the given size with the editor's offscreen helper and lays it over the
    opaque window navy, as the editor shows it (the cards themselves are translucent). */
inline juce::Image render (juce::Component& view, int width, int height)
{
    const auto layer = render::renderComponent (view, width, height);
    juce::Image image (juce::Image::ARGB, width, height, true);
    juce::Graphics g (image);
    g.fillAll (tamsor::navy);
    g.drawImageAt (layer, 0, 0);
    return image;
}

inline juce::Colour at (const juce::Image& image, float x, float y)
{
    return image.getPixelAt (juce::roundToInt (x), juce::roundToInt (y));
}

/** Yellow-to-orange: the colour of every value in the window. */
inline bool isWarm (juce::Colour c)
{
    return c.getRed() > 200 && c.getGreen() > 90 && c.getBlue() < 120;
}

inline bool isWhite (juce::Colour c)
{
    return c.getRed() > 230 && c.getGreen() > 230 && c.getBlue() > 230;
}

/** Within tol per channel of the target. */
inline bool isNear (juce::Colour c, juce::Colour target, int tol = 12)
{
    return std::abs (c.getRed() - target.getRed()) <= tol && std::abs (c.getGreen() - target.getGreen()) <= tol
           && std::abs (c.getBlue() - target.getBlue()) <= tol;
}

/** Pixels of an area that satisfy a test. */
inline int count (const juce::Image& image, juce::Rectangle<int> area, const std::function<bool (juce::Colour)>& test)
{
    int n = 0;
    area = area.getIntersection (image.getBounds());

    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (test (image.getPixelAt (x, y)))
                ++n;

    return n;
}

/** Whether any pixel within one pixel of a point passes a test: strokes are anti-aliased. */
inline bool around (const juce::Image& image, juce::Point<float> p, const std::function<bool (juce::Colour)>& test)
{
    const int x = juce::roundToInt (p.x);
    const int y = juce::roundToInt (p.y);
    return count (image, { x - 1, y - 1, 3, 3 }, test) > 0;
}

/** The brightest pixel of an area, by perceived brightness. */
inline float maxBrightness (const juce::Image& image, juce::Rectangle<int> area)
{
    float best = 0.0f;
    area = area.getIntersection (image.getBounds());

    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            best = std::max (best, image.getPixelAt (x, y).getPerceivedBrightness());

    return best;
}

/** A display state with a sounding (or, with faded, a last) chord above the gate. */
inline DisplayState stateWithChord (int chordIndex, int bass = -1, bool faded = false)
{
    DisplayState state;
    auto& s = state.snapshot;
    s.aboveGate = ! faded;
    s.levelDb = faded ? -80.0f : -20.0f;

    if (faded)
    {
        s.lastChord = chordIndex;
        s.lastBass = bass;
    }
    else
    {
        s.currentChord = chordIndex;
        s.currentBass = bass;
        s.chordState = chordIndex;
        s.chordConfidence = 0.8f;
    }

    return state;
}

} // namespace viewtest
