// Test-only allocation hook: counts heap calls made on a thread while it is marked real-time.
#pragma once

#include <cstdint>

namespace tessaphon::test {

struct AllocCounts {
    std::uint64_t allocs = 0;  // malloc, calloc, realloc, aligned forms, operator new
    std::uint64_t frees = 0;   // free of a non-null pointer, realloc that moves, operator delete
};

// Counts since the last reset, over every thread's real-time sections.
AllocCounts alloc_counts() noexcept;
void reset_alloc_counts() noexcept;

// Marks the current thread real-time for its lifetime (nests).
class RealtimeScope {
public:
    RealtimeScope() noexcept;
    ~RealtimeScope();
    RealtimeScope(const RealtimeScope&) = delete;
    RealtimeScope& operator=(const RealtimeScope&) = delete;
};

}  // namespace tessaphon::test
