#include "Progress.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "platform/StandardStreams.h"

namespace shadelift::cli {

namespace {

constexpr int barWidth = 30;

std::string duration(double seconds) {
    const long whole = std::lround(std::max(seconds, 0.0));
    char text[32];
    if (whole >= 3600)
        std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", whole / 3600, whole / 60 % 60, whole % 60);
    else
        std::snprintf(text, sizeof text, "%ld:%02ld", whole / 60, whole % 60);
    return text;
}

}  // namespace

Progress::Progress(int total, bool quiet, Unit unit)
    : total_(std::max(total, 1)), unit_(unit), quiet_(quiet), terminal_(!quiet && platform::userStreamIsTerminal()) {}

Progress::~Progress() {
    if (terminal_ && done_ > 0) platform::writeToUser("\n");
}

void Progress::frameDone() {
    ++done_;
    total_ = std::max(total_, done_);
    if (quiet_) return;
    const int hundredths = static_cast<int>(100LL * done_ / total_);
    if (!terminal_ && hundredths == shownHundredths_ && done_ != 1) return;
    shownHundredths_ = hundredths;
    show();
}

void Progress::tell(const std::string& line) {
    // Over the bar, which the next file draws again below the line.
    platform::writeToUser((terminal_ && done_ > 0 ? "\r\x1b[K" : "") + line + "\n");
}

void Progress::show() {
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    const double rate = seconds > 0 ? done_ / seconds : 0.0;
    char numbers[96];
    const bool frames = unit_ == Unit::frames;
    std::snprintf(numbers, sizeof numbers, "%d/%d %s, %.1f %s, %s left", done_, total_, frames ? "frames" : "files",
                  rate, frames ? "fps" : "files/s", duration(rate > 0 ? (total_ - done_) / rate : 0.0).c_str());
    if (!terminal_) {
        platform::writeToUser("shadelift: " + std::string(numbers) + "\n");
        return;
    }
    const int filled = barWidth * done_ / total_;
    // Erases what a longer previous line left behind.
    platform::writeToUser("\r[" + std::string(filled, '#') + std::string(barWidth - filled, '.') + "] " + numbers +
                          "\x1b[K");
}

}  // namespace shadelift::cli
