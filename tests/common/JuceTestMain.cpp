#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

// Tests that build processors or components need the framework's message manager to exist.
int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    ::testing::InitGoogleTest (&argc, argv);
    return RUN_ALL_TESTS();
}
