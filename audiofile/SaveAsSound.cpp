#include "audiofile/SaveAsSound.h"

#include "audiofile/SoundFile.h"
#include "practice/BufferMonitor.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPointer>
#include <QProgressDialog>
#include <QSaveFile>

#include <atomic>
#include <memory>
#include <thread>

namespace audiofile {
namespace {

struct Filter {
    const char* text;
    const char* extension;
    Format format;
};
constexpr Filter kFilters[] = {
    {"WAV sound (*.wav)", "wav", Format::Wav},
    {"FLAC sound (*.flac)", "flac", Format::Flac},
    {"Ogg Vorbis sound (*.ogg)", "ogg", Format::Vorbis},
    {"MP3 sound (*.mp3)", "mp3", Format::Mp3},
};

// What the worker thread reports back to the dialog's thread.
struct Outcome {
    bool written = false;
    bool cancelled = false;
    QString error;
};

QString tr(const char* text) { return QCoreApplication::translate("SaveAsSound", text); }

void showBox(QWidget* parent, QMessageBox::Icon icon, const QString& text) {
    QMessageBox box(icon, tr("Save as sound"), text, QMessageBox::Ok, parent);
    box.exec();
}

} // namespace

QString practiceTextPath(const QString& soundPath) {
    const QFileInfo sound(soundPath);
    return sound.dir().filePath(sound.completeBaseName() + QStringLiteral(".txt"));
}

bool writePracticeText(const QString& path, const std::vector<std::uint8_t>& symbols,
                       QString& error) {
    std::u16string text;
    for (const std::uint8_t symbol : symbols)
        text += practice::monitorText(symbol);
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) ||
        file.write(QString::fromStdU16String(text).toUtf8()) < 0 || !file.commit()) {
        error = path + QStringLiteral(": ") + file.errorString();
        return false;
    }
    return true;
}

bool writeSoundWithProgress(QWidget* parent, const std::vector<std::uint8_t>& symbols,
                            const brenoxex::KeyerSettings& settings, const QString& path) {
    QProgressDialog progress(
        QCoreApplication::translate("SaveAsSound", "Writing %1 …").arg(QFileInfo(path).fileName()),
        QCoreApplication::translate("SaveAsSound", "Cancel"), 0, 1000, parent);
    progress.setWindowTitle(QCoreApplication::translate("SaveAsSound", "Save as sound"));
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(0);
    progress.setAutoReset(false);
    progress.setAutoClose(false);
    progress.setValue(0);

    auto cancel = std::make_shared<std::atomic<bool>>(false);
    QObject::connect(&progress, &QProgressDialog::canceled, [cancel] { *cancel = true; });
    QEventLoop loop;
    QPointer<QProgressDialog> dialog(&progress);
    Outcome outcome;
    SoundOptions options;
    options.keyer = settings;
    std::thread worker([&, cancel] {
        try {
            SymbolList source(symbols);
            const SoundResult result =
                writeSound(source, path.toStdString(), options, [&](double share, std::uint64_t) {
                    const int value = static_cast<int>(share * 1000);
                    QMetaObject::invokeMethod(
                        &loop,
                        [dialog, value] {
                            if (dialog && !dialog->wasCanceled())
                                dialog->setValue(value);
                        },
                        Qt::QueuedConnection);
                    return !*cancel;
                });
            outcome.written = !result.cancelled;
            outcome.cancelled = result.cancelled;
        } catch (const std::exception& error) {
            outcome.error = QString::fromStdString(error.what());
        }
        QMetaObject::invokeMethod(
            &loop, [&loop] { loop.quit(); }, Qt::QueuedConnection);
    });
    loop.exec();
    worker.join();
    progress.close();
    if (!outcome.error.isEmpty())
        showBox(parent, QMessageBox::Critical,
                tr("Could not write the sound file.\n%1").arg(outcome.error));
    return outcome.written;
}

QString saveAsSound(QWidget* parent, const std::vector<std::uint8_t>& symbols,
                    const brenoxex::KeyerSettings& settings, const QString& suggestedPath) {
    QStringList filters;
    for (const Filter& filter : kFilters)
        if (canWrite(filter.format))
            filters << QString::fromLatin1(filter.text);
    QFileDialog dialog(parent, QCoreApplication::translate("SaveAsSound", "Save as sound"),
                       suggestedPath);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setNameFilters(filters);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    QString path = dialog.selectedFiles().constFirst();
    if (!formatOf(path.toStdString())) {
        // A bare name, or one with another extension: the chosen type's extension follows.
        for (const Filter& filter : kFilters)
            if (dialog.selectedNameFilter() == QLatin1String(filter.text))
                path += QLatin1Char('.') + QString::fromLatin1(filter.extension);
    }
    if (!writeSoundWithProgress(parent, symbols, settings, path))
        return {};
    const QString textPath = practiceTextPath(path);
    QString error;
    if (writePracticeText(textPath, symbols, error))
        showBox(parent, QMessageBox::Information,
                tr("The sound went to %1\nand the practice text to %2.").arg(path, textPath));
    else
        showBox(parent, QMessageBox::Warning,
                tr("The sound went to %1, but the practice text could not be written.\n%2")
                    .arg(path, error));
    return path;
}

} // namespace audiofile
