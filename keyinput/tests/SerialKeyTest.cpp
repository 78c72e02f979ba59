#include "keyinput/SerialKey.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/modemshim/ModemShim.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

using namespace keyinput;

namespace {

// The lines the key reported, as the sending window would take them, with when.
class Recorder {
public:
    std::function<void(int)> sink() {
        return [this](int lines) {
            std::lock_guard lock(mutex_);
            lines_.push_back(lines);
            times_.push_back(std::chrono::steady_clock::now());
        };
    }
    std::vector<int> lines() const {
        std::lock_guard lock(mutex_);
        return lines_;
    }
    std::chrono::steady_clock::time_point lastTime() const {
        std::lock_guard lock(mutex_);
        return times_.back();
    }
    bool waitForCount(size_t count) const {
        return ModemShim::waitFor([&] { return lines().size() >= count; });
    }

private:
    mutable std::mutex mutex_;
    std::vector<int> lines_;
    std::vector<std::chrono::steady_clock::time_point> times_;
};

// Waits with the application's events delivered (the lost signal comes through them).
bool waitWithEvents(const std::function<bool()>& condition) {
    return ModemShim::waitFor([&] {
        QCoreApplication::processEvents();
        return condition();
    });
}

class SerialKeyTest : public ScratchFolder {
protected:
    void SetUp() override {
        ScratchFolder::SetUp();
        ASSERT_TRUE(ModemShim::preloaded()) << "run with the modem-line shim in LD_PRELOAD";
        shim_ = std::make_unique<ModemShim>(folder_.string());
        ASSERT_TRUE(shim_->start()) << shim_->whyNot();
    }
    void TearDown() override {
        key_.stop();
        shim_.reset();
        ScratchFolder::TearDown();
    }

    void start(int debounceMs, bool swap) {
        const auto problem = key_.start({QString::fromStdString(shim_->device()), debounceMs, swap},
                                        recorder_.sink());
        ASSERT_FALSE(problem) << problem->toStdString();
    }
    // The key's thread sleeps in TIOCMIWAIT: the lines can move.
    bool keyWaits() const {
        return ModemShim::waitFor([&] { return shim_->waiters() == 1; });
    }

    std::unique_ptr<ModemShim> shim_;
    SerialKey key_;
    Recorder recorder_;
};

TEST_F(SerialKeyTest, raisesTheContactsSupplyItselfAtStart) {
    start(0, false);
    EXPECT_TRUE(shim_->rts());
    EXPECT_TRUE(shim_->dtr());
    // The system raises both at open; the key asserts them again, not trusting that.
    const auto log = shim_->log();
    ASSERT_GE(log.size(), 2u);
    EXPECT_EQ(log[0].cause, MODEMSHIM_OPEN);
    EXPECT_EQ(log[1].cause, MODEMSHIM_PROGRAM);
    EXPECT_EQ(log[1].lines & (TIOCM_RTS | TIOCM_DTR), unsigned(TIOCM_RTS | TIOCM_DTR));
}

// The key sleeps until the lines change and reports each change, paddles swapped if asked.
TEST_F(SerialKeyTest, reportsEachChangeOfTheContacts) {
    const struct {
        bool swap;
        std::vector<int> expected;
    } cases[] = {{false, {1, 3, 2, 0}}, {true, {2, 3, 1, 0}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.swap ? "swapped" : "as wired");
        Recorder recorder;
        const auto problem =
            key_.start({QString::fromStdString(shim_->device()), 0, c.swap}, recorder.sink());
        ASSERT_FALSE(problem) << problem->toStdString();
        const std::pair<uint32_t, bool> moves[] = {
            {TIOCM_CTS, true}, {TIOCM_DSR, true}, {TIOCM_CTS, false}, {TIOCM_DSR, false}};
        for (size_t i = 0; i < std::size(moves); ++i) {
            ASSERT_TRUE(keyWaits());
            shim_->setInput(moves[i].first, moves[i].second);
            ASSERT_TRUE(recorder.waitForCount(i + 1)) << "move " << i;
        }
        EXPECT_EQ(recorder.lines(), c.expected);
        key_.stop();
        EXPECT_EQ(shim_->waiters(), 0);
    }
}

// Some USB serial drivers cannot wait for a change: the key reads their lines instead.
TEST_F(SerialKeyTest, aDriverThatCannotWaitStillKeys) {
    shim_->refuseWaits(true);
    start(0, false);
    shim_->setInput(TIOCM_CTS, true);
    ASSERT_TRUE(recorder_.waitForCount(1));
    shim_->setInput(TIOCM_CTS, false);
    ASSERT_TRUE(recorder_.waitForCount(2));
    EXPECT_EQ(recorder_.lines(), (std::vector<int>{1, 0}));
    key_.stop();
}

TEST_F(SerialKeyTest, aBounceIsNoChangeAndAChangeCountsOnceItHeld) {
    const int debounceMs = 300; // longer than the two writes of a bounce can ever be apart
    start(debounceMs, false);
    ASSERT_TRUE(keyWaits());
    shim_->setInput(TIOCM_CTS, true);
    shim_->setInput(TIOCM_CTS, false);
    shim_->setInput(TIOCM_CTS, true);
    ASSERT_TRUE(recorder_.waitForCount(1));
    const auto pressed = std::chrono::steady_clock::time_point(
        std::chrono::nanoseconds(shim_->log().back().monotonicNs));
    EXPECT_GE(recorder_.lastTime() - pressed, std::chrono::milliseconds(debounceMs));

    ASSERT_TRUE(keyWaits());
    shim_->setInput(TIOCM_CTS, false);
    shim_->setInput(TIOCM_CTS, true); // a bounce while the paddle is held: no change
    shim_->setInput(TIOCM_DSR, true);
    ASSERT_TRUE(recorder_.waitForCount(2));
    EXPECT_EQ(recorder_.lines(), (std::vector<int>{1, 3}));
}

// An unplugged adapter fails its ioctls; a pty whose far end ended hangs up.
TEST_F(SerialKeyTest, aPortThatGoesEndsTheToneAndSaysWhich) {
    const std::pair<const char*, std::function<void(ModemShim&)>> goings[] = {
        {"unplugged", [](ModemShim& shim) { shim.unplug(EIO); }},
        {"far end gone", [](ModemShim& shim) { shim.killFarEnd(); }}};
    for (const auto& [name, go] : goings) {
        SCOPED_TRACE(name);
        shim_->unplug(0);
        Recorder recorder;
        QString message;
        const auto connection =
            QObject::connect(&key_, &SerialKey::lost, [&](const QString& m) { message = m; });
        const auto problem =
            key_.start({QString::fromStdString(shim_->device()), 0, false}, recorder.sink());
        ASSERT_FALSE(problem) << problem->toStdString();
        ASSERT_TRUE(keyWaits());
        shim_->setInput(TIOCM_CTS, true);
        ASSERT_TRUE(recorder.waitForCount(1));

        go(*shim_);
        ASSERT_TRUE(waitWithEvents([&] { return !message.isEmpty(); }));
        EXPECT_EQ(recorder.lines(), (std::vector<int>{1, 0}));
        EXPECT_TRUE(message.contains(QString::fromStdString(shim_->device())))
            << message.toStdString();
        key_.stop();
        QObject::disconnect(connection);
    }
}

TEST_F(SerialKeyTest, stopEndsTheWaitAtOnce) {
    start(5, false);
    ASSERT_TRUE(keyWaits());
    const auto before = std::chrono::steady_clock::now();
    key_.stop();
    const auto took = std::chrono::steady_clock::now() - before;
    EXPECT_EQ(shim_->waiters(), 0);
    RecordProperty("stop_us",
                   int(std::chrono::duration_cast<std::chrono::microseconds>(took).count()));
    // The key can start again on the same port.
    start(5, false);
    ASSERT_TRUE(keyWaits());
}

TEST_F(SerialKeyTest, aPortItCannotUseIsNamed) {
    const struct {
        std::string device;
        const char* why;
    } cases[] = {{folder_.string() + "/missing", "No such file or directory"},
                 // the pty's far end has no lines: the shim stands in for the other end only
                 {shim_->farEnd(), "no modem lines"}};
    for (const auto& c : cases) {
        const auto problem = key_.start({QString::fromStdString(c.device), 5, false}, [](int) {});
        ASSERT_TRUE(problem) << c.device;
        EXPECT_TRUE(problem->contains(QString::fromStdString(c.device))) << problem->toStdString();
        EXPECT_TRUE(problem->contains(QLatin1String(c.why))) << problem->toStdString();
    }
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
