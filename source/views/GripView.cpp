/*
 * Draws a fretboard diagram for the current chord. Data enters through show, which hands chord,
 * bass and capo to showChord; that looks up a new grip only when one of them changed. Everything
 * painted afterwards comes from the view's own copies, so the display state need not outlive the
 * call. The sounding chord and the fingered shape are kept apart, because a capo makes them
 * differ.
 */
#include "views/GripView.h"

#include "display/Style.h"
#include "views/Heading.h"

#include <algorithm>

namespace
{
constexpr float kLeft = 46.0f;      // x of the low E string
// 46 pixels on the left and 36 on the right.
constexpr float kSideSpace = 82.0f; // width not covered by the strings
constexpr float kTop = 62.0f;       // y of the first fret line
constexpr float kRow = 34.0f;       // height of one fret row
// Five rows show the start fret and the four above it.
constexpr int kRows = 5;
constexpr float kDotScale = 0.62f;
constexpr float kFadedAlpha = 0.4f;
constexpr int kFirstRaisedFret = 5; // a grip reaching this fret is drawn from its lowest fret
constexpr float kStringThickness[grip::kNumStrings] { 2.45f, 2.2f, 1.95f, 1.7f, 1.45f, 1.2f };
} // namespace

void GripView::show (const DisplayState& state)
{
    const auto shown = shownChord (state.snapshot);
    // Set here, outside showChord, so that a change of notation or fading takes effect even when
    // the chord stays the same and no lookup is made.
    notation = static_cast<chord::Notation> (state.notation);
    faded = shown.faded;
    showChord (shown.chord, state.slash ? shown.bass : -1, state.capo);
}

// Returns true when chord, bass or capo differs from the last call, even if the resulting grip is
// the same.
bool GripView::showChord (int newChord, int newBass, int newCapo)
{
    if (newChord == chord && newBass == bass && newCapo == capo)
        return false;

    chord = newChord;
    bass = newBass;
    capo = newCapo;

    if (! chord::isValid (chord))
    {
        // Clears the old shape so that it does not outlive its chord.
        shapeChord = chord::kNoChord;
        shapeBass = -1;
        grip = {};
        return true;
    }

    const auto shape = grip::shapeFor (chord, bass, capo);
    shapeChord = shape.chord;
    shapeBass = shape.bass;
    grip = cache.lookup (shape);
    return true;
}

// One entry per string in the order of the frets: -1, 0, 2, 2, 1, 0 becomes "x02210". From 10 on a
// fret is bracketed, so that it cannot be read as two strings.
juce::String GripView::fretPattern (const grip::Grip& g)
{
    juce::String pattern;

    for (const int f : g.frets)
    {
        if (f < 0)
            pattern << "x";
        else if (f < 10)
            pattern << f;
        else
            pattern << "(" << f << ")";
    }

    return pattern;
}

juce::String GripView::caption() const
{
    const auto pattern = fretPattern (grip);

    if (capo <= 0)
        return pattern;

    // Names the fingered shape, not the sounding chord, since the pattern after it is counted from
    // the capo.
    return "Kapo " + juce::String (capo) + ": "
           + juce::String::fromUTF8 (chord::symbol (shapeChord, shapeBass, notation, true).c_str()) + "-Griff  "
           + pattern;
}

juce::String GripView::noteName (int stringIndex) const
{
    const int f = grip.frets[static_cast<size_t> (stringIndex)];

    if (f < 0)
        return {};

    // Frets count from the capo, so it is added to get the sounding pitch: fret 1 on an E string
    // (pitch class 4) with the capo at 2 gives 7, a G. A negative capo counts as none.
    const int sounding = grip::kOpenStrings[static_cast<size_t> (stringIndex)] + f + juce::jmax (0, capo);
    return chord::pitchName (sounding % 12, notation);
}

juce::String GripView::noGripText() const
{
    return chord::quality (chord) == chord::kSingleNoteQuality ? "Einzelton" : "kein Griff";
}

// Fret of the top row. A grip of 5, 7, 7, 6, 5, 5 starts at 5, while one that reaches no higher
// than fret 4 starts at 1.
int GripView::startFret() const noexcept
{
    if (! grip.found)
        return 1;

    const int highest = *std::max_element (grip.frets.begin(), grip.frets.end());

    if (highest < kFirstRaisedFret)
        return 1;

    int lowest = highest;

    // Open and muted strings are left out; a single open string would otherwise pull the start to
    // 0.
    for (const int f : grip.frets)
        if (f > 0)
            lowest = std::min (lowest, f);

    return lowest;
}

float GripView::stringX (int stringIndex) const noexcept
{
    // Six strings leave five gaps: at a width of 282 they are 40 apart, from 46 to 246.
    // paintContents works out the same spacing for the dot size.
    const float sw = (static_cast<float> (getWidth()) - kSideSpace) / 5.0f;
    return kLeft + static_cast<float> (stringIndex) * sw;
}

float GripView::fretCentreY (int fret, int start) noexcept
{
    // Half a row down puts a finger between two fret lines; the start fret lies at y 79.
    return kTop + (static_cast<float> (fret - start) + 0.5f) * kRow;
}

void GripView::frameKey (FrameKey& key) const
{
    key.add (chord);
    key.add (bass);
    key.add (capo);
    key.add (shapeChord);
    key.add (shapeBass);
    key.add (faded);
    key.add (notation);

    for (const int f : grip.frets)
        key.add (f);

    key.add (grip.barreFret);
    key.add (grip.barreString);
    key.add (grip.found);
}

void GripView::paintContents (juce::Graphics& g)
{
    const auto bounds = getLocalBounds().toFloat();
    const float w = bounds.getWidth();
    const float h = bounds.getHeight();

    const auto dim = [this] (juce::Colour c) { return faded ? c.withAlpha (kFadedAlpha) : c; };
    const float sw = (w - kSideSpace) / 5.0f;
    // The tighter of row height and string spacing limits the dots, so neighbours do not touch in
    // a narrow view.
    const float d = kDotScale * std::min (kRow, sw);
    const int s = startFret();

    g.setColour (dim (tamsor::cardLine2));

    for (int k = 0; k <= kRows; ++k)
        g.fillRect (juce::Rectangle<float> (kLeft, kTop - 0.5f + kRow * static_cast<float> (k), w - kSideSpace, 1.2f));

    for (int i = 0; i < grip::kNumStrings; ++i)
        g.fillRect (juce::Rectangle<float> (stringX (i) - 0.6f, kTop, kStringThickness[i], kRow * kRows));

    // Starting at fret 1 the diagram gets a thick bar as its upper edge. Higher up the start fret
    // is written instead, in a box centred on the first row at y 79.
    if (s == 1)
    {
        g.setColour (dim (tamsor::paleText));
        g.fillRoundedRectangle ({ 44.0f, 57.0f, w - 78.0f, 6.0f }, 2.0f);
    }
    else
    {
        g.setColour (dim (tamsor::skyBlue));
        g.setFont (tamsor::font (13.0f, tamsor::bold));
        g.drawText (juce::String (s) + ".", juce::Rectangle<float> (6.0f, 70.0f, 32.0f, 18.0f),
                    juce::Justification::centredRight, true);
    }

    if (! grip.found)
    {
        // Never dimmed: it explains an empty diagram, faded or not.
        g.setColour (tamsor::mutedText);
        g.setFont (tamsor::font (13.0f, tamsor::italic));
        g.drawText (noGripText(), juce::Rectangle<float> (0.0f, 246.0f, w, 18.0f), juce::Justification::centred, true);
        return;
    }

    // The string is checked against the range because it sets where the bar begins; from there the
    // bar runs to the last string.
    const bool hasBarre = grip.barreFret > 0 && grip.barreString >= 0 && grip.barreString < grip::kNumStrings;

    // Painted before the dots, so that fingers on higher frets and the root rings lie on top.
    if (hasBarre)
    {
        const float cx = stringX (grip.barreString);
        const float cy = fretCentreY (grip.barreFret, s);
        const float right = stringX (grip::kNumStrings - 1);
        g.setGradientFill (juce::ColourGradient (dim (tamsor::amber), cx, cy, dim (tamsor::orange), right, cy, false));
        g.fillRoundedRectangle ({ cx - d / 2.0f, cy - 0.42f * d, right - cx + d, 0.84f * d }, 0.42f * d);
    }

    const int shapeRoot = chord::root (shapeChord);

    for (int i = 0; i < grip::kNumStrings; ++i)
    {
        const int f = grip.frets[static_cast<size_t> (i)];
        const float x = stringX (i);

        if (f > 0)
        {
            const float cy = fretCentreY (f, s);
            const juce::Rectangle<float> dot (x - d / 2.0f, cy - d / 2.0f, d, d);
            // The bar already covers these strings, so they get no dot of their own, but a root
            // among them still gets its ring.
            const bool underBarre = hasBarre && f == grip.barreFret && i >= grip.barreString;

            if (! underBarre)
            {
                g.setGradientFill (juce::ColourGradient (dim (tamsor::amber), dot.getTopLeft(),
                                                         dim (tamsor::orange), dot.getBottomRight(), false));
                g.fillEllipse (dot);
            }

            // Pitch class of the shape, without the capo: the ring marks the root under the fingers.
            if ((grip::kOpenStrings[static_cast<size_t> (i)] + f) % 12 == shapeRoot)
            {
                g.setColour (dim (juce::Colours::white));
                const float ring = std::max (0.0f, d - 4.0f);
                g.drawEllipse ({ dot.getX() + 2.0f, dot.getY() + 2.0f, ring, ring }, 2.0f);
            }
        }
        else if (f == 0)
        {
            g.setColour (dim (tamsor::paleText));
            g.drawEllipse ({ x - 6.0f, 38.0f, 12.0f, 12.0f }, 1.8f);
        }
        else
        {
            g.setColour (dim (tamsor::coral));
            g.drawLine (x - 6.0f, 38.0f, x + 6.0f, 50.0f, 2.0f);
            g.drawLine (x + 6.0f, 38.0f, x - 6.0f, 50.0f, 2.0f);
        }
    }

    g.setColour (dim (tamsor::mutedText));
    g.setFont (tamsor::font (11.5f, tamsor::bold));

    // These are sounding notes with the capo included, so under a capo the name below a ringed
    // string is not the shape's root.
    for (int i = 0; i < grip::kNumStrings; ++i)
        if (grip.frets[static_cast<size_t> (i)] >= 0)
            g.drawText (noteName (i), juce::Rectangle<float> (stringX (i) - 15.0f, 236.0f, 30.0f, 14.0f),
                        juce::Justification::centred, true);

    g.setColour (dim (tamsor::paleText));
    g.setFont (tamsor::font (13.0f, tamsor::bold));
    // Placed from the bottom edge, while the rest of the diagram has fixed heights from the top.
    g.drawText (caption(), juce::Rectangle<float> (8.0f, h - 34.0f, w - 16.0f, 18.0f), juce::Justification::centred, true);
}
