// A plain pixel-by-pixel tracer that walks every line exactly as the scan's rules read, for
// comparison with the fast scan. Each segment carries the number of the line that found it.
#pragma once

#include "raster/raster_image.h"
#include "trace/segment_list.h"

#include <iosfwd>
#include <vector>

namespace rastrel::test {

struct ReferenceSegment {
    Segment Stored; // as the list stores it: y = H - row
    int Line; // 0-based line of the scan (rows, columns, then walks A, B, C, D)
};

std::vector<ReferenceSegment> ReferenceTrace(const RasterImage& picture);

} // namespace rastrel::test

namespace rastrel {
void PrintTo(const Segment& s, std::ostream* os);
}
