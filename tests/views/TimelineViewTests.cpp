#include "ViewTestSupport.h"

#include "views/TimelineView.h"

#include <gtest/gtest.h>

namespace
{
constexpr int kWidth = 432; // 400 pixels for 16 seconds
constexpr int kHeight = 96;
constexpr double kNow = 100.0;
constexpr int kCMajor = 0;
constexpr int kGMajor = 7 * 22;
constexpr int kAMinor = 199;

DisplayState history (std::vector<ChordSegment> segments)
{
    DisplayState state;
    state.snapshot.snapshotTime = kNow;
    state.segments = std::move (segments);
    return state;
}

const TimelineView::Block* blockOf (const std::vector<TimelineView::Block>& blocks, int segment)
{
    for (const auto& b : blocks)
        if (b.segment == segment)
            return &b;
    return nullptr;
}
} // namespace

TEST (TimelineView, BlocksFollowTheWindowDurationAndPosition)
{
    const auto state = history ({
        { kNow - 20.0, kNow - 16.5, kCMajor, -1 }, // ended before the window
        { kNow - 20.0, kNow - 15.0, kGMajor, -1 }, // reaches in from the left
        { kNow - 15.0, kNow - 14.8, kAMinor, -1 }, // brief
        { kNow - 14.8, kNow - 13.8, kCMajor, -1 }, // 1.0 s: 25 px, too narrow for a label
        { kNow - 13.8, kNow - 12.6, kCMajor, 4 },  // 1.2 s: labelled, with its slash
        { kNow - 12.6, kNow - 12.0, 264, -1 },     // no chord: not drawn
        { kNow - 12.0, kNow - 11.9, kAMinor, -1 }, // newest, though brief
    });
    const auto blocks = TimelineView::blocks (state, kWidth, kHeight);

    EXPECT_EQ (blockOf (blocks, 0), nullptr);
    EXPECT_EQ (blockOf (blocks, 5), nullptr);
    ASSERT_EQ (blocks.size(), 5u);

    const auto* reaching = blockOf (blocks, 1);
    EXPECT_LT (reaching->area.getX(), 16.0f);
    EXPECT_EQ (reaching->fill, TimelineView::Fill::odd);
    EXPECT_EQ (reaching->label, "G");

    EXPECT_EQ (blockOf (blocks, 2)->fill, TimelineView::Fill::brief);
    EXPECT_TRUE (blockOf (blocks, 2)->label.isEmpty());

    EXPECT_EQ (blockOf (blocks, 3)->fill, TimelineView::Fill::odd);
    EXPECT_TRUE (blockOf (blocks, 3)->label.isEmpty());

    EXPECT_EQ (blockOf (blocks, 4)->fill, TimelineView::Fill::even);
    EXPECT_EQ (blockOf (blocks, 4)->label, "C/E");

    const auto* newest = blockOf (blocks, 6);
    EXPECT_EQ (newest->fill, TimelineView::Fill::newest);
    EXPECT_GE (newest->area.getWidth(), 1.0f);
    EXPECT_TRUE (newest->label.isEmpty());

    EXPECT_FLOAT_EQ (TimelineView::timeToX (kNow - 16.0, kNow, kWidth), 16.0f);
    EXPECT_FLOAT_EQ (TimelineView::timeToX (kNow, kNow, kWidth), kWidth - 16.0f);
}

TEST (TimelineView, RendersClippedBlocksGreyShortOnesAndTheNewestGradient)
{
    TimelineView view;
    auto state = history ({
        { kNow - 20.0, kNow - 12.0, kGMajor, -1 },
        { kNow - 12.0, kNow - 11.8, kAMinor, -1 },
        { kNow - 11.8, kNow - 4.0, kCMajor, -1 },
        { kNow - 4.0, kNow, kGMajor, -1 },
    });
    view.state = &state;
    auto image = viewtest::render (view, kWidth, kHeight);
    const float y = 50.0f;
    const auto x = [] (double secondsAgo) { return TimelineView::timeToX (kNow - secondsAgo, kNow, kWidth); };

    // The block reaching in from -20 s is cut at the window's left edge.
    const auto evenBlue = viewtest::at (image, 40, y);
    EXPECT_GT (evenBlue.getBlue(), 140);
    EXPECT_LT (viewtest::at (image, 12, y).getBlue(), 120);

    // The brief block is grey-blue and darker than a normal block.
    const auto brief = viewtest::at (image, (x (12.0) + x (11.8)) / 2, y);
    EXPECT_LT (brief.getBlue(), evenBlue.getBlue());
    EXPECT_GT (brief.getBlue(), brief.getRed());

    // The newest block runs from amber at its left to orange at its right.
    const auto left = viewtest::at (image, x (4.0) + 4, 40);
    const auto right = viewtest::at (image, x (0.0) - 4, kHeight - 30);
    EXPECT_TRUE (viewtest::isWarm (left));
    EXPECT_TRUE (viewtest::isWarm (right));
    EXPECT_GT (left.getGreen(), right.getGreen() + 40);

    // A history ending in no chord has no warm block at all.
    state.segments.push_back ({ kNow - 0.0, kNow, 264, -1 });
    image = viewtest::render (view, kWidth, kHeight);
    EXPECT_EQ (viewtest::count (image, { 16, 34, kWidth - 32, kHeight - 58 },
                                [] (juce::Colour c) { return viewtest::isWarm (c); }),
               0);
}
