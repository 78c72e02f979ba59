#include "audiofile/Mp3Writer.h"

#include "audiofile/SoundFile.h"

#include <lame/lame.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace audiofile {
namespace {

// The bit rates LAME has at this rate: MPEG-1 from 32 kHz, MPEG-2 from 16 kHz, MPEG-2.5 below.
int fittingKbps(int kbps, int sampleRate) {
    const int highest = sampleRate >= 32000 ? 320 : sampleRate >= 16000 ? 160 : 64;
    const int lowest = sampleRate >= 32000 ? 32 : 8;
    return std::clamp(kbps, lowest, highest);
}

// LAME takes at most this many samples a call here; its output for them fits the buffer.
constexpr std::size_t kFeedSamples = 8192;
constexpr std::size_t kBufferBytes = kFeedSamples * 5 / 4 + 7200;

void writeAll(int descriptor, const unsigned char* bytes, std::size_t count,
              const std::string& path) {
    std::size_t at = 0;
    while (at < count) {
        const ssize_t written = ::write(descriptor, bytes + at, count - at);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            throw SoundFileError(path + ": " + std::strerror(written < 0 ? errno : ENOSPC));
        at += static_cast<std::size_t>(written);
    }
}

} // namespace

void Mp3Writer::LameCloser::operator()(lame_global_struct* lame) const { lame_close(lame); }

Mp3Writer::Mp3Writer(int descriptor, std::string path, const Mp3Settings& settings)
    : descriptor_(descriptor), path_(std::move(path)), lame_(lame_init()), bytes_(kBufferBytes) {
    if (!lame_) {
        ::close(descriptor_);
        throw SoundFileError(path_ + ": the MP3 encoder cannot start");
    }
    lame_global_flags* lame = lame_.get();
    const int kbps = fittingKbps(settings.kbps, settings.sampleRate);
    lame_set_in_samplerate(lame, settings.sampleRate);
    lame_set_out_samplerate(lame, settings.sampleRate);
    lame_set_num_channels(lame, 1);
    lame_set_mode(lame, MONO);
    lame_set_write_id3tag_automatic(lame, 0);
    // Frames at the rate asked for, as an average bit rate that never goes below it rather than
    // as LAME's constant rate: at a constant rate LAME puts its tag in a frame of that rate, and
    // at low rates (below 64 kbit/s at 44.1 kHz, 32 at 22.05, 16 at 11.025) the tag does not
    // fit, LAME leaves it out, and players do not know the delay and padding to trim. The odd
    // frame that LAME's quantizer overfills takes a higher rate; held to one rate, or to a few,
    // LAME stops on an assertion instead.
    lame_set_VBR(lame, vbr_abr);
    lame_set_VBR_mean_bitrate_kbps(lame, kbps);
    lame_set_VBR_min_bitrate_kbps(lame, kbps);
    lame_set_VBR_max_bitrate_kbps(lame, fittingKbps(320, settings.sampleRate));
    lame_set_VBR_hard_min(lame, 1);
    lame_set_bWriteVbrTag(lame, 1);
    lame_set_quality(lame, settings.quality);
    if (lame_init_params(lame) < 0) {
        ::close(descriptor_);
        throw SoundFileError(path_ + ": the MP3 encoder does not take these settings");
    }
    pcm_.reserve(kFeedSamples);
}

Mp3Writer::~Mp3Writer() {
    if (descriptor_ >= 0)
        ::close(descriptor_);
}

void Mp3Writer::write(std::span<const float> samples) {
    for (std::size_t at = 0; at < samples.size(); at += kFeedSamples) {
        const std::span<const float> chunk =
            samples.subspan(at, std::min(kFeedSamples, samples.size() - at));
        // 16-bit PCM as the WAV has it: clipped, rounded to the nearest step.
        pcm_.resize(chunk.size());
        std::transform(chunk.begin(), chunk.end(), pcm_.begin(), [](float sample) {
            const float scaled = std::clamp(sample, -1.0f, 1.0f) * 32767;
            return static_cast<short>(static_cast<int>(scaled + (scaled < 0 ? -0.5f : 0.5f)));
        });
        writeOut(lame_encode_buffer(lame_.get(), pcm_.data(), pcm_.data(),
                                    static_cast<int>(pcm_.size()), bytes_.data(),
                                    static_cast<int>(bytes_.size())));
    }
}

void Mp3Writer::finish() {
    writeOut(lame_encode_flush(lame_.get(), bytes_.data(), static_cast<int>(bytes_.size())));
    // LAME began the file with room for its tag; now that the whole file is known it fills it.
    const std::size_t tag = lame_get_lametag_frame(lame_.get(), bytes_.data(), bytes_.size());
    if (tag > 0 && ::pwrite(descriptor_, bytes_.data(), tag, 0) != static_cast<ssize_t>(tag))
        throw SoundFileError(path_ + ": " + std::strerror(errno));
    const int descriptor = descriptor_;
    descriptor_ = -1;
    if (::close(descriptor) != 0)
        throw SoundFileError(path_ + ": " + std::strerror(errno));
}

void Mp3Writer::writeOut(int made) {
    if (made < 0)
        throw SoundFileError(path_ + ": the MP3 encoder failed (" + std::to_string(made) + ")");
    writeAll(descriptor_, bytes_.data(), static_cast<std::size_t>(made), path_);
}

} // namespace audiofile
