#include "app/MarlekWindows.h"

#include "app/StartPoint.h"
#include "widgets/ProgramSettings.h"

#include "audiofile/SaveAsSound.h"
#include "keyer/brenoxex.h"
#include "practice/LessonSessions.h"
#include "practice/PracticeDesk.h"
#include "practice/RandomDraw.h"
#include "transceiver/RadioDialog.h"
#include "widgets/ErrorGuard.h"

#include <QAction>
#include <QInputDialog>

MarlekWindows::MarlekWindows(std::unique_ptr<volume::VolumeBackend> volume,
                             TTransceiverWindow::PortEnumerator listPorts, const UserFiles& files)
    : form1(std::move(volume)), formSelection(form1),
      transceiverWindow(nullptr, std::move(listPorts)), keyerWindow(files.keyerSettings),
      copyCheckWindow(nullptr, files.copyStatistics) {
    form1.connectPeers({&formSelection, &transceiverWindow, &keyerWindow, &copyCheckWindow});
    form1.setPracticeHooks({
        .beforeSend = [this] { transceiverWindow.preSendSwitch(); },
        .sent =
            [this](const practice::SentPractice& sent) {
                copyCheckWindow.recordSend(sent.field, sent.text, sent.characterSet,
                                           form1.currentSession());
                if (sent.cutShort)
                    copyCheckWindow.keyingStopped(0);
            },
        .drawWeights =
            [this](std::u16string_view set) {
                return copyCheckWindow.drillOn() ? copyCheckWindow.drillWeights(set)
                                                 : std::vector<double>();
            },
        .stopped =
            [this](std::uint64_t unkeyedPractice) {
                transceiverWindow.keyingStopped();
                copyCheckWindow.keyingStopped(unkeyedPractice);
            },
        .radioKeys = [this] { return transceiverWindow.radioKeysPractice(); },
        .keyByRadio =
            [this](std::u16string_view practice, double seconds) {
                transceiverWindow.keyByRadio(practice, _BrenoxGetKeyerValue("wpm"), seconds);
            },
    });
    if (auto* radio = form1.findChild<QAction*>(QStringLiteral("Radio1")))
        QObject::connect(radio, &QAction::triggered, &form1,
                         [this] { runGuarded([this] { openRadioDialog(); }); });
    copyCheckWindow.setKeyerSpeedsReader([] {
        return copycheck::KeyerSpeeds{_BrenoxGetKeyerValue("wpm"),
                                      _BrenoxGetKeyerValue("effective_wpm")};
    });
    copyCheckWindow.setNextSessionHandler([this](int session, bool startThereNextTime) {
        form1.SetSessionClick(static_cast<std::size_t>(session));
        rememberStart(startThereNextTime ? session : 0);
    });
    keyerWindow.setStopHook([this] { form1.Stop1Click(); });
    keyerWindow.setSaveAsSoundHook([this] { saveAsSound(); });
    wireSendingWindow();
}

// The sending window keys nothing to the radio: it only draws its practice as the main window's
// sends would, and its checks go to the copy checks' store.
void MarlekWindows::wireSendingWindow() {
    sendingWindow.setPracticeTextProvider(
        [this](sending::TextSource source) { return sendingPractice(source); });
    sendingWindow.setCheckStore([this](const copycheck::SendingCheck& check) {
        copyCheckWindow.recordSendingCheck(check);
    });
    auto* open = form1.findChild<QAction*>(QStringLiteral("Sending1"));
    QObject::connect(open, &QAction::triggered, &sendingWindow, [this] {
        sendingWindow.show();
        sendingWindow.raise();
        sendingWindow.activateWindow();
    });
    // Its Stop is the program's, which accounts for the practice sent; the program's Stop, from
    // the menu or Esc in any window, ends the learner's sidetone as well.
    sendingWindow.setStopHook([this] { form1.Stop1Click(); });
    auto* stop = form1.findChild<QAction*>(QStringLiteral("Stop1"));
    QObject::connect(stop, &QAction::triggered, &sendingWindow, &TSendingWindow::endSidetone);
}

// Groups or field 3's text as a send of that field would key them; the drill from the lesson
// session checked now, or field 1's characters when none is.
std::u16string MarlekWindows::sendingPractice(sending::TextSource source) const {
    const std::uint64_t seed = practice::RandomDraw::seedFromClock();
    if (source == sending::TextSource::KochDrill) {
        constexpr int kDrillGroups = 5;
        const int session = form1.currentSession();
        practice::RandomDraw draw(seed);
        if (session <= 0)
            return sending::kochDrill(form1.characterSet(1).toStdU16String(), u"", kDrillGroups,
                                      draw);
        const practice::LessonSession& lesson =
            practice::lessonSessions()[static_cast<std::size_t>(session - 1)];
        return sending::kochDrill(lesson.learnt, lesson.added, kDrillGroups, draw);
    }
    const int field = static_cast<int>(source) + 1;
    return sending::practiceFromSymbols(form1.composedPractice(field, seed));
}

MarlekWindows::~MarlekWindows() {
    transceiverWindow.switchBackBeforeExit();
    if (startSession_ > 0)
        rememberStart(startSession_);
}

void MarlekWindows::startWhereTheLearnerAsked() {
    transceiverWindow.restoreRadioChoice();
    const std::unique_ptr<QSettings> settings = programSettings();
    const std::optional<StartPoint> point = settings ? readStartPoint(*settings) : std::nullopt;
    if (!point)
        return;
    startSession_ = point->session;
    form1.SetSessionClick(static_cast<std::size_t>(point->session));
    form1.setGroupCount(1, point->count1);
    form1.setGroupCount(2, point->count2);
}

// The counts kept are those of the moment: on leaving, the ones last used.
void MarlekWindows::rememberStart(int session) {
    startSession_ = session;
    std::optional<StartPoint> point;
    if (session > 0)
        point = StartPoint{session, form1.groupCount(1), form1.groupCount(2)};
    if (const std::unique_ptr<QSettings> settings = programSettings())
        writeStartPoint(*settings, point);
}

// Practice as a file: field 3's text, or groups of field 1 or 2 composed as their send would
// compose them, rendered with the keyer's settings of the moment.
void MarlekWindows::saveAsSound() {
    const QStringList sources{QStringLiteral("Groups of field 1"),
                              QStringLiteral("Groups of field 2"),
                              QStringLiteral("Text of field 3")};
    bool chosen = false;
    const QString source =
        QInputDialog::getItem(&keyerWindow, QStringLiteral("Save as sound"),
                              QStringLiteral("Practice to save:"), sources, 0, false, &chosen);
    if (!chosen)
        return;
    const int field = static_cast<int>(sources.indexOf(source)) + 1;
    const std::vector<std::uint8_t> symbols =
        form1.composedPractice(field, practice::RandomDraw::seedFromClock());
    audiofile::saveAsSound(&keyerWindow, symbols, TKeyerWindow::keyerSettings());
}

// The radio dialog edits the transceiver window's radio settings; they apply from the next
// Connect on.
void MarlekWindows::openRadioDialog() {
    TRadioDialog dialog(&form1);
    const std::optional<transceiver::HamlibModel> model = transceiverWindow.chosenHamlibModel();
    dialog.setModel(model, model ? transceiver::defaultSerialRate(model->id) : 0);
    dialog.setSettings(transceiverWindow.radioSettings());
    if (dialog.exec() == QDialog::Accepted)
        transceiverWindow.setRadioSettings(dialog.settings());
}
