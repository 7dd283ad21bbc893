// Turning a grey or colour picture into black and white at a luminance threshold, for scans whose
// line work is dark grey or noisy rather than exactly black, and choosing that threshold from the
// picture itself.
#pragma once

#include <cstdint>

namespace rastrel {

class RasterImage;

// The luminance of a colour value 0x00BBGGRR by the Rec. 601 weights on its 8-bit channels,
// rounded to the nearest integer: Y = (299 R + 587 G + 114 B + 500) / 1000, 0 to 255.
int Luminance(std::int32_t colour);

// Every pixel whose luminance (through the palette at 8 bits or fewer; index entries past the
// palette read as black) is at most `threshold` becomes black, every other white. The result is
// a 1-bit raster with palette { White, Black } (index 1 black). Works at every depth the raster
// holds; run-length encoded rows are decoded first. Throws Error for a threshold outside 0 to 255
// and leaves the picture as it was.
void ApplyThreshold(RasterImage& picture, int threshold);

// The threshold Otsu's method picks from the picture's 256-bin luminance histogram: the T that
// gives the greatest between-class variance when the pixels at most T are one class and the rest
// the other. Several T give the same variance when no pixel lies between them (a gap in the
// histogram, as between the ink and the paper of a clean drawing): the middle of the first such
// run is taken, rounded down. A picture of a single luminance, or an empty one, gives 127.
int OtsuThreshold(const RasterImage& picture);

} // namespace rastrel
