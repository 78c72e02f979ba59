/*
 * Reads the command line in two passes and leaves the result as plain values or one error text.
 * The first pass splits the arguments into option and value pairs and file names, refusing unknown
 * names and missing values. The second turns the values into numbers, checks their ranges and
 * stores them, the keyer's in table order and the others as given. Help is answered between the
 * two, so bad values do not hide it. Where an option is repeated the last one wins, yet the
 * earlier ones must be valid too.
 */
#include "cli/Options.h"

#include "keyer/KeyerSettings.h"

#include <array>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <string_view>

namespace cli {
namespace {

// Options that set one of the keyer's values, in the order they are applied: the character speed
// before the effective speed, which may not exceed it.
constexpr std::array<std::pair<std::string_view, std::string_view>, 10> kKeyerOptions{{
    {"--wpm", "wpm"},
    {"--effective-wpm", "effective_wpm"},
    {"--tone", "tone_hz"},
    {"--rise", "rise_ms"},
    {"--noise-snr", "noise_snr_db"},
    {"--noise-bandwidth", "noise_bandwidth_hz"},
    {"--qsb-depth", "qsb_depth"},
    {"--qsb-period", "qsb_period_s"},
    {"--qrm-offset", "qrm_offset_hz"},
    {"--qrm-level", "qrm_level_db"},
}};

// In minutes, so one second: 0.0167 passes and 0.0166 is refused.
constexpr double kShortestSplitMinutes = 1.0 / 60;

// A name added here also needs a branch in the last loop of parseArguments, or its value would be
// accepted and have no effect.
constexpr std::array<std::string_view, 4> kOtherOptions{"-o", "--rate", "--bitrate", "--split"};

// The whole text must be a number: "20x" is refused. strtod also reads "nan" and "inf", so the
// range checks of the callers have to turn those away.
std::optional<double> number(const std::string& text) {
    // strtod stops at once on an empty text, with end on the terminator, which would pass as 0.
    if (text.empty())
        return std::nullopt;
    // strtod sets errno on a range error but does not clear it on success, so an old ERANGE would
    // spoil a good number.
    errno = 0;
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    if (*end != '\0' || errno == ERANGE)
        return std::nullopt;
    return value;
}

bool takesValue(std::string_view name) {
    for (const auto& [option, key] : kKeyerOptions)
        if (option == name)
            return true;
    for (std::string_view option : kOtherOptions)
        if (option == name)
            return true;
    return false;
}

Parsed failure(std::string error) { return {std::nullopt, std::move(error)}; }

} // namespace

Parsed parseArguments(const std::vector<std::string>& arguments) {
    Options options;
    std::vector<std::pair<std::string, std::string>> given; // option, value
    std::vector<std::string> files;
    bool optionsEnded = false;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        // A lone "-" is standard input, not an option. After "--" even a name such as "-x.txt" is
        // a file, and so is a second "--".
        if (optionsEnded || argument == "-" || argument.empty() || argument[0] != '-') {
            files.push_back(argument);
            continue;
        }
        if (argument == "--") {
            optionsEnded = true;
            continue;
        }
        if (argument == "--help" || argument == "-h") {
            // Noted, not acted on, so an unknown option further along is still an error.
            options.help = true;
            continue;
        }
        std::string name = argument;
        std::optional<std::string> value;
        // Cut at the first "=", so --wpm=25 gives "--wpm" and "25". The short form has no "="
        // syntax: -oa=b.wav names the file a=b.wav.
        if (const std::size_t equals = argument.find('=');
            argument.starts_with("--") && equals != std::string::npos) {
            name = argument.substr(0, equals);
            value = argument.substr(equals + 1);
        } else if (argument.starts_with("-o") && argument.size() > 2) {
            name = "-o";
            value = argument.substr(2);
        }
        if (!takesValue(name))
            return failure("unknown option " + name);
        if (!value) {
            if (i + 1 == arguments.size())
                return failure(name + " needs a value");
            // Taken whatever it looks like, so that negative numbers work: --qrm-offset -200. The
            // increment keeps the loop from reading the value again as an argument.
            value = arguments[++i];
        }
        given.emplace_back(name, *value);
    }
    if (options.help)
        return {options, {}};
    if (files.size() > 1)
        return failure("one text at a time (" + files[0] + ", " + files[1] + ")");
    if (!files.empty())
        options.input = files[0];

    // Keyer values, each checked by the keyer's own rules, in a fixed order. Without an
    // effective speed of its own the text keys without Farnsworth spacing.
    for (const auto& [option, key] : kKeyerOptions)
        for (const auto& [name, text] : given)
            if (name == option) {
                const std::optional<double> value = number(text);
                if (!value || !brenoxex::setKeyerValue(options.sound.keyer, key, *value))
                    return failure("bad value for " + name + ": " + text);
                // The effective speed follows the character speed until one is given. As --wpm
                // comes first in the table, "--effective-wpm 10 --wpm 25" sets 25 and 25, then
                // lowers the effective speed to 10.
                if (name == "--wpm")
                    options.sound.keyer.effectiveWpm = options.sound.keyer.wpm;
            }
    // The keyer's pairs come past here again and match no branch.
    for (const auto& [name, text] : given) {
        if (name == "-o") {
            options.output = text;
            continue;
        }
        const std::optional<double> value = number(text);
        if (name == "--rate") {
            // The floor comparison refuses fractions and also NaN, which is unequal even to
            // itself. The limits are tested before the conversion to int, so that always fits.
            if (!value || *value != std::floor(*value) || *value < 8000 || *value > 192000)
                return failure("bad value for --rate: " + text + " (8000 … 192000 Hz)");
            options.sound.sampleRate = static_cast<int>(*value);
        } else if (name == "--bitrate") {
            if (!value || *value != std::floor(*value) || *value < 8 || *value > 320)
                return failure("bad value for --bitrate: " + text + " (8 … 320 kbit/s)");
            options.sound.bitrateKbps = static_cast<int>(*value);
        } else if (name == "--split") {
            // Parts shorter than a second would cut the text into a file for every word gap.
            if (!value || !(*value >= kShortestSplitMinutes) || *value > 24 * 60)
                return failure("bad value for --split: " + text + " (minutes, 1/60 … 1440)");
            // Fractions are welcome here: 1.5 makes parts of 90 seconds.
            options.sound.splitMinutes = *value;
        }
    }
    if (options.output.empty())
        return failure("no output file: give one with -o FILE");
    return {options, {}};
}

// The limits are written out by hand: a range changed in parseArguments or in the keyer's rules
// has to be changed here as well.
std::string helpText() {
    std::string text =
        R"(Usage: marlek-cw [options] [FILE|-]
Turns a UTF-8 text (FILE, or standard input for "-" or none) into Morse code in a sound file,
keyed exactly as the Marlek Control keyer keys it. Characters without Morse are skipped and
counted; white space separates words.

  -o FILE               the sound file; its extension sets the format: .wav .flac .ogg .mp3
  --wpm N               character speed, 5 … 80 WPM (20)
  --effective-wpm N     Farnsworth effective speed, 5 … the character speed (the same)
  --tone HZ             tone, 300 … 1500 Hz (700)
  --rise MS             rise and fall time of each element, 1 … 15 ms (5)
  --rate HZ             sample rate, 8000 … 192000 Hz (22050; MP3: 8000, 11025, 12000, 16000,
                        22050, 24000, 32000, 44100 or 48000)
  --bitrate KBPS        MP3: the bit rate of every frame, the odd one above it where the sound
                        needs more; Ogg Vorbis: the quality nearest that rate (8 … 320; MP3 32
                        kbit/s unless given)
  --noise-snr DB        band noise at this signal-to-noise ratio in its bandwidth, -10 … 30 dB
                        (off)
  --noise-bandwidth HZ  the noise's bandwidth around the tone, 100 … 3000 Hz (500)
  --qsb-depth F         fading depth, 0 … 1 (0: off)
  --qsb-period S        typical fading period, 2 … 30 s (10)
  --qrm-offset HZ       an interfering station this far from the tone, ±50 … ±1000 Hz (200)
  --qrm-level DB        the interferer's level against the signal, -30 … 10 dB (off)
  --split MINUTES       parts of this length (at least 1/60: a second), cut at the next word gap:
                        FILE-001.ext, FILE-002.ext …
  --help                this text

Exit status: 0 done, 1 a file could not be read or written (nothing is left behind), 2 a wrong
command line, 130 interrupted.
)";
    return text;
}

} // namespace cli
