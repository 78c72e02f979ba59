// Times the volume calls on whatever sound server this process reaches (none, or the one of
// volume/tests/with-pulseaudio.sh), and the main window's start-up volume read.
//   volume_timing                          no server: the failing calls
//   with-pulseaudio.sh volume_timing       a real server with a null sink
#include "app/MainWindow.h"
#include "app/MarlekApplication.h"
#include "keyer/HeldEngine.h"
#include "tests/support/SilentVolume.h"
#include "volume/PulseVolume.h"

#include <pulse/simple.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double millisecondsOf(const std::function<void()>& action) {
    const auto start = Clock::now();
    action();
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

void report(const char* what, std::vector<double> samples) {
    std::sort(samples.begin(), samples.end());
    std::printf("%-44s median %8.3f ms   max %8.3f ms   (%zu runs)\n", what,
                samples[samples.size() / 2], samples.back(), samples.size());
}

void timeRepeated(const char* what, int runs, const std::function<void()>& action) {
    std::vector<double> samples;
    for (int run = 0; run < runs; ++run)
        samples.push_back(millisecondsOf(action));
    report(what, samples);
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    MarlekApplication application(argc, argv);
    brenoxex::holdKeying();

    // A stream of this process, as the keyer's tone, where a server runs.
    const pa_sample_spec format{PA_SAMPLE_S16LE, 44100, 2};
    pa_simple* tone = pa_simple_new(nullptr, "timing", PA_STREAM_PLAYBACK, nullptr, "tone", &format,
                                    nullptr, nullptr, nullptr);
    std::printf("own playback stream: %s\n", tone != nullptr ? "yes" : "no (no server)");

    std::vector<double> firstCalls;
    for (int run = 0; run < 20; ++run) {
        volume::PulseVolume fresh;
        firstCalls.push_back(millisecondsOf([&] { (void)fresh.readMaster(); }));
    }
    report("first readMaster (connecting)", firstCalls);

    volume::PulseVolume volumes;
    (void)volumes.readMaster();
    timeRepeated("readMaster", 200, [&] { (void)volumes.readMaster(); });
    timeRepeated("writeMaster", 200, [&] { volumes.writeMaster(60000); });
    timeRepeated("readWave", 200, [&] { (void)volumes.readWave(); });
    timeRepeated("writeWave", 200, [&] { volumes.writeWave(0xC000C000u); });

    // The window's construction with and without the server's volumes; the difference is the
    // start-up volume read, connecting included.
    std::vector<double> inert, real;
    for (int run = 0; run < 10; ++run) {
        inert.push_back(millisecondsOf([] { TForm1 form(std::make_unique<SilentVolume>()); }));
        real.push_back(millisecondsOf([] { TForm1 form(volume::makeSystemVolumeBackend()); }));
    }
    report("TForm1 with an inert backend", inert);
    report("TForm1 with the server's volumes", real);

    TForm1 form(volume::makeSystemVolumeBackend());
    std::printf("status after start-up: %s\n", qPrintable(form.statusText()));
    timeRepeated("GetVolumeAtStart (connection kept)", 50, [&] { form.GetVolumeAtStart(); });

    if (tone != nullptr)
        pa_simple_free(tone);
    return 0;
}
