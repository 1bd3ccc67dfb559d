#include "ViewTestSupport.h"

#include "views/NoteStrip.h"

#include <gtest/gtest.h>

namespace
{
constexpr int kWidth = 1068;
constexpr int kHeight = 96;

juce::Point<float> keyProbe (int midiNote)
{
    // Low on white keys, below where the black keys end; mid-height on black keys.
    const auto key = NoteStrip::keyRect (midiNote, kWidth, kHeight);
    const float y = NoteStrip::isBlack (midiNote) ? key.getCentreY() : key.getBottom() - 22.0f;
    return { key.getCentreX(), y };
}

juce::Colour keyColour (const juce::Image& image, int midiNote)
{
    const auto p = keyProbe (midiNote);
    return viewtest::at (image, p.x, p.y);
}
} // namespace

TEST (NoteStrip, KeyboardGeometry)
{
    // 342 pixels wide: a key pitch of exactly 10.
    const auto first = NoteStrip::keyRect (36, 342, 96);
    EXPECT_FLOAT_EQ (first.getX(), 16.6f);
    EXPECT_FLOAT_EQ (first.getWidth(), 8.8f);
    EXPECT_FLOAT_EQ (first.getHeight(), 54.0f);
    const auto firstBlack = NoteStrip::keyRect (37, 342, 96);
    EXPECT_FLOAT_EQ (firstBlack.getX(), 22.8f);
    EXPECT_FLOAT_EQ (firstBlack.getWidth(), 6.4f);
    EXPECT_FLOAT_EQ (firstBlack.getHeight(), 0.6f * 54);

    // E6, the top key, is the 31st white key and ends at the right margin.
    EXPECT_FALSE (NoteStrip::isBlack (88));
    EXPECT_NEAR (NoteStrip::keyRect (88, 342, 96).getRight(), 342 - 16 - 0.6f, 1e-4);

    int black = 0;
    for (int n = 36; n <= 88; ++n)
        black += NoteStrip::isBlack (n) ? 1 : 0;
    EXPECT_EQ (black, 22);
}

TEST (NoteStrip, KeysLightAboveThresholdFromOrangeToAmber)
{
    NoteStrip strip;
    const auto image0 = viewtest::render (strip, kWidth, kHeight);

    strip.levels[60 - 36] = 0.08f;  // C4: exactly at the threshold
    strip.levels[62 - 36] = 0.081f; // D4: just above
    strip.levels[64 - 36] = 2.0f;   // E4: over-full, as full
    strip.levels[61 - 36] = 1.0f;   // C#4, a black key
    const auto image = viewtest::render (strip, kWidth, kHeight);

    EXPECT_EQ (keyColour (image, 60), keyColour (image0, 60));
    EXPECT_TRUE (viewtest::isNear (keyColour (image, 60), tamsor::ivory, 2));

    const auto faint = keyColour (image, 62);
    EXPECT_NE (faint, keyColour (image0, 62));
    EXPECT_GT (faint.getRed(), faint.getBlue() + 40); // orange over ivory at about 40 %
    EXPECT_TRUE (viewtest::isNear (NoteStrip::overlayColour (0.081f, false), tamsor::orange, 10));
    EXPECT_NEAR (NoteStrip::overlayColour (0.081f, false).getFloatAlpha(), 0.40f, 0.01f);

    EXPECT_TRUE (viewtest::isNear (keyColour (image, 64), tamsor::amber, 2));
    EXPECT_TRUE (viewtest::isNear (keyColour (image, 61), tamsor::amber, 2));
}

TEST (NoteStrip, LowestNoteGetsTheBlueBar)
{
    NoteStrip strip;
    const auto bar = [] (const juce::Image& image, int midiNote) {
        const auto key = NoteStrip::keyRect (midiNote, kWidth, kHeight);
        const float y = NoteStrip::isBlack (midiNote) ? key.getBottom() - 2.5f : key.getBottom() - 3.0f;
        return viewtest::isNear (viewtest::at (image, key.getCentreX(), y), tamsor::softBlue, 10);
    };

    strip.lowestNote = 40; // E2, the third white key
    auto image = viewtest::render (strip, kWidth, kHeight);
    EXPECT_TRUE (bar (image, 40));
    EXPECT_FALSE (bar (image, 38));

    strip.lowestNote = 42; // F#2, a black key
    image = viewtest::render (strip, kWidth, kHeight);
    EXPECT_TRUE (bar (image, 42));
    EXPECT_FALSE (bar (image, 40));

    for (const int outside : { -1, 35, 89 })
    {
        strip.lowestNote = outside;
        image = viewtest::render (strip, kWidth, kHeight);
        for (int n = 36; n <= 88; ++n)
            EXPECT_FALSE (bar (image, n)) << outside << " " << n;
    }
}

TEST (NoteStrip, LevelsHoldAndDecayPerTick)
{
    NoteStrip strip;
    DisplaySnapshot snapshot;
    snapshot.notes[0] = 1.0f;
    snapshot.lowestNote = 36;
    strip.update (snapshot, chord::International);
    EXPECT_FLOAT_EQ (strip.levels[0], 1.0f);
    EXPECT_EQ (strip.lowestNote, 36);
    EXPECT_EQ (strip.notation, chord::International);

    // Silence: 0.82, 0.82², 0.82³.
    snapshot.notes[0] = 0.0f;
    for (const float expected : { 0.82f, 0.82f * 0.82f, 0.82f * 0.82f * 0.82f })
    {
        strip.update (snapshot, chord::German);
        EXPECT_FLOAT_EQ (strip.levels[0], expected);
    }

    // A new value just below the held one does not hold it: the held value decays below it.
    strip.levels[0] = 1.0f;
    snapshot.notes[0] = 0.9f;
    strip.update (snapshot, chord::German);
    EXPECT_FLOAT_EQ (strip.levels[0], 0.82f);

    // A full note stops lighting its key on the 13th silent tick.
    strip.levels[0] = 1.0f;
    snapshot.notes[0] = 0.0f;
    int ticks = 0;
    while (NoteStrip::isLit (strip.levels[0]))
    {
        strip.update (snapshot, chord::German);
        ++ticks;
    }
    EXPECT_EQ (ticks, 13);
}
