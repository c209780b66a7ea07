#pragma once
// Progress on the user's error stream: frames (or files) done of all, how many
// a second, against real time, the time taken and the time left. A terminal
// gets one bar redrawn in place; anything else gets plain lines: the first at
// once, then one every few seconds, and the last.

#include <chrono>
#include <string>

namespace shadelift::cli {

class Progress {
public:
    enum class Unit { frames, files };

    // `mediaRate`: the video's frames a second, for the speed against real time; 0 for none.
    Progress(int total, bool quiet, Unit unit = Unit::frames, double mediaRate = 0);
    Progress(const Progress&) = delete;
    Progress& operator=(const Progress&) = delete;
    ~Progress();  // ends the bar's line

    void frameDone();
    // A line for the user between the bar's redrawings, even when quiet.
    void tell(const std::string& line);
    // The closing line, unless quiet: `done` ("wrote out.mp4: 250 frames"), the time it took and how fast.
    void finish(const std::string& done);

private:
    using Clock = std::chrono::steady_clock;
    void show();
    // Frames (or files) a second since the first was done, which start-up slowed; 0 until known.
    double rate() const;

    int total_;
    Unit unit_;
    double mediaRate_;
    int done_ = 0;
    bool quiet_;
    bool terminal_;
    bool barShown_ = false;  // on the terminal's last line
    bool toldSinceShown_ = false;
    Clock::time_point start_ = Clock::now();
    Clock::time_point firstDone_;
    Clock::time_point lastShown_;
};

}  // namespace shadelift::cli
