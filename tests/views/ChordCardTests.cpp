/*
 * Checks the chord card at two levels: the strings and alpha that ChordCard::texts derives from a
 * DisplayState, and the pixels of a rendered card. The text tests build a state, usually with
 * stateWithChord, change single fields and compare the result with the expected German wording.
 * The render test hands one card a series of states through its state pointer and samples fixed
 * regions, so its coordinates hold only for a 470 by 300 card.
 */
#include "ViewTestSupport.h"

#include "views/ChordCard.h"

#include <gtest/gtest.h>

#include <limits>

using viewtest::stateWithChord;

namespace
{
constexpr int kWidth = 470;
constexpr int kHeight = 300;
constexpr int kCMajor = 0;
constexpr int kAMinor = 199;
// Chord indices are root times 22 plus quality, with C as root 0: A is 9, so 9 * 22 + 3 = 201, and
// A minor is 9 * 22 + 1 = 199.
constexpr int kASingleNote = 9 * 22 + 3;
constexpr int kEMinor = 4 * 22 + 1;
constexpr int kGMajor = 7 * 22;
const juce::Rectangle<int> kSymbolArea { 22, 30, 428, 124 };
const juce::Rectangle<int> kLevelValue { 330, kHeight - 26, 120, 18 };

// The expected texts hold dashes, ellipses and middle dots, which juce::String would not decode as
// UTF-8 from a plain char pointer.
juce::String u (const char* text)
{
    return juce::String::fromUTF8 (text);
}
} // namespace

TEST (ChordCard, SymbolAndDescriptionFollowStateAndSettings)
{
    struct Case
    {
        const char* name;
        DisplayState state;
        const char* main;
        const char* tail;
        const char* description;
    };

    // The bass note stays set here, so the case proves that the flag alone removes both the tail
    // and the bass in the description.
    auto slashOff = stateWithChord (kCMajor, 4);
    slashOff.slash = false;
    auto international = stateWithChord (kAMinor);
    international.notation = chord::International;
    auto emptyAboveGate = DisplayState {};
    emptyAboveGate.snapshot.aboveGate = true;

    const Case cases[] {
        { "slash chord splits", stateWithChord (kCMajor, 4), "C", "/E", "C-Dur, Bass E" },
        { "slash off", slashOff, "C", "", "C-Dur" },
        { "German minor", stateWithChord (kAMinor), "Am", "", "a-Moll" },
        { "International minor", international, "Am", "", "A-Moll" },
        { "single note is bare", stateWithChord (kASingleNote), "A", "", "Einzelton A" },
        { "faded", stateWithChord (kAMinor, -1, true), "Am", "", "a-Moll – verklungen" },
        { "nothing, below gate", DisplayState {}, "–", "", "Warte auf Gitarre …" },
        { "nothing, above gate", emptyAboveGate, "–", "", "Kein Akkord erkennbar" },
    };

    for (const auto& c : cases)
    {
        const auto t = ChordCard::texts (c.state);
        EXPECT_EQ (t.main, u (c.main)) << c.name;
        EXPECT_EQ (t.tail, u (c.tail)) << c.name;
        EXPECT_EQ (t.description, u (c.description)) << c.name;
    }

    // Fading keeps the chord name but drops its figures: percent and alternatives fall back to a
    // dash.
    const auto faded = ChordCard::texts (stateWithChord (kAMinor, -1, true));
    EXPECT_FLOAT_EQ (faded.alpha, 0.35f);
    EXPECT_EQ (faded.percent, u ("–"));
    EXPECT_EQ (faded.alternatives, u ("–"));
}

TEST (ChordCard, AlternativesSkipShownChordWeakAndMissingCandidates)
{
    auto state = stateWithChord (kGMajor);
    auto& candidates = state.snapshot.candidates;
    candidates[0] = { kGMajor, 0.7f }; // the shown chord itself
    candidates[1] = { kEMinor, 0.12f };
    // This would also round to 3 %, so its absence shows that the cutoff applies to the raw
    // probability, with 0.03 itself included.
    candidates[2] = { kCMajor, 0.029f }; // too weak
    candidates[3] = { kAMinor, 0.03f };  // just enough
    // 264 is 12 * 22, one past the last chord index; its high probability must not bring it into
    // the list.
    candidates[4] = { 264, 0.5f };       // no chord

    EXPECT_EQ (ChordCard::texts (state).alternatives, u ("Em 12 %   ·   Am 3 %"));

    // NaN fails every ordered comparison, so a filter that only rejects values below the cutoff
    // would let it through.
    candidates[2].probability = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ (ChordCard::texts (state).alternatives, u ("Em 12 %   ·   Am 3 %"));

    // The candidates are still filled in, yet a closed gate alone hides them.
    state.snapshot.aboveGate = false;
    EXPECT_EQ (ChordCard::texts (state).alternatives, u ("–"));
}

TEST (ChordCard, ReadoutsRoundAndMarkMissingValues)
{
    struct Case
    {
        float cents;
        const char* tuning;
        float levelDb;
        const char* level;
        int lowest;
        const char* lowestText;
        float confidence;
        const char* percent;
    };

    // Signs and cutoffs follow the raw value, digits the rounded one: -0.3 ct loses the plus but
    // prints 0, and -118.6 dB prints -119 while -119.0 gives a dash. The reference pitch is 440 *
    // 2^(cents / 1200), so -12.6 ct gives 436.8 Hz. Note 0 is valid and only -1 means none;
    // confidence is capped at 100 %.
    const Case cases[] {
        { 0.0f, "+0 ct  (A = 440.0 Hz)", -119.0f, "–", 40, "E2", 1.3f, "100 %" },
        { -0.3f, "0 ct  (A = 439.9 Hz)", -118.6f, "-119 dB", 35, "H1", 0.0f, "–" },
        { -12.6f, "-13 ct  (A = 436.8 Hz)", -23.4f, "-23 dB", 0, "C-1", 0.875f, "88 %" },
        { 10.0f, "+10 ct  (A = 442.5 Hz)", -120.0f, "–", -1, "–", -0.5f, "–" },
    };

    for (const auto& c : cases)
    {
        auto state = stateWithChord (kCMajor);
        state.snapshot.tuningCents = c.cents;
        state.snapshot.levelDb = c.levelDb;
        state.snapshot.lowestNote = c.lowest;
        state.snapshot.chordConfidence = c.confidence;

        const auto t = ChordCard::texts (state);
        EXPECT_EQ (t.tuning, u (c.tuning)) << c.cents;
        EXPECT_EQ (t.level, u (c.level)) << c.levelDb;
        EXPECT_EQ (t.lowestNote, u (c.lowestText)) << c.lowest;
        EXPECT_EQ (t.percent, u (c.percent)) << c.confidence;
    }
}

TEST (ChordCard, RendersSoundingFadedAndEmptyStates)
{
    ChordCard card;
    const auto white = [] (juce::Colour c) { return viewtest::isWhite (c); };
    const auto blueTail = [] (juce::Colour c) { return viewtest::isNear (c, tamsor::softBlue, 40); };
    const auto coral = [] (juce::Colour c) { return viewtest::isNear (c, tamsor::coral, 40); };
    // The track runs from x = 106 to 390. At 80 % the fill ends near 333, so the probe at 110 is
    // lit and the one at 380 is not.
    const float trackEnd = 106.0f + (kWidth - 186.0f);

    // Before the first refresh: frame and heading only.
    auto image = viewtest::render (card, kWidth, kHeight);
    EXPECT_EQ (viewtest::count (image, kSymbolArea, white), 0);
    EXPECT_GT (viewtest::count (image, { 16, 10, 160, 14 }, [] (juce::Colour c) { return viewtest::isNear (c, tamsor::skyBlue, 50); }), 20);

    // Sounding C/E: white main symbol, soft-blue tail, bar lit at its start only up to 80 %.
    auto sounding = stateWithChord (kCMajor, 4);
    // The card keeps only a pointer, so each state must outlive the renders that use it.
    card.state = &sounding;
    image = viewtest::render (card, kWidth, kHeight);
    EXPECT_GT (viewtest::count (image, kSymbolArea, white), 300);
    EXPECT_GT (viewtest::count (image, kSymbolArea, blueTail), 100);
    EXPECT_TRUE (viewtest::isWarm (viewtest::at (image, 110, 200)));
    EXPECT_FALSE (viewtest::isWarm (viewtest::at (image, trackEnd - 10, 200)));
    EXPECT_EQ (viewtest::count (image, kLevelValue, coral), 0);

    // Slash off: the tail disappears.
    sounding.slash = false;
    // No reassignment is needed, because the card reads the changed flag through the pointer it
    // already holds.
    image = viewtest::render (card, kWidth, kHeight);
    EXPECT_EQ (viewtest::count (image, kSymbolArea, blueTail), 0);

    // Faded: the symbol is visible but nowhere near white, the bar is empty, the level is coral.
    const auto faded = stateWithChord (kCMajor, 4, true);
    card.state = &faded;
    image = viewtest::render (card, kWidth, kHeight);
    EXPECT_EQ (viewtest::count (image, kSymbolArea, white), 0);
    EXPECT_GT (viewtest::maxBrightness (image, kSymbolArea), 0.3f);
    EXPECT_FALSE (viewtest::isWarm (viewtest::at (image, 110, 200)));
    EXPECT_GT (viewtest::count (image, kLevelValue, coral), 10);

    // Nothing detected: a white dash, no bar.
    const DisplayState empty;
    card.state = &empty;
    image = viewtest::render (card, kWidth, kHeight);
    // The dash covers far fewer pixels than a letter, hence the lower threshold; being white, it
    // also shows that the empty state is not dimmed like a faded chord.
    EXPECT_GT (viewtest::count (image, kSymbolArea, white), 50);
    EXPECT_FALSE (viewtest::isWarm (viewtest::at (image, 110, 200)));
}
