#pragma once
// The host's suites for one command: each acquired from the basic suite on
// first use and all released, by the same name and version, when the access
// closes, also when an exception passes.

#include <cstdint>
#include <vector>

#include "HostError.h"
#include "platform/EffectHost.h"

namespace shadelift {

class SuiteAccess {
public:
    explicit SuiteAccess(const host::InData& inData);
    SuiteAccess(const SuiteAccess&) = delete;
    SuiteAccess& operator=(const SuiteAccess&) = delete;
    ~SuiteAccess();

    // The suite; one that the host does not provide raises HostError 516.
    template <typename Suite>
    const Suite& get() {
        const Suite* suite = nullptr;
        if (tryGet(suite) != host::noError)
            throw HostError(host::badCallbackParameter, std::string("the host provides no ") + Suite::name);
        return *suite;
    }

    // The host's result of acquiring the suite; `suite` is set when it is 0.
    template <typename Suite>
    host::ErrorCode tryGet(const Suite*& suite) {
        const void* found = nullptr;
        const host::ErrorCode error = acquire(Suite::name, Suite::version, found);
        suite = static_cast<const Suite*>(found);
        return error;
    }

private:
    struct Acquired {
        const char* name;
        int32_t version;
        const void* suite;
    };
    host::ErrorCode acquire(const char* name, int32_t version, const void*& suite);

    const host::BasicSuite& basicSuite_;
    std::vector<Acquired> acquired_;
};

}  // namespace shadelift
