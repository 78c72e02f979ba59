/*
 * Turns a list of keyed symbols into a sound file and a text file beside it, with dialogs around
 * both. saveAsSound settles the path first, since the extension decides the format and the text
 * file's name comes from the finished path. The sound is then encoded in a background job, and the
 * text is written only once that has succeeded. The helpers report through their return values,
 * and an empty path or false stops the steps that follow.
 */
#include "audiofile/SaveAsSound.h"

#include "audiofile/SoundFile.h"
#include "practice/BufferMonitor.h"
#include "widgets/BackgroundJob.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QSaveFile>

namespace audiofile {
namespace {

// `text` is both what the dialog offers and the key by which the chosen row is found again, so it
// must reach the dialog unchanged, without translation.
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

QString tr(const char* text) { return QCoreApplication::translate("SaveAsSound", text); }

void showBox(QWidget* parent, QMessageBox::Icon icon, const QString& text) {
    QMessageBox box(icon, tr("Save as sound"), text, QMessageBox::Ok, parent);
    box.exec();
}

} // namespace

QString practiceTextPath(const QString& soundPath) {
    // completeBaseName drops only the last suffix: "set.1.mp3" gives "set.1.txt".
    const QFileInfo sound(soundPath);
    return sound.dir().filePath(sound.completeBaseName() + QStringLiteral(".txt"));
}

bool writePracticeText(const QString& path, const std::vector<std::uint8_t>& symbols,
                       QString& error) {
    std::u16string text;
    for (const std::uint8_t symbol : symbols)
        text += practice::monitorText(symbol);
    // QSaveFile writes to a temporary file until commit(), so returning early leaves an existing
    // file as it was. The chain stops at the first step that fails, and errorString() then tells
    // of that step.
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
    SoundOptions options;
    options.keyer = settings;
    BackgroundJob job(
        parent,
        {tr("Save as sound"), tr("Writing %1 …").arg(QFileInfo(path).fileName()), tr("Cancel")}, 0);
    try {
        return job.run([&](JobProgress& progress) {
            // The share is symbols pulled over symbols in total, 50 of 200 giving 0.25. Returning
            // false makes writeSound stop after the current block and remove its files; that ends
            // as false here, with no message box.
            SymbolList source(symbols);
            const SoundResult result =
                writeSound(source, path.toStdString(), options, [&](double share, std::uint64_t) {
                    progress.report(share);
                    return !progress.cancelled();
                });
            return !result.cancelled;
        });
    } catch (const std::exception& error) {
        showBox(
            parent, QMessageBox::Critical,
            tr("Could not write the sound file.\n%1").arg(QString::fromStdString(error.what())));
        return false;
    }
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
    // A recognised extension wins over the selected filter. Otherwise the extension is added, not
    // swapped: "talk" under the FLAC filter becomes "talk.flac".
    if (!formatOf(path.toStdString())) {
        // A bare name, or one with another extension: the chosen type's extension follows.
        for (const Filter& filter : kFilters)
            if (dialog.selectedNameFilter() == QLatin1String(filter.text))
                path += QLatin1Char('.') + QString::fromLatin1(filter.extension);
    }
    // Failures have already been shown by this call, so nothing more is said here.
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
