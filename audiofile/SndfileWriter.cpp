#include "audiofile/SndfileWriter.h"

#include "audiofile/SoundFile.h"

#include <sndfile.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

namespace audiofile {
namespace {

int sndfileFormat(Format format) {
    switch (format) {
    case Format::Wav:
        return SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    case Format::Flac:
        return SF_FORMAT_FLAC | SF_FORMAT_PCM_16;
    case Format::Vorbis:
        return SF_FORMAT_OGG | SF_FORMAT_VORBIS;
    case Format::Mp3:
        break;
    }
    return 0;
}

// Mono Vorbis takes roughly 20 kbit/s at quality 0 and rises with quality and sample rate; this
// picks the quality that lands near the bit rate asked for (libsndfile's 0.4 when none is).
double vorbisQuality(const SoundOptions& options) {
    if (options.bitrateKbps <= 0)
        return 0.4;
    const int rate = options.sampleRate;
    const double atZero = rate <= 16000 ? 14 : rate <= 26000 ? 24 : 32;
    const double atOne = rate <= 16000 ? 60 : rate <= 26000 ? 110 : 190;
    return std::clamp((options.bitrateKbps - atZero) / (atOne - atZero), 0.0, 1.0);
}

// Room for the header and any chunk libsndfile adds to 16-bit mono PCM.
constexpr std::uint64_t kWavHeaderRoom = 4096;

SNDFILE* openOn(int descriptor, int format, int sampleRate) {
    SF_INFO info{};
    info.samplerate = sampleRate;
    info.channels = 1;
    info.format = format;
    return sf_open_fd(descriptor, SFM_WRITE, &info, SF_TRUE);
}

} // namespace

bool SndfileWriter::canWrite(Format format) {
    SF_INFO info{};
    info.samplerate = 44100;
    info.channels = 1;
    info.format = sndfileFormat(format);
    return info.format != 0 && sf_format_check(&info) != 0;
}

SndfileWriter::SndfileWriter(Format format, int descriptor, std::string temporary, std::string path,
                             const SoundOptions& options)
    : temporary_(std::move(temporary)), path_(std::move(path)), sampleRate_(options.sampleRate),
      wavLimitBytes_(format == Format::Wav ? options.wavLimitBytes : 0),
      flac_(format == Format::Flac) {
    file_ = openOn(descriptor, sndfileFormat(format), sampleRate_);
    if (!file_) // libsndfile has closed the descriptor already
        throw SoundFileError(path_ + ": " + sf_strerror(nullptr));
    // Samples are already within ±1; no need to rescale anything.
    sf_command(file_, SFC_SET_CLIPPING, nullptr, SF_TRUE);
    if (format == Format::Vorbis) {
        double quality = vorbisQuality(options);
        sf_command(file_, SFC_SET_VBR_ENCODING_QUALITY, &quality, sizeof quality);
    }
}

SndfileWriter::~SndfileWriter() {
    if (file_)
        sf_close(file_);
}

void SndfileWriter::write(std::span<const float> samples) {
    if (wavLimitBytes_ > 0 && !rf64_ &&
        2 * (samples_ + samples.size()) + kWavHeaderRoom > wavLimitBytes_)
        goOnAsRf64();
    errno = 0;
    const auto count = static_cast<sf_count_t>(samples.size());
    if (sf_write_float(file_, samples.data(), count) != count)
        throw SoundFileError(path_ + ": " + lastError());
    samples_ += samples.size();
}

void SndfileWriter::finish() {
    // libsndfile writes a FLAC header with the first samples only: without any, the file would
    // stay empty, and no player could open it. (An Ogg file has its headers already; written
    // again, they make it unreadable.)
    if (samples_ == 0 && flac_)
        sf_command(file_, SFC_UPDATE_HEADER_NOW, nullptr, 0);
    const int result = sf_close(file_);
    file_ = nullptr;
    if (result != 0)
        throw SoundFileError(path_ + ": " + sf_error_number(result));
}

// The samples so far, closed as a WAV file that still has the sizes right, are copied into an
// RF64 file, which then takes the WAV's place and the rest of the samples.
void SndfileWriter::goOnAsRf64() {
    const int closed = sf_close(file_);
    file_ = nullptr;
    if (closed != 0)
        throw SoundFileError(path_ + ": " + sf_error_number(closed));
    SF_INFO info{};
    SNDFILE* wav = sf_open(temporary_.c_str(), SFM_READ, &info);
    if (!wav)
        throw SoundFileError(path_ + ": " + sf_strerror(nullptr));
    const std::string rf64 = temporary_ + ".rf64";
    const int descriptor = ::open(rf64.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (descriptor >= 0)
        file_ = openOn(descriptor, SF_FORMAT_RF64 | SF_FORMAT_PCM_16, sampleRate_);
    const std::string opened = descriptor < 0 ? std::strerror(errno) : sf_strerror(nullptr);
    std::vector<short> buffer(65536);
    sf_count_t count = 0;
    while (file_ && (count = sf_readf_short(wav, buffer.data(), 65536)) > 0) {
        errno = 0;
        if (sf_writef_short(file_, buffer.data(), count) != count)
            break;
    }
    const bool copied = file_ && count == 0;
    const std::string failure = !file_ ? opened : copied ? "" : lastError();
    sf_close(wav);
    if (copied && std::rename(rf64.c_str(), temporary_.c_str()) == 0) {
        rf64_ = true;
        return;
    }
    if (descriptor >= 0)
        ::unlink(rf64.c_str());
    throw SoundFileError(path_ + ": " + (copied ? std::strerror(errno) : failure));
}

std::string SndfileWriter::lastError() const {
    return errno != 0 ? std::strerror(errno) : sf_strerror(file_);
}

} // namespace audiofile
