#include "OutputFile.h"

#include <filesystem>
#include <system_error>

#include "CommandFailure.h"
#include "platform/Files.h"

namespace shadelift::cli {

namespace fs = std::filesystem;

bool sameFile(const std::string& a, const std::string& b) {
    std::error_code error;
    if (fs::equivalent(a, b, error)) return true;
    const fs::path first = fs::weakly_canonical(a, error);
    if (error) return false;
    return first == fs::weakly_canonical(b, error) && !error;
}

void checkNotAFolder(const std::string& target) {
    std::error_code error;
    if (fs::is_directory(target, error)) throw fileFailure(target, "is a folder; give an output file name");
}

OutputFile::OutputFile(const std::string& target, const std::string& input, bool overwrite)
    : target_(target), overwrite_(overwrite) {
    if (sameFile(target, input)) throw fileFailure(target, "is the input; choose another output file");
    checkNotAFolder(target);
    std::error_code error;
    if (fs::exists(target, error) && !overwrite) throw fileFailure(target, "exists; add --overwrite to replace it");
    const fs::path path(target);
    try {
        temporary_ = platform::createUniqueFile(path.parent_path().string(), ".shadelift-", path.extension().string());
    } catch (const std::system_error& failure) {
        throw fileFailure(target, "cannot be written: " + failure.code().message());
    }
}

OutputFile::~OutputFile() {
    if (committed_) return;
    std::error_code ignored;
    fs::remove(temporary_, ignored);
}

void OutputFile::commit() {
    try {
        platform::renameFile(temporary_, target_, overwrite_);
        committed_ = true;
    } catch (const std::system_error& failure) {
        throw fileFailure(target_, "cannot be written: " + failure.code().message());
    }
}

}  // namespace shadelift::cli
