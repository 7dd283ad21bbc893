// The tracing scan: six passes over the working picture (rows, columns, then the four 45-degree
// passes A to D) that append every qualifying run of black pixels to the segment list, with one
// progress step and one user-interface turn at the start of each of the 3W + 3H lines.
#pragma once

#include "common/outcome.h"

#include <cstdint>
#include <memory>

namespace rastrel {

class Host;
class InkMask;
class RasterImage;
class SegmentList;

// Traces `workDIB` into `list` (already reset). The picture is released as soon as it has been
// read. `passCount` is the number of cleanup iterations that ran before (0 to 16); it only chooses
// the progress range (10 to 20 after a cleanup, 0 to 20 without). Returns Completed, or Cancelled
// once host.Cancelled is seen set. When memory runs out, for the list's growth or for the scan's
// own working tables, the list is left empty without storage, Cancelled is set, MemoryFailureText
// is shown once and the result is Cancelled. A picture the scan cannot read (still run-length
// encoded) throws the raster's error after the first line has started.
ConversionResult ScanLine(
    std::unique_ptr<RasterImage> workDIB, int passCount, SegmentList& list, Host& host);
// The same for a picture a reader has already packed into the ink the trace reads.
ConversionResult ScanLine(InkMask workDIB, int passCount, SegmentList& list, Host& host);

} // namespace rastrel
