#include "widgets/BackgroundJob.h"

#include <QEventLoop>
#include <QProgressDialog>

#include <exception>
#include <thread>

void JobProgress::report(double share) {
    const int value = static_cast<int>(share * 1000);
    // Steps run before run() returns, while the dialog exists.
    onWindowThread([this, value] {
        if (!dialog_.wasCanceled())
            dialog_.setValue(value);
    });
}

void JobProgress::onWindowThread(std::function<void()> step) {
    QMetaObject::invokeMethod(&waiter_, std::move(step), Qt::QueuedConnection);
}

BackgroundJob::BackgroundJob(QWidget* parent, Texts texts, int showAfterMs)
    : parent_(parent), texts_(std::move(texts)), showAfterMs_(showAfterMs) {}

bool BackgroundJob::run(const std::function<bool(JobProgress&)>& job, std::function<void()> wake) {
    QProgressDialog dialog(texts_.label, texts_.cancel, 0, 1000, parent_);
    dialog.setWindowTitle(texts_.title);
    dialog.setObjectName(texts_.dialogName);
    dialog.setWindowModality(Qt::WindowModal);
    dialog.setMinimumDuration(showAfterMs_);
    dialog.setAutoReset(false);
    dialog.setAutoClose(false);
    dialog.setValue(0);

    QEventLoop loop;
    JobProgress progress(loop, dialog);
    progress.wake_ = std::move(wake);
    running_ = &progress;
    // Its Cancel button, or Escape.
    QObject::connect(&dialog, &QProgressDialog::canceled, &loop, [this] { cancel(); });
    QObject::connect(&dialog, &QDialog::rejected, &loop, [this] { cancel(); });
    bool result = false;
    std::exception_ptr error;
    std::thread worker([&] {
        try {
            result = job(progress);
        } catch (...) {
            error = std::current_exception();
        }
        // Posted after every step the job posted, so all of them have run when the loop ends.
        progress.onWindowThread([&loop] { loop.quit(); });
    });
    loop.exec();
    worker.join();
    running_ = nullptr;
    dialog.close();
    if (error)
        std::rethrow_exception(error);
    return result;
}

void BackgroundJob::cancel() {
    if (!running_ || running_->cancelled_.exchange(true))
        return;
    // Gone at once, also when the job was given up for another: the job may take a moment to stop.
    running_->dialog_.cancel();
    running_->dialog_.hide();
    if (running_->wake_)
        running_->wake_();
}
