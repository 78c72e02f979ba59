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
    // Overlapping junctions, in the file's frames.
    std::uint64_t leadSamples = 0; // of the part before, at the start of `samples`
    std::uint64_t feedFrame = 0;   // where `samples` begin
    std::uint64_t ownFrame = 0;    // where its own samples begin
    std::uint64_t endFrame = 0;    // where the next part's own samples begin
    std::uint64_t tailWanted = 0;  // samples of the next part it has still to take
    std::vector<Mp3Writer::Frame> frameList;
};

namespace {

// CRC-16 as the LAME header keeps it (polynomial 0x8005, reflected, starting at 0), a byte at a
// time: it runs over every byte of the file.
constexpr std::array<std::uint16_t, 256> kCrcTable = [] {
    std::array<std::uint16_t, 256> table{};
    for (unsigned byte = 0; byte < 256; ++byte) {
        unsigned crc = byte;
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) ? (crc >> 1) ^ 0xA001 : crc >> 1;
        table[byte] = static_cast<std::uint16_t>(crc);
    }
    return table;
}();

std::uint16_t crc16(const unsigned char* bytes, std::size_t count, std::uint16_t crc = 0) {
    for (std::size_t i = 0; i < count; ++i)
        crc = static_cast<std::uint16_t>((crc >> 8) ^ kCrcTable[(crc ^ bytes[i]) & 0xFF]);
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

// Reads `count` bits from `pos` on, most significant first.
unsigned bitsAt(const unsigned char* bytes, std::size_t pos, int count) {
    unsigned value = 0;
    for (int i = 0; i < count; ++i, ++pos)
        value = value << 1 | ((bytes[pos / 8] >> (7 - pos % 8)) & 1);
    return value;
}

// The window switching flag and block type of each granule of a mono frame, four bits each:
// where two encoders' frames match in these, either's next frame may follow.
std::uint8_t blockTypesOf(const unsigned char* side, bool mpeg1) {
    // Main data begin, private bits and (MPEG-1) the scale factor selection come first.
    std::size_t pos = mpeg1 ? 9 + 5 + 4 : 8 + 1;
    std::uint8_t types = 0;
    for (int granule = 0; granule < (mpeg1 ? 2 : 1); ++granule) {
        pos += 12 + 9 + 8 + (mpeg1 ? 4 : 9); // part2_3_length … scalefac_compress
        const unsigned switching = bitsAt(side, pos++, 1);
        const unsigned type = switching ? bitsAt(side, pos, 2) : 0;
        pos += 22 + (mpeg1 ? 3 : 2); // the region fields, then the flags after them
        types = static_cast<std::uint8_t>(types | (switching << 2 | type) << (4 * granule));
    }
    return types;
}

} // namespace

std::vector<Mp3Writer::Frame> Mp3Writer::framesOf(const std::vector<unsigned char>& bytes,
                                                  int sampleRate) {
    const bool mpeg1 = isMpeg1(sampleRate);
    const int* kbpsOf = mpeg1 ? kMpeg1Kbps : kMpeg2Kbps;
    const std::size_t sideBytes = mpeg1 ? 17 : 9;
    std::vector<Frame> frames;
    std::size_t at = 0;
    while (at < bytes.size()) {
        const unsigned char* header = &bytes[at];
        if (bytes.size() - at < 6 + sideBytes || header[0] != 0xFF || (header[1] & 0xE0) != 0xE0)
            throw std::logic_error("MP3 encoder output that is not a frame at byte " +
                                   std::to_string(at));
        const bool padded = (header[2] >> 1) & 1;
        const auto size = static_cast<std::size_t>(frameBytes(sampleRate, kbpsOf[header[2] >> 4])) +
                          (padded ? 1 : 0);
        const bool withCrc = (header[1] & 1) == 0;
        frames.push_back({static_cast<std::uint32_t>(at), static_cast<std::uint32_t>(size),
                          blockTypesOf(header + 4 + (withCrc ? 2 : 0), mpeg1)});
        at += size;
    }
    return frames;
}

std::size_t Mp3Writer::infoFrameBytes(int sampleRate) {
    const int* table = isMpeg1(sampleRate) ? kMpeg1Kbps : kMpeg2Kbps;
    return static_cast<std::size_t>(frameBytes(sampleRate, table[infoBitrateIndex(sampleRate)]));
}

std::vector<unsigned char> Mp3Writer::infoFrame(const InfoFields& fields) {
    const int rate = fields.sampleRate;
    std::vector<unsigned char> frame(infoFrameBytes(rate), 0);
    // MPEG-1, -2 or -2.5 layer III without CRC; mono, with the header's "original media" bit set.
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
    appendPcm16(into, samples);
    if (closing_) {
        appendWanted(closing_->samples, closing_->tailWanted, std::span(into).subspan(from));
        if (closing_->tailWanted == 0)
            submitPart(std::move(closing_), false);
    }
    if (streaming_) {
        streamSamples(std::span(into).subspan(from));
        into.clear();
    }
}

void Mp3Writer::junction() {
    if (streaming_)
        throw std::logic_error(path_ + ": an MP3 junction after the rest was streamed");
    const std::uint64_t frame = frameSamples(settings_.sampleRate);
    Part& part = *current_;
    const std::uint64_t length = part.samples.size() - part.leadSamples;
    if (!settings_.overlapJunctions) {
        if (length % frame != 0 || length < kLeadSamples)
            throw std::logic_error(path_ + ": an MP3 part that does not end on a frame");
        submit(false);
        return;
    }
    // This part takes the first frames of the next one as its tail; the next takes this one's
    // last frames as its lead.
    const std::uint64_t overlap = kOverlapFrames * frame;
    if (closing_ || length % frame != 0 || length < 2 * overlap)
        throw std::logic_error(path_ + ": an MP3 part too short for its overlap");
    auto next = newPart();
    next->leadSamples = overlap;
    next->samples.assign(part.samples.end() - static_cast<std::ptrdiff_t>(overlap),
                         part.samples.end());
    next->ownFrame = part.ownFrame + length / frame;
    next->feedFrame = next->ownFrame - kOverlapFrames;
    part.endFrame = next->ownFrame;
    part.tailWanted = overlap;
    closing_ = std::move(current_);
    current_ = std::move(next);
}

void Mp3Writer::submit(bool last) {
    submitPart(std::move(current_), last);
    current_ = newPart();
}

void Mp3Writer::submitPart(std::unique_ptr<Part> part, bool last) {
    part->index = nextIndex_++;
    part->last = last;
    pool_->push(std::move(part), [this](Part& taken) { take(taken); });
}

std::unique_ptr<Mp3Writer::Part> Mp3Writer::newPart() const {
    auto part = std::make_unique<Part>();
    // Room for a part and the word that ends it, so it need not grow by doubling.
    part->samples.reserve(settings_.partSamples + settings_.sampleRate);
    return part;
}

// Writes an encoded part out, in file order.
void Mp3Writer::take(Part& part) {
    if (settings_.overlapJunctions) {
        takeOverlapped(part);
        return;
    }
    if (part.index == 0)
        facts_ = part.facts;
    // The music checksum covers every byte after the header frame.
    musicCrc_ = crc16(part.bytes.data(), part.bytes.size(), musicCrc_);
    writeBytes(part.bytes);
    written_.push_back({part.frames, part.bytes.size()});
    if (part.last)
        lastPadding_ = part.padding;
}

// Goes over from the frames held of the part before to this part's, and holds back the frames
// that the next part may replace: it goes over no earlier than its third frame.
void Mp3Writer::takeOverlapped(Part& part) {
    if (part.index == 0)
        facts_ = part.facts;
    std::size_t from = 0;
    if (part.index > 0) {
        const std::uint64_t last = spliceFrame(part);
        writeFrames(held_.bytes, held_.frames, 0, last + 1 - held_.first);
        from = last + 1 - part.feedFrame;
    }
    const std::size_t to =
        part.last ? part.frameList.size() : part.endFrame - kOverlapFrames + 2 - part.feedFrame;
    writeFrames(part.bytes, part.frameList, from, to);
    held_ = {};
    if (part.last) {
        lastPadding_ = part.padding;
        return;
    }
    held_.first = part.feedFrame + to;
    const std::uint32_t start = part.frameList[to].offset;
    held_.bytes.assign(part.bytes.begin() + start, part.bytes.end());
    for (std::size_t i = to; i < part.frameList.size(); ++i) {
        Frame frame = part.frameList[i];
        frame.offset -= start;
        held_.frames.push_back(frame);
    }
}

// The file's last frame to take from the part before `part`: one where both encoders made that
// frame and the next alike, as near the junction as can be. A part's first frames are its
// encoder settling; the last few of the part before feel its encoder's end.
std::uint64_t Mp3Writer::spliceFrame(const Part& part) const {
    const std::uint64_t nominal = part.ownFrame - 1;
    const std::uint64_t lowest = part.feedFrame + 2;
    const std::uint64_t highest = part.ownFrame + kOverlapFrames - 3;
    auto alike = [&](std::uint64_t frame) {
        for (std::uint64_t f = frame; f <= frame + 1; ++f) {
            const std::uint64_t mine = f - part.feedFrame;
            const std::uint64_t theirs = f - held_.first;
            if (f < held_.first || theirs >= held_.frames.size() || mine >= part.frameList.size() ||
                held_.frames[theirs].blockTypes != part.frameList[mine].blockTypes)
                return false;
        }
        return true;
    };
    for (std::uint64_t step = 0; step <= kOverlapFrames; ++step) {
        if (nominal + step <= highest && alike(nominal + step))
            return nominal + step;
        if (step > 0 && nominal >= lowest + step && alike(nominal - step))
            return nominal - step;
    }
    return nominal; // never seen: the windows differ for one frame at most
}

void Mp3Writer::writeFrames(const std::vector<unsigned char>& bytes,
                            const std::vector<Frame>& frames, std::size_t from, std::size_t to) {
    if (from >= to)
        return;
    const std::size_t begin = frames[from].offset;
    const std::size_t end = frames[to - 1].offset + frames[to - 1].size;
    musicCrc_ = crc16(bytes.data() + begin, end - begin, musicCrc_);
    writeBytes(bytes.data() + begin, end - begin);
    written_.push_back({to - from, end - begin});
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
    // LAME's noise shaping and best Huffman search (qualities 0 … 6) find nothing to improve in a
    // keyed tone: decoded, 7 is as close to the input as its default 3 (61.5 against 61.6 dB
    // with a clean tone, 41.6 against 41.4 dB with band noise at 6 dB), in three quarters of
    // the time.
    lame_set_quality(lame.get(), 7);
    // Parts that overlap may go over at any frame only if no frame borrows from the one before.
    if (settings_.overlapJunctions)
        lame_set_disable_reservoir(lame.get(), 1);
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
    if (settings_.overlapJunctions) {
        encodeInto(lame.get(), part.samples, part.bytes);
        flushInto(lame.get(), part.bytes);
        part.frames = static_cast<std::uint64_t>(lame_get_frameNum(lame.get()));
        part.padding = static_cast<unsigned>(lame_get_encoder_padding(lame.get()));
        part.frameList = framesOf(part.bytes, settings_.sampleRate);
        if (part.frameList.size() != part.frames ||
            (!part.last && part.feedFrame + part.frames < part.endFrame + kOverlapFrames))
            throw std::logic_error(path_ + ": an MP3 part came out of a length it should not have");
        if (part.index == 0)
            part.facts = factsOf(lame.get());
        std::vector<short>().swap(part.samples);
        return;
    }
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
    writeBytes(bytes.data(), bytes.size());
}

void Mp3Writer::writeBytes(const unsigned char* bytes, std::size_t count) {
    writeAll(descriptor_, bytes, count, path_);
    totalBytes_ += count;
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
    } else if (closing_) {
        // The text ended inside the last junction's overlap: the part before has all of it.
        submitPart(std::move(closing_), true);
    } else {
        submit(true);
    }
    pool_->finish([this](Part& part) { take(part); });
    const std::vector<unsigned char> tag = header();
    if (::pwrite(descriptor_, tag.data(), tag.size(), 0) != static_cast<ssize_t>(tag.size()))
        throw SoundFileError(path_ + ": " + std::strerror(errno));
    const int descriptor = descriptor_;
    descriptor_ = -1;
    if (::close(descriptor) != 0)
        throw SoundFileError(path_ + ": " + std::strerror(errno));
}

} // namespace audiofile
