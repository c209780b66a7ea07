/*
 * Holds the one OrtApi table every backend call goes through, turns failed statuses into
 * OrtStatusError and maps exceptions to text. installOrtApi must come first: until then ort()
 * throws std::logic_error, as do check and ignore given a non-null status.
 */
#include "OrtSupport.h"

#include <atomic>
#include <stdexcept>

namespace synaplex {

namespace {
// Atomic, so a table stored on one thread is seen by calls on another.
std::atomic<const OrtApi*> currentApi{nullptr};
}

void installOrtApi(const OrtApi* api) { currentApi.store(api); }

const OrtApi& ort() {
    const OrtApi* api = currentApi.load();
    if (!api) throw std::logic_error("ONNX Runtime API version 21 is not available");
    return *api;
}

void check(OrtStatus* status) {
    if (!status) return;
    const OrtApi& api = ort();
    // The code and message are copied out before the status that holds them is released.
    OrtStatusError error(api.GetErrorCode(status), api.GetErrorMessage(status));
    api.ReleaseStatus(status);
    throw error;
}

void ignore(OrtStatus* status) {
    if (status) ort().ReleaseStatus(status);
}

std::string describeException(const std::exception& error) {
    if (dynamic_cast<const OrtStatusError*>(&error)) return "Unknown exception";
    return error.what();
}

}  // namespace synaplex
