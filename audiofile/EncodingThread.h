#pragma once

#include "audiofile/SampleWriter.h"

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

// A sound file encoded on a thread of its own, fed blocks of samples through a bounded queue.
namespace audiofile {

class EncodingThread {
public:
    // Holds up to `queuedSamples` samples not yet encoded (at least one block).
    EncodingThread(std::unique_ptr<SampleWriter> writer, std::size_t queuedSamples);
    ~EncodingThread(); // abandons what is left and waits for the thread
    EncodingThread(const EncodingThread&) = delete;
    EncodingThread& operator=(const EncodingThread&) = delete;

    // Waits while the queue is full. Throws the encoder's error, if it failed.
    void push(std::vector<float> samples);
    // No more samples: the file is completed once the queue is empty.
    void close();
    // Waits until the file is complete, then lets the encoder go. Throws the encoder's error, if
    // it failed.
    void finish();
    // After finish().
    bool becameRf64() const { return becameRf64_; }

private:
    void run();
    void throwIfFailed();

    std::unique_ptr<SampleWriter> writer_;
    const std::size_t capacity_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::vector<float>> queue_;
    std::size_t queued_ = 0; // samples in the queue
    bool closed_ = false;
    bool abandoned_ = false;
    bool done_ = false;
    std::exception_ptr error_;
    bool becameRf64_ = false;
    std::thread thread_;
};

} // namespace audiofile
