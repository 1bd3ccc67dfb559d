#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstring>
#include <type_traits>
#include <vector>

/** Everything one frame of a view depends on, as bytes. At the same size and scale, two frames
    with equal keys are the same picture, so the window can draw the last one again instead of
    painting it anew. Floats are compared bit for bit. */
class FrameKey
{
public:
    void clear() noexcept { bytes.clear(); }

    template <typename Value>
    void add (const Value& value)
    {
        // Whole values only: padding bytes inside a struct would make equal frames differ.
        static_assert (std::is_arithmetic_v<std::remove_all_extents_t<Value>> || std::is_enum_v<Value>);
        append (&value, sizeof (Value));
    }

    void add (const juce::String& text)
    {
        const auto size = text.getNumBytesAsUTF8();
        add (size);
        append (text.toRawUTF8(), size);
    }

    bool operator== (const FrameKey& other) const noexcept { return bytes == other.bytes; }
    bool operator!= (const FrameKey& other) const noexcept { return ! (*this == other); }

private:
    void append (const void* data, size_t size)
    {
        const auto end = bytes.size();
        bytes.resize (end + size);
        std::memcpy (bytes.data() + end, data, size);
    }

    std::vector<char> bytes;
};

/** One of the window's analysis views: a card with a title and contents drawn from the display
    state. A paint is one frame: one animation step, then the card and the contents. */
class View : public juce::Component
{
public:
    explicit View (const juce::String& title) : cardTitle (title) {}

    void paint (juce::Graphics& g) final
    {
        advance();
        paintFrame (g);
    }

    /** The card (unless cardOnGround) and the contents, without an animation step. */
    void paintFrame (juce::Graphics& g);

    /** One animation step; every paint makes exactly one, before drawing. */
    virtual void advance() {}

    /** Appends everything paintContents() reads, after this frame's advance(). */
    virtual void frameKey (FrameKey& key) const = 0;

    /** True when the parent's cached background already holds this view's card (frame and
        title), drawn at the view's bounds; a frame then starts with the contents. */
    bool cardOnGround = false;

protected:
    /** Everything over the card. */
    virtual void paintContents (juce::Graphics& g) = 0;

private:
    const juce::String cardTitle;
};
