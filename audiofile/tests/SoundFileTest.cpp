#include "audiofile/SoundFile.h"

#include "keyer/Conditions.h"
#include "keyer/Renderer.h"
#include "tests/support/ScratchFolder.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using audiofile::SoundOptions;
using audiofile::SymbolList;

std::vector<std::uint8_t> symbolsOf(const std::string& text) {
    return std::vector<std::uint8_t>(text.begin(), text.end());
}

using Folder = ScratchFolder;

struct ReadBack {
    sf_count_t frames = -1;
    int rate = 0;
    std::vector<float> samples;
};

ReadBack readBack(const std::string& path) {
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    ReadBack back;
    if (!file)
        return back;
    back.rate = info.samplerate;
    std::vector<float> buffer(4096);
    sf_count_t count = 0;
    while ((count = sf_read_float(file, buffer.data(), 4096)) > 0)
        back.samples.insert(back.samples.end(), buffer.begin(), buffer.begin() + count);
    back.frames = static_cast<sf_count_t>(back.samples.size());
    sf_close(file);
    return back;
}

const std::string kText = "cq cq de dl1abc dl1abc pse k = ur rst 599 = name anna = qth kiel + ";

TEST_F(Folder, FileLengthEqualsTheTimelineInEveryFormat) {
    struct Case {
        const char* name;
        int rate;
    };
    const Case cases[] = {
        {"a.wav", 11025}, {"b.flac", 48000}, {"c.ogg", 22050}, {"d.mp3", 11025}, {"e.MP3", 44100}};
    SoundOptions options;
    options.keyer.wpm = 30;
    options.keyer.effectiveWpm = 18;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (!audiofile::canWrite(*audiofile::formatOf(c.name)))
            GTEST_SKIP() << "this libsndfile cannot write " << c.name;
        options.sampleRate = c.rate;
        SymbolList symbols(symbolsOf(kText));
        const audiofile::SoundResult result = audiofile::writeSound(symbols, path(c.name), options);
        const std::uint64_t expected =
            audiofile::timelineSamples(symbolsOf(kText), options.keyer, c.rate);
        EXPECT_EQ(result.samples, expected);
        ASSERT_EQ(result.files, std::vector<std::string>{path(c.name)});
        const ReadBack back = readBack(path(c.name));
        EXPECT_EQ(back.rate, c.rate);
        EXPECT_EQ(back.frames, static_cast<sf_count_t>(expected));
        const float loudest =
            std::abs(*std::max_element(back.samples.begin(), back.samples.end(),
                                       [](float a, float b) { return std::abs(a) < std::abs(b); }));
        EXPECT_NEAR(loudest, brenoxex::kCleanLevel, 0.1); // lossy formats overshoot a little
    }
}

// A text with nothing to key (empty, or only characters without Morse) still makes a file that
// players open: libsndfile writes a FLAC file's header only with its first samples.
TEST_F(Folder, NothingToKeyStillMakesAReadableFile) {
    for (const char* name : {"a.wav", "b.flac", "c.ogg", "d.mp3"}) {
        SCOPED_TRACE(name);
        if (!audiofile::canWrite(*audiofile::formatOf(name)))
            continue;
        SoundOptions options;
        options.sampleRate = 16000;
        SymbolList symbols(std::vector<std::uint8_t>{});
        const audiofile::SoundResult result = audiofile::writeSound(symbols, path(name), options);
        EXPECT_EQ(result.samples, 0u);
        const ReadBack back = readBack(path(name));
        EXPECT_EQ(back.frames, 0);
        EXPECT_EQ(back.rate, 16000);
    }
}

// Where the keyed tone crosses half its level, up or down: the envelope (the loudest sample of
// the last few milliseconds) against a threshold.
std::vector<std::size_t> keyingEdges(const std::vector<float>& samples, int rate) {
    const auto window = static_cast<std::size_t>(rate / 400);
    std::vector<std::size_t> edges;
    bool on = false;
    for (std::size_t i = window; i < samples.size(); ++i) {
        float loudest = 0;
        for (std::size_t j = i - window; j < i; ++j)
            loudest = std::max(loudest, std::abs(samples[j]));
        if ((loudest > brenoxex::kCleanLevel / 2) != on) {
            on = !on;
            edges.push_back(i);
        }
    }
    return edges;
}

// The shift (within half a tone period) that best lines `file` up with `wav` over
// [from, from + length): 0 when the tone lies exactly where it belongs.
int bestLag(const std::vector<float>& wav, const std::vector<float>& file, std::size_t from,
            std::size_t length, int most) {
    int best = 0;
    double bestSum = -1e300;
    for (int lag = -most; lag <= most; ++lag) {
        double sum = 0;
        for (std::size_t i = from; i < from + length; ++i)
            sum += double(wav[i]) * file[static_cast<std::size_t>(static_cast<long>(i) + lag)];
        if (sum > bestSum) {
            bestSum = sum;
            best = lag;
        }
    }
    return best;
}

// Every on and off of the keying in `file` within `tolerance` samples of the WAV's.
void expectEdgesOfTheWav(const std::vector<float>& wav, const std::vector<float>& file, int rate,
                         std::ptrdiff_t tolerance) {
    const std::vector<std::size_t> wavEdges = keyingEdges(wav, rate);
    const std::vector<std::size_t> fileEdges = keyingEdges(file, rate);
    ASSERT_EQ(fileEdges.size(), wavEdges.size());
    for (std::size_t i = 0; i < wavEdges.size(); ++i)
        ASSERT_LE(std::abs(static_cast<std::ptrdiff_t>(fileEdges[i]) -
                           static_cast<std::ptrdiff_t>(wavEdges[i])),
                  tolerance)
            << "edge " << i << " at " << wavEdges[i];
}

const std::string kLongText = kText + kText + kText + kText;

// A compressed file holds exactly the timeline: the encoder's delay and padding are trimmed (the
// MP3's own tag tells players how much), so every mark sounds where the WAV has it, in phase to
// the sample, and every on and off of the keying lies where the WAV's does.
TEST_F(Folder, CompressedFilesKeyEveryElementWhereTheWavHasIt) {
    struct Case {
        const char* extension;
        int rate;
        int kbps;
        int wpm;
        int toleranceMs; // how far the codec moves an edge: low-rate Vorbis smears more
    };
    // MP3 at rates whose constant-rate frames have no room for an encoder's tag, Vorbis with one
    // block size and with two, and keying too fast for any long silence.
    const Case cases[] = {
        {"mp3", 11025, 16, 25, 1}, {"mp3", 8000, 16, 25, 1},  {"mp3", 44100, 16, 25, 1},
        {"mp3", 22050, 0, 25, 1},  {"ogg", 22050, 64, 25, 2}, {"ogg", 44100, 16, 25, 2},
        {"ogg", 11025, 16, 25, 2}, {"mp3", 11025, 16, 80, 2}, {"ogg", 44100, 16, 80, 2},
    };
    for (const Case& c : cases) {
        const int rate = c.rate;
        SCOPED_TRACE(::testing::Message() << c.extension << " at " << rate << " Hz, " << c.kbps
                                          << " kbit/s, " << c.wpm << " WPM");
        SoundOptions options;
        options.sampleRate = rate;
        options.bitrateKbps = c.kbps;
        options.keyer.wpm = c.wpm;
        options.keyer.effectiveWpm = c.wpm;
        const std::string name = "p" + std::to_string(&c - cases);
        SymbolList forFile(symbolsOf(kLongText));
        const audiofile::SoundResult encoded =
            audiofile::writeSound(forFile, path(name + "." + c.extension), options);
        SymbolList forWav(symbolsOf(kLongText));
        audiofile::writeSound(forWav, path(name + ".wav"), options);
        const std::uint64_t expected =
            audiofile::timelineSamples(symbolsOf(kLongText), options.keyer, rate);
        ASSERT_EQ(encoded.samples, expected);

        const ReadBack wav = readBack(path(name + ".wav"));
        const ReadBack back = readBack(path(name + "." + c.extension));
        ASSERT_EQ(back.frames, static_cast<sf_count_t>(expected));
        // Marks throughout the file in phase with the WAV's, to the sample.
        const std::vector<std::size_t> wavOn = keyingEdges(wav.samples, rate);
        const int halfPeriod = static_cast<int>(rate / options.keyer.toneHz / 2) - 1;
        for (std::size_t i = 0; i + 1 < wavOn.size(); i += 20) {
            if (wavOn[i + 1] - wavOn[i] < static_cast<std::size_t>(rate / 20))
                continue; // a dit too short to measure the phase on
            EXPECT_EQ(
                bestLag(wav.samples, back.samples, wavOn[i] + rate / 100, rate / 50, halfPeriod), 0)
                << "the mark at " << wavOn[i];
        }
        expectEdgesOfTheWav(wav.samples, back.samples, rate, rate * c.toleranceMs / 1000);
    }
}

// How far `file` strays from the WAV it was encoded from, 20 ms at a time: the root mean square
// of what is left after the codec's own gain, as a share of the WAV's overall level.
std::vector<double> strayByWindow(const std::vector<float>& wav, const std::vector<float>& file,
                                  std::size_t window) {
    double both = 0;
    double wavPower = 0;
    for (std::size_t i = 0; i < wav.size(); ++i) {
        both += double{wav[i]} * file[i];
        wavPower += double{wav[i]} * wav[i];
    }
    const double gain = both / wavPower;
    const double level = std::sqrt(wavPower / static_cast<double>(wav.size()));
    std::vector<double> stray;
    for (std::size_t start = 0; start + window <= wav.size(); start += window) {
        double power = 0;
        for (std::size_t i = start; i < start + window; ++i) {
            const double left = file[i] - gain * wav[i];
            power += left * left;
        }
        stray.push_back(std::sqrt(power / static_cast<double>(window)) / level);
    }
    return stray;
}

// Band noise and a second station through the lossy codecs: the file holds the timeline to the
// sample, sounds as the WAV does throughout, and the background never drops.
TEST_F(Folder, BandConditionsSurviveTheLossyCodecs) {
    struct Case {
        const char* extension;
        int rate;
        int kbps;
        double noiseSnrDb, qrmLevelDb;
    };
    const Case cases[] = {
        {"mp3", 8000, 16, 6, NAN},   {"mp3", 11025, 16, 20, -6},   {"mp3", 44100, 16, NAN, 0},
        {"ogg", 8000, 16, 6, NAN},   {"ogg", 11025, 16, 20, -6},   {"ogg", 22050, 64, 6, NAN},
        {"ogg", 44100, 16, 30, -10}, {"ogg", 32000, 64, NAN, -15},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << c.extension << " at " << c.rate << " Hz, noise " << c.noiseSnrDb
                     << " dB, second station " << c.qrmLevelDb << " dB");
        SoundOptions options;
        options.sampleRate = c.rate;
        options.bitrateKbps = c.kbps;
        options.keyer.wpm = 25;
        options.keyer.noiseSnrDb = c.noiseSnrDb;
        options.keyer.qrmLevelDb = c.qrmLevelDb;
        const std::uint64_t expected =
            audiofile::timelineSamples(symbolsOf(kLongText), options.keyer, c.rate);
        const std::string name = path("band" + std::to_string(&c - cases));
        SymbolList forFile(symbolsOf(kLongText));
        audiofile::writeSound(forFile, name + "." + c.extension, options);
        SymbolList forWav(symbolsOf(kLongText));
        audiofile::writeSound(forWav, name + ".wav", options);

        const ReadBack wav = readBack(name + ".wav");
        const ReadBack back = readBack(name + "." + c.extension);
        ASSERT_EQ(back.frames, static_cast<sf_count_t>(expected));
        const std::size_t window = static_cast<std::size_t>(c.rate) / 50;
        const std::vector<double> stray = strayByWindow(wav.samples, back.samples, window);
        // Where the WAV has it (out of place, it strays as far as the sound itself: 0.7 and
        // more), past the codec's start.
        std::vector<double> sorted(stray.begin() + 5, stray.end());
        std::nth_element(sorted.begin(), sorted.begin() + sorted.size() / 2, sorted.end());
        EXPECT_LT(sorted[sorted.size() / 2], 0.3);
        if (!std::isnan(c.noiseSnrDb)) {
            // Past the codec's start-up, every 20 ms carries the noise the WAV has there.
            for (std::size_t start = window * 5; start + window <= back.samples.size();
                 start += window) {
                double power = 0;
                double wavPower = 0;
                for (std::size_t i = start; i < start + window; ++i) {
                    power += double{back.samples[i]} * back.samples[i];
                    wavPower += double{wav.samples[i]} * wav.samples[i];
                }
                ASSERT_GT(wavPower, 0) << start;
                ASSERT_GT(power, wavPower / 4) << "the background dropped at sample " << start;
            }
        }
    }
}

// The two threads write exactly what one renderer and one Conditions give in one pass.
TEST_F(Folder, WavHoldsTheSerialRenderingWithConditions) {
    SoundOptions options;
    options.sampleRate = 8000;
    options.seed = 99;
    options.keyer.noiseSnrDb = 10;
    options.keyer.qsbDepth = 0.5;
    options.keyer.qrmLevelDb = -6;
    std::string text;
    for (int i = 0; i < 20; ++i)
        text += kText;
    SymbolList symbols(symbolsOf(text));
    audiofile::writeSound(symbols, path("x.wav"), options);

    brenoxex::MorseRenderer renderer(options.sampleRate);
    for (std::uint8_t symbol : symbolsOf(text))
        renderer.append(symbol, options.keyer);
    std::vector<float> serial(renderer.endSample());
    renderer.render(serial);
    brenoxex::Conditions conditions(options.sampleRate, options.seed);
    for (std::size_t at = 0; at < serial.size(); at += 8192)
        conditions.process(
            std::span<float>(serial).subspan(at, std::min<std::size_t>(8192, serial.size() - at)),
            options.keyer);
    const ReadBack back = readBack(path("x.wav"));
    ASSERT_EQ(back.samples.size(), serial.size());
    for (std::size_t i = 0; i < serial.size(); ++i)
        ASSERT_NEAR(back.samples[i], serial[i], 1.5 / 32768) << i;
}

TEST_F(Folder, SplitPartsAreNumberedAndAddUpToTheTimeline) {
    SoundOptions options;
    options.sampleRate = 8000;
    options.splitMinutes = 0.25;
    std::string text;
    for (int i = 0; i < 12; ++i)
        text += "paris ";
    text += "end";
    SymbolList symbols(symbolsOf(text));
    const audiofile::SoundResult result = audiofile::writeSound(symbols, path("talk.wav"), options);
    // 13 words of 3 s at 20 WPM: parts of 15 s and a bit, cut in a word gap.
    EXPECT_EQ(files(), (std::vector<std::string>{"talk-001.wav", "talk-002.wav", "talk-003.wav"}));
    ASSERT_EQ(result.files.size(), 3u);
    std::uint64_t total = 0;
    for (const std::string& file : result.files) {
        const ReadBack back = readBack(file);
        total += static_cast<std::uint64_t>(back.frames);
        if (file != result.files.back()) {
            EXPECT_GE(back.frames, 15 * 8000);
            EXPECT_LT(back.frames, 18 * 8000);
            // A cut in the middle of a word gap: silence at both ends.
            EXPECT_EQ(back.samples.front(), 0.0f);
            EXPECT_EQ(back.samples.back(), 0.0f);
        }
    }
    EXPECT_EQ(total, audiofile::timelineSamples(symbolsOf(text), options.keyer, 8000));
    EXPECT_EQ(total, result.samples);
    EXPECT_EQ(audiofile::partPath("/a/b.c/talk.mp3", 12), "/a/b.c/talk-012.mp3");
    EXPECT_EQ(audiofile::partPath("/a/b.c/talk", 1), "/a/b.c/talk-001");
}

TEST_F(Folder, FailuresNameTheFileAndLeaveNothing) {
    SoundOptions options;
    struct Case {
        std::string path;
        bool usage; // invalid_argument rather than a file error
    };
    const Case cases[] = {
        {path("missing/x.wav"), false},
        {"/etc/passwd/x.wav", false},
        {path("x.aiff"), true},
        {path("x"), true},
    };
    for (const Case& c : cases) {
        SymbolList symbols(symbolsOf(kText));
        try {
            audiofile::writeSound(symbols, c.path, options);
            ADD_FAILURE() << c.path << " was written";
        } catch (const audiofile::SoundFileError& error) {
            EXPECT_FALSE(c.usage) << c.path;
            EXPECT_NE(std::string(error.what()).find(c.path), std::string::npos) << error.what();
        } catch (const std::invalid_argument& error) {
            EXPECT_TRUE(c.usage) << c.path;
            EXPECT_NE(std::string(error.what()).find(c.path), std::string::npos) << error.what();
        }
    }
    options.sampleRate = 9000; // no MP3 rate
    SymbolList symbols(symbolsOf(kText));
    EXPECT_THROW(audiofile::writeSound(symbols, path("x.mp3"), options), std::invalid_argument);
    // The output is a folder: nothing is renamed onto it, and no temporary file stays.
    fs::create_directory(folder_ / "taken.wav");
    SymbolList again(symbolsOf(kText));
    EXPECT_THROW(audiofile::writeSound(again, path("taken.wav"), options),
                 audiofile::SoundFileError);
    EXPECT_EQ(files(), std::vector<std::string>{"taken.wav"});
}

TEST_F(Folder, CancellingLeavesNoFileAndStopsEarly) {
    SoundOptions options;
    options.sampleRate = 8000;
    options.splitMinutes = 0.1;
    std::string text;
    for (int i = 0; i < 300; ++i)
        text += "paris ";
    SymbolList symbols(symbolsOf(text));
    int calls = 0;
    double lastShare = 0;
    const audiofile::SoundResult result =
        audiofile::writeSound(symbols, path("long.ogg"), options, [&](double share, std::uint64_t) {
            EXPECT_GE(share, lastShare);
            lastShare = share;
            return ++calls < 40;
        });
    EXPECT_TRUE(result.cancelled);
    EXPECT_EQ(calls, 40);
    EXPECT_LT(lastShare, 0.5);
    EXPECT_TRUE(result.files.empty());
    EXPECT_EQ(files(), std::vector<std::string>{});
}

// Cancelled while encoders are at work, on one file and on the parts of a split file encoded
// side by side: nothing is left, and it stops early.
TEST_F(Folder, CancellingWhileEncodingLeavesNoFile) {
    std::string text;
    for (int i = 0; i < 300; ++i)
        text += "paris ";
    for (const auto& [name, splitMinutes] :
         {std::pair{"long.mp3", 0.0}, std::pair{"long.ogg", 0.0}, std::pair{"parts.mp3", 0.1}}) {
        SCOPED_TRACE(name);
        SoundOptions options;
        options.sampleRate = 11025;
        options.splitMinutes = splitMinutes;
        SymbolList symbols(symbolsOf(text));
        int calls = 0;
        double lastShare = 0;
        const audiofile::SoundResult result =
            audiofile::writeSound(symbols, path(name), options, [&](double share, std::uint64_t) {
                lastShare = share;
                return ++calls < 60;
            });
        EXPECT_TRUE(result.cancelled);
        EXPECT_LT(lastShare, 0.5);
        EXPECT_TRUE(result.files.empty());
        EXPECT_EQ(files(), std::vector<std::string>{});
    }
}

// The parts of a split MP3 or Ogg Vorbis file are whole files, encoded side by side: each holds
// exactly its stretch of the timeline, the WAV's parts being cut at the same word gaps.
TEST_F(Folder, SplitCompressedPartsHoldTheirStretchExactly) {
    std::string text;
    for (int i = 0; i < 16; ++i)
        text += "paris ";
    for (const char* extension : {"mp3", "ogg"}) {
        SCOPED_TRACE(extension);
        SoundOptions options;
        options.sampleRate = 11025;
        options.bitrateKbps = 16;
        options.splitMinutes = 0.25;
        options.encodeThreads = 2;
        SymbolList forFile(symbolsOf(text));
        const audiofile::SoundResult encoded =
            audiofile::writeSound(forFile, path(std::string("talk.") + extension), options);
        SymbolList forWav(symbolsOf(text));
        const audiofile::SoundResult wav = audiofile::writeSound(forWav, path("talk.wav"), options);
        ASSERT_EQ(encoded.files.size(), 4u);
        ASSERT_EQ(wav.files.size(), encoded.files.size());
        for (std::size_t i = 0; i < wav.files.size(); ++i) {
            const ReadBack wavPart = readBack(wav.files[i]);
            const ReadBack part = readBack(encoded.files[i]);
            ASSERT_EQ(part.frames, wavPart.frames) << encoded.files[i];
            expectEdgesOfTheWav(wavPart.samples, part.samples, options.sampleRate, 22); // 2 ms
        }
        EXPECT_EQ(encoded.samples,
                  audiofile::timelineSamples(symbolsOf(text), options.keyer, options.sampleRate));
    }
}

std::string firstBytes(const std::string& path, std::size_t count) {
    std::ifstream file(path, std::ios::binary);
    std::string bytes(count, '\0');
    file.read(bytes.data(), static_cast<std::streamsize>(count));
    return bytes.substr(0, static_cast<std::size_t>(file.gcount()));
}

// A WAV file that would outgrow its limit (the classic header's 4 GiB; here a small one) goes on
// as RF64 and says so; one that fits stays a classic WAV. Both hold every sample.
TEST_F(Folder, WavPastItsLimitGoesOnAsRf64) {
    std::string text;
    for (int i = 0; i < 10; ++i)
        text += "paris ";
    SoundOptions options;
    options.sampleRate = 8000;
    const std::uint64_t expected =
        audiofile::timelineSamples(symbolsOf(text), options.keyer, options.sampleRate);
    for (const std::uint64_t limit : {2 * expected + 8192, 2 * expected - 100000}) {
        SCOPED_TRACE(limit);
        options.wavLimitBytes = limit;
        SymbolList symbols(symbolsOf(text));
        const audiofile::SoundResult result =
            audiofile::writeSound(symbols, path("x.wav"), options);
        const bool past = limit < 2 * expected;
        EXPECT_EQ(result.rf64Files,
                  past ? std::vector<std::string>{path("x.wav")} : std::vector<std::string>{});
        EXPECT_EQ(firstBytes(path("x.wav"), 4), past ? "RF64" : "RIFF");
        const ReadBack back = readBack(path("x.wav"));
        EXPECT_EQ(back.frames, static_cast<sf_count_t>(expected));
        EXPECT_EQ(files(), std::vector<std::string>{"x.wav"});
    }
}

// A link at the file's name is written through: the file it points to (or would) gets the
// sound, and the link stays.
TEST_F(Folder, ALinkIsWrittenThrough) {
    fs::create_directory(folder_ / "real");
    fs::create_symlink("real/old.wav", folder_ / "old.wav");
    std::ofstream(folder_ / "real" / "old.wav") << "an older file";
    fs::create_symlink("real/new.flac", folder_ / "new.flac"); // dangling
    for (const char* name : {"old.wav", "new.flac"}) {
        SCOPED_TRACE(name);
        SymbolList symbols(symbolsOf(kText));
        const audiofile::SoundResult result = audiofile::writeSound(symbols, path(name), {});
        EXPECT_EQ(result.files, std::vector<std::string>{path(name)});
        EXPECT_TRUE(fs::is_symlink(folder_ / name));
        EXPECT_EQ(readBack((folder_ / "real" / name).string()).frames,
                  static_cast<sf_count_t>(result.samples));
    }
    EXPECT_EQ(files(), (std::vector<std::string>{"new.flac", "old.wav", "real"}));
}

TEST_F(Folder, ProgressRunsToTheWholeText) {
    SymbolList symbols(symbolsOf(kText));
    double lastShare = 0;
    std::uint64_t lastSamples = 0;
    const audiofile::SoundResult result = audiofile::writeSound(
        symbols, path("p.wav"), SoundOptions{}, [&](double share, std::uint64_t samples) {
            lastShare = share;
            lastSamples = samples;
            return true;
        });
    EXPECT_DOUBLE_EQ(lastShare, 1.0);
    EXPECT_EQ(lastSamples, result.samples);
}

} // namespace
