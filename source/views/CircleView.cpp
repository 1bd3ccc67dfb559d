/*
 * Draws the circle from two sources: the chord and settings are read from the display state at
 * paint time, while the node strengths come from glow, the view's own smoothed copy. Only advance
 * changes glow, so painting twice without it gives the same node sizes. Until a display state is
 * set, all three overrides do next to nothing and the contents stay empty.
 */
#include "views/CircleView.h"

#include "display/Style.h"
#include "theory/Chords.h"
#include "views/Heading.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr float kGlide = 0.35f; // share of the remaining distance covered per paint
constexpr float kFadedFactor = 0.4f;
constexpr float kTopSpace = 24.0f; // room for the heading above the circle
constexpr float kRadiusScale = 0.36f;
constexpr float kMinNodeRadius = 9.0f;
constexpr int kFifth = 7;

/** Place of a pitch class on the circle: C 0, G 1, D 2 ... F 11. */
int circlePosition (int pitchClass) noexcept
{
    // Seven semitones make a fifth, and 7 * 7 leaves 1 modulo 12, so applying this twice gives
    // back the input: A (9) goes to place 3, and 3 goes back to 9.
    return (kFifth * pitchClass) % 12;
}
} // namespace

juce::Point<float> CircleView::nodeCentre (int pitchClass, float width, float height) noexcept
{
    const float cx = width / 2.0f;
    const float cy = kTopSpace + (height - kTopSpace) / 2.0f;
    // The smaller side sets the radius so the circle fits both ways. A view 300 wide and 324 high
    // gives a radius of 108 and puts C at (150, 66).
    const float r = kRadiusScale * std::min (height - kTopSpace, width);
    const float angle = static_cast<float> (circlePosition (pitchClass)) * juce::MathConstants<float>::twoPi / 12.0f;
    // The angle runs clockwise from the top, hence sine for x and a subtracted cosine for y, which
    // grows downwards.
    return { cx + r * std::sin (angle), cy - r * std::cos (angle) };
}

float CircleView::nodeDiameter (float relative) noexcept
{
    // The root lifts weak notes: a strength of 0.25 already gives 27 pixels, halfway between the
    // limits. Clamping first keeps its argument from going negative.
    return 2.0f * (kMinNodeRadius + kMinNodeRadius * std::sqrt (juce::jlimit (0.0f, 1.0f, relative)));
}

void CircleView::advance()
{
    if (state == nullptr)
        return;

    for (int k = 0; k < 12; ++k)
    {
        // The glide keeps its state across paints: one non-finite value would stick for good.
        const float target = std::isfinite (state->snapshot.chroma[k]) ? state->snapshot.chroma[k] : 0.0f;
        // From 0 towards a steady 1 the value goes to 0.35, then 0.5775, and so on, never
        // overshooting.
        glow[k] += (target - glow[k]) * kGlide;
    }
}

void CircleView::frameKey (FrameKey& key) const
{
    key.add (state != nullptr);

    if (state == nullptr)
        return;

    const auto shown = shownChord (state->snapshot);
    // The smoothed values go in rather than the raw profile, since they are what is drawn and they
    // keep moving after the profile has settled.
    key.add (glow);
    key.add (shown.chord);
    key.add (shown.bass);
    key.add (shown.faded);
    key.add (state->notation);
    key.add (state->slash);
}

void CircleView::paintContents (juce::Graphics& g)
{
    const auto bounds = getLocalBounds().toFloat();
    const float w = bounds.getWidth();
    const float h = bounds.getHeight();

    if (state == nullptr)
        return;

    const auto& snap = state->snapshot;
    const auto notation = static_cast<chord::Notation> (state->notation);
    const auto shown = shownChord (snap);
    const float a = shown.faded ? kFadedFactor : 1.0f;

    // Nodes are scaled to the strongest one, not to an absolute level. Starting at 0 lets the
    // division below be skipped when nothing sounds, and every node then has its smallest size.
    float m = 0.0f;

    for (const float v : glow)
        m = std::max (m, v);

    const auto relative = [this, m] (int k) { return m > 0.0f ? glow[k] / m : 0.0f; };

    // The same centre and radius as in nodeCentre; the two must change together or the nodes leave
    // the ring.
    const float cx = w / 2.0f;
    const float cy = kTopSpace + (h - kTopSpace) / 2.0f;
    const float r = kRadiusScale * std::min (h - kTopSpace, w);
    const uint32_t mask = chord::pitchClassSet (shown.chord);
    const int root = chord::root (shown.chord);

    g.setColour (tamsor::cardLine);
    g.drawEllipse ({ cx - r, cy - r, 2.0f * r, 2.0f * r }, 1.0f);

    if (mask != 0)
    {
        juce::Path polygon;
        int corners = 0;

        // Corners are joined in circle order, not pitch order, so the edges never cross: C major
        // runs C (0), G (1), E (4).
        for (int position = 0; position < 12; ++position)
        {
            const int pc = circlePosition (position); // the circle order is its own inverse
            if (((mask >> pc) & 1u) == 0)
                continue;

            const auto p = nodeCentre (pc, w, h);

            if (corners++ == 0)
                polygon.startNewSubPath (p);
            else
                polygon.lineTo (p);
        }

        polygon.closeSubPath();

        // One corner (a single note) has no outline to draw.
        if (corners > 1)
        {
            g.setColour (views::withAlpha (tamsor::orange, 0.18f * a));
            g.fillPath (polygon);
            g.setColour (views::withAlpha (tamsor::amber, 0.7f * a));
            g.strokePath (polygon, juce::PathStrokeType (1.5f, juce::PathStrokeType::mitered,
                                                         juce::PathStrokeType::butt));
        }
    }

    g.setFont (tamsor::font (12.0f, tamsor::bold));

    for (int k = 0; k < 12; ++k)
    {
        const auto p = nodeCentre (k, w, h);
        const float v = relative (k);
        const float d = nodeDiameter (v);
        const juce::Rectangle<float> node (p.x - d / 2.0f, p.y - d / 2.0f, d, d);
        const bool tone = ((mask >> k) & 1u) != 0;

        // A chord tone shows its strength by size alone; the other nodes also grow more opaque,
        // and they do not dim with a faded chord.
        if (tone)
            g.setGradientFill (juce::ColourGradient (views::withAlpha (tamsor::amber, a), node.getTopLeft(),
                                                     views::withAlpha (tamsor::orange, a), node.getBottomRight(),
                                                     false));
        else
            g.setColour (views::withAlpha (tamsor::softBlue, 0.15f + 0.6f * v));

        g.fillEllipse (node);

        if (k == root)
        {
            g.setColour (views::withAlpha (juce::Colours::white, a));
            g.drawEllipse (node.expanded (3.0f), 2.0f);
        }

        g.setColour (tone ? tamsor::deepNavy : juce::Colour (0xd9ffffff));
        // The wider box gives the name room: 30 pixels on the smallest node of 18.
        g.drawText (chord::pitchName (k, notation), node.expanded (6.0f), juce::Justification::centred, true);
    }

    if (chord::isValid (shown.chord))
    {
        const auto symbol = chord::symbol (shown.chord, state->slash ? shown.bass : -1, notation, state->slash);
        g.setColour (views::withAlpha (juce::Colours::white, a));
        g.setFont (tamsor::font (24.0f, tamsor::bold));
        g.drawText (juce::String::fromUTF8 (symbol.c_str()), juce::Rectangle<float> (cx - 60.0f, cy - 15.0f, 120.0f, 30.0f),
                    juce::Justification::centred, true);
    }
}
