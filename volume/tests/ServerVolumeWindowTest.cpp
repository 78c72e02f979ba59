// The main window's volume bars on a real PulseAudio server (started by with-pulseaudio.sh),
// checked from outside through pactl.
#include "app/Unit1.h"
#include "app/tests/support/TestApplication.h"
#include "keyer/HeldEngine.h"
#include "ui_Unit1.h"
#include "volume/PulseVolume.h"
#include "volume/tests/ServerProbe.h"

using namespace std::chrono_literals;
using probe::ChannelVolumes;

namespace {

ChannelVolumes stereo(std::uint32_t left, std::uint32_t right) {
    return {{"front-left", left}, {"front-right", right}};
}

} // namespace

class ServerVolumeWindowTest : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<probe::PlaybackStream> tone;
    std::unique_ptr<TForm1> form;

private Q_SLOTS:
    void init() {
        if (!qEnvironmentVariableIsSet("MARLEK_TEST_PULSE_PID"))
            QSKIP("needs the server of with-pulseaudio.sh");
        brenoxex::holdKeying();
        TestApplication::instance().errors.clear();
        // The keyer's tone stands in: a stereo stream of this process, left 0x8000, right 0x4000.
        tone = std::make_unique<probe::PlaybackStream>(2);
        QVERIFY(tone->connected());
        QVERIFY(probe::setOwnStreamVolumes("32769 16384"));
        QVERIFY(probe::pactl("set-sink-volume @DEFAULT_SINK@ 32768"));
        // A limit no request reaches on a loaded machine: this test is about results.
        form = std::make_unique<TForm1>(std::make_unique<volume::PulseVolume>(20s));
    }
    void cleanup() {
        form.reset();
        tone.reset();
        QVERIFY(TestApplication::instance().errors.isEmpty());
    }

    void startUpShowsAndWritesBackTheServersVolumes() {
        QCOMPARE(form->statusText(), QStringLiteral("32768"));
        QCOMPARE(form->ui->TrackBarVolume->value(), 127);
        QCOMPARE(probe::defaultSinkVolume(), stereo(32897, 32897));
        QCOMPARE(form->ui->TrackBarVolumeWave->value(), 49151);
        QCOMPARE(probe::ownStreams().front().volume, stereo(16384, 16384));
    }

    void theBarsMoveTheServersVolumesAndClosingRestoresTheStream() {
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        form->ui->TrackBarVolume->setValue(0);
        QCOMPARE(probe::defaultSinkVolume(), stereo(65536, 65536));
        form->ui->TrackBarVolume->triggerAction(QAbstractSlider::SliderToMaximum);
        QCOMPARE(probe::defaultSinkVolume(), stereo(0, 0));
        form->ui->TrackBarVolumeWave->setValue(0);
        QCOMPARE(probe::ownStreams().front().volume, stereo(65536, 65536));

        QVERIFY(form->close());
        QCOMPARE(probe::ownStreams().front().volume, stereo(32769, 16384));
        // The master volume stays where the user left it.
        QCOMPARE(probe::defaultSinkVolume(), stereo(0, 0));
    }
};

MARLEK_TEST_MAIN(ServerVolumeWindowTest)
#include "ServerVolumeWindowTest.moc"
