#include "audiofile/SoundFile.h"

#include "keyer/Conditions.h"
#include "keyer/Renderer.h"
#include "tests/support/ScratchFolder.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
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
// [from, from + length): 0 when the tone after a junction lies exactly where it belongs.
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

// Options for a text cut into parts of `partSamples`, encoded on two threads.
SoundOptions inParts(int rate, std::uint64_t partSamples) {
    SoundOptions options;
    options.sampleRate = rate;
    options.bitrateKbps = 16;
    options.keyer.wpm = 25;
    options.encodePartSamples = partSamples;
    options.encodeThreads = 2;
    return options;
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

const std::string kLongText = kText + kText + kText + kText; // several parts long

// A text long enough for several parts, encoded on two threads at once and joined into one
// stream: exactly the timeline's length, and every element where the WAV has it, junctions
// included.
TEST_F(Folder, ParallelEncodingMatchesTheTimelineAcrossJunctions) {
    struct Case {
        const char* extension;
        int rate;
        int kbps;
        std::size_t silentBefore, silentAfter; // the silence each junction lies in, at least
        int toleranceMs; // how far the codec moves an edge: low-rate Vorbis smears more
    };
    // Vorbis with two block sizes; with one, its parts overlap (see below).
    const Case cases[] = {
        {"mp3", 11025, 16, 1152, 576, 1},  {"mp3", 8000, 16, 1152, 576, 1},
        {"mp3", 44100, 16, 1152, 1152, 1}, {"ogg", 22050, 64, 512, 1024, 2},
        {"ogg", 44100, 16, 512, 1024, 2},
    };
    const std::string& text = kLongText;
    for (const Case& c : cases) {
        const int rate = c.rate;
        SCOPED_TRACE(::testing::Message() << c.extension << " at " << rate << " Hz");
        SoundOptions options = inParts(rate, static_cast<std::uint64_t>(rate) * 4);
        options.bitrateKbps = c.kbps;
        const std::string name = "p" + std::to_string(rate);
        SymbolList forFile(symbolsOf(text));
        const audiofile::SoundResult encoded =
            audiofile::writeSound(forFile, path(name + "." + c.extension), options);
        SymbolList forWav(symbolsOf(text));
        audiofile::writeSound(forWav, path(name + ".wav"), options);
        const std::uint64_t expected =
            audiofile::timelineSamples(symbolsOf(text), options.keyer, rate);
        ASSERT_EQ(encoded.samples, expected);
        EXPECT_GE(encoded.junctions.size(), 5u);

        const ReadBack wav = readBack(path(name + ".wav"));
        const ReadBack back = readBack(path(name + "." + c.extension));
        ASSERT_EQ(back.frames, static_cast<sf_count_t>(expected));
        // Each junction lies in silence in the WAV, and stays silent in the compressed file.
        for (std::uint64_t junction : encoded.junctions) {
            SCOPED_TRACE(junction);
            ASSERT_LT(junction + c.silentAfter, expected);
            for (std::size_t i = junction - c.silentBefore; i < junction + c.silentAfter; ++i) {
                ASSERT_EQ(wav.samples[i], 0.0f) << i;
                ASSERT_LT(std::abs(back.samples[i]), 0.02f) << i;
            }
        }
        // The first mark after each junction in phase with the WAV's, to the sample.
        const std::vector<std::size_t> wavOn = keyingEdges(wav.samples, rate);
        for (std::uint64_t junction : encoded.junctions) {
            const auto on = std::upper_bound(wavOn.begin(), wavOn.end(), junction);
            ASSERT_NE(on, wavOn.end());
            const int halfPeriod = static_cast<int>(rate / options.keyer.toneHz / 2) - 1;
            EXPECT_EQ(bestLag(wav.samples, back.samples, *on + rate / 100, rate / 50, halfPeriod),
                      0)
                << "after the junction at " << junction;
        }
        // Every on and off of the keying where the WAV has it, give or take the codec's smear
        // (the same with one part as with several).
        expectEdgesOfTheWav(wav.samples, back.samples, rate, rate * c.toleranceMs / 1000);
    }
}

// The Vorbis encoders take their samples 4096 at a time. A part whose length is a whole number of
// those joins like any other: here the first junction falls exactly one part's length in.
TEST_F(Folder, VorbisPartsOfWholeFeedsJoinLikeAnyOther) {
    constexpr std::uint64_t kWholeFeeds = 20 * 4096;
    SoundOptions options = inParts(22050, kWholeFeeds);
    options.bitrateKbps = 0; // libsndfile's quality: two block sizes, junctions in silence
    const std::string text = kLongText + kLongText;
    SymbolList symbols(symbolsOf(text));
    const audiofile::SoundResult encoded = audiofile::writeSound(symbols, path("p.ogg"), options);
    ASSERT_FALSE(encoded.junctions.empty());
    ASSERT_EQ(encoded.junctions.front(), kWholeFeeds) << "the text no longer tries the case";
    EXPECT_EQ(readBack(path("p.ogg")).frames,
              static_cast<sf_count_t>(
                  audiofile::timelineSamples(symbolsOf(text), options.keyer, options.sampleRate)));
}

// At 80 WPM no gap is long enough for a junction: after a few parts' lengths the rest of the file
// is encoded as it comes, and still reads back exactly, every element where the WAV has it.
TEST_F(Folder, FastKeyingWithNoJunctionIsStreamedExactly) {
    const std::string& text = kLongText;
    // Vorbis with two block sizes: with one, its parts overlap and may be cut anywhere.
    for (const auto& [extension, rate] : {std::pair{"mp3", 11025}, std::pair{"ogg", 44100}}) {
        SCOPED_TRACE(extension);
        SoundOptions options = inParts(rate, static_cast<std::uint64_t>(rate));
        options.keyer.wpm = 80;
        options.keyer.effectiveWpm = 80;
        SymbolList forFile(symbolsOf(text));
        const std::string name = path(std::string("fast.") + extension);
        const audiofile::SoundResult encoded = audiofile::writeSound(forFile, name, options);
        EXPECT_TRUE(encoded.junctions.empty());
        ASSERT_TRUE(encoded.streamedFrom.has_value());
        EXPECT_LE(*encoded.streamedFrom, 4u * rate + 2 * 8192u); // four parts, two blocks
        SymbolList forWav(symbolsOf(text));
        audiofile::writeSound(forWav, path("fast.wav"), options);
        const std::uint64_t expected =
            audiofile::timelineSamples(symbolsOf(text), options.keyer, options.sampleRate);
        ASSERT_GT(expected, 8u * rate) << "longer than the parts' lengths before streaming";
        const ReadBack back = readBack(name);
        ASSERT_EQ(back.frames, static_cast<sf_count_t>(expected));
        expectEdgesOfTheWav(readBack(path("fast.wav")).samples, back.samples, rate, rate / 500);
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

// Band noise and a second station leave no silence for a junction to hide in, so the parts
// overlap and the stream goes over where both encoders made alike frames or blocks; Vorbis with
// one block size overlaps its parts in clean sound too, and skips most of the silence between
// words. The file holds the timeline to the sample, the background never drops, and each part
// and each junction is as close to the WAV as the codec is anywhere.
TEST_F(Folder, OverlappingPartsJoinUnheard) {
    struct Case {
        const char* extension;
        int rate;
        int kbps;
        double noiseSnrDb, qrmLevelDb;
        bool endsInOverlap; // the text ends inside the last junction's overlap
    };
    // Vorbis at 16 kbit/s has one block size up to 22050 Hz, at 64 kbit/s from 16000 Hz two. At
    // 32000 Hz the second station's keying makes short blocks where the parts' grids of blocks
    // would otherwise first meet too late for the splice.
    const Case cases[] = {
        {"mp3", 8000, 16, 6, NAN, false},    {"mp3", 11025, 16, 20, -6, false},
        {"mp3", 44100, 16, NAN, 0, false},   {"mp3", 11025, 16, 6, NAN, true},
        {"ogg", 8000, 16, 6, NAN, false},    {"ogg", 11025, 16, 20, -6, false},
        {"ogg", 11025, 16, 6, NAN, true},    {"ogg", 22050, 64, 6, NAN, false},
        {"ogg", 44100, 16, 30, -10, false},  {"ogg", 22050, 64, 6, NAN, true},
        {"ogg", 11025, 16, NAN, NAN, false}, {"ogg", 8000, 16, NAN, NAN, true},
        {"ogg", 32000, 64, NAN, -15, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.extension << " at " << c.rate << " Hz, noise "
                                          << c.noiseSnrDb << " dB, second station " << c.qrmLevelDb
                                          << " dB, ends in overlap " << c.endsInOverlap);
        SoundOptions options = inParts(c.rate, static_cast<std::uint64_t>(c.rate) * 3);
        options.bitrateKbps = c.kbps;
        options.keyer.noiseSnrDb = c.noiseSnrDb;
        options.keyer.qrmLevelDb = c.qrmLevelDb;
        const std::uint64_t expected =
            audiofile::timelineSamples(symbolsOf(kLongText), options.keyer, c.rate);
        const bool mp3 = std::string(c.extension) == "mp3";
        const std::uint64_t frame = c.rate >= 32000 ? 1152 : 576;
        if (c.endsInOverlap) // one junction, inside the overlap the part before takes past it
            options.encodePartSamples =
                mp3 ? (expected - 5 * frame / 2) / frame * frame : expected - c.rate / 20;
        const std::string name = path("band" + std::to_string(&c - cases));
        SymbolList forFile(symbolsOf(kLongText));
        const audiofile::SoundResult encoded =
            audiofile::writeSound(forFile, name + "." + c.extension, options);
        SymbolList forWav(symbolsOf(kLongText));
        audiofile::writeSound(forWav, name + ".wav", options);
        EXPECT_GE(encoded.junctions.size(), c.endsInOverlap ? 1u : 4u);

        const ReadBack wav = readBack(name + ".wav");
        const ReadBack back = readBack(name + "." + c.extension);
        ASSERT_EQ(back.frames, static_cast<sf_count_t>(expected));
        const std::size_t window = static_cast<std::size_t>(c.rate) / 50;
        const std::vector<double> stray = strayByWindow(wav.samples, back.samples, window);
        std::vector<double> sorted(stray.begin() + 5, stray.end()); // past the codec's start
        std::sort(sorted.begin(), sorted.end());
        const double usual = sorted[sorted.size() * 99 / 100];
        for (std::uint64_t junction : encoded.junctions) {
            for (std::size_t w = junction / window - 1; w <= junction / window + 1; ++w)
                EXPECT_LE(stray[w], 2 * usual) << "at the junction at sample " << junction;
        }
        // Each part as a whole where the WAV has it (out of place, it strays as far as the sound
        // itself: 0.7 and more).
        std::vector<std::uint64_t> bounds{window * 5};
        bounds.insert(bounds.end(), encoded.junctions.begin(), encoded.junctions.end());
        bounds.push_back(stray.size() * window);
        for (std::size_t k = 0; k + 1 < bounds.size(); ++k) {
            std::vector<double> part(stray.begin() + bounds[k] / window,
                                     stray.begin() + bounds[k + 1] / window);
            std::nth_element(part.begin(), part.begin() + part.size() / 2, part.end());
            EXPECT_LT(part[part.size() / 2], 0.3) << "the part from sample " << bounds[k];
        }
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

// Cancelled while parts are being encoded on other threads: nothing is left, and it stops early.
TEST_F(Folder, CancellingParallelEncodingLeavesNoFile) {
    std::string text;
    for (int i = 0; i < 300; ++i)
        text += "paris ";
    for (const char* name : {"long.mp3", "long.ogg"}) {
        SCOPED_TRACE(name);
        SoundOptions options;
        options.sampleRate = 11025;
        options.encodePartSamples = 11025; // a part a second or so: many in flight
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
