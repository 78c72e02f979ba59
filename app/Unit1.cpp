/*
 * Builds the main window, connects its controls to their handlers and keeps its outer size at or
 * above a minimum. Construction ends in FormCreate, which opens the keyer exchange and reads the
 * volume; the first show then picks the start session and sets the height. After that, resize and
 * move events pass through adoptFrame, which recomputes the client minimum whenever the frame
 * changes. Closing restores the wave volume before the event is accepted.
 */
#include "app/Unit1.h"

#include "app/AboutText.h"
#include "app/ErrorGuard.h"
#include "app/OuterSize.h"
#include "app/TextControls.h"
#include "keyer/brenoxex.h"
#include "practice/GroupComposer.h"
#include "practice/LessonSessions.h"
#include "ui_Unit1.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QMessageBox>
#include <QUrl>

#include <climits>
#include <stdexcept>

namespace {

constexpr auto kHelpFile = "MarlekControl.hlp";
constexpr auto kHelpTopic = "IDH_Introduction";

} // namespace

TForm1::TForm1(std::unique_ptr<volume::VolumeBackend> volume, QWidget* parent)
    : QMainWindow(parent), ui(std::make_unique<Ui::TForm1>()), volume_(std::move(volume)) {
    ui->setupUi(this);
    // A Qt spin box holds 0 to 99 unless told otherwise and would clamp other counts; the full int
    // range lets them through.
    for (QSpinBox* count : {ui->SpinEdit1, ui->SpinEdit2})
        count->setRange(INT_MIN, INT_MAX);
    applyFormHints(*this);
    // Menu items and lesson sessions are matched by position, so the menu must hold at least
    // kSessionCount items, in lesson order.
    const QList<QAction*> sessionItems = ui->Session1->actions();
    for (std::size_t row = 0; row < practice::kSessionCount; ++row)
        sessionItems.at(static_cast<qsizetype>(row))
            ->setStatusTip(toQString(practice::lessonSessions()[row].hint));
    connectHandlers();
    runGuarded([this] { FormCreate(); });
}

TForm1::~TForm1() = default;

// Neither window is owned here; both must outlive their use by this one.
void TForm1::connectPeers(TFormSelection* selection, TTransceiverWindow* transceiver) {
    selection_ = selection;
    transceiver_ = transceiver;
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
        // The click has already changed the mark; undoing that lets the handler see the old state.
        // From checked, the click passes false and the mark is set back to true.
        ui->Delimiter1->setChecked(!checkedByClick);
        runGuarded([this] { Delimiter1Click(); });
    });
    connectHandler(ui->Button1, &QPushButton::clicked, this, &TForm1::Button1Click);
    connectHandler(ui->Button2, &QPushButton::clicked, this, &TForm1::Button2Click);
    connectHandler(ui->Transceiver, &QAction::triggered, this, &TForm1::TransceiverClick);
    // valueChanged also fires when code moves the slider to a new value, not just when the user
    // drags it.
    connectHandler(ui->TrackBarVolume, &QSlider::valueChanged, this, &TForm1::TrackBarVolumeChange);
    connectHandler(ui->TrackBarVolumeWave, &QSlider::valueChanged, this,
                   &TForm1::TrackBarVolumeWaveChange);
    const QList<QAction*> sessions = ui->Session1->actions();
    for (qsizetype row = 0; row < sessions.size(); ++row) {
        // Row 0 becomes session 1, the numbering that SetSessionClick takes.
        const auto session = static_cast<std::size_t>(row + 1);
        connect(sessions[row], &QAction::triggered, this,
                [this, session] { runGuarded([&] { SetSessionClick(session); }); });
    }
    for (QLineEdit* field : {ui->EditSym, ui->EditSym2})
        connect(field, &QWidget::customContextMenuRequested, this,
                [this, field] { runGuarded([&] { PopupMenu1Popup(field); }); });
}

// The separator depends on both the menu's check mark and the text held in Delimiter, so it is
// worked out anew at each call.
std::u16string TForm1::groupSeparator() const {
    return practice::groupSeparator(ui->Delimiter1->isChecked(), toU16(Delimiter));
}

void TForm1::setStatusText(const QString& text) { ui->StatusBar1->showMessage(text); }

QString TForm1::statusText() const { return ui->StatusBar1->currentMessage(); }

void TForm1::FormCreate() {
    // Help1Click builds its path from this name, so it has to be set before the menu can be used.
    helpFile_ = QString::fromLatin1(kHelpFile);
    setStatusText(QStringLiteral("DLL returned: %1").arg(_BrenoxExchangeInit(1)));
    Delimiter.clear();
    GetVolumeAtStart();
}

void TForm1::FormShow() {
    SetSessionClick(practice::kStartSession);
    setOuterHeight(*this, kMinimumOuterHeight);
}

void TForm1::FormResize() {
    const QSize outer = frameGeometry().size();
    if (outer.height() < kMinimumOuterHeight)
        setOuterHeight(*this, kMinimumOuterHeight);
    // The frame geometry is read again because the height correction above may have resized the
    // window. Each correction keeps the other dimension, and a resize event it causes finds that
    // dimension already at its minimum.
    if (frameGeometry().width() < kMinimumOuterWidth)
        setOuterWidth(*this, kMinimumOuterWidth);
}

void TForm1::FormClose() { RestoreWaveVolume(); }

void TForm1::Exit1Click() { close(); }

void TForm1::Help1Click() {
    // Beside the program, never the current directory: a help file planted there must not open.
    const QString path = QDir(QCoreApplication::applicationDirPath()).filePath(helpFile_);
    if (!QFileInfo::exists(path))
        throw std::runtime_error(
            QStringLiteral("Cannot find the help file %1").arg(path).toStdString());
    QUrl url = QUrl::fromLocalFile(path);
    url.setFragment(QString::fromLatin1(kHelpTopic));
    // If the address with the topic fragment is refused, the bare file is tried before an error is
    // raised.
    if (!QDesktopServices::openUrl(url) && !QDesktopServices::openUrl(QUrl::fromLocalFile(path)))
        throw std::runtime_error(
            QStringLiteral("Unable to open the help file %1").arg(path).toStdString());
}

void TForm1::About1Click() {
    QString text = toQString(aboutText(QStringLiteral(MARLEK_VERSION).toStdU16String()));
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    QMessageBox::about(this, windowTitle(), text);
}

// Returning true marks the status tip as handled, so QMainWindow does not put it in the status bar
// over the last report.
bool TForm1::event(QEvent* event) {
    // Long hints are kept, not shown: the status bar belongs to the program's own reports.
    if (event->type() == QEvent::StatusTip)
        return true;
    return QMainWindow::event(event);
}

void TForm1::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // Only the first show made by the program goes on; restoring a minimised window sends a
    // spontaneous event and must leave session and height alone.
    if (event->spontaneous() || shownOnce_)
        return;
    // adoptFrame and resizeEvent both test this flag, so it is set before either can be reached
    // from here.
    shownOnce_ = true;
    adoptFrame();
    runGuarded([this] { FormShow(); });
}

void TForm1::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    adoptFrame();
    if (shownOnce_)
        runGuarded([this] { FormResize(); });
}

void TForm1::moveEvent(QMoveEvent* event) {
    QMainWindow::moveEvent(event);
    // Catches a frame that arrives with a move but no change of client size.
    adoptFrame();
}

// A window manager may frame the window only after it was first shown: the outer minimum then
// moves, and a window that stood at its minimum height stays there.
void TForm1::adoptFrame() {
    const QSize extra = frameExtra(*this);
    if (!shownOnce_ || extra == knownFrame_)
        return;
    // Uses the old frame, so it must run before knownFrame_ is replaced.
    const bool atMinimumHeight = height() <= kMinimumOuterHeight - knownFrame_.height();
    knownFrame_ = extra;
    // With a frame adding 8 to the width and 31 to the height, the client minimum is 472 by 254,
    // which keeps the outer minimum at 480 by 285.
    setMinimumSize(kMinimumOuterWidth - extra.width(), kMinimumOuterHeight - extra.height());
    if (atMinimumHeight)
        setOuterHeight(*this, kMinimumOuterHeight);
}

void TForm1::closeEvent(QCloseEvent* event) {
    // Restoring comes before accepting, while the volume backend is still held by the window.
    runGuarded([this] { FormClose(); });
    event->accept();
}
