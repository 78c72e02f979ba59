// Times "Words to 3" in its worst case (no acceptable word: 1000 attempts of 1000 draws) and the
// loading of a 100,000-line word list into the store, each beside a naive way of doing the same.
#include "bench/support/MedianTime.h"
#include "bench/support/ProcessMemory.h"
#include "practice/RandomDraw.h"
#include "selection/SelectionWindow.h"
#include "selection/WordList.h"
#include "selection/WordPractice.h"
#include "selection/tests/support/NoPracticeFields.h"
#include "tests/support/TestApplication.h"
#include "ui_SelectionWindow.h"
#include "widgets/TextControls.h"

#include <QCoreApplication>
#include <QFile>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace {

constexpr std::size_t kStoreLines = 100000;

// A word list of `count` lines of 3 to 15 letters, some capitalised, about 10 bytes a line.
std::string syntheticWordList(std::size_t count) {
    // The fixed seed gives the same list on each run, so figures from different runs can be
    // compared.
    practice::RandomDraw random(42);
    std::string text;
    for (std::size_t line = 0; line < count; ++line) {
        const std::size_t length = 3 + random.below(13);
        for (std::size_t i = 0; i < length; ++i) {
            const char letter = static_cast<char>('a' + random.below(26));
            // Only a line's first letter can become a capital, in about one line of three: 'a' is
            // 97, and 97 - 32 = 65 is 'A'. The second draw is made for i == 0 alone, because &&
            // stops before it for the other letters.
            text += i == 0 && random.below(3) == 0 ? static_cast<char>(letter - 32) : letter;
        }
        text += '\n';
    }
    return text;
}

// The draw as a straightforward translation does it: every draw copies the line, lowers it and
// looks each character up in the selected set.
std::u16string naiveDrawWords(const std::vector<std::u16string>& lines,
                              std::u16string_view selected, std::uint32_t wanted,
                              std::u16string_view separator, practice::RandomDraw& random) {
    std::u16string result;
    std::uint32_t taken = 0;
    // The exit test stands at the bottom, so at least one attempt is made even when `wanted` is 0.
    for (int attempt = 1;; ++attempt) {
        std::u16string word;
        bool found = false;
        for (int drawn = 0; drawn < selection::kMaxDrawsPerAttempt && !found; ++drawn) {
            // Draws from index 1 to the last line; the line at index 0 is left out. The list must
            // hold at least two lines, or there is no range to draw from.
            const std::size_t index = 1 + random.below(lines.size() - 1);
            word = lines[index];
            for (char16_t& unit : word)
                if (unit >= u'A' && unit <= u'Z')
                    unit += u'a' - u'A';
            // all_of holds for an empty range, so an empty line would count as an acceptable word.
            found = std::all_of(word.begin(), word.end(), [&](char16_t unit) {
                return selected.find(unit) != std::u16string_view::npos;
            });
        }
        // After an attempt without success `word` still holds the last rejected line, so `found`
        // decides and not whether `word` is empty.
        if (found) {
            if (taken > 0)
                result += separator;
            result += word;
            ++taken;
        }
        // Successful attempts count towards the limit too, so the result can hold fewer words than
        // wanted, or none.
        if (taken >= wanted || attempt >= selection::kMaxAttempts)
            break;
    }
    return result;
}

// Times both draws over the same lines. The views in `lines` point into `storeText`, which must
// stay alive and unchanged until the function returns.
void benchDraw(const std::u16string& storeText) {
    const std::vector<std::u16string_view> lines = selection::splitStoreLines(storeText);
    // The baseline takes owned strings; they are made here, outside the timed part, so that it
    // pays just for the copies it makes per draw.
    const std::vector<std::u16string> copies(lines.begin(), lines.end());
    // No line is made of signs alone.
    const std::u16string_view selected = u"=?/";
    // Adding up the result sizes keeps the calls from being optimised away, and checks the
    // premise: the sum stays 0 as long as no draw finds a word.
    std::size_t sink = 0;
    const double fast = medianMs([&] {
        // Seeded anew inside the timed work, so that each of the five runs, and the baseline with
        // the same seed, starts from the same random sequence.
        practice::RandomDraw random(1);
        sink += selection::drawWords(lines, selected, 10, u" ", random).size();
    });
    const double naive = medianMs([&] {
        practice::RandomDraw random(1);
        sink += naiveDrawWords(copies, selected, 10, u" ", random).size();
    });
    std::printf("Words to 3, worst case (%zu lines, 1,000,000 draws, none acceptable)\n",
                lines.size());
    std::printf("  draw:           %8.1f ms   (goal < 100 ms)\n", fast);
    std::printf("  naive baseline: %8.1f ms   ratio naive/draw %.1fx\n", naive, naive / fast);
    if (sink != 0)
        std::printf("  (unexpected words found: %zu)\n", sink);
}

// Measures what a draw pays before it starts: copying the text out of the control and splitting
// it. The window must already hold the list.
void benchStoreRead(TFormSelection& window) {
    std::size_t count = 0;
    const double read = medianMs([&] {
        const std::u16string text = memoText(*FORM_CONTROL(window, TFormSelection, MemoWords));
        // The lines are views into the local `text`, so nothing but their number may leave the
        // lambda.
        count = selection::splitStoreLines(text).size();
    });
    std::printf("  reading the store's %zu lines for a draw: %.1f ms\n", count, read);
}

void benchLoad(const QString& path, std::size_t bytes) {
    std::printf("Loading %s (%zu bytes) into the store\n", qPrintable(path), bytes);
    {
        // Declared before the window and so destroyed after it, as the window is built on it.
        NoPracticeFields noFields;
        TFormSelection window(noFields);
        // All five runs load into the same window, so from the second run on the store is no
        // longer fresh.
        const double load = medianMs([&] { window.loadWordList(path); });
        std::printf("  loadWordList:   %8.1f ms   (goal < 300 ms)\n", load);
        // Repeats the file reading, decoding and splitting without the control, and also joins the
        // lines and converts them to a QString. The result is dropped, as just the time counts.
        const double own = medianMs([&] {
            QFile file(path);
            if (!file.open(QIODevice::ReadOnly))
                return;
            const QByteArray bytes = file.readAll();
            const std::u16string text = selection::decodeWordList(
                std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
            (void)toQString(selection::joinStoreLines(selection::splitStoreLines(text), u"\n"));
        });
        std::printf("    of which reading, decoding and splitting: %.1f ms (the rest is the text "
                    "control building its lines)\n",
                    own);

        window.All1Click(); // a tall window: the store shows below the buttons
        window.show();
        QCoreApplication::processEvents();
        QPlainTextEdit& store = *FORM_CONTROL(window, TFormSelection, MemoWords);
        // grab() renders the window into a pixmap before it returns, so the whole cost of painting
        // falls within the timed call.
        const double paint = medianMs([&] { (void)window.grab(); });
        const double scroll = medianMs([&] {
            QScrollBar& bar = *store.verticalScrollBar();
            // Jumps to the other end on each run, so no run repeats the position of the one
            // before. Starting from 0, five runs go to the maximum, 0, maximum, 0, maximum.
            bar.setValue(bar.value() == bar.maximum() ? 0 : bar.maximum());
            (void)window.grab();
        });
        const double type = medianMs([&] {
            QKeyEvent press(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
            // sendEvent delivers at once and does not take ownership, so the event can live on the
            // stack; a posted event would have to be on the heap and would wait for the event
            // loop.
            QCoreApplication::sendEvent(&store, &press);
            (void)window.grab();
        });
        const double resize = medianMs([&] {
            // Asks for 40 pixels more each time, 200 in each direction after five runs, because a
            // resize to the present size would leave nothing to lay out.
            window.resize(window.width() + 40, window.height() + 40);
            QCoreApplication::processEvents();
            (void)window.grab();
        });
        std::printf("  afterwards: paint %.1f ms, scroll to the other end %.1f ms, type a key "
                    "%.1f ms, resize %.1f ms\n",
                    paint, scroll, type, resize);
        benchStoreRead(window);
    }
    {
        // Naive: one appended paragraph per line read.
        NoPracticeFields noFields;
        TFormSelection window(noFields);
        // The 1 at the end asks for a single run; medianMs then returns times[1 / 2], which is
        // times[0], the one figure taken.
        const double naive = medianMs(
            [&] {
                QFile file(path);
                if (!file.open(QIODevice::ReadOnly))
                    return;
                QTextStream in(&file);
                FORM_CONTROL(window, TFormSelection, MemoWords)->clear();
                for (QString line; in.readLineInto(&line);)
                    FORM_CONTROL(window, TFormSelection, MemoWords)->appendPlainText(line);
            },
            1);
        std::printf("  naive baseline (appendPlainText per line): %.1f ms\n", naive);
    }
}

// The longest pause of the event loop while `work` runs: a 5 ms timer notes the gaps between its
// ticks (a pause with no turn of the loop at all counts in full).
double longestPauseMs(const std::function<void()>& work) {
    // The ticks come just when `work` lets events be handled. With ticks at 5 and 10 ms and a
    // return at 90 ms, the gaps are 5, 5 and 80, and the result is 80. Even a loop that is never
    // held gives about 5, the timer's own interval.
    QTimer tick;
    auto last = std::chrono::steady_clock::now();
    double longest = 0;
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const auto now = std::chrono::steady_clock::now();
        longest = std::max(longest, std::chrono::duration<double, std::milli>(now - last).count());
        last = now;
    });
    tick.start(5);
    // Set again after the timer has started, so that setting it up is not counted as part of the
    // first gap.
    last = std::chrono::steady_clock::now();
    work();
    // The stretch from the last tick to the end of `work` has no tick to note it, so it is
    // compared here.
    const auto now = std::chrono::steady_clock::now();
    return std::max(longest, std::chrono::duration<double, std::milli>(now - last).count());
}

// 2,000,000 lines: the window's longest pause and the memory, the window's load beside
// setPlainText of the whole file on the GUI thread (the earlier way). The peak is the process's
// high-water mark, so the window's load runs first.
void benchLongList(const QString& folder) {
    const QString path = folder + QStringLiteral("/long.txt");
    const std::string list = syntheticWordList(2000000);
    {
        // The block destroys the QFile, which flushes and closes it, before the window opens the
        // same path.
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) ||
            file.write(list.data(), static_cast<qint64>(list.size())) !=
                static_cast<qint64>(list.size()))
            return;
    }
    const double fileMb = static_cast<double>(list.size()) / (1024 * 1024);
    std::printf("Loading 2,000,000 lines (%.1f MB)\n", fileMb);
    NoPracticeFields noFields;
    TFormSelection window(noFields);
    window.show();
    QCoreApplication::processEvents();
    // Taken with the list in memory and the window shown, so that neither counts as a cost of
    // loading. The figure below is the rise of the high-water mark above this value; use that
    // stays under the mark does not show.
    const double base = peakResidentMb();
    auto start = std::chrono::steady_clock::now();
    const double pause = longestPauseMs([&] { window.loadWordList(path); });
    const double total =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    // Must be read before the second window loads, as the mark does not fall again and would then
    // include that load.
    const double peak = peakResidentMb() - base;
    std::printf("  loadWordList:  longest pause %7.1f ms (goal < 200), total %7.0f ms, peak +%.0f "
                "MB = %.1fx the file\n",
                pause, total, peak, peak / fileMb);
    // A second window, so that setPlainText starts from an untouched store. The first one still
    // holds its list, which is why no memory figure is given for this load.
    NoPracticeFields naiveFields;
    TFormSelection naiveWindow(naiveFields);
    naiveWindow.show();
    start = std::chrono::steady_clock::now();
    const double naivePause = longestPauseMs([&] {
        QFile file(path);
        if (file.open(QIODevice::ReadOnly))
            FORM_CONTROL(naiveWindow, TFormSelection, MemoWords)
                ->setPlainText(QString::fromUtf8(file.readAll()));
    });
    const double naiveTotal =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    std::printf("  setPlainText on the GUI thread: longest pause %7.1f ms, total %7.0f ms; "
                "ratio of pauses %.1fx\n",
                naivePause, naiveTotal, naivePause / pause);
}

} // namespace

int main(int argc, char** argv) {
    TestApplication application(argc, argv);
    QTemporaryDir dir;
    const QString synthetic = dir.filePath(QStringLiteral("words.txt"));
    const std::string list = syntheticWordList(kStoreLines);
    {
        QFile file(synthetic);
        if (!file.open(QIODevice::WriteOnly) ||
            file.write(list.data(), static_cast<qint64>(list.size())) !=
                static_cast<qint64>(list.size())) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(synthetic));
            return 1;
        }
    }
    // Runs before the other measurements, since their memory use would raise the high-water mark
    // it starts from.
    benchLongList(dir.path());
    // The decoded text is a temporary that lives until the call returns, long enough for the views
    // benchDraw takes into it.
    benchDraw(selection::decodeWordList(list));
    benchLoad(synthetic, list.size());
    // An optional argument names a word list to measure in the same way; if it cannot be opened,
    // it is skipped and the exit code stays 0.
    if (argc > 1) {
        QFile given(QString::fromLocal8Bit(argv[1]));
        if (given.open(QIODevice::ReadOnly)) {
            const QByteArray bytes = given.readAll();
            benchDraw(selection::decodeWordList(std::string_view(bytes.constData(), bytes.size())));
            benchLoad(given.fileName(), static_cast<std::size_t>(bytes.size()));
        }
    }
    return 0;
}
