/*
 * Maps file names to sound formats, tells which formats and sample rates can be written, and names
 * the parts of a split file. Both path functions look for the last dot after the last slash.
 */
#include "audiofile/Formats.h"

#include "audiofile/SndfileWriter.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <iterator>

namespace audiofile {

std::optional<Format> formatOf(std::string_view path) {
    const std::size_t dot = path.rfind('.');
    const std::size_t slash = path.rfind('/');
    // A dot in a directory name does not count: "a.b/talk" has no extension.
    if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash))
        return std::nullopt;
    std::string extension(path.substr(dot + 1));
    // tolower() is undefined for negative values, hence the unsigned char.
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (extension == "wav")
        return Format::Wav;
    if (extension == "flac")
        return Format::Flac;
    if (extension == "ogg")
        return Format::Vorbis;
    if (extension == "mp3")
        return Format::Mp3;
    return std::nullopt;
}

namespace {
constexpr int kMp3Rates[] = {8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100, 48000};
} // namespace

bool canWrite(Format format) { return format == Format::Mp3 || SndfileWriter::canWrite(format); }

bool rateFits(Format format, int sampleRate) {
    if (format == Format::Mp3)
        return std::find(std::begin(kMp3Rates), std::end(kMp3Rates), sampleRate) !=
               std::end(kMp3Rates);
    return sampleRate >= 8000 && sampleRate <= 192000;
}

std::string partPath(std::string_view path, int number) {
    const std::size_t dot = path.rfind('.');
    const std::size_t slash = path.rfind('/');
    const bool hasExtension =
        dot != std::string_view::npos && (slash == std::string_view::npos || dot > slash);
    char suffix[16];
    // Pads to three digits but does not cut: 7 gives "-007", 1000 gives "-1000". The buffer has
    // room for any int.
    std::snprintf(suffix, sizeof suffix, "-%03d", number);
    if (!hasExtension)
        return std::string(path) + suffix;
    return std::string(path.substr(0, dot)) + suffix + std::string(path.substr(dot));
}

} // namespace audiofile
