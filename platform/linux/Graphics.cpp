// This platform has neither Direct3D 12 nor DirectML: no adapter is listed and
// no DirectML device is made, which leaves the runner on its CPU configuration.

#include "platform/Graphics.h"

#include <iostream>

namespace platform {

DirectMlLoad loadDirectMl(const std::string&) { return {true, {}, {}}; }

void unloadDirectMl(DirectMlLibrary& library) { library = {}; }

std::optional<std::vector<std::wstring>> graphicsAdapterDescriptions() { return std::vector<std::wstring>{}; }

GpuDevices::~GpuDevices() = default;

long createGpuDevices(const DirectMlLibrary&, GpuDevices&) {
    // No adapter accepts a device, and the default adapter does not exist either.
    std::cerr << "Failed to create D3D12 device." << std::endl;
    constexpr long notImplemented = static_cast<long>(0x80004001L);
    return notImplemented;
}

DirectMlAppendFunction directMlAppendFunction(const void*) { return nullptr; }

}  // namespace platform
