// Replaces the malloc family and global operator new/delete for the test binary. Every call
// forwards to glibc; calls on a thread inside a RealtimeScope are counted. Outside such
// scopes the hook only costs one thread-local read, so other tests are unaffected.
#include "support/alloc_hook.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstdlib>
#include <new>

extern "C" {
void* __libc_malloc(std::size_t);
void* __libc_calloc(std::size_t, std::size_t);
void* __libc_realloc(void*, std::size_t);
void* __libc_memalign(std::size_t, std::size_t);
void __libc_free(void*);
}

namespace {

__attribute__((tls_model("initial-exec"))) thread_local int rt_depth = 0;
std::atomic<std::uint64_t> g_allocs{0};
std::atomic<std::uint64_t> g_frees{0};

// TESSAPHON_ALLOC_TRAP=1 raises SIGUSR1 at every counted call: run under a debugger that
// stops on it (handle SIGUSR1 stop nopass) to see where the audio path allocates.
bool trap_enabled() noexcept {
    static const bool on = [] { const char* v = std::getenv("TESSAPHON_ALLOC_TRAP"); return v != nullptr && v[0] == '1'; }();
    return on;
}

inline void count_alloc() noexcept {
    if (rt_depth > 0) {
        g_allocs.fetch_add(1, std::memory_order_relaxed);
        if (trap_enabled()) raise(SIGUSR1);
    }
}
inline void count_free(void* p) noexcept {
    if (p != nullptr && rt_depth > 0) g_frees.fetch_add(1, std::memory_order_relaxed);
}

}  // namespace

namespace tessaphon::test {

AllocCounts alloc_counts() noexcept {
    return {g_allocs.load(std::memory_order_relaxed), g_frees.load(std::memory_order_relaxed)};
}
void reset_alloc_counts() noexcept {
    g_allocs.store(0, std::memory_order_relaxed);
    g_frees.store(0, std::memory_order_relaxed);
}
RealtimeScope::RealtimeScope() noexcept { ++rt_depth; }
RealtimeScope::~RealtimeScope() { --rt_depth; }

}  // namespace tessaphon::test

extern "C" {

void* malloc(std::size_t n) {
    count_alloc();
    return __libc_malloc(n);
}
void* calloc(std::size_t a, std::size_t b) {
    count_alloc();
    return __libc_calloc(a, b);
}
void* realloc(void* p, std::size_t n) {
    count_alloc();
    count_free(p);
    return __libc_realloc(p, n);
}
void free(void* p) {
    count_free(p);
    __libc_free(p);
}
void* memalign(std::size_t align, std::size_t n) {
    count_alloc();
    return __libc_memalign(align, n);
}
void* aligned_alloc(std::size_t align, std::size_t n) {
    count_alloc();
    return __libc_memalign(align, n);
}
int posix_memalign(void** out, std::size_t align, std::size_t n) {
    count_alloc();
    if (align < sizeof(void*) || (align & (align - 1)) != 0) return EINVAL;
    void* p = __libc_memalign(align, n);
    if (p == nullptr) return ENOMEM;
    *out = p;
    return 0;
}

}  // extern "C"

// operator new/delete go through the hooked malloc/free above, so they are counted there.
void* operator new(std::size_t n) {
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t n) { return operator new(n); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept { return std::malloc(n ? n : 1); }
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept { return std::malloc(n ? n : 1); }
namespace {
// posix_memalign wants at least pointer alignment; operator new may be asked for less
// (std::pmr hands its alignment straight through).
std::size_t memalign_arg(std::align_val_t a) noexcept {
    return std::max(static_cast<std::size_t>(a), sizeof(void*));
}
}  // namespace

void* operator new(std::size_t n, std::align_val_t a) {
    void* p = nullptr;
    if (posix_memalign(&p, memalign_arg(a), n ? n : 1) != 0) throw std::bad_alloc();
    return p;
}
void* operator new[](std::size_t n, std::align_val_t a) { return operator new(n, a); }
void* operator new(std::size_t n, std::align_val_t a, const std::nothrow_t&) noexcept {
    void* p = nullptr;
    return posix_memalign(&p, memalign_arg(a), n ? n : 1) == 0 ? p : nullptr;
}
void* operator new[](std::size_t n, std::align_val_t a, const std::nothrow_t& t) noexcept { return operator new(n, a, t); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
