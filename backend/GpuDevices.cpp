// The runner's view of the machine's graphics adapters.

#include <cstring>
#include <iostream>
#include <new>

#include "ModelLogicONNX.h"
#include "platform/Graphics.h"
#include "platform/Text.h"

namespace synaplex {

std::string ModelLogicONNX::describeEngine(int32_t* adapterCount) {
    // Without a count pointer no adapter is listed; every path returns the engine name "ONNX".
    if (!adapterCount) return "ONNX";
    const auto adapters = platform::graphicsAdapterDescriptions();
    // A failed adapter listing counts as a runner error and reports zero adapters.
    if (!adapters) {
        std::cerr << "Failed to create DXGI Factory!" << std::endl;
        *adapterCount = 0;
        ++errorCount;
        return "ONNX";
    }
    std::cout << "Available GPUs:" << std::endl;
    for (size_t i = 0; i < adapters->size(); ++i)
        platform::writeWideLine(L"   GPU " + std::to_wstring(i) + L": " + (*adapters)[i]);
    *adapterCount = static_cast<int32_t>(adapters->size());
    return "ONNX";
}

char* ModelLogicONNX::getDeviceName(int32_t adapterIndex) {
    // The adapters are listed afresh on each call, so the index refers to the current list.
    const auto adapters = platform::graphicsAdapterDescriptions();
    if (!adapters) {
        std::cerr << "Failed to create DXGI Factory!" << std::endl;
        return nullptr;
    }
    if (adapterIndex < 0 || static_cast<size_t>(adapterIndex) >= adapters->size()) return nullptr;
    const std::wstring& description = (*adapters)[adapterIndex];
    platform::writeWideLine(L"GPU " + std::to_wstring(adapterIndex) + L": " + description);
    const std::string utf8 = platform::toUtf8(description);
    // nothrow new gives null on short memory; the copy includes the terminator, and the caller
    // frees the array with delete[].
    char* name = new (std::nothrow) char[utf8.size() + 1];
    if (name) std::memcpy(name, utf8.c_str(), utf8.size() + 1);
    return name;
}

}  // namespace synaplex
