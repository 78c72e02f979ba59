#include "audiofile/SoundFile.h"

#include "audiofile/Junction.h"
#include "audiofile/Mp3Writer.h"
#include "audiofile/VorbisWriter.h"
#include "keyer/Conditions.h"
#include "keyer/Renderer.h"

#include <sndfile.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <exception>
#include <fcntl.h>
#include <mutex>
#include <random>
#include <thread>
#include <unistd.h>

namespace audiofile {

std::optional<Format> formatOf(std::string_view path) {
    const std::size_t dot = path.rfind('.');
    const std::size_t slash = path.rfind('/');
    if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash))
        return std::nullopt;
    std::string extension(path.substr(dot + 1));
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (extension == "wav")
        return Format::Wav;
    if (extension == "flac")
        return Format::Flac;
    if (extension == "ogg")
        return Format::Vorbis;
    if (extension == "mp3")
        return Format::Mp3;
    return std::nullopt;
}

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
        return SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III;
    }
    return 0;
}

constexpr int kMp3Rates[] = {8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100, 48000};

} // namespace

bool canWrite(Format format) {
    if (format == Format::Mp3)
        return true; // through LAME itself
    SF_INFO info{};
    info.samplerate = format == Format::Mp3 ? 22050 : 44100;
    info.channels = 1;
    info.format = sndfileFormat(format);
    return sf_format_check(&info) != 0;
}

bool rateFits(Format format, int sampleRate) {
    if (format == Format::Mp3)
        return std::find(std::begin(kMp3Rates), std::end(kMp3Rates), sampleRate) !=
               std::end(kMp3Rates);
    return sampleRate >= 8000 && sampleRate <= 192000;
}

std::string partPath(std::string_view path, int number) {
    const std::size_t dot = path.rfind('.');
    const std::size_t slash = path.rfind('/');
    const bool hasExtension =
        dot != std::string_view::npos && (slash == std::string_view::npos || dot > slash);
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, "-%03d", number);
    if (!hasExtension)
        return std::string(path) + suffix;
    return std::string(path.substr(0, dot)) + suffix + std::string(path.substr(dot));
}

std::optional<std::uint8_t> SymbolList::next() {
    if (next_ == symbols_.size())
        return std::nullopt;
    return symbols_[next_++];
}

double SymbolList::share() const {
    return symbols_.empty() ? 1.0 : static_cast<double>(next_) / symbols_.size();
}

std::uint64_t timelineSamples(const std::vector<std::uint8_t>& symbols,
                              const brenoxex::KeyerSettings& keyer, int sampleRate) {
    brenoxex::MorseRenderer renderer(sampleRate);
    for (std::uint8_t symbol : symbols)
        renderer.append(symbol, keyer);
    return renderer.endSample();
}

namespace {

constexpr std::size_t kBlockSamples = 8192;
constexpr std::size_t kQueuedBlocks = 8;
// Parts' lengths without a junction before the rest of a file is encoded as it comes.
constexpr std::uint64_t kPartsWithoutJunction = 4;

struct Block {
    std::vector<float> samples;
    bool endsPart = false;
    bool endsEncodedPart = false; // a junction for parallel encoding
    bool streamsTheRest = false;  // no junction came: the rest of the file is one part
    bool last = false;
    double share = 0;
    std::exception_ptr error;
};

// Blocks from the rendering thread to the writing one, a few at a time.
class BlockQueue {
public:
    bool push(Block block) {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return blocks_.size() < kQueuedBlocks || stopped_; });
        if (stopped_)
            return false;
        blocks_.push_back(std::move(block));
        changed_.notify_all();
        return true;
    }
    Block pop() {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return !blocks_.empty(); });
        Block block = std::move(blocks_.front());
        blocks_.pop_front();
        changed_.notify_all();
        return block;
    }
    void stop() {
        std::lock_guard lock(mutex_);
        stopped_ = true;
        changed_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Block> blocks_;
    bool stopped_ = false;
};

// Where a format that encodes parts in parallel may start a new part (frame 0: never).
struct JunctionRule {
    std::uint64_t frame = 0;   // junctions lie on multiples of this, counted from the file's start
    std::uint64_t before = 0;  // silent samples a part must end with
    std::uint64_t after = 0;   // silent samples a part must start with
    std::uint64_t spacing = 0; // the least length of a part
    // Junctions anywhere on a frame, every `spacing`, not only in silence: the format's parts
    // overlap there.
    bool overlapped = false;
};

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

JunctionRule junctionRuleFor(Format format, const SoundOptions& options) {
    // With band noise or a second station there is no silence to hide a junction in: the parts
    // overlap instead.
    const bool band = brenoxex::noiseOn(options.keyer) || brenoxex::qrmOn(options.keyer);
    // 2^18 samples (24 s at 11025 Hz): few encoder starts (up to a millisecond each), and
    // little held in memory.
    const std::uint64_t spacing =
        options.encodePartSamples > 0 ? options.encodePartSamples : std::uint64_t{1} << 18;
    if (format == Format::Mp3) {
        const std::uint64_t frame = Mp3Writer::frameSamples(options.sampleRate);
        if (band) {
            const std::uint64_t overlap = Mp3Writer::kOverlapFrames * frame;
            return {frame, 0, 0, std::max(spacing, 4 * overlap), true};
        }
        return {frame, Mp3Writer::kLeadSamples, frame, std::max(spacing, Mp3Writer::kLeadSamples)};
    }
    if (format == Format::Vorbis) {
        const double quality = vorbisQuality(options);
        const std::uint64_t block = VorbisWriter::longBlock(options.sampleRate, quality);
        // With one block size the parts overlap even in clean sound: the encoders then skip
        // most of the silence between words. A libvorbis encoder takes most of a millisecond to
        // start, and overlapping parts need not end in a gap: parts twice as long.
        if (band || VorbisWriter::oneBlockSize(options.sampleRate, quality)) {
            const std::uint64_t overlapped = options.encodePartSamples > 0 ? spacing : 2 * spacing;
            return {1, 0, 0, std::max(overlapped, 32 * block), true};
        }
        // Any sample will do. The overlap of the blocks on either side must fall in silence,
        // and the codec's smear of the last sound (up to a block) must have died away.
        return {1, 2 * block, 2 * block, std::max(spacing, 4 * block)};
    }
    return {};
}

// Where the file's parts end (--split) and where parallel encoders may join theirs, decided as
// the symbols go onto the timeline and applied as the blocks are cut.
class PartPlan {
public:
    PartPlan(const SoundOptions& options, const JunctionRule& rule)
        : rule_(rule), partSamples_(static_cast<std::uint64_t>(
                           std::llround(options.splitMinutes * 60 * options.sampleRate))),
          nextCutFrom_(partSamples_),
          // The next mark's rising edge may begin up to a whole edge before a gap's end.
          edge_(static_cast<std::uint64_t>(
                    std::ceil(options.keyer.riseMs * options.sampleRate / 1000)) +
                1) {}

    // A symbol just put onto the timeline; `rendered`: the samples rendered so far.
    void noteSymbol(std::uint8_t symbol, const brenoxex::MorseRenderer::SymbolSamples& samples,
                    std::uint64_t rendered) {
        if (symbol != ' ') {
            silenceFrom_ = samples.soundEnd;
            return;
        }
        // A part ends in the middle of the first word gap past its length.
        const std::uint64_t cut = (samples.first + samples.end) / 2;
        if (partSamples_ > 0 && cut >= nextCutFrom_) {
            cuts_.push_back(cut);
            nextCutFrom_ = cut + partSamples_;
            fileStart_ = lastJunction_ = cut;
            streamingTheRest_ = false;
            return;
        }
        if (rule_.frame == 0 || rule_.overlapped || streamingTheRest_)
            return;
        const std::uint64_t from = std::max(silenceFrom_, fileStart_);
        if (samples.end < from + edge_)
            return;
        const std::optional<std::uint64_t> junction = junctionIn(
            from - fileStart_, samples.end - edge_ - fileStart_,
            lastJunction_ - fileStart_ + rule_.spacing, rule_.frame, rule_.before, rule_.after);
        if (junction && fileStart_ + *junction > rendered) {
            lastJunction_ = fileStart_ + *junction;
            junctions_.push_back(lastJunction_);
        }
    }

    // The length of the block from `at`: at most `end − at`, and no further than the next cut
    // or junction.
    std::uint64_t blockLength(std::uint64_t at, std::uint64_t end) {
        if (rule_.overlapped && junctions_.empty()) {
            const std::uint64_t next =
                encodedFrom_ + (rule_.spacing + rule_.frame - 1) / rule_.frame * rule_.frame;
            if (cuts_.empty() || next < cuts_.front())
                junctions_.push_back(next);
        }
        std::uint64_t count = std::min<std::uint64_t>(kBlockSamples, end - at);
        if (!cuts_.empty())
            count = std::min(count, cuts_.front() - at);
        if (!junctions_.empty())
            count = std::min(count, junctions_.front() - at);
        return count;
    }

    // Marks what the block from `at` ends, and moves past it.
    void markEnds(Block& block, std::uint64_t at) {
        const std::uint64_t blockEnd = at + block.samples.size();
        if (!cuts_.empty() && blockEnd == cuts_.front()) {
            block.endsPart = true;
            encodedFrom_ = cuts_.front();
            cuts_.pop_front();
            if (rule_.overlapped)
                junctions_.clear(); // the next file's frames count from its own start
        }
        if (!junctions_.empty() && blockEnd == junctions_.front()) {
            block.endsEncodedPart = true;
            encodedFrom_ = junctions_.front();
            junctions_.pop_front();
        }
        if (rule_.frame != 0 && !rule_.overlapped && !streamingTheRest_ && junctions_.empty() &&
            at > lastJunction_ && at - lastJunction_ >= kPartsWithoutJunction * rule_.spacing) {
            streamingTheRest_ = true;
            block.streamsTheRest = true;
        }
    }

private:
    const JunctionRule rule_;
    const std::uint64_t partSamples_;
    std::uint64_t nextCutFrom_;
    const std::uint64_t edge_;
    std::deque<std::uint64_t> cuts_;
    std::deque<std::uint64_t> junctions_;
    std::uint64_t fileStart_ = 0;
    std::uint64_t lastJunction_ = 0;
    std::uint64_t silenceFrom_ = 0; // past the last sound keyed
    std::uint64_t encodedFrom_ = 0; // where the part being rendered begins
    // Set when no junction came for several parts' lengths (fast keying leaves no gap long
    // enough): the rest of the file is then encoded as it comes, so memory stays flat.
    bool streamingTheRest_ = false;
};

// Puts symbols onto the timeline until it reaches `ahead` samples past the sound rendered;
// false once the source has run dry.
bool pullAhead(SymbolSource& source, brenoxex::MorseRenderer& renderer,
               const brenoxex::KeyerSettings& keyer, std::uint64_t ahead, PartPlan& plan) {
    while (renderer.endSample() < renderer.renderedSamples() + ahead) {
        const std::optional<std::uint8_t> symbol = source.next();
        if (!symbol)
            return false;
        if (renderer.append(*symbol, keyer))
            plan.noteSymbol(*symbol, renderer.lastAppended(), renderer.renderedSamples());
    }
    return true;
}

// The keyed text with its band conditions, block by block, cut where the parts end.
void render(SymbolSource& source, const SoundOptions& options, const JunctionRule& rule,
            BlockQueue& queue) {
    const brenoxex::KeyerSettings& keyer = options.keyer;
    brenoxex::MorseRenderer renderer(options.sampleRate);
    brenoxex::Conditions conditions(options.sampleRate, options.seed);
    PartPlan plan(options, rule);
    // Symbols go onto the timeline a second ahead of the sound, so each follows on in time.
    const std::uint64_t ahead = kBlockSamples + static_cast<std::uint64_t>(options.sampleRate);
    bool allPulled = false;
    for (;;) {
        allPulled = allPulled || !pullAhead(source, renderer, keyer, ahead, plan);
        const std::uint64_t at = renderer.renderedSamples();
        const std::uint64_t end = allPulled ? renderer.endSample() : UINT64_MAX;
        if (at >= end) {
            Block done;
            done.last = true;
            done.share = 1;
            queue.push(std::move(done));
            return;
        }
        Block block;
        block.samples.resize(plan.blockLength(at, end));
        renderer.render(block.samples);
        conditions.process(block.samples, keyer);
        block.share = source.share();
        plan.markEnds(block, at);
        if (!queue.push(std::move(block)))
            return; // the writer gave up
    }
}

std::string systemError(int error) { return std::strerror(error); }

} // namespace

void writeAll(int descriptor, const unsigned char* bytes, std::size_t count,
              const std::string& path) {
    std::size_t at = 0;
    while (at < count) {
        const ssize_t written = ::write(descriptor, bytes + at, count - at);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            throw SoundFileError(path + ": " + systemError(written < 0 ? errno : ENOSPC));
        at += static_cast<std::size_t>(written);
    }
}

void appendPcm16(std::vector<short>& into, std::span<const float> samples) {
    const std::size_t from = into.size();
    into.resize(from + samples.size());
    // Selects rather than calls, so that the compiler runs several samples at a time.
    const float* in = samples.data();
    short* out = into.data() + from;
    for (std::size_t i = 0; i < samples.size(); ++i) {
        float sample = in[i];
        sample = sample < -1.0f ? -1.0f : sample;
        sample = sample > 1.0f ? 1.0f : sample;
        const float scaled = sample * 32767;
        out[i] = static_cast<short>(static_cast<int>(scaled + (scaled < 0 ? -0.5f : 0.5f)));
    }
}

void appendWanted(std::vector<short>& into, std::uint64_t& wanted, std::span<const short> samples) {
    const auto taken = static_cast<std::size_t>(std::min<std::uint64_t>(wanted, samples.size()));
    into.insert(into.end(), samples.begin(), samples.begin() + static_cast<std::ptrdiff_t>(taken));
    wanted -= taken;
}

namespace {

// A file being written under a temporary name in its own folder.
class PartFile {
public:
    PartFile(std::string path, const SoundOptions& options, Format format)
        : path_(std::move(path)) {
        const std::size_t slash = path_.rfind('/');
        const std::string folder = slash == std::string::npos ? "" : path_.substr(0, slash + 1);
        const std::string name = slash == std::string::npos ? path_ : path_.substr(slash + 1);
        std::random_device entropy;
        int descriptor = -1;
        for (int attempt = 0; descriptor < 0 && attempt < 100; ++attempt) {
            temporary_ = folder + "." + name + "." + std::to_string(entropy() % 1000000) + ".part";
            // Plain open, not mkstemp: the finished file gets the permissions of the user's umask.
            descriptor = ::open(temporary_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (descriptor < 0 && errno != EEXIST)
                throw SoundFileError(path_ + ": " + systemError(errno));
        }
        if (descriptor < 0)
            throw SoundFileError(path_ + ": cannot find a free temporary name");
        if (format == Format::Mp3 || format == Format::Vorbis) {
            try {
                if (format == Format::Mp3)
                    encoder_ = std::make_unique<Mp3Writer>(descriptor, path_, mp3Settings(options));
                else
                    encoder_ =
                        std::make_unique<VorbisWriter>(descriptor, path_, vorbisSettings(options));
            } catch (...) {
                discard();
                throw;
            }
            return;
        }
        SF_INFO info{};
        info.samplerate = options.sampleRate;
        info.channels = 1;
        info.format = sndfileFormat(format);
        file_ = sf_open_fd(descriptor, SFM_WRITE, &info, SF_TRUE);
        if (!file_) {
            // libsndfile has closed the descriptor already (it owns it from here).
            discard();
            throw SoundFileError(path_ + ": " + sf_strerror(nullptr));
        }
        // Samples are already within ±1; no need to rescale anything.
        sf_command(file_, SFC_SET_CLIPPING, nullptr, SF_TRUE);
    }
    ~PartFile() {
        encoder_.reset();
        if (file_)
            sf_close(file_);
        discard();
    }
    PartFile(const PartFile&) = delete;
    PartFile& operator=(const PartFile&) = delete;

    void write(const std::vector<float>& samples) {
        if (encoder_)
            return encoder_->write(samples);
        const auto count = static_cast<sf_count_t>(samples.size());
        if (sf_write_float(file_, samples.data(), count) != count)
            throw SoundFileError(path_ + ": " + writeError());
        wroteSamples_ = wroteSamples_ || count > 0;
    }
    // What follows is one part with what came since the last junction.
    void streamTheRest() {
        if (encoder_)
            encoder_->streamTheRest();
    }
    // The samples so far may be encoded apart from what follows.
    void junction() {
        if (encoder_)
            encoder_->junction();
    }
    void close() {
        if (encoder_) {
            encoder_->finish();
            encoder_.reset();
            return;
        }
        // libsndfile writes a FLAC header with the first samples only: without any, the file
        // would stay empty, and no player could open it.
        if (!wroteSamples_)
            sf_command(file_, SFC_UPDATE_HEADER_NOW, nullptr, 0);
        const int result = sf_close(file_);
        file_ = nullptr;
        if (result != 0)
            throw SoundFileError(path_ + ": " + sf_error_number(result));
    }
    // Gives the finished file its name.
    void keep() {
        if (std::rename(temporary_.c_str(), path_.c_str()) != 0)
            throw SoundFileError(path_ + ": " + systemError(errno));
        temporary_.clear();
    }
    const std::string& path() const { return path_; }

private:
    static Mp3Settings mp3Settings(const SoundOptions& options) {
        Mp3Settings settings;
        settings.sampleRate = options.sampleRate;
        // Speech-like Morse needs little: 32 kbit/s unless asked otherwise.
        settings.kbps = options.bitrateKbps > 0 ? options.bitrateKbps : 32;
        settings.threads = options.encodeThreads;
        const JunctionRule rule = junctionRuleFor(Format::Mp3, options);
        settings.partSamples = rule.spacing;
        settings.overlapJunctions = rule.overlapped;
        return settings;
    }
    static VorbisSettings vorbisSettings(const SoundOptions& options) {
        VorbisSettings settings;
        settings.sampleRate = options.sampleRate;
        settings.quality = vorbisQuality(options);
        settings.threads = options.encodeThreads;
        const JunctionRule rule = junctionRuleFor(Format::Vorbis, options);
        settings.partSamples = rule.spacing;
        settings.overlapJunctions = rule.overlapped;
        return settings;
    }
    std::string writeError() const {
        const char* text = sf_strerror(file_);
        return errno != 0 ? systemError(errno) : text;
    }
    void discard() {
        if (!temporary_.empty())
            ::unlink(temporary_.c_str());
        temporary_.clear();
    }

    std::string path_;
    std::string temporary_;
    SNDFILE* file_ = nullptr;
    bool wroteSamples_ = false;
    std::unique_ptr<PartedEncoder> encoder_; // MP3 and Vorbis; libsndfile writes the others
};

} // namespace

SoundResult writeSound(SymbolSource& source, const std::string& path, const SoundOptions& options,
                       const SoundProgress& progress) {
    const std::optional<Format> format = formatOf(path);
    if (!format)
        throw std::invalid_argument(path + ": unknown format (use .wav, .flac, .ogg or .mp3)");
    if (!canWrite(*format))
        throw std::invalid_argument(path + ": this libsndfile cannot write that format");
    if (!rateFits(*format, options.sampleRate))
        throw std::invalid_argument(path + ": the format cannot take a sample rate of " +
                                    std::to_string(options.sampleRate) + " Hz");
    const bool split = options.splitMinutes > 0;
    int partNumber = 1;
    std::vector<std::unique_ptr<PartFile>> parts;
    parts.push_back(
        std::make_unique<PartFile>(split ? partPath(path, partNumber) : path, options, *format));

    const JunctionRule rule = junctionRuleFor(*format, options);
    BlockQueue queue;
    std::thread renderer([&] {
        try {
            render(source, options, rule, queue);
        } catch (...) {
            Block failed;
            failed.last = true;
            failed.error = std::current_exception();
            queue.push(std::move(failed));
        }
    });
    SoundResult result;
    try {
        for (;;) {
            Block block = queue.pop();
            if (block.error)
                std::rethrow_exception(block.error);
            if (block.last)
                break;
            errno = 0;
            parts.back()->write(block.samples);
            result.samples += block.samples.size();
            if (block.endsEncodedPart) {
                parts.back()->junction();
                result.junctions.push_back(result.samples);
            }
            if (block.streamsTheRest) {
                parts.back()->streamTheRest();
                result.streamedFrom = result.samples;
            }
            if (block.endsPart) {
                parts.back()->close();
                parts.push_back(
                    std::make_unique<PartFile>(partPath(path, ++partNumber), options, *format));
            }
            if (progress && !progress(block.share, result.samples)) {
                result.cancelled = true;
                break;
            }
        }
        queue.stop();
        renderer.join();
    } catch (...) {
        queue.stop();
        renderer.join();
        throw; // the parts' destructors remove their temporary files
    }
    if (result.cancelled) {
        SoundResult cancelled;
        cancelled.cancelled = true;
        return cancelled;
    }
    parts.back()->close();
    try {
        for (const auto& part : parts) {
            part->keep();
            result.files.push_back(part->path());
        }
    } catch (const SoundFileError&) {
        for (const std::string& kept : result.files) // all parts or none
            ::unlink(kept.c_str());
        throw;
    }
    return result;
}

} // namespace audiofile
