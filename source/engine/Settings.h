#pragma once

#include "theory/Chords.h"

/* The user's settings as the engine, the window and the tools read them: one typed value per
   parameter. Each choice's enumerators are in the order of its items, so enumerator n is item n.
   params::decodeSettings (the plug-in's Parameters.h) is the one place that makes them from parameter
   values; the defaults here are the parameters' defaults. */

namespace chord
{
/** "Instrument": selects the overtone models and the power-chord preference. */
enum class Instrument : int
{
    acousticGuitar,    ///< "Akustikgitarre"
    cleanElectric,     ///< "E-Gitarre clean"
    distortedElectric, ///< "E-Gitarre verzerrt"
    otherInstrument    ///< "Anderes Instrument"
};

/** "Akkordvorrat": the highest quality tier recognised is the enumerator's value + 1. */
enum class Vocabulary : int
{
    basic,    ///< "Einfach (Dur, Moll, 5)"
    standard, ///< "Standard (+ 7, maj7, sus, dim, 6)"
    extended  ///< "Erweitert (+ 9, m7b5, dim7 …)"
};

/** "Reaktion": the analysis frame length. */
enum class Speed : int
{
    precise, ///< "Präzise": the long frame
    fast     ///< "Schnell": half of it
};

/** "Umkehrungen": whether a chord tone in the bass is shown as a slash chord. */
enum class SlashChords : int
{
    rootOnly, ///< "Ohne Basston"
    withBass  ///< "Mit Basston (C/E)"
};

/** "MIDI-Ausgabe". */
enum class MidiMode : int
{
    off,        ///< "Aus"
    wholeChord, ///< "Akkord"
    bassOnly    ///< "Nur Basston"
};

/** "Stimmung": the tuning offset measured from the signal or taken from the reference pitch. */
enum class TuningMode : int
{
    automatic,     ///< "Automatisch"
    fixedReference ///< "Kammerton fest"
};

/** All settings ("Notation" is chord::Notation, theory/Chords.h). A plain struct, copied whole. */
struct Settings
{
    Instrument instrument = Instrument::acousticGuitar;
    Vocabulary vocabulary = Vocabulary::standard;
    Speed speed = Speed::precise;
    Notation notation = German;
    SlashChords slash = SlashChords::withBass;
    MidiMode midiMode = MidiMode::off;
    TuningMode tuning = TuningMode::automatic;
    float smoothing = 0.5f;     ///< "Glättung" as a fraction, 0..1
    float gateDb = -55.0f;      ///< "Schwelle" in dB
    float referenceHz = 440.0f; ///< "Kammerton" in Hz, used with TuningMode::fixedReference
    int capo = 0;               ///< "Kapodaster" fret, 0 = none

    bool isFast() const noexcept { return speed == Speed::fast; }
    bool showsSlashChords() const noexcept { return slash == SlashChords::withBass; }
    bool tunesAutomatically() const noexcept { return tuning == TuningMode::automatic; }
};

} // namespace chord
