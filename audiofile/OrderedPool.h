#pragma once

#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

// Parts of a file worked on by a few threads at once and handed back in the order they came,
// with no more than a few in flight, so memory stays bounded however long the file.
namespace audiofile {

template <typename Part> class OrderedPool {
public:
    using Work = std::function<void(Part&)>;
    using Take = std::function<void(Part&)>;

    // `threads` 0: one per core. `work` runs on the pool's threads and may throw; the exception
    // comes out of push() or finish() when that part's turn comes.
    OrderedPool(unsigned threads, Work work) : work_(std::move(work)) {
        if (threads == 0)
            threads = std::max(1u, std::thread::hardware_concurrency());
        // One part waiting beside those being worked on keeps every thread busy while the
        // oldest is taken; more would only hold more memory.
        maxInFlight_ = threads + 1;
        try {
            for (unsigned i = 0; i < threads; ++i)
                threads_.emplace_back([this] { run(); });
        } catch (...) {
            stop();
            throw;
        }
    }
    ~OrderedPool() { stop(); }
    OrderedPool(const OrderedPool&) = delete;
    OrderedPool& operator=(const OrderedPool&) = delete;

    // Queues `part`, first handing finished parts to `take` (oldest first, on this thread)
    // while too many are in flight.
    void push(std::unique_ptr<Part> part, const Take& take) {
        std::unique_lock lock(mutex_);
        while (order_.size() >= maxInFlight_)
            takeFront(lock, take);
        auto slot = std::make_unique<Slot>();
        slot->part = std::move(part);
        waiting_.push_back(slot.get());
        order_.push_back(std::move(slot));
        changed_.notify_all();
    }
    // Hands every part queued so far to `take`, in order; the threads stay.
    void drain(const Take& take) {
        std::unique_lock lock(mutex_);
        while (!order_.empty())
            takeFront(lock, take);
    }
    // Hands every part to `take` in order, then stops the threads.
    void finish(const Take& take) {
        drain(take);
        stop();
    }
    // Lets the threads go; parts not yet started are dropped.
    void stop() {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
            waiting_.clear();
        }
        changed_.notify_all();
        for (std::thread& thread : threads_)
            thread.join();
        threads_.clear();
    }

private:
    struct Slot {
        std::unique_ptr<Part> part;
        bool done = false;
        std::exception_ptr error;
    };

    void takeFront(std::unique_lock<std::mutex>& lock, const Take& take) {
        changed_.wait(lock, [&] { return order_.front()->done; });
        std::unique_ptr<Slot> slot = std::move(order_.front());
        order_.pop_front();
        lock.unlock();
        if (slot->error)
            std::rethrow_exception(slot->error);
        take(*slot->part);
        lock.lock();
    }
    void run() {
        for (;;) {
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [&] { return stopping_ || !waiting_.empty(); });
            if (stopping_)
                return;
            Slot* slot = waiting_.front();
            waiting_.pop_front();
            lock.unlock();
            try {
                work_(*slot->part);
            } catch (...) {
                slot->error = std::current_exception();
            }
            lock.lock();
            slot->done = true;
            changed_.notify_all();
        }
    }

    Work work_;
    std::size_t maxInFlight_ = 2;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Slot*> waiting_;               // to work on, oldest first
    std::deque<std::unique_ptr<Slot>> order_; // queued and not yet taken, in file order
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

} // namespace audiofile
