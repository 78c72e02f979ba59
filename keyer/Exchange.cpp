#include "keyer/Exchange.h"

#include <cstring>

namespace brenoxex {

Exchange& Exchange::instance() {
    // Deliberately never destroyed (a function-local object would be destroyed at exit under
    // the feet of the engine's threads and of callers on other threads).
    static Exchange* const exchange = new Exchange;
    return *exchange;
}

int Exchange::init(int /*mode*/) {
    std::lock_guard lock(engineMutex_);
    if (started_)
        return initResult_;
    if (!engine_)
        engine_ = makeDefaultEngine();
    initResult_ = engine_->start(*this);
    started_ = true;
    running_.store(engine_.get(), std::memory_order_release);
    if (!device_.empty())
        engine_->setOutputDevice(device_);
    return initResult_;
}

// The hot path: a send is millions of puts in a burst. A dropped symbol wakes nobody: a full
// buffer already has plenty for the engine.
bool Exchange::put(int symbol) {
    if (!transmit_.put(static_cast<std::uint8_t>(symbol & 0xFF)))
        return false;
    if (KeyingEngine* engine = running_.load(std::memory_order_acquire))
        engine->wake();
    return true;
}

bool Exchange::busy() const {
    if (transmit_.size() > 0)
        return true;
    const KeyingEngine* engine = running_.load(std::memory_order_acquire);
    return engine && engine->keying();
}

bool Exchange::stop() {
    if (KeyingEngine* engine = running_.load(std::memory_order_acquire))
        return engine->stopKeying(*this);
    return discardWaiting();
}

bool Exchange::keyLines(int lines) {
    KeyingEngine* engine = running_.load(std::memory_order_acquire);
    return engine && engine->keyLines(lines);
}

void Exchange::keyedCharacter(int symbol) { keyed_.put(static_cast<std::uint8_t>(symbol & 0xFF)); }

void Exchange::keyedElement(int kind, std::int32_t microseconds) {
    std::lock_guard lock(elementsMutex_);
    if (elements_.size() < kKeyedCapacity)
        elements_.emplace_back(kind, microseconds);
}

int Exchange::takeKeyedElement(std::int32_t* microseconds) {
    std::lock_guard lock(elementsMutex_);
    if (elements_.empty())
        return -1;
    const auto [kind, length] = elements_.front();
    elements_.pop_front();
    if (microseconds)
        *microseconds = length;
    return kind;
}

int Exchange::setOutputDevice(const char* sink) {
    // A sink name is a short identifier; anything longer is no name the server could know.
    constexpr std::size_t kLongestName = 1024;
    const std::string name = sink ? std::string(sink, strnlen(sink, kLongestName + 1)) : "";
    if (name.size() > kLongestName)
        return 0;
    std::lock_guard lock(engineMutex_);
    device_ = name;
    return started_ ? engine_->setOutputDevice(name) : 1;
}

bool Exchange::discardWaiting() {
    const bool waiting = transmit_.size() > 0;
    transmit_.clear();
    return waiting;
}

bool Exchange::setKeyerValue(std::string_view name, double value) {
    {
        std::lock_guard lock(settingsMutex_);
        if (!brenoxex::setKeyerValue(settings_, name, value))
            return false;
    }
    if (KeyingEngine* engine = running_.load(std::memory_order_acquire))
        engine->settingsChanged();
    return true;
}

double Exchange::keyerValue(std::string_view name) const {
    std::lock_guard lock(settingsMutex_);
    return brenoxex::keyerValue(settings_, name);
}

KeyerSettings Exchange::keyerSettings() const {
    std::lock_guard lock(settingsMutex_);
    return settings_;
}

void Exchange::stopEngine() {
    std::lock_guard lock(engineMutex_);
    running_.store(nullptr, std::memory_order_release);
    if (started_)
        engine_->stop();
    started_ = false;
}

} // namespace brenoxex
