# libFuzzer builds (clang, a separate build tree): every file is instrumented for coverage. The
# fuzz targets themselves are in tests/fuzz.
option(VELLORAN_FUZZ "Instrument everything for libFuzzer and build the fuzz targets" OFF)
if(VELLORAN_FUZZ)
    add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer -g)
    add_link_options(-fsanitize=address,undefined)
endif()
