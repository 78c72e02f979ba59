#include "tests/support/ChildProcess.h"
#include "tests/support/ScratchFolder.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct Outcome {
    int status = -1;
    std::string errors; // what it printed on standard error
    std::string output; // … and on standard output
};

class MarlekCw : public ScratchFolder {
protected:
    void write(const std::string& name, const std::string& text) {
        std::ofstream(folder_ / name, std::ios::binary) << text;
    }
    std::string read(const std::string& name) {
        std::ifstream file(folder_ / name, std::ios::binary);
        std::stringstream text;
        text << file.rdbuf();
        return text.str();
    }
    // Runs in the folder; arguments are passed to the shell as written.
    Outcome run(const std::string& arguments, const std::string& input = "/dev/null",
                const std::string& environment = "") {
        const std::string command = "cd '" + folder_.string() + "' && " + environment +
                                    " '" MARLEK_CW "' " + arguments + " <" + input +
                                    " 2>errors.txt >output.txt";
        const int status = std::system(command.c_str());
        Outcome result;
        result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        result.errors = read("errors.txt");
        result.output = read("output.txt");
        fs::remove(folder_ / "errors.txt");
        fs::remove(folder_ / "output.txt");
        return result;
    }
    sf_count_t frames(const std::string& name) {
        SF_INFO info{};
        SNDFILE* file = sf_open((folder_ / name).c_str(), SFM_READ, &info);
        if (!file)
            return -1;
        sf_close(file);
        return info.frames;
    }
};

// At 20 WPM a unit is 60 ms: "paris" is 46 units with the gap after it, a word gap 4 more.
TEST_F(MarlekCw, WritesTheTextAtTheDesignValuesAndCountsWhatItSkips) {
    write("in.txt", "paris paris & paris\n");
    const Outcome done = run("-o out.wav --rate 8000 in.txt");
    EXPECT_EQ(done.status, 0) << done.errors;
    EXPECT_NE(done.errors.find("1 characters skipped"), std::string::npos) << done.errors;
    EXPECT_EQ(done.errors.find('\r'), std::string::npos) << "a progress bar off a terminal";
    // Three words: 3 × 46 units + 2 word gaps of 4, plus half an edge of lead (20 samples).
    EXPECT_EQ(frames("out.wav"), (3 * 46 + 2 * 4) * 480 + 20);
    EXPECT_EQ(files(), (std::vector<std::string>{"in.txt", "out.wav"}));
}

TEST_F(MarlekCw, ReadsStandardInputAndSetsSpeedAndTone) {
    write("in.txt", "paris");
    const Outcome done = run("--wpm=40 --tone 1000 -o out.flac --rate 8000 -", "in.txt");
    EXPECT_EQ(done.status, 0) << done.errors;
    EXPECT_EQ(frames("out.flac"), 46 * 240 + 20); // the effective speed follows
    const Outcome farnsworth = run("--wpm 40 --effective-wpm 20 -o slow.wav --rate 8000 in.txt");
    EXPECT_EQ(farnsworth.status, 0) << farnsworth.errors;
    EXPECT_GT(frames("slow.wav"), 46 * 240 + 20);
}

TEST_F(MarlekCw, SplitsIntoNumberedParts) {
    std::string text;
    for (int i = 0; i < 25; ++i)
        text += "paris ";
    write("in.txt", text);
    const Outcome done = run("--split 0.5 --rate 8000 -o talk.ogg in.txt");
    EXPECT_EQ(done.status, 0) << done.errors;
    EXPECT_EQ(files(),
              (std::vector<std::string>{"in.txt", "talk-001.ogg", "talk-002.ogg", "talk-003.ogg"}));
    EXPECT_EQ(frames("talk-001.ogg") + frames("talk-002.ogg") + frames("talk-003.ogg"),
              (25 * 46 + 24 * 4) * 480 + 20);
}

struct Failure {
    std::string arguments;
    int status;
    std::string named; // what the message must name
};

TEST_F(MarlekCw, FailsWithTheRightStatusAndLeavesNothing) {
    write("in.txt", "paris");
    fs::create_directory(folder_ / "folder.wav");
    const Failure failures[] = {
        {"--speed 20 -o out.wav in.txt", 2, "--speed"},
        {"--wpm 200 -o out.wav in.txt", 2, "--wpm"},
        {"--wpm 15 --effective-wpm 18 -o out.wav in.txt", 2, "--effective-wpm"},
        {"--qrm-offset 20 -o out.wav in.txt", 2, "--qrm-offset"},
        {"--rate 44.1 -o out.wav in.txt", 2, "--rate"},
        {"-o out.wav in.txt in.txt", 2, "in.txt"},
        {"in.txt", 2, "-o"},
        {"-o", 2, "-o"},
        {"-o out.aiff in.txt", 2, "out.aiff"},
        {"--rate 9000 -o out.mp3 in.txt", 2, "out.mp3"},
        {"-o out.wav missing.txt", 1, "missing.txt"},
        {"-o out.wav .", 1, "."},
        {"-o nowhere/out.wav in.txt", 1, "nowhere/out.wav"},
        {"-o folder.wav in.txt", 1, "folder.wav"},
        {"--split 1e-300 -o out.wav in.txt", 2, "--split"},
        {"--split 0.01 -o out.wav in.txt", 2, "--split"},
        {"--split 0 -o out.wav in.txt", 2, "--split"},
        {"--split nan -o out.wav in.txt", 2, "--split"},
    };
    for (const Failure& failure : failures) {
        const Outcome failed = run(failure.arguments);
        EXPECT_EQ(failed.status, failure.status) << failure.arguments << ": " << failed.errors;
        EXPECT_NE(failed.errors.find(failure.named), std::string::npos)
            << failure.arguments << ": " << failed.errors;
        EXPECT_EQ(files(), (std::vector<std::string>{"folder.wav", "in.txt"})) << failure.arguments;
    }
}

// A split run that fails leaves every file as it was: the old first part keeps its sound, and
// no new part stays.
TEST_F(MarlekCw, AFailedSplitLeavesEveryFileAsItWas) {
    std::string text;
    for (int i = 0; i < 60; ++i) // three minutes at 20 WPM: two parts of two minutes
        text += "paris ";
    write("in.txt", text);
    write("x-001.wav", "the old first part");
    fs::create_directory(folder_ / "x-002.wav");
    const Outcome failed = run("-o x.wav --split 2 --rate 8000 in.txt");
    EXPECT_EQ(failed.status, 1) << failed.errors;
    EXPECT_NE(failed.errors.find("x-002.wav"), std::string::npos) << failed.errors;
    EXPECT_EQ(read("x-001.wav"), "the old first part");
    EXPECT_TRUE(fs::is_directory(folder_ / "x-002.wav"));
    EXPECT_EQ(files(), (std::vector<std::string>{"in.txt", "x-001.wav", "x-002.wav"}));

    // With the way clear, both parts are new.
    fs::remove(folder_ / "x-002.wav");
    const Outcome done = run("-o x.wav --split 2 --rate 8000 in.txt");
    EXPECT_EQ(done.status, 0) << done.errors;
    EXPECT_EQ(frames("x-001.wav") + frames("x-002.wav"), (60 * 46 + 59 * 4) * 480 + 20);
}

// -o onto a link writes the file the link points to; the link stays a link.
TEST_F(MarlekCw, WritesThroughALink) {
    write("in.txt", "paris");
    fs::create_directory(folder_ / "sounds");
    write("sounds/old.wav", "an older file");
    fs::create_symlink("sounds/old.wav", folder_ / "link.wav");
    const Outcome done = run("-o link.wav --rate 8000 in.txt");
    EXPECT_EQ(done.status, 0) << done.errors;
    EXPECT_TRUE(fs::is_symlink(folder_ / "link.wav"));
    EXPECT_EQ(frames("sounds/old.wav"), 46 * 480 + 20);
    EXPECT_EQ(files(), (std::vector<std::string>{"in.txt", "link.wav", "sounds"}));
}

// A WAV file too long for the classic header's 32-bit sizes is written as RF64 and the run says
// so; the test lowers the 4 GiB limit to a few kB, as writing 4 GiB would take too long.
TEST_F(MarlekCw, AWavTooLongForItsHeaderIsWrittenAsRf64) {
    write("in.txt", "paris paris");
    const Outcome fits = run("-o small.wav --rate 8000 in.txt");
    EXPECT_EQ(fits.status, 0) << fits.errors;
    EXPECT_EQ(fits.errors.find("RF64"), std::string::npos) << fits.errors;
    EXPECT_EQ(read("small.wav").substr(0, 4), "RIFF");
    const Outcome past =
        run("-o big.wav --rate 8000 in.txt", "/dev/null", "MARLEK_CW_WAV_LIMIT=20000");
    EXPECT_EQ(past.status, 0) << past.errors;
    EXPECT_NE(past.errors.find("big.wav: too long for a WAV file's 4 GiB; written as RF64"),
              std::string::npos)
        << past.errors;
    EXPECT_EQ(read("big.wav").substr(0, 4), "RF64");
    EXPECT_EQ(frames("big.wav"), (2 * 46 + 4) * 480 + 20);
    EXPECT_EQ(files(), (std::vector<std::string>{"big.wav", "in.txt", "small.wav"}));
}

// An interrupt while the text's pipe is silent ends the run at once, and the file begun for it
// goes.
TEST_F(MarlekCw, AnInterruptLeavesNoFile) {
    int pipe[2];
    ASSERT_EQ(::pipe(pipe), 0);
    ChildOptions options;
    options.input = pipe[0];
    ChildProcess cw({MARLEK_CW, "-o", (folder_ / "out.wav").string(), "-"}, options);
    ::close(pipe[0]);
    ASSERT_TRUE(cw.started());
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (files().empty() && std::chrono::steady_clock::now() < giveUp)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_EQ(files().size(), 1u) << "the file begun for the text";
    ::kill(cw.pid(), SIGINT);
    const int status = cw.wait();
    ::close(pipe[1]);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 130) << status;
    EXPECT_TRUE(files().empty());
}

TEST_F(MarlekCw, HelpNamesEveryOption) {
    const Outcome help = run("--help");
    EXPECT_EQ(help.status, 0);
    for (const char* option : {"-o FILE", "--wpm", "--effective-wpm", "--tone", "--rise", "--rate",
                               "--bitrate", "--noise-snr", "--noise-bandwidth", "--qsb-depth",
                               "--qsb-period", "--qrm-offset", "--qrm-level", "--split", "--help"})
        EXPECT_NE(help.output.find(option), std::string::npos) << option;
}

} // namespace
