#include "audiofile/SoundFile.h"

#include "audiofile/EncodingThread.h"
#include "audiofile/Mp3Writer.h"
#include "audiofile/Rendering.h"
#include "audiofile/SndfileWriter.h"
#include "audiofile/TemporaryFile.h"

#include <algorithm>
#include <deque>
#include <memory>
#include <thread>

namespace audiofile {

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

// A few blocks between the renderer and a file's encoder keep both cores busy.
constexpr std::size_t kQueuedSamples = 8 * 8192;
// A part of a split file may be rendered whole ahead of its encoder (so the next part's encoder
// can start), up to this many samples: 32 MB.
constexpr std::size_t kMostQueuedSamples = std::size_t{1} << 23;

std::unique_ptr<SampleWriter> writerFor(Format format, TemporaryFile& file,
                                        const SoundOptions& options) {
    const int descriptor = file.takeDescriptor();
    if (format != Format::Mp3)
        return std::make_unique<SndfileWriter>(format, descriptor, file.temporaryPath(),
                                               file.path(), options);
    Mp3Settings settings;
    settings.sampleRate = options.sampleRate;
    // Speech-like Morse needs little: 32 kbit/s unless asked otherwise.
    settings.kbps = options.bitrateKbps > 0 ? options.bitrateKbps : 32;
    return std::make_unique<Mp3Writer>(descriptor, file.path(), settings);
}

// One file being written: its temporary file and the thread that encodes into it.
struct FileBeingWritten {
    std::unique_ptr<TemporaryFile> file;
    std::unique_ptr<EncodingThread> encoder; // goes before the file it writes to
};

void checkFormat(const std::string& path, const SoundOptions& options) {
    const std::optional<Format> format = formatOf(path);
    if (!format)
        throw std::invalid_argument(path + ": unknown format (use .wav, .flac, .ogg or .mp3)");
    if (!canWrite(*format))
        throw std::invalid_argument(path + ": this libsndfile cannot write that format");
    if (!rateFits(*format, options.sampleRate))
        throw std::invalid_argument(path + ": the format cannot take a sample rate of " +
                                    std::to_string(options.sampleRate) + " Hz");
}

} // namespace

SoundResult writeSound(SymbolSource& source, const std::string& path, const SoundOptions& options,
                       const SoundProgress& progress) {
    checkFormat(path, options);
    const Format format = *formatOf(path);
    const bool split = options.splitMinutes > 0;
    const std::size_t threads = options.encodeThreads > 0
                                    ? static_cast<std::size_t>(options.encodeThreads)
                                    : std::max(1u, std::thread::hardware_concurrency());
    const std::size_t queued =
        split ? std::clamp<std::size_t>(
                    static_cast<std::size_t>(options.splitMinutes * 60 * options.sampleRate),
                    kQueuedSamples, kMostQueuedSamples)
              : kQueuedSamples;

    std::vector<FileBeingWritten> files;
    std::deque<EncodingThread*> encoding; // files whose encoders may still be at work
    auto startFile = [&] {
        // No more files at work than threads to encode them.
        while (encoding.size() >= threads) {
            encoding.front()->finish();
            encoding.pop_front();
        }
        FileBeingWritten next;
        next.file = std::make_unique<TemporaryFile>(
            split ? partPath(path, static_cast<int>(files.size()) + 1) : path);
        next.encoder =
            std::make_unique<EncodingThread>(writerFor(format, *next.file, options), queued);
        encoding.push_back(next.encoder.get());
        files.push_back(std::move(next));
    };

    startFile();
    BlockRenderer renderer(source, options);
    SoundResult result;
    while (std::optional<Block> block = renderer.next()) {
        result.samples += block->samples.size();
        files.back().encoder->push(std::move(block->samples));
        if (block->endsPart) {
            files.back().encoder->close();
            startFile();
        }
        if (progress && !progress(block->share, result.samples)) {
            SoundResult cancelled; // the files' destructors remove what was begun
            cancelled.cancelled = true;
            return cancelled;
        }
    }
    std::vector<TemporaryFile*> written;
    for (FileBeingWritten& file : files) {
        file.encoder->finish();
        written.push_back(file.file.get());
    }
    keepAll(written);
    for (const FileBeingWritten& file : files) {
        result.files.push_back(file.file->path());
        if (file.encoder->becameRf64())
            result.rf64Files.push_back(file.file->path());
    }
    return result;
}

} // namespace audiofile
