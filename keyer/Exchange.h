#pragma once

#include "keyer/KeyerSettings.h"
#include "keyer/KeyingEngine.h"
#include "keyer/SymbolQueue.h"

#include <atomic>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>

namespace brenoxex {

// The state behind the four exported functions: both buffers and the keying engine.
//
// One per process, created on first use and never destroyed: the engine's threads and any caller
// still inside a function while the process exits must find it alive.
class Exchange final : private KeyingFeed {
public:
    // A megabyte of symbols: far more than any practice send, small enough never to matter.
    static constexpr std::size_t kCapacity = std::size_t{1} << 20;

    static Exchange& instance();

    int init(int mode);
    bool put(int symbol);
    int takeTransmit() { return transmit_.take(); }
    int takeReceive() { return receive_.take(); }
    bool busy() const;
    bool stop();

    // The learner's key: see _BrenoxKeyLines and the two buffers it fills.
    bool keyLines(int lines);
    int takeKeyed() { return keyed_.take(); }
    int takeKeyedElement(std::int32_t* microseconds);
    // The sound output: see _BrenoxSetOutputDevice.
    int setOutputDevice(const char* sink);

    // The keyer's settings, guarded: set and read from any thread, taken up by the engine as a
    // snapshot at each character.
    bool setKeyerValue(std::string_view name, double value);
    double keyerValue(std::string_view name) const;
    KeyerSettings keyerSettings() const override;

    // Test hook, defined only in the tests' library (brenoxex_testing), never shipped: starts
    // `engine` instead of the default one at the next init (or now, replacing a running
    // engine). Empties both buffers. Must not run while another thread uses the exchange.
    void useEngine(std::unique_ptr<KeyingEngine> engine);
    std::size_t transmitSize() const { return transmit_.size(); }

    Exchange(const Exchange&) = delete;
    Exchange& operator=(const Exchange&) = delete;

private:
    Exchange() = default;
    ~Exchange() = default;
    int nextSymbolToKey() override { return transmit_.take(); }
    void symbolKeyed(std::uint8_t symbol) override { receive_.put(symbol); }
    bool discardWaiting() override;
    void keyedCharacter(int symbol) override;
    void keyedElement(int kind, std::int32_t microseconds) override;
    void stopEngine();

    mutable std::mutex settingsMutex_;
    KeyerSettings settings_;
    SymbolQueue transmit_{kCapacity};
    SymbolQueue receive_{kCapacity};
    // The learner's decoded keying: far more than anyone keys between two looks.
    static constexpr std::size_t kKeyedCapacity = std::size_t{1} << 16;
    SymbolQueue keyed_{kKeyedCapacity};
    std::mutex elementsMutex_;
    std::deque<std::pair<int, std::int32_t>> elements_; // kind, microseconds
    std::mutex engineMutex_; // init, useEngine and stopping; never taken by put
    std::unique_ptr<KeyingEngine> engine_;
    // The started engine, for put's wake-up without a lock: set after start, cleared before stop.
    std::atomic<KeyingEngine*> running_{nullptr};
    std::string device_; // the sink asked for; "" the server's default
    int initResult_ = 0;
    bool started_ = false;
};

} // namespace brenoxex
