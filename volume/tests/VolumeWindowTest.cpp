// The main window's volume bars on volumes held in memory.
#include "app/Unit1.h"
#include "app/tests/support/TestApplication.h"
#include "keyer/HeldEngine.h"
#include "ui_Unit1.h"
#include "volume/tests/FakeVolume.h"

#include <vector>

namespace {

using Calls = std::vector<std::string>;
using MasterWrites = std::vector<std::uint16_t>;
using WaveWrites = std::vector<std::uint32_t>;

} // namespace

// Each test builds a window over a fake volume that records the window's reads and writes, then
// checks the bars, the status text and those records. The master bar runs from 0, the loudest, to
// 255, silent, and the window writes (255 - position) * 257; the wave bar writes 65535 - position
// into both halves of one 32-bit value.
class VolumeWindowTest : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<TForm1> form;
    FakeVolume* volumes = nullptr; // owned by the form

    void open(std::optional<std::uint16_t> master, std::optional<volume::WaveLevels> wave) {
        brenoxex::holdKeying();
        auto backend = std::make_unique<FakeVolume>();
        backend->master = master;
        backend->wave = wave;
        // Taken before the move, which empties `backend`; the pointer dangles once cleanup() has
        // destroyed the form.
        volumes = backend.get();
        form = std::make_unique<TForm1>(std::move(backend));
    }

private Q_SLOTS:
    void init() { TestApplication::instance().errors.clear(); }
    void cleanup() {
        // Destroyed first, so that an error shown while the window goes down also fails the test.
        form.reset();
        QVERIFY(TestApplication::instance().errors.isEmpty());
    }

    void startUpReadsBothVolumesAndWritesThemBackInOrder() {
        open(32768, volume::WaveLevels{0x8000, 0x4000});
        QCOMPARE(volumes->calls, (Calls{"readWave", "writeWave", "readMaster", "writeMaster"}));
        // 65535 - 0x4000 = 49151: the bar stands at the second level, and the write-back puts that
        // level into both halves.
        QCOMPARE(form->ui->TrackBarVolumeWave->value(), 49151);
        QCOMPARE(volumes->waveWrites, WaveWrites{0x40004000u});
        QCOMPARE(form->ui->TrackBarVolume->value(), 127);
        // Position 127 gives (255 - 127) * 257 = 32896, so the write-back differs from the 32768
        // that was read and that the status text keeps.
        QCOMPARE(volumes->masterWrites, MasterWrites{32896});
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        QCOMPARE(form->statusText(), QStringLiteral("32768"));
    }

    void fullVolumesLeaveTheBarsAtTheTopAndWriteNothing() {
        open(65535, volume::WaveLevels{65535, 65535});
        QCOMPARE(form->statusText(), QStringLiteral("65535"));
        QCOMPARE(form->ui->TrackBarVolume->value(), 0);
        QCOMPARE(form->ui->TrackBarVolumeWave->value(), 0);
        QVERIFY(volumes->masterWrites.empty());
        QVERIFY(volumes->waveWrites.empty());
    }

    void unreadableMasterShowsZeroAndWritesZero() {
        open(std::nullopt, volume::WaveLevels{65535, 65535});
        QCOMPARE(form->statusText(), QStringLiteral("0"));
        QCOMPARE(form->ui->TrackBarVolume->value(), 255);
        QCOMPARE(volumes->masterWrites, MasterWrites{0});
    }

    void movingTheBarsWritesTheirVolumes() {
        // Silence puts both bars at the bottom, so the setValue(0) calls below are real changes: a
        // Qt slider signals nothing when set to the value it already holds.
        open(0, volume::WaveLevels{0, 0});
        volumes->masterWrites.clear();
        volumes->waveWrites.clear();
        form->ui->TrackBarVolume->setValue(0);
        form->ui->TrackBarVolume->setValue(128);
        form->ui->TrackBarVolumeWave->setValue(0);
        form->ui->TrackBarVolumeWave->setValue(49151);
        // Position 128 gives (255 - 128) * 257 = 32639.
        QCOMPARE(volumes->masterWrites, (MasterWrites{65535, 32639}));
        QCOMPARE(volumes->waveWrites, (WaveWrites{0xFFFFFFFFu, 0x40004000u}));
    }

    void aUsersStepWritesTheVolumeOfTheNewPosition() {
        open(0, volume::WaveLevels{0, 0});
        volumes->masterWrites.clear();
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        // The bar is at the bottom; a step of the user's moves it one step louder.
        form->ui->TrackBarVolume->triggerAction(QAbstractSlider::SliderSingleStepSub);
        QCOMPARE(form->ui->TrackBarVolume->value(), 254);
        // One step above silence: (255 - 254) * 257 = 257.
        QCOMPARE(volumes->masterWrites, MasterWrites{257});
    }

    void closingRestoresTheWaveVolumeReadAtStart() {
        open(65535, volume::WaveLevels{0x8000, 0x4000});
        form->ui->TrackBarVolumeWave->setValue(0);
        QCOMPARE(volumes->waveWrites.back(), 0xFFFFFFFFu);
        form->show();
        QVERIFY(form->close());
        // The levels return unequal, as read: the first in the low half, the second in the high
        // half. The closed window exists until cleanup(), so `volumes` can still be read.
        QCOMPARE(volumes->waveWrites.back(), 0x40008000u);
        // The master volume is not restored.
        QVERIFY(volumes->masterWrites.empty());
    }

    void anUnreadableWaveVolumeIsNeitherShownNorRestored() {
        open(65535, std::nullopt);
        QCOMPARE(form->ui->TrackBarVolumeWave->value(), 0);
        form->show();
        QVERIFY(form->close());
        // With no level read at start there is nothing to put back at closing.
        QVERIFY(volumes->waveWrites.empty());
    }
};

MARLEK_TEST_MAIN(VolumeWindowTest)
#include "VolumeWindowTest.moc"
