#pragma once

#include "audiofile/SampleWriter.h"

#include <memory>
#include <string>
#include <vector>

struct lame_global_struct;

// MP3 through LAME in one run, at a constant bit rate, with LAME's own Info tag (delay, padding,
// length), so players trim the encoder's delay and padding and the file holds exactly the
// samples given.
namespace audiofile {

struct Mp3Settings {
    int sampleRate = 22050;
    int kbps = 32;
    // LAME's noise shaping and Huffman search effort, 0 (most) … 9.
    int quality = 7;
};

class Mp3Writer : public SampleWriter {
public:
    // Writes to `descriptor` (which it owns); errors name `path`.
    Mp3Writer(int descriptor, std::string path, const Mp3Settings& settings);
    ~Mp3Writer() override;
    Mp3Writer(const Mp3Writer&) = delete;
    Mp3Writer& operator=(const Mp3Writer&) = delete;

    void write(std::span<const float> samples) override;
    void finish() override;

private:
    void writeOut(int made);

    int descriptor_;
    std::string path_;
    struct LameCloser {
        void operator()(lame_global_struct* lame) const;
    };
    std::unique_ptr<lame_global_struct, LameCloser> lame_;
    std::vector<short> pcm_;
    std::vector<unsigned char> bytes_;
};

} // namespace audiofile
