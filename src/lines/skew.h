// The global skew of a scan, measured from the straight lines its traced segments make, and the
// turn of the segments that takes it out. Angles are in degrees, counter-clockwise positive as
// the drawing is seen (the list's y axis points up); pixels as in the segment list.
#pragma once

#include "lines/line_chains.h"

#include <optional>
#include <span>
#include <vector>

namespace rastrel {

inline constexpr double MaxSkewDegrees = 5.0;

// Collects the long chains of a drawing and tells the angle by which its horizontal and vertical
// lines are turned.
class SkewVotes {
public:
    void Add(const Chain& chain);
    // The skew in -5 .. +5 degrees; nothing when too few long lines were seen to tell.
    std::optional<double> Estimate() const;

private:
    struct Vote {
        double Degrees;
        double Weight;
    };
    std::vector<Vote> votes_;
    double length_ = 0;
};

// The skew measured on the segments as they are, without changing them.
std::optional<double> EstimateSkew(
    std::span<const Segment> segments, float tolerance, WorkPool* pool = nullptr);

// Turns every segment by `degrees` about (cx, cy).
void TurnSegments(std::span<Segment> segments, double degrees, double cx, double cy);

} // namespace rastrel
