#pragma once
// Progress on the user's error stream: frames (or files) done of all, how many
// a second and the time left. A terminal gets one bar redrawn in place; anything else
// gets plain lines, one per hundredth of the work.

#include <chrono>
#include <string>

namespace shadelift::cli {

class Progress {
public:
    enum class Unit { frames, files };

    Progress(int total, bool quiet, Unit unit = Unit::frames);
    Progress(const Progress&) = delete;
    Progress& operator=(const Progress&) = delete;
    ~Progress();  // ends the bar's line

    void frameDone();
    // A line for the user between the bar's redrawings, even when quiet.
    void tell(const std::string& line);

private:
    void show();

    int total_;
    Unit unit_;
    int done_ = 0;
    bool quiet_;
    bool terminal_;
    int shownHundredths_ = -1;
    std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

}  // namespace shadelift::cli
