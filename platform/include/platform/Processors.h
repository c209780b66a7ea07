#pragma once
// How many processors this process may run on: its affinity, which a user or a
// cluster narrows (taskset, Slurm, a job object), not the machine's count.

namespace platform {

// The processors in the process's affinity, at least 1. Threads sized from it
// never outnumber the cores they can run on.
unsigned usableProcessorCount() noexcept;

}  // namespace platform
