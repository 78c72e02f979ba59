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
        marks_.push_back({on, off, width, toneStep});
        if (i == 0)
            last_.first = marks_.back().first();
        last_.soundEnd = marks_.back().last() + 1;
    }
    end_ = toSample(placed->end);
    last_.end = end_;
    return true;
}

// Raised-cosine edges centred on the boundaries; the tone starts at phase zero with the rise.
double MorseRenderer::sampleAt(const Edge& mark, std::uint64_t n) const {
    const double t = static_cast<double>(n);
    const double on = static_cast<double>(mark.on);
    const double off = static_cast<double>(mark.off);
    const double half = mark.width / 2;
    double envelope = 1;
    if (t < on + half)
        envelope = 0.5 - 0.5 * std::cos(std::numbers::pi * (t - (on - half)) / mark.width);
    else if (t > off - half)
        envelope = 0.5 + 0.5 * std::cos(std::numbers::pi * (t - (off - half)) / mark.width);
    const double phase = mark.toneStep * static_cast<double>(n - mark.first());
    return envelope * std::sin(phase);
}

void MorseRenderer::render(std::span<float> out) {
    for (float& sample : out) {
        const std::uint64_t n = rendered_++;
        while (!marks_.empty() && marks_.front().last() < n)
            marks_.pop_front();
        if (marks_.empty() || n < marks_.front().first()) {
            sample = 0;
            continue;
        }
        sample = static_cast<float>(sampleAt(marks_.front(), n));
    }
    while (!marks_.empty() && marks_.front().last() < rendered_)
        marks_.pop_front();
}

std::uint64_t MorseRenderer::stopAtNextBoundary() {
    std::uint64_t end = rendered_;
    if (!marks_.empty() && marks_.front().first() < rendered_) {
        marks_.resize(1); // already rising: let it fall where it was to
        end = std::max(end, marks_.front().last() + 1);
    } else {
        marks_.clear();
    }
    origin_ = end;
    end_ = end;
    timeline_ = Timeline{};
    return end;
}

} // namespace brenoxex
