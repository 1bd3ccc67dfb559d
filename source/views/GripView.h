#pragma once

#include "display/DisplayState.h"
#include "theory/Chords.h"
#include "theory/Grip.h"

#include "views/View.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** The guitar chord diagram of the shown chord: strings, frets, nut or position, barre, dots,
    open and muted marks, the sounding note names and the fret pattern.

    With a capo the diagram shows the shape fingered behind it while the note names are the
    real sounding notes. The editor's refresh writes the members; showChord() does the change
    test and the cached grip search for it. */
class GripView final : public View
{
public:
    GripView() : View (title) {}
    ~GripView() override = default;

    /** One refresh tick: takes the shown chord of the display state (its bass only with the slash
        setting on), the capo and the notation, and looks the grip up when one of them changed. */
    void show (const DisplayState& state);

    /** Takes a new shown chord (bass -1 unless the slash setting is on) and capo. Only when one
        of the three differs from the previous call are the shape and its grip worked out anew,
        from the cache or by a search. Returns true when it did so. */
    bool showChord (int newChord, int newBass, int newCapo);

    /** "x32010"-style pattern, low E first; frets from 10 on in parentheses. */
    static juce::String fretPattern (const grip::Grip& g);

    /** The caption under the diagram: the pattern, with "Kapo n: X-Griff  " before it under a capo. */
    juce::String caption() const;

    /** The sounding note name under string i (capo included), or empty for a muted string. */
    juce::String noteName (int stringIndex) const;

    /** The text shown instead of a diagram when there is no grip: "Einzelton" or "kein Griff". */
    juce::String noGripText() const;

    /** The fret of the first drawn row: 1, or the lowest fretted fret of a grip reaching fret 5. */
    int startFret() const noexcept;

    /** Centre of string i in view coordinates for the current width. */
    float stringX (int stringIndex) const noexcept;

    /** Vertical centre of the row of fret f, given the start fret. */
    static float fretCentreY (int fret, int start) noexcept;

    void frameKey (FrameKey& key) const override;

    /** The card title. */
    static inline const juce::String title { "GRIFF" };

    grip::Cache cache;                ///< grips already searched, by shape; kept for the view's life
    grip::Grip grip;                  ///< the grip drawn
    int chord = -2;                   ///< shown chord (chord::kNoChord none); -2 until the first refresh
    int bass = -2;                    ///< its bass when slash is on, else -1; -2 until the first refresh
    int capo = -1;                    ///< capo fret; -1 until the first refresh
    int shapeChord = chord::kNoChord; ///< chord fingered behind the capo
    int shapeBass = -1;               ///< bass of the shape, or -1
    bool faded = false;               ///< the chord is the last one and nothing sounds now
    chord::Notation notation = chord::German;

protected:
    void paintContents (juce::Graphics& g) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GripView)
};
