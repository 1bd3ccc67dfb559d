#include "ViewTestSupport.h"

#include "views/GripView.h"

#include <gtest/gtest.h>

namespace
{
constexpr int kWidth = 250;
constexpr int kHeight = 300;
constexpr int kCMajor = 0;
constexpr int kAMajor = 9 * 22;
constexpr int kGMajor = 7 * 22;
constexpr int kCSingleNote = 3;

grip::Grip makeGrip (std::array<int, 6> frets, int barreFret = 0, int barreString = -1)
{
    grip::Grip g;
    g.frets = frets;
    g.barreFret = barreFret;
    g.barreString = barreString;
    g.found = true;
    return g;
}

/** A view showing a hand-made grip of a shape, as the refresh would leave it. */
void show (GripView& view, const grip::Grip& g, int shapeChord, int capo = 0, bool faded = false)
{
    view.grip = g;
    view.shapeChord = shapeChord;
    view.chord = chord::index (chord::root (shapeChord) + capo, chord::quality (shapeChord));
    view.capo = capo;
    view.faded = faded;
}

float dotDiameter (const GripView& view)
{
    return 0.62f * std::min (34.0f, (static_cast<float> (view.getWidth()) - 82.0f) / 5.0f);
}

/** A point on the root ring of the dot on string i at fret f. */
juce::Point<float> ringPoint (const GripView& view, int i, int f, int start)
{
    return { view.stringX (i), GripView::fretCentreY (f, start) - (dotDiameter (view) - 4.0f) / 2.0f };
}
} // namespace

TEST (GripView, OpenCShowsCrossRingsDotsAndRootRings)
{
    GripView view;
    show (view, makeGrip ({ -1, 3, 2, 0, 1, 0 }), kCMajor);
    const auto image = viewtest::render (view, kWidth, kHeight);

    EXPECT_EQ (view.startFret(), 1);
    EXPECT_EQ (view.caption(), "x32010");
    const char* names[] { "", "C", "E", "G", "C", "E" };
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ (view.noteName (i), names[i]) << "string " << i;

    // Nut across the top; a coral cross over the low E string; open rings on G and high e.
    EXPECT_TRUE (viewtest::isNear (viewtest::at (image, view.stringX (2) + 10, 60), tamsor::paleText, 20));
    EXPECT_TRUE (viewtest::isNear (viewtest::at (image, view.stringX (0), 44), tamsor::coral, 40));
    for (const int open : { 3, 5 })
    {
        EXPECT_TRUE (viewtest::isNear (viewtest::at (image, view.stringX (open), 38.5f), tamsor::paleText, 60)) << open;
        EXPECT_FALSE (viewtest::isNear (viewtest::at (image, view.stringX (open), 44), tamsor::paleText, 60)) << open;
    }

    // Dots in rows 3, 2 and 1; C under the fingers (A string fret 3, B string fret 1) is ringed, E is not.
    for (const auto [string, fret] : { std::pair { 1, 3 }, { 2, 2 }, { 4, 1 } })
        EXPECT_TRUE (viewtest::isWarm (viewtest::at (image, view.stringX (string) + 3, GripView::fretCentreY (fret, 1) + 3)))
            << string;

    for (const auto [string, fret] : { std::pair { 1, 3 }, { 4, 1 } })
        EXPECT_TRUE (viewtest::around (image, ringPoint (view, string, fret, 1), viewtest::isWhite))
            << string;

    EXPECT_FALSE (viewtest::around (image, ringPoint (view, 2, 2, 1), viewtest::isWhite));
    EXPECT_FALSE (viewtest::isWarm (viewtest::at (image, view.stringX (0) + 3, GripView::fretCentreY (1, 1))));
}

TEST (GripView, BarreAtFifthFretShowsPositionInsteadOfNut)
{
    // A major as the E shape barred at the 5th fret.
    GripView view;
    show (view, makeGrip ({ 5, 7, 7, 6, 5, 5 }, 5, 0), kAMajor);
    const auto image = viewtest::render (view, kWidth, kHeight);

    EXPECT_EQ (view.startFret(), 5);
    EXPECT_EQ (view.caption(), "577655");

    const float barreY = GripView::fretCentreY (5, 5);
    EXPECT_FLOAT_EQ (barreY, 62.0f + 17.0f);

    // No nut; "5." at the left of the first row.
    EXPECT_FALSE (viewtest::isNear (viewtest::at (image, view.stringX (2) + 10, 60), tamsor::paleText, 40));
    EXPECT_GT (viewtest::count (image, { 6, 70, 32, 18 },
                                [] (juce::Colour c) { return viewtest::isNear (c, tamsor::skyBlue, 50); }),
               10);

    // The bar spans from the low E to the high e string, also between strings.
    for (const float x : { view.stringX (0) - 5, (view.stringX (1) + view.stringX (2)) / 2, view.stringX (5) + 5 })
        EXPECT_TRUE (viewtest::isWarm (viewtest::at (image, x, barreY + 3))) << x;

    // Root rings on the barred low and high strings, and on the D string's fret 7.
    for (const auto [string, fret] : { std::pair { 0, 5 }, { 5, 5 }, { 2, 7 } })
        EXPECT_TRUE (viewtest::around (image, ringPoint (view, string, fret, 5), viewtest::isWhite))
            << string;

    // A grip reaching only fret 4 keeps the nut and counts rows from fret 1.
    show (view, makeGrip ({ -1, -1, 2, 4, 3, 2 }), kAMajor);
    EXPECT_EQ (view.startFret(), 1);

    // Frets from 10 on are bracketed.
    EXPECT_EQ (GripView::fretPattern (makeGrip ({ -1, 10, 12, 12, 12, 10 }, 10, 1)), "x(10)(12)(12)(12)(10)");
}

TEST (GripView, CapoShowsShapeCaptionAndSoundingNames)
{
    GripView view;
    view.setSize (kWidth, kHeight);
    ASSERT_TRUE (view.showChord (kCMajor, -1, 3));

    EXPECT_EQ (view.shapeChord, kAMajor);
    ASSERT_TRUE (view.grip.found);
    EXPECT_EQ (view.caption(), "Kapo 3: A-Griff  " + GripView::fretPattern (view.grip));

    // Names are what sounds with the capo (C major tones), not the A shape's tones.
    int named = 0;
    for (int i = 0; i < 6; ++i)
    {
        const int f = view.grip.frets[static_cast<size_t> (i)];
        if (f < 0)
        {
            EXPECT_TRUE (view.noteName (i).isEmpty());
            continue;
        }

        const auto name = view.noteName (i);
        EXPECT_TRUE (name == "C" || name == "E" || name == "G") << i << ": " << name;
        ++named;
    }
    EXPECT_GE (named, 4);

    // The fixed example: the open A shape under capo 3.
    show (view, makeGrip ({ -1, 0, 2, 2, 2, 0 }), kAMajor, 3);
    EXPECT_EQ (view.caption(), "Kapo 3: A-Griff  x02220");
    EXPECT_EQ (view.noteName (1), "C");
    EXPECT_EQ (view.noteName (4), "E");
    EXPECT_EQ (view.noteName (5), "G");
}

TEST (GripView, SearchesOnlyWhenChordBassOrCapoChange)
{
    GripView view;
    ASSERT_TRUE (view.showChord (kAMajor, -1, 2));
    EXPECT_EQ (view.shapeChord, kGMajor);
    const auto first = view.grip;
    const int searches = view.cache.searches();

    EXPECT_FALSE (view.showChord (kAMajor, -1, 2));
    EXPECT_EQ (view.cache.searches(), searches);

    // Away and back: the second visit comes from the cache.
    EXPECT_TRUE (view.showChord (kCMajor, -1, 2));
    EXPECT_TRUE (view.showChord (kAMajor, -1, 2));
    EXPECT_EQ (view.grip, first);
    EXPECT_EQ (view.cache.searches(), searches + 1);

    EXPECT_TRUE (view.showChord (264, -1, 2));
    EXPECT_FALSE (view.grip.found);
    EXPECT_EQ (view.shapeChord, 264);
}

TEST (GripView, MissingGripTextIsNeverDimmedWhileFadedDiagramIs)
{
    GripView view;
    EXPECT_EQ (view.noGripText(), "kein Griff"); // before the first refresh
    view.showChord (kCSingleNote, -1, 0);
    EXPECT_EQ (view.noGripText(), "Einzelton");

    const auto textBrightness = [&] (bool faded) {
        view.faded = faded;
        return viewtest::maxBrightness (viewtest::render (view, kWidth, kHeight), { 0, 246, kWidth, 18 });
    };
    EXPECT_GT (textBrightness (true), 0.6f);
    EXPECT_FLOAT_EQ (textBrightness (true), textBrightness (false));

    // A faded diagram is drawn at 40 %: the dots lose their warm colour and the names dim.
    show (view, makeGrip ({ -1, 3, 2, 0, 1, 0 }), kCMajor, 0, true);
    const auto faded = viewtest::render (view, kWidth, kHeight);
    const juce::Point<float> dot { view.stringX (2) + 3, GripView::fretCentreY (2, 1) + 3 };
    EXPECT_FALSE (viewtest::isWarm (viewtest::at (faded, dot.x, dot.y)));
    EXPECT_GT (viewtest::at (faded, dot.x, dot.y).getRed(), viewtest::at (faded, dot.x, dot.y).getBlue());
    EXPECT_LT (viewtest::maxBrightness (faded, { 0, 236, kWidth, 14 }), 0.55f);
}
