/*
 * Runs inside the program the shim is preloaded into, so the opens, closes and line ioctls made
 * here, by QSerialPort or directly, pass through the shim's wrappers. The fixture gives each test
 * a shim of its own, and the tests compare two sides of one shared state: what the port answers
 * and what shim_ reports. Input lines are moved from the shim_ side, RTS and DTR from the port's.
 * A wait needs a second thread, and the test must see that thread counted as waiting before it
 * changes anything.
 */
#include "tests/support/modemshim/ModemShim.h"
#include "tests/support/ScratchFolder.h"

#include <QCoreApplication>
#include <QSerialPort>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <functional>
#include <memory>
#include <thread>

namespace {

class ModemShimTest : public ScratchFolder {
protected:
    void SetUp() override {
        // The base goes first because folder_ is handed to the shim below. A fatal failure here
        // keeps the test body from running, so the bodies use shim_ without a check.
        ScratchFolder::SetUp();
        ASSERT_TRUE(ModemShim::preloaded()) << "run with the shim in LD_PRELOAD";
        shim_ = std::make_unique<ModemShim>(folder_.string());
        ASSERT_TRUE(shim_->start()) << shim_->whyNot();
    }
    void TearDown() override {
        // Destroyed ahead of the base's teardown, since the shim was started on folder_.
        shim_.reset();
        ScratchFolder::TearDown();
    }

    std::unique_ptr<ModemShim> shim_;
};

TEST_F(ModemShimTest, aSerialPortSeesTheSystemsLinesAndDrivesItsOwn) {
    QSerialPort port(QString::fromStdString(shim_->device()));
    ASSERT_TRUE(port.open(QIODevice::ReadWrite)) << port.errorString().toStdString();
    EXPECT_TRUE(shim_->rts());
    EXPECT_TRUE(shim_->dtr());

    // RTS and DTR are moved one at a time, so that a change which spilled over to the other line
    // would show.
    ASSERT_TRUE(port.setRequestToSend(false));
    EXPECT_FALSE(shim_->rts());
    EXPECT_TRUE(shim_->dtr());
    ASSERT_TRUE(port.setDataTerminalReady(false));
    EXPECT_FALSE(shim_->dtr());
    ASSERT_TRUE(port.setDataTerminalReady(true));
    EXPECT_TRUE(shim_->dtr());
    EXPECT_FALSE(port.isRequestToSend());

    shim_->setInput(TIOCM_CTS, true);
    shim_->setInput(TIOCM_CAR, true);
    EXPECT_EQ(port.pinoutSignals(), QSerialPort::DataTerminalReadySignal |
                                        QSerialPort::ClearToSendSignal |
                                        QSerialPort::DataCarrierDetectSignal);
    port.close();
    // Closing drops only RTS and DTR; the inputs belong to the far side and keep their levels.
    EXPECT_EQ(shim_->lines(), uint32_t(TIOCM_CTS | TIOCM_CAR));

    struct Expected {
        int cause;
        uint32_t changed;
    };
    // The changed bits are the lines before XOR the lines after, not the lines asked for. The
    // close therefore lists DTR alone: RTS had been low since the first program change.
    const Expected expected[] = {{MODEMSHIM_OPEN, TIOCM_RTS | TIOCM_DTR},
                                 {MODEMSHIM_PROGRAM, TIOCM_RTS},
                                 {MODEMSHIM_PROGRAM, TIOCM_DTR},
                                 {MODEMSHIM_PROGRAM, TIOCM_DTR},
                                 {MODEMSHIM_TEST, TIOCM_CTS},
                                 {MODEMSHIM_TEST, TIOCM_CAR},
                                 {MODEMSHIM_CLOSE, TIOCM_DTR}};
    const auto log = shim_->log();
    // Fatal, because the loop indexes expected by the log's size.
    ASSERT_EQ(log.size(), std::size(expected));
    for (size_t i = 0; i < log.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(log[i].sequence, i + 1);
        EXPECT_EQ(log[i].cause, expected[i].cause);
        EXPECT_EQ(log[i].changed, expected[i].changed);
        EXPECT_EQ(log[i].pid, ::getpid());
        if (i > 0) {
            EXPECT_GE(log[i].monotonicNs, log[i - 1].monotonicNs);
        }
    }
}

TEST_F(ModemShimTest, otherDevicesKeepTheSystemsAnswer) {
    // The far end has a device number of its own, so its open neither counts nor raises lines, and
    // its TIOCMGET reaches the system, which has no modem lines for a pty.
    const int far = ::open(shim_->farEnd().c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(far, 0);
    int lines = 0;
    EXPECT_EQ(::ioctl(far, TIOCMGET, &lines), -1);
    EXPECT_EQ(errno, ENOTTY);
    ::close(far);
    EXPECT_TRUE(shim_->log().empty());
}

// A wait on the lines ends when a watched line changes, and with EIO when the port goes away,
// whether the adapter is unplugged or the pty's far end ends.
TEST_F(ModemShimTest, aWaitEndsAtAChangeAndWhenThePortGoes) {
    const int fd = ::open(shim_->device().c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(fd, 0);
    // 1 stands for "still waiting", as the ioctl returns only 0 or -1 here.
    std::atomic<int> result{1};
    std::atomic<int> error{0};
    auto waitOnce = [&] {
        result = 1;
        return std::thread([&] {
            const int r = ::ioctl(fd, TIOCMIWAIT, TIOCM_CTS | TIOCM_DSR);
            // Stored before result: whoever sees result change then finds the errno that goes with
            // it.
            error = errno;
            result = r;
        });
    };
    auto waitedFor = [&] { return ModemShim::waitFor([&] { return result != 1; }); };
    // A wait compares against the change counts it read when it was counted in, so a line moved
    // before that would go unnoticed.
    auto waiting = [&] { return ModemShim::waitFor([&] { return shim_->waiters() == 1; }); };

    auto waiter = waitOnce();
    ASSERT_TRUE(waiting());
    shim_->setInput(TIOCM_RNG, true); // not watched
    shim_->setInput(TIOCM_DSR, true);
    ASSERT_TRUE(waitedFor());
    waiter.join();
    EXPECT_EQ(result, 0);

    const std::function<void()> goings[] = {[&] { shim_->unplug(EIO); },
                                            [&] { shim_->killFarEnd(); }};
    for (const auto& go : goings) {
        waiter = waitOnce();
        ASSERT_TRUE(waiting());
        go();
        ASSERT_TRUE(waitedFor());
        waiter.join();
        EXPECT_EQ(result, -1);
        EXPECT_EQ(error, EIO);
        // Takes the forced error back before the next round; otherwise the next wait would be
        // refused at once and never be counted as waiting.
        shim_->unplug(0);
    }
    int lines = 0;
    // The far end is still gone, so the hang-up alone makes this fail, with no forced error set.
    EXPECT_EQ(::ioctl(fd, TIOCMGET, &lines), -1);
    EXPECT_EQ(errno, EIO);
    ::close(fd);
}

} // namespace

// The serial port's notifiers want an application object.
int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
