/*
 * Checks a learner's typed copy against the text that was keyed, or against a practice file, shows
 * the marked result and stores the score. Texts come in through recordSend or
 * checkAgainstPracticeFile, pending picks the one to check, and checkCopy aligns it, displays it
 * and hands the first check to the statistics store. The widgets are built late, and a non-null
 * status_ is the sign that they exist, so methods that can run earlier test it before touching a
 * control. Stored checks feed two things: the offer to move on to the next lesson session, and the
 * cached counts from which drillWeights favours weak characters.
 */
#include "copycheck/CopyCheckWindow.h"

#include "copycheck/CopyProgress.h"
#include "practice/FreeText.h"
#include "practice/LessonSessions.h"
#include "widgets/ErrorGuard.h"
#include "widgets/PasteSafePlainTextEdit.h"
#include "widgets/ProgramSettings.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPalette>
#include <QPushButton>
#include <QSettings>
#include <QShortcut>
#include <QStandardPaths>
#include <QTextBrowser>
#include <QVBoxLayout>

#include <chrono>

using namespace copycheck;

namespace {

const QString kDrillSetting = QStringLiteral("copyCheck/drillWeakCharacters");

// Sends further back than this have long been keyed.
constexpr std::size_t kKeptSends = 8;
// Far more than an hour of practice: anything larger is not a practice text.
constexpr qint64 kLargestPracticeFile = 4 * 1024 * 1024;

// Gives false both when the key was never written and when programSettings has no settings to
// offer.
bool storedSetting(const QString& key) {
    const std::unique_ptr<QSettings> settings = programSettings();
    return settings && settings->value(key, false).toBool();
}

// Copied text can hold characters that HTML reads as markup: "<" has to reach the result as "&lt;"
// or it would swallow what follows it.
QString escaped(char16_t unit) { return QString(QChar(unit)).toHtmlEscaped(); }

// A gap is shown as an open box where it has to be seen (missed or typed extra).
QString visible(char16_t unit) { return unit == kGap ? QStringLiteral("\u2423") : escaped(unit); }

// The two-argument arg fills both places in one pass, so a percent sign and digit inside the text
// are not taken for a placeholder.
QString span(const QString& style, const QString& text) {
    return QStringLiteral("<span style=\"%1\">%2</span>").arg(style, text);
}

// Every number but 3 gets the groups wording, so a practice file must not come here;
// showPendingSend returns before this call for one.
QString sourceName(int source) {
    return source == 3 ? TCopyCheckWindow::tr("field 3 (free text)")
                       : TCopyCheckWindow::tr("field %1 (groups)").arg(source);
}

// Uses the normalisation of the alignment itself, so a text of spaces and line breaks counts as
// blank. Such a text would leave no sent characters to score.
bool blank(const std::u16string& text) { return normalizeCopyText(text).empty(); }

// The same clock stamps the stored checks and sets the start of the drill period, so the two can
// be compared directly.
std::int64_t nowMs() { return QDateTime::currentMSecsSinceEpoch(); }

} // namespace

namespace copycheck {

// Turns each aligned cell into a piece of HTML, in sent order. Sent "ab" with copy "ac" gives a
// green "a" and then a red "[b→c]". The letters appear in lower case whatever was typed, because
// the cells hold normalised text.
QString resultHtml(const CopyAlignment& alignment) {
    QString html = QStringLiteral("<p style=\"white-space: pre-wrap; font-family: monospace; "
                                  "font-size: large\">");
    for (const AlignedCell& cell : alignment.cells) {
        switch (cell.mark) {
        case Mark::Correct:
            html += cell.sent == kGap ? QStringLiteral(" ")
                                      : span(QStringLiteral("color: #1a7f37"), escaped(cell.sent));
            break;
        case Mark::Wrong:
            // No open box is needed here: the alignment does not pair a gap with a character, so
            // neither side of a wrong cell is a gap.
            html +=
                span(QStringLiteral("color: #c62828; font-weight: bold"),
                     QStringLiteral("[%1\u2192%2]").arg(escaped(cell.sent), escaped(cell.typed)));
            break;
        case Mark::Missed:
            html += span(QStringLiteral("color: #b26a00; text-decoration: line-through"),
                         QStringLiteral("(%1)").arg(visible(cell.sent)));
            break;
        case Mark::Extra:
            html += span(QStringLiteral("color: #1565c0; font-style: italic"),
                         QStringLiteral("{%1}").arg(visible(cell.typed)));
            break;
        }
    }
    return html + QStringLiteral("</p>");
}

} // namespace copycheck

// Sets up the store and the saved choices but no controls, so sends can be recorded and drill
// weights asked for while the window has not been shown. drillOn_ holds the setting until there is
// a check box to show it.
TCopyCheckWindow::TCopyCheckWindow(QWidget* parent, const QString& databasePath,
                                   StatisticsWindowMaker makeStatisticsWindow)
    : QWidget(parent, Qt::Window), makeStatisticsWindow_(std::move(makeStatisticsWindow)),
      drillOn_(storedSetting(kDrillSetting)) {
    // The default chooser, which setPracticeFileChooser can replace. A cancelled dialog returns an
    // empty path, and checkAgainstPracticeFile takes that as no choice.
    choosePracticeFile_ = [this] {
        return QFileDialog::getOpenFileName(
            this, tr("Check against a practice file"),
            QStandardPaths::writableLocation(QStandardPaths::MusicLocation),
            tr("Practice texts (*.txt)"));
    };
    setObjectName(QStringLiteral("CopyCheckWindow"));
    setWindowTitle(tr("Copy check"));
    // Closing the main window ends the program even while this one is open.
    setAttribute(Qt::WA_QuitOnClose, false);
    resize(640, 480);
    // The store may report a problem before the controls exist; showStorageProblem keeps the
    // message for buildControls to show.
    statistics_ = std::make_unique<CopyStatistics>(
        databasePath, [this](const QString& message) { showStorageProblem(message); });
    // Ticked in the statistics window's Sending view.
    statistics_->setSendingInDrill(storedSetting(QLatin1String(kSendingInDrillSetting)));
}

// Builds the controls on the first showing, before the base class makes the window visible, so
// that it opens complete. Hiding a window that was never shown builds nothing.
void TCopyCheckWindow::setVisible(bool visible) {
    if (visible && !status_)
        buildControls();
    QWidget::setVisible(visible);
}

// The statistics window reads the store, so it goes first.
TCopyCheckWindow::~TCopyCheckWindow() { delete statisticsWindow_; }

// What was sent and stored before the window was first shown appears as if it had been open.
void TCopyCheckWindow::buildControls() {
    status_ = new QLabel(tr("Nothing sent yet. Send groups or text, type what you hear below, "
                            "then press Check (Ctrl+Return)."));
    status_->setObjectName(QStringLiteral("CopyStatus"));
    status_->setWordWrap(true);

    auto* copyLabel = new QLabel(tr("&Your copy:"));
    copyEdit_ = new PasteSafePlainTextEdit;
    copyEdit_->setObjectName(QStringLiteral("CopyEdit"));
    // Tab moves on to the Check button instead of typing a tab into the copy.
    copyEdit_->setTabChangesFocus(true);
    copyEdit_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    copyLabel->setBuddy(copyEdit_);

    checkButton_ = new QPushButton(tr("Check"));
    checkButton_->setObjectName(QStringLiteral("CopyCheckButton"));
    checkButton_->setToolTip(tr("Mark the copy against what was sent (Ctrl+Return)"));
    // Shortcuts of the window's own rather than the button's, which would click only after a
    // pause to show the press; the keypad's Enter does the same.
    for (const QKeySequence& keys :
         {QKeySequence(Qt::CTRL | Qt::Key_Return), QKeySequence(Qt::CTRL | Qt::Key_Enter)})
        connect(new QShortcut(keys, this), &QShortcut::activated, checkButton_,
                &QPushButton::click);

    score_ = new QLabel;
    score_->setObjectName(QStringLiteral("CopyScore"));
    QFont scoreFont = score_->font();
    scoreFont.setBold(true);
    scoreFont.setPointSizeF(scoreFont.pointSizeF() * 1.5);
    score_->setFont(scoreFont);
    score_->setAccessibleName(tr("Score"));

    drill_ = new QCheckBox(tr("&Drill weak characters"));
    drill_->setObjectName(QStringLiteral("CopyDrillCheckBox"));
    drill_->setToolTip(tr("Groups of fields 1 and 2 hold more of the characters you often "
                          "miss (up to 4× as many, from the last 30 days)"));
    // Set before the toggled signal is connected further down, so restoring the saved state does
    // not write it back to the settings.
    drill_->setChecked(drillOn_);

    statisticsButton_ = new QPushButton(tr("&Statistics…"));
    statisticsButton_->setObjectName(QStringLiteral("CopyStatisticsButton"));

    practiceFileButton_ = new QPushButton(tr("Check against a practice &file…"));
    practiceFileButton_->setObjectName(QStringLiteral("CopyPracticeFileButton"));
    practiceFileButton_->setToolTip(tr("Check your copy against the text saved beside a practice "
                                       "sound file (the .txt of the same name)"));

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(checkButton_);
    buttons->addWidget(score_);
    buttons->addStretch(1);
    buttons->addWidget(drill_);
    buttons->addWidget(practiceFileButton_);
    buttons->addWidget(statisticsButton_);

    auto* resultLabel = new QLabel(tr("&Result:"));
    result_ = new QTextBrowser;
    result_->setObjectName(QStringLiteral("CopyResult"));
    // Leaves out link activation and editing: the result can be selected and copied, nothing more.
    result_->setTextInteractionFlags(Qt::TextSelectableByKeyboard | Qt::TextSelectableByMouse);
    resultLabel->setBuddy(result_);
    auto* legend = new QLabel(
        tr("<span style=\"color:#1a7f37\">a</span> right &nbsp; "
           "<span style=\"color:#c62828\"><b>[a\u2192b]</b></span> a sent, b typed &nbsp; "
           "<span style=\"color:#b26a00\"><s>(a)</s></span> a missed &nbsp; "
           "<span style=\"color:#1565c0\"><i>{b}</i></span> b typed, nothing sent &nbsp; "
           "\u2423 word gap"));
    legend->setObjectName(QStringLiteral("CopyLegend"));

    progressOffer_ = new QFrame;
    progressOffer_->setObjectName(QStringLiteral("CopyProgressOffer"));
    progressOffer_->setFrameShape(QFrame::StyledPanel);
    progressText_ = new QLabel;
    progressText_->setObjectName(QStringLiteral("CopyProgressText"));
    progressText_->setWordWrap(true);
    // Has no label yet; offerNextSessionIfReady writes the session number on it before the offer
    // is shown.
    nextSessionButton_ = new QPushButton;
    nextSessionButton_->setObjectName(QStringLiteral("CopyNextSessionButton"));
    startThereNextTime_ = new QCheckBox(tr("and &start with it next time"));
    startThereNextTime_->setObjectName(QStringLiteral("CopyStartThereNextTimeCheckBox"));
    auto* notNow = new QPushButton(tr("&Not now"));
    notNow->setObjectName(QStringLiteral("CopyNotNowButton"));
    auto* offerLayout = new QHBoxLayout(progressOffer_);
    offerLayout->addWidget(progressText_, 1);
    offerLayout->addWidget(nextSessionButton_);
    offerLayout->addWidget(startThereNextTime_);
    offerLayout->addWidget(notNow);
    progressOffer_->hide();

    storageStatus_ = new QLabel;
    storageStatus_->setObjectName(QStringLiteral("CopyStoreStatus"));
    storageStatus_->setWordWrap(true);
    // A palette rather than a style sheet, which would load Qt's style sheet machinery.
    QPalette warning = storageStatus_->palette();
    warning.setColor(QPalette::WindowText, QColor(0xc6, 0x28, 0x28));
    storageStatus_->setPalette(warning);
    storageStatus_->hide();

    // The widgets above were made without a parent. Installing the layout on this window gives
    // them one, and with it an owner that deletes them.
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(status_);
    layout->addWidget(copyLabel);
    layout->addWidget(copyEdit_, 2);
    layout->addLayout(buttons);
    layout->addWidget(resultLabel);
    layout->addWidget(result_, 2);
    layout->addWidget(legend);
    layout->addWidget(progressOffer_);
    layout->addWidget(storageStatus_);
    // The tab order can be set only between widgets of the same window, so this has to follow the
    // layout that parents them.
    setTabOrder(copyEdit_, checkButton_);
    setTabOrder(checkButton_, drill_);
    setTabOrder(drill_, practiceFileButton_);
    setTabOrder(practiceFileButton_, statisticsButton_);
    setTabOrder(statisticsButton_, result_);

    connect(checkButton_, &QPushButton::clicked, this, &TCopyCheckWindow::checkCopy);
    // drillOn_ changes even when there are no settings to write to, so the choice then still holds
    // for as long as this window exists.
    connect(drill_, &QCheckBox::toggled, this, [this](bool on) {
        drillOn_ = on;
        if (const std::unique_ptr<QSettings> settings = programSettings())
            settings->setValue(kDrillSetting, on);
    });
    // Opening the statistics loads their module: an error it raises is shown.
    connectHandler(statisticsButton_, &QPushButton::clicked, this,
                   &TCopyCheckWindow::showStatistics);
    connect(nextSessionButton_, &QPushButton::clicked, this, &TCopyCheckWindow::acceptNextSession);
    connectHandler(practiceFileButton_, &QPushButton::clicked, this,
                   &TCopyCheckWindow::checkAgainstPracticeFile);
    // Hides the offer but leaves offeredSession_ set, so the next good check does not bring the
    // same offer straight back.
    connect(notNow, &QPushButton::clicked, progressOffer_, &QWidget::hide);
    if (pending())
        showPendingSend();
    if (!storageMessage_.isEmpty()) {
        storageStatus_->setText(storageMessage_);
        storageStatus_->show();
    }
}

// Makes a send the text to check and clears the previous copy. A blank text is dropped at the
// start, which leaves the earlier pending text and the learner's copy alone.
void TCopyCheckWindow::recordSend(int source, std::u16string sentText, std::u16string characterSet,
                                  int session) {
    if (blank(sentText))
        return;
    PendingSend send;
    send.source = source;
    send.session = session;
    send.sent = std::move(sentText);
    send.characterSet = std::move(characterSet);
    // The speeds are read now and kept with the send, because the keyer may be set differently by
    // the time the copy is checked.
    if (keyerSpeeds_)
        send.speeds = keyerSpeeds_();
    sends_.push_back(std::move(send));
    // One send is added per call, so removing one is enough to keep the limit: a ninth push drops
    // the oldest and leaves eight.
    if (sends_.size() > kKeptSends)
        sends_.erase(sends_.begin());
    // pending prefers a practice file, so it has to go or the new send would stay hidden behind
    // it.
    practiceFile_.reset();
    startCopy();
}

// Cuts the kept sends down to what was really keyed. keyedLengths shares the unkeyed symbols out
// over them, and its answer must have one length per send in the same order.
void TCopyCheckWindow::keyingStopped(std::size_t unkeyedSymbols) {
    if (sends_.empty())
        return;
    std::vector<std::size_t> lengths;
    for (const PendingSend& send : sends_)
        lengths.push_back(send.sent.size());
    const std::vector<std::size_t> keyed = keyedLengths(lengths, unkeyedSymbols);
    // For sends of 10 and 20 units with keyed lengths 10 and 5, the first is untouched and the
    // second is cut to 5 and marked as stopped. With 4 and 0, the first is cut to 4 and the second
    // becomes empty and is removed below, so the first is then the latest. The last send is marked
    // as stopped even if its full length was keyed.
    for (std::size_t i = 0; i < sends_.size(); ++i)
        if (keyed[i] < lengths[i] || i + 1 == sends_.size()) {
            sends_[i].sent.resize(keyed[i]);
            sends_[i].stopped = true;
        }
    // A send of which nothing was keyed was never heard: there is nothing to check.
    std::erase_if(sends_, [](const PendingSend& send) { return blank(send.sent); });
    // The learner may be typing the copy: it stays.
    if (status_)
        showPendingSend();
}

// A practice file goes before any send, and among sends the latest counts. The pointer leads into
// practiceFile_ or sends_, so it must not be kept across a call that changes either.
TCopyCheckWindow::PendingSend* TCopyCheckWindow::pending() {
    if (practiceFile_)
        return &*practiceFile_;
    return sends_.empty() ? nullptr : &sends_.back();
}

// A new text to check: the copy starts empty.
void TCopyCheckWindow::startCopy() {
    // Before the controls exist there is no copy to clear; buildControls shows the pending send
    // when its time comes.
    if (!status_)
        return;
    copyEdit_->clear();
    result_->clear();
    score_->clear();
    showPendingSend();
}

// The callers that have just set or found a text never meet the null case, so it arises only from
// keyingStopped, when no kept send has anything left. That is why the message speaks of a stopped
// send.
void TCopyCheckWindow::showPendingSend() {
    const PendingSend* send = pending();
    if (!send) {
        status_->setText(tr("The send was stopped before anything was keyed, so there is nothing "
                            "to check."));
        return;
    }
    if (!send->practiceFile.isEmpty()) {
        status_->setText(tr("Practice file %1. Type what you hear, then press Check "
                            "(Ctrl+Return).")
                             .arg(send->practiceFile));
        return;
    }
    status_->setText(
        (send->stopped ? tr("Sent from %1, stopped: only what was keyed is checked. Type what you "
                            "heard, then press Check (Ctrl+Return).")
                       : tr("Sent from %1. Type what you hear, then press Check (Ctrl+Return)."))
            .arg(sourceName(send->source)));
}

// Reads a practice text and makes it the pending one. Any failure is explained in the status line
// and returns before practiceFile_ is touched, so the earlier text and the copy typed for it
// remain.
void TCopyCheckWindow::checkAgainstPracticeFile() {
    // The status line and the copy field are used below, so they must exist even if the window was
    // never shown.
    if (!status_)
        buildControls();
    const QString path = choosePracticeFile_ ? choosePracticeFile_() : QString();
    if (path.isEmpty())
        return;
    const QFileInfo info(path);
    QFile file(path);
    // Stays empty as long as nothing is wrong. The tests run in order and stop at the first
    // reason, so the file is opened only once its kind and size have passed.
    QString why;
    // Only a regular file is read: a FIFO or a device would block or never end.
    if (!info.isFile())
        why = tr("it is not a regular file");
    else if (info.size() > kLargestPracticeFile)
        why = tr("it is larger than any practice text");
    else if (!file.open(QIODevice::ReadOnly))
        why = file.errorString();
    std::u16string text;
    // The read is limited to the same size as the test above, so a file that grows in between
    // still cannot bring in more than that.
    if (why.isEmpty()) {
        // Checked as a send is: the practice without its opener and end sign.
        text = practice::practiceInside(
            QString::fromUtf8(file.read(kLargestPracticeFile)).toStdU16String());
        if (blank(text))
            why = tr("it holds no text");
    }
    if (!why.isEmpty()) {
        status_->setText(tr("The practice file %1 cannot be checked against: %2.")
                             .arg(QDir::toNativeSeparators(path), why));
        return;
    }
    PendingSend send;
    send.sent = std::move(text);
    // A non-empty name is what marks this as a practice file, both for the status line and for the
    // fromFile flag of the stored check.
    send.practiceFile = info.fileName();
    practiceFile_ = std::move(send);
    startCopy();
    copyEdit_->setFocus();
}

// Aligns, shows and, the first time, stores. Sent "paris" and typed "pars" reads 4 of 5 right, 0
// wrong, 1 missed, 0 extra, and scores 80 %.
void TCopyCheckWindow::checkCopy() {
    PendingSend* send = pending();
    if (!send) {
        status_->setText(tr("Nothing has been sent yet, so there is nothing to check."));
        return;
    }
    const CopyAlignment alignment =
        alignCopy(send->sent, copyEdit_->toPlainText().toStdU16String());
    result_->setHtml(resultHtml(alignment));
    score_->setText(tr("%1 %").arg(alignment.score));
    QString counts = tr("%1 of %2 characters right, %3 wrong, %4 missed, %5 extra.")
                         .arg(alignment.rightCount)
                         .arg(alignment.sentCount)
                         .arg(alignment.wrongCount)
                         .arg(alignment.missedCount)
                         .arg(alignment.extraCount);
    if (send->stopped)
        counts += QLatin1Char(' ') + tr("(send stopped)");
    // A repeated check has already refreshed the marks and the score on screen. Returning here
    // keeps it out of the statistics and from prompting a session offer, so correcting a copy
    // after seeing the result does not raise the record.
    if (send->stored) {
        status_->setText(counts + QLatin1Char(' ') +
                         tr("Checked again: only the first check of a send counts."));
        return;
    }
    status_->setText(counts);
    // Storing comes first because the offer is decided from the checks the store returns, and the
    // one just made should be among them.
    storeCheck(*send, alignment);
    offerNextSessionIfReady(*send);
}

// Copies the send's circumstances and the alignment's outcome into one record. The speeds and the
// character set are those noted when the text was sent, while the time is that of the check.
void TCopyCheckWindow::storeCheck(PendingSend& send, const CopyAlignment& alignment) {
    CheckRecord check;
    check.timeMs = nowMs();
    check.speed = send.speeds.speed;
    check.effectiveSpeed = send.speeds.effectiveSpeed;
    check.characterSet = send.characterSet;
    check.source = send.source;
    check.session = send.session;
    check.score = alignment.score;
    check.sentCount = alignment.sentCount;
    check.rightCount = alignment.rightCount;
    check.stopped = send.stopped;
    check.fromFile = !send.practiceFile.isEmpty();
    check.characters = tallyCharacters(alignment);
    statistics_->store(check);
    send.stored = true;
    // The cached counts do not include this check, so they are dropped and the next drillWeights
    // call counts again.
    recentCounts_.reset();
    if (statisticsWindow_ && statisticsWindow_->widget().isVisible())
        statisticsWindow_->reload();
}

// Stores a check of the learner's own sending and passes on what storeSending reports. The cached
// counts are not dropped here: drillWeights compares the store's changes() with the value it
// noted.
bool TCopyCheckWindow::recordSendingCheck(const SendingCheck& check) {
    const bool inFile = statistics_->storeSending(check);
    if (statisticsWindow_ && statisticsWindow_->widget().isVisible())
        statisticsWindow_->reload();
    return inFile;
}

// Offers session n + 1 after a check of session n, provided that someone handles the move, the
// send belonged to a session, a next one exists and it was not the last one offered. After session
// 3, for instance, offeredSession_ becomes 4, and further good checks of session 3 stay quiet.
void TCopyCheckWindow::offerNextSessionIfReady(const PendingSend& send) {
    const int next = send.session + 1;
    if (!nextSessionHandler_ || send.session <= 0 ||
        next > static_cast<int>(practice::kSessionCount) || offeredSession_ == next)
        return;
    const std::vector<SessionCheck> latest = statistics_->latestSessionChecks(send.session);
    if (!readyForNextSession(latest, send.session))
        return;
    offeredSession_ = next;
    progressText_->setText(tr("Your last %1 checks of session %2 all scored %3 % or more: you "
                              "are ready for the next session.")
                               .arg(kReadyChecks)
                               .arg(send.session)
                               .arg(kReadyScore));
    nextSessionButton_->setText(tr("&Go to session %1").arg(next));
    // Ticked afresh for each offer, whatever was chosen at the one before.
    startThereNextTime_->setChecked(true);
    progressOffer_->show();
    // Takes the focus from the copy field so that the offer can be accepted from the keyboard;
    // acceptNextSession gives it back.
    nextSessionButton_->setFocus();
}

void TCopyCheckWindow::acceptNextSession() {
    progressOffer_->hide();
    if (nextSessionHandler_ && offeredSession_ > 0)
        nextSessionHandler_(offeredSession_, startThereNextTime_->isChecked());
    copyEdit_->setFocus();
}

// Keeps the latest message, shows it if the controls exist, and emits the signal in either case,
// so a listener hears of the problem even while this window was never opened.
void TCopyCheckWindow::showStorageProblem(const QString& message) {
    storageMessage_ = message;
    if (storageStatus_) {
        storageStatus_->setText(message);
        storageStatus_->show();
    }
    Q_EMIT storageProblem(message);
}

bool TCopyCheckWindow::drillOn() const { return drillOn_; }

// Weighs the characters of the set by recent results. The counts do not depend on the set, so one
// cached count serves calls for different sets.
std::vector<double> TCopyCheckWindow::drillWeights(std::u16string_view set) const {
    const DrillCounts counted =
        statistics_->sendingInDrill() ? DrillCounts::CopyAndSending : DrillCounts::CopyOnly;
    // Counts again if nothing is cached, if the store has changed since, or if the choice to
    // include sending checks has changed. The start of the period moves only on such a recount.
    if (!recentCounts_ || recentCountsAt_ != statistics_->changes() || recentCountsOf_ != counted) {
        using namespace std::chrono;
        // The period is worked out in chrono's wide integers: 30 days are 2,592,000,000 ms, more
        // than a 32-bit int holds.
        const auto since = nowMs() - duration_cast<milliseconds>(days(kDrillDays)).count();
        recentCounts_ = statistics_->recentCounts(since, counted);
        recentCountsAt_ = statistics_->changes();
        recentCountsOf_ = counted;
    }
    // The namespace has to be written out, since the bare name would find this member function
    // instead.
    return copycheck::drillWeights(set, *recentCounts_);
}

void TCopyCheckWindow::setNextSessionHandler(std::function<void(int, bool)> handler) {
    nextSessionHandler_ = std::move(handler);
}

// Replaces the file dialog. The function returns a path, or an empty string for no choice; an
// empty function also counts as no choice.
void TCopyCheckWindow::setPracticeFileChooser(std::function<QString()> chooser) {
    choosePracticeFile_ = std::move(chooser);
}

void TCopyCheckWindow::setKeyerSpeedsReader(std::function<KeyerSpeeds()> reader) {
    keyerSpeeds_ = std::move(reader);
}

// Made on first use and then kept. The maker must be set and must return a window, as the result
// is dereferenced at once.
StatisticsView& TCopyCheckWindow::statisticsWindow() {
    if (!statisticsWindow_)
        statisticsWindow_ = makeStatisticsWindow_(*statistics_, this);
    return *statisticsWindow_;
}

void TCopyCheckWindow::showStatistics() {
    StatisticsView& view = statisticsWindow();
    QWidget& window = view.widget();
    // A window that is already open is reloaded, because showing it again would change nothing in
    // it; the calls below then bring it to the front.
    if (window.isVisible())
        view.reload();
    window.show();
    window.raise();
    window.activateWindow();
}
