// A job on a thread of its own behind a progress dialog, as word lists and sound files run.
#include "widgets/BackgroundJob.h"

#include "tests/support/TestApplication.h"

#include <QProgressDialog>
#include <QPushButton>
#include <QThread>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <vector>

namespace {

// Something of the job's own that it waits on until woken, as a reading thread waits for room.
class Waiting {
public:
    // True when woken, false when it waited `limit` in vain.
    bool waitUntilWoken(std::chrono::seconds limit) {
        // The flag changes only under this mutex, so a wake() cannot slip in between the check and
        // the sleep.
        std::unique_lock lock(mutex_);
        // The predicate lets a wake() that came before the wait count, and ignores spurious
        // wakeups.
        return woken_.wait_for(lock, limit, [this] { return wake_; });
    }
    void wake() {
        std::lock_guard lock(mutex_);
        wake_ = true;
        woken_.notify_one();
    }

private:
    std::mutex mutex_;
    std::condition_variable woken_;
    // Stays set once woken, so an object serves for one wait.
    bool wake_ = false;
};

} // namespace

// Runs real worker threads under BackgroundJob and checks what reaches the window's thread: the
// posted steps in order, the result or exception, and a cancel made while the job waits.
class BackgroundJobTest : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<QWidget> window;
    BackgroundJob::Texts texts{QStringLiteral("Working"), QStringLiteral("Working on it")};

private Q_SLOTS:
    void init() { window = std::make_unique<QWidget>(); }
    void cleanup() { window.reset(); }

    void everyStepRunsOnTheWindowThreadBeforeTheResultComes() {
        BackgroundJob job(window.get(), texts, 0);
        std::vector<int> steps;
        bool allOnWindowThread = true;
        const bool result = job.run([&](JobProgress& progress) {
            for (int step = 0; step < 200; ++step) {
                // Only the window's thread touches `steps` and the flag while the job runs, so
                // they need no lock. `step` is copied because the loop has moved on by the time
                // the step runs.
                progress.onWindowThread([&, step] {
                    allOnWindowThread &= QThread::currentThread() == window->thread();
                    steps.push_back(step);
                });
                // Shares go from 0 to 199 / 200, which the dialog shows as 995 of 1000.
                progress.report(step / 200.0);
            }
            return true;
        });
        QVERIFY(result);
        QVERIFY(allOnWindowThread);
        // Complete without further waiting, because run() ends its event loop by a step posted
        // after these.
        QCOMPARE(steps.size(), 200u);
        for (int step = 0; step < 200; ++step)
            QCOMPARE(steps[static_cast<std::size_t>(step)], step);
        // The dialog is a local of run(), so it has left its parent by now.
        QVERIFY(!window->findChild<QProgressDialog*>());
    }

    void anErrorOfTheJobComesOutOfRun() {
        BackgroundJob job(window.get(), texts, 0);
        try {
            // Thrown on the worker's thread, kept there as an exception_ptr and thrown again here
            // after the join.
            job.run([](JobProgress&) -> bool { throw std::runtime_error("disk full"); });
            QFAIL("no error");
        } catch (const std::runtime_error& error) {
            QCOMPARE(QString::fromLatin1(error.what()), QStringLiteral("disk full"));
        }
    }

    // A cancel wakes a job that waits on something of its own, and the dialog is gone at once.
    void cancelWakesTheJob_data() {
        QTest::addColumn<QString>("how");
        QTest::newRow("Cancel button") << "button";
        QTest::newRow("Escape") << "escape";
        QTest::newRow("given up by the window") << "window";
    }
    void cancelWakesTheJob() {
        QFETCH(QString, how);
        BackgroundJob job(window.get(), texts, 0);
        bool hiddenAtOnce = false;
        const auto cancel = [&](QProgressDialog& dialog) {
            if (how == u"button")
                QTest::mouseClick(dialog.findChild<QPushButton*>(), Qt::LeftButton);
            else if (how == u"escape")
                QTest::keyClick(&dialog, Qt::Key_Escape);
            else
                job.cancel();
            // Read right after the cancel, without going back to the event loop, so a dialog
            // hidden only later would fail.
            hiddenAtOnce = !dialog.isVisible();
        };
        // Set up before run(), which blocks until the job has ended.
        onNextModalDialog([&](QDialog& dialog) { cancel(dynamic_cast<QProgressDialog&>(dialog)); });
        Waiting waiting;
        bool woken = false;
        bool cancelled = false;
        const bool result = job.run(
            [&](JobProgress& progress) {
                // The limit turns a missing wake-up into a failed test instead of a hang.
                woken = waiting.waitUntilWoken(std::chrono::seconds(30));
                // Already true here, since cancel() sets the flag before it calls the wake
                // function.
                cancelled = progress.cancelled();
                return !cancelled;
            },
            [&waiting] { waiting.wake(); });
        QVERIFY(woken);
        QVERIFY(cancelled);
        QVERIFY(!result);
        QVERIFY(hiddenAtOnce);
    }
};

MARLEK_TEST_MAIN(BackgroundJobTest)
#include "BackgroundJobTest.moc"
