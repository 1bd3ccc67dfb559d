/*
 * Checks the editor from the outside: most tests set parameters or publish a snapshot, call
 * tick(), and read the result from the views and controls. The fixture builds a new processor and
 * editor for each of its tests, so search counts, held levels and feedback start afresh. One test
 * instead sends synthesised strums through processBlock() to cover the path from audio to display.
 * The TickSchedule tests at the end need no editor and feed in made-up times.
 */
#include "EditorTestSupport.h"

#include "common/GuitarSynth.h"
#include "text/CopyText.h"

#include <algorithm>
#include <cstdlib>

namespace
{
// A chord index is root pitch class times 22 plus the chord type, with major as type 0. A is pitch
// class 9, so A major is 198; 264, one past the last chord of root 11, means no chord.
constexpr int kAMajor = 9 * 22; // 198
constexpr int kGMajor = 7 * 22; // 154
constexpr int kDMajor = 2 * 22;
constexpr int kCMajor = 0;

// JUCE expects plain ASCII when a String is built from a char pointer, so texts with dashes or
// check marks must be decoded explicitly.
juce::String utf8 (const char* text)
{
    return juce::String::fromUTF8 (text);
}
} // namespace

TEST_F (EditorFixture, NothingDetectedShowsNoChordAndEmptyGrip)
{
    EXPECT_EQ (editor->gripView.chord, 264);
    EXPECT_EQ (editor->gripView.shapeChord, 264);
    EXPECT_FALSE (editor->gripView.faded);
    EXPECT_EQ (editor->gripView.grip, grip::Grip {});
    // Showing no chord must not cost a grip search.
    EXPECT_EQ (editor->gripView.cache.searches(), 0);

    // The constructor's own tick already handed the display state to the views.
    EXPECT_EQ (editor->chordCard.state, &editor->displayState);
    EXPECT_EQ (editor->circleView.state, &editor->displayState);
    EXPECT_EQ (editor->timelineView.state, &editor->displayState);
    EXPECT_TRUE (editor->content.hint.isEmpty());
}

// The sounding chord and the fingered shape are tracked apart. Capo 2 lowers the root by two
// semitones, from 198 to 198 - 2 * 22 = 154, and the bass from 9 to 7. The search counter shows
// whether a grip was computed or came from the cache.
TEST_F (EditorFixture, ShownChordIsTransposedByCapoAndGripsAreCached)
{
    setParameter ("capo", 2.0f);
    publishChord (kAMajor, 9);
    tick();

    EXPECT_EQ (editor->displayState.capo, 2);
    EXPECT_EQ (editor->displayState.snapshot.currentChord, kAMajor);
    EXPECT_EQ (editor->gripView.chord, kAMajor);
    EXPECT_EQ (editor->gripView.shapeChord, kGMajor) << "A behind capo 2 is fingered as a G shape";
    EXPECT_EQ (editor->gripView.shapeBass, 7);
    EXPECT_FALSE (editor->gripView.faded);
    EXPECT_TRUE (editor->gripView.grip.found);
    EXPECT_EQ (editor->gripView.cache.searches(), 1);
    const auto gShape = editor->gripView.grip;

    // The chord stops sounding: the last chord stays, faded, with no new search.
    publishChord (264, -1, kAMajor, 9);
    tick();
    EXPECT_EQ (editor->gripView.chord, kAMajor);
    EXPECT_TRUE (editor->gripView.faded);
    EXPECT_EQ (editor->gripView.cache.searches(), 1);

    // Another chord is searched once; coming back to A takes the cached grip.
    publishChord (kDMajor, 2);
    tick();
    EXPECT_EQ (editor->gripView.cache.searches(), 2);
    publishChord (kAMajor, 9);
    tick();
    EXPECT_EQ (editor->gripView.cache.searches(), 2);
    EXPECT_EQ (editor->gripView.grip, gShape);
    EXPECT_FALSE (editor->gripView.faded);
}

// Bass 4 is E, so the published chord is C/E. With the setting off, the view must report -1 for
// the bass and look for a plain C grip.
TEST_F (EditorFixture, SlashSettingDecidesTheGripBass)
{
    setParameter ("slash", 0.0f);
    publishChord (kCMajor, 4);
    tick();
    EXPECT_FALSE (editor->displayState.slash);
    EXPECT_EQ (editor->gripView.bass, -1);
    EXPECT_EQ (editor->gripView.shapeBass, -1);
    const auto searches = editor->gripView.cache.searches();

    // Nothing is published again: the next tick must apply the new setting to the snapshot already
    // there, which costs exactly one more search.
    setParameter ("slash", 1.0f);
    tick();
    EXPECT_TRUE (editor->displayState.slash);
    EXPECT_EQ (editor->gripView.bass, 4);
    EXPECT_EQ (editor->gripView.shapeBass, 4);
    EXPECT_EQ (editor->gripView.cache.searches(), searches + 1) << "C/E is a different shape from C";
}

// A held level falls by the factor 0.82 per tick unless the new value reaches it. Index 5 belongs
// to MIDI note 41, as the strip starts at note 36.
TEST_F (EditorFixture, NoteLevelsHoldPeaksAndDecay)
{
    DisplaySnapshot s;
    s.notes[5] = 1.0f;
    s.notes[6] = 1.0f;
    s.lowestNote = 41;
    publish (s);
    tick();
    EXPECT_FLOAT_EQ (editor->noteStrip.levels[5], 1.0f);
    EXPECT_EQ (editor->noteStrip.lowestNote, 41);

    // A new value just under the held one does not stop the decay.
    s.notes[5] = 0.0f;
    // 0.9 lies between the held 1.0 and the decayed 0.82. Taking the larger of new and decayed
    // value would give 0.9; the expected 0.82 shows that the new value is compared with the held
    // one before the decay.
    s.notes[6] = 0.9f;
    s.lowestNote = -1;
    publish (s);
    tick();
    EXPECT_FLOAT_EQ (editor->noteStrip.levels[5], 0.82f);
    EXPECT_FLOAT_EQ (editor->noteStrip.levels[6], 0.82f);
    EXPECT_EQ (editor->noteStrip.lowestNote, -1);

    s.notes[6] = 0.0f;
    publish (s);
    // Two more ticks make three decay steps since the peak: 0.82 * 0.82 * 0.82, about 0.551.
    tick (2);
    EXPECT_FLOAT_EQ (editor->noteStrip.levels[5], 0.82f * 0.82f * 0.82f);
    EXPECT_FLOAT_EQ (editor->noteStrip.levels[6], 0.82f * 0.82f * 0.82f);
}

// The knob is enabled only under fixed tuning. The parameter change is followed by a tick before
// each check, because the refresh is what carries the mode over to the knob.
TEST_F (EditorFixture, ReferencePitchKnobFollowsTuningModeAtNextTick)
{
    auto& refhz = editor->knobs[VelloranEditor::referencePitchKnob].slider;
    EXPECT_FALSE (refhz.isEnabled()) << "automatic tuning is the default";

    setParameter ("tuning", 1.0f);
    tick();
    EXPECT_TRUE (refhz.isEnabled());
    EXPECT_EQ (editor->knobs[VelloranEditor::referencePitchKnob].label.getText(), "Kammerton");

    setParameter ("tuning", 0.0f);
    tick();
    EXPECT_FALSE (refhz.isEnabled());
}

TEST_F (EditorFixture, StatusHintCases)
{
    const juce::String belowGate = utf8 ("Signal unter der Schwelle – lauter spielen oder Schwelle senken");

    struct HintCase
    {
        int capo;
        bool aboveGate;
        float levelDb;
        juce::String expected;
    };

    // The level hint needs a signal that is under the gate but above -119 dB; at -119 and below
    // the input counts as silence and gets no hint. A capo hint wins over the level hint, as the
    // case with capo 3 at -60 dB shows.
    const HintCase cases[] {
        { 0, false, -60.0f, belowGate },
        { 0, false, -119.0f, {} },
        { 0, false, -120.0f, {} },
        { 0, true, -60.0f, {} },
        { 3, false, -60.0f, "Kapodaster im 3. Bund: Griffbild zeigt die gegriffene Form" },
        { 2, true, -20.0f, "Kapodaster im 2. Bund: Griffbild zeigt die gegriffene Form" },
    };

    for (const auto& c : cases)
    {
        // All cases share one editor, so each sets capo, gate state and level anew and nothing
        // carries over from the case before.
        setParameter ("capo", (float) c.capo);
        DisplaySnapshot s;
        s.aboveGate = c.aboveGate;
        s.levelDb = c.levelDb;
        publish (s);
        tick();
        EXPECT_EQ (editor->content.hint, c.expected) << "capo " << c.capo << ", level " << c.levelDb;
    }
}

TEST_F (EditorFixture, CopyShowsFeedbackForFortyFiveTicks)
{
    if (std::getenv ("DISPLAY") == nullptr)
        GTEST_SKIP() << "the system clipboard needs a display";

    setHistory ({ { 0.0, 2.0, kGMajor, -1 }, { 2.0, 4.0, kDMajor, -1 } });
    // Called with no tick after setHistory(), so copying must read the processor's current history
    // and not wait for the next refresh.
    editor->copyButton.onClick();

    EXPECT_EQ (juce::SystemClipboard::getTextFromClipboard(), "| G | D |");
    EXPECT_EQ (editor->copyButton.getButtonText(), utf8 ("KOPIERT ✓"));
    // The message lasts 45 ticks: after 44 it is still there, and the next one restores the normal
    // caption.
    tick (44);
    EXPECT_EQ (editor->copyButton.getButtonText(), utf8 ("KOPIERT ✓"));
    tick();
    EXPECT_EQ (editor->copyButton.getButtonText(), "AKKORDFOLGE KOPIEREN");

    // Clearing asks the audio thread; until it answers the history reads empty.
    editor->clearButton.onClick();
    // No audio thread runs here, so the request stays pending and the two segments are still
    // stored. The copy must treat them as gone already.
    EXPECT_TRUE (processor.clearRequested.load());
    editor->copyProgression();
    EXPECT_EQ (juce::SystemClipboard::getTextFromClipboard(), "");
    EXPECT_EQ (editor->copyButton.getButtonText(), "NOCH KEINE AKKORDE");
    // Copying an empty history starts the same countdown from its full length.
    EXPECT_EQ (editor->copyFeedbackTicks, 45);
}

TEST_F (EditorFixture, ControlsAndParametersMoveTogether)
{
    auto& vocab = editor->choices[1].box;
    ASSERT_EQ (vocab.getNumItems(), 3);

    // JUCE reserves combo box ID 0 for no selection, so item index i has ID i + 1. Below,
    // parameter value 2 therefore selects ID 3, and choosing ID 1 sets the parameter to 0.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ (vocab.getItemId (i), i + 1);

    EXPECT_EQ (vocab.getText(), "Standard (+ 7, maj7, sus, dim, 6)");
    EXPECT_EQ (editor->choices[1].label.getText(), "AKKORDVORRAT");

    setParameter ("vocab", 2.0f);
    EXPECT_EQ (vocab.getSelectedId(), 3);
    // The synchronous notification runs the listeners before this call returns, so the parameter
    // can be read on the next line.
    vocab.setSelectedId (1, juce::sendNotificationSync);
    EXPECT_EQ (processor.vocabValue->load(), 0.0f);

    auto& gate = editor->knobs[VelloranEditor::gateKnob].slider;
    setParameter ("gate", -40.0f);
    EXPECT_DOUBLE_EQ (gate.getValue(), -40.0);
    gate.setValue (-70.0, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (processor.gateValue->load(), -70.0f);

    EXPECT_EQ (editor->knobs[VelloranEditor::referencePitchKnob].slider.getTooltip(), "Stimmton A4, gilt nur bei Stimmung \"Kammerton fest\".");
    EXPECT_EQ (editor->choices[3].label.getText(), "STIMMUNG");

    // Setting the URL also sets a tooltip; the bare domain must replace it.
    EXPECT_EQ (editor->websiteButton.getURL().toString (false), "https://tamsor-soft.de");
    EXPECT_EQ (editor->websiteButton.getTooltip(), "tamsor-soft.de");
    EXPECT_EQ (editor->websiteButton.getBounds(), juce::Rectangle<int> (18, 8, 330, 92));
}

TEST_F (EditorFixture, DesignScalesUniformlyWithinLimits)
{
    struct SizeCase
    {
        int width, height;
        float scale;
    };

    // Each size keeps the 1100 by 780 design ratio, so both sides give the same scale: 825 / 1100
    // = 585 / 780 = 0.75.
    for (const auto& c : { SizeCase { 825, 585, 0.75f }, SizeCase { 1100, 780, 1.0f }, SizeCase { 2200, 1560, 2.0f } })
    {
        editor->setSize (c.width, c.height);
        EXPECT_EQ (editor->content.getBounds(), juce::Rectangle<int> (0, 0, 1100, 780));
        EXPECT_TRUE (editor->content.getTransform() == juce::AffineTransform::scale (c.scale)) << c.width;

        // Every child keeps its design position; only the common scale changes.
        const auto& slider = editor->knobs[VelloranEditor::capoKnob].slider;
        // Maps the slider's bounds through the content's transform into editor coordinates. Floats
        // are needed because scaled positions can fall between pixels: x = 994 at scale 0.75
        // becomes 745.5.
        const auto knob = editor->getLocalArea (&slider, slider.getLocalBounds().toFloat());
        EXPECT_NEAR (knob.getX(), 994.0f * c.scale, 1e-3f);
        EXPECT_NEAR (knob.getY(), 674.0f * c.scale, 1e-3f);
        EXPECT_NEAR (knob.getWidth(), 72.0f * c.scale, 1e-3f);
        EXPECT_NEAR (knob.getHeight(), 88.0f * c.scale, 1e-3f);
    }

    auto* constrainer = editor->getConstrainer();
    ASSERT_NE (constrainer, nullptr);
    EXPECT_NEAR (constrainer->getFixedAspectRatio(), 1100.0 / 780.0, 1e-12);
    // The size limits match the outer cases above: 0.75 * 1100 = 825 wide at least, 2 * 780 = 1560
    // high at most.
    EXPECT_EQ (constrainer->getMinimumWidth(), 825);
    EXPECT_EQ (constrainer->getMaximumHeight(), 1560);
}

TEST_F (EditorFixture, StrummedChordsReachTheDisplay)
{
    constexpr double rate = 48000.0;
    constexpr int blockSize = 512;
    testsynth::StrumOptions options;
    options.sampleRate = rate;
    // Two grips of 2 s each at 48 kHz give 192000 samples, with the change to D at sample 96000.
    const auto audio = testsynth::progression ({ "320003", "xx0232" }, 2.0, options); // G, then D

    processor.prepareToPlay (rate, blockSize);
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;

    const auto play = [&] (size_t from, size_t to) {
        for (size_t start = from; start < to; start += blockSize)
        {
            // The last block of a range may be short: the first call plays 91200 samples, which is
            // 178 full blocks and one of 64.
            const auto n = (int) std::min<size_t> (blockSize, to - start);
            buffer.setSize (2, n, false, false, true);

            for (int ch = 0; ch < 2; ++ch)
                buffer.copyFrom (ch, 0, audio.data() + start, n);

            midi.clear();
            processor.processBlock (buffer, midi);
        }
    };

    // Stops 0.1 s before the chord changes, so the display is checked while G is still the current
    // chord.
    play (0, (size_t) (1.9 * rate));
    tick();
    EXPECT_EQ (editor->gripView.chord, kGMajor);
    EXPECT_FALSE (editor->gripView.faded);
    EXPECT_TRUE (editor->gripView.grip.found);
    EXPECT_TRUE (std::any_of (std::begin (editor->noteStrip.levels), std::end (editor->noteStrip.levels),
                              [] (float level) { return level > 0.1f; }));

    play ((size_t) (1.9 * rate), audio.size());
    tick();
    EXPECT_EQ (editor->gripView.chord, kDMajor);
    // Both chords must have reached the history as one entry each, although every grip was
    // strummed twice.
    EXPECT_EQ (progressionText (editor->displayState.segments, chord::German), "| G | D |");
}

TEST (TickSchedule, KeepsItsRateOnTheNearestBlanksWhateverTheDisplayRate)
{
    constexpr double period = 1000.0 / VelloranEditor::kRefreshHz;

    for (const double blankHz : { 100.0, 60.0, 75.0, 144.0 })
    {
        SCOPED_TRACE (blankHz);
        const double blank = 1000.0 / blankHz;
        TickSchedule schedule { period };
        std::vector<double> ticks;

        // Ten seconds of blanks from a timer that fires up to 0.9 ms early or late.
        for (int k = 0; k * blank < 10000.0; ++k)
        {
            // k % 3 - 1 runs through -1, 0 and 1, so the blanks come 0.9 ms early, on time and 0.9
            // ms late in turn.
            const double now = 5000.0 + k * blank + 0.9 * (double) (k % 3 - 1);

            if (schedule.due (now))
                ticks.push_back (now);
        }

        EXPECT_NEAR ((double) ticks.size(), 10.0 * VelloranEditor::kRefreshHz, 1.0);

        // A tick can only fall on a blank, so a gap may miss the period by up to one blank. The
        // extra 2 ms cover the jitter at both ends, at most 1.8 ms together.
        for (size_t i = 1; i < ticks.size(); ++i)
            ASSERT_NEAR (ticks[i] - ticks[i - 1], period, blank + 2.0) << "tick " << i;
    }
}

TEST (TickSchedule, StartsAgainAfterAStallInsteadOfCatchingUp)
{
    constexpr double period = 1000.0 / VelloranEditor::kRefreshHz;
    TickSchedule schedule { period };
    std::vector<double> ticks;

    // 100 Hz blanks, with none for two seconds in the middle (a busy message thread).
    for (int k = 0; k < 400; ++k)
        if (k < 100 || k >= 300)
            if (const double now = 10.0 * k; schedule.due (now))
                ticks.push_back (now);

    ASSERT_FALSE (ticks.empty());
    EXPECT_TRUE (std::find (ticks.begin(), ticks.end(), 3000.0) != ticks.end()) << "the first blank after the stall ticks";

    // A gap may be shorter than the period by one 10 ms blank at most. A schedule that made up for
    // the ticks missed in the stall would fire on successive blanks and break this bound.
    for (size_t i = 1; i < ticks.size(); ++i)
        EXPECT_GE (ticks[i] - ticks[i - 1], period - 10.0) << "no burst of ticks at " << ticks[i];
}
