#include "EditorTestSupport.h"

#include "editor/RenderToImage.h"
#include "display/Style.h"
#include "editor/TamsorLookAndFeel.h"
#include "editor/WindowRenderer.h"

#include <algorithm>
#include <functional>
#include <utility>
#include <vector>

namespace
{
/** Channel-wise comparison with a tolerance for gradients and anti-aliasing. */
::testing::AssertionResult colourNear (juce::Colour actual, juce::Colour expected, int tolerance)
{
    const auto near = [tolerance] (int a, int b) { return std::abs (a - b) <= tolerance; };

    if (near (actual.getRed(), expected.getRed()) && near (actual.getGreen(), expected.getGreen())
        && near (actual.getBlue(), expected.getBlue()) && near (actual.getAlpha(), expected.getAlpha()))
        return ::testing::AssertionSuccess();

    return ::testing::AssertionFailure() << "pixel " << actual.toDisplayString (true) << ", expected "
                                         << expected.toDisplayString (true);
}

juce::Colour pixelAt (const juce::Image& image, float designX, float designY, float scale)
{
    return image.getPixelAt ((int) std::floor (designX * scale), (int) std::floor (designY * scale));
}

// A point in the middle of a knob's track at 9 o'clock, where the value arc of any value above
// a third of the range passes. Knob columns start at x = 730 + 88 i; the rotary area is 72 × 68
// inset by 3, so the centre is 36 units right of the column and 34 below y = 674; track radius 28.5.
constexpr float kKnobCentreY = 708.0f;
constexpr float kTrackRadius = 28.5f;

float knobTrackLeftX (int knob)
{
    return 730.0f + 88.0f * (float) knob + 36.0f - kTrackRadius;
}
} // namespace

TEST_F (EditorFixture, RenderedWindowKeepsItsLandmarksAtEverySize)
{
    // The "refhz" knob is disabled under the default automatic tuning; "smooth" (50 %) is enabled.
    for (const auto& [width, height] : { std::pair { 1100, 780 }, std::pair { 825, 585 }, std::pair { 2200, 1560 } })
    {
        const auto scale = (float) width / 1100.0f;
        const auto image = render::renderComponent (*editor, width, height);
        ASSERT_EQ (image.getWidth(), width);
        ASSERT_EQ (image.getHeight(), height);
        SCOPED_TRACE (width);

        EXPECT_TRUE (colourNear (image.getPixelAt (1, 1), tamsor::amber, 4)) << "accent bar, top left";

        if (scale >= 1.0f)
        {
            // The card outline covers whole pixels only when a design unit is at least one pixel.
            EXPECT_TRUE (colourNear (pixelAt (image, 16.5f, 700.0f, scale), tamsor::cardLine, 3)) << "analysis card outline";
            EXPECT_TRUE (colourNear (pixelAt (image, 714.5f, 700.0f, scale), tamsor::cardLine, 3)) << "fine card outline";
        }

        EXPECT_TRUE (colourNear (pixelAt (image, knobTrackLeftX (2), kKnobCentreY, scale), tamsor::cardLine, 3))
            << "disabled knob: track without value arc";
        const auto smoothArc = pixelAt (image, knobTrackLeftX (0), kKnobCentreY, scale);
        EXPECT_GT (smoothArc.getRed(), 0xf0) << "enabled knob: warm value arc";
        EXPECT_LT (smoothArc.getBlue(), 0x80) << "enabled knob: warm value arc";
    }
}

/** Number of pixels in which two images of the same size differ. */
static int differingPixels (const juce::Image& a, const juce::Image& b)
{
    int count = 0;

    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            count += a.getPixelAt (x, y) != b.getPixelAt (x, y) ? 1 : 0;

    return count;
}

TEST_F (EditorFixture, CachedBackgroundFollowsSizeAndHint)
{
    // The window's background is rendered once per pixel scale and copied back on every paint;
    // the status hint is drawn over it live. A fresh editor is the reference for both.
    const auto fresh = render::renderComponent (*editor, 1100, 780);

    render::renderComponent (*editor, 825, 585);
    render::renderComponent (*editor, 2200, 1560);
    EXPECT_EQ (differingPixels (render::renderComponent (*editor, 1100, 780), fresh), 0)
        << "back at the design size after other sizes";

    setParameter ("capo", 3.0f);
    tick();
    const auto withHint = render::renderComponent (*editor, 1100, 780);
    EXPECT_GT (differingPixels (withHint, fresh), 0) << "the capo hint shows";

    setParameter ("capo", 0.0f);
    tick();
    const auto withoutHint = render::renderComponent (*editor, 1100, 780);
    EXPECT_EQ (differingPixels (withoutHint, fresh), 0) << "the hint is gone again";
}

TEST_F (EditorFixture, CachedFramesLookLikePaintingDirectly)
{
    // The reference editor paints its views directly over the ground, as without frame caches.
    // Both take the same states and paint once per step, so their animations stay in step; a
    // frame copied back although something it shows changed would differ from the reference.
    VelloranEditor direct (processor);

    for (auto* view : direct.views())
        view->setCachedComponentImage (nullptr);

    DisplaySnapshot s;
    s.aboveGate = true;
    s.levelDb = -20.0f;
    // G major: its B is written H in German names, so the notation shows everywhere.
    s.currentChord = chord::index (7, 0);
    s.chordConfidence = 0.8f;
    s.candidates[0] = { s.currentChord, 0.8f };
    s.candidates[1] = { chord::index (4, 1), 0.1f };
    s.chroma[7] = s.chroma[11] = s.chroma[2] = 1.0f;
    s.notes[43 - 36] = s.notes[47 - 36] = s.notes[50 - 36] = 0.9f;
    s.lowestNote = 43;

    const std::vector<std::pair<const char*, std::function<void()>>> steps = {
        { "first chord", [] {} },
        { "nothing changed", [] {} },
        { "notes fade", [&] { std::fill (std::begin (s.notes), std::end (s.notes), 0.0f); } },
        { "level readout", [&] { s.levelDb = -19.0f; } },
        { "below the gate", [&] { s.aboveGate = false; } },
        { "tuning", [&] { s.tuningCents = 12.0f; } },
        { "confidence", [&] { s.chordConfidence = s.candidates[0].probability = 0.6f; } },
        { "alternatives", [&] { s.candidates[1].probability = 0.3f; } },
        { "profile glides", [&] { s.chroma[2] = 0.2f; } },
        { "slash bass", [&] { s.currentBass = 11; } },
        { "lowest note", [&] { s.lowestNote = 47; } },
        { "slash off", [&] { setParameter ("slash", 0.0f); } },
        { "international names", [&] { setParameter ("notation", 1.0f); } },
        { "capo", [&] { setParameter ("capo", 3.0f); } },
        { "other chord", [&] { s.currentChord = chord::index (9, 1); } },
        { "faded", [&] {
             s.lastChord = s.currentChord;
             s.currentChord = chord::kNoChord;
         } },
        { "history", [&] { setHistory ({ { 1.0, 3.0, chord::index (7, 0), -1 }, { 3.0, 3.2, chord::index (2, 0), -1 } }); } },
        { "time passes", [&] { s.snapshotTime = 4.0; } },
        { "time passes more", [&] { s.snapshotTime = 9.5; } },
    };

    for (const auto& [name, change] : steps)
    {
        change();
        publish (s);

        // Two ticks each: the second copies back what did not change while animations move on.
        // Each is painted by the windows' renderer, which takes frames as rows, and by the
        // framework's own, which draws them as an image; both editors paint equally often.
        for (int i = 0; i < 2; ++i)
        {
            tick();
            direct.tick();
            const auto cached = render::renderComponent (*editor, 1100, 780);
            const auto painted = render::renderComponent (direct, 1100, 780);
            ASSERT_EQ (differingPixels (cached, painted), 0) << name << ", tick " << i;

            const auto drawnAsImage = editor->createComponentSnapshot (editor->getLocalBounds());
            const auto paintedByFramework = direct.createComponentSnapshot (direct.getLocalBounds());
            ASSERT_EQ (differingPixels (drawnAsImage, paintedByFramework), 0) << name << ", tick " << i;
        }
    }

    EXPECT_EQ (differingPixels (render::renderComponent (*editor, 2200, 1560),
                                render::renderComponent (direct, 2200, 1560)),
               0)
        << "at twice the scale";

    int copied = 0;

    for (const auto* view : editor->views())
        copied += FrameCache::of (*view)->framesCopied;

    EXPECT_GT (copied, 0) << "unchanged frames are copied back";
}

TEST (WindowRenderer, CopiesAFrameOnlyOntoWholeDevicePixelsInsideTheClip)
{
    // A 20 × 10 pixel frame for the area (3, 4, 10, 5) at twice the scale: device pixels (6, 8, 20, 10).
    juce::Image frame (juce::Image::ARGB, 20, 10, false);

    for (int y = 0; y < frame.getHeight(); ++y)
        for (int x = 0; x < frame.getWidth(); ++x)
            frame.setPixelAt (x, y, juce::Colour ((juce::uint8) (10 * x), (juce::uint8) (20 * y), 0x80));

    const juce::Rectangle<int> device (6, 8, 20, 10);

    struct Case
    {
        const char* name;
        juce::Rectangle<int> area;
        std::function<void (juce::Graphics&)> setUp;
        juce::Image::PixelFormat format;
        bool copies;
    };

    const std::vector<Case> cases = {
        { "whole pixels", { 3, 4, 10, 5 }, [] (juce::Graphics&) {}, juce::Image::ARGB, true },
        { "through an origin", { 0, 0, 10, 5 }, [] (juce::Graphics& g) { g.setOrigin ({ 3, 4 }); }, juce::Image::ARGB, true },
        { "a quarter pixel off", { 3, 4, 10, 5 }, [] (juce::Graphics& g) { g.addTransform (juce::AffineTransform::translation (0.125f, 0.0f)); }, juce::Image::ARGB, false },
        { "a pixel clipped away", { 3, 4, 10, 5 }, [] (juce::Graphics& g) { g.excludeClipRegion ({ 12, 8, 1, 1 }); }, juce::Image::ARGB, false },
        { "clipped to a path", { 3, 4, 10, 5 }, [] (juce::Graphics& g) {
             juce::Path p;
             p.addEllipse (-100.0f, -100.0f, 300.0f, 300.0f); // covers the frame, but is no list of rectangles
             g.reduceClipRegion (p);
         },
          juce::Image::ARGB,
          false },
        { "another size", { 3, 4, 10, 4 }, [] (juce::Graphics&) {}, juce::Image::ARGB, false },
        { "another pixel format", { 3, 4, 10, 5 }, [] (juce::Graphics&) {}, juce::Image::RGB, false },
    };

    for (const auto& c : cases)
    {
        juce::Image target (c.format, 40, 30, true);
        WindowRenderer renderer (target, {}, target.getBounds());
        juce::Graphics g (renderer);
        g.addTransform (juce::AffineTransform::scale (2.0f));
        c.setUp (g);

        EXPECT_EQ (renderer.copyOpaque (frame, c.area), c.copies) << c.name;

        int wrong = 0;

        for (int y = 0; y < target.getHeight(); ++y)
            for (int x = 0; x < target.getWidth(); ++x)
            {
                const auto expected = c.copies && device.contains (x, y) ? frame.getPixelAt (x - 6, y - 8)
                                                                         : juce::Colour (c.format == juce::Image::RGB ? 0xff000000 : 0);
                wrong += target.getPixelAt (x, y) != expected ? 1 : 0;
            }

        EXPECT_EQ (wrong, 0) << c.name << (c.copies ? ": the frame lands on its device pixels" : ": nothing is drawn");
    }
}

TEST_F (EditorFixture, FixedTuningGivesTheReferenceKnobItsValueArc)
{
    setParameter ("tuning", 1.0f);
    tick();
    const auto image = render::renderComponent (*editor, 1100, 780);
    EXPECT_GT (pixelAt (image, knobTrackLeftX (2), kKnobCentreY, 1.0f).getRed(), 0xf0);
}

TEST (TamsorKnob, ValueArcOnlyBeyondAHundredthOfARadian)
{
    // A lone 72 × 88 knob: rotary area 72 × 68, centre (36, 34), track radius 28.5. The probe sits
    // on the track where it begins (225° clockwise from 12 o'clock), under the arc's round cap.
    TamsorLookAndFeel lookAndFeel;
    juce::Slider knob (juce::Slider::RotaryVerticalDrag, juce::Slider::TextBoxBelow);
    knob.setLookAndFeel (&lookAndFeel);
    knob.setRotaryParameters (juce::MathConstants<float>::pi * 1.25f, juce::MathConstants<float>::pi * 2.75f, true);
    knob.setRange (0.0, 1.0);

    const auto probeX = 36.0f - kTrackRadius * std::sqrt (0.5f);
    const auto probeY = 34.0f + kTrackRadius * std::sqrt (0.5f);

    struct ArcCase
    {
        double value;
        bool enabled;
        bool warm;
    };

    // 0.001 of the 1.5π sweep is 0.0047 rad, 0.01 is 0.047 rad.
    for (const auto& c : { ArcCase { 0.0, true, false }, ArcCase { 0.001, true, false }, ArcCase { 0.01, true, true },
                           ArcCase { 0.5, false, false } })
    {
        knob.setValue (c.value, juce::dontSendNotification);
        knob.setEnabled (c.enabled);
        const auto pixel = pixelAt (render::renderComponent (knob, 72, 88), probeX, probeY, 1.0f);
        EXPECT_EQ (pixel.getRed() > 0xf0, c.warm) << "value " << c.value << ": " << pixel.toDisplayString (true);
    }

    knob.setLookAndFeel (nullptr);
}
