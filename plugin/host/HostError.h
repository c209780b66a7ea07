#pragma once
// The error-code exception: a host error code travelling up to the entry
// point, which hands the code to the host.

#include <stdexcept>
#include <string>

#include "platform/EffectHost.h"

namespace shadelift {

class HostError : public std::runtime_error {
public:
    HostError(host::ErrorCode code, const std::string& what) : std::runtime_error(what), code_(code) {}
    host::ErrorCode code() const { return code_; }

private:
    host::ErrorCode code_;
};

// The record behind `pointer`; a host that passed none gets badCallbackParameter.
template <typename Record>
Record& required(Record* pointer, const char* what) {
    if (!pointer) throw HostError(host::badCallbackParameter, std::string("the host passed no ") + what);
    return *pointer;
}

}  // namespace shadelift
