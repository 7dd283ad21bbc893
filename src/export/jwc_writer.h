// The JWC drawing file: four 200-byte text records, a block of fixed settings in which only the
// drawing scale 1/N varies, one 22-byte record per segment and a zero tail, all little-endian.
// N comes from the drawing's width in millimetres over 841 (an A1 sheet's width); coordinates come
// in pixels and are stored as 32-bit floats, full-size millimetres divided by D = N x 841/518.
#pragma once

#include "common/outcome.h"
#include <cstdint>

#include <filesystem>

namespace rastrel {

class ByteSink;
class Host;
class SegmentList;
class WriterProgress;

inline constexpr const char* JwcSaveFailedText = "保存ができませんでした。";

// The arithmetic that must round as the x87 80-bit format does, in one place.
//
// N: maxX x scaleFactor / 841 rounded to the nearest whole number (a tie to the even one); above
// 10 raised to a multiple of 10; at least 5. A ratio beyond the int32 range gives the largest
// multiple of 10 in it, and one that is not a number gives 5.
std::int32_t JwcScale(float maxX, float scaleFactor);
// D: scale x 841/518, the ratio held in extended precision, the product rounded to single.
float JwcUnit(std::int32_t scale);
// A stored coordinate: value x scaleFactor / unit in extended precision, rounded to single.
float JwcCoordinate(float value, float scaleFactor, float unit);

// Writes the whole file into `sink`: the 2389 bytes before the records (one Write), one Write per
// segment record, each followed by its progress step, and the 2304-byte tail. A failing Write
// throws its Error out of here; the closing Progress1(20) is left to the caller.
void WriteJwc(ByteSink& sink, const SegmentList& list, float scaleFactor, WriterProgress& progress);

// Saves the list under `fileName` with its extension replaced by ".jwc" and returns Written. When
// the file cannot be created or written, the host shows JwcSaveFailedText and the result is Failed,
// with no closing progress step; the previous file of that name is left as it was. Failing to put
// the complete file in place is thrown as Error and not reported here.
WriterResult SaveData3(
    const std::filesystem::path& fileName, const SegmentList& list, float scaleFactor, Host& host);

} // namespace rastrel
