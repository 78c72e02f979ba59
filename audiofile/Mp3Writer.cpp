#include "audiofile/Mp3Writer.h"

#include "audiofile/SoundFile.h"

#include <lame/lame.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <unistd.h>

namespace audiofile {

struct Mp3Writer::Part {
    std::uint64_t index = 0;
    std::vector<short> samples; // half the memory of floats, and what LAME works from anyway
    bool last = false;
    bool done = false;
    std::exception_ptr error;
    std::vector<unsigned char> bytes;
    std::vector<unsigned char> tagFrame; // the first part's
    std::uint64_t frames = 0;
    unsigned padding = 0;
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

struct LameDeleter {
    void operator()(lame_global_flags* lame) const { lame_close(lame); }
};
using Lame = std::unique_ptr<lame_global_flags, LameDeleter>;

// The bit rates LAME has at this rate: MPEG-1 from 32 kHz, MPEG-2 from 16 kHz, MPEG-2.5 below.
int fittingKbps(int kbps, int sampleRate) {
    const int highest = sampleRate >= 32000 ? 320 : sampleRate >= 16000 ? 160 : 64;
    const int lowest = sampleRate >= 32000 ? 32 : 8;
    return std::clamp(kbps, lowest, highest);
}

constexpr std::size_t kFeedSamples = 8192;

} // namespace

std::uint64_t Mp3Writer::frameSamples(int sampleRate) { return sampleRate >= 32000 ? 1152 : 576; }

Mp3Writer::Mp3Writer(int descriptor, std::string path, const Mp3Settings& settings)
    : descriptor_(descriptor), path_(std::move(path)), settings_(settings) {
    settings_.kbps = fittingKbps(settings_.kbps, settings_.sampleRate);
    const unsigned threads = settings_.threads > 0
                                 ? static_cast<unsigned>(settings_.threads)
                                 : std::max(1u, std::thread::hardware_concurrency());
    // One part waiting beside those being encoded keeps every core busy while the oldest is
    // written; more would only hold more memory.
    maxParts_ = threads + 1;
    current_ = newPart();
    try {
        for (unsigned i = 0; i < threads; ++i)
            workers_.emplace_back([this] { work(); });
    } catch (...) {
        stop();
        ::close(descriptor_);
        throw;
    }
}

Mp3Writer::~Mp3Writer() {
    stop();
    if (descriptor_ >= 0)
        ::close(descriptor_);
}

void Mp3Writer::stop() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        waiting_.clear();
    }
    changed_.notify_all();
    for (std::thread& worker : workers_)
        worker.join();
    workers_.clear();
}

void Mp3Writer::write(std::span<const float> samples) {
    for (float sample : samples) {
        const float scaled = std::clamp(sample, -1.0f, 1.0f) * 32767;
        current_->samples.push_back(static_cast<short>(scaled + (scaled < 0 ? -0.5f : 0.5f)));
    }
}

void Mp3Writer::junction() {
    const std::uint64_t length = current_->samples.size();
    if (length % frameSamples(settings_.sampleRate) != 0 || length < kLeadSamples)
        throw std::logic_error(path_ + ": an MP3 part that does not end on a frame");
    submit(false);
}

void Mp3Writer::submit(bool last) {
    current_->index = nextIndex_++;
    current_->last = last;
    std::unique_lock lock(mutex_);
    while (order_.size() >= maxParts_)
        writeFront(lock);
    waiting_.push_back(current_.get());
    order_.push_back(std::move(current_));
    changed_.notify_all();
    lock.unlock();
    current_ = newPart();
}

std::unique_ptr<Mp3Writer::Part> Mp3Writer::newPart() const {
    auto part = std::make_unique<Part>();
    // Room for a part and the word that ends it, so it need not grow by doubling.
    part->samples.reserve(settings_.partSamples + settings_.sampleRate);
    return part;
}

// Waits for the oldest part, writes it out and lets it go. Called with the lock held.
void Mp3Writer::writeFront(std::unique_lock<std::mutex>& lock) {
    changed_.wait(lock, [&] { return order_.front()->done; });
    std::unique_ptr<Part> part = std::move(order_.front());
    order_.pop_front();
    lock.unlock();
    if (part->error)
        std::rethrow_exception(part->error);
    if (part->index == 0)
        tagFrame_ = std::move(part->tagFrame);
    // The music checksum covers every byte after the first part's header frame.
    const std::size_t skip = part->index == 0 ? tagFrame_.size() : 0;
    musicCrc_ = crc16(part->bytes.data() + skip, part->bytes.size() - skip, musicCrc_);
    writeBytes(part->bytes);
    written_.push_back({part->frames, part->bytes.size() - skip});
    if (part->last)
        lastPadding_ = part->padding;
    lock.lock();
}

void Mp3Writer::work() {
    for (;;) {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return stopping_ || !waiting_.empty(); });
        if (stopping_)
            return;
        Part* part = waiting_.front();
        waiting_.pop_front();
        lock.unlock();
        try {
            encode(*part);
        } catch (...) {
            part->error = std::current_exception();
        }
        lock.lock();
        part->done = true;
        changed_.notify_all();
    }
}

void Mp3Writer::encode(Part& part) const {
    Lame lame(lame_init());
    if (!lame)
        throw SoundFileError(path_ + ": the MP3 encoder cannot start");
    lame_set_in_samplerate(lame.get(), settings_.sampleRate);
    lame_set_out_samplerate(lame.get(), settings_.sampleRate);
    lame_set_num_channels(lame.get(), 1);
    lame_set_mode(lame.get(), MONO);
    lame_set_write_id3tag_automatic(lame.get(), 0);
    // Average, not constant: at low constant rates a frame is too small for the header that
    // tells decoders the delay and padding, and the file would read back longer than written.
    lame_set_VBR(lame.get(), vbr_abr);
    lame_set_VBR_mean_bitrate_kbps(lame.get(), settings_.kbps);
    lame_set_bWriteVbrTag(lame.get(), part.index == 0 ? 1 : 0);
    if (lame_init_params(lame.get()) < 0)
        throw SoundFileError(path_ + ": the MP3 encoder does not take these settings");

    // All but the trailing silence that the next part's delay and this one's padding take.
    const std::size_t fed = part.last ? part.samples.size() : part.samples.size() - kLeadSamples;
    std::vector<unsigned char> buffer(kFeedSamples * 5 / 4 + 7200);
    for (std::size_t at = 0; at < fed; at += kFeedSamples) {
        const int count = static_cast<int>(std::min(kFeedSamples, fed - at));
        const short* samples = part.samples.data() + at;
        const int made = lame_encode_buffer(lame.get(), samples, samples, count, buffer.data(),
                                            static_cast<int>(buffer.size()));
        if (made < 0)
            throw SoundFileError(path_ + ": the MP3 encoder failed (" + std::to_string(made) + ")");
        part.bytes.insert(part.bytes.end(), buffer.begin(), buffer.begin() + made);
    }
    const int made = lame_encode_flush(lame.get(), buffer.data(), static_cast<int>(buffer.size()));
    if (made < 0)
        throw SoundFileError(path_ + ": the MP3 encoder failed (" + std::to_string(made) + ")");
    part.bytes.insert(part.bytes.end(), buffer.begin(), buffer.begin() + made);
    part.frames = static_cast<std::uint64_t>(lame_get_frameNum(lame.get()));
    part.padding = static_cast<unsigned>(lame_get_encoder_padding(lame.get()));
    if (!part.last && part.frames * frameSamples(settings_.sampleRate) != part.samples.size())
        throw std::logic_error(path_ + ": an MP3 part came out of a length it should not have");
    if (part.index == 0) {
        part.tagFrame.resize(lame_get_lametag_frame(lame.get(), nullptr, 0));
        if (lame_get_lametag_frame(lame.get(), part.tagFrame.data(), part.tagFrame.size()) !=
                part.tagFrame.size() ||
            part.bytes.size() < part.tagFrame.size())
            throw SoundFileError(path_ + ": the MP3 encoder wrote no header");
    }
    std::vector<short>().swap(part.samples);
}

void Mp3Writer::writeBytes(const std::vector<unsigned char>& bytes) {
    std::size_t at = 0;
    while (at < bytes.size()) {
        const ssize_t count = ::write(descriptor_, bytes.data() + at, bytes.size() - at);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            throw SoundFileError(path_ + ": " + std::strerror(count < 0 ? errno : ENOSPC));
        at += static_cast<std::size_t>(count);
    }
    totalBytes_ += bytes.size();
}

// The first part's header rewritten for the whole file: frames, bytes, seek table, padding of
// the last part, music length and checksums.
std::vector<unsigned char> Mp3Writer::header() const {
    std::vector<unsigned char> tag = tagFrame_;
    std::size_t info = 0;
    for (std::size_t at = 4; at + 4 <= std::min<std::size_t>(tag.size(), 48); ++at)
        if (std::memcmp(&tag[at], "Info", 4) == 0 || std::memcmp(&tag[at], "Xing", 4) == 0) {
            info = at;
            break;
        }
    const std::size_t lameTag = info + 120;
    if (info == 0 || lameTag + 36 > tag.size())
        throw SoundFileError(path_ + ": the MP3 encoder's header is not one this program knows");
    std::uint64_t frames = 0;
    for (const Written& part : written_)
        frames += part.frames;
    putBigEndian(&tag[info + 8], static_cast<std::uint32_t>(frames));
    putBigEndian(&tag[info + 12], static_cast<std::uint32_t>(totalBytes_));
    // Seek table: the byte offset at each hundredth of the frames, in 256ths of the file;
    // straight lines inside a part.
    const double audioBytes = static_cast<double>(totalBytes_);
    std::size_t part = 0;
    std::uint64_t partFrame = 0;
    double partByte = static_cast<double>(tag.size());
    for (int i = 0; i < 100; ++i) {
        const double frame = frames * (i / 100.0);
        while (part + 1 < written_.size() && partFrame + written_[part].frames <= frame) {
            partFrame += written_[part].frames;
            partByte += static_cast<double>(written_[part].bytes);
            ++part;
        }
        double byte = partByte;
        if (part < written_.size() && written_[part].frames > 0)
            byte += (frame - partFrame) / written_[part].frames * written_[part].bytes;
        tag[info + 16 + i] = static_cast<unsigned char>(std::min(255.0, 256.0 * byte / audioBytes));
    }
    // Delay (12 bits) stays the first part's; padding (12 bits) is the last part's.
    tag[lameTag + 22] =
        static_cast<unsigned char>((tag[lameTag + 22] & 0xF0) | (lastPadding_ >> 8));
    tag[lameTag + 23] = static_cast<unsigned char>(lastPadding_ & 0xFF);
    putBigEndian(&tag[lameTag + 28], static_cast<std::uint32_t>(totalBytes_));
    tag[lameTag + 32] = static_cast<unsigned char>(musicCrc_ >> 8);
    tag[lameTag + 33] = static_cast<unsigned char>(musicCrc_ & 0xFF);
    const std::uint16_t tagCrc = crc16(tag.data(), lameTag + 34);
    tag[lameTag + 34] = static_cast<unsigned char>(tagCrc >> 8);
    tag[lameTag + 35] = static_cast<unsigned char>(tagCrc & 0xFF);
    return tag;
}

void Mp3Writer::finish() {
    submit(true);
    {
        std::unique_lock lock(mutex_);
        while (!order_.empty())
            writeFront(lock);
    }
    stop();
    const std::vector<unsigned char> tag = header();
    if (::pwrite(descriptor_, tag.data(), tag.size(), 0) != static_cast<ssize_t>(tag.size()))
        throw SoundFileError(path_ + ": " + std::strerror(errno));
    const int descriptor = descriptor_;
    descriptor_ = -1;
    if (::close(descriptor) != 0)
        throw SoundFileError(path_ + ": " + std::strerror(errno));
}

} // namespace audiofile
