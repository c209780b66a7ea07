#pragma once
// Progress on the user's error stream: frames done of all, frames per second
// and the time left. A terminal gets one bar redrawn in place; anything else
// gets plain lines, one per hundredth of the work.

#include <chrono>

namespace shadelift::cli {

class Progress {
public:
    Progress(int total, bool quiet);
    Progress(const Progress&) = delete;
    Progress& operator=(const Progress&) = delete;
    ~Progress();  // ends the bar's line

    void frameDone();

private:
    void show();

    int total_;
    int done_ = 0;
    bool quiet_;
    bool terminal_;
    int shownHundredths_ = -1;
    std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

}  // namespace shadelift::cli
