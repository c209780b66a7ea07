/*
 * Each output goes through a temporary file. The constructor checks the target: it must not be the
 * input, must not be a folder, and must not already exist unless overwriting is allowed. It then
 * creates a uniquely named temporary that carries the target's extension, beside the target, or in
 * the temporary folder for the standard output. Callers write to temporary(), then call commit(),
 * which renames the file onto the target or moves it to the standard output. The destructor
 * deletes the temporary whenever commit() never got to mark it committed.
 */
#include "OutputFile.h"

#include <filesystem>
#include <system_error>

#include "CommandFailure.h"
#include "DiagnosticsLog.h"
#include "Options.h"
#include "platform/Files.h"
#include "platform/StandardStreams.h"

namespace shadelift::cli {

namespace fs = std::filesystem;

std::string formatFileName(const std::string& target) {
    // For "png:-" the last two characters ":-" are cut off, which gives "-.png".
    return isStandardStream(target) ? "-." + target.substr(0, target.size() - 2) : target;
}

bool sameFile(const std::string& a, const std::string& b) {
    std::error_code error;
    // equivalent() fails when either path does not exist yet, so spellings of a new target such as
    // "./a.png" and "a.png" are compared as canonical paths instead.
    if (fs::equivalent(a, b, error)) return true;
    const fs::path first = fs::weakly_canonical(a, error);
    if (error) return false;
    // An error in canonicalising the second path counts as a different file.
    return first == fs::weakly_canonical(b, error) && !error;
}

void checkNotAFolder(const std::string& target) {
    std::error_code error;
    if (fs::is_directory(target, error)) throw fileFailure(target, "is a folder; give an output file name");
}

void makeFolder(const std::string& folder) {
    std::error_code error;
    // The error is kept only for the message: the folder test decides, so a folder that already
    // exists passes.
    fs::create_directories(folder, error);
    if (!fs::is_directory(folder)) throw fileFailure(folder, "cannot be made a folder: " + error.message());
}

OutputFile::OutputFile(const std::string& target, const std::string& input, bool overwrite)
    : target_(target), overwrite_(overwrite) {
    if (isStandardStream(target)) {
        try {
            temporary_ = platform::createUniqueFile(temporaryFolder(), ".shadelift-",
                                                    fs::path(formatFileName(target)).extension().string());
        } catch (const std::system_error& failure) {
            throw CommandFailure("the standard output cannot be written by way of a temporary file: " +
                                 failure.code().message());
        }
        return;
    }
    if (sameFile(target, input)) throw fileFailure(target, "is the input; choose another output file");
    checkNotAFolder(target);
    std::error_code error;
    // A status that cannot be read counts as no existing file.
    if (fs::exists(target, error) && !overwrite) throw fileFailure(target, "exists; add --overwrite to replace it");
    const fs::path path(target);
    try {
        // In the target's own folder, so the final rename does not move the file into another
        // folder.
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
    if (isStandardStream(target_)) {
        // Marked before the move, so the destructor never deletes the temporary, whatever the move
        // did with it.
        committed_ = true;
        try {
            platform::moveToStandardOutput(temporary_);
        } catch (const std::runtime_error& failure) {
            throw CommandFailure(failure.what());
        }
        return;
    }
    try {
        platform::renameFile(temporary_, target_, overwrite_);
        // Set only after the rename succeeds, so a failed rename leaves the temporary for the
        // destructor to remove.
        committed_ = true;
    } catch (const std::system_error& failure) {
        throw fileFailure(target_, "cannot be written: " + failure.code().message());
    }
}

}  // namespace shadelift::cli
