/*
 * Writes the chords as a MusicXML lead sheet with a single part: a slash for a beat with a chord,
 * a rest for a beat without, and chord symbols where the chord changes. formatMusicXml takes the
 * detected beats or makes up a regular grid, lets chartBars lay the segments over it, and walks
 * the bars once in order. The chord, key and time signature last shown are carried from bar to bar
 * and decide what has to be written again. MusicXML fixes the order of child elements, so the
 * order of the calls that append them matters.
 */
#include "MusicXmlWriter.h"

#include "Chart.h"

#include <cmath>

namespace analyze
{
namespace
{
/** MusicXML's kind of each chord quality, with the degrees added (positive) or taken away
    (negative) where the format has no kind of its own: add9 is a major chord with a ninth added,
    7sus4 a dominant chord with the fourth for the third. A single note has no kind: "other". */
struct Kind
{
    const char* value;
    // Unused places stay 0, which addHarmony skips.
    int degrees[2] {};
};

// Indexed by chord::quality, so the order must be that of chord::kQualities. An entry too few
// would still compile and leave a null value at the end.
constexpr Kind kKinds[chord::kNumQualities] {
    { "major" }, { "minor" }, { "power" }, { "other" }, { "dominant" }, { "major-seventh" },
    { "minor-seventh" }, { "suspended-fourth" }, { "suspended-second" }, { "diminished" },
    { "augmented" }, { "major-sixth" }, { "minor-sixth" }, { "major", { 9 } }, { "dominant-ninth" },
    { "major-ninth" }, { "minor-ninth" }, { "half-diminished" }, { "diminished-seventh" },
    { "major-minor" }, { "dominant", { 4, -3 } }, { "minor", { 9 } },
};

/** A spelled note name ("F#", "Bb") as a MusicXML step and alter. */
void addStep (juce::XmlElement& parent, const char* prefix, const std::string& name)
{
    // The first character is the step and the rest are accidentals. The name must not be empty, as
    // substr (1) would throw.
    parent.createNewChildElement (juce::String (prefix) + "-step")->addTextElement (name.substr (0, 1));
    int alter = 0;

    // "Bb" gives -1, "F#" gives 1 and "C" gives 0, in which case the alter element is left out.
    for (const char c : name.substr (1))
        alter += c == '#' ? 1 : (c == 'b' ? -1 : 0);

    if (alter != 0)
        parent.createNewChildElement (juce::String (prefix) + "-alter")->addTextElement (juce::String (alter));
}

// The chord must be a real one, because its quality indexes both tables unchecked. The caller
// tests heard() first.
void addHarmony (juce::XmlElement& measure, const ChartChord& c, const chord::Key& key)
{
    const int q = chord::quality (c.chord);
    auto* harmony = measure.createNewChildElement ("harmony");
    harmony->setAttribute ("print-frame", "no");
    addStep (*harmony->createNewChildElement ("root"), "root", chord::spelledName (chord::root (c.chord), key, chord::International));

    // The text is the name Velloran gives the kind, so that the sheet reads as the app does.
    auto* kind = harmony->createNewChildElement ("kind");
    kind->setAttribute ("text", q == chord::kSingleNoteQuality ? juce::String ("(Ton)") : juce::String (chord::kQualities[(size_t) q].suffix));
    // The standard's own value, for programs that interpret the chord; the text attribute only
    // changes what is printed.
    kind->addTextElement (kKinds[q].value);

    // A negative bass means that there is none to name.
    if (c.bass >= 0)
        addStep (*harmony->createNewChildElement ("bass"), "bass", chord::spelledName (c.bass, key, chord::International));

    // For 7sus4 the entries 4 and -3 become "add 4" and "subtract 3": the sign goes into the type,
    // the size into the value.
    for (const int degree : kKinds[q].degrees)
    {
        if (degree == 0)
            continue;

        auto* element = harmony->createNewChildElement ("degree");
        element->createNewChildElement ("degree-value")->addTextElement (juce::String (std::abs (degree)));
        // An added degree counts from the major or perfect interval, so 0 gives a major ninth over
        // a minor chord as well.
        element->createNewChildElement ("degree-alter")->addTextElement ("0");
        element->createNewChildElement ("degree-type")->addTextElement (degree > 0 ? "add" : "subtract");
    }
}

/** One beat: a slash where a chord sounds, a rest where none does. */
void addBeat (juce::XmlElement& measure, bool sounding, int beats = 1)
{
    auto* note = measure.createNewChildElement ("note");

    if (sounding)
    {
        // B4 is the middle line of the staff under the treble clef set in the first bar, so the
        // slashes sit in its centre.
        auto* pitch = note->createNewChildElement ("pitch");
        pitch->createNewChildElement ("step")->addTextElement ("B");
        pitch->createNewChildElement ("octave")->addTextElement ("4");
    }
    else
    {
        auto* rest = note->createNewChildElement ("rest");

        // More than one beat is asked for only when a whole bar is silent, and this marks the rest
        // as filling the measure.
        if (beats > 1)
            rest->setAttribute ("measure", "yes");
    }

    // The first bar sets one division a quarter, so the duration is simply the number of beats.
    note->createNewChildElement ("duration")->addTextElement (juce::String (beats));
    note->createNewChildElement ("voice")->addTextElement ("1");

    // A longer rest gets no type, since a bar of five beats, for example, has no single note
    // value.
    if (beats == 1)
        note->createNewChildElement ("type")->addTextElement ("quarter");

    if (sounding)
    {
        note->createNewChildElement ("stem")->addTextElement ("none");
        note->createNewChildElement ("notehead")->addTextElement ("slash");
    }
}

// The caller owns the returned element until it is added to a parent; the same goes for
// timeElement.
juce::XmlElement* keyElement (const chord::Key& key)
{
    auto* element = new juce::XmlElement ("key");
    // Sharps count up and flats down: G major is 1, F major is -1.
    element->createNewChildElement ("fifths")->addTextElement (juce::String (chord::fifths (key)));
    element->createNewChildElement ("mode")->addTextElement (key.minor ? "minor" : "major");
    return element;
}

juce::XmlElement* timeElement (int beats)
{
    auto* element = new juce::XmlElement ("time");
    element->createNewChildElement ("beats")->addTextElement (juce::String (beats));
    element->createNewChildElement ("beat-type")->addTextElement ("4");
    return element;
}

void addWords (juce::XmlElement& measure, const juce::String& words)
{
    // Goes to the current end of the measure, so it has to be called before the notes it should
    // stand over.
    auto* direction = measure.createNewChildElement ("direction");
    direction->setAttribute ("placement", "above");
    direction->createNewChildElement ("direction-type")->createNewChildElement ("words")->addTextElement (words);
}

// Used for the made-up grid, and for the metronome mark when the grid has no positive tempo.
constexpr double kDefaultTempo = 120.0;
} // namespace

std::string formatMusicXml (const AnalysisResult& result, const juce::String& title, int capo)
{
    const auto segments = contiguousSegments (result.segments, result.duration());
    const bool hasKey = ! result.keys.empty();
    auto keyAt = [&result] (double time) { return result.keyAt (time); };

    // Without beats: bars of four at the default tempo from the start of the file (one bar
    // when nothing is heard).
    auto grid = result.grid;

    if (grid.beats.empty())
    {
        // Half a second a beat: a recording of 7.3 s gets 15 beats, the last bar having only
        // three. The minimum of 1 keeps a very short file from having no beats at all.
        const double period = 60.0 / kDefaultTempo;
        const bool heard = hasKey;
        const int count = heard ? std::max (1, (int) std::ceil (result.duration() / period)) : 4;
        grid.tempo = kDefaultTempo;

        for (int k = 0; k < count; ++k)
            grid.beats.push_back ({ k * period, k / 4 + 1, k % 4 + 1, 4 });
    }

    const auto bars = chartBars (grid, segments, keyAt);

    // The root lives on the stack and owns everything added below it; the pointers returned for
    // its children are only borrowed.
    juce::XmlElement score ("score-partwise");
    score.setAttribute ("version", "3.1");
    score.createNewChildElement ("work")->createNewChildElement ("work-title")->addTextElement (title);
    score.createNewChildElement ("movement-title")->addTextElement (title);
    auto* identification = score.createNewChildElement ("identification");
    identification->createNewChildElement ("encoding")->createNewChildElement ("software")->addTextElement ("Velloran");
    auto* scorePart = score.createNewChildElement ("part-list")->createNewChildElement ("score-part");
    scorePart->setAttribute ("id", "P1");
    scorePart->createNewChildElement ("part-name")->addTextElement ("Gitarre");
    auto* instrument = scorePart->createNewChildElement ("score-instrument");
    instrument->setAttribute ("id", "P1-I1");
    instrument->createNewChildElement ("instrument-name")->addTextElement ("Gitarre");
    auto* part = score.createNewChildElement ("part");
    part->setAttribute ("id", "P1");

    // The chord still sounding at the end of the previous bar. The 0 in shownBeats matches no real
    // bar, so the first one gets its time signature.
    ChartChord carried;
    int shownBeats = 0, number = 0;
    chord::Key shownKey;

    for (size_t b = 0; b < bars.size(); ++b)
    {
        const auto& bar = bars[b];
        const bool first = b == 0;
        auto* measure = part->createNewChildElement ("measure");
        const bool pickup = bar.number == 0;
        // Whole bars are counted here, and bar.number serves only to recognise the pickup, which
        // is measure 0.
        measure->setAttribute ("number", pickup ? 0 : ++number);

        if (pickup)
            measure->setAttribute ("implicit", "yes");

        // The time signature of whole bars: a pickup, and a last bar cut short by the end,
        // keep the one of the bars around them; a bar that restarts early has its own.
        const int length = (int) bar.beats.size();
        const bool last = b + 1 == bars.size();
        // In 4/4, a last bar of three beats keeps 4, while a bar in the middle that restarts after
        // two beats becomes 2/4. A one-beat pickup in 3/4 shows 3.
        const int beats = pickup || (last && length < bar.meter) ? bar.meter : length;
        // Filled in the order the format demands: divisions, key, time, clef. It is attached only
        // if something went in.
        auto* attributes = new juce::XmlElement ("attributes");

        if (first)
            attributes->createNewChildElement ("divisions")->addTextElement ("1");

        if (hasKey && (first || bar.key != shownKey))
            attributes->addChildElement (keyElement (bar.key));

        shownKey = bar.key;

        if (beats != shownBeats)
            attributes->addChildElement (timeElement (beats));

        shownBeats = beats;

        if (first)
        {
            auto* clef = attributes->createNewChildElement ("clef");
            clef->createNewChildElement ("sign")->addTextElement ("G");
            clef->createNewChildElement ("line")->addTextElement ("2");
        }

        // addChildElement takes ownership; an empty element has no owner and must be deleted here.
        if (attributes->getNumChildElements() > 0)
            measure->addChildElement (attributes);
        else
            delete attributes;

        if (first)
        {
            // One tempo for the whole sheet, rounded to a whole number. The metronome element is
            // what is printed, the sound element is what playback follows.
            const int tempo = juce::roundToInt (grid.tempo > 0.0 ? grid.tempo : kDefaultTempo);
            auto* direction = measure->createNewChildElement ("direction");
            direction->setAttribute ("placement", "above");
            auto* metronome = direction->createNewChildElement ("direction-type")->createNewChildElement ("metronome");
            metronome->createNewChildElement ("beat-unit")->addTextElement ("quarter");
            metronome->createNewChildElement ("per-minute")->addTextElement (juce::String (tempo));
            direction->createNewChildElement ("sound")->setAttribute ("tempo", tempo);

            // The capo appears as words only; the chord symbols are not transposed for it.
            if (capo > 0)
                addWords (*measure, "Capo " + juce::String (capo));
        }

        if (bar.silent())
        {
            // A bar of silence is a bar's rest, and no chord goes on after it.
            addBeat (*measure, false, beats);
            carried = {};
            continue;
        }

        // One entry a beat, with the carried chord passed in so that one held over the bar line
        // goes on sounding.
        const auto sounding = bar.sounding (carried);

        for (size_t k = 0; k < sounding.size(); ++k)
        {
            // A symbol is written only on a change: G G C C followed by a bar of C gives symbols
            // on beats 1 and 3 and none in the second bar. The first beat has no neighbour in its
            // own bar, so it is compared with the carried chord, and it gets a symbol in any case
            // at the start of the sheet or after a silent bar. The harmony must precede its note,
            // because it applies to the position reached so far.
            if (sounding[k].heard() && (k == 0 ? sounding[k] != carried || b == 0 || bars[b - 1].silent() : sounding[k] != sounding[k - 1]))
                addHarmony (*measure, sounding[k], bar.key);

            addBeat (*measure, sounding[k].heard());
        }

        // A last bar cut short by the end is filled with rests.
        for (int k = length; k < beats && ! pickup; ++k)
            addBeat (*measure, false);

        // Taken from the real beats, not from the rests added to fill the bar.
        carried = sounding.back();
    }

    juce::XmlElement::TextFormat format;
    format.dtd = "<!DOCTYPE score-partwise PUBLIC \"-//Recordare//DTD MusicXML 3.1 Partwise//EN\" \"http://www.musicxml.org/dtds/partwise.dtd\">";
    format.newLineChars = "\n";
    // Wide enough to keep the attributes of an element on one line.
    format.lineWrapLength = 1000;
    return (score.toString (format) + "\n").toStdString();
}
} // namespace analyze
