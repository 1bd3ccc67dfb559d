# Sanitizer builds (a separate build tree each): VELLORAN_SANITIZE=thread or address.
set(VELLORAN_SANITIZE "" CACHE STRING "Sanitizer for the whole build: thread, address (with undefined) or empty")
if(VELLORAN_SANITIZE STREQUAL "thread")
    add_compile_options(-fsanitize=thread -g -O1)
    add_link_options(-fsanitize=thread)
elseif(VELLORAN_SANITIZE STREQUAL "address")
    add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer -g -O1)
    add_link_options(-fsanitize=address,undefined)
endif()
