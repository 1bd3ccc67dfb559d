#include "ViewTestSupport.h"

#include "views/CircleView.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
constexpr int kWidth = 332;
constexpr int kHeight = 300;
constexpr float kW = static_cast<float> (kWidth);
constexpr float kH = static_cast<float> (kHeight);
constexpr int kC = 0, kD = 2, kE = 4, kG = 7;

juce::Point<float> node (int pitchClass)
{
    return CircleView::nodeCentre (pitchClass, kW, kH);
}

int warmPixelsAround (const juce::Image& image, juce::Point<float> p)
{
    return viewtest::count (image, juce::Rectangle<int> (juce::roundToInt (p.x) - 2, juce::roundToInt (p.y) - 2, 5, 5),
                            [] (juce::Colour c) { return c.getRed() > 120 && c.getRed() > c.getBlue() + 60; });
}
} // namespace

TEST (CircleView, PositionsFollowTheCircleOfFifths)
{
    const auto centre = juce::Point<float> (kW / 2, 24 + (kH - 24) / 2);
    const float r = 0.36f * (kH - 24);

    EXPECT_NEAR (node (kC).x, centre.x, 1e-3);
    EXPECT_NEAR (node (kC).y, centre.y - r, 1e-3); // C at the top
    EXPECT_NEAR (node (9).x, centre.x + r, 1e-3);  // A at three o'clock
    EXPECT_NEAR (node (6).y, centre.y + r, 1e-3);  // F sharp at the bottom
    EXPECT_GT (node (kG).x, centre.x);             // G right of C ...
    EXPECT_LT (node (5).x, centre.x);              // ... F left of it
}

TEST (CircleView, MajorChordDrawsTriangleWithRingedRoot)
{
    CircleView view;
    const DisplayState none;
    view.state = &none;
    const auto plain = viewtest::render (view, kWidth, kHeight);

    auto cMajor = viewtest::stateWithChord (0);
    view.state = &cMajor;
    const auto image = viewtest::render (view, kWidth, kHeight);

    // The triangle C, G, E is filled with a faint orange.
    const auto centroid = (node (kC) + node (kG) + node (kE)) / 3.0f;
    EXPECT_GT (viewtest::at (image, centroid.x, centroid.y).getRed(),
               viewtest::at (plain, centroid.x, centroid.y).getRed() + 20);

    // Chord tones are warm, the others blue; C carries the white ring (nodes are 18 px with no profile).
    EXPECT_TRUE (viewtest::isWarm (viewtest::at (image, node (kE).x + 4, node (kE).y + 4)));
    const auto d = viewtest::at (image, node (kD).x + 4, node (kD).y + 4);
    EXPECT_GT (d.getBlue(), d.getRed() + 60);
    const auto ringTop = node (kC) - juce::Point<float> (0, 12);
    EXPECT_TRUE (viewtest::around (image, ringTop, viewtest::isWhite));
    EXPECT_FALSE (viewtest::around (plain, ringTop, viewtest::isWhite));

    // Faded: the ring and the polygon dim to 40 %.
    auto faded = viewtest::stateWithChord (0, -1, true);
    view.state = &faded;
    const auto dimmed = viewtest::render (view, kWidth, kHeight);
    EXPECT_FALSE (viewtest::around (dimmed, ringTop, viewtest::isWhite));
    EXPECT_LT (viewtest::at (dimmed, centroid.x, centroid.y).getRed(), viewtest::at (image, centroid.x, centroid.y).getRed());
}

TEST (CircleView, PowerChordDrawsALineNotAPolygon)
{
    CircleView view;
    auto c5 = viewtest::stateWithChord (2);
    view.state = &c5;
    const auto image = viewtest::render (view, kWidth, kHeight);

    EXPECT_GT (warmPixelsAround (image, (node (kC) + node (kG)) / 2.0f), 0);
    const auto centroid = (node (kC) + node (kG) + node (kE)) / 3.0f;
    EXPECT_EQ (warmPixelsAround (image, centroid), 0);
}

TEST (CircleView, NodeSizesAreRelativeAndGlide)
{
    CircleView view;
    DisplayState state;
    state.snapshot.chroma[kG] = 1.0f;
    view.state = &state;

    const auto inNode = [&] (const juce::Image& image, int pc) {
        const auto c = viewtest::at (image, node (pc).x + 14, node (pc).y);
        return c.getBlue() > 110;
    };

    auto image = viewtest::render (view, kWidth, kHeight);
    EXPECT_TRUE (inNode (image, kG));  // 36 px reaches 14 px from the centre
    EXPECT_FALSE (inNode (image, kD)); // 18 px does not

    // The profile moves to D: D, though its smoothed value is still small, is the largest and
    // takes the top size at once; G shrinks over several paints.
    state.snapshot.chroma[kG] = 0.0f;
    state.snapshot.chroma[kD] = 1.0f;
    image = viewtest::render (view, kWidth, kHeight);
    EXPECT_TRUE (inNode (image, kD));
    EXPECT_TRUE (inNode (image, kG));

    for (int i = 0; i < 10; ++i)
        image = viewtest::render (view, kWidth, kHeight);

    EXPECT_FALSE (inNode (image, kG));
    EXPECT_FLOAT_EQ (CircleView::nodeDiameter (0.0f), 18.0f);
    EXPECT_FLOAT_EQ (CircleView::nodeDiameter (1.0f), 36.0f);
}

TEST (CircleView, NonFiniteProfileValueDoesNotStickInTheGlide)
{
    CircleView view;
    DisplayState state;
    state.snapshot.chroma[kC] = std::numeric_limits<float>::quiet_NaN();
    state.snapshot.chroma[kG] = std::numeric_limits<float>::infinity();
    view.state = &state;
    viewtest::render (view, kWidth, kHeight);

    state.snapshot.chroma[kC] = 1.0f;
    state.snapshot.chroma[kG] = 0.5f;
    viewtest::render (view, kWidth, kHeight);

    for (const float g : view.glow)
        EXPECT_TRUE (std::isfinite (g));
    EXPECT_GT (view.glow[kC], view.glow[kG]);
}
