/*
 * Counts finished frames or files and reports them on the user's stream. frameDone() records each
 * one, raises the total if the count passes it, and decides whether to redraw; show() builds the
 * numbers and draws either a bar or a plain line. tell() writes a line over the bar and makes the
 * next frameDone() redraw. finish() writes the closing line through tell().
 */
#include "Progress.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "platform/StandardStreams.h"

namespace shadelift::cli {

namespace {

constexpr int barWidth = 24;
// Plain lines come this far apart, so that a log holds a few lines a minute.
constexpr std::chrono::seconds lineInterval{5};

std::string duration(double seconds) {
    // Negative times are clamped to 0 and rounded: 3725 s gives "1:02:05", and 125 s gives "2:05".
    const long whole = std::lround(std::max(seconds, 0.0));
    char text[32];
    if (whole >= 3600)
        std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", whole / 3600, whole / 60 % 60, whole % 60);
    else
        std::snprintf(text, sizeof text, "%ld:%02ld", whole / 60, whole % 60);
    return text;
}

std::string number(const char* format, double value) {
    char text[32];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

}  // namespace

Progress::Progress(int total, bool quiet, Unit unit, double mediaRate)
    : total_(std::max(total, 1)),
      unit_(unit),
      mediaRate_(mediaRate),
      quiet_(quiet),
      terminal_(!quiet && platform::userStreamIsTerminal()) {}

Progress::~Progress() {
    // Ends the bar's line, so later output starts on a fresh line.
    if (barShown_) platform::writeToUser("\n");
}

double Progress::rate() const {
    const double seconds = std::chrono::duration<double>(lastShown_ - firstDone_).count();
    // Timed from the first finished item, so start-up is left out: 11 done, 5 s between the first
    // and the last shown, gives 10 / 5 = 2 a second.
    return done_ > 1 && seconds > 0 ? (done_ - 1) / seconds : 0.0;
}

void Progress::frameDone() {
    const Clock::time_point now = Clock::now();
    if (++done_ == 1) firstDone_ = now;
    // More done than expected raises the total, so the bar never overfills.
    total_ = std::max(total_, done_);
    if (quiet_) return;
    // Off a terminal, a line is written for the first item, for the last, after a tell(), or once
    // the interval has passed.
    if (!terminal_ && done_ != 1 && done_ != total_ && !toldSinceShown_ && now - lastShown_ < lineInterval) return;
    lastShown_ = now;
    toldSinceShown_ = false;
    show();
}

void Progress::tell(const std::string& line) {
    // Over the bar, which the next file draws again below the line.
    platform::writeToUser((barShown_ ? "\r\x1b[K" : "") + line + "\n");
    barShown_ = false;
    toldSinceShown_ = true;
}

void Progress::show() {
    const bool frames = unit_ == Unit::frames;
    const double elapsed = std::chrono::duration<double>(lastShown_ - start_).count();
    std::string numbers = std::to_string(done_) + "/" + std::to_string(total_) + (frames ? " frames" : " files");
    if (const double perSecond = rate(); perSecond > 0) {
        numbers += ", " + number("%.1f", perSecond) + (frames ? " fps" : " files/s");
        if (mediaRate_ > 0) numbers += ", " + number("%.2f", perSecond / mediaRate_) + "x real time";
        numbers += ", " + duration(elapsed) + " elapsed";
        // For example, 100 total, 40 done at 2 a second gives 60 / 2 = 30 s, shown as "0:30 left".
        if (done_ < total_) numbers += ", " + duration((total_ - done_) / perSecond) + " left";
    } else {
        numbers += ", " + duration(elapsed) + " elapsed";
    }
    if (!terminal_) {
        platform::writeToUser("shadelift: " + numbers + "\n");
        return;
    }
    barShown_ = true;
    // For example, 10 of 40 done fills 24 * 10 / 40 = 6 cells.
    const int filled = barWidth * done_ / total_;
    // Erases what a longer previous line left behind.
    platform::writeToUser("\r[" + std::string(filled, '#') + std::string(barWidth - filled, '.') + "] " + numbers +
                          "\x1b[K");
}

void Progress::finish(const std::string& done) {
    if (quiet_) return;
    const double elapsed = std::chrono::duration<double>(Clock::now() - start_).count();
    std::string line = done + " in " + duration(elapsed);
    // Unlike rate(), this averages over all the time since construction, start-up included.
    if (elapsed > 0 && done_ > 1) {
        line += " (" + number("%.1f", done_ / elapsed) + (unit_ == Unit::frames ? " fps" : " files/s");
        if (mediaRate_ > 0) line += ", " + number("%.2f", done_ / elapsed / mediaRate_) + "x real time";
        line += ")";
    }
    tell("shadelift: " + line);
}

}  // namespace shadelift::cli
