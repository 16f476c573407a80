// The heap vireo-bench's process holds, counted by the allocator wrapper of heap_tracker.cpp.
#pragma once

namespace vireo::bench {

/// Bytes of the blocks allocated and not freed yet.
long long heapInUse();
/// The most heapInUse has been since the last resetHeapPeak.
long long heapPeak();
void resetHeapPeak();

}  // namespace vireo::bench
