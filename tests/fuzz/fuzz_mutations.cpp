// Writes each input libFuzzer hands it into the folder SHADELIFT_FUZZ_MUTATIONS
// names, as <prefix>-<number>, and looks at nothing else. Its coverage is the
// same for every input (the path is formatted by the C library, which is not
// instrumented), so nothing it sees steers libFuzzer and its corpus stays the
// one seed: from a seed file, a seed number and a run count, libFuzzer's
// mutator makes the same inputs on every machine, which scripts/fuzz.sh then
// runs through a target.

#include <cstdint>
#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const char* const folder = std::getenv("SHADELIFT_FUZZ_MUTATIONS");
    static const char* const prefix = std::getenv("SHADELIFT_FUZZ_MUTATIONS_PREFIX");
    static unsigned long number = 0;
    if (!folder || !prefix) std::abort();
    char path[4096];
    if (std::snprintf(path, sizeof path, "%s/%s-%lu", folder, prefix, number++) >= static_cast<int>(sizeof path))
        std::abort();
    std::FILE* file = std::fopen(path, "wb");
    if (!file || std::fwrite(data, 1, size, file) != size || std::fclose(file) != 0) std::abort();
    return 0;
}
