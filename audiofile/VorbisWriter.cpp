#include "audiofile/VorbisWriter.h"

#include "audiofile/SoundFile.h"

#include <ogg/ogg.h>
#include <vorbis/vorbisenc.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <random>
#include <stdexcept>
#include <unistd.h>
#include <utility>

namespace audiofile {

namespace {

// Samples handed to libvorbis at a time. The block sizes it picks may depend on how much it has
// been given, so the plan and the encoder are fed in the same steps.
constexpr std::size_t kChunk = 4096;

// Samples looked at a few dozen at a time for runs of silence: a loop without an early exit, which
// the compiler runs several samples at a time.
constexpr std::size_t kScan = 64;

// Whether all of `samples` are silent, or (`silent` false) none is.
bool allAlike(std::span<const float> samples, bool silent) {
    std::size_t zeros = 0;
    for (const float sample : samples)
        zeros += sample == 0.0f ? 1 : 0;
    return zeros == (silent ? samples.size() : 0);
}

} // namespace

// One libvorbis encoder's state, set up as every part's is.
class VorbisWriter::Encoder {
public:
    Encoder(const VorbisSettings& settings, const std::string& path) {
        vorbis_info_init(&info_);
        if (vorbis_encode_init_vbr(&info_, 1, settings.sampleRate,
                                   static_cast<float>(settings.quality)) != 0) {
            vorbis_info_clear(&info_);
            throw SoundFileError(path + ": the Vorbis encoder does not take these settings");
        }
        vorbis_analysis_init(&dsp_, &info_);
        vorbis_block_init(&dsp_, &block_);
    }
    ~Encoder() {
        vorbis_block_clear(&block_);
        vorbis_dsp_clear(&dsp_);
        vorbis_info_clear(&info_);
    }
    Encoder(const Encoder&) = delete;
    Encoder& operator=(const Encoder&) = delete;

    // The three header packets' bytes.
    std::vector<std::vector<unsigned char>> headers() {
        vorbis_comment comment;
        vorbis_comment_init(&comment);
        ogg_packet packets[3];
        vorbis_analysis_headerout(&dsp_, &comment, &packets[0], &packets[1], &packets[2]);
        std::vector<std::vector<unsigned char>> bytes;
        for (const ogg_packet& packet : packets)
            bytes.emplace_back(packet.packet, packet.packet + packet.bytes);
        vorbis_comment_clear(&comment);
        return bytes;
    }
    // Feeds `count` samples and calls `onBlock` for each block ready. No samples change nothing:
    // libvorbis would take them for the end of the stream.
    template <typename OnBlock>
    void feed(const short* samples, std::size_t count, OnBlock onBlock) {
        if (count == 0)
            return;
        float** buffer = vorbis_analysis_buffer(&dsp_, static_cast<int>(count));
        for (std::size_t i = 0; i < count; ++i)
            buffer[0][i] = samples[i] / 32768.0f;
        vorbis_analysis_wrote(&dsp_, static_cast<int>(count));
        blocksOut(onBlock);
    }
    // Ends the stream (once) and calls `onBlock` for each block left.
    template <typename OnBlock> void end(OnBlock onBlock) {
        vorbis_analysis_wrote(&dsp_, 0);
        blocksOut(onBlock);
    }
    // Encodes a block that feed() handed over and calls `onPacket` for each packet it gives.
    template <typename OnPacket> void encode(vorbis_block& block, OnPacket onPacket) {
        vorbis_analysis(&block, nullptr);
        vorbis_bitrate_addblock(&block);
        ogg_packet packet;
        while (vorbis_bitrate_flushpacket(&dsp_, &packet) == 1)
            onPacket(packet);
    }
    int blockSize(int which) { return static_cast<int>(vorbis_info_blocksize(&info_, which)); }
    int blockSizeOf(ogg_packet& packet) {
        return static_cast<int>(vorbis_packet_blocksize(&info_, &packet));
    }

private:
    template <typename OnBlock> void blocksOut(OnBlock onBlock) {
        while (vorbis_analysis_blockout(&dsp_, &block_) == 1)
            onBlock(block_);
    }

    vorbis_info info_;
    vorbis_dsp_state dsp_;
    vorbis_block block_;
};

// What a part's blocks add up to once decoded after another part.
struct VorbisWriter::Blocks {
    std::uint64_t decoded = 0; // samples its packets give after its first
    int last = 0;              // its last block's size
    int count = 0;

    void add(int size) {
        if (count > 0)
            decoded += static_cast<std::uint64_t>((last + size) / 4);
        last = size;
        ++count;
    }
};

// A part's block sizes, found by libvorbis's own transient search without encoding anything.
class VorbisWriter::BlockPlan {
public:
    // Where a packet's decoded samples end in the file, and its block's size.
    struct Boundary {
        std::uint64_t end;
        int size;
    };
    // `start`: the file's sample the part's encoder is fed from.
    BlockPlan(const VorbisSettings& settings, const std::string& path, std::uint64_t start = 0)
        : encoder_(settings, path), start_(start) {}
    void feed(const short* samples, std::size_t count) {
        encoder_.feed(samples, count, [&](vorbis_block& block) { add(block); });
    }
    void end() {
        encoder_.end([&](vorbis_block& block) { add(block); });
    }
    Blocks blocks() const { return blocks_; }
    const std::vector<Boundary>& boundaries() const { return boundaries_; }

private:
    void add(const vorbis_block& block) {
        const int size = encoder_.blockSize(static_cast<int>(block.W));
        blocks_.add(size);
        boundaries_.push_back({start_ + blocks_.decoded, size});
    }

    Encoder encoder_;
    Blocks blocks_;
    std::uint64_t start_;
    std::vector<Boundary> boundaries_;
};

struct VorbisWriter::Part {
    std::uint64_t index = 0;
    std::vector<short> samples; // half the memory of floats; the WAV holds no more either
    std::size_t planned = 0;    // samples the plan has seen
    bool last = false;
    Blocks expected; // from the plan
    std::vector<unsigned char> bytes;
    struct Packet {
        std::size_t size;
        int blockSize;
        std::uint64_t end = 0; // overlapping junctions: the file's sample its decoding ends at
    };
    std::vector<Packet> packets;
    // Overlapping junctions, in the file's samples.
    std::uint64_t feedStart = 0;  // where `samples` begin
    std::uint64_t ownStart = 0;   // where its own samples begin
    std::uint64_t nextStart = 0;  // where the next part's own samples begin
    std::uint64_t tailWanted = 0; // samples of the next part it has still to take
};

struct VorbisWriter::Stream {
    ogg_stream_state state;
    bool started = false; // a packet has been written
    std::uint64_t granule = 0;
    int lastBlock = 0;
    ogg_int64_t packetNumber = 0;
};

std::uint64_t VorbisWriter::longBlock(int sampleRate, double quality) {
    VorbisSettings settings;
    settings.sampleRate = sampleRate;
    settings.quality = quality;
    Encoder encoder(settings, "");
    return static_cast<std::uint64_t>(encoder.blockSize(1));
}

bool VorbisWriter::oneBlockSize(int sampleRate, double quality) {
    VorbisSettings settings;
    settings.sampleRate = sampleRate;
    settings.quality = quality;
    Encoder encoder(settings, "");
    return encoder.blockSize(0) == encoder.blockSize(1);
}

// What the encoder makes of a block of digital silence, from the middle of a few.
std::vector<unsigned char> VorbisWriter::silentPacketOf(Encoder& encoder) {
    const std::vector<short> silence(static_cast<std::size_t>(8 * encoder.blockSize(1)), 0);
    std::vector<std::vector<unsigned char>> packets;
    encoder.feed(silence.data(), silence.size(), [&](vorbis_block& block) {
        encoder.encode(block, [&](const ogg_packet& packet) {
            packets.emplace_back(packet.packet, packet.packet + packet.bytes);
        });
    });
    if (packets.size() < 4)
        throw std::logic_error("libvorbis made too few packets of silence");
    return packets[3];
}

VorbisWriter::VorbisWriter(int descriptor, std::string path, const VorbisSettings& settings)
    : descriptor_(descriptor), path_(std::move(path)), settings_(settings),
      stream_(std::make_unique<Stream>()) {
    std::random_device entropy;
    ogg_stream_init(&stream_->state, static_cast<int>(entropy() & 0x7fffffff));
    try {
        Encoder encoder(settings_, path_);
        const std::vector<std::vector<unsigned char>> headers = encoder.headers();
        setupHeader_ = headers[2];
        shortBlock_ = encoder.blockSize(0);
        longBlock_ = static_cast<std::uint64_t>(encoder.blockSize(1));
        for (std::size_t i = 0; i < headers.size(); ++i) {
            ogg_packet packet{};
            packet.packet = const_cast<unsigned char*>(headers[i].data());
            packet.bytes = static_cast<long>(headers[i].size());
            packet.b_o_s = i == 0;
            packet.packetno = stream_->packetNumber++;
            ogg_stream_packetin(&stream_->state, &packet);
            if (i == 0)
                writePages(true); // the identification header has a page of its own
        }
        writePages(true);
        current_ = newPart();
        if (static_cast<std::uint64_t>(shortBlock_) != longBlock_)
            plan_ = std::make_unique<BlockPlan>(settings_, path_);
        else if (settings_.overlapJunctions) {
            squeezeSilence_ = true;
            silentPacket_ = silentPacketOf(encoder);
        }
        pool_ = std::make_unique<OrderedPool<Part>>(static_cast<unsigned>(settings_.threads),
                                                    [this](Part& part) { encode(part); });
    } catch (...) {
        ogg_stream_clear(&stream_->state);
        ::close(descriptor_);
        throw;
    }
}

VorbisWriter::~VorbisWriter() {
    pool_->stop();
    ogg_stream_clear(&stream_->state);
    if (descriptor_ >= 0)
        ::close(descriptor_);
}

std::unique_ptr<VorbisWriter::Part> VorbisWriter::newPart() const {
    auto part = std::make_unique<Part>();
    part->samples.reserve(settings_.partSamples + settings_.sampleRate);
    return part;
}

void VorbisWriter::write(std::span<const float> samples) {
    samples_ += samples.size();
    if (!squeezeSilence_) {
        append(samples);
        return;
    }
    // Runs of silence are held back until their length is known.
    for (std::size_t at = 0, end = 0; at < samples.size(); at = end) {
        const bool silent = samples[at] == 0.0f;
        end = at + 1;
        while (end + kScan <= samples.size() && allAlike(samples.subspan(end, kScan), silent))
            end += kScan;
        while (end < samples.size() && (samples[end] == 0.0f) == silent)
            ++end;
        if (silent) {
            pendingSilence_ += end - at;
        } else {
            flushSilence();
            append(samples.subspan(at, end - at));
        }
    }
}

// Hands a run of silence held back to the encoders, shortened by whole packets where it is long
// enough: a boundary inside it gets that many silent packets in the stream instead. The packet
// ending at that boundary must be silent (its block all inside the run), so that nothing of it
// overlaps them; the packet after them then overlaps silence as it did.
void VorbisWriter::flushSilence() {
    const std::uint64_t run = std::exchange(pendingSilence_, 0);
    const std::uint64_t step = longBlock_ / 2;
    // The block of the packet ending at the boundary spans half a block either side of it.
    const std::uint64_t keptAtLeast = 3 * longBlock_ / 2;
    std::uint64_t kept = run;
    if (run >= keptAtLeast + step) {
        const std::uint64_t packets = (run - keptAtLeast) / step;
        kept = run - packets * step;
        const std::uint64_t boundary = (encoded_ + longBlock_ / 2 + step - 1) / step * step;
        insertions_.push_back({boundary, packets});
    }
    const std::vector<float> silence(kept, 0.0f);
    append(silence);
}

// Into the current part (and the tail of the one before), and on to the plan.
void VorbisWriter::append(std::span<const float> samples) {
    encoded_ += samples.size();
    // The junction's overlap: silence that the packets on either side of it decode to.
    const std::size_t dropped = std::min<std::uint64_t>(skip_, samples.size());
    skip_ -= dropped;
    samples = samples.subspan(dropped);
    Part& part = *current_;
    const std::size_t from = part.samples.size();
    appendPcm16(part.samples, samples);
    if (streaming_) {
        streamSamples(std::span(part.samples).subspan(from));
        part.samples.clear();
        return;
    }
    if (plan_)
        feedPlan(part, *plan_);
    if (closing_)
        takeTail(from);
}

// Feeds the plan the part's samples it has not seen, a whole chunk at a time as the encoder
// will be fed.
void VorbisWriter::feedPlan(Part& part, BlockPlan& plan) {
    for (; part.samples.size() - part.planned >= kChunk; part.planned += kChunk)
        plan.feed(part.samples.data() + part.planned, kChunk);
}

// The part before the current one takes the current one's samples from `from` on as its tail;
// with it whole, it goes to be encoded.
void VorbisWriter::takeTail(std::size_t from) {
    Part& before = *closing_;
    appendWanted(before.samples, before.tailWanted, std::span(current_->samples).subspan(from));
    if (closingPlan_)
        feedPlan(before, *closingPlan_);
    if (before.tailWanted > 0)
        return;
    if (closingPlan_ && !alignNext()) {
        giveUpJunction();
        return;
    }
    closingPlan_.reset();
    submitPart(std::move(closing_), false);
}

// Where blocks have two sizes the next part's encoder must start where its blocks will fall on
// the grid of the part before. A fresh encoder's first block is short and the next one or two
// may be; for each such beginning the encoder would start where that beginning's fifth packet
// ends on one of the first boundaries past the junction, and a plan run from there shows whether
// it does. The one that does becomes the next part's start and plan.
bool VorbisWriter::alignNext() {
    const Part& before = *closing_;
    Part& next = *current_;
    const std::vector<BlockPlan::Boundary>& known = closingPlan_->boundaries();
    const auto longSize = static_cast<int>(longBlock_);
    int targets = 0;
    for (std::size_t t = 0; t < known.size() && targets < 3; ++t) {
        if (known[t].end < next.ownStart)
            continue;
        ++targets;
        for (int shorts = 1; shorts <= 3; ++shorts) {
            std::uint64_t reach = 0;
            for (int packet = 1; packet <= 4; ++packet)
                reach +=
                    static_cast<std::uint64_t>(((packet - 1 < shorts ? shortBlock_ : longSize) +
                                                (packet < shorts ? shortBlock_ : longSize)) /
                                               4);
            const std::uint64_t start = known[t].end - reach;
            if (start < next.feedStart)
                continue;
            auto trial = std::make_unique<BlockPlan>(settings_, path_, start);
            std::size_t fed = start - before.feedStart;
            for (; before.samples.size() - fed >= kChunk; fed += kChunk)
                trial->feed(before.samples.data() + fed, kChunk);
            if (!sharesGrid(*trial, *closingPlan_, latestSplice(next.ownStart)))
                continue;
            next.samples.erase(next.samples.begin(),
                               next.samples.begin() +
                                   static_cast<std::ptrdiff_t>(start - next.feedStart));
            next.feedStart = start;
            next.planned = fed - (start - before.feedStart);
            plan_ = std::move(trial);
            feedPlan(next, *plan_);
            return true;
        }
    }
    return false;
}

// Whether, once past its first four packets and by `latest`, `trial` has a boundary where `known`
// has one, with blocks of the same size there and everywhere after that both know.
bool VorbisWriter::sharesGrid(const BlockPlan& trial, const BlockPlan& known,
                              std::uint64_t latest) {
    const auto& mine = trial.boundaries();
    const auto& theirs = known.boundaries();
    std::size_t j = 0;
    for (std::size_t i = 4; i < mine.size() && mine[i].end <= latest; ++i) {
        while (j < theirs.size() && theirs[j].end < mine[i].end)
            ++j;
        if (j == theirs.size())
            return false;
        if (theirs[j].end != mine[i].end)
            continue;
        const std::size_t common = std::min(mine.size() - i, theirs.size() - j);
        if (common < 3)
            return false;
        for (std::size_t k = 0; k < common; ++k)
            if (mine[i + k].end != theirs[j + k].end || mine[i + k].size != theirs[j + k].size)
                return false;
        return true;
    }
    return false;
}

// No start for the next part falls on the grid (never seen): the junction is given up, and the
// part before goes on as the current one.
void VorbisWriter::giveUpJunction() {
    Part& before = *closing_;
    const Part& next = *current_;
    const std::uint64_t have = before.feedStart + before.samples.size();
    before.samples.insert(before.samples.end(),
                          next.samples.begin() + static_cast<std::ptrdiff_t>(have - next.feedStart),
                          next.samples.end());
    before.nextStart = 0;
    current_ = std::move(closing_);
    plan_ = std::move(closingPlan_);
    feedPlan(*current_, *plan_);
}

// What the part's blocks will add up to once decoded.
VorbisWriter::Blocks VorbisWriter::planned(Part& part) {
    if (!plan_) {
        // One block size (low rates): libvorbis steps half a block at a time until every
        // sample is inside a finished block, whatever the sound.
        const std::uint64_t step = longBlock_ / 2;
        Blocks blocks;
        blocks.decoded = (part.samples.size() + step - 1) / step * step;
        blocks.last = shortBlock_;
        return blocks;
    }
    plan_->feed(part.samples.data() + part.planned, part.samples.size() - part.planned);
    plan_->end();
    const Blocks blocks = plan_->blocks();
    plan_ = std::make_unique<BlockPlan>(settings_, path_);
    return blocks;
}

void VorbisWriter::junction() {
    if (streaming_)
        throw std::logic_error(path_ + ": a Vorbis junction after the rest was streamed");
    if (settings_.overlapJunctions) {
        flushSilence();
        overlapJunction();
        return;
    }
    Part& part = *current_;
    if (skip_ > 0)
        throw std::logic_error(path_ + ": a Vorbis junction inside the previous one");
    part.expected = planned(part);
    // Decoded after this part: the packets past its first, then the next part's first packet,
    // which overlaps this part's last block with its own first (always short) one.
    skip_ = part.expected.decoded - part.samples.size() +
            static_cast<std::uint64_t>(part.expected.last / 4 + shortBlock_ / 4);
    if (part.expected.decoded < part.samples.size() || skip_ > 2 * longBlock_)
        throw std::logic_error(path_ + ": a Vorbis part's blocks do not fit its junction");
    submit(false);
}

// The next part's encoder starts two blocks before the junction, on this part's grid of blocks
// (every half block from its start), so that their packets end at the same samples; this part's
// takes three blocks past it.
void VorbisWriter::overlapJunction() {
    Part& part = *current_;
    const std::uint64_t step = longBlock_ / 2;
    const std::uint64_t junction = part.feedStart + part.samples.size();
    if (closing_ || junction < part.ownStart + 8 * longBlock_ + kChunk)
        throw std::logic_error(path_ + ": a Vorbis part too short for its overlap");
    // With two block sizes the start is found once the grid past the junction is known (see
    // alignNext); until then the next part holds some blocks more than it can need.
    const std::uint64_t feedStart =
        plan_ ? junction - 4 * longBlock_
              : part.feedStart + (junction - 2 * longBlock_ - part.feedStart) / step * step;
    auto next = newPart();
    next->samples.assign(part.samples.begin() +
                             static_cast<std::ptrdiff_t>(feedStart - part.feedStart),
                         part.samples.end());
    next->feedStart = feedStart;
    next->ownStart = junction;
    part.nextStart = junction;
    part.tailWanted = tailSamples();
    closing_ = std::move(current_);
    current_ = std::move(next);
    closingPlan_ = std::move(plan_);
}

// How far past a junction the part before it is encoded: three blocks with one block size; with
// two, also as far as its plan lags behind, so that the grid past the junction is known.
std::uint64_t VorbisWriter::tailSamples() const {
    return static_cast<std::uint64_t>(shortBlock_) != longBlock_ ? kChunk + 6 * longBlock_
                                                                 : 3 * longBlock_;
}

// The last sample two overlapping parts may be spliced on, the later part's own samples
// starting at `ownStart`: the part before is encoded that far and a tail beyond, and the end of
// its stream shapes its last two long blocks.
std::uint64_t VorbisWriter::latestSplice(std::uint64_t ownStart) const {
    return ownStart + tailSamples() - 2 * longBlock_;
}

void VorbisWriter::submit(bool last) {
    submitPart(std::move(current_), last);
    current_ = newPart();
}

void VorbisWriter::submitPart(std::unique_ptr<Part> part, bool last) {
    part->index = nextIndex_++;
    part->last = last;
    pool_->push(std::move(part), [this](Part& taken) { take(taken); });
}

// The packets of the blocks `encoder` has ready, into `part`.
void VorbisWriter::collect(Encoder& encoder, vorbis_block& block, Part& part, Blocks& blocks) {
    encoder.encode(block, [&](ogg_packet& packet) {
        const int size = encoder.blockSizeOf(packet);
        part.bytes.insert(part.bytes.end(), packet.packet, packet.packet + packet.bytes);
        part.packets.push_back({static_cast<std::size_t>(packet.bytes), size});
        blocks.add(size);
    });
}

std::unique_ptr<VorbisWriter::Encoder> VorbisWriter::openEncoder() const {
    auto encoder = std::make_unique<Encoder>(settings_, path_);
    // Packets of encoders set up alike go under one set of headers only if those are alike.
    if (encoder->headers()[2] != setupHeader_)
        throw std::logic_error(path_ + ": Vorbis encoders set up alike wrote different headers");
    return encoder;
}

void VorbisWriter::encode(Part& part) const {
    const std::unique_ptr<Encoder> encoder = openEncoder();
    Blocks blocks;
    auto onBlock = [&](vorbis_block& block) { collect(*encoder, block, part, blocks); };
    for (std::size_t at = 0; at < part.samples.size(); at += kChunk)
        encoder->feed(part.samples.data() + at, std::min(kChunk, part.samples.size() - at),
                      onBlock);
    encoder->end(onBlock);
    if (settings_.overlapJunctions) {
        // Where each packet's samples end in the file: a stream's first packet gives none.
        std::uint64_t end = part.feedStart;
        for (std::size_t i = 0; i < part.packets.size(); ++i) {
            if (i > 0)
                end += static_cast<std::uint64_t>(
                    (part.packets[i - 1].blockSize + part.packets[i].blockSize) / 4);
            part.packets[i].end = end;
        }
        std::vector<short>().swap(part.samples);
        return;
    }
    if (!part.last &&
        (blocks.decoded != part.expected.decoded || blocks.last != part.expected.last))
        throw std::logic_error(path_ + ": a Vorbis part's blocks differ from their plan");
    std::vector<short>().swap(part.samples);
}

void VorbisWriter::streamTheRest() {
    if (streaming_)
        return;
    pool_->drain([this](Part& part) { take(part); });
    streaming_ = openEncoder();
    plan_.reset();
    std::vector<short> buffered;
    buffered.swap(current_->samples);
    streamSamples(buffered);
}

// Encodes samples of the streamed last part and pages out what comes out, but for the last
// packet, which may yet end the stream.
void VorbisWriter::streamSamples(std::span<const short> samples) {
    Part& part = *current_;
    Blocks blocks;
    streaming_->feed(samples.data(), samples.size(),
                     [&](vorbis_block& block) { collect(*streaming_, block, part, blocks); });
    if (part.packets.size() > 1)
        pageOut(part, part.packets.size() - 1);
}

// Pages an encoded part's packets out, in file order, with granule positions counted from the
// blocks really decoded.
void VorbisWriter::take(Part& part) {
    if (settings_.overlapJunctions) {
        takeOverlapped(part);
        return;
    }
    pageOut(part, part.packets.size());
    if (part.last)
        writePages(true);
}

// Goes over from the packets held of the part before to this part's, then holds back those the
// next part may replace: it goes over past its junction.
void VorbisWriter::takeOverlapped(Part& part) {
    if (held_) {
        const std::size_t last = spliceAfter(part);
        const std::uint64_t joint = held_->packets[last].end;
        pageOut(*held_, last + 1);
        std::size_t skipped = 0;
        while (part.packets[skipped].end <= joint)
            ++skipped;
        std::size_t bytes = 0;
        for (std::size_t i = 0; i < skipped; ++i)
            bytes += part.packets[i].size;
        part.bytes.erase(part.bytes.begin(),
                         part.bytes.begin() + static_cast<std::ptrdiff_t>(bytes));
        part.packets.erase(part.packets.begin(),
                           part.packets.begin() + static_cast<std::ptrdiff_t>(skipped));
        held_.reset();
    }
    if (part.last) {
        pageOut(part, part.packets.size());
        writePages(true);
        return;
    }
    std::size_t kept = 0;
    while (kept < part.packets.size() && part.packets[kept].end <= part.nextStart)
        ++kept;
    pageOut(part, kept);
    held_ = std::make_unique<Part>();
    held_->bytes = std::move(part.bytes);
    held_->packets = std::move(part.packets);
}

// The last of the held packets to write before `part`'s: the first that ends at or past the
// junction on a sample where one of `part`'s packets ends too, with blocks of the same size
// there and after, once `part`'s encoder has settled (four packets in) and before the held
// part's encoder nears its end.
std::size_t VorbisWriter::spliceAfter(const Part& part) const {
    const auto& held = held_->packets;
    const auto& mine = part.packets;
    std::size_t j = 4;
    for (std::size_t i = 0; i + 1 < held.size(); ++i) {
        if (held[i].end < part.ownStart)
            continue;
        if (held[i].end > latestSplice(part.ownStart))
            break;
        while (j + 1 < mine.size() && mine[j].end < held[i].end)
            ++j;
        if (j + 1 < mine.size() && mine[j].end == held[i].end &&
            mine[j].blockSize == held[i].blockSize &&
            mine[j + 1].blockSize == held[i + 1].blockSize)
            return i;
    }
    throw std::logic_error(path_ + ": Vorbis parts found no block boundary in common");
}

// Pages out the part's first `count` packets and drops them from it. The last packet of the
// file's last part ends the stream.
void VorbisWriter::pageOut(Part& part, std::size_t count) {
    std::size_t at = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const Part::Packet& info = part.packets[i];
        const bool end = part.last && i + 1 == part.packets.size();
        putPacket(part.bytes.data() + at, info.size, info.blockSize, end);
        at += info.size;
        if (squeezeSilence_)
            restoreSilence(part.bytes.data() + at - info.size, info.size, info.end, info.blockSize);
    }
    part.bytes.erase(part.bytes.begin(), part.bytes.begin() + static_cast<std::ptrdiff_t>(at));
    part.packets.erase(part.packets.begin(),
                       part.packets.begin() + static_cast<std::ptrdiff_t>(count));
}

void VorbisWriter::putPacket(const unsigned char* bytes, std::size_t size, int blockSize,
                             bool endsStream) {
    Stream& stream = *stream_;
    if (stream.started)
        stream.granule += static_cast<std::uint64_t>((stream.lastBlock + blockSize) / 4);
    stream.started = true;
    stream.lastBlock = blockSize;
    if (endsStream && stream.granule < samples_)
        throw std::logic_error(path_ + ": the Vorbis stream came out shorter than its text");
    ogg_packet packet{};
    packet.packet = const_cast<unsigned char*>(bytes);
    packet.bytes = static_cast<long>(size);
    packet.e_o_s = endsStream;
    // The last granule position trims the end's padding.
    packet.granulepos = static_cast<ogg_int64_t>(endsStream ? samples_ : stream.granule);
    packet.packetno = stream.packetNumber++;
    ogg_stream_packetin(&stream.state, &packet);
    writePages(false);
}

// After the packet at a boundary where silence was taken out, the silent packets that stand for
// it (see flushSilence).
void VorbisWriter::restoreSilence(const unsigned char* bytes, std::size_t size, std::uint64_t end,
                                  int blockSize) {
    const bool silent = size == silentPacket_.size() &&
                        std::equal(silentPacket_.begin(), silentPacket_.end(), bytes);
    if (insertions_.empty() || end < insertions_.front().after)
        return;
    if (end > insertions_.front().after || !silent)
        throw std::logic_error(path_ + ": no silent packet where silence was taken out");
    for (std::uint64_t i = 0; i < insertions_.front().packets; ++i)
        putPacket(silentPacket_.data(), silentPacket_.size(), blockSize, false);
    insertions_.pop_front();
}

void VorbisWriter::writePages(bool flush) {
    ogg_page page;
    while ((flush ? ogg_stream_flush(&stream_->state, &page)
                  : ogg_stream_pageout(&stream_->state, &page)) != 0) {
        writeBytes(page.header, static_cast<std::size_t>(page.header_len));
        writeBytes(page.body, static_cast<std::size_t>(page.body_len));
    }
}

void VorbisWriter::writeBytes(const unsigned char* bytes, std::size_t count) {
    writeAll(descriptor_, bytes, count, path_);
}

void VorbisWriter::finish() {
    flushSilence();
    if (skip_ > 0)
        throw std::logic_error(path_ + ": the text ends inside a Vorbis junction");
    if (closing_) {
        // The text ended inside the last junction's overlap: the part before has all of it.
        submitPart(std::move(closing_), true);
    } else if (streaming_) {
        current_->last = true;
        Blocks blocks;
        streaming_->end(
            [&](vorbis_block& block) { collect(*streaming_, block, *current_, blocks); });
        take(*current_);
    } else {
        submit(true);
    }
    pool_->finish([this](Part& part) { take(part); });
    const int descriptor = descriptor_;
    descriptor_ = -1;
    if (::close(descriptor) != 0)
        throw SoundFileError(path_ + ": " + std::strerror(errno));
}

} // namespace audiofile
