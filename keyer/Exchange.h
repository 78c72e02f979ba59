#pragma once

#include "keyer/KeyerSettings.h"
#include "keyer/KeyingEngine.h"
#include "keyer/SymbolQueue.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <string_view>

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
    void stopEngine();

    mutable std::mutex settingsMutex_;
    KeyerSettings settings_;
    SymbolQueue transmit_{kCapacity};
    SymbolQueue receive_{kCapacity};
    std::mutex engineMutex_; // init, useEngine and stopping; never taken by put
    std::unique_ptr<KeyingEngine> engine_;
    // The started engine, for put's wake-up without a lock: set after start, cleared before stop.
    std::atomic<KeyingEngine*> running_{nullptr};
    int initResult_ = 0;
    bool started_ = false;
};

} // namespace brenoxex
