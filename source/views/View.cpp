/*
 * The card comes first, so the contents are drawn over it.
 */
#include "views/View.h"

#include "views/Heading.h"

void View::paintFrame (juce::Graphics& g)
{
    if (! cardOnGround)
        paintCard (g, cardTitle, getLocalBounds().toFloat());

    paintContents (g);
}
