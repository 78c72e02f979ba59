#pragma once

#include <optional>
#include <string>
#include <string_view>

// The sound formats a text can be written in, told apart by the file name's extension.
namespace audiofile {

enum class Format { Wav, Flac, Vorbis, Mp3 };

// From the file name's extension (.wav .flac .ogg .mp3, any case); nothing for others.
std::optional<Format> formatOf(std::string_view path);
// Whether the format can be written here (libsndfile for all but MP3, which LAME writes).
bool canWrite(Format format);
// Sample rates the format takes; MP3 only has its nine.
bool rateFits(Format format, int sampleRate);
// The name of part `number` (1, 2, …) of a split file: "talk.mp3" → "talk-001.mp3".
std::string partPath(std::string_view path, int number);

} // namespace audiofile
