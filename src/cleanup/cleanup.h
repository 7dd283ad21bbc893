// The cleanup: 1 to 16 iterations of the cleanup passes that thin the black line work (BlueSet,
// RedSetLeft, RedSetRight, RedSetTop, RedSetBottom, WhiteSet, then BlackSet once), with their
// progress steps 0 to 10, user-interface turns and cancel checks, and the cleaned picture handed
// over for the trace.
#pragma once

#include "common/outcome.h"

namespace rastrel {

class CleanupPlanes;
class Host;
class InkMask;
class RasterImage;

// Cleans planes a reader has filled, as CleanPicture does; `cleaned` receives their ink.
ConversionResult CleanPlanes(CleanupPlanes planes, int passCount, Host& host, InkMask& cleaned);

// Cleans a picture already in memory (any depth, run-length encoded or not), starting with the
// turn that follows the load. `passCount` is taken as a signed 16-bit value; below 1 no iteration
// runs. Returns Completed with the cleaned picture in `cleaned`, or Cancelled when
// host.Cancelled was seen set after a sub-step; `cleaned` is then left as it was.
//
// The hand-over keeps only what the trace reads: `cleaned` is 1 bit per pixel, palette index 0
// white (every pixel that is not exactly black) and 1 black.
ConversionResult CleanPicture(
    const RasterImage& picture, int passCount, Host& host, RasterImage& cleaned);

} // namespace rastrel
