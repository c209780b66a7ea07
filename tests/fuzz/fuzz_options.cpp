// The shadelift command's option parser on arbitrary arguments: it either
// returns options within the documented ranges or throws CommandFailure with
// the usage status, and nothing else.

#include <fuzzer/FuzzedDataProvider.h>

#include <string>
#include <vector>

#include "CommandFailure.h"
#include "FuzzCheck.h"
#include "Options.h"

using namespace shadelift::cli;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider input(data, size);
    std::vector<std::string> arguments;
    while (input.remaining_bytes() > 0 && arguments.size() < 16) arguments.push_back(input.ConsumeRandomLengthString(64));
    try {
        const Options options = parseOptions(arguments);
        if (options.help || options.version) return 0;
        FUZZ_CHECK(options.controls.sensitivity >= 0 && options.controls.sensitivity <= 100);
        FUZZ_CHECK(options.controls.warmth >= 0 && options.controls.warmth <= 100);
        FUZZ_CHECK(!options.crf || (*options.crf >= 0 && *options.crf <= 63));
    } catch (const CommandFailure& failure) {
        FUZZ_CHECK(failure.exitStatus() == exitUsage);
    }
    return 0;
}
