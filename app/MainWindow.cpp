/*
 * Runs the main window: construction builds the widgets, hands them to the practice desk and the
 * volume bars, wires the signals and then calls FormCreate. Menu items, buttons and sliders reach
 * small handlers, which mostly pass the work to the desk, the volume bars or a peer window. The
 * first show selects the start session and sets the height; from then on resize and move events
 * keep the minimum size in step with the window's frame. Closing puts the wave volume back.
 */
#include "app/MainWindow.h"

#include "app/AboutText.h"
#include "app/HelpFiles.h"
#include "copycheck/CopyCheckWindow.h"
#include "keyer/brenoxex.h"
#include "keyerwindow/KeyerWindow.h"
#include "practice/LessonSessions.h"
#include "practice/PracticeDesk.h"
#include "selection/SelectionWindow.h"
#include "transceiver/TransceiverWindow.h"
#include "ui_MainWindow.h"
#include "volume/VolumeBars.h"
#include "widgets/ErrorGuard.h"
#include "widgets/OuterSize.h"
#include "widgets/SquashGuard.h"
#include "widgets/TextControls.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QMessageBox>
#include <QUrl>

#include <stdexcept>

namespace {

constexpr auto kHelpTopic = "IDH_Introduction";

// Showing alone would leave a window that is already open behind the others, so it is also raised
// and given the focus.
void bringUp(QWidget* window) {
    if (!window)
        return;
    window->show();
    window->raise();
    window->activateWindow();
}

} // namespace

TForm1::TForm1(std::unique_ptr<volume::VolumeBackend> volume, QWidget* parent)
    : QMainWindow(parent), ui(std::make_unique<Ui::TForm1>()) {
    ui->setupUi(this);
    // Hints are read from the child widgets' "hint" property, so setupUi must have created them
    // first.
    applyFormHints(*this);
    keepStatusTipsHidden(*this);
    hideContentsWhileSquashed(*ui->GroupBox4);
    const auto showStatus = [this](const QString& text) { setStatusText(text); };
    practice_ = std::make_unique<practice::PracticeDesk>(
        practice::PracticeControls{ui->SpinEdit1, ui->EditSym, ui->SpinEdit2, ui->EditSym2,
                                   ui->Memo1, ui->CheckBoxIncStart, ui->CheckBoxIncEnd, ui->Memo2,
                                   ui->Session1->actions(), ui->Delimiter1, ui->StatusBar1},
        showStatus);
    volume_ = std::make_unique<volume::VolumeBars>(*ui->TrackBarVolume, *ui->TrackBarVolumeWave,
                                                   std::move(volume), showStatus);
    connectHandlers();
    // FormCreate comes last because it uses the status bar and volume_, which must exist by then.
    runGuarded([this] { FormCreate(); });
}

// Defined here, where the types held by unique_ptr are complete; the header only declares them
// forward.
TForm1::~TForm1() = default;

// The pointers are kept without ownership, so the windows must stay alive as long as this one can
// open them.
void TForm1::connectPeers(Peers peers) { peers_ = peers; }

void TForm1::setPracticeHooks(practice::PracticeHooks hooks) {
    practice_->setHooks(std::move(hooks));
}

// The seed matters only for drawn groups; field 3's text is composed without it.
std::vector<std::uint8_t> TForm1::composedPractice(int field, std::uint64_t seed) const {
    return field == 3 ? practice_->composedFreeText() : practice_->composedGroups(field, seed);
}

int TForm1::currentSession() const { return practice_->currentSession(); }

int TForm1::groupCount(int field) const {
    return (field == 1 ? ui->SpinEdit1 : ui->SpinEdit2)->value();
}

void TForm1::setGroupCount(int field, int count) {
    (field == 1 ? ui->SpinEdit1 : ui->SpinEdit2)->setValue(count);
}

void TForm1::setSeedSource(std::function<std::uint64_t()> seedSource) {
    practice_->setSeedSource(std::move(seedSource));
}

void TForm1::connectHandlers() {
    connectHandler(ui->Exit1, &QAction::triggered, this, &TForm1::Exit1Click);
    connectHandler(ui->Help1, &QAction::triggered, this, &TForm1::Help1Click);
    connectHandler(ui->About1, &QAction::triggered, this, &TForm1::About1Click);
    connectHandler(ui->ButtonStart5, &QPushButton::clicked, this, &TForm1::ButtonStart5Click);
    connectHandler(ui->ButtonStart2, &QPushButton::clicked, this, &TForm1::ButtonStart2Click);
    connectHandler(ui->ButtonStart3, &QPushButton::clicked, this, &TForm1::ButtonStart3Click);
    connectHandler(ui->MemoClear, &QPushButton::clicked, this, &TForm1::MemoClearClick);
    connectHandler(ui->EraseWindow1, &QAction::triggered, this, &TForm1::EraseWindow1Click);
    // The handler decides the check mark itself, from the state before the click.
    connect(ui->Delimiter1, &QAction::triggered, this, [this](bool checkedByClick) {
        // Qt has already flipped the mark when triggered arrives, so this flips it back: a click
        // on an unchecked item passes true and the mark returns to false before the handler runs.
        // setChecked does not emit triggered, so there is no loop.
        ui->Delimiter1->setChecked(!checkedByClick);
        runGuarded([this] { Delimiter1Click(); });
    });
    connectHandler(ui->Button1, &QPushButton::clicked, this, &TForm1::Button1Click);
    connectHandler(ui->Button2, &QPushButton::clicked, this, &TForm1::Button2Click);
    connectHandler(ui->Transceiver, &QAction::triggered, this, &TForm1::TransceiverClick);
    connectHandler(ui->Keyer1, &QAction::triggered, this, &TForm1::Keyer1Click);
    connectHandler(ui->CopyCheck1, &QAction::triggered, this, &TForm1::CopyCheck1Click);
    connectHandler(ui->Stop1, &QAction::triggered, this, &TForm1::Stop1Click);
    volume::onBarMoved(*ui->TrackBarVolume, this,
                       [this] { runGuarded([this] { TrackBarVolumeChange(); }); });
    volume::onBarMoved(*ui->TrackBarVolumeWave, this,
                       [this] { runGuarded([this] { TrackBarVolumeWaveChange(); }); });
    const QList<QAction*> sessions = ui->Session1->actions();
    // Sessions are numbered by their place in the menu: row 0 is session 1. The order of the menu
    // items therefore has to match the lesson order.
    for (qsizetype row = 0; row < sessions.size(); ++row) {
        const auto session = static_cast<std::size_t>(row + 1);
        // The number is captured by value, since the loop's variable is gone by the time the item
        // is clicked.
        connect(sessions[row], &QAction::triggered, this,
                [this, session] { runGuarded([&] { SetSessionClick(session); }); });
    }
    // Qt emits this signal only for a widget whose context menu policy is Qt::CustomContextMenu.
    for (QLineEdit* field : {ui->EditSym, ui->EditSym2})
        connect(field, &QWidget::customContextMenuRequested, this,
                [this, field] { runGuarded([&] { PopupMenu1Popup(field); }); });
}

QString TForm1::characterSet(int field) const {
    return (field == 1 ? ui->EditSym : ui->EditSym2)->text();
}

void TForm1::setCharacterSet(int field, const QString& characters) {
    (field == 1 ? ui->EditSym : ui->EditSym2)->setText(characters);
}

void TForm1::setFreeText(std::u16string_view text) { setMemoText(*ui->Memo1, text); }

std::u16string TForm1::groupSeparator() const { return practice_->groupSeparator(); }

void TForm1::setStatusText(const QString& text) { ui->StatusBar1->showMessage(text); }

QString TForm1::statusText() const { return ui->StatusBar1->currentMessage(); }

void TForm1::FormCreate() {
    // The result is only displayed; no value of it stops the start.
    setStatusText(QStringLiteral("DLL returned: %1").arg(_BrenoxExchangeInit(1)));
    GetVolumeAtStart();
}

void TForm1::FormShow() {
    SetSessionClick(practice::kStartSession);
    setOuterHeight(*this, kMinimumOuterHeight);
}

void TForm1::FormResize() { keepOuterMinimum(*this, {kMinimumOuterWidth, kMinimumOuterHeight}); }

void TForm1::FormClose() { RestoreWaveVolume(); }

// Leaving by the menu goes through closeEvent too, so the wave volume is restored on this path as
// well.
void TForm1::Exit1Click() { close(); }

void TForm1::Help1Click() {
    const QString programFolder = QCoreApplication::applicationDirPath();
    const QString path = findHelp(programFolder);
    // The message names both places tried, the second on a new line after "nor the user manual".
    if (path.isEmpty())
        throw std::runtime_error(
            QStringLiteral("Cannot find the help file %1")
                .arg(helpCandidates(programFolder).join(QStringLiteral("\nnor the user manual ")))
                .toStdString());
    QUrl url = QUrl::fromLocalFile(path);
    url.setFragment(QString::fromLatin1(kHelpTopic));
    // The first try carries the topic as a fragment; if the desktop refuses that address, the
    // plain file is opened instead, without the jump to the topic.
    if (!QDesktopServices::openUrl(url) && !QDesktopServices::openUrl(QUrl::fromLocalFile(path)))
        throw std::runtime_error(
            QStringLiteral("Unable to open the help file %1").arg(path).toStdString());
}

void TForm1::About1Click() {
    const QString text =
        withLfBreaks(toQString(aboutText(QStringLiteral(MARLEK_VERSION).toStdU16String())));
    QMessageBox::about(this, windowTitle(), text);
}

// Spontaneous show events come from the window system, for example when a minimised window is
// restored; they and later shows must not reset the learner's session or the window's height.
void TForm1::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    if (event->spontaneous() || shownOnce_)
        return;
    // Set before the two calls below: adoptFrame does nothing until the flag is true, and a resize
    // made by FormShow must already reach FormResize.
    shownOnce_ = true;
    adoptFrame();
    runGuarded([this] { FormShow(); });
}

void TForm1::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    // The frame is taken into account first, so that FormResize works after the minimum has been
    // updated.
    adoptFrame();
    if (shownOnce_)
        runGuarded([this] { FormResize(); });
}

// A frame can appear without changing the client size, in which case no resize event tells of it;
// a move gives another chance to notice.
void TForm1::moveEvent(QMoveEvent* event) {
    QMainWindow::moveEvent(event);
    adoptFrame();
}

// A window manager may frame the window only after it was first shown: the outer minimum then
// moves, and a window that stood at its minimum height stays there.
void TForm1::adoptFrame() {
    // The flag is tested first, so the frame watch is not asked before the window has been shown.
    if (!shownOnce_ || !frame_.changed(*this))
        return;
    // Measured against the previous frame and before the new minimum is set, because either change
    // would spoil the test. With no frame before, a client height of 285 counts as the minimum;
    // when a frame 30 high appears, the client shrinks to 255 and the outer height stays 285.
    const bool atMinimumHeight = height() <= kMinimumOuterHeight - frame_.previous().height();
    const QSize extra = frameExtra(*this);
    // Qt's minimum applies to the client area, so the frame is taken off the outer minimum.
    setMinimumSize(kMinimumOuterWidth - extra.width(), kMinimumOuterHeight - extra.height());
    if (atMinimumHeight)
        setOuterHeight(*this, kMinimumOuterHeight);
}

// The button numbers are not field numbers: ButtonStart5 sends field 1, ButtonStart2 field 2 and
// ButtonStart3 the free text.
void TForm1::ButtonStart5Click() { practice_->sendGroups(1); }
void TForm1::ButtonStart2Click() { practice_->sendGroups(2); }
void TForm1::ButtonStart3Click() { practice_->sendFreeText(); }
void TForm1::MemoClearClick() { practice_->clearFreeText(); }
void TForm1::EraseWindow1Click() { practice_->clearFreeText(); }
void TForm1::SetSessionClick(std::size_t session) { practice_->setSession(session); }
void TForm1::ClearSetSessionChecked() { practice_->clearSessionChecks(); }
void TForm1::Delimiter1Click() { practice_->toggleDelimiter(this); }
void TForm1::Button1Click() { practice_->readTransmitBuffer(); }
void TForm1::Button2Click() { practice_->readReceiveBuffer(); }

void TForm1::PopupMenu1Popup(QLineEdit* field) {
    if (!peers_.selection)
        return;
    // The selection window gets the field itself and the characters in it at this moment.
    peers_.selection->openBeside(*field, field->text());
}

void TForm1::TransceiverClick() { bringUp(peers_.transceiver); }
void TForm1::Keyer1Click() { bringUp(peers_.keyer); }
void TForm1::CopyCheck1Click() { bringUp(peers_.copyCheck); }

void TForm1::Stop1Click() { practice_->stop(); }

void TForm1::GetVolumeAtStart() { volume_->readAtStart(); }
void TForm1::TrackBarVolumeChange() { volume_->mixerMoved(); }
void TForm1::TrackBarVolumeWaveChange() { volume_->waveMoved(); }
void TForm1::RestoreWaveVolume() { volume_->restoreWave(); }

void TForm1::closeEvent(QCloseEvent* event) {
    // The wave volume is put back while the window and its volume bars still exist.
    runGuarded([this] { FormClose(); });
    event->accept();
}
