#include "audiofile/Mp3Writer.h"

#include "audiofile/SoundFile.h"

#include <lame/lame.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <unistd.h>

namespace audiofile {

struct Mp3Writer::Part {
    std::uint64_t index = 0;
    std::vector<short> samples; // half the memory of floats, and what LAME works from anyway
    bool last = false;
    std::vector<unsigned char> bytes;
    std::uint64_t frames = 0;
    unsigned padding = 0;
    Mp3Writer::EncoderFacts facts; // the first part's
};

namespace {

// CRC-16 as the LAME header keeps it (polynomial 0x8005, reflected, starting at 0).
std::uint16_t crc16(const unsigned char* bytes, std::size_t count, std::uint16_t crc = 0) {
    for (std::size_t i = 0; i < count; ++i) {
        crc ^= bytes[i];
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) ? static_cast<std::uint16_t>((crc >> 1) ^ 0xA001)
                            : static_cast<std::uint16_t>(crc >> 1);
    }
    return crc;
}

void putBigEndian(unsigned char* at, std::uint32_t value) {
    at[0] = static_cast<unsigned char>(value >> 24);
    at[1] = static_cast<unsigned char>(value >> 16);
    at[2] = static_cast<unsigned char>(value >> 8);
    at[3] = static_cast<unsigned char>(value);
}

// The bit rates LAME has at this rate: MPEG-1 from 32 kHz, MPEG-2 from 16 kHz, MPEG-2.5 below.
int fittingKbps(int kbps, int sampleRate) {
    const int highest = sampleRate >= 32000 ? 320 : sampleRate >= 16000 ? 160 : 64;
    const int lowest = sampleRate >= 32000 ? 32 : 8;
    return std::clamp(kbps, lowest, highest);
}

constexpr std::size_t kFeedSamples = 8192;

bool isMpeg1(int sampleRate) { return sampleRate >= 32000; }

constexpr int kMpeg1Kbps[] = {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320};
constexpr int kMpeg2Kbps[] = {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160};

// Header, side information (zero: no audio), the Xing fields and the LAME fields.
std::size_t infoBytesNeeded(int sampleRate) {
    return 4 + (isMpeg1(sampleRate) ? 17 : 9) + 120 + 36;
}

int frameBytes(int sampleRate, int kbps) {
    return (isMpeg1(sampleRate) ? 144000 : 72000) * kbps / sampleRate;
}

// The bit rate index of the header frame: the lowest whose frame holds it. A constant-rate file
// at a low rate has frames too small for it; decoders take the first frame's rate for it alone.
int infoBitrateIndex(int sampleRate) {
    const int* table = isMpeg1(sampleRate) ? kMpeg1Kbps : kMpeg2Kbps;
    for (int index = 1; index < 15; ++index)
        if (static_cast<std::size_t>(frameBytes(sampleRate, table[index])) >=
            infoBytesNeeded(sampleRate))
            return index;
    return 14;
}

int sampleRateIndex(int sampleRate) {
    switch (sampleRate) {
    case 44100:
    case 22050:
    case 11025:
        return 0;
    case 48000:
    case 24000:
    case 12000:
        return 1;
    default: // 32000, 16000, 8000
        return 2;
    }
}

} // namespace

std::size_t Mp3Writer::infoFrameBytes(int sampleRate) {
    const int* table = isMpeg1(sampleRate) ? kMpeg1Kbps : kMpeg2Kbps;
    return static_cast<std::size_t>(frameBytes(sampleRate, table[infoBitrateIndex(sampleRate)]));
}

std::vector<unsigned char> Mp3Writer::infoFrame(const InfoFields& fields) {
    const int rate = fields.sampleRate;
    std::vector<unsigned char> frame(infoFrameBytes(rate), 0);
    // MPEG-1, -2 or -2.5 layer III without CRC; mono, original.
    const int version = isMpeg1(rate) ? 3 : rate >= 16000 ? 2 : 0;
    frame[0] = 0xFF;
    frame[1] = static_cast<unsigned char>(0xE0 | version << 3 | 1 << 1 | 1);
    frame[2] = static_cast<unsigned char>(infoBitrateIndex(rate) << 4 | sampleRateIndex(rate) << 2);
    frame[3] = static_cast<unsigned char>(3 << 6 | 1 << 2);
    const std::size_t info = 4 + (isMpeg1(rate) ? 17 : 9);
    std::memcpy(&frame[info], "Info", 4); // "Info": constant bit rate
    putBigEndian(&frame[info + 4], 0x0F); // frames, bytes, seek table and quality follow
    putBigEndian(&frame[info + 8], static_cast<std::uint32_t>(fields.frames));
    putBigEndian(&frame[info + 12], static_cast<std::uint32_t>(fields.bytes));
    std::copy(fields.seekTable.begin(), fields.seekTable.end(), frame.begin() + info + 16);
    putBigEndian(&frame[info + 116], static_cast<std::uint32_t>(fields.facts.quality));
    unsigned char* lame = &frame[info + 120];
    std::memcpy(lame, fields.facts.version, 9);
    lame[9] = 1; // revision 0, constant bit rate
    lame[10] = static_cast<unsigned char>(std::min(255, fields.facts.lowpassHz / 100));
    lame[20] = static_cast<unsigned char>(std::min(255, fields.facts.kbps));
    lame[21] = static_cast<unsigned char>(fields.facts.delay >> 4);
    lame[22] = static_cast<unsigned char>((fields.facts.delay & 0x0F) << 4 | fields.padding >> 8);
    lame[23] = static_cast<unsigned char>(fields.padding & 0xFF);
    putBigEndian(&lame[28], static_cast<std::uint32_t>(fields.bytes));
    lame[32] = static_cast<unsigned char>(fields.musicCrc >> 8);
    lame[33] = static_cast<unsigned char>(fields.musicCrc & 0xFF);
    const std::uint16_t crc = crc16(frame.data(), info + 120 + 34);
    lame[34] = static_cast<unsigned char>(crc >> 8);
    lame[35] = static_cast<unsigned char>(crc & 0xFF);
    return frame;
}

std::uint64_t Mp3Writer::frameSamples(int sampleRate) { return sampleRate >= 32000 ? 1152 : 576; }

Mp3Writer::Mp3Writer(int descriptor, std::string path, const Mp3Settings& settings)
    : descriptor_(descriptor), path_(std::move(path)), settings_(settings) {
    settings_.kbps = fittingKbps(settings_.kbps, settings_.sampleRate);
    try {
        // Room for the header, written when the whole file is known.
        writeBytes(std::vector<unsigned char>(infoFrameBytes(settings_.sampleRate), 0));
        pool_ = std::make_unique<OrderedPool<Part>>(static_cast<unsigned>(settings_.threads),
                                                    [this](Part& part) { encode(part); });
    } catch (...) {
        ::close(descriptor_);
        throw;
    }
    current_ = newPart();
}

Mp3Writer::~Mp3Writer() {
    pool_->stop();
    if (descriptor_ >= 0)
        ::close(descriptor_);
}

void Mp3Writer::write(std::span<const float> samples) {
    std::vector<short>& into = current_->samples;
    const std::size_t from = into.size();
    for (float sample : samples) {
        const float scaled = std::clamp(sample, -1.0f, 1.0f) * 32767;
        into.push_back(static_cast<short>(scaled + (scaled < 0 ? -0.5f : 0.5f)));
    }
    if (streaming_) {
        streamSamples(std::span(into).subspan(from));
        into.clear();
    }
}

void Mp3Writer::junction() {
    if (streaming_)
        throw std::logic_error(path_ + ": an MP3 junction after the rest was streamed");
    const std::uint64_t length = current_->samples.size();
    if (length % frameSamples(settings_.sampleRate) != 0 || length < kLeadSamples)
        throw std::logic_error(path_ + ": an MP3 part that does not end on a frame");
    submit(false);
}

void Mp3Writer::submit(bool last) {
    current_->index = nextIndex_++;
    current_->last = last;
    pool_->push(std::move(current_), [this](Part& part) { take(part); });
    current_ = newPart();
}

std::unique_ptr<Mp3Writer::Part> Mp3Writer::newPart() const {
    auto part = std::make_unique<Part>();
    // Room for a part and the word that ends it, so it need not grow by doubling.
    part->samples.reserve(settings_.partSamples + settings_.sampleRate);
    return part;
}

// Writes an encoded part out, in file order.
void Mp3Writer::take(Part& part) {
    if (part.index == 0)
        facts_ = part.facts;
    // The music checksum covers every byte after the header frame.
    musicCrc_ = crc16(part.bytes.data(), part.bytes.size(), musicCrc_);
    writeBytes(part.bytes);
    written_.push_back({part.frames, part.bytes.size()});
    if (part.last)
        lastPadding_ = part.padding;
}

void Mp3Writer::LameCloser::operator()(lame_global_flags* lame) const { lame_close(lame); }

Mp3Writer::Lame Mp3Writer::openEncoder() const {
    Lame lame(lame_init());
    if (!lame)
        throw SoundFileError(path_ + ": the MP3 encoder cannot start");
    lame_set_in_samplerate(lame.get(), settings_.sampleRate);
    lame_set_out_samplerate(lame.get(), settings_.sampleRate);
    lame_set_num_channels(lame.get(), 1);
    lame_set_mode(lame.get(), MONO);
    lame_set_write_id3tag_automatic(lame.get(), 0);
    lame_set_VBR(lame.get(), vbr_off);
    lame_set_brate(lame.get(), settings_.kbps);
    // The header for the whole file is this program's: LAME's own would be for this part, and
    // at low constant rates it has no room for it.
    lame_set_bWriteVbrTag(lame.get(), 0);
    if (lame_init_params(lame.get()) < 0)
        throw SoundFileError(path_ + ": the MP3 encoder does not take these settings");
    return lame;
}

void Mp3Writer::encodeInto(lame_global_flags* lame, std::span<const short> samples,
                           std::vector<unsigned char>& bytes) const {
    std::vector<unsigned char> buffer(kFeedSamples * 5 / 4 + 7200);
    for (std::size_t at = 0; at < samples.size(); at += kFeedSamples) {
        const int count = static_cast<int>(std::min(kFeedSamples, samples.size() - at));
        const short* chunk = samples.data() + at;
        const int made = lame_encode_buffer(lame, chunk, chunk, count, buffer.data(),
                                            static_cast<int>(buffer.size()));
        if (made < 0)
            throw SoundFileError(path_ + ": the MP3 encoder failed (" + std::to_string(made) + ")");
        bytes.insert(bytes.end(), buffer.begin(), buffer.begin() + made);
    }
}

void Mp3Writer::flushInto(lame_global_flags* lame, std::vector<unsigned char>& bytes) const {
    std::vector<unsigned char> buffer(7200);
    const int made = lame_encode_flush(lame, buffer.data(), static_cast<int>(buffer.size()));
    if (made < 0)
        throw SoundFileError(path_ + ": the MP3 encoder failed (" + std::to_string(made) + ")");
    bytes.insert(bytes.end(), buffer.begin(), buffer.begin() + made);
}

Mp3Writer::EncoderFacts Mp3Writer::factsOf(lame_global_flags* lame) {
    EncoderFacts facts;
    std::snprintf(facts.version, sizeof facts.version, "LAME%s", get_lame_short_version());
    facts.delay = static_cast<unsigned>(lame_get_encoder_delay(lame));
    facts.lowpassHz = lame_get_lowpassfreq(lame);
    facts.kbps = lame_get_brate(lame); // the nearest LAME has to the one asked for
    // As LAME puts it: 100 less ten times the variable-rate quality less the quality.
    facts.quality = std::max(0, 100 - 10 * lame_get_VBR_q(lame) - lame_get_quality(lame));
    return facts;
}

void Mp3Writer::encode(Part& part) const {
    const Lame lame = openEncoder();
    // All but the trailing silence that the next part's delay and this one's padding take.
    const std::size_t fed = part.last ? part.samples.size() : part.samples.size() - kLeadSamples;
    encodeInto(lame.get(), std::span(part.samples).first(fed), part.bytes);
    flushInto(lame.get(), part.bytes);
    part.frames = static_cast<std::uint64_t>(lame_get_frameNum(lame.get()));
    part.padding = static_cast<unsigned>(lame_get_encoder_padding(lame.get()));
    if (!part.last && part.frames * frameSamples(settings_.sampleRate) != part.samples.size())
        throw std::logic_error(path_ + ": an MP3 part came out of a length it should not have");
    if (part.index == 0)
        part.facts = factsOf(lame.get());
    std::vector<short>().swap(part.samples);
}

void Mp3Writer::streamTheRest() {
    if (streaming_)
        return;
    pool_->drain([this](Part& part) { take(part); });
    streaming_ = openEncoder();
    if (nextIndex_ == 0)
        facts_ = factsOf(streaming_.get());
    std::vector<short> buffered;
    buffered.swap(current_->samples);
    streamSamples(buffered);
}

// Encodes samples of the streamed last part and writes what comes out.
void Mp3Writer::streamSamples(std::span<const short> samples) {
    streamedBytes_.clear();
    encodeInto(streaming_.get(), samples, streamedBytes_);
    musicCrc_ = crc16(streamedBytes_.data(), streamedBytes_.size(), musicCrc_);
    writeBytes(streamedBytes_);
    streamedByteCount_ += streamedBytes_.size();
}

void Mp3Writer::writeBytes(const std::vector<unsigned char>& bytes) {
    writeAll(descriptor_, bytes.data(), bytes.size(), path_);
    totalBytes_ += bytes.size();
}

// The header for the whole file: frames, bytes, seek table, the first part's delay and the last
// part's padding, and checksums.
std::vector<unsigned char> Mp3Writer::header() const {
    InfoFields fields;
    fields.sampleRate = settings_.sampleRate;

    for (const Written& part : written_)
        fields.frames += part.frames;
    fields.bytes = totalBytes_;
    fields.padding = lastPadding_;
    fields.musicCrc = musicCrc_;
    fields.facts = facts_;
    // Seek table: the byte offset at each hundredth of the frames, in 256ths of the file;
    // straight lines inside a part.
    std::size_t part = 0;
    std::uint64_t partFrame = 0;
    double partByte = static_cast<double>(infoFrameBytes(settings_.sampleRate));
    for (std::size_t i = 0; i < fields.seekTable.size(); ++i) {
        const double frame = static_cast<double>(fields.frames) * static_cast<double>(i) / 100;
        while (part + 1 < written_.size() && partFrame + written_[part].frames <= frame) {
            partFrame += written_[part].frames;
            partByte += static_cast<double>(written_[part].bytes);
            ++part;
        }
        double byte = partByte;
        if (part < written_.size() && written_[part].frames > 0)
            byte += (frame - partFrame) / written_[part].frames * written_[part].bytes;
        fields.seekTable[i] = static_cast<unsigned char>(std::min(
            255.0, 256.0 * byte / static_cast<double>(std::max<std::uint64_t>(1, totalBytes_))));
    }
    return infoFrame(fields);
}

void Mp3Writer::finish() {
    if (streaming_) {
        streamedBytes_.clear();
        flushInto(streaming_.get(), streamedBytes_);
        musicCrc_ = crc16(streamedBytes_.data(), streamedBytes_.size(), musicCrc_);
        writeBytes(streamedBytes_);
        streamedByteCount_ += streamedBytes_.size();
        written_.push_back(
            {static_cast<std::uint64_t>(lame_get_frameNum(streaming_.get())), streamedByteCount_});
        lastPadding_ = static_cast<unsigned>(lame_get_encoder_padding(streaming_.get()));
        pool_->finish([this](Part& part) { take(part); });
    } else {
        submit(true);
        pool_->finish([this](Part& part) { take(part); });
    }
    const std::vector<unsigned char> tag = header();
    if (::pwrite(descriptor_, tag.data(), tag.size(), 0) != static_cast<ssize_t>(tag.size()))
        throw SoundFileError(path_ + ": " + std::strerror(errno));
    const int descriptor = descriptor_;
    descriptor_ = -1;
    if (::close(descriptor) != 0)
        throw SoundFileError(path_ + ": " + std::strerror(errno));
}

} // namespace audiofile
