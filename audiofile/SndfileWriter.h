#pragma once

#include "audiofile/Formats.h"
#include "audiofile/SampleWriter.h"

#include <cstdint>
#include <string>

struct sf_private_tag;

// WAV, FLAC and Ogg Vorbis through libsndfile, as 16-bit PCM (Vorbis at a quality near the bit
// rate asked for). A WAV file that would outgrow the classic header's 32-bit sizes goes on as
// RF64, which players read as WAV.
namespace audiofile {

struct SoundOptions;

class SndfileWriter : public SampleWriter {
public:
    static bool canWrite(Format format);

    // Writes to `descriptor` (which it owns), the file at `temporary`; errors name `path`.
    SndfileWriter(Format format, int descriptor, std::string temporary, std::string path,
                  const SoundOptions& options);
    ~SndfileWriter() override;
    SndfileWriter(const SndfileWriter&) = delete;
    SndfileWriter& operator=(const SndfileWriter&) = delete;

    void write(std::span<const float> samples) override;
    void finish() override;
    bool becameRf64() const override { return rf64_; }

private:
    void goOnAsRf64();
    std::string lastError() const;

    std::string temporary_;
    std::string path_;
    int sampleRate_;
    std::uint64_t wavLimitBytes_; // 0: not a WAV file
    bool flac_;
    sf_private_tag* file_ = nullptr;
    std::uint64_t samples_ = 0;
    bool rf64_ = false;
};

} // namespace audiofile
