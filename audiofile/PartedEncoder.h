#pragma once

#include <span>

// A compressed format encoded in parts on every core and joined into one stream (MP3, Vorbis).
namespace audiofile {

class PartedEncoder {
public:
    virtual ~PartedEncoder() = default;

    virtual void write(std::span<const float> samples) = 0;
    // The samples so far end a part: in silence long enough for the format's junction, or
    // anywhere where the writer overlaps its parts.
    virtual void junction() = 0;
    // From here on the file is one last part, encoded on this thread as it comes: for keying
    // with no silence long enough to cut in, so memory stays flat however long it runs. No
    // junction follows.
    virtual void streamTheRest() = 0;
    // Encodes the rest, writes everything, closes the file. Throws SoundFileError.
    virtual void finish() = 0;
};

} // namespace audiofile
