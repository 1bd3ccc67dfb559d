/*
 * Puts counting wrappers around malloc, calloc, realloc and operator new, which forward to glibc's
 * __libc_ functions. While a shared atomic flag is up, each call through a wrapper adds one to a
 * shared atomic counter. start() zeroes the counter and raises the flag; stop() lowers it and
 * reads the total.
 */
#include "AllocationCounter.h"

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define VELLORAN_ALLOCATION_HOOKS 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define VELLORAN_ALLOCATION_HOOKS 0
#endif
#endif
#ifndef VELLORAN_ALLOCATION_HOOKS
#define VELLORAN_ALLOCATION_HOOKS 1
#endif

namespace
{
std::atomic<bool> counting { false };
std::atomic<long> allocations { 0 };
} // namespace

namespace alloccount
{
bool available() noexcept { return VELLORAN_ALLOCATION_HOOKS != 0; }

void start() noexcept
{
    // Zeroed before the flag goes up, so the reset cannot wipe out allocations counted after the
    // switch.
    allocations = 0;
    counting = true;
}

long stop() noexcept
{
    counting = false;
    return allocations.load();
}
} // namespace alloccount

#if VELLORAN_ALLOCATION_HOOKS
extern "C" void* __libc_malloc (size_t);
extern "C" void* __libc_calloc (size_t, size_t);
extern "C" void* __libc_realloc (void*, size_t);
extern "C" void* __libc_memalign (size_t, size_t);

namespace
{
// Runs inside malloc itself, so it must do nothing that allocates, or it would call itself without
// end.
inline void noteAllocation() noexcept
{
    if (counting.load (std::memory_order_relaxed))
        allocations.fetch_add (1, std::memory_order_relaxed);
}

void* allocate (size_t size)
{
    noteAllocation();

    // A throwing new may not return null, even for size 0, while malloc may for 0 bytes; hence the
    // raise to 1. Going straight to __libc_malloc also keeps one new from being counted twice,
    // here and in malloc.
    if (void* p = __libc_malloc (size == 0 ? 1 : size))
        return p;

    throw std::bad_alloc();
}

void* allocateAligned (size_t size, std::align_val_t alignment)
{
    noteAllocation();

    if (void* p = __libc_memalign ((size_t) alignment, size == 0 ? 1 : size))
        return p;

    throw std::bad_alloc();
}
} // namespace

extern "C" void* malloc (size_t size)
{
    noteAllocation();
    return __libc_malloc (size);
}

extern "C" void* calloc (size_t n, size_t size)
{
    noteAllocation();
    return __libc_calloc (n, size);
}

extern "C" void* realloc (void* p, size_t size)
{
    noteAllocation();
    return __libc_realloc (p, size);
}

void* operator new (size_t size) { return allocate (size); }
void* operator new[] (size_t size) { return allocate (size); }
void* operator new (size_t size, const std::nothrow_t&) noexcept
{
    noteAllocation();
    return __libc_malloc (size == 0 ? 1 : size);
}
void* operator new[] (size_t size, const std::nothrow_t&) noexcept
{
    noteAllocation();
    return __libc_malloc (size == 0 ? 1 : size);
}
void* operator new (size_t size, std::align_val_t a) { return allocateAligned (size, a); }
void* operator new[] (size_t size, std::align_val_t a) { return allocateAligned (size, a); }
// The blocks of every new above, aligned ones included, come from the C library's allocator, so
// plain free() releases them all.
void operator delete (void* p) noexcept { std::free (p); }
void operator delete[] (void* p) noexcept { std::free (p); }
void operator delete (void* p, size_t) noexcept { std::free (p); }
void operator delete[] (void* p, size_t) noexcept { std::free (p); }
void operator delete (void* p, std::align_val_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::align_val_t) noexcept { std::free (p); }
void operator delete (void* p, size_t, std::align_val_t) noexcept { std::free (p); }
void operator delete[] (void* p, size_t, std::align_val_t) noexcept { std::free (p); }
#endif
