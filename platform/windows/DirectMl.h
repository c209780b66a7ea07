#pragma once
// The few DirectML and ONNX Runtime DirectML-provider declarations this layer
// uses, declared from their published interfaces (no SDK header ships them here).

#include <windows.h>

struct OrtSessionOptions;
struct OrtStatus;

namespace platform {

// Deployed beside the backend, which loads it from there.
constexpr const char* directMlFileName = "DirectML.dll";

// DMLCreateDevice(Direct3D 12 device, DML_CREATE_DEVICE_FLAGS, interface id, out interface).
using DmlCreateDeviceFunction = HRESULT(WINAPI*)(IUnknown* d3d12Device, UINT flags, REFIID interfaceId,
                                                 void** device);
constexpr UINT dmlCreateDeviceFlagNone = 0;

// IDMLDevice {6dbd6437-96fd-423f-a98c-ae5e7c2a573f}.
constexpr GUID iidDmlDevice = {0x6dbd6437, 0x96fd, 0x423f, {0xa9, 0x8c, 0xae, 0x5e, 0x7c, 0x2a, 0x57, 0x3f}};

// The first entries of ONNX Runtime's DirectML provider table (OrtDmlApi), in order.
struct OrtDmlApiHead {
    OrtStatus* (*SessionOptionsAppendExecutionProvider_DML)(OrtSessionOptions* options, int deviceId);
    OrtStatus* (*SessionOptionsAppendExecutionProvider_DML1)(OrtSessionOptions* options, void* dmlDevice,
                                                                   void* commandQueue);
};

}  // namespace platform
