#pragma once
// ONNX Runtime through its C function table: the table in use, the exception
// that carries a failed status, and owners that release every handle.

#include <onnxruntime_c_api.h>

#include <exception>
#include <memory>
#include <string>

namespace synaplex {

// The API version the backend asks ONNX Runtime for.
constexpr uint32_t ortApiVersion = 21;

// Makes `api` the table through which every call below goes.
void installOrtApi(const OrtApi* api);
// The installed table; throws std::logic_error when there is none.
const OrtApi& ort();

// A failed ONNX Runtime status. The text lives in this class, not in the
// std::exception base, which reports failures as "Unknown exception".
class OrtStatusError : public std::exception {
public:
    OrtStatusError(OrtErrorCode code, std::string message) : code_(code), message_(std::move(message)) {}
    const char* what() const noexcept override { return message_.c_str(); }
    OrtErrorCode code() const { return code_; }

private:
    OrtErrorCode code_;
    std::string message_;
};

// Throws OrtStatusError for a failed status; releases the status either way.
void check(OrtStatus* status);
// Releases a status whose outcome does not matter.
void ignore(OrtStatus* status);

// The text an exception holds in its standard base: "Unknown exception" for
// ONNX Runtime failures, what() for everything else.
std::string describeException(const std::exception& error);

template <typename Handle>
struct OrtRelease;

#define SYNAPLEX_ORT_RELEASE(Handle)                                                  \
    template <>                                                                       \
    struct OrtRelease<Ort##Handle> {                                                  \
        void operator()(Ort##Handle* handle) const noexcept { ort().Release##Handle(handle); } \
    };
SYNAPLEX_ORT_RELEASE(Env)
SYNAPLEX_ORT_RELEASE(SessionOptions)
SYNAPLEX_ORT_RELEASE(Session)
SYNAPLEX_ORT_RELEASE(Value)
SYNAPLEX_ORT_RELEASE(MemoryInfo)
SYNAPLEX_ORT_RELEASE(TypeInfo)
SYNAPLEX_ORT_RELEASE(TensorTypeAndShapeInfo)
SYNAPLEX_ORT_RELEASE(ArenaCfg)
#undef SYNAPLEX_ORT_RELEASE

// Sole owner of an ONNX Runtime handle.
template <typename Handle>
using OrtOwner = std::unique_ptr<Handle, OrtRelease<Handle>>;

// Runs an ONNX Runtime call that creates a handle and takes ownership of it.
template <typename Handle, typename Create>
OrtOwner<Handle> makeOwned(Create&& create) {
    Handle* handle = nullptr;
    check(create(&handle));
    return OrtOwner<Handle>(handle);
}

}  // namespace synaplex
