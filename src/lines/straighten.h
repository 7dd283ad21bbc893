// The optional steps after a trace: merging the pieces of straight lines into single segments
// (MergeLines) and taking the scan's skew out of the segments (Deskew). Both work on the finished
// list in place, in pixels as the list holds them; without either the list is not touched.
#pragma once

#include "trace/segment_list.h"

#include <cstdint>
#include <optional>

namespace rastrel {

class WorkPool;

inline constexpr float DefaultMergeTolerance = 1.0f;
// Merged lines this close to horizontal, vertical or 45 degrees are put exactly onto them.
inline constexpr double SnapDegrees = 0.05;
// A skew below this is left in the drawing.
inline constexpr double LeastSkewDegrees = 0.02;

struct StraightenChoice {
    bool MergeLines = false;
    float Tolerance = DefaultMergeTolerance; // pixels, above 0
    bool Deskew = false;
};

enum class SkewOutcome {
    NotAsked,
    Corrected, // the segments were turned by -Degrees
    TooSmall, // measured, under LeastSkewDegrees: nothing turned
    TooLittleInk, // too few long lines to tell
    NoMemory, // memory ran out: the list is as traced
};

struct StraightenReport {
    SkewOutcome Skew = SkewOutcome::NotAsked;
    double Degrees = 0; // the measured skew, counter-clockwise positive
    bool NoMemoryToMerge = false; // the merge was asked for but memory ran out
};

// Merges the list in place: each run of pieces that LineChains puts together becomes its
// least-squares line in the place of its first piece, snapped when within SnapDegrees; segments
// that merge with nothing stay exactly as they are. Returns false, with the list untouched, when
// memory runs out. A pool of several threads grows the chains on them,
// with the same result.
bool MergeLines(SegmentList& list, float tolerance, WorkPool* pool = nullptr);

// Puts a segment lying within SnapDegrees of a multiple of 45 degrees exactly onto that direction,
// turning it about its middle; any other segment is left as it is.
Segment Snapped(const Segment& s);

// Runs the steps asked for. With both, the lines are merged first, the skew is measured from the
// merged lines, every segment is turned by the opposite angle about the middle of the picture,
// the turned list is merged once more (pieces a staircase left beside its line now continue it),
// and only then are the merged lines snapped; with Deskew alone the chains are only measured.
// The extents grow where a turned or merged segment leaves the picture's rectangle.
StraightenReport Straighten(
    SegmentList& list, const StraightenChoice& choice, WorkPool* pool = nullptr);

} // namespace rastrel
