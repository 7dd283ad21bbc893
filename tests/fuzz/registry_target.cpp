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

bool SameInk(const InkMask& a, const InkMask& b)
{
    if (a.Width() != b.Width() || a.Height() != b.Height())
        return false;
    for (std::int32_t y = 0; y < a.Height(); ++y)
        for (std::size_t w = 0; w < a.WordsPerRow(); ++w)
            if (a.Row(y)[w] != b.Row(y)[w])
                return false;
    return true;
}

// libjpeg's entropy decoder checks for damaged codes only where less than a few kilobytes of data
// are at hand, so whether it notices one depends on where the pieces it is given end: either
// outcome is right for such a file.
bool NoticedByPieces(const std::string& reasons)
{
    return reasons.find("bad Huffman code") != std::string::npos;
}

// The compression of a classic TIFF's first page, 0 when the header says nothing readable.
unsigned TiffCompression(std::span<const std::uint8_t> file)
{
    if (file.size() < 8 || (file[0] != 'I' && file[0] != 'M') || file[0] != file[1])
        return 0;
    const bool little = file[0] == 'I';
    auto field = [&](std::size_t at, int bytes) {
        std::uint32_t value = 0;
        for (int i = 0; i < bytes; ++i)
            value |= std::uint32_t { file[at + (little ? i : bytes - 1 - i)] } << (8 * i);
        return value;
    };
    const std::uint32_t ifd = field(4, 4);
    if (ifd > file.size() - 2)
        return 0;
    const std::uint32_t entries = field(ifd, 2);
    for (std::uint32_t i = 0; i < entries && ifd + 2 + 12 * (i + 1) <= file.size(); ++i)
        if (field(ifd + 2 + 12 * i, 2) == 259)
            return field(ifd + 2 + 12 * i + 8, 2);
    return 0;
}

// Decoders whose damaged data decodes to pixels that depend on how the bytes were handed to
// them: libjpeg's entropy decoder takes a faster road when several kilobytes are at hand, and
// libtiff's WebP codec leaves rows it could not decode as its buffer held them. Their pixels are
// compared only for files that decode without damage, which the tests cover.
bool PixelsDependOnPieces(std::span<const std::uint8_t> file)
{
    const std::string extension = RASTREL_FUZZ_EXTENSION;
    return extension == "jpg" || (extension == "tif" && TiffCompression(file) == 50001);
}

// The text of a refusal, with what each decoder said for a format that nothing read.
std::string RefusalOf(const Error& error)
{
    std::string text = error.what();
    if (const auto* unread = dynamic_cast<const UnrecognisedPictureError*>(&error))
        for (const std::string& reason : unread->Reasons())
            text += "\n" + reason;
    return text;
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
        const std::string text = RefusalOf(error);
        if (refusal != text && !NoticedByPieces(text) && !NoticedByPieces(refusal))
            Differs("fails with \"" + text + "\", not \"" + refusal + "\"");
        return;
    }
    if (!refusal.empty() && !NoticedByPieces(refusal))
        Differs("is read, though decoding it fails with \"" + refusal + "\"");
    if (!refusal.empty())
        return;
    if (windowed.Missing != loaded.Missing)
        Differs(windowed.Missing == MissingRows::None ? "gives rows" : "gives no rows");
    if (loaded.Missing == MissingRows::None && !PixelsDependOnPieces(file)
        && !SameInk(sink.Take(), InkMask::FromRaster(decoded)))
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
        refusal = RefusalOf(error); // refused with a message: what most inputs rightly come to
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
