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
// follows the chosen filter or extension), then writes as writeSoundWithProgress does. Returns
// the file written, or an empty string when the user cancelled or the write failed.
QString saveAsSound(QWidget* parent, const std::vector<std::uint8_t>& symbols,
                    const brenoxex::KeyerSettings& settings, const QString& suggestedPath = {});

// Writes `symbols` to `path` (22050 Hz; MP3 32 kbit/s) off the GUI thread while a cancellable
// progress dialog runs. A cancelled or failed write leaves no file; a failure is shown in a
// message box that names the file. Returns whether the file was written.
bool writeSoundWithProgress(QWidget* parent, const std::vector<std::uint8_t>& symbols,
                            const brenoxex::KeyerSettings& settings, const QString& path);

} // namespace audiofile
