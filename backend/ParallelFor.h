#pragma once
// A row-parallel loop: splits an inclusive index range into contiguous chunks
// and runs one chunk per processor, the last one on the calling thread.

#include <functional>

namespace synaplex {

// Runs op(begin, end) over inclusive chunks covering first ... last. With
// `parallel` false, op(first, last) runs once on the calling thread. Returns
// false (running nothing) when last < first. The first exception of any chunk
// is rethrown after all threads have joined; a thread that cannot be started
// raises std::system_error (resource_unavailable_try_again).
bool parallelFor(bool parallel, int first, int last, const std::function<void(int, int)>& op);

// The same loop for a given number of processors (0 when unknown).
bool parallelFor(bool parallel, int first, int last, const std::function<void(int, int)>& op,
                 unsigned processors);

}  // namespace synaplex
