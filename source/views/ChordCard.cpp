/*
 * Turns a DisplayState into the texts of the chord card and paints them. texts() does the whole
 * conversion, from choosing the chord to formatting tuning and level; frameKey() and
 * paintContents() both call it, so the key is built from the same strings that reach the screen.
 * Both also read aboveGate directly, because the level's colour depends on it. Without a state the
 * key records only its absence and nothing is painted.
 */
#include "views/ChordCard.h"

#include "display/Style.h"
#include "theory/Chords.h"
#include "views/Heading.h"

#include <cmath>

namespace
{
constexpr float kFadedAlpha = 0.35f;
constexpr float kMinCandidateProbability = 0.03f;
// Levels at or below this are shown as a dash instead of a number.
constexpr float kNoLevelDb = -119.0f;

const juce::String kDash = juce::String::fromUTF8 ("–");
const juce::String kSeparator = juce::String::fromUTF8 ("   ·   ");

// Names from the chord functions are decoded explicitly as UTF-8, since JUCE's plain char
// constructor expects ASCII.
juce::String utf8 (const std::string& text)
{
    return juce::String::fromUTF8 (text.c_str());
}

juce::String percentText (float fraction)
{
    return juce::String (juce::roundToInt (fraction * 100.0f)) + " %";
}

// Octaves follow the convention where MIDI 60 is C4: note 40 gives 40 % 12 = 4 and 40 / 12 - 1 =
// 2, so E2. The note must not be negative; texts() checks that before calling.
juce::String noteWithOctave (int midiNote, chord::Notation notation)
{
    return juce::String (chord::pitchName (midiNote % 12, notation)) + juce::String (midiNote / 12 - 1);
}
} // namespace

ChordCard::Texts ChordCard::texts (const DisplayState& state)
{
    const auto& snap = state.snapshot;
    const auto notation = static_cast<chord::Notation> (state.notation);
    const auto shown = shownChord (snap);
    // An index of kNoChord or above means there is no chord to name.
    const bool hasChord = shown.chord < chord::kNoChord;

    Texts t;
    t.faded = shown.faded;
    t.alpha = shown.faded ? kFadedAlpha : 1.0f;

    if (hasChord)
    {
        const auto symbol = utf8 (chord::symbol (shown.chord, state.slash ? shown.bass : -1, notation, state.slash));
        // "C/G" splits into main "C" and tail "/G", the tail keeping its slash. Requiring a
        // position above 0 covers both a missing slash (-1) and a leading one, which would leave
        // the main part empty.
        const int slashAt = symbol.indexOfChar ('/');

        if (slashAt > 0)
        {
            t.main = symbol.substring (0, slashAt);
            t.tail = symbol.substring (slashAt);
        }
        else
        {
            t.main = symbol;
        }

        // The big type shows a single note bare, without the symbol's " (Ton)".
        if (chord::quality (shown.chord) == chord::kSingleNoteQuality)
            t.main = chord::pitchName (chord::root (shown.chord), notation);

        t.description = utf8 (chord::description (shown.chord, notation));

        if (shown.bass >= 0 && state.slash)
            t.description << ", Bass " << chord::pitchName (shown.bass % 12, notation);

        if (shown.faded)
            t.description << juce::String::fromUTF8 (" – verklungen");
    }
    else
    {
        t.main = kDash;
        t.description = snap.aboveGate ? juce::String ("Kein Akkord erkennbar")
                                       : juce::String::fromUTF8 ("Warte auf Gitarre …");
    }

    // Only a live chord gets a confidence; the cap at 1 keeps the bar inside its track.
    if (hasChord && ! shown.faded && snap.chordConfidence > 0.0f)
        t.confidence = juce::jmin (snap.chordConfidence, 1.0f);

    t.percent = t.confidence > 0.0f ? percentText (t.confidence) : kDash;

    juce::String list;

    if (! shown.faded && snap.aboveGate)
    {
        for (const auto& candidate : snap.candidates)
        {
            // The shown chord is not repeated as its own alternative. The probability test is
            // negated so that NaN, which fails every comparison, is skipped too.
            if (candidate.index == shown.chord || candidate.index < 0 || candidate.index >= chord::kNoChord
                || ! (candidate.probability >= kMinCandidateProbability))
                continue;

            if (list.isNotEmpty())
                list << kSeparator;

            list << utf8 (chord::symbol (candidate.index, -1, notation, false)) << " "
                 << percentText (candidate.probability);
        }
    }

    t.alternatives = list.isNotEmpty() ? list : kDash;

    t.lowestNote = snap.lowestNote >= 0 ? noteWithOctave (snap.lowestNote, notation) : kDash;

    const float cents = snap.tuningCents;
    // The plus sign is added by hand because number conversion writes only a minus. 1200 cents
    // make an octave, so +10 cents reads "+10 ct  (A = 442.5 Hz)".
    t.tuning = (cents >= 0.0f ? "+" : "") + juce::String (juce::roundToInt (cents)) + " ct  (A = "
               + juce::String (440.0 * std::pow (2.0, cents / 1200.0), 1) + " Hz)";

    t.level = snap.levelDb > kNoLevelDb ? juce::String (juce::roundToInt (snap.levelDb)) + " dB" : kDash;

    return t;
}

// Keying on finished texts means a tuning or level change too small to alter the rounded text
// leaves those entries unchanged. Confidence is added unrounded because the bar's length follows
// it continuously.
void ChordCard::frameKey (FrameKey& key) const
{
    key.add (state != nullptr);

    if (state == nullptr)
        return;

    const auto t = texts (*state);

    for (const auto* text : { &t.main, &t.tail, &t.description, &t.percent, &t.alternatives, &t.lowestNote,
                              &t.tuning, &t.level })
        key.add (*text);

    key.add (t.alpha);
    key.add (t.faded);
    key.add (t.confidence);
    // Not part of the texts, yet it switches the level readout between pale and coral.
    key.add (state->snapshot.aboveGate);
}

void ChordCard::paintContents (juce::Graphics& g)
{
    const auto bounds = getLocalBounds().toFloat();
    const float w = bounds.getWidth();
    const float h = bounds.getHeight();

    if (state == nullptr)
        return;

    const auto t = texts (*state);

    // Symbol: main part large and white, the slash tail smaller in soft blue, one text run.
    juce::AttributedString symbol;
    // Appending both parts to one attributed string lets the tail follow the main part without
    // measuring its width.
    symbol.setJustification (juce::Justification::centredLeft);
    symbol.setWordWrap (juce::AttributedString::none);
    symbol.setLineSpacing (0.0f);
    symbol.setReadingDirection (juce::AttributedString::natural);
    symbol.append (t.main, tamsor::font (112.0f, juce::Font::bold).withExtraKerningFactor (-0.02f),
                   views::withAlpha (juce::Colours::white, t.alpha));

    if (t.tail.isNotEmpty())
        symbol.append (t.tail, tamsor::font (64.0f, juce::Font::bold),
                       views::withAlpha (tamsor::softBlue, t.alpha));

    symbol.draw (g, { 22.0f, 30.0f, w - 40.0f, 124.0f });

    const auto mutedText = tamsor::mutedText;
    const auto paleText = tamsor::paleText;
    const auto left = juce::Justification::centredLeft;

    g.setColour (t.faded ? mutedText : paleText);
    g.setFont (tamsor::font (17.0f, juce::Font::bold));
    g.drawText (t.description, juce::Rectangle<float> (24.0f, 154.0f, w - 40.0f, 24.0f), left, true);

    // Confidence: the gradient spans the whole track, so a short bar shows only its yellow start.
    const auto labelFont = tamsor::font (12.5f, juce::Font::plain);
    const float trackX = 106.0f;
    // The track ends at w - 80, 8 short of the percentage at w - 72: a 500 wide card has a track
    // of 314, from 106 to 420.
    const float trackW = w - 186.0f;

    g.setColour (mutedText);
    // This font stays set for the percentage and the alternatives line as well.
    g.setFont (labelFont);
    g.drawText ("Sicherheit", juce::Rectangle<float> (24.0f, 192.0f, 80.0f, 16.0f), left, true);

    g.setColour (tamsor::deepNavy);
    g.fillRoundedRectangle ({ trackX, 196.0f, trackW, 8.0f }, 4.0f);

    if (t.confidence > 0.0f)
    {
        g.setGradientFill (juce::ColourGradient (tamsor::amber, trackX, 0.0f,
                                                 tamsor::orange, trackX + trackW, 0.0f, false));
        // The lower limit of 0 keeps the width from going negative on a card narrower than 186.
        g.fillRoundedRectangle ({ trackX, 196.0f, juce::jmax (0.0f, trackW * t.confidence), 8.0f }, 4.0f);
    }

    g.setColour (paleText);
    g.drawText (t.percent, juce::Rectangle<float> (w - 72.0f, 192.0f, 60.0f, 16.0f), left, true);

    g.setColour (mutedText);
    g.drawText (juce::String::fromUTF8 ("Auch möglich:"), juce::Rectangle<float> (24.0f, 218.0f, 90.0f, 16.0f),
                left, true);
    g.setColour (paleText);
    g.drawText (t.alternatives, juce::Rectangle<float> (114.0f, 218.0f, w - 130.0f, 16.0f), left, true);

    g.setColour (tamsor::cardLine);
    g.fillRect (juce::Rectangle<float> (16.0f, h - 48.0f, w - 32.0f, 1.0f));

    // The readouts hang from the bottom edge: 14 for the label plus 18 for the value leaves 8
    // below them.
    const float y0 = h - 40.0f;
    // Sets its own colours and fonts on each call, so the readouts do not depend on what was drawn
    // before.
    const auto readout = [&] (float x, float cw, const juce::String& label, const juce::String& value,
                              juce::Colour valueColour) {
        g.setColour (mutedText);
        g.setFont (tamsor::font (11.0f, juce::Font::bold).withExtraKerningFactor (0.2f));
        g.drawText (label, juce::Rectangle<float> (x, y0, cw, 14.0f), left, true);
        g.setColour (valueColour);
        g.setFont (tamsor::font (14.0f, juce::Font::bold));
        g.drawText (value, juce::Rectangle<float> (x, y0 + 14.0f, cw, 18.0f), left, true);
    };

    readout (24.0f, 90.0f, "TIEFSTER TON", t.lowestNote, paleText);
    readout (120.0f, 200.0f, "STIMMUNG", t.tuning, paleText);
    readout (330.0f, 120.0f, "PEGEL", t.level,
             state->snapshot.aboveGate ? paleText : tamsor::coral);
}
