#pragma once

#include <string>

namespace analyze
{
/** The chord as a Harte label the way mir_eval reads it: "N" for no chord, otherwise
    "Root:quality" with the root spelled C, C#, D, Eb, E, F, F#, G, Ab, A, Bb, B and, when the
    bass is a chord tone other than the root, "/degree" (C/E gives "C:maj/3").

    The bass rule is the one of chord::symbol, so a label and the symbol written next to it
    never disagree about the inversion. */
std::string harteLabel (int chord, int bass);
} // namespace analyze
