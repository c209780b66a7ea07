/*
 * Splits an inclusive index range into contiguous chunks, at most one per usable processor. All
 * chunks but the last run on new threads and the last on the calling thread, then every thread is
 * joined and the first exception any chunk threw is rethrown. The shorter overload asks for the
 * processor count once and passes it to the longer one, which does the work.
 */
#include "ParallelFor.h"

#include <algorithm>
#include <cstdint>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/Processors.h"

namespace synaplex {

bool parallelFor(bool parallel, int first, int last, const std::function<void(int, int)>& op) {
    // Asked once: the processors the process may run on, not the machine's.
    static const unsigned processors = platform::usableProcessorCount();
    return parallelFor(parallel, first, last, op, processors);
}

bool parallelFor(bool parallel, int first, int last, const std::function<void(int, int)>& op,
                 unsigned processors) {
    if (last < first) return false;
    if (!parallel) {
        op(first, last);
        return true;
    }

    // Counted in 64 bits, so first = INT_MIN and last = INT_MAX give 2^32 instead of overflowing
    // int.
    const int64_t count = int64_t{last} - first + 1;
    // An unknown processor count (0) falls back to 2 threads, and there are never more threads
    // than indices.
    const int64_t threads = std::min<int64_t>(count, processors ? processors : 2);
    // For 10 indices on 4 processors: chunk = 3, chunks = 4, covering offsets 0–2, 3–5, 6–8 and 9
    // from first.
    const int64_t chunk = (count + threads - 1) / threads;
    // Rounding the chunk up can leave the last threads nothing to do; only
    // non-empty chunks run, so op never sees begin > end.
    const int64_t chunks = (count + chunk - 1) / chunk;
    const auto chunkBegin = [&](int64_t i) { return static_cast<int>(first + i * chunk); };
    const auto chunkEnd = [&](int64_t i) {
        // Clamped to last, so a final short chunk does not run past the range.
        return static_cast<int>(std::min<int64_t>(last, first + (i + 1) * chunk - 1));
    };

    std::mutex errorLock;
    std::exception_ptr firstError;
    const auto runChunk = [&](int begin, int end) {
        try {
            op(begin, end);
        } catch (...) {
            std::lock_guard lock(errorLock);
            // Only the first exception is kept; the lock is needed because chunks finish
            // concurrently.
            if (!firstError) firstError = std::current_exception();
        }
    };

    std::vector<std::thread> workers;
    workers.reserve(static_cast<size_t>(chunks - 1));
    const auto joinWorkers = [&] {
        for (std::thread& worker : workers) worker.join();
    };
    try {
        for (int64_t i = 0; i + 1 < chunks; ++i) workers.emplace_back(runChunk, chunkBegin(i), chunkEnd(i));
    } catch (const std::system_error&) {
        // Threads already started are joined before throwing, since destroying a joinable
        // std::thread calls std::terminate.
        joinWorkers();
        throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again),
                                "parallelFor cannot start a thread");
    }
    // The caller runs the final chunk itself, so chunks - 1 threads are started, and none for a
    // single chunk.
    runChunk(chunkBegin(chunks - 1), last);
    joinWorkers();

    // Rethrown only after every thread has joined, so nothing op captured is used after this
    // returns.
    if (firstError) std::rethrow_exception(firstError);
    return true;
}

}  // namespace synaplex
