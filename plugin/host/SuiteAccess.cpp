/*
 * Keeps a list of the suites acquired through the basic suite, reuses an entry with the same name
 * and version, and releases each one in the destructor.
 */
#include "SuiteAccess.h"

#include <cstring>

namespace shadelift {

SuiteAccess::SuiteAccess(const host::InData& inData) : basicSuite_(required(inData.basicSuite, "basic suite")) {}

SuiteAccess::~SuiteAccess() {
    for (const Acquired& suite : acquired_) basicSuite_.releaseSuite(suite.name, suite.version);
}

host::ErrorCode SuiteAccess::acquire(const char* name, int32_t version, const void*& suite) {
    for (const Acquired& known : acquired_)
        if (known.version == version && std::strcmp(known.name, name) == 0) {
            suite = known.suite;
            return host::noError;
        }
    suite = nullptr;
    // Reserved before acquiring, so that the push_back after a successful acquire cannot throw and
    // leave a suite unreleased.
    acquired_.reserve(acquired_.size() + 1);
    host::ErrorCode error = basicSuite_.acquireSuite(name, version, &suite);
    // A success that yields no suite counts as a failure.
    if (error == host::noError && !suite) error = host::badCallbackParameter;
    if (error != host::noError) {
        suite = nullptr;
        return error;
    }
    acquired_.push_back({name, version, suite});
    return host::noError;
}

}  // namespace shadelift
