#pragma once

/** Counts heap allocations (malloc, calloc, realloc, every operator new) made by any thread while
    counting is switched on. Linking this replaces the process's allocator entry points, so only
    test executables that check the audio thread link it. Under a sanitizer, which owns the
    allocator itself, counting is unavailable and the counts stay 0. */
namespace alloccount
{
/** False in sanitizer builds, where the hooks are not installed. */
bool available() noexcept;

void start() noexcept;
/** Stops counting and returns the allocations seen since start(). */
long stop() noexcept;
} // namespace alloccount
