/*
 * Splits a printf-style name into its folder, the text before and after the frame number, and the
 * pad width. From these it builds a frame's file name and lists the numbers present in the folder.
 * sequenceFrames then picks the numbers to retouch from that list and refuses a gap.
 */
#include "ImageSequence.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <regex>
#include <set>
#include <system_error>

#include "CommandFailure.h"

namespace shadelift::cli {

namespace fs = std::filesystem;

namespace {

// Beyond it a number no longer fits an int.
constexpr size_t mostDigits = 9;

}  // namespace

std::optional<SequencePattern> SequencePattern::of(const std::string& name) {
    // Matches "%%", "%d", or "%0Nd" with N from 1 to 9.
    static const std::regex field(R"(%%|%(0[1-9])?d)");
    SequencePattern pattern;
    pattern.text_ = name;
    // Text goes into before_ until the number field is met, and into after_ from then on.
    std::string* part = &pattern.before_;
    int fields = 0;
    size_t last = 0;
    for (auto match = std::sregex_iterator(name.begin(), name.end(), field); match != std::sregex_iterator();
         ++match) {
        *part += name.substr(last, match->position() - last);
        last = match->position() + match->length();
        // For "shots/f_%04d%%.exr", before_ ends as "f_", the width as 4, after_ as "%.exr" and
        // folder_ as "shots/".
        if (match->str() == "%%") {
            *part += '%';
            continue;
        }
        if (++fields > 1)
            throw CommandFailure(name + ": holds two frame numbers; a sequence's names hold one, as %04d", exitUsage);
        // The submatch is "0N", so stoi gives N; a plain %d gives 0, no padding.
        pattern.width_ = (*match)[1].matched ? std::stoi((*match)[1].str()) : 0;
        part = &pattern.after_;
    }
    if (fields == 0) return std::nullopt;
    pattern.after_ += name.substr(last);
    // Separators are looked for only before the number, since one after it has already been
    // refused.
    const size_t separator = pattern.before_.find_last_of("/\\");
    if (pattern.after_.find_first_of("/\\") != std::string::npos)
        throw CommandFailure(name + ": the frame number belongs in the file's name, not a folder's", exitUsage);
    if (separator != std::string::npos) {
        pattern.folder_ = pattern.before_.substr(0, separator + 1);
        pattern.before_.erase(0, separator + 1);
    }
    return pattern;
}

std::string SequencePattern::file(int number) const {
    char digits[32];
    // The width is a minimum: with width 4, 7 gives "0007" and 10000 gives "10000".
    std::snprintf(digits, sizeof digits, "%0*d", width_, number);
    return folder_ + before_ + digits + after_;
}

std::vector<int> SequencePattern::numbersFound() const {
    std::vector<int> numbers;
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder_.empty() ? "." : folder_, error)) {
        const std::string name = entry.path().filename().string();
        // A name must be longer than before_ plus after_, which leaves room for at least one
        // digit.
        if (name.size() <= before_.size() + after_.size() || !name.starts_with(before_) || !name.ends_with(after_))
            continue;
        const std::string_view digits =
            std::string_view(name).substr(before_.size(), name.size() - before_.size() - after_.size());
        int number = 0;
        const auto [end, failed] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
        // Rechecking against file() drops names that the pattern would not produce: with %04d,
        // both "f_7.exr" and "f_00007.exr" give 7, but file(7) is "f_0007.exr", so both are
        // skipped.
        if (digits.size() > mostDigits || failed != std::errc() || end != digits.data() + digits.size() ||
            digits[0] == '-' || file(number) != folder_ + name)
            continue;
        numbers.push_back(number);
    }
    if (error) throw fileFailure(folder_.empty() ? "." : folder_, "cannot be read: " + error.message());
    // Directory order is unspecified, so the numbers are sorted.
    std::sort(numbers.begin(), numbers.end());
    return numbers;
}

std::vector<int> sequenceFrames(const SequencePattern& pattern, std::optional<int> startNumber,
                                std::optional<FrameRange> range) {
    const std::vector<int> found = pattern.numbersFound();
    if (found.empty()) throw fileFailure(pattern.text(), "names no files of a sequence");
    const int first = startNumber.value_or(found.front());
    if (found.back() < first)
        throw fileFailure(pattern.text(), "has no frame from --start-number " + std::to_string(first) + "; its last is " +
                                              pattern.file(found.back()));
    // The count runs from first to the highest found and includes missing numbers, which the loop
    // below refuses.
    const int count = found.back() - first + 1;
    int from = first, to = found.back();
    if (range) {
        // The sum is done in 64 bits so that it cannot overflow. For frames 1 to 100, 90:20 is
        // refused and 10:5 gives frames 11 to 15.
        if (int64_t(range->first) + range->count > count)
            throw fileFailure(pattern.text(), "has " + std::to_string(count) + " frames from " + pattern.file(first) +
                                                  "; --frames " + std::to_string(range->first) + ":" +
                                                  std::to_string(range->count) + " goes past the last");
        from = first + range->first;
        to = from + range->count - 1;
    }
    const std::set<int> present(found.begin(), found.end());
    std::vector<int> frames;
    for (int number = from; number <= to; ++number) {
        // The first missing number stops the run, and its file name goes into the failure.
        if (!present.count(number))
            throw fileFailure(pattern.file(number), "no such file: the sequence has a gap between " +
                                                        pattern.file(first) + " and " + pattern.file(found.back()));
        frames.push_back(number);
    }
    return frames;
}

}  // namespace shadelift::cli
