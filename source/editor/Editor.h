#pragma once

#include "display/DisplayState.h"
#include "editor/FrameCache.h"
#include "editor/TamsorLookAndFeel.h"
#include "editor/WindowRenderer.h"
#include "plugin/Processor.h"
#include "views/ChordCard.h"
#include "views/CircleView.h"
#include "views/GripView.h"
#include "views/NoteStrip.h"
#include "views/TimelineView.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <memory>
#include <utility>
#include <vector>

/** Picks the display's vertical blanks on which a tick is due, so that ticks keep their rate on
    average whatever the display's rate (at 60 Hz and a 30 Hz tick, every second blank). */
struct TickSchedule
{
    double periodMs;
    double nextMs = 0.0; ///< when the next tick is due

    /** Whether a blank at this time (milliseconds, rising) takes the tick that is due. */
    bool due (double nowMs) noexcept;
};

/** The plug-in window: header, the two history buttons, the five analysis views and the two
    setting cards, laid out in a fixed 1100 × 780 design that is scaled as a whole to the window.

    30 times a second a tick pulls the processor's published analysis into displayState and hands
    it to the views. Members are public so that tests and the render tool can drive a tick and
    inspect what it produced; only the message thread touches them. */
class VelloranEditor final : public juce::AudioProcessorEditor,
                             public juce::Timer
{
public:
    static constexpr int kDesignWidth = 1100;
    static constexpr int kDesignHeight = 780;
    static constexpr int kMinWidth = 825;
    static constexpr int kMinHeight = 585;
    static constexpr int kMaxWidth = 2200;
    static constexpr int kMaxHeight = 1560;
    static constexpr int kRefreshHz = 30;
    /** Ticks the copy button keeps its feedback text: 1.5 s at 30 Hz. */
    static constexpr int kCopyFeedbackTicks = 45;
    static constexpr int kTooltipDelayMs = 600;

    static inline const juce::String copyText { "AKKORDFOLGE KOPIEREN" };
    static inline const juce::String copiedText { juce::String::fromUTF8 ("KOPIERT ✓") };
    static inline const juce::String nothingCopiedText { "NOCH KEINE AKKORDE" };
    static inline const juce::String clearText { juce::String::fromUTF8 ("VERLAUF LÖSCHEN") };
    static inline const juce::String websiteUrl { "https://tamsor-soft.de" };
    static inline const juce::String websiteDomain { "tamsor-soft.de" };

    /** The editor's one child: paints ground, header and section cards in design units and holds
        every control and view. */
    class Content final : public juce::Component
    {
    public:
        Content();
        ~Content() override;

        void paint (juce::Graphics&) override;

        std::unique_ptr<juce::Drawable> badge; ///< null when the embedded SVG does not parse
        juce::Rectangle<int> analysisArea;     ///< "ANALYSE & ANZEIGE" card
        juce::Rectangle<int> fineArea;         ///< "FEINEINSTELLUNG" card
        juce::String hint;                     ///< status text right of the analysis heading

        /** Views whose cards (frame and title) the ground holds, with their titles. */
        std::vector<std::pair<const juce::Component*, juce::String>> cardsOnGround;

        /** Makes the next paint render the ground afresh (after a layout change). */
        void invalidateGround() { ground = canvas = {}; }

        /** paintGround() rendered at this device scale (rendered now if it is not yet), and
            the canvas of the same size the views' frame caches draw on. */
        FrameCache::Surface surfacesAt (float scale);

    private:
        /** Everything of the background that does not change from tick to tick: ground, accent
            bar, header and the two section cards. */
        void paintGround (juce::Graphics&);
        void paintHeader (juce::Graphics&);

        /** paintGround() rendered once at the physical pixel scale it is shown at: drawing the
            gradient ground afresh behind the views on every tick cost most of the window's CPU
            time, a copy of these pixels costs little. */
        juce::Image ground;
        juce::Image canvas;
        float groundScale = 0.0f;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Content)
    };

    /** A drop-down bound to a choice parameter, with its caption above. */
    struct Choice
    {
        juce::ComboBox box;
        juce::Label label;
        std::unique_ptr<juce::AudioProcessorValueTreeState::ComboBoxAttachment> attachment;
    };

    /** A rotary knob bound to a float parameter, with its caption above and value box below. */
    struct Knob
    {
        juce::Slider slider;
        juce::Label label;
        std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> attachment;
    };

    explicit VelloranEditor (VelloranProcessor&);
    ~VelloranEditor() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    /** One refresh: copies snapshot, history and settings, feeds the views, runs the grip lookup
        when the shown chord changes, and updates copy feedback, the reference-pitch knob and the
        status hint. */
    void tick();

    /** The copy button's action: the history as bar-line text onto the clipboard, with feedback
        on the button for kCopyFeedbackTicks ticks. */
    void copyProgression();

    /** The clear button's action: asks the audio thread to start a new history. */
    void clearHistory();

    /** The status hint for a display state: the capo note, the below-gate note, or empty. */
    static juce::String statusHint (const DisplayState&);

    VelloranProcessor& processor;
    /** Makes the window around the editor paint with a WindowRenderer, whose row copies the frame
        caches use. */
    juce::SharedResourcePointer<WindowLookAndFeel> windowLookAndFeel;
    TamsorLookAndFeel lookAndFeel;
    Content content;
    juce::TooltipWindow tooltipWindow { this, kTooltipDelayMs };
    juce::HyperlinkButton websiteButton;
    juce::TextButton copyButton;
    juce::TextButton clearButton;
    DisplayState displayState;
    ChordCard chordCard;
    GripView gripView;
    CircleView circleView;
    NoteStrip noteStrip;
    TimelineView timelineView;
    /** The five views in their order on screen. */
    std::array<View*, 5> views() noexcept { return { &chordCard, &gripView, &circleView, &noteStrip, &timelineView }; }
    std::array<Choice, 7> choices;
    /** The knobs of the "FEINEINSTELLUNG" card, in their order there (and in kKnobTexts). */
    enum KnobIndex : size_t
    {
        smoothKnob,
        gateKnob,
        referencePitchKnob,
        capoKnob,
        numKnobs
    };

    std::array<Knob, numKnobs> knobs;
    int copyFeedbackTicks = 0;
    TickSchedule schedule { 1000.0 / kRefreshHz };
    juce::VBlankAttachment vBlank { this, [this] { onVBlank(); } };

private:
    /** Ticks until the window's vertical blanks arrive. */
    void timerCallback() override;

    /** Ticks on the vertical blanks that are due at kRefreshHz (every second one at 60 Hz). The
        framework dispatches its repaints from the same callback, so a tick wakes nothing of its
        own and is painted in the same callback. */
    void onVBlank();

    void setupChoice (Choice&, const char* parameterId, const juce::String& caption, const juce::String& tooltip);
    void setupKnob (Knob&, const char* parameterId, const juce::String& caption, const juce::String& tooltip);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VelloranEditor)
};
