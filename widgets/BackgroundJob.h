#pragma once

#include <QString>

#include <atomic>
#include <functional>

class QObject;
class QProgressDialog;
class QWidget;

// What a job running on a thread of its own sees of the window that waits for it.
class JobProgress {
public:
    // Set once the user cancelled (or the window gave up on the job): the job should stop soon.
    bool cancelled() const { return cancelled_; }
    // The share of the job done, 0 to 1, shown in the progress dialog. Any thread.
    void report(double share);
    // Runs `step` on the window's thread while the window waits, in the order posted. Any thread.
    void onWindowThread(std::function<void()> step);

private:
    friend class BackgroundJob;
    JobProgress(QObject& waiter, QProgressDialog& dialog) : waiter_(waiter), dialog_(dialog) {}

    QObject& waiter_;
    QProgressDialog& dialog_;
    std::atomic<bool> cancelled_{false};
    // Called on the window's thread when the job is cancelled, to wake a job that waits.
    std::function<void()> wake_;
};

// A cancellable job on a thread of its own behind a window-modal progress dialog: the window
// keeps answering while the job runs, and the dialog shows once the job has run `showAfterMs`.
class BackgroundJob {
public:
    struct Texts {
        QString title;
        QString label;
        QString cancel = QStringLiteral("Cancel");
        QString dialogName = {}; // the progress dialog's object name, if it needs one
    };
    BackgroundJob(QWidget* parent, Texts texts, int showAfterMs);

    // Runs `job` and returns its result once it returned; an exception it threw is thrown here.
    // `wake`, when given, is called on the window's thread at a cancel, for a job that waits on
    // something of its own.
    bool run(const std::function<bool(JobProgress&)>& job, std::function<void()> wake = {});
    // Asks the running job to stop, as the dialog's Cancel does.
    void cancel();

private:
    QWidget* parent_;
    Texts texts_;
    int showAfterMs_;
    JobProgress* running_ = nullptr;
};
