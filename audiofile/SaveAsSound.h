#pragma once

#include "keyer/KeyerSettings.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

class QWidget;

// "Save as sound…": a practice text written to a sound file with the keyer's settings, without
// keying it, through the same renderer and band conditions as the keyer.
namespace audiofile {

// Asks for a file name (WAV, FLAC, Ogg Vorbis, MP3 where this libsndfile has it; the format
// follows the chosen filter or extension), then writes as writeSoundWithProgress does, writes the
// practice text beside it (writePracticeText) and says where both went. Returns the sound file
// written, or an empty string when the user cancelled or the write failed. A practice text that
// cannot be written is shown, naming the file; the sound file stays.
QString saveAsSound(QWidget* parent, const std::vector<std::uint8_t>& symbols,
                    const brenoxex::KeyerSettings& settings, const QString& suggestedPath = {});

// The practice text's name beside a sound file: "groups.mp3" → "groups.txt".
QString practiceTextPath(const QString& soundPath);

// The text keyed, in UTF-8, as the keyer's buffer monitor shows it (a CR as a line break), to
// `path`, replacing it whole or not at all. On failure, `error` names the file.
bool writePracticeText(const QString& path, const std::vector<std::uint8_t>& symbols,
                       QString& error);

// Writes `symbols` to `path` (22050 Hz; MP3 32 kbit/s) off the GUI thread while a cancellable
// progress dialog runs. A cancelled or failed write leaves no file; a failure is shown in a
// message box that names the file. Returns whether the file was written.
bool writeSoundWithProgress(QWidget* parent, const std::vector<std::uint8_t>& symbols,
                            const brenoxex::KeyerSettings& settings, const QString& path);

} // namespace audiofile
