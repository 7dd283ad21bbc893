// A fuzz target for one entry of the program's picture registry, chosen by the extension this file
// is compiled with: the input is read from memory as the registry reads a file of that extension,
// into a whole raster, its header facts are read, and the raster goes on to the trace as a
// conversion without cleanup takes it. The same input is also read as the conversion reads a
// file, in windows of a few bytes straight into the ink mask: it must fail with the same text, or
// give the ink of the decoded picture.
#include "fuzz_conversion.h"

#include "common/error.h"
#include "formats/byte_source.h"
#include "formats/picture_formats.h"
#include "raster/ink_mask.h"
#include "support/tiny_window_source.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <span>
#include <string>

#ifndef RASTREL_FUZZ_EXTENSION
#error "compile with RASTREL_FUZZ_EXTENSION defined as a registry extension, such as \"bmp\""
#endif

namespace {

using namespace rastrel;

[[noreturn]] void Differs(const std::string& what)
{
    std::fprintf(stderr, "read in windows, the file %s\n", what.c_str());
    std::abort();
}

// Reads the file as a conversion does and holds it against what the whole-file decoding gave:
// `refusal` its error text (empty when it decoded), `decoded` its rows (none for a picture
// without rows), `loaded` what the read said.
void ReadInWindows(const PictureFormats& formats, std::span<const std::uint8_t> file,
    const std::string& refusal, const LoadedRows& loaded, const RasterImage& decoded)
{
    // The window, from 1 to 16 bytes, comes from the input, so the search varies it too.
    test::TinyWindowSource source(file, file.empty() ? 1 : 1 + file.back() % 16);
    InkMaskSink sink;
    LoadedRows windowed;
    try {
        windowed = formats.Read(RASTREL_FUZZ_EXTENSION, source, sink);
    } catch (const Error& error) {
        const std::string text = fuzz::RefusalOf(error);
        if (refusal != text && !fuzz::NoticedByPieces(text) && !fuzz::NoticedByPieces(refusal))
            Differs("fails with \"" + text + "\", not \"" + refusal + "\"");
        return;
    }
    if (!refusal.empty() && !fuzz::NoticedByPieces(refusal))
        Differs("is read, though decoding it fails with \"" + refusal + "\"");
    if (!refusal.empty())
        return;
    if (windowed.Missing != loaded.Missing)
        Differs(windowed.Missing == MissingRows::None ? "gives rows" : "gives no rows");
    if (loaded.Missing == MissingRows::None
        && !fuzz::PixelsDependOnPieces(RASTREL_FUZZ_EXTENSION, file)
        && !fuzz::SameInk(sink.Take(), InkMask::FromRaster(decoded)))
        Differs("gives other ink");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const PictureFormats formats = PictureFormats::Standard();
    const std::span<const std::uint8_t> file(data, size);
    if (size > fuzz::MaxInputBytes || fuzz::ClaimsTooMuch(formats, RASTREL_FUZZ_EXTENSION, file))
        return 0;
    RasterSink whole;
    LoadedRows loaded;
    std::string refusal;
    try {
        MemorySource source(file);
        loaded = formats.Read(RASTREL_FUZZ_EXTENSION, source, whole);
    } catch (const Error& error) {
        refusal
            = fuzz::RefusalOf(error); // refused with a message: what most inputs rightly come to
    }
    try {
        MemorySource source(file);
        static_cast<void>(formats.ReadInfo(RASTREL_FUZZ_EXTENSION, source));
    } catch (const Error&) {
        // The header facts may be refused where the rows are too: both are fine.
    }
    RasterImage decoded;
    if (refusal.empty() && loaded.Missing == MissingRows::None)
        decoded = whole.Take();
    ReadInWindows(formats, file, refusal, loaded, decoded);
    if (!decoded.Empty())
        fuzz::TracePicture(std::make_unique<RasterImage>(std::move(decoded)), 0);
    return 0;
}
