// DXGI lists the adapters, Direct3D 12 makes the device and its queue, and
// DirectML, loaded from the backend's folder, makes the machine-learning device.

#include "platform/Graphics.h"

#include <windows.h>
#include <d3d12.h>
#include <dxgi1_4.h>

#include <iostream>
#include <utility>

#include "AdapterList.h"
#include "DirectMl.h"
#include "platform/Library.h"

namespace platform {

namespace {

// One COM reference, released when it goes.
template <typename Interface>
class Reference {
public:
    Reference() = default;
    Reference(const Reference&) = delete;
    Reference& operator=(const Reference&) = delete;
    ~Reference() { reset(); }
    Interface* get() const { return pointer_; }
    Interface* operator->() const { return pointer_; }
    // Releases any interface it holds before handing its slot to a creating call, so a Reference
    // reused in a loop never keeps the previous interface alive.
    void** out() {
        reset();
        return reinterpret_cast<void**>(&pointer_);
    }
    // Gives up ownership without releasing; the caller now owns that reference.
    Interface* release() { return std::exchange(pointer_, nullptr); }
    void reset() {
        // Clears the pointer before calling Release, so a second reset or the destructor cannot
        // release the same object again.
        if (pointer_) std::exchange(pointer_, nullptr)->Release();
    }

private:
    Interface* pointer_ = nullptr;
};

// Releases an interface stored untyped, through the given type, and nulls the slot, so a second
// call does nothing.
template <typename Interface>
void releaseReference(void*& reference) {
    if (reference) static_cast<Interface*>(std::exchange(reference, nullptr))->Release();
}

}  // namespace

// Loads DirectML from the given folder and looks up DMLCreateDevice. ok is set only when both
// steps succeed. Otherwise error carries the system's message, and a library lacking the function
// is unloaded again.
DirectMlLoad loadDirectMl(const std::string& folder) {
    DirectMlLoad load;
    load.library.module = loadLibrary(folder + pathSeparator + directMlFileName);
    if (!load.library.module) {
        load.error = "Library loading failed, OS reports: " + lastSystemErrorText();
        return load;
    }
    load.library.createDevice = findSymbol(load.library.module, "DMLCreateDevice");
    if (!load.library.createDevice) {
        load.error = "Retrieving the functionpointer failed, OS reports: " + lastSystemErrorText();
        unloadDirectMl(load.library);
        return load;
    }
    load.ok = true;
    return load;
}

void unloadDirectMl(DirectMlLibrary& library) {
    // Resetting the whole library afterwards clears the function pointer as well, so nothing
    // refers into the unloaded module.
    unloadLibrary(library.module);
    library = {};
}

// Returns no value only when no DXGI factory can be made. Otherwise it lists every adapter DXGI
// enumerates, with none filtered out.
std::optional<std::vector<std::wstring>> graphicsAdapterDescriptions() {
    Reference<IDXGIFactory1> factory;
    if (FAILED(CreateDXGIFactory1(__uuidof(IDXGIFactory1), factory.out()))) return std::nullopt;
    return listAdapters([&](UINT index, std::wstring& text) {
        Reference<IDXGIAdapter1> adapter;
        // The list ends with DXGI_ERROR_NOT_FOUND; any other failure ends it too.
        if (FAILED(factory->EnumAdapters1(index, reinterpret_cast<IDXGIAdapter1**>(adapter.out()))))
            return AdapterRead::end;
        DXGI_ADAPTER_DESC1 description{};
        if (FAILED(adapter->GetDesc1(&description))) return AdapterRead::unreadable;
        text = description.Description;
        return AdapterRead::described;
    });
}

// Releases in reverse order of creation: the DirectML device, then the queue, then the Direct3D 12
// device they were made from.
GpuDevices::~GpuDevices() {
    releaseReference<IUnknown>(dmlDevice);
    releaseReference<ID3D12CommandQueue>(commandQueue);
    releaseReference<ID3D12Device1>(d3d12Device);
}

// Returns an HRESULT. Whatever was created before a failure stays in devices for the destructor to
// release.
long createGpuDevices(const DirectMlLibrary& directMl, GpuDevices& devices) {
    // The first hardware adapter that accepts a feature level 12.0 device;
    // without a factory, or when none does, the system's default adapter.
    Reference<IDXGIFactory4> factory;
    Reference<IDXGIAdapter1> adapter;
    Reference<ID3D12Device1> device;
    HRESULT result = CreateDXGIFactory1(__uuidof(IDXGIFactory4), factory.out());
    if (SUCCEEDED(result)) {
        // Each round, adapter.out() releases the previous adapter; the loop stops when enumeration
        // fails, which normally happens past the last adapter.
        for (UINT index = 0;
             SUCCEEDED(factory->EnumAdapters1(index, reinterpret_cast<IDXGIAdapter1**>(adapter.out())));
             ++index) {
            DXGI_ADAPTER_DESC1 description{};
            // Software adapters, and adapters that cannot describe themselves, are skipped here.
            if (FAILED(adapter->GetDesc1(&description)) ||
                (description.Flags & DXGI_ADAPTER_FLAG_SOFTWARE))
                continue;
            result = D3D12CreateDevice(adapter.get(), D3D_FEATURE_LEVEL_12_0, __uuidof(ID3D12Device1), device.out());
            if (SUCCEEDED(result)) {
                std::cout << "D3D12 device created successfully." << std::endl;
                break;
            }
        }
    }
    // Also reached when no factory could be made; with no adapter given, Direct3D 12 uses the
    // system's default.
    if (!device.get()) {
        result = D3D12CreateDevice(nullptr, D3D_FEATURE_LEVEL_12_0, __uuidof(ID3D12Device1), device.out());
        if (FAILED(result)) {
            std::cerr << "Failed to create D3D12 device." << std::endl;
            return result;
        }
    }
    // From here devices owns the Direct3D 12 device, so a later failure still leaves it for the
    // destructor to release.
    devices.d3d12Device = device.release();
    auto* d3d12Device = static_cast<ID3D12Device1*>(devices.d3d12Device);

    D3D12_COMMAND_QUEUE_DESC queueDescription{};
    queueDescription.Type = D3D12_COMMAND_LIST_TYPE_DIRECT;
    // A direct queue accepts every type of command list.
    result = d3d12Device->CreateCommandQueue(&queueDescription, __uuidof(ID3D12CommandQueue), &devices.commandQueue);
    if (FAILED(result)) {
        // The slot is cleared so the destructor never releases whatever a failed call may have
        // left in it.
        devices.commandQueue = nullptr;
        std::cerr << "Failed to create command queue." << std::endl;
        return result;
    }

    auto createDevice = reinterpret_cast<DmlCreateDeviceFunction>(directMl.createDevice);
    // A library that never loaded has a null function, reported as E_POINTER.
    if (!createDevice) {
        std::cerr << "Failed to create DML device." << std::endl;
        return E_POINTER;
    }
    // The DirectML device is made on the same Direct3D 12 device as the queue.
    result = createDevice(d3d12Device, dmlCreateDeviceFlagNone, iidDmlDevice, &devices.dmlDevice);
    if (FAILED(result)) {
        devices.dmlDevice = nullptr;
        std::cerr << "Failed to create DML device." << std::endl;
    }
    return result;
}

// Returns the second table entry, the variant taking a DirectML device and a command queue, or
// null when no table is given.
DirectMlAppendFunction directMlAppendFunction(const void* dmlApi) {
    const auto* api = static_cast<const OrtDmlApiHead*>(dmlApi);
    return api ? api->SessionOptionsAppendExecutionProvider_DML1 : nullptr;
}

}  // namespace platform
