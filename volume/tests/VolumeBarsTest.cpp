// The volume bars on volumes held in memory.
#include "tests/support/TestApplication.h"
#include "volume/tests/FakeVolume.h"
#include "volume/tests/VolumeBarsSetup.h"

#include <vector>

namespace {

// Pixels of the bar drawn in the style's fill colour (the palette's highlight).
int filledPixels(QSlider& bar) {
    // grab() paints the bar through its own paintEvent, so the count covers the mirrored drawing.
    const QImage image = bar.grab().toImage();
    const QColor fill = bar.palette().color(QPalette::Highlight);
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            // The margins allow for shading of the fill colour, and the saturation limit keeps
            // greys out.
            if (std::abs(pixel.hue() - fill.hue()) < 20 && pixel.saturation() > 100)
                ++count;
        }
    return count;
}

using Calls = std::vector<std::string>;
using MasterWrites = std::vector<std::uint16_t>;
using WaveWrites = std::vector<std::uint32_t>;

} // namespace

// Each test calls open() with the volumes it needs, since the start-up reads and writes happen
// while the form is being built. Qt Test runs init() before and cleanup() after each test.
class VolumeBarsTest : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<VolumeBarsSetup> form;
    // Valid from open() until cleanup() destroys the form.
    FakeVolume* volumes = nullptr; // owned by the bars

    void open(std::optional<std::uint16_t> master, std::optional<volume::WaveLevels> wave) {
        auto backend = std::make_unique<FakeVolume>();
        // The volumes must be in place before the form is made, because its constructor reads
        // them. The pointer is likewise taken before the move empties `backend`.
        backend->master = master;
        backend->wave = wave;
        volumes = backend.get();
        form = std::make_unique<VolumeBarsSetup>(std::move(backend));
    }

private Q_SLOTS:
    void init() { TestApplication::instance().errors.clear(); }
    void cleanup() {
        // The form goes first, so errors reported while it is destroyed are caught as well.
        form.reset();
        QVERIFY(TestApplication::instance().errors.isEmpty());
    }

    // 32768 lies 127.498 steps of 257 below full, so the bar goes to 127, and that position writes
    // 128 × 257 = 32896. The status keeps the value read. The wave bar follows the right level,
    // 65535 − 0x4000 = 49151, and writes that level to both sides.
    void startUpReadsBothVolumesAndWritesThemBackInOrder() {
        open(32768, volume::WaveLevels{0x8000, 0x4000});
        QCOMPARE(volumes->calls, (Calls{"readWave", "writeWave", "readMaster", "writeMaster"}));
        QCOMPARE(form->wave.value(), 49151);
        QCOMPARE(volumes->waveWrites, WaveWrites{0x40004000u});
        QCOMPARE(form->mixer.value(), 127);
        QCOMPARE(volumes->masterWrites, MasterWrites{32896});
        QCOMPARE(form->status, QStringLiteral("32768"));
    }

    // A new slider stands at 0, which is also the position of full volume, so neither bar moves at
    // start.
    void fullVolumesLeaveTheBarsAtTheTopAndWriteNothing() {
        open(65535, volume::WaveLevels{65535, 65535});
        QCOMPARE(form->status, QStringLiteral("65535"));
        QCOMPARE(form->mixer.value(), 0);
        QCOMPARE(form->wave.value(), 0);
        QVERIFY(volumes->masterWrites.empty());
        QVERIFY(volumes->waveWrites.empty());
    }

    // An empty read counts as volume 0, which is position 255. The wave is full so that only the
    // mixer bar moves.
    void unreadableMasterShowsZeroAndWritesZero() {
        open(std::nullopt, volume::WaveLevels{65535, 65535});
        QCOMPARE(form->status, QStringLiteral("0"));
        QCOMPARE(form->mixer.value(), 255);
        QCOMPARE(volumes->masterWrites, MasterWrites{0});
    }

    void movingTheBarsWritesTheirVolumes() {
        // Starting silent puts both bars at the bottom, so the first setValue(0) is a real move.
        open(0, volume::WaveLevels{0, 0});
        volumes->masterWrites.clear();
        volumes->waveWrites.clear();
        form->mixer.setValue(0);
        form->mixer.setValue(128);
        form->wave.setValue(0);
        form->wave.setValue(49151);
        // Position 128 is 127 steps above silence: 127 × 257 = 32639. Wave position 49151 leaves
        // 65535 − 49151 = 0x4000 for both sides.
        QCOMPARE(volumes->masterWrites, (MasterWrites{65535, 32639}));
        QCOMPARE(volumes->waveWrites, (WaveWrites{0xFFFFFFFFu, 0x40004000u}));
    }

    // triggerAction emits actionTriggered, as a user's step does, while setValue does not. One
    // step above silence is a volume of 257.
    void aUsersStepWritesTheVolumeOfTheNewPosition() {
        open(0, volume::WaveLevels{0, 0});
        volumes->masterWrites.clear();
        form->window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form->window));
        // The bar is at the bottom; a step of the user's moves it one step louder.
        form->mixer.triggerAction(QAbstractSlider::SliderSingleStepSub);
        QCOMPARE(form->mixer.value(), 254);
        QCOMPARE(volumes->masterWrites, MasterWrites{257});
    }

    // A step at the top leaves the value at 0, and Qt then emits no valueChanged, yet a write is
    // still expected. Starting at full volume leaves the record empty, so every write listed comes
    // from a key.
    void aUsersStepThatEndsWhereItStartedWritesAgainOnce() {
        open(65535, volume::WaveLevels{65535, 65535});
        form->window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form->window));
        QCOMPARE(form->mixer.value(), 0);
        // At the top already: one step further up, and the Home key, each write once.
        QTest::keyClick(&form->mixer, Qt::Key_Up);
        QTest::keyClick(&form->mixer, Qt::Key_Home);
        QCOMPARE(form->mixer.value(), 0);
        QCOMPARE(volumes->masterWrites, (MasterWrites{65535, 65535}));
        // A step that moves the bar writes once, not twice.
        QTest::keyClick(&form->mixer, Qt::Key_Down);
        QCOMPARE(form->mixer.value(), 1);
        // Position 1 is 254 steps above silence: 254 × 257 = 65278.
        QCOMPARE(volumes->masterWrites, (MasterWrites{65535, 65535, 65278}));
    }

    void theFilledPartOfABarStandsForTheVolume() {
        open(65535, volume::WaveLevels{65535, 65535});
        form->window.resize(80, 220);
        form->window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form->window));
        form->mixer.setValue(0); // loudest, at the top
        const int loudest = filledPixels(form->mixer);
        form->mixer.setValue(volume::kMixerBottom);
        const int silent = filledPixels(form->mixer);
        // The silent bar may keep a few coloured pixels, such as the handle's, so it is held to a
        // tenth of the loudest count rather than to zero.
        QVERIFY2(
            loudest > 300 && silent < loudest / 10,
            qPrintable(QStringLiteral("filled: %1 loudest, %2 silent").arg(loudest).arg(silent)));
    }

    // The bar carries a single level, so moving it makes both sides equal. Restoring must bring
    // back the separate levels: 0x8000 in the low half of the word, 0x4000 in the high half.
    void restoringPutsBackTheWaveVolumeReadAtStart() {
        open(65535, volume::WaveLevels{0x8000, 0x4000});
        form->wave.setValue(0);
        QCOMPARE(volumes->waveWrites.back(), 0xFFFFFFFFu);
        form->bars.restoreWave();
        QCOMPARE(volumes->waveWrites.back(), 0x40008000u);
        // The master volume is not restored.
        QVERIFY(volumes->masterWrites.empty());
    }

    // With nothing read there is nothing to put back, so restoreWave() must not write a made-up
    // level.
    void anUnreadableWaveVolumeIsNeitherShownNorRestored() {
        open(65535, std::nullopt);
        QCOMPARE(form->wave.value(), 0);
        form->bars.restoreWave();
        QVERIFY(volumes->waveWrites.empty());
    }
};

MARLEK_TEST_MAIN(VolumeBarsTest)
#include "VolumeBarsTest.moc"
