// Writes each input libFuzzer hands it into the folder SHADELIFT_FUZZ_MUTATIONS
// names, as <prefix>-<number>, and looks at nothing else. Its coverage is the
// same for every input, so nothing it sees steers libFuzzer: from one seed
// file, a seed number and a run count, libFuzzer's mutator makes the same
// inputs on every machine, which scripts/fuzz.sh then runs through a target.

#include <cstdio>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const char* const folder = std::getenv("SHADELIFT_FUZZ_MUTATIONS");
    static const char* const prefix = std::getenv("SHADELIFT_FUZZ_MUTATIONS_PREFIX");
    static unsigned number = 0;
    if (!folder || !prefix) std::abort();
    const std::string path = std::string(folder) + "/" + prefix + "-" + std::to_string(number++);
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file || std::fwrite(data, 1, size, file) != size || std::fclose(file) != 0) std::abort();
    return 0;
}
