#include "lines/skew.h"

#include "lines/steady_math.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <numbers>

namespace rastrel {

// How the skew is measured. A line drawing is dominated by horizontal and vertical lines: walls,
// frames, title blocks. Turned by a small angle, each of them becomes a staircase of short
// horizontal (or vertical) pieces with 45-degree steps, and the chains of LineChains put the
// staircase together again; the least-squares line through the ink of its pieces gives the
// line's angle to a few hundredths of a degree once the line is a few hundred pixels long, since
// every end lies within half a pixel of the true edge. The skew is the angle these long lines
// agree on, modulo 90 degrees so that vertical lines vote as well.
//
// Why not from the ink: a projection profile searched over angles must sweep the whole picture
// once per trial angle (or hold it rotated), which on an A0 sheet costs many times the trace;
// a Hough transform needs an accumulator far larger than the segment list to reach 0.02 degrees.
// The segments are already there, a few per hundred pixels of line, and a chain's fit is exact
// where those methods are quantised by their angle step.
//
// The vote: every chain at least MinVoteLength long whose angle lies within 5 degrees of
// horizontal or vertical votes with its length squared (a line twice as long is measured about
// twice as well, and is less likely to be a stroke drawn at a slant on purpose). Short lines that
// a small skew leaves as one exactly horizontal piece would pull a mean towards 0: the weighted
// median picks the angle most of the long lines share, and a weighted mean of the votes near it
// refines it.
namespace {

    constexpr double MinVoteLength = 100; // pixels
    // Only pieces this long make the chains that vote: the rows of a staircase up to 5 degrees
    // are longer, while the risers and corner bits between them and the short strokes of text
    // and hatching, most of a drawing's segments, do not tell a line's angle; leaving them out
    // of the index makes the measure a fraction of a merge.
    constexpr float MinVotePiece = 8; // pixels
    constexpr double MinTotalLength = 1000; // pixels of voting lines before the skew is told
    constexpr double RefineWindow = 0.1; // degrees about the median

    double Degrees(double radians) { return radians * 180 / std::numbers::pi; }

} // namespace

void SkewVotes::Add(const Chain& chain)
{
    const double length = chain.Length();
    if (length < MinVoteLength)
        return;
    double angle = Degrees(steady::Atan2(
        double { chain.Line.y2 } - chain.Line.y1, double { chain.Line.x2 } - chain.Line.x1));
    angle = std::remainder(angle, 90.0);
    if (std::abs(angle) > MaxSkewDegrees)
        return;
    // A vote that finds no memory is left out rather than stopping the merge it rides along.
    try {
        votes_.push_back({ angle, length * length });
        length_ += length;
    } catch (const std::bad_alloc&) {
    }
}

std::optional<double> SkewVotes::Estimate() const
{
    if (length_ < MinTotalLength || votes_.size() < 2)
        return std::nullopt;
    std::vector<Vote> sorted = votes_;
    std::sort(sorted.begin(), sorted.end(),
        [](const Vote& a, const Vote& b) { return a.Degrees < b.Degrees; });
    double total = 0;
    for (const Vote& v : sorted)
        total += v.Weight;
    double below = 0;
    double median = sorted.back().Degrees;
    for (const Vote& v : sorted) {
        below += v.Weight;
        if (below >= total / 2) {
            median = v.Degrees;
            break;
        }
    }
    double centre = median;
    for (int round = 0; round < 2; ++round) {
        double sum = 0, weight = 0;
        for (const Vote& v : sorted) {
            if (std::abs(v.Degrees - centre) <= RefineWindow) {
                sum += v.Degrees * v.Weight;
                weight += v.Weight;
            }
        }
        if (weight > 0)
            centre = sum / weight;
    }
    return centre;
}

std::optional<double> EstimateSkew(
    std::span<const Segment> segments, float tolerance, WorkPool* pool)
{
    LineChains chains(segments, tolerance, MinVotePiece, pool);
    SkewVotes votes;
    chains.VisitChains([&](const Chain& chain) { votes.Add(chain); });
    return votes.Estimate();
}

void TurnSegments(std::span<Segment> segments, double degrees, double cx, double cy)
{
    const double radians = degrees * std::numbers::pi / 180;
    const double c = steady::Cos(radians), s = steady::Sin(radians);
    const auto turn = [&](float& x, float& y) {
        const double dx = x - cx, dy = y - cy;
        x = static_cast<float>(cx + dx * c - dy * s);
        y = static_cast<float>(cy + dx * s + dy * c);
    };
    for (Segment& seg : segments) {
        turn(seg.x1, seg.y1);
        turn(seg.x2, seg.y2);
    }
}

} // namespace rastrel
