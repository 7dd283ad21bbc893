// What the fuzz targets share: the bounds that keep one run small and quick, and the trace of a
// loaded picture as a conversion runs it. The bounds live here, not in the library: they only
// keep the search fast and within the fuzzer's memory limit, and say nothing about which pictures
// the program accepts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace rastrel {
class Error;
class InkMask;
class PictureFormats;
class RasterImage;
} // namespace rastrel

namespace rastrel::fuzz {

// Inputs above this are skipped: the seeds are a few kilobytes, and larger inputs only slow the
// search down.
inline constexpr std::size_t MaxInputBytes = std::size_t { 1 } << 20;

// Files whose header claims a picture of more packed pixel bytes than this are not decoded. A
// run-length bitmap of a few bytes may rightly claim a picture up to the readers' own cap of
// 4 GiB; a quarter of it keeps one run within the fuzzer's 2 GB limit while a claim of 1 GiB
// (32768 x 32768 at 8 bits, 2^31 - 1 pixels across at 4 bits) is still read.
inline constexpr std::uint64_t MaxClaimedBytes = std::uint64_t { 1 } << 30;

// Bitmaps whose header claims more pixels than this are not decoded either. Run-length data of a
// few bytes may rightly stand for a sheet up to the readers' limit, whose cost is that sheet's own;
// decoding such claims made the bitmap target run at a few hundred inputs a second, while what the
// search is after, how the instructions are walked and checked, a picture of a million pixels
// exercises as well.
inline constexpr std::uint64_t MaxBitmapPixels = std::uint64_t { 1 } << 20;

// Pictures of more pixels than this are read but not traced, and on the cleanup road not cleaned:
// under the sanitizers the trace takes about 70 ns a pixel, so a picture of 4 M pixels would
// take a third of a second where a run of the seeds (48 x 32) takes a millisecond.
inline constexpr std::uint64_t MaxTracedPixels = std::uint64_t { 1 } << 18;
// Cleaning and tracing 256 x 256 pixels takes about 13 ms under the sanitizers.
inline constexpr std::uint64_t MaxCleanedPixels = std::uint64_t { 1 } << 16;

// True when a reader that the registry would try on a file of that extension (for a plug-in
// format every decoder whose signature matches; for all, the bitmap header) finds in the header
// a picture whose packed pixels pass MaxClaimedBytes.
bool ClaimsTooMuch(
    const PictureFormats& formats, std::string_view extension, std::span<const std::uint8_t> file);

// The text of a refusal, with what each decoder said for a plug-in format that nothing read.
std::string RefusalOf(const Error& error);

// libjpeg's entropy decoder checks for damaged codes only where less than a few kilobytes of data
// are at hand, so whether it notices one depends on where the pieces it is given end: either
// outcome is right for a file whose refusal says this.
bool NoticedByPieces(const std::string& refusal);

// Decoders whose damaged data decodes to pixels that depend on how the bytes were handed to
// them: libjpeg's entropy decoder takes a faster road when several kilobytes are at hand, and
// libtiff's WebP codec leaves rows it could not decode as its buffer held them. Their pixels are
// compared only for files that decode without damage, which the tests cover.
bool PixelsDependOnPieces(std::string_view extension, std::span<const std::uint8_t> file);

bool SameInk(const InkMask& a, const InkMask& b);

// The trace of a working raster after `passCount` cleanup iterations, into a fresh segment list,
// with a host that shows nothing. Every traced segment must lie inside the picture: one outside
// aborts the run as a finding.
void TracePicture(std::unique_ptr<RasterImage> workDIB, int passCount);

} // namespace rastrel::fuzz
