# JUCE arrangement: every JUCE module is compiled exactly once, into the static library
# velloran_juce, which links the modules PRIVATE and re-exports only their include directories
# and compile definitions. The plug-in, the tests, the benchmarks and the tools all link this
# one library, so they share one copy of the framework: no duplicate JUCE symbols between
# targets, no one-definition-rule surprises and no second compile of the slowest files.
# The plug-in format wrappers (VST3, LV2, Standalone) are compiled by juce_add_plugin's own
# targets from the wrapper sources only. The real-host test needs different module options
# (plug-in hosting switched on), so it compiles its own private copy of JUCE.
set(VELLORAN_JUCE_DEFINITIONS
    JUCE_WEB_BROWSER=0
    JUCE_USE_CURL=0
    JUCE_VST3_CAN_REPLACE_VST2=0
    JUCE_DISPLAY_SPLASH_SCREEN=0
    JUCE_REPORT_APP_USAGE=0
    JUCE_USE_FLAC=1
    JUCE_USE_OGGVORBIS=1
    JUCE_USE_MP3AUDIOFORMAT=1
    JUCE_MODAL_LOOPS_PERMITTED=0
    # JACK (and PipeWire's JACK service) for the standalone app: libjack is loaded at run
    # time, so the app still starts where it is missing. The client name is fixed so that
    # saved patchbay connections find the app again.
    JUCE_JACK=1
    JUCE_JACK_CLIENT_NAME="Velloran"
    JUCE_STRICT_REFCOUNTEDPOINTER=1
    JUCE_SILENCE_XCODE_15_LINKER_WARNING=1)

pkg_check_modules(VELLORAN_CODECS REQUIRED IMPORTED_TARGET flac vorbis vorbisenc vorbisfile ogg)

add_library(velloran_juce STATIC)
target_link_libraries(velloran_juce
    PRIVATE
        juce::juce_audio_utils
        juce::juce_audio_formats
        juce::juce_dsp
        juce::juce_recommended_config_flags
        juce::juce_recommended_warning_flags
    PUBLIC
        juce::pkgconfig_JUCE_IMG_LINUX_DEPS
        PkgConfig::VELLORAN_CODECS)
target_compile_definitions(velloran_juce PUBLIC ${VELLORAN_JUCE_DEFINITIONS})
set(velloran_juce_modules juce_audio_utils juce_audio_formats juce_dsp juce_audio_processors
    juce_audio_devices juce_audio_basics juce_gui_extra juce_gui_basics juce_graphics
    juce_events juce_data_structures juce_core)
foreach(module IN LISTS velloran_juce_modules)
    target_include_directories(velloran_juce INTERFACE
        $<TARGET_PROPERTY:${module},INTERFACE_INCLUDE_DIRECTORIES>)
    target_compile_definitions(velloran_juce INTERFACE
        $<TARGET_PROPERTY:${module},INTERFACE_COMPILE_DEFINITIONS>)
endforeach()
set_target_properties(velloran_juce PROPERTIES VISIBILITY_INLINES_HIDDEN TRUE)
