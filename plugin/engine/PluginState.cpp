/*
 * Holds process-wide front-end state: a module handle stored atomically and one render mutex
 * created on first use.
 */
#include "PluginState.h"

#include <atomic>

namespace shadelift {

namespace {
std::atomic<platform::ModuleHandle> recordedModule{nullptr};
}

void recordModuleHandle(platform::ModuleHandle module) { recordedModule.store(module); }

platform::ModuleHandle moduleHandle() { return recordedModule.load(); }

std::mutex& renderLock() {
    static std::mutex lock;
    return lock;
}

}  // namespace shadelift
