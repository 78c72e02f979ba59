#pragma once

#include <span>

// One sound file being encoded: samples in, the finished file at the end.
namespace audiofile {

class SampleWriter {
public:
    virtual ~SampleWriter() = default;
    // Samples within ±1. Throws SoundFileError.
    virtual void write(std::span<const float> samples) = 0;
    // Encodes what is left and completes the file. Throws SoundFileError.
    virtual void finish() = 0;
    // Whether a WAV file outgrew the classic header and went on as RF64.
    virtual bool becameRf64() const { return false; }
};

} // namespace audiofile
