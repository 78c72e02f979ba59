#include "keyer/Renderer.h"

#include "keyer/MorseTable.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace brenoxex {

MorseRenderer::MorseRenderer(int sampleRate) : sampleRate_(sampleRate) {}

std::uint64_t MorseRenderer::Edge::first() const {
    return static_cast<std::uint64_t>(std::ceil(static_cast<double>(on) - width / 2));
}

std::uint64_t MorseRenderer::Edge::last() const {
    return static_cast<std::uint64_t>(std::floor(static_cast<double>(off) + width / 2));
}

std::uint64_t MorseRenderer::toSample(double seconds) const {
    return origin_ + static_cast<std::uint64_t>(std::llround(seconds * sampleRate_));
}

namespace {

double riseSamples(const KeyerSettings& settings, int sampleRate) {
    return std::max(1.0, std::round(settings.riseMs * sampleRate / 1000));
}

} // namespace

std::uint64_t MorseRenderer::lead(const KeyerSettings& settings) const {
    return static_cast<std::uint64_t>(std::ceil(riseSamples(settings, sampleRate_) / 2));
}

std::uint64_t MorseRenderer::nextSymbolDue(const KeyerSettings& settings) const {
    const std::uint64_t ahead = lead(settings);
    return end_ > ahead ? end_ - ahead : 0;
}

bool MorseRenderer::append(std::uint8_t symbol, const KeyerSettings& settings) {
    const morse::Kind kind = morse::kindOf(symbol);
    if (kind != morse::Kind::Keyed && kind != morse::Kind::WordSpace)
        return false;
    if (rendered_ + lead(settings) > end_) {
        // Too late to follow on: a new keying, whose first edge starts with the next sample.
        origin_ = std::max(end_, rendered_ + lead(settings));
        timeline_ = Timeline{};
    }
    const std::optional<PlacedSymbol> placed = timeline_.place(symbol, settings);
    const double rise = riseSamples(settings, sampleRate_);
    const double unit = std::round(spacingOf(settings).unit * sampleRate_);
    const double toneStep = 2 * std::numbers::pi * settings.toneHz / sampleRate_;
    last_.first = toSample(placed->start);
    last_.soundEnd = last_.first;
    for (std::size_t i = 0; i < placed->count; ++i) {
        const std::uint64_t on = toSample(placed->marks[i].start);
        const std::uint64_t off = toSample(placed->marks[i].end);
        // Edges never overlap: at 80 WPM a dot is as long as the longest edge.
        const double width = std::min({rise, unit, static_cast<double>(off - on)});
        Edge mark{on, off, width, toneStep, 0, 0, shapeFor(width)};
        mark.firstSample = mark.first();
        mark.lastSample = mark.last();
        marks_.push_back(std::move(mark));
        if (i == 0)
            last_.first = marks_.back().first();
        last_.soundEnd = marks_.back().last() + 1;
        soundEnd_ = last_.soundEnd;
    }
    end_ = toSample(placed->end);
    last_.end = end_;
    return true;
}

// Raised-cosine edges centred on the boundaries. Widths are whole samples, so the edge's samples
// lie at the same fractions of the width on every edge of that width.
std::shared_ptr<const MorseRenderer::EdgeShape> MorseRenderer::shapeFor(double width) {
    for (const auto& shape : shapes_)
        if (shape->width == width)
            return shape;
    auto shape = std::make_shared<EdgeShape>();
    shape->width = width;
    const double half = width / 2;
    // The rise: from the first sample at or after on − half to the last before on + half.
    const double riseFrom = std::ceil(-half);
    const auto riseCount = static_cast<std::size_t>(std::ceil(half - riseFrom));
    for (std::size_t k = 0; k < riseCount; ++k)
        shape->rise.push_back(
            0.5 -
            0.5 * std::cos(std::numbers::pi * (static_cast<double>(k) + riseFrom + half) / width));
    // The fall: from the first sample after off − half to the last at or before off + half.
    const double fallFrom = std::floor(-half) + 1;
    const auto fallCount = static_cast<std::size_t>(std::floor(half) - std::floor(-half));
    for (std::size_t k = 0; k < fallCount; ++k)
        shape->fall.push_back(
            0.5 +
            0.5 * std::cos(std::numbers::pi * (static_cast<double>(k) + fallFrom + half) / width));
    shape->fallStart = fallFrom;
    // Settings change rarely; a handful of widths covers a live session's recent marks.
    constexpr std::size_t kKeptShapes = 8;
    if (shapes_.size() == kKeptShapes)
        shapes_.erase(shapes_.begin());
    shapes_.push_back(shape);
    return shape;
}

// Samples `from` … of one mark, all within its sound. The tone starts at phase zero with the rise;
// it comes from the sine's own recurrence (one multiply-add a sample), started afresh from exact
// values on every call, so its error stays far below a 24-bit step.
void MorseRenderer::renderMark(const Edge& mark, std::uint64_t from, std::span<float> out) {
    const EdgeShape& shape = *mark.shape;
    const double twoCos = 2 * std::cos(mark.toneStep);
    const auto k0 = static_cast<double>(from - mark.firstSample);
    double previous = std::sin(mark.toneStep * (k0 - 1));
    double current = std::sin(mark.toneStep * k0);
    auto advance = [&] {
        const double next = twoCos * current - previous;
        previous = current;
        current = next;
    };
    const std::uint64_t riseEnd = mark.firstSample + shape.rise.size();
    const auto fallFirst =
        static_cast<std::uint64_t>(static_cast<double>(mark.off) + shape.fallStart);
    const std::size_t size = out.size();
    std::size_t i = 0;
    for (; i < size && from + i < riseEnd; ++i, advance())
        out[i] = static_cast<float>(shape.rise[from + i - mark.firstSample] * current);
    const std::size_t steadyEnd =
        fallFirst > from ? std::min<std::uint64_t>(size, fallFirst - from) : 0;
    for (; i < steadyEnd; ++i, advance())
        out[i] = static_cast<float>(current);
    for (; i < size; ++i, advance())
        out[i] = static_cast<float>(shape.fall[from + i - fallFirst] * current);
}

void MorseRenderer::render(std::span<float> out) {
    std::size_t done = 0;
    while (done < out.size()) {
        const std::uint64_t n = rendered_ + done;
        while (!marks_.empty() && marks_.front().lastSample < n)
            marks_.pop_front();
        const std::size_t left = out.size() - done;
        if (marks_.empty()) {
            std::fill(out.begin() + static_cast<std::ptrdiff_t>(done), out.end(), 0.0f);
            break;
        }
        const Edge& mark = marks_.front();
        if (n < mark.firstSample) {
            const auto silent =
                static_cast<std::size_t>(std::min<std::uint64_t>(left, mark.firstSample - n));
            std::fill_n(out.begin() + static_cast<std::ptrdiff_t>(done), silent, 0.0f);
            done += silent;
            continue;
        }
        const auto sounding =
            static_cast<std::size_t>(std::min<std::uint64_t>(left, mark.lastSample - n + 1));
        renderMark(mark, n, out.subspan(done, sounding));
        done += sounding;
    }
    rendered_ += out.size();
    while (!marks_.empty() && marks_.front().lastSample < rendered_)
        marks_.pop_front();
}

bool MorseRenderer::rewindTo(std::uint64_t sample) {
    if (sample > rendered_ || sample < soundEnd_)
        return false;
    rendered_ = sample;
    return true;
}

std::uint64_t MorseRenderer::stopAtNextBoundary() {
    std::uint64_t end = rendered_;
    if (!marks_.empty() && marks_.front().first() < rendered_) {
        marks_.resize(1); // already rising: let it fall where it was to
        end = std::max(end, marks_.front().last() + 1);
    } else {
        marks_.clear();
    }
    soundEnd_ = marks_.empty() ? std::min(soundEnd_, rendered_) : marks_.front().last() + 1;
    origin_ = end;
    end_ = end;
    timeline_ = Timeline{};
    return end;
}

} // namespace brenoxex
