#pragma once

#include "selection/PracticeFields.h"
#include "volume/VolumeBackend.h"
#include "widgets/OuterSize.h"

#include <QMainWindow>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace Ui {
class TForm1;
}
namespace practice {
class PracticeDesk;
struct PracticeHooks;
} // namespace practice
namespace volume {
class VolumeBars;
}
class QLineEdit;
class TCopyCheckWindow;
class TFormSelection;
class TKeyerWindow;
class TTransceiverWindow;

// The main window. It owns the practice fields, the buffer monitor and the volume bars; each
// handler, named after the event it serves, hands the work to the room it belongs to.
class TForm1 : public QMainWindow, public selection::PracticeFields {
    Q_OBJECT
public:
    // Creating the window runs FormCreate: the keyer exchange is opened and the volumes are read
    // through `volume`.
    explicit TForm1(std::unique_ptr<volume::VolumeBackend> volume, QWidget* parent = nullptr);
    ~TForm1() override;

    // The windows the main window opens. Any may be missing (tests): its menu item then does
    // nothing.
    struct Peers {
        TFormSelection* selection = nullptr;
        TTransceiverWindow* transceiver = nullptr;
        TKeyerWindow* keyer = nullptr;
        TCopyCheckWindow* copyCheck = nullptr;
    };
    void connectPeers(Peers peers);

    // What the rest of the program adds to sending.
    void setPracticeHooks(practice::PracticeHooks hooks);

    // The practice a send of field 1, 2 (groups drawn from `seed`) or 3 would key now.
    std::vector<std::uint8_t> composedPractice(int field, std::uint64_t seed) const;
    // The lesson session checked now, 0 for none.
    int currentSession() const;
    // The number of groups field 1 or 2 asks for.
    int groupCount(int field) const;
    void setGroupCount(int field, int count);
    // Where group sends take their random seed (the clock's); tests make it repeatable.
    void setSeedSource(std::function<std::uint64_t()> seedSource);

    void setStatusText(const QString& text);
    QString statusText() const;

    // The practice fields, for the selection window.
    QString characterSet(int field) const override;
    void setCharacterSet(int field, const QString& characters) override;
    void setFreeText(std::u16string_view text) override;
    std::u16string groupSeparator() const override;

    // Application frame.
    void FormCreate();
    void FormShow();
    void FormResize();
    void FormClose();
    void Exit1Click();
    void Help1Click();
    void About1Click();
    // Practice text.
    void ButtonStart5Click();
    void ButtonStart2Click();
    void ButtonStart3Click();
    void MemoClearClick();
    void EraseWindow1Click();
    void SetSessionClick(std::size_t session);
    void ClearSetSessionChecked();
    void Delimiter1Click();
    void Button1Click();
    void Button2Click();
    // Character selection, transceiver, keyer, copy check.
    void PopupMenu1Popup(QLineEdit* field);
    void TransceiverClick();
    void Keyer1Click();
    void CopyCheck1Click();
    void Stop1Click();
    // Sound volume.
    void GetVolumeAtStart();
    void TrackBarVolumeChange();
    void TrackBarVolumeWaveChange();
    void RestoreWaveVolume();

    // The outer size (frame included) the window never goes below.
    static constexpr int kMinimumOuterWidth = 480;
    static constexpr int kMinimumOuterHeight = 285;

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void connectHandlers();
    void adoptFrame();

    const std::unique_ptr<Ui::TForm1> ui;
    std::unique_ptr<practice::PracticeDesk> practice_;
    std::unique_ptr<volume::VolumeBars> volume_;
    Peers peers_;
    bool shownOnce_ = false;
    FrameWatch frame_;
};
