/*
 * Carries out the practice commands: it composes groups or free text from the controls, sends them
 * to the keyer or to a radio hook, and empties the buffers into the monitor. A send runs
 * beginSend, then puts its symbols, then calls handOn, which enters it in ledger_, extends the
 * keying sign and tells the hooks. beginSend settles radioTakes_ for the rest of that send. stop()
 * uses the ledger to work out how much practice was never keyed.
 */
#include "practice/PracticeDesk.h"

#include "keyer/brenoxex.h"
#include "practice/BufferMonitor.h"
#include "practice/CountText.h"
#include "practice/FreeText.h"
#include "practice/GroupComposer.h"
#include "practice/KeyingSign.h"
#include "practice/KeyingTime.h"
#include "practice/LessonSessions.h"
#include "widgets/DialogTitle.h"
#include "widgets/TextControls.h"

#include <QAction>
#include <QCheckBox>
#include <QInputDialog>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSpinBox>

namespace practice {
namespace {

constexpr int kDelimiterMaxLength = 255;
// What the keyer's transmit buffer holds; a send never puts more.
constexpr std::size_t kKeyerCapacity = std::size_t{1} << 20;

bool putSymbol(std::uint8_t symbol) { return _BrenoxPutSymToTxBuffer(symbol) == 1; }

// Puts `text` symbol by symbol until the keyer refuses one; returns how many it took.
std::size_t putText(std::u16string_view text) {
    std::size_t taken = 0;
    while (taken < text.size() && putSymbol(symbolOf(text[taken])))
        ++taken;
    return taken;
}

// The practice inside a send: without the opener in front and the end sign behind.
std::u16string_view withoutFrame(std::u16string_view text, std::u16string_view opener,
                                 std::u16string_view end) {
    if (text.starts_with(opener))
        text.remove_prefix(opener.size());
    if (text.ends_with(end))
        text.remove_suffix(end.size());
    return text;
}

// The input box: the current delimiter offered selected; cancelling keeps it.
QString askDelimiter(QWidget* parent, const QString& current) {
    QInputDialog box(parent);
    box.setWindowTitle(QStringLiteral("select delimiter"));
    box.setLabelText(QStringLiteral("Enter:"));
    box.setTextValue(current);
    // The line edit is the dialog's own child, found by type, so the length limit and selection
    // apply only if it exists.
    if (auto* field = box.findChild<QLineEdit*>()) {
        field->setMaxLength(kDelimiterMaxLength);
        field->selectAll();
        fitTitle(box, *field);
    }
    return box.exec() == QDialog::Accepted ? box.textValue() : current;
}

} // namespace

PracticeDesk::PracticeDesk(PracticeControls controls,
                           std::function<void(const QString&)> showStatus)
    : controls_(std::move(controls)), showStatus_(std::move(showStatus)),
      sign_(new KeyingSign(*controls_.statusBar)),
      seedSource_([] { return RandomDraw::seedFromClock(); }) {
    // Needs a menu item for each session, in session order: row 0 is session 1, as setSession and
    // currentSession also assume.
    for (std::size_t row = 0; row < kSessionCount; ++row)
        controls_.sessionItems.at(static_cast<qsizetype>(row))
            ->setStatusTip(toQString(lessonSessions()[row].hint));
}

void PracticeDesk::setHooks(PracticeHooks hooks) { hooks_ = std::move(hooks); }

void PracticeDesk::setSeedSource(std::function<std::uint64_t()> seedSource) {
    seedSource_ = std::move(seedSource);
}

PracticeDesk::GroupOrder PracticeDesk::groupOrder(int field) const {
    const QSpinBox& count = field == 1 ? *controls_.count1 : *controls_.count2;
    const QLineEdit& set = field == 1 ? *controls_.set1 : *controls_.set2;
    // The count comes from the text shown; an emptied field reads as 0, which composing treats as
    // one group.
    return {readCount(toU16(count.cleanText())), toU16(set.text()), groupSeparator()};
}

template <class Put>
std::uint64_t PracticeDesk::composeGroupsOf(const GroupOrder& order, std::uint64_t seed,
                                            Put&& put) const {
    RandomDraw draw(seed);
    const std::vector<double> weights =
        hooks_.drawWeights ? hooks_.drawWeights(order.characters) : std::vector<double>();
    // No weights means a uniform draw. Otherwise there must be one weight per position of the set,
    // or composeGroups throws std::invalid_argument.
    if (weights.empty())
        return composeGroups(order.count, order.characters, order.separator, draw, put);
    return composeGroups(order.count, order.characters, order.separator, weights, draw, put);
}

std::vector<std::uint8_t> PracticeDesk::composedGroups(int field, std::uint64_t seed) const {
    std::vector<std::uint8_t> symbols;
    composeGroupsOf(groupOrder(field), seed, [&symbols](std::uint8_t symbol) {
        // Refusing a symbol ends the composing, so a huge count gives at most 1048576 symbols.
        if (symbols.size() >= kKeyerCapacity)
            return false;
        symbols.push_back(symbol);
        return true;
    });
    return symbols;
}

std::vector<std::uint8_t> PracticeDesk::composedFreeText() const {
    const std::u16string text =
        frameFreeText(memoText(*controls_.freeText), controls_.withOpener->isChecked(),
                      controls_.withEnd->isChecked());
    std::vector<std::uint8_t> symbols;
    for (char16_t unit : std::u16string_view(text).substr(0, kKeyerCapacity))
        symbols.push_back(symbolOf(unit));
    return symbols;
}

void PracticeDesk::beginSend() {
    radioTakes_ = false;
    if (hooks_.beforeSend)
        hooks_.beforeSend();
    // Asked after beforeSend, so that whatever the hook changed counts. Both hooks must be set,
    // since handOn calls keyByRadio without checking it again.
    radioTakes_ = hooks_.radioKeys && hooks_.keyByRadio && hooks_.radioKeys();
    // Sends queued behind a busy keyer share the ledger; with an idle keyer it starts afresh.
    if (!_BrenoxKeyerBusy())
        ledger_.clear();
}

void PracticeDesk::sendGroups(int field) {
    beginSend();
    const GroupOrder order = groupOrder(field);
    std::u16string put;
    const std::uint64_t taken =
        composeGroupsOf(order, seedSource_(), [this, &put](std::uint8_t symbol) {
            // For the radio the symbols are only gathered, up to the same capacity. Otherwise a
            // symbol joins `put` only after the keyer took it, so `put` holds exactly what was
            // accepted.
            if (radioTakes_ ? put.size() >= kKeyerCapacity : !putSymbol(symbol))
                return false;
            put.push_back(symbol);
            return true;
        });
    // Three groups with a single space between them plan 7 + 15 + 2 + 2 = 26 symbols; if 20 are
    // taken, the status reports 6 refused. An empty set plans 0 and takes 0, so nothing is shown
    // or handed on.
    const std::uint64_t planned =
        groupSendLength(order.count, order.characters, order.separator.size());
    if (taken < planned)
        showStatus_(toQString(symbolsTransferred(taken) + refusedNote(planned - taken)));
    if (taken > 0)
        handOn(field, put, kGroupOpener, kGroupEnd, order.characters, taken < planned);
}

void PracticeDesk::sendFreeText() {
    beginSend();
    QPlainTextEdit& memo = *controls_.freeText;
    const bool withOpener = controls_.withOpener->isChecked();
    const bool withEnd = controls_.withEnd->isChecked();
    if (withOpener || withEnd)
        setMemoText(memo, frameFreeText(memoText(memo), withOpener, withEnd));
    // Read back after the framing, so that what is sent is what the memo shows.
    const std::u16string text = memoText(memo);
    const std::size_t taken = radioTakes_ ? std::min(text.size(), kKeyerCapacity) : putText(text);
    // A view into `text`, which must therefore outlive the handOn call.
    const std::u16string_view put = std::u16string_view(text).substr(0, taken);
    showStatus_(
        toQString(transferStatus(taken, countLines(put)) + refusedNote(text.size() - taken)));
    handOn(3, put, kFreeTextOpener, kFreeTextEnd, {}, taken < text.size());
}

void PracticeDesk::handOn(int field, std::u16string_view put, std::u16string_view opener,
                          std::u16string_view end, std::u16string characterSet, bool cutShort) {
    const std::u16string_view practice = withoutFrame(put, opener, end);
    // `practice` is a view into `put`, so the pointer difference is its offset: in "\rvvv * abcde
    // +" it starts at 7 and is 5 long, out of 14 symbols.
    ledger_.add(put.size(), static_cast<std::uint64_t>(practice.data() - put.data()),
                practice.size());
    const double seconds =
        keyingSeconds(put, _BrenoxGetKeyerValue("wpm"), _BrenoxGetKeyerValue("effective_wpm"));
    if (radioTakes_)
        hooks_.keyByRadio(put, seconds);
    sign_->added(seconds);
    // The hook gets its own copy of the practice, because the view ends with the caller's text.
    if (hooks_.sent)
        hooks_.sent({field, std::u16string(practice), std::move(characterSet), cutShort});
}

void PracticeDesk::stop() {
    // What still waits was never keyed; a symbol still sounding ends early.
    std::uint64_t unkeyed = 0;
    while (_BrenoxGetSymFromTxBuffer() != -1)
        ++unkeyed;
    // The symbol cut short counts as unkeyed as well.
    if (_BrenoxStop() == 1)
        ++unkeyed;
    // `unkeyed` includes openers and end signs; the ledger knows where each practice lies and must
    // be asked before it is cleared.
    const std::uint64_t unkeyedPractice = ledger_.unkeyedPractice(unkeyed);
    ledger_.clear();
    sign_->stopped();
    if (hooks_.stopped)
        hooks_.stopped(unkeyedPractice);
}

void PracticeDesk::clearFreeText() { controls_.freeText->clear(); }

void PracticeDesk::clearSessionChecks() {
    for (QAction* item : controls_.sessionItems)
        item->setChecked(false);
}

void PracticeDesk::setSession(std::size_t session) {
    // Sessions count from 1. For 0 or a number above 11, at() throws before any control has
    // changed.
    const LessonSession& lesson = lessonSessions().at(session - 1);
    clearSessionChecks();
    controls_.sessionItems.at(static_cast<qsizetype>(session - 1))->setChecked(true);
    controls_.set1->setText(toQString(lesson.learnt));
    controls_.set2->setText(toQString(lesson.added));
}

int PracticeDesk::currentSession() const {
    for (qsizetype row = 0; row < controls_.sessionItems.size(); ++row)
        if (controls_.sessionItems[row]->isChecked())
            return static_cast<int>(row + 1);
    // No item is checked, so no session is set.
    return 0;
}

void PracticeDesk::toggleDelimiter(QWidget* dialogParent) {
    QAction& item = *controls_.delimiterItem;
    if (item.isChecked()) {
        item.setChecked(false);
        item.setText(QStringLiteral("Delimiter"));
        return;
    }
    // delimiter_ survives switching off, so the box offers the last one again. Cancelling the box
    // still switches the delimiter on, with that text.
    delimiter_ = askDelimiter(dialogParent, delimiter_);
    item.setChecked(true);
    item.setText(QStringLiteral("Delimiter = ") + delimiter_);
}

std::u16string PracticeDesk::groupSeparator() const {
    // Qualified, because the member function of the same name hides the free one.
    return practice::groupSeparator(controls_.delimiterItem->isChecked(), toU16(delimiter_));
}

void PracticeDesk::readTransmitBuffer() {
    // Collected first and shown once: the buffer may hold a million symbols.
    std::u16string taken;
    int symbol = 0;
    do {
        symbol = _BrenoxGetSymFromTxBuffer();
        // The closing -1 passes through here too and adds nothing, so the status ends as "txsym =
        // -1".
        taken += monitorText(symbol);
    } while (symbol != -1);
    appendMemoText(*controls_.monitor, taken);
    showStatus_(QStringLiteral("txsym = %1").arg(symbol));
}

void PracticeDesk::readReceiveBuffer() {
    // Takes a single symbol per call, unlike the transmit buffer, which is read until empty.
    appendMemoText(*controls_.monitor, monitorText(_BrenoxGetSymFromRxBuffer()));
}

} // namespace practice
