/*
 * Stops one pixel iteration: hold arms the gate, the next pass disarms it, marks itself held and
 * blocks until release, while waitUntilHeld lets the test wait for that moment.
 */
#include "IterateGate.h"

namespace standin {

void IterateGate::hold() {
    std::lock_guard guard(lock_);
    armed_ = true;
    held_ = released_ = false;
}

void IterateGate::waitUntilHeld() {
    std::unique_lock guard(lock_);
    changed_.wait(guard, [this] { return held_; });
}

void IterateGate::release() {
    std::lock_guard guard(lock_);
    released_ = true;
    changed_.notify_all();
}

void IterateGate::pass() {
    std::unique_lock guard(lock_);
    if (!armed_) return;
    armed_ = false;
    held_ = true;
    changed_.notify_all();
    changed_.wait(guard, [this] { return released_; });
}

}  // namespace standin
