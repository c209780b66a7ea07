#pragma once
// Holds the next pixel iteration at its start until the test lets it go, so
// that a test can act while a render is known to be in progress.

#include <condition_variable>
#include <mutex>

namespace standin {

class IterateGate {
public:
    void hold();            // the next iteration stops at its start
    void waitUntilHeld();   // returns once an iteration is stopped
    void release();         // lets it go on
    void pass();            // called by each iteration

private:
    std::mutex lock_;
    std::condition_variable changed_;
    bool armed_ = false;
    bool held_ = false;
    bool released_ = false;
};

}  // namespace standin
