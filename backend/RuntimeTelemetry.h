#pragma once
// ONNX Runtime's own telemetry, which its official builds turn on by default:
// an event queue, a persistent device identifier and uploads to the vendor.
// Nothing about the user's footage or machine may leave it, so it is off.

namespace synaplex {

// The variable ONNX Runtime reads when it makes its first environment.
inline constexpr const char* runtimeTelemetryOptOut = "ORT_DISABLE_TELEMETRY";

// Sets `runtimeTelemetryOptOut` to 1 in the process unless the user has set it
// already, so ONNX Runtime starts no telemetry at all (no device id, no event
// queue, no uploader, no files in the temporary folder). It may change the
// environment, which no other thread may read meanwhile: a program calls it
// before it starts any, so that the backend's own call changes nothing.
void keepRuntimeTelemetryOff();

}  // namespace synaplex
