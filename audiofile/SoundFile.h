#pragma once

#include "keyer/KeyerSettings.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

// Keyed text to sound files (WAV, FLAC, Ogg Vorbis, MP3) through the keyer's own renderer and band
// conditions, so a file sounds exactly as the keyer does. Streams: memory does not grow with the
// text.
namespace audiofile {

enum class Format { Wav, Flac, Vorbis, Mp3 };

// From the file name's extension (.wav .flac .ogg .mp3, any case); nothing for others.
std::optional<Format> formatOf(std::string_view path);
// Whether the format can be written here (libsndfile for all but MP3, which LAME writes).
bool canWrite(Format format);
// Sample rates the format takes; MP3 only has its nine.
bool rateFits(Format format, int sampleRate);
// The name of part `number` (1, 2, …) of a split file: "talk.mp3" → "talk-001.mp3".
std::string partPath(std::string_view path, int number);

struct SoundOptions {
    brenoxex::KeyerSettings keyer; // the keyer's design values unless set
    int sampleRate = 22050;
    int bitrateKbps = 0;     // MP3 (constant bit rate) and Vorbis (nominal); 0: the format's own
    double splitMinutes = 0; // above 0: parts of this length, cut at the next word gap
    std::uint64_t seed = 1;  // noise, fading and interference
    // MP3 and Ogg Vorbis are encoded in parts of at least this many samples, cut in word gaps, on
    // this many threads at once; 0: 2^18 samples, one thread per core.
    std::uint64_t encodePartSamples = 0;
    int encodeThreads = 0;
};

// A write or read that failed; the message names the file.
class SoundFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Writes all `count` bytes to `descriptor`, going on after interruptions; a failure throws
// SoundFileError naming `path`.
void writeAll(int descriptor, const unsigned char* bytes, std::size_t count,
              const std::string& path);

// Appends `samples` as 16-bit PCM, clipped and rounded to the nearest step (halves away from
// zero): what the MP3 and Vorbis writers hold their parts in.
void appendPcm16(std::vector<short>& into, std::span<const float> samples);

// Appends to `into` as many of `samples` as `wanted` still asks for, and counts them off: the
// tail a part takes of the next one where parts overlap.
void appendWanted(std::vector<short>& into, std::uint64_t& wanted, std::span<const short> samples);

// Symbols to key, pulled one at a time on the rendering thread.
class SymbolSource {
public:
    virtual ~SymbolSource() = default;
    // The next symbol, or nothing at the end. May throw SoundFileError.
    virtual std::optional<std::uint8_t> next() = 0;
    // How much of the text has been pulled, 0 … 1.
    virtual double share() const = 0;
};

class SymbolList : public SymbolSource {
public:
    explicit SymbolList(std::vector<std::uint8_t> symbols) : symbols_(std::move(symbols)) {}
    std::optional<std::uint8_t> next() override;
    double share() const override;

private:
    std::vector<std::uint8_t> symbols_;
    std::size_t next_ = 0;
};

struct SoundResult {
    std::vector<std::string> files; // written, in order
    std::uint64_t samples = 0;      // in all of them together
    bool cancelled = false;         // then no file is left
    // Where a part encoded apart from the one before it starts (MP3, Vorbis), in samples of the
    // text (not of the file when split): each lies in a word gap.
    std::vector<std::uint64_t> junctions;
    // Where a file with no junction for several parts' lengths went on as one part, encoded as
    // it came (memory stays flat); nothing when it did not.
    std::optional<std::uint64_t> streamedFrom;
};

// Told how far the work is (share of the text, samples written); returns false to cancel.
// Called on the caller's thread.
using SoundProgress = std::function<bool(double share, std::uint64_t samples)>;

// Renders `source` and writes it to `path` (or to its parts when split), format from the
// extension. Each file is written under a temporary name beside it and renamed at the end, so a
// failed or cancelled write leaves no file behind. Renders on a second thread while this one
// encodes. Throws std::invalid_argument for a format or rate it cannot write, SoundFileError for
// a file that cannot be written.
SoundResult writeSound(SymbolSource& source, const std::string& path, const SoundOptions& options,
                       const SoundProgress& progress = {});

// The number of samples the keyer's timeline gives these symbols: what writeSound writes.
std::uint64_t timelineSamples(const std::vector<std::uint8_t>& symbols,
                              const brenoxex::KeyerSettings& keyer, int sampleRate);

} // namespace audiofile
