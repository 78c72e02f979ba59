/*
 * Hands blocks of samples from the caller to a worker thread that encodes them in order. push()
 * fills the queue and run() empties it; close() lets run() complete the file, and finish() waits
 * for that. One mutex guards the queue and flags, and one condition variable wakes both sides. An
 * encoder error is kept and rethrown to the caller.
 */
#include "audiofile/EncodingThread.h"

namespace audiofile {

EncodingThread::EncodingThread(std::unique_ptr<SampleWriter> writer, std::size_t queuedSamples)
    : writer_(std::move(writer)), capacity_(queuedSamples), thread_([this] { run(); }) {}

EncodingThread::~EncodingThread() {
    if (!thread_.joinable())
        return;
    {
        std::lock_guard lock(mutex_);
        abandoned_ = true;
        changed_.notify_all();
    }
    thread_.join();
}

void EncodingThread::push(std::vector<float> samples) {
    std::unique_lock lock(mutex_);
    // An empty queue takes a block of any size, so one larger than the capacity cannot wait
    // forever. The total may pass the limit: with capacity 100 and 99 queued, a block of 50 makes
    // 149.
    changed_.wait(lock, [&] { return queued_ == 0 || queued_ < capacity_ || done_; });
    throwIfFailed();
    queued_ += samples.size();
    queue_.push_back(std::move(samples));
    changed_.notify_all();
}

void EncodingThread::close() {
    std::lock_guard lock(mutex_);
    closed_ = true;
    changed_.notify_all();
}

void EncodingThread::finish() {
    if (!thread_.joinable()) // finished before
        return;
    close();
    {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return done_; });
    }
    // A split file may have many parts: each encoder's state and thread go as soon as it is done.
    thread_.join();
    // The thread has been joined, so the writer can be used without the lock.
    becameRf64_ = writer_->becameRf64();
    writer_.reset();
    throwIfFailed();
}

void EncodingThread::throwIfFailed() {
    if (error_)
        std::rethrow_exception(error_);
}

void EncodingThread::run() {
    try {
        for (;;) {
            std::vector<float> samples;
            {
                std::unique_lock lock(mutex_);
                changed_.wait(lock, [&] { return !queue_.empty() || closed_ || abandoned_; });
                if (abandoned_)
                    break;
                if (queue_.empty()) { // closed, and everything encoded
                    lock.unlock();
                    writer_->finish();
                    break;
                }
                samples = std::move(queue_.front());
                queue_.pop_front();
                queued_ -= samples.size();
                changed_.notify_all();
            }
            // Encoded outside the lock, so that push() can queue more meanwhile.
            writer_->write(samples);
        }
    } catch (...) {
        std::lock_guard lock(mutex_);
        error_ = std::current_exception();
    }
    std::lock_guard lock(mutex_);
    // Set after a failure too, or push() and finish() could wait forever.
    done_ = true;
    changed_.notify_all();
}

} // namespace audiofile
