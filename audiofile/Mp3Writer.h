#pragma once

#include "audiofile/OrderedPool.h"
#include "audiofile/PartedEncoder.h"

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

struct lame_global_struct;
using lame_global_flags = lame_global_struct;

// MP3 through LAME, encoded in parts on every core and joined into one gapless stream.
//
// A decoder turns every MP3 frame into a fixed number of samples, and one LAME run turns its n
// input samples into a whole number of frames: its delay, the samples, then padding. A part that
// starts on a frame boundary of the file and is cut in silence can therefore be encoded on its
// own: fed all but its last kLeadSamples (silence), it comes out as exactly its length in
// frames, and its sound lands where it belongs. Only the first part carries the header that
// tells decoders the file's delay and padding; it is rewritten at the end for the whole file.
//
// Sound with no silence (band noise, a second station) is cut anywhere on a frame instead: each
// part's encoder also takes a few frames of the part before it and of the one after, and the
// file goes over from one part's frames to the next where both encoders made alike frames. With
// the bit reservoir off no frame needs bytes of the one before, so any frame can follow any.
namespace audiofile {

struct Mp3Settings {
    int sampleRate = 22050;
    int kbps = 32;                 // constant bit rate
    int threads = 0;               // 0: one per core
    std::size_t partSamples = 0;   // about how long the parts will be
    bool overlapJunctions = false; // junctions anywhere on a frame, not only in silence
};

class Mp3Writer : public PartedEncoder {
public:
    // Silent samples a part must end with: LAME's delay and its least padding.
    static constexpr std::uint64_t kLeadSamples = 1152;
    // Samples per frame at this rate: 1152 from 32 kHz up, 576 below.
    static std::uint64_t frameSamples(int sampleRate);
    // Frames each encoder takes of its neighbours where junctions overlap: enough to settle
    // after its start and before its end, with room to choose where to go over.
    static constexpr std::uint64_t kOverlapFrames = 5;

    // What the header frame (Xing "Info" with LAME's fields) tells decoders.
    struct EncoderFacts {
        char version[10] = "LAME";
        unsigned delay = 0; // samples before the first one fed
        int lowpassHz = 0;
        int quality = 0;
        int kbps = 0;
    };
    struct InfoFields {
        int sampleRate = 0;
        std::uint64_t frames = 0; // audio frames after the header frame
        std::uint64_t bytes = 0;  // the whole file
        std::array<unsigned char, 100> seekTable{};
        unsigned padding = 0; // samples after the last one fed
        std::uint16_t musicCrc = 0;
        EncoderFacts facts;
    };
    // The header frame: the first of the file, with no sound of its own.
    static std::vector<unsigned char> infoFrame(const InfoFields& fields);
    static std::size_t infoFrameBytes(int sampleRate);

    // Writes to `descriptor` (which it closes); errors name `path`.
    Mp3Writer(int descriptor, std::string path, const Mp3Settings& settings);
    ~Mp3Writer() override;
    Mp3Writer(const Mp3Writer&) = delete;
    Mp3Writer& operator=(const Mp3Writer&) = delete;

    void write(std::span<const float> samples) override;
    // The samples so far end a part: their count since the last junction is a multiple of
    // frameSamples() and (unless junctions overlap) their last kLeadSamples are silent.
    void junction() override;
    void streamTheRest() override;
    void finish() override;

    // An encoded frame as the splice sees it.
    struct Frame {
        std::uint32_t offset = 0;
        std::uint32_t size = 0;
        std::uint8_t blockTypes = 0; // its granules' window switching and block types
    };
    // The frames in LAME's output; they follow one another with nothing between.
    static std::vector<Frame> framesOf(const std::vector<unsigned char>& bytes, int sampleRate);

private:
    struct Part;
    std::unique_ptr<Part> newPart() const;
    void submit(bool last);
    void submitPart(std::unique_ptr<Part> part, bool last);
    void take(Part& part);
    void takeOverlapped(Part& part);
    std::uint64_t spliceFrame(const Part& part) const;
    void writeFrames(const std::vector<unsigned char>& bytes, const std::vector<Frame>& frames,
                     std::size_t from, std::size_t to);
    void encode(Part& part) const;
    struct LameCloser {
        void operator()(lame_global_flags* lame) const;
    };
    using Lame = std::unique_ptr<lame_global_flags, LameCloser>;
    Lame openEncoder() const;
    void encodeInto(lame_global_flags* lame, std::span<const short> samples,
                    std::vector<unsigned char>& bytes) const;
    void flushInto(lame_global_flags* lame, std::vector<unsigned char>& bytes) const;
    static EncoderFacts factsOf(lame_global_flags* lame);
    void streamSamples(std::span<const short> samples);
    void writeBytes(const std::vector<unsigned char>& bytes);
    void writeBytes(const unsigned char* bytes, std::size_t count);
    std::vector<unsigned char> header() const;

    int descriptor_;
    std::string path_;
    Mp3Settings settings_;
    std::unique_ptr<Part> current_;
    // Overlapping junctions: the part before the current one, still taking its tail.
    std::unique_ptr<Part> closing_;
    // … and the frames of the last part taken that the next one may yet replace.
    struct HeldFrames {
        std::uint64_t first = 0; // the file's frame number of frames[0]
        std::vector<Frame> frames;
        std::vector<unsigned char> bytes;
    };
    HeldFrames held_;
    std::uint64_t nextIndex_ = 0;
    std::unique_ptr<OrderedPool<Part>> pool_;

    // What the header needs to know of the parts written.
    struct Written {
        std::uint64_t frames;
        std::uint64_t bytes;
    };
    std::vector<Written> written_;
    EncoderFacts facts_;
    unsigned lastPadding_ = 0;
    std::uint16_t musicCrc_ = 0;
    std::uint64_t totalBytes_ = 0;

    // The last part, when it is encoded as it comes.
    Lame streaming_;
    std::vector<unsigned char> streamedBytes_;
    std::uint64_t streamedByteCount_ = 0;
};

} // namespace audiofile
