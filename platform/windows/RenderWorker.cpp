/*
 * Starts each render task on a separate thread; the returned future waits for it.
 */
#include "platform/RenderWorker.h"

namespace platform {

std::future<void> startRenderTask(std::function<void()> task) {
    return std::async(std::launch::async, std::move(task));
}

}  // namespace platform
