// The C library's allocator wrapped for vireo-bench: every block allocated and freed through
// malloc and its siblings (operator new included) is counted, so that a benchmark can read the
// bytes in use and their peak over a stretch of work (see heap_tracker.hpp). A block counts
// what it takes of the heap: its usable size and the allocator's size word before it.
#include "heap_tracker.hpp"

#include <malloc.h>

#include <atomic>
#include <cstddef>

extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* block, size_t size);
void* __libc_memalign(size_t alignment, size_t size);
void __libc_free(void* block);
}

namespace {

std::atomic<long long> s_inUse{0};
std::atomic<long long> s_peak{0};

long long taken(void* block) { return static_cast<long long>(malloc_usable_size(block) + sizeof(size_t)); }

void counted(void* block) {
    if (block == nullptr) return;
    const long long size = taken(block);
    const long long now = s_inUse.fetch_add(size, std::memory_order_relaxed) + size;
    long long peak = s_peak.load(std::memory_order_relaxed);
    while (now > peak && !s_peak.compare_exchange_weak(peak, now, std::memory_order_relaxed)) {
    }
}

void uncounted(void* block) {
    if (block != nullptr) s_inUse.fetch_sub(taken(block), std::memory_order_relaxed);
}

}  // namespace

extern "C" {

void* malloc(size_t size) {
    void* block = __libc_malloc(size);
    counted(block);
    return block;
}

void* calloc(size_t count, size_t size) {
    void* block = __libc_calloc(count, size);
    counted(block);
    return block;
}

void* realloc(void* block, size_t size) {
    uncounted(block);
    void* moved = __libc_realloc(block, size);
    // A failed realloc leaves the block where it was.
    counted(moved != nullptr || size == 0 ? moved : block);
    return moved;
}

void free(void* block) {
    uncounted(block);
    __libc_free(block);
}

void* memalign(size_t alignment, size_t size) {
    void* block = __libc_memalign(alignment, size);
    counted(block);
    return block;
}

void* aligned_alloc(size_t alignment, size_t size) { return memalign(alignment, size); }

int posix_memalign(void** out, size_t alignment, size_t size) {
    void* block = memalign(alignment, size);
    if (block == nullptr) return 12;  // ENOMEM
    *out = block;
    return 0;
}

}  // extern "C"

namespace vireo::bench {

long long heapInUse() { return s_inUse.load(std::memory_order_relaxed); }

long long heapPeak() { return s_peak.load(std::memory_order_relaxed); }

void resetHeapPeak() { s_peak.store(s_inUse.load(std::memory_order_relaxed), std::memory_order_relaxed); }

}  // namespace vireo::bench
