#pragma once

#include "audiofile/OrderedPool.h"
#include "audiofile/PartedEncoder.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <span>
#include <string>
#include <vector>

struct vorbis_block;

// Ogg Vorbis through libvorbis, encoded in parts on every core and spliced into one stream.
//
// Encoders with the same settings write the same headers, so the audio packets of independent
// runs can follow one another in one logical stream under one set of headers. A decoder gives
// (previous block + this block) / 4 samples for every packet but a stream's first, so where part
// k + 1 begins in the spliced stream follows from part k's block sizes alone. Those are known
// cheaply before part k is encoded (block sizes come from libvorbis's transient search, which
// is run by itself ahead of the encoders): part k + 1 is fed from exactly that sample on, and
// the few samples between (silence in a word gap) are the junction's own decoded overlap.
// Granule positions are written from the real decoded counts; the last one trims the end.
//
// Sound with no silence (band noise, a second station), and any sound where blocks have one
// size, is cut anywhere instead: each part's encoder also takes a few blocks of the part before
// it and of the one after, starting where its blocks fall on the same grid, and the stream goes
// over from one part's packets to the next's at the first block boundary past the junction that
// both share. With one block size, long runs of digital silence are also handed to the encoders
// shortened by whole packets, and silent packets go back into the stream in their place.
namespace audiofile {

struct VorbisSettings {
    int sampleRate = 22050;
    double quality = 0.4; // libvorbis's VBR quality, 0 … 1
    int threads = 0;      // 0: one per core
    std::size_t partSamples = 0;
    bool overlapJunctions = false; // junctions anywhere, not only in silence
};

class VorbisWriter : public PartedEncoder {
public:
    // The long block size at these settings: a part must end with twice as much silence.
    static std::uint64_t longBlock(int sampleRate, double quality);
    // Whether blocks have one size at these settings.
    static bool oneBlockSize(int sampleRate, double quality);

    // Writes to `descriptor` (which it closes); errors name `path`.
    VorbisWriter(int descriptor, std::string path, const VorbisSettings& settings);
    ~VorbisWriter() override;
    VorbisWriter(const VorbisWriter&) = delete;
    VorbisWriter& operator=(const VorbisWriter&) = delete;

    void write(std::span<const float> samples) override;
    // The samples so far end a part: at least 2 × longBlock() silent samples follow.
    void junction() override;
    void streamTheRest() override;
    void finish() override;

private:
    void overlapJunction();
    void append(std::span<const float> samples);
    void flushSilence();
    std::uint64_t tailSamples() const;
    std::uint64_t latestSplice(std::uint64_t ownStart) const;
    struct Part;
    struct Blocks;
    class BlockPlan;
    class Encoder;
    static void collect(Encoder& encoder, vorbis_block& block, Part& part, Blocks& blocks);
    std::unique_ptr<Encoder> openEncoder() const;
    void streamSamples(std::span<const short> samples);
    void pageOut(Part& part, std::size_t count);
    Blocks planned(Part& part);
    std::unique_ptr<Part> newPart() const;
    void submit(bool last);
    void submitPart(std::unique_ptr<Part> part, bool last);
    void take(Part& part);
    void takeOverlapped(Part& part);
    void feedPlan(Part& part, BlockPlan& plan);
    void takeTail(std::size_t from);
    bool alignNext();
    static bool sharesGrid(const BlockPlan& trial, const BlockPlan& known, std::uint64_t latest);
    void giveUpJunction();
    std::size_t spliceAfter(const Part& part) const;
    void encode(Part& part) const;
    void writePages(bool flush);
    void putPacket(const unsigned char* bytes, std::size_t size, int blockSize, bool endsStream);
    void restoreSilence(const unsigned char* bytes, std::size_t size, std::uint64_t end,
                        int blockSize);
    static std::vector<unsigned char> silentPacketOf(Encoder& encoder);
    void writeBytes(const unsigned char* bytes, std::size_t count);

    int descriptor_;
    std::string path_;
    VorbisSettings settings_;
    std::unique_ptr<Part> current_;
    // Overlapping junctions: the part before the current one, still taking its tail, and the
    // packets of the last part taken that the next one may yet replace.
    std::unique_ptr<Part> closing_;
    std::unique_ptr<Part> held_;
    // The current part's block sizes, ahead of its encoding; none where blocks have one size.
    std::unique_ptr<BlockPlan> plan_;
    std::unique_ptr<BlockPlan> closingPlan_; // the closing part's, with overlapping junctions
    std::uint64_t skip_ = 0;                 // samples of the junction's overlap still to drop
    std::uint64_t nextIndex_ = 0;
    std::vector<unsigned char> setupHeader_;
    int shortBlock_ = 0;
    std::uint64_t longBlock_ = 0;

    std::unique_ptr<OrderedPool<Part>> pool_;
    std::unique_ptr<Encoder> streaming_; // the last part's, when it is encoded as it comes

    struct Stream;
    std::unique_ptr<Stream> stream_; // the Ogg stream being paged out
    std::uint64_t samples_ = 0;      // the timeline's length so far

    // With one block size and overlapping junctions, long runs of digital silence reach the
    // encoders shortened by whole packets (most of the gaps between words), and the stream gets
    // silent packets back in their place: the encoders do that much less work.
    bool squeezeSilence_ = false;
    std::uint64_t pendingSilence_ = 0; // silent samples held back
    std::uint64_t encoded_ = 0;        // samples handed on to the encoders
    struct Insertion {
        std::uint64_t after;   // the boundary (in samples handed on) to put them after
        std::uint64_t packets; // silent packets to put there
    };
    std::deque<Insertion> insertions_;
    std::vector<unsigned char> silentPacket_;
};

} // namespace audiofile
