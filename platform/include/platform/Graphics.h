#pragma once
// Graphics adapters and the DirectML device: the stand-in for DXGI,
// Direct3D 12 and DirectML. Where these do not exist, the listing reports no
// adapter and no DirectML device is ever made, so inference runs on the CPU.

#include <optional>
#include <string>
#include <vector>

struct OrtSessionOptions;
struct OrtStatus;

namespace platform {

// The DirectML library of the backend's folder and its device factory.
struct DirectMlLibrary {
    void* module = nullptr;
    void* createDevice = nullptr;  // DMLCreateDevice
};

struct DirectMlLoad {
    bool ok = false;  // false: loading the backend must fail, `error` says why
    DirectMlLibrary library;
    std::string error;
};

// Loads DirectML from `folder`. Where the platform has no DirectML, this
// succeeds with an empty library.
DirectMlLoad loadDirectMl(const std::string& folder);
void unloadDirectMl(DirectMlLibrary& library);

// The descriptions of the machine's graphics adapters in enumeration order,
// entry i for the system's adapter i (empty when it cannot be read); nullopt
// when the adapter factory cannot be created.
std::optional<std::vector<std::wstring>> graphicsAdapterDescriptions();

// References for the DirectML execution provider; each may be missing after a failure.
struct GpuDevices {
    void* d3d12Device = nullptr;
    void* commandQueue = nullptr;
    void* dmlDevice = nullptr;
    GpuDevices() = default;
    GpuDevices(const GpuDevices&) = delete;
    GpuDevices& operator=(const GpuDevices&) = delete;
    ~GpuDevices();  // releases what is held
};

// Makes a Direct3D 12 device on the first hardware adapter that accepts one,
// its direct command queue and the DirectML device; returns the last HRESULT.
long createGpuDevices(const DirectMlLibrary& directMl, GpuDevices& devices);

// ONNX Runtime's function that appends its DirectML execution provider with a
// DirectML device and a command queue, taken from the provider table `dmlApi`;
// null when there is no table. Where the platform has no DirectML, always null.
using DirectMlAppendFunction = OrtStatus* (*)(OrtSessionOptions* options, void* dmlDevice, void* commandQueue);
DirectMlAppendFunction directMlAppendFunction(const void* dmlApi);

}  // namespace platform
