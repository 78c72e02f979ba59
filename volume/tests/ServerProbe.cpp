/*
 * Runs `pactl` as a child process and turns its output into volumes that tests can compare, so
 * results are checked apart from the backend under test. Commands go through run(); the listing
 * functions parse its JSON and pick out the default sink or the streams of one process. Failures
 * come back as false or as empty results, which the tests' comparisons then catch. PlaybackStream
 * instead connects to the server directly, so that its stream belongs to the test process itself.
 */
#include "volume/tests/ServerProbe.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <pulse/simple.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <thread>

extern char** environ;

namespace probe {
namespace {

struct Output {
    bool ok = false;
    std::string text;
};

// The shell runs the command, so redirections in it work. Output is read to its end before pclose,
// or a child with much to say could block on a full pipe. `ok` needs exit status 0.
Output run(const std::string& command) {
    Output output;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr)
        return output;
    char buffer[4096];
    for (std::size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        output.text.append(buffer, n);
    output.ok = pclose(pipe) == 0;
    return output;
}

// A failed command and text that is not a JSON array both give an empty array.
QJsonArray pactlList(const std::string& what) {
    const Output output = run("pactl -f json list " + what);
    return output.ok ? QJsonDocument::fromJson(QByteArray::fromStdString(output.text)).array()
                     : QJsonArray{};
}

ChannelVolumes channelVolumes(const QJsonObject& volume) {
    ChannelVolumes channels;
    // Each key is a channel name and its object holds the raw volume under "value"; a missing
    // value reads as 0.
    for (auto channel = volume.begin(); channel != volume.end(); ++channel)
        channels[channel.key().toStdString()] =
            static_cast<std::uint32_t>(channel.value().toObject().value("value").toInteger());
    return channels;
}

// pactl ends the sink's name with a newline, which would spoil the comparison with the name in the
// JSON list.
std::string trimmed(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
        text.pop_back();
    return text;
}

} // namespace

void pause50ms() { std::this_thread::sleep_for(std::chrono::milliseconds(50)); }

bool pactl(const std::string& arguments) { return run("pactl " + arguments).ok; }

bool serverAnswers() { return run("pactl info >/dev/null 2>&1").ok; }

// Asks for the default sink's name first, then looks it up among all sinks; no match gives an
// empty map.
ChannelVolumes defaultSinkVolume() {
    const std::string name = trimmed(run("pactl get-default-sink").text);
    for (const QJsonValue sink : pactlList("sinks"))
        if (sink.toObject().value("name").toString().toStdString() == name)
            return channelVolumes(sink.toObject().value("volume").toObject());
    return {};
}

std::vector<StreamVolume> streamsOf(pid_t pid) {
    std::vector<StreamVolume> streams;
    for (const QJsonValue input : pactlList("sink-inputs")) {
        const QJsonObject stream = input.toObject();
        const QString process =
            stream.value("properties").toObject().value("application.process.id").toString();
        // The property is text, so the process id is compared as text. A stream without the
        // property yields an empty string and is passed over.
        if (process.toStdString() == std::to_string(pid))
            streams.push_back({static_cast<std::uint32_t>(stream.value("index").toInteger()),
                               channelVolumes(stream.value("volume").toObject())});
    }
    return streams;
}

std::vector<StreamVolume> ownStreams() { return streamsOf(getpid()); }

bool setOwnStreamVolumes(const std::string& volumes) {
    const std::vector<StreamVolume> streams = ownStreams();
    // Having no stream counts as failure, so a test cannot go on with nothing set.
    bool ok = !streams.empty();
    for (const StreamVolume& stream : streams)
        ok = pactl("set-sink-input-volume " + std::to_string(stream.index) + " " + volumes) && ok;
    return ok;
}

PlaybackStream::PlaybackStream(int channels) {
    const pa_sample_spec format{PA_SAMPLE_S16LE, 44100, static_cast<std::uint8_t>(channels)};
    // Returns once the stream is ready or has failed, so callers can use it without polling.
    // Failure gives null, which connected() reports.
    stream_ = pa_simple_new(nullptr, "volume test", PA_STREAM_PLAYBACK, nullptr, "tone", &format,
                            nullptr, nullptr, nullptr);
}

PlaybackStream::~PlaybackStream() {
    if (stream_ != nullptr)
        pa_simple_free(stream_);
}

} // namespace probe
