# Included from the directory that defines the plug-in (a post-build step must live there).
# Mends the LV2 description the framework's wrapper writes into the bundle (see the comment at the
# top of Lv2Description.cpp). Runs after the wrapper's own step, on every build of the bundle.
add_executable(velloran-lv2-ttl "${CMAKE_CURRENT_LIST_DIR}/Lv2Description.cpp")
# It only reads the processor's parameters: the processor without its window.
target_link_libraries(velloran-lv2-ttl PRIVATE velloran_core velloran_no_editor juce::juce_recommended_config_flags)

add_custom_command(TARGET Velloran_LV2 POST_BUILD
    COMMAND velloran-lv2-ttl "$<TARGET_FILE_DIR:Velloran_LV2>"
    VERBATIM)
