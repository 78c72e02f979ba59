#pragma once

#include "audiofile/Formats.h"
#include "keyer/KeyerSettings.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

// Keyed text to sound files (WAV, FLAC, Ogg Vorbis, MP3) through the keyer's own renderer and band
// conditions, so a file sounds exactly as the keyer does. Streams: memory does not grow with the
// text.
namespace audiofile {

struct SoundOptions {
    brenoxex::KeyerSettings keyer; // the keyer's defaults unless set
    int sampleRate = 22050;
    int bitrateKbps = 0;     // MP3 (each frame's least) and Vorbis (nominal); 0: the format's own
    double splitMinutes = 0; // above 0: parts of this length, cut at the next word gap
    std::uint64_t seed = 1;  // noise, fading and interference
    // Parts of a split file are encoded on this many threads at once; 0: one per core.
    int encodeThreads = 0;
    // A WAV file that would grow past this many bytes goes on as RF64: the classic header's
    // sizes have 32 bits.
    std::uint64_t wavLimitBytes = 0xFFFFFFFFull;
};

// A write or read that failed; the message names the file.
class SoundFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Symbols to key, pulled one at a time on the thread that calls writeSound.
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
    std::vector<std::string> files;     // written, in order
    std::uint64_t samples = 0;          // in all of them together
    bool cancelled = false;             // then no file is left
    std::vector<std::string> rf64Files; // WAV files too long for the classic header
};

// Told how far the work is (share of the text, samples rendered); returns false to cancel.
// Called on the caller's thread.
using SoundProgress = std::function<bool(double share, std::uint64_t samples)>;

// Renders `source` and writes it to `path` (or to its parts when split), format from the
// extension. Each file is written under a temporary name beside it and renamed at the end, so a
// failed or cancelled write leaves every file as it was. Renders on this thread while each file
// is encoded on one of its own; the parts of a split file are encoded side by side. A link at a
// file's name is written through. Throws std::invalid_argument for a format or rate it cannot
// write, SoundFileError for a file that cannot be written.
SoundResult writeSound(SymbolSource& source, const std::string& path, const SoundOptions& options,
                       const SoundProgress& progress = {});

// The number of samples the keyer's timeline gives these symbols: what writeSound writes.
std::uint64_t timelineSamples(const std::vector<std::uint8_t>& symbols,
                              const brenoxex::KeyerSettings& keyer, int sampleRate);

} // namespace audiofile
