/*
 * Turns snapshots of note levels into a lit piano keyboard. update() keeps a decaying level for
 * each key, and both frameKey() and paintContents() read these held levels through isLit() and
 * overlayColour(), so the frame key follows what is painted. Key positions come from keyRect(),
 * which counts the white keys to the left of a note.
 */
#include "views/NoteStrip.h"

#include "display/Style.h"
#include "views/Heading.h"

namespace
{
constexpr float kSide = 16.0f; // keyboard inset left and right
constexpr float kKeyTop = 32.0f;
constexpr float kBottomSpace = 42.0f; // heading above plus margin below the keys
constexpr float kBlackHeight = 0.6f;
constexpr float kBlackWidth = 0.64f;

// The note itself is not counted: E2 (40) gives 2, for C2 and D2, and the black key 37 gives 1,
// the seam right after C2.
int whiteKeysBelow (int midiNote) noexcept
{
    int count = 0;

    for (int n = NoteStrip::kLowestNote; n < midiNote; ++n)
        if (! NoteStrip::isBlack (n))
            ++count;

    return count;
}
} // namespace

void NoteStrip::update (const DisplaySnapshot& snapshot, chord::Notation newNotation) noexcept
{
    // With silent input a level of 1.0 has fallen to about 0.092 after 12 ticks and to 0.076 after
    // 13, which is the first value below the lit threshold.
    for (int k = 0; k < kNumNotes; ++k)
        levels[k] = levels[k] < snapshot.notes[k] ? snapshot.notes[k] : levels[k] * kDecay;

    lowestNote = snapshot.lowestNote;
    notation = newNotation;
}

bool NoteStrip::isBlack (int midiNote) noexcept
{
    // The remainder of a negative note is negative in C++, so 12 is added before the second
    // modulo: -2 becomes 10, a black key.
    switch (((midiNote % 12) + 12) % 12)
    {
        case 1:
        case 3:
        case 6:
        case 8:
        case 10: return true;
        default: return false;
    }
}

juce::Rectangle<float> NoteStrip::keyRect (int midiNote, float width, float height) noexcept
{
    const float kw = (width - 2.0f * kSide) / static_cast<float> (kNumWhiteKeys);
    const float j = static_cast<float> (whiteKeysBelow (midiNote));

    // A black key is centred on the seam between two white keys and covers 0.32 of a white key's
    // width on either side.
    if (isBlack (midiNote))
        return { kSide + j * kw - 0.5f * kBlackWidth * kw, kKeyTop, kBlackWidth * kw,
                 kBlackHeight * (height - kBottomSpace) };

    // The 0.6 pixel shift and the 1.2 pixels less width leave a gap between neighbouring white
    // keys. In a strip 100 high they run from y 32 to 90.
    return { kSide + j * kw + 0.6f, kKeyTop, juce::jmax (0.0f, kw - 1.2f), juce::jmax (0.0f, height - kBottomSpace) };
}

juce::Colour NoteStrip::overlayColour (float level, bool blackKey) noexcept
{
    const float v = juce::jlimit (0.0f, 1.0f, level);
    const float alpha = blackKey ? 0.4f + 0.6f * v : 0.35f + 0.65f * v;
    return views::withAlpha (tamsor::amber.interpolatedWith (tamsor::orange, 1.0f - v), alpha);
}

void NoteStrip::frameKey (FrameKey& key) const
{
    // A key is drawn from its lit state and overlay colour alone, not from the exact level.
    for (int note = kLowestNote; note < kLowestNote + kNumNotes; ++note)
    {
        const float level = levels[note - kLowestNote];
        // A lit overlay has an alpha of at least 0.35, so 0 cannot be mistaken for a lit colour.
        // Levels that go on fading below the threshold keep adding the same 0 and leave the key
        // unchanged.
        key.add (isLit (level) ? overlayColour (level, isBlack (note)).getARGB() : 0u);
    }

    key.add (lowestNote);
}

void NoteStrip::paintContents (juce::Graphics& g)
{
    const auto bounds = getLocalBounds().toFloat();
    const float w = bounds.getWidth();
    const float h = bounds.getHeight();
    const float kw = (w - 2.0f * kSide) / static_cast<float> (kNumWhiteKeys);
    const float whiteHeight = juce::jmax (0.0f, h - kBottomSpace);
    const float blackHeight = kBlackHeight * (h - kBottomSpace);

    const auto level = [this] (int note) { return levels[note - kLowestNote]; };

    // White keys need a pass of their own before the black ones, which overlap them and must end
    // up on top.
    for (int note = kLowestNote; note < kLowestNote + kNumNotes; ++note)
    {
        if (isBlack (note))
            continue;

        const auto key = keyRect (note, w, h);
        const float x = key.getX();

        g.setColour (tamsor::ivory);
        g.fillRoundedRectangle (key, 2.5f);

        if (isLit (level (note)))
        {
            g.setColour (overlayColour (level (note), false));
            g.fillRoundedRectangle (key, 2.5f);
        }

        if (note == lowestNote)
        {
            g.setColour (tamsor::softBlue);
            // The key ends at whiteHeight + 32, so this bar stops one pixel above its lower edge.
            g.fillRoundedRectangle ({ x + 1.0f, whiteHeight + 27.0f, juce::jmax (0.0f, kw - 3.2f), 4.0f }, 2.0f);
        }

        if (note % 12 == 0)
        {
            g.setColour (tamsor::navy);
            g.setFont (tamsor::font (9.5f, tamsor::bold));
            // MIDI 36 gives 36 / 12 - 1 = 2, hence "C2". The label comes after the bar because
            // their areas overlap.
            g.drawText ("C" + juce::String (note / 12 - 1), juce::Rectangle<float> (x, whiteHeight + 14.0f, kw - 1.2f, 18.0f),
                        juce::Justification::centred, true);
        }
    }

    for (int note = kLowestNote; note < kLowestNote + kNumNotes; ++note)
    {
        if (! isBlack (note))
            continue;

        const auto key = keyRect (note, w, h);
        const float xb = key.getX();
        const float inner = juce::jmax (0.0f, kBlackWidth * kw - 2.0f);

        g.setColour (tamsor::deepNavy);
        g.fillRoundedRectangle (key, 2.0f);

        if (isLit (level (note)))
        {
            g.setColour (overlayColour (level (note), true));
            // The one pixel inset leaves a dark rim, so a lit black key still stands out from lit
            // white neighbours.
            g.fillRoundedRectangle ({ xb + 1.0f, kKeyTop + 1.0f, inner, juce::jmax (0.0f, blackHeight - 2.0f) }, 2.0f);
        }

        if (note == lowestNote)
        {
            g.setColour (tamsor::softBlue);
            g.fillRoundedRectangle ({ xb + 1.0f, blackHeight + 27.5f, inner, 4.0f }, 2.0f);
        }
    }
}
