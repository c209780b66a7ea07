#pragma once
// The worker that runs each frame's render task while the host's thread waits
// for it. On Linux one thread that lives as long as the plug-in: the C
// library keeps what a thread frees in that thread's own heap, so a thread a
// frame would leave each render's memory behind in a heap no later render
// uses. On Windows a thread a task, joined by its future: a thread of the
// system's pool could still be in the plug-in's code when the host unloads it.

#include <functional>
#include <future>

namespace platform {

// Starts `task`; its future holds the end of the task, or what it threw.
std::future<void> startRenderTask(std::function<void()> task);

}  // namespace platform
