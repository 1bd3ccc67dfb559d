/*
 * Builds the plugin window, ties its controls to the processor's parameters and refreshes the
 * display at a steady rate. All parts are laid out in fixed design units inside content, and one
 * transform scales content to the window. Everything that stays the same between ticks (gradient,
 * header, card frames and headings) is rendered once per scale into an image that content and the
 * views' frame caches share. On each tick the editor copies the processor's snapshot, history and
 * settings into displayState, hands that to the views and repaints them. A timer drives the ticks
 * until display blanks arrive, after which a schedule picks the blanks that tick.
 */
#include "editor/Editor.h"

#include "BinaryData.h"
#include "display/Style.h"
#include "plugin/Parameters.h"
#include "text/CopyText.h"
#include "views/Heading.h"

#include <cmath>
#include <iterator>
#include <string_view>

namespace
{
/** German texts are written as UTF-8 in this file. */
juce::String text (const char* utf8)
{
    // The plain const char* constructor of juce::String expects ASCII, so umlauts and dashes have
    // to come through here.
    return juce::String::fromUTF8 (utf8);
}

// Angles run clockwise from the top: 1.25 pi is 225 degrees (lower left) and 2.75 pi is 495, that
// is 135 after a full turn (lower right), which gives a sweep of 270 degrees.
constexpr float kRotaryStart = juce::MathConstants<float>::pi * 1.25f;
constexpr float kRotaryEnd = juce::MathConstants<float>::pi * 2.75f;
constexpr int kValueBoxWidth = 92;
constexpr int kValueBoxHeight = 18;

/** Below-gate hint only for a signal that is really there (the idle level is -120 dB). */
constexpr float kSilentLevelDb = -119.0f;

/** A control's parameter and tooltip; its caption is the parameter's name. */
struct ControlText
{
    const char* id;
    const char* tooltip;
};

// Entry i sets up choices[i] and so lies in kChoiceBoxes[i]: the order here decides the place on
// screen. The fifth entry, notation, starts the second row at (32, 729). The two tables have to be
// reordered together.
const ControlText kChoiceTexts[] = {
    { params::instrument,
      "Passt die Obertonmodelle an. Bei Verzerrung werden Powerchords bevorzugt, weil Terzen dort kaum noch "
      "eindeutig zu hören sind." },
    { params::vocab,
      "Welche Akkorde erkannt werden dürfen. Je kleiner der Vorrat, desto sicherer die Erkennung." },
    { params::speed,
      "Präzise: Fenster 0,34 s, beste Tonauflösung im Bass. Schnell: halbes Fenster, schnellerer Wechsel, "
      "etwas unsicherer." },
    { params::tuning,
      "Automatisch: erkennt, wie die Gitarre gegen 440 Hz verstimmt ist. Fest: der Kammerton-Regler gilt." },
    { params::notation, "Deutsch: H und B. International: B und Bb." },
    { params::slash,
      "Liegt ein anderer Akkordton als der Grundton im Bass, wird er angezeigt (C/E)." },
    { params::midiout,
      "Gibt den erkannten Akkord als MIDI-Noten aus (VST3), z. B. für einen Synthesizer oder zum Mitschreiben." },
};

// Listed from left to right as the knobs appear.
constexpr ControlText kKnobTexts[] = {
    { params::smooth,
      "Wie zögerlich der Akkord wechselt. Höher: ruhiger, niedriger: folgt jeder Änderung. Ein Anschlag "
      "erlaubt immer einen schnellen Wechsel." },
    { params::gate, "Unter diesem Pegel wird kein Akkord erkannt (Rauschen, Brummen, Pausen)." },
    { params::refhz, "Stimmton A4, gilt nur bei Stimmung \"Kammerton fest\"." },
    { params::capo,
      "Mit Kapodaster zeigt das Griffbild die Griffform, die du tatsächlich greifst. Der Akkordname bleibt "
      "der klingende Akkord." },
};
static_assert (std::size (kKnobTexts) == VelloranEditor::numKnobs);
// tick() enables and disables this knob by its index, so moving the entry without the enumerator
// would grey out the wrong control.
static_assert (std::string_view (kKnobTexts[VelloranEditor::referencePitchKnob].id) == params::refhz);

// Layout in design units.
const juce::Rectangle<int> kWebsiteArea { 18, 8, 330, 92 };
const juce::Rectangle<int> kCopyButtonArea { 852, 20, 230, 32 };
const juce::Rectangle<int> kClearButtonArea { 852, 58, 230, 32 };
// The cards keep gaps of 8: this one ends at x = 486 and the next begins at 494; the row ends at y
// = 412 and the note strip begins at 420.
const juce::Rectangle<int> kChordCardArea { 16, 112, 470, 300 };
const juce::Rectangle<int> kGripViewArea { 494, 112, 250, 300 };
const juce::Rectangle<int> kCircleViewArea { 752, 112, 332, 300 };
const juce::Rectangle<int> kNoteStripArea { 16, 420, 1068, 96 };
const juce::Rectangle<int> kTimelineArea { 16, 524, 1068, 96 };
const juce::Rectangle<int> kAnalysisArea { 16, 628, 690, 140 };
const juce::Rectangle<int> kFineArea { 714, 628, 370, 140 };

/** Boxes of the seven choices; each caption sits 17 above, 4 further left, 8 wider, 16 high. */
const juce::Rectangle<int> kChoiceBoxes[] = {
    { 32, 675, 166, 28 },
    { 210, 675, 226, 28 },
    { 448, 675, 108, 28 },
    { 568, 675, 124, 28 },
    { 32, 729, 166, 28 },
    { 210, 729, 226, 28 },
    { 448, 729, 108, 28 },
};
// A box at y = 675 gets its caption from 658 to 674, which leaves one unit between them.
constexpr int kCaptionRise = 17;
constexpr int kCaptionHeight = 16;

constexpr int kKnobCaptionY = 656;
constexpr int kKnobCaptionHeight = 18;
// The caption ends where the knob begins (656 + 18 = 674), and the knob with its value box ends at
// 762, inside the card that ends at 768.
constexpr int kKnobY = 674;
constexpr int kKnobHeight = 88;

// Header.
constexpr float kAccentBarHeight = 3.0f;
const juce::Rectangle<float> kBadgeArea { 18.0f, 12.0f, 88.0f, 88.0f };
const juce::Rectangle<float> kTitleArea { 122.0f, 12.0f, 260.0f, 48.0f };
constexpr float kHeaderTextX = 122.0f;
constexpr float kOrnamentY = 68.0f;
constexpr float kOrnamentGap = 8.0f;
constexpr float kOrnamentMinLine = 6.0f;
constexpr float kOrnamentPadding = 64.0f;
constexpr float kOrnamentMinField = 208.0f;
constexpr int kProductNameBaseline = 73;
const juce::Rectangle<int> kSubtitleArea { 122, 78, 480, 18 };
} // namespace

//==================================================================================================
VelloranEditor::Content::Content()
{
    // The ground covers every pixel, so nothing behind the content needs painting.
    setOpaque (true);
    // This gives null when the data can't be parsed; paintHeader() then leaves the badge out.
    badge = juce::Drawable::createFromImageData (BinaryData::tamsorbadge_svg, (size_t) BinaryData::tamsorbadge_svgSize);
}

VelloranEditor::Content::~Content() = default;

// Gives the rendered ground and an equally large drawing surface for the given number of device
// pixels per design unit. Both are made anew when the scale or the pixel size differs from the
// last call, so repeated calls at one scale cost next to nothing. Content's own paint() and the
// frame caches both come through here and therefore work with the same pixels.
FrameCache::Surface VelloranEditor::Content::surfacesAt (float scale)
{
    // Rounded up so that a partly covered last pixel is still part of the image: 1001 units at
    // scale 1.5 are 1501.5 pixels and give 1502.
    const auto width = (int) std::ceil ((float) getWidth() * scale);
    const auto height = (int) std::ceil ((float) getHeight() * scale);

    if (scale != groundScale || ground.getWidth() != width || ground.getHeight() != height)
    {
        // In the format of the window's pixels, so that the frame caches copy it as whole rows.
        ground = juce::Image (juce::Image::ARGB, juce::jmax (1, width), juce::jmax (1, height), true);
        juce::Graphics groundGraphics (ground);
        // With the scale in the transform, paintGround() can go on drawing in design units while
        // the result has full device resolution.
        groundGraphics.addTransform (juce::AffineTransform::scale (scale));
        paintGround (groundGraphics);
        groundScale = scale;
        // Left uncleared, so its pixels are undefined until something has been drawn there.
        canvas = juce::Image (juce::Image::ARGB, ground.getWidth(), ground.getHeight(), false);
    }

    return { ground, canvas };
}

void VelloranEditor::Content::paint (juce::Graphics& g)
{
    // This factor includes the editor's transform as well as the display's scaling: a window at
    // twice its design size on a 2x display gives 4.
    const auto scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    const auto& image = surfacesAt (scale).ground;

    // Views with frame caches copy their frames over the ground themselves.
    for (const auto& [view, title] : cardsOnGround)
        if (FrameCache::of (*view) != nullptr && onWholePixels (view->getBounds(), scale))
            g.excludeClipRegion (view->getBounds());

    // Drawn back at the inverse scale, the image lands on the device pixels it was rendered for
    // (no resampling), so the window looks exactly as if painted directly.
    g.setOpacity (1.0f);
    g.drawImageTransformed (image, juce::AffineTransform::scale (1.0f / scale));

    if (hint.isNotEmpty())
    {
        // The hint is drawn over the ground rather than into it, so a new text needs no new
        // rendering. The views cut out of the clip region above don't touch it: they end at y =
        // 620 and this line starts at 636.
        g.setColour (tamsor::mutedText);
        g.setFont (tamsor::font (11.5f, tamsor::italic));
        g.drawText (hint, analysisArea.getX() + 200, analysisArea.getY() + 8, analysisArea.getWidth() - 216, 16,
                    juce::Justification::centredRight, true);
    }
}

void VelloranEditor::Content::paintGround (juce::Graphics& g)
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();

    // A radial gradient around the middle of the top edge with a radius of 0.8 h. For h = 1000 it
    // reaches navy at 0.55 * 800 = 440 units from the centre and stays deepNavy beyond 800.
    juce::ColourGradient ground (tamsor::lightNavy, w * 0.5f, 0.0f, tamsor::deepNavy, w * 0.5f, 0.8f * h, true);
    ground.addColour (0.55, tamsor::navy);
    g.setGradientFill (ground);
    g.fillAll();

    juce::ColourGradient accent (tamsor::amber, 0.0f, 0.0f, tamsor::softBlue, w, 0.0f, false);
    accent.addColour (0.5, tamsor::orange);
    g.setGradientFill (accent);
    g.fillRect (juce::Rectangle<float> (0.0f, 0.0f, w, kAccentBarHeight));

    paintHeader (g);

    tamsor::drawCardFrame (g, analysisArea.toFloat());
    tamsor::drawCardFrame (g, fineArea.toFloat());

    g.setColour (tamsor::skyBlue);
    g.setFont (tamsor::headingFont());
    g.drawText ("ANALYSE & ANZEIGE", analysisArea.getX() + 16, analysisArea.getY() + 8, 300, 16,
                juce::Justification::centredLeft, true);
    g.drawText ("FEINEINSTELLUNG", fineArea.getX() + 16, fineArea.getY() + 8, 300, 16,
                juce::Justification::centredLeft, true);

    // The views' cards, each painted from the view's own origin exactly as the view would.
    for (const auto& [view, title] : cardsOnGround)
    {
        // setOrigin() adds to the current origin, so it has to be undone after each card;
        // otherwise the card at x = 494 would land at 16 + 494 = 510.
        const juce::Graphics::ScopedSaveState saved (g);
        g.setOrigin (view->getPosition());
        paintCard (g, title, view->getLocalBounds().toFloat());
    }
}

// Drawn as part of the ground, which is kept between ticks, so nothing here may depend on values
// that change while the window is open.
void VelloranEditor::Content::paintHeader (juce::Graphics& g)
{
    if (badge != nullptr)
        badge->drawWithin (g, kBadgeArea, juce::RectanglePlacement::centred, 1.0f);

    const auto titleFont = tamsor::font (38.0f, tamsor::bold).withExtraKerningFactor (-0.01f);
    juce::AttributedString title;
    title.setJustification (juce::Justification::left);
    title.setWordWrap (juce::AttributedString::none);
    title.append ("Tamsor ", titleFont, juce::Colours::white);
    title.append ("Soft", titleFont, tamsor::softBlue);
    title.draw (g, kTitleArea);

    // The product name centred in a field of at least 208 units, flanked by two hairlines.
    const juce::String name ("VELLORAN");
    const auto nameFont = tamsor::font (13.5f, tamsor::bold).withExtraKerningFactor (0.3f);
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (nameFont, name, 0.0f, 0.0f);
    const auto tw = glyphs.getBoundingBox (0, -1, true).getWidth();
    // For a name 100 wide the field is max (164, 208) = 208 and the text starts at 122 + 54 = 176;
    // each line is then 54 - 8 = 46 long. For a name 150 wide the field grows to 214 and each line
    // is 24 long.
    const auto fw = juce::jmax (tw + kOrnamentPadding, kOrnamentMinField);
    const auto tx = kHeaderTextX + (fw - tw) * 0.5f;

    g.setColour (tamsor::midBlue);
    g.fillRect (juce::Rectangle<float> (kHeaderTextX, kOrnamentY,
                                        juce::jmax (tx - kHeaderTextX - kOrnamentGap, kOrnamentMinLine), 1.0f));
    g.fillRect (juce::Rectangle<float> (tx + tw + kOrnamentGap, kOrnamentY,
                                        juce::jmax (kHeaderTextX + fw - tx - tw - kOrnamentGap, kOrnamentMinLine),
                                        1.0f));

    g.setColour (tamsor::skyBlue);
    g.setFont (nameFont);
    // The y given here is the baseline, not the top, so the hairlines at 68 run beside the
    // letters, 5 units above their foot.
    g.drawSingleLineText (name, juce::roundToInt (tx), kProductNameBaseline);

    g.setColour (tamsor::mutedText);
    g.setFont (tamsor::font (12.0f, tamsor::italic));
    g.drawText (text ("Akkorderkennung für Akustik- und E-Gitarre – mit Griffbild und Verlauf"), kSubtitleArea,
                juce::Justification::centredLeft, true);
}

//==================================================================================================
VelloranEditor::VelloranEditor (VelloranProcessor& p)
    : juce::AudioProcessorEditor (p), processor (p)
{
    // Set on the editor and inherited by content and everything in it. The destructor has to take
    // it off again.
    setLookAndFeel (&lookAndFeel);
    // Everything visible is a child of content, so a single transform in resized() scales
    // controls, views and ground alike.
    addAndMakeVisible (content);

    websiteButton.setURL (juce::URL (websiteUrl));
    websiteButton.setTooltip (websiteDomain);
    websiteButton.setTitle ("Tamsor Soft Website");
    content.addAndMakeVisible (websiteButton);

    copyButton.setButtonText (copyText);
    copyButton.setTooltip (text ("Kopiert die erkannten Akkorde als Text, z. B. \"| G | D | Em | C |\", in die "
                                 "Zwischenablage."));
    copyButton.onClick = [this] { copyProgression(); };
    content.addAndMakeVisible (copyButton);

    clearButton.setButtonText (clearText);
    clearButton.setTooltip (text ("Leert den Akkordverlauf, z. B. vor einem neuen Song."));
    clearButton.onClick = [this] { clearHistory(); };
    content.addAndMakeVisible (clearButton);

    content.addAndMakeVisible (chordCard);
    content.addAndMakeVisible (gripView);
    content.addAndMakeVisible (circleView);
    content.addAndMakeVisible (noteStrip);
    content.addAndMakeVisible (timelineView);

    // paintGround() draws the frames and headings from this list, so a view missing here would
    // have no card behind it.
    content.cardsOnGround = { { &chordCard, ChordCard::title },
                              { &gripView, GripView::title },
                              { &circleView, CircleView::title },
                              { &noteStrip, NoteStrip::title },
                              { &timelineView, TimelineView::title } };
    for (View* view : views())
    {
        // Tells the view that its card is already in the ground. Its cache fetches that ground
        // through content at the scale it is painted at.
        view->cardOnGround = true;
        // The view owns its cache.
        view->setCachedComponentImage (
            new FrameCache (*view, [this] (float scale) { return content.surfacesAt (scale); }));
    }

    // Captions of the choices are set in capitals, those of the knobs below as the parameter is
    // named.
    for (size_t i = 0; i < choices.size(); ++i)
        setupChoice (choices[i], kChoiceTexts[i].id, params::name (kChoiceTexts[i].id).toUpperCase(),
                     text (kChoiceTexts[i].tooltip));

    for (size_t i = 0; i < knobs.size(); ++i)
        setupKnob (knobs[i], kKnobTexts[i].id, params::name (kKnobTexts[i].id), text (kKnobTexts[i].tooltip));

    // Passes the look on to content and all its children. It follows both setup loops because it
    // reaches just the components added by then.
    content.sendLookAndFeelChange();

    setResizable (true, true);
    setResizeLimits (kMinWidth, kMinHeight, kMaxWidth, kMaxHeight);
    // resized() takes its scale from the width alone, which fits the height only as long as this
    // ratio holds.
    getConstrainer()->setFixedAspectRatio ((double) kDesignWidth / (double) kDesignHeight);
    // This calls resized(), which places the controls and resets the caches, so it comes after all
    // of them have been set up.
    setSize (kDesignWidth, kDesignHeight);

    // Fills the views before the first paint, which would otherwise show an empty display until
    // the timer fires.
    tick();
    startTimerHz (kRefreshHz);
}

VelloranEditor::~VelloranEditor()
{
    // The look is a member and is destroyed before the Component base class, which must not be
    // left pointing at it.
    setLookAndFeel (nullptr);
}

void VelloranEditor::setupChoice (Choice& choice, const char* parameterId, const juce::String& caption,
                                  const juce::String& tooltip)
{
    // The items have to be in the box before the attachment is made, because the attachment
    // selects the parameter's current value at once. Ids start at 1 since a ComboBox reserves 0
    // for "nothing selected".
    if (auto* parameter = processor.parameters.getParameter (parameterId))
        choice.box.addItemList (parameter->getAllValueStrings(), 1);

    choice.box.setTooltip (tooltip);
    content.addAndMakeVisible (choice.box);

    choice.label.setText (caption, juce::dontSendNotification);
    choice.label.setColour (juce::Label::textColourId, tamsor::mutedText);
    content.addAndMakeVisible (choice.label);

    choice.attachment = std::make_unique<juce::AudioProcessorValueTreeState::ComboBoxAttachment> (
        processor.parameters, parameterId, choice.box);
}

void VelloranEditor::setupKnob (Knob& knob, const char* parameterId, const juce::String& caption,
                                const juce::String& tooltip)
{
    knob.slider.setSliderStyle (juce::Slider::RotaryVerticalDrag);
    // The false makes the value box editable, so a value can be typed as well as dragged.
    knob.slider.setTextBoxStyle (juce::Slider::TextBoxBelow, false, kValueBoxWidth, kValueBoxHeight);
    knob.slider.setTooltip (tooltip);
    knob.slider.setRotaryParameters (kRotaryStart, kRotaryEnd, true);
    content.addAndMakeVisible (knob.slider);

    knob.label.setText (caption, juce::dontSendNotification);
    knob.label.setJustificationType (juce::Justification::centred);
    content.addAndMakeVisible (knob.label);

    // The attachment brings the range, the text conversion and the current value from the
    // parameter, which is why none of them is set here.
    knob.attachment = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (
        processor.parameters, parameterId, knob.slider);
}

void VelloranEditor::paint (juce::Graphics&)
{
    // Everything is painted by content.
}

void VelloranEditor::resized()
{
    // Content keeps its design size whatever the window's size. In a window twice as wide as the
    // design the scale is 2, and the grip view at (494, 112) appears at (988, 224).
    const auto scale = (float) getWidth() / (float) kDesignWidth;
    content.setBounds (0, 0, kDesignWidth, kDesignHeight);
    content.setTransform (juce::AffineTransform::scale (scale));

    websiteButton.setBounds (kWebsiteArea);
    copyButton.setBounds (kCopyButtonArea);
    clearButton.setBounds (kClearButtonArea);
    chordCard.setBounds (kChordCardArea);
    gripView.setBounds (kGripViewArea);
    circleView.setBounds (kCircleViewArea);
    noteStrip.setBounds (kNoteStripArea);
    timelineView.setBounds (kTimelineArea);

    content.analysisArea = kAnalysisArea;
    content.fineArea = kFineArea;
    // The ground is drawn from the areas and view positions set above, so it is invalidated after
    // them, and the frames built over the old ground are dropped next.
    content.invalidateGround();

    for (const auto* view : views())
        if (auto* cache = FrameCache::of (*view))
            cache->forget();

    for (size_t i = 0; i < choices.size(); ++i)
    {
        const auto box = kChoiceBoxes[i];
        choices[i].box.setBounds (box);
        choices[i].label.setBounds (box.getX() - 4, box.getY() - kCaptionRise, box.getWidth() + 8, kCaptionHeight);
    }

    // For four knobs this is (370 - 16) / 4 = 88, so the columns start at 714, 802, 890 and 978.
    // Caption (x + 8, 88 wide) and slider (x + 16, 72 wide) share the centre x + 52.
    const auto columnWidth = (kFineArea.getWidth() - 16) / (int) knobs.size();

    for (size_t i = 0; i < knobs.size(); ++i)
    {
        const auto x = kFineArea.getX() + (int) i * columnWidth;
        knobs[i].label.setBounds (x + 8, kKnobCaptionY, columnWidth, kKnobCaptionHeight);
        knobs[i].slider.setBounds (x + 16, kKnobY, columnWidth - 16, kKnobHeight);
    }
}

//==================================================================================================
void VelloranEditor::timerCallback()
{
    tick();
}

void VelloranEditor::onVBlank()
{
    // Timer and blanks would each wake the message thread: once blanks arrive they alone tick.
    if (isTimerRunning())
        stopTimer();

    // Blanks can come more often than the views need repainting, so the schedule lets through just
    // those that fall on a tick.
    if (schedule.due (juce::Time::getMillisecondCounterHiRes()))
        tick();
}

// Answers whether this blank should tick, and moves the schedule on when it says yes, so it may be
// asked once per blank. With a period of 33.3 ms and blanks every 16.7 ms, every second blank
// ticks.
bool TickSchedule::due (double nowMs) noexcept
{
    // A blank this close before the due time is the nearest one to it.
    constexpr double slackMs = 3.0;

    // With the next tick due at 33.3, a blank at 31 passes (34 is not below 33.3) and one at 16.7
    // does not.
    if (nowMs + slackMs < nextMs)
        return false;

    // On schedule, so that the ticks keep their rate on average; after a stall of more than a
    // period the schedule starts again from now rather than catching up with a burst.
    nextMs = (nextMs < nowMs - periodMs ? nowMs : nextMs) + periodMs;
    // For a period of 33.3 and a tick due at 100: a blank at 110 sets the next to 133.3, not
    // 143.3, so the delay isn't carried along; a blank at 200 is over a period late and sets it to
    // 233.3.
    return true;
}

void VelloranEditor::tick()
{
    DisplaySnapshot snapshot;
    // The lock is held for one struct copy and released before anything is shown, so that whoever
    // publishes a snapshot waits as briefly as possible.
    processor.snapshotLock.enter();
    snapshot = processor.publishedSnapshot;
    processor.snapshotLock.exit();
    displayState.snapshot = snapshot;

    displayState.segments = processor.getSegments();

    // Read once per tick, so that the notation, capo, hint and knob state below all stem from the
    // same settings.
    const auto settings = processor.currentSettings();
    displayState.notation = settings.notation;
    displayState.slash = settings.showsSlashChords();
    displayState.capo = settings.capo;

    // Every view takes its data the same way and repaints on every tick (their animations
    // step once per paint).
    chordCard.show (displayState);
    chordCard.repaint();
    gripView.show (displayState);
    gripView.repaint();
    circleView.show (displayState);
    circleView.repaint();
    noteStrip.show (displayState);
    noteStrip.repaint();
    timelineView.show (displayState);
    timelineView.repaint();

    // Counts down from the click and restores the caption on the tick that reaches zero; at rest
    // it stays at 0. Another click in between starts the count again.
    if (copyFeedbackTicks > 0 && --copyFeedbackTicks == 0)
        copyButton.setButtonText (copyText);

    knobs[referencePitchKnob].slider.setEnabled (settings.tuning == chord::TuningMode::fixedReference);

    const auto newHint = statusHint (displayState);

    // Repainting content covers the whole window, so it is done just when the text differs, not on
    // every tick.
    if (newHint != content.hint)
    {
        content.hint = newHint;
        content.repaint();
    }
}

// The capo hint goes first: with a capo at 2 and a weak signal the text is "Kapodaster im 2.
// Bund...". Without a capo, a level of -60 dB below the gate gives the second hint, and the idle
// level of -120 dB gives none.
juce::String VelloranEditor::statusHint (const DisplayState& state)
{
    if (state.capo >= 1)
        return "Kapodaster im " + juce::String (state.capo) + ". Bund: Griffbild zeigt die gegriffene Form";

    if (! state.snapshot.aboveGate && state.snapshot.levelDb > kSilentLevelDb)
        return text ("Signal unter der Schwelle – lauter spielen oder Schwelle senken");

    return {};
}

//==================================================================================================
void VelloranEditor::copyProgression()
{
    // Fetched afresh rather than taken from displayState, so a chord added since the last tick is
    // copied too.
    const auto segments = processor.getSegments();
    const auto progression = progressionText (segments, processor.currentSettings().notation);

    juce::SystemClipboard::copyTextToClipboard (juce::String::fromUTF8 (progression.c_str()));
    copyButton.setButtonText (progression.empty() ? nothingCopiedText : copiedText);
    copyFeedbackTicks = kCopyFeedbackTicks;
}

void VelloranEditor::clearHistory()
{
    // Only the request is made here; displayState keeps its segments until a tick fetches the
    // history again.
    processor.requestHistoryClear();
}
