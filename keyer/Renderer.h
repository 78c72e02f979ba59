#pragma once

#include "keyer/KeyerSettings.h"
#include "keyer/Timeline.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <span>
#include <vector>

namespace brenoxex {

// The clean keyed tone on a sample-exact timeline (48 kHz live; any rate for files).
//
// Every element boundary falls on the sample nearest its exact time, counted from the start of
// keying, so rounding never accumulates. Each mark rises and falls with a raised-cosine edge of
// the rise time centred on its boundary: the half-amplitude points lie exactly on the boundary
// samples, and the time between them is the element's exact length.
class MorseRenderer {
public:
    explicit MorseRenderer(int sampleRate);

    // Appends one symbol at the end of the timeline, keyed with `settings` (which take effect
    // from this symbol on). Returns false and adds nothing for symbols without sound (CR, LF,
    // unknown codes). A space is a word gap. A symbol appended after the timeline has run out
    // (or too late for its rising edge) starts a new keying: its first edge begins at once.
    bool append(std::uint8_t symbol, const KeyerSettings& settings);
    // Writes the next out.size() samples: sine at the symbol's tone, raised-cosine edges, peak
    // amplitude 1.0 at key-down, 0 past the end of the timeline.
    void render(std::span<float> out);
    std::uint64_t renderedSamples() const { return rendered_; }
    std::uint64_t endSample() const { return end_; }

    // Where the last symbol appended lies, in samples since construction.
    struct SymbolSamples {
        std::uint64_t first = 0;    // its first sample: the start of its first rising edge, or
                                    // of a space's silence
        std::uint64_t soundEnd = 0; // just after its last falling edge (a space: `first`)
        std::uint64_t end = 0;      // after its trailing gap
    };
    SymbolSamples lastAppended() const { return last_; }

    // The sample at which a symbol keyed with `settings` must be appended to follow the
    // timeline without a pause: its rising edge begins half an edge before its boundary.
    std::uint64_t nextSymbolDue(const KeyerSettings& settings) const;

    // Takes back the silence rendered from `sample` on, so that those samples are rendered again
    // (a stream that replaces silence it has queued but not yet played). Returns false, and
    // changes nothing, when a mark sounds at or after `sample`.
    bool rewindTo(std::uint64_t sample);

    // Ends the keying at the next element boundary: a mark already rising or sounding falls as
    // usual, every later mark is dropped, and the timeline ends there. Returns that end.
    std::uint64_t stopAtNextBoundary();

private:
    // The envelope's samples on a rising and a falling edge of one width: the same for every
    // edge of that width, so worked out once instead of a cosine per sample.
    struct EdgeShape {
        double width;
        std::vector<double> rise; // from the mark's first sample on
        std::vector<double> fall; // from the first sample past off − width/2 on
        double fallStart;         // that sample less `off`
    };
    struct Edge {
        std::uint64_t on;  // half-amplitude sample of the rise
        std::uint64_t off; // half-amplitude sample of the fall
        double width;      // edge length in samples
        double toneStep;   // radians per sample
        std::uint64_t firstSample = 0;
        std::uint64_t lastSample = 0;
        std::shared_ptr<const EdgeShape> shape;
        std::uint64_t first() const;
        std::uint64_t last() const; // the last sample with sound
    };
    std::uint64_t toSample(double seconds) const;
    std::uint64_t lead(const KeyerSettings& settings) const;
    std::shared_ptr<const EdgeShape> shapeFor(double width);
    static void renderMark(const Edge& mark, std::uint64_t from, std::span<float> out);

    const int sampleRate_;
    Timeline timeline_;
    std::uint64_t origin_ = 0; // the sample where the current keying started
    std::uint64_t end_ = 0;
    std::uint64_t rendered_ = 0;
    std::uint64_t soundEnd_ = 0; // just after the last sample of the last mark to sound
    std::deque<Edge> marks_;     // not yet completely rendered, in time order
    SymbolSamples last_;
    std::vector<std::shared_ptr<const EdgeShape>> shapes_; // the few widths in use lately
};

} // namespace brenoxex
