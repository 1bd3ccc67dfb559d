/*
 * Lays the chord history out on a time axis that scrolls left as the snapshot time advances.
 * blocks() turns segments into rectangles, fills and labels; frameKey() and paintContents() both
 * call it with the same state and size, so the key describes the blocks that get painted. The
 * display state is read through a pointer handed over by show(), so it must outlive its use here,
 * and until show() has run there is nothing to draw over the card.
 */
#include "views/TimelineView.h"

#include "display/Style.h"
#include "theory/Chords.h"
#include "views/Heading.h"

namespace
{
constexpr float kSide = 16.0f;
constexpr float kBandTop = 34.0f;
constexpr float kBandBottomSpace = 24.0f;
constexpr double kBriefSeconds = 0.3;
constexpr float kMinLabelWidth = 24.0f;
constexpr float kBlockCorner = 5.0f;
constexpr int kGridStepSeconds = 2;

const juce::Colour kBriefColour { 0x992f5f9e }; // cardLine2 at alpha 153
const juce::Colour kEvenColour { 0x8c2aa7ff };  // softBlue at alpha 140
const juce::Colour kOddColour { 0xbf2f7fc4 };   // midBlue at alpha 191
} // namespace

// At width 432 the axis is 400 pixels long, 25 per second: now lands on x 416 and now - 4 on 316.
// Times before the span are not clamped and give an x left of the axis. The subtraction is done in
// double, so a large clock value does not cost precision.
float TimelineView::timeToX (double t, double now, float width) noexcept
{
    const double t0 = now - kSpanSeconds;
    return kSide + (width - 2.0f * kSide) * static_cast<float> ((t - t0) / kSpanSeconds);
}

std::vector<TimelineView::Block> TimelineView::blocks (const DisplayState& state, float width, float height)
{
    std::vector<Block> result;
    const double now = state.snapshot.snapshotTime;
    const double t0 = now - kSpanSeconds;
    const auto notation = static_cast<chord::Notation> (state.notation);
    const int count = static_cast<int> (state.segments.size());

    for (int i = 0; i < count; ++i)
    {
        const auto& segment = state.segments[static_cast<size_t> (i)];

        // A segment that began before the span but ends inside it is kept; the clip in
        // paintContents() cuts off its older part.
        if (! chord::isValid (segment.chord) || t0 > segment.end)
            continue;

        const float x1 = timeToX (segment.start, now, width);
        // At least 3 pixels are reserved, so even a segment of no length keeps a visible sliver of
        // 1 pixel after the inset below.
        const float x2 = juce::jmax (timeToX (segment.end, now, width), x1 + 3.0f);

        Block block;
        block.segment = i;
        // The band is height - 34 - 24 high; 2 pixels of air above and below make it height - 62.
        block.area = { x1 + 1.0f, kBandTop + 2.0f, x2 - x1 - 2.0f, height - 62.0f };

        const bool brief = segment.end - segment.start < kBriefSeconds;

        // Tested first, so a last segment shorter than 0.3 s is still drawn as the newest and may
        // carry a label. If the last segment holds no valid chord, it was skipped above and no
        // block gets this fill.
        if (i == count - 1)
            block.fill = Fill::newest;
        else if (brief)
            block.fill = Fill::brief;
        else
            block.fill = (i % 2 == 0) ? Fill::even : Fill::odd;

        // At width 432 a block needs a little over 1.04 s to pass this limit: 1.04 * 25 - 2 = 24.
        if (block.area.getWidth() > kMinLabelWidth && block.fill != Fill::brief)
            block.label = juce::String::fromUTF8 (chord::symbol (segment.chord, segment.bass, notation, state.slash).c_str());

        result.push_back (block);
    }

    return result;
}

void TimelineView::frameKey (FrameKey& key) const
{
    key.add (state != nullptr);

    if (state == nullptr)
        return;

    const auto w = static_cast<float> (getWidth());
    const auto h = static_cast<float> (getHeight());
    const double now = state->snapshot.snapshotTime;

    // The time itself is not added, since it reaches the picture only through positions derived
    // from it. A change to what paintContents() reads needs a matching entry here.
    for (int s = kGridStepSeconds; s < static_cast<int> (kSpanSeconds); s += kGridStepSeconds)
        key.add (timeToX (now - s, now, w));

    for (const auto& block : blocks (*state, w, h))
    {
        key.add (block.area.getX());
        key.add (block.area.getY());
        key.add (block.area.getWidth());
        key.add (block.area.getHeight());
        key.add (block.fill);
        key.add (block.label);
    }
}

void TimelineView::paintContents (juce::Graphics& g)
{
    const auto bounds = getLocalBounds().toFloat();
    const float w = bounds.getWidth();
    const float h = bounds.getHeight();

    if (state == nullptr)
        return;

    const double now = state->snapshot.snapshotTime;
    const float lineHeight = h - kBandTop - kBandBottomSpace;

    g.setFont (tamsor::font (10.5f, tamsor::plain));

    g.setColour (tamsor::cardLine);
    g.fillRect (juce::Rectangle<float> (w - kSide, kBandTop, 1.0f, lineHeight));
    g.setColour (tamsor::mutedText);
    // The 60 pixel box starts at w - 46, which centres the text on the line at w - 16.
    g.drawText ("jetzt", juce::Rectangle<float> (w - 46.0f, h - 21.0f, 60.0f, 14.0f), juce::Justification::centred, true);

    // Lines run from 2 to 14 s; the left edge at 16 s gets none.
    for (int s = kGridStepSeconds; s < static_cast<int> (kSpanSeconds); s += kGridStepSeconds)
    {
        const float x = timeToX (now - s, now, w);
        g.setColour (tamsor::cardLine);
        g.fillRect (juce::Rectangle<float> (x, kBandTop, 1.0f, lineHeight));
        g.setColour (tamsor::mutedText);
        g.drawText ("-" + juce::String (s) + " s", juce::Rectangle<float> (x - 30.0f, h - 21.0f, 60.0f, 14.0f),
                    juce::Justification::centred, true);
    }

    // Clipping starts only now because the time labels lie below the band and would be cut away.
    // The saved state restores the old clip region when the method returns.
    juce::Graphics::ScopedSaveState clip (g);
    g.reduceClipRegion (juce::Rectangle<int> (static_cast<int> (kSide), static_cast<int> (kBandTop),
                                              juce::roundToInt (w - 2.0f * kSide), juce::roundToInt (lineHeight)));

    g.setFont (tamsor::font (14.0f, tamsor::bold));

    for (const auto& block : blocks (*state, w, h))
    {
        const auto& area = block.area;

        switch (block.fill)
        {
            case Fill::newest:
                g.setGradientFill (juce::ColourGradient (tamsor::amber, area.getTopLeft(), tamsor::orange,
                                                         area.getBottomRight(), false));
                break;
            case Fill::brief: g.setColour (kBriefColour); break;
            case Fill::even: g.setColour (kEvenColour); break;
            case Fill::odd: g.setColour (kOddColour); break;
        }

        g.fillRoundedRectangle (area, kBlockCorner);

        if (block.label.isNotEmpty())
        {
            g.setColour (block.fill == Fill::newest ? tamsor::deepNavy : juce::Colours::white);
            // The text is centred on the whole block, not on its visible part, so it moves out of
            // the band together with an old block.
            g.drawText (block.label,
                        juce::Rectangle<float> (area.getX() + 4.0f, area.getY(), juce::jmax (0.0f, area.getWidth() - 8.0f),
                                                juce::jmax (0.0f, area.getHeight())),
                        juce::Justification::centred, true);
        }
    }
}
