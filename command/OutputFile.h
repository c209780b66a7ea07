#pragma once
// A file the command writes: first to a temporary file beside the target, which
// takes the target's name only once complete and is removed otherwise. The
// standard output ("FORMAT:-") is written the same way, from a temporary file in
// the temporary folder, copied out once complete.

#include <string>

namespace shadelift::cli {

class OutputFile {
public:
    // Throws CommandFailure when the target is the input, exists without
    // `overwrite`, or its folder cannot take a new file.
    OutputFile(const std::string& target, const std::string& input, bool overwrite);
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    ~OutputFile();  // removes the temporary file unless committed

    const std::string& target() const { return target_; }
    // Where to write; it carries the target's extension, which chooses the format.
    const std::string& temporary() const { return temporary_; }
    void commit();

private:
    std::string target_;
    std::string temporary_;
    bool overwrite_;
    bool committed_ = false;
};

// A file name whose extension is the format of `target`: `target` itself, or
// "-.png" for the standard output "png:-".
std::string formatFileName(const std::string& target);

// Whether two paths name the same file, existing or not.
bool sameFile(const std::string& a, const std::string& b);

// Throws CommandFailure when `target` is an existing folder.
void checkNotAFolder(const std::string& target);

// Throws CommandFailure unless `folder` is a folder or can be made one, with its parents.
void makeFolder(const std::string& folder);

}  // namespace shadelift::cli
