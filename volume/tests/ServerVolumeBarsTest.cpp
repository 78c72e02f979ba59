// The volume bars on a real PulseAudio server (started by with-pulseaudio.sh), checked from
// outside through pactl.
#include "tests/support/TestApplication.h"
#include "volume/PulseVolume.h"
#include "volume/tests/ServerProbe.h"
#include "volume/tests/VolumeBarsSetup.h"

using namespace std::chrono_literals;
using probe::ChannelVolumes;

namespace {

ChannelVolumes stereo(std::uint32_t left, std::uint32_t right) {
    return {{"front-left", left}, {"front-right", right}};
}

} // namespace

class ServerVolumeBarsTest : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<probe::PlaybackStream> tone;
    std::unique_ptr<VolumeBarsSetup> form;

private Q_SLOTS:
    void init() {
        if (!qEnvironmentVariableIsSet("MARLEK_TEST_PULSE_PID"))
            QSKIP("needs the server of with-pulseaudio.sh");
        TestApplication::instance().errors.clear();
        // The keyer's tone stands in: a stereo stream of this process, left 0x8000, right 0x4000.
        tone = std::make_unique<probe::PlaybackStream>(2);
        QVERIFY(tone->connected());
        QVERIFY(probe::setOwnStreamVolumes("32769 16384"));
        QVERIFY(probe::pactl("set-sink-volume @DEFAULT_SINK@ 32768"));
        // A limit no request reaches on a loaded machine: this test is about results.
        form = std::make_unique<VolumeBarsSetup>(std::make_unique<volume::PulseVolume>(20s));
    }
    void cleanup() {
        form.reset();
        tone.reset();
        QVERIFY(TestApplication::instance().errors.isEmpty());
    }

    void startUpShowsAndWritesBackTheServersVolumes() {
        QCOMPARE(form->status, QStringLiteral("32768"));
        QCOMPARE(form->mixer.value(), 127);
        QCOMPARE(probe::defaultSinkVolume(), stereo(32897, 32897));
        QCOMPARE(form->wave.value(), 49151);
        QCOMPARE(probe::ownStreams().front().volume, stereo(16384, 16384));
    }

    void theBarsMoveTheServersVolumesAndRestoringPutsBackTheStream() {
        form->window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form->window));
        form->mixer.setValue(0);
        QCOMPARE(probe::defaultSinkVolume(), stereo(65536, 65536));
        form->mixer.triggerAction(QAbstractSlider::SliderToMaximum);
        QCOMPARE(probe::defaultSinkVolume(), stereo(0, 0));
        form->wave.setValue(0);
        QCOMPARE(probe::ownStreams().front().volume, stereo(65536, 65536));

        form->bars.restoreWave();
        QCOMPARE(probe::ownStreams().front().volume, stereo(32769, 16384));
        // The master volume stays where the user left it.
        QCOMPARE(probe::defaultSinkVolume(), stereo(0, 0));
    }
};

MARLEK_TEST_MAIN(ServerVolumeBarsTest)
#include "ServerVolumeBarsTest.moc"
