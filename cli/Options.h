#pragma once

#include "audiofile/SoundFile.h"

#include <optional>
#include <string>
#include <vector>

// The command line of marlek-cw, read into plain values.
namespace cli {

struct Options {
    audiofile::SoundOptions sound; // the keyer's defaults unless given
    std::string output;            // -o
    std::string input = "-";       // FILE, or "-" for standard input
    bool help = false;
};

struct Parsed {
    std::optional<Options> options; // nothing when the command line is wrong
    std::string error;              // then: what is wrong
};

// Arguments after the program's name. Options take their value as the next argument or after
// "="; "--" ends the options.
Parsed parseArguments(const std::vector<std::string>& arguments);

std::string helpText();

} // namespace cli
