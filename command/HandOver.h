#pragma once
// A bounded queue that hands items from one thread to another. The bound keeps
// memory flat however long the job: a producer that runs ahead waits. Closing
// wakes every waiter: put refuses from then on, take drains what is left.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>

namespace shadelift::cli {

template <typename Item>
class HandOver {
public:
    explicit HandOver(size_t capacity) : capacity_(capacity) {}
    HandOver(const HandOver&) = delete;
    HandOver& operator=(const HandOver&) = delete;

    // Waits while full; false, and the item dropped, once closed.
    bool put(Item item) {
        std::unique_lock lock(lock_);
        changed_.wait(lock, [this] { return closed_ || items_.size() < capacity_; });
        if (closed_) return false;
        items_.push_back(std::move(item));
        changed_.notify_all();
        return true;
    }

    // Waits while empty and open; nothing once closed and drained.
    std::optional<Item> take() {
        std::unique_lock lock(lock_);
        changed_.wait(lock, [this] { return closed_ || !items_.empty(); });
        if (items_.empty()) return std::nullopt;
        Item item = std::move(items_.front());
        items_.pop_front();
        changed_.notify_all();
        return item;
    }

    void close() {
        std::lock_guard lock(lock_);
        closed_ = true;
        changed_.notify_all();
    }

private:
    const size_t capacity_;
    std::mutex lock_;
    std::condition_variable changed_;
    std::deque<Item> items_;
    bool closed_ = false;
};

}  // namespace shadelift::cli
