#pragma once
// Counts every operator new of a benchmark program, so that a run can show its hot
// path does not allocate. Each benchmark is its own program: include this header
// from its one source file only.

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>

namespace jh::bench {
inline std::atomic<std::size_t> allocations{0};
}  // namespace jh::bench

// GCC pairs the malloc inside these replacements with the free in the matching
// delete and warns about a mismatch that is not there.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) {
    jh::bench::allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
    jh::bench::allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop
