#include "app/MarlekWindows.h"

#include "audiofile/SaveAsSound.h"
#include "keyer/brenoxex.h"
#include "practice/PracticeDesk.h"
#include "practice/RandomDraw.h"

#include <QInputDialog>

MarlekWindows::MarlekWindows(std::unique_ptr<volume::VolumeBackend> volume,
                             TTransceiverWindow::PortEnumerator listPorts, const UserFiles& files)
    : form1(std::move(volume)), formSelection(form1),
      transceiverWindow(nullptr, std::move(listPorts)), keyerWindow(files.keyerSettings),
      copyCheckWindow(nullptr, files.copyStatistics) {
    form1.connectPeers({&formSelection, &transceiverWindow, &keyerWindow, &copyCheckWindow});
    form1.setSendHooks({
        [this] { transceiverWindow.preSendSwitch(); },
        [this](const practice::SentPractice& sent) {
            copyCheckWindow.recordSend(sent.field, sent.text, sent.characterSet,
                                       form1.currentSession());
        },
        [this](std::u16string_view set) {
            return copyCheckWindow.drillOn() ? copyCheckWindow.drillWeights(set)
                                             : std::vector<double>();
        },
        [this] { transceiverWindow.keyingStopped(); },
    });
    copyCheckWindow.setKeyerSpeedsReader([] {
        return copycheck::KeyerSpeeds{_BrenoxGetKeyerValue("wpm"),
                                      _BrenoxGetKeyerValue("effective_wpm")};
    });
    copyCheckWindow.setNextSessionHandler(
        [this](int session) { form1.SetSessionClick(static_cast<std::size_t>(session)); });
    keyerWindow.setStopHook([this] { form1.Stop1Click(); });
    keyerWindow.setSaveAsSoundHook([this] { saveAsSound(); });
}

MarlekWindows::~MarlekWindows() { transceiverWindow.switchBackBeforeExit(); }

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
