/*
 * Turns the first frame of a GIF held in memory into a palette raster, with giflib doing the
 * parsing and decompression. Both readers open a GifReader over the caller's bytes and pass it to
 * ReadFrameHeader, which walks the records to the first image descriptor, builds the palette and
 * checks the size. ReadGifInfo stops there; DecodeGif goes on to pull lines from the same handle
 * and packs them into rows. The handle only moves forward through the bytes, so the header has to
 * be read first, and once per reader. Failures leave as exceptions, and the reader's destructor
 * then closes the handle.
 */
#include "raster/decode_gif.h"

#include "common/error.h"

#include <gif_lib.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace rastrel {
namespace {

    constexpr std::string_view Format = "GIF picture";

    struct Source {
        const std::uint8_t* data;
        std::size_t size;
        std::size_t position;
    };

    // The input callback giflib calls for its bytes. A request past the end gets what is left,
    // down to 0, and giflib takes the short count as a read error.
    int ReadBytes(GifFileType* gif, GifByteType* out, int count)
    {
        auto* source = static_cast<Source*>(gif->UserData);
        const std::size_t n = std::min<std::size_t>(
            count > 0 ? static_cast<std::size_t>(count) : 0, source->size - source->position);
        std::memcpy(out, source->data + source->position, n);
        source->position += n;
        return static_cast<int>(n);
    }

    // giflib has no text for some of its failures (a missing LZW code size gives error 0), so
    // the code itself is named then.
    [[noreturn]] void FailWith(int error)
    {
        const char* text = GifErrorString(error);
        BadPicture(Format,
            text ? std::string(text)
                 : "the GIF library failed with error code " + std::to_string(error)
                    + ", which has no description");
    }

    class GifReader {
    public:
        explicit GifReader(std::span<const std::uint8_t> file)
            : source_ { file.data(), file.size(), 0 }
        {
            int error = 0;
            gif_ = DGifOpen(&source_, ReadBytes, &error);
            // Throwing here means the destructor never runs, so the other members can rely on gif_
            // not being null.
            if (!gif_)
                FailWith(error);
        }
        // giflib keeps the address of source_, and the handle may be closed only once, so a copy
        // would break both.
        GifReader(const GifReader&) = delete;
        GifReader& operator=(const GifReader&) = delete;
        ~GifReader()
        {
            // A destructor must not throw, so an error on closing is dropped.
            int error = 0;
            DGifCloseFile(gif_, &error);
        }

        GifFileType* Get() const { return gif_; }
        std::size_t Unread() const { return source_.size - source_.position; }
        [[noreturn]] void Fail() const { FailWith(gif_->Error); }

    private:
        Source source_;
        GifFileType* gif_ = nullptr;
    };

    struct Frame {
        std::int32_t width = 0;
        std::int32_t height = 0;
        bool interlaced = false;
        int bitCount = 8;
        // One entry per colour of the file's table, which can be fewer than the depth allows: 8
        // colours are stored at 4 bits with 8 entries.
        std::vector<std::int32_t> palette;
    };

    // The smallest of the three depths that holds every index: 2 colours take 1 bit, 4 to 16 take
    // 4 bits, 32 take 8.
    int BitCountFor(std::size_t colours) { return colours <= 2 ? 1 : colours <= 16 ? 4 : 8; }

    // Reads up to the first image descriptor, taking the transparent colour from the graphic
    // control extension that comes before it.
    Frame ReadFrameHeader(const GifReader& reader)
    {
        GifFileType* gif = reader.Get();
        int transparent = NO_TRANSPARENT_COLOR;
        for (;;) {
            GifRecordType type = UNDEFINED_RECORD_TYPE;
            if (DGifGetRecordType(gif, &type) == GIF_ERROR)
                reader.Fail();
            if (type == TERMINATE_RECORD_TYPE)
                BadPicture(Format, "the file holds no image");
            if (type == IMAGE_DESC_RECORD_TYPE)
                break;
            if (type != EXTENSION_RECORD_TYPE)
                continue;
            int code = 0;
            GifByteType* block = nullptr;
            if (DGifGetExtension(gif, &code, &block) == GIF_ERROR)
                reader.Fail();
            // block[0] is the length of the data that follows it, and the control fields need 4
            // bytes. A later control extension replaces the value of an earlier one.
            if (code == GRAPHICS_EXT_FUNC_CODE && block && block[0] >= 4) {
                GraphicsControlBlock control {};
                if (DGifExtensionToGCB(block[0], block + 1, &control) == GIF_OK)
                    transparent = control.TransparentColor;
            }
            // The remaining sub-blocks must be read up to the terminator, where giflib sets block
            // to null; otherwise the next record type would be read from the middle of the
            // extension.
            while (block) {
                if (DGifGetExtensionNext(gif, &block) == GIF_ERROR)
                    reader.Fail();
            }
        }
        if (DGifGetImageDesc(gif) == GIF_ERROR)
            reader.Fail();

        const GifImageDesc& image = gif->Image;
        // A colour table belonging to the image takes precedence over the one for the whole
        // screen.
        const ColorMapObject* map = image.ColorMap ? image.ColorMap : gif->SColorMap;
        if (!map || map->ColorCount <= 0 || map->ColorCount > 256)
            BadPicture(Format, "the image has no colour table");
        if (image.Width <= 0 || image.Height <= 0)
            BadPicture(Format, "the image has no pixels");
        Frame frame;
        frame.width = image.Width;
        frame.height = image.Height;
        frame.interlaced = image.Interlace;
        const auto colours = static_cast<std::size_t>(map->ColorCount);
        frame.bitCount = BitCountFor(colours);
        frame.palette.resize(colours);
        for (std::size_t i = 0; i < colours; ++i) {
            const GifColorType c = map->Colors[i];
            frame.palette[i] = ColourValue(c.Red, c.Green, c.Blue);
        }
        // Changing the entry whitens every pixel that uses it without touching the pixels.
        // NO_TRANSPARENT_COLOR is negative and fails the first test; an index past the table is
        // ignored.
        if (transparent >= 0 && static_cast<std::size_t>(transparent) < colours)
            frame.palette[static_cast<std::size_t>(transparent)] = White;
        CheckedPictureBytes(static_cast<std::uint64_t>(frame.width),
            static_cast<std::uint64_t>(frame.height), frame.bitCount, Format);
        // An LZW code takes at least 2 bits and stands for at most 4096 pixels, so a file too
        // short for its frame is refused before the pixels are allocated.
        const std::uint64_t pixels = std::uint64_t(frame.width) * std::uint64_t(frame.height);
        // One byte holds four 2-bit codes, so at most 16384 pixels. A frame of 10000 by 10000
        // gives 6103, and fewer unread bytes than that are refused.
        if (pixels / (4 * 4096) > reader.Unread())
            BadPicture(Format, "the file is too short for a picture of this size");
        return frame;
    }

    // Packs one line of colour indices at the frame's depth; an index past the colour table
    // (damaged data) takes entry 0.
    void PackLine(const std::vector<GifPixelType>& line, const Frame& frame, std::uint8_t* row)
    {
        // The 1 and 4 bit cases OR into the row, so it must arrive zeroed. The first pixel goes to
        // the high bits: at 1 bit, x = 10 is byte 1 shifted by 5; at 4 bits, x = 5 is the low half
        // of byte 2.
        const std::size_t colours = frame.palette.size();
        for (std::size_t x = 0; x < line.size(); ++x) {
            const unsigned index = line[x] < colours ? line[x] : 0;
            switch (frame.bitCount) {
            case 1:
                row[x / 8] = static_cast<std::uint8_t>(row[x / 8] | index << (7 - x % 8));
                break;
            case 4:
                row[x / 2] = static_cast<std::uint8_t>(row[x / 2] | index << (x % 2 ? 0 : 4));
                break;
            default:
                row[x] = static_cast<std::uint8_t>(index);
            }
        }
    }

} // namespace

bool LooksLikeGif(std::span<const std::uint8_t> file)
{
    // The size is tested first so that neither comparison reads past a short file.
    return file.size() >= 6 && std::memcmp(file.data(), "GIF", 3) == 0
        && (std::memcmp(file.data() + 3, "87a", 3) == 0
            || std::memcmp(file.data() + 3, "89a", 3) == 0);
}

PictureInfo ReadGifInfo(std::span<const std::uint8_t> file)
{
    const GifReader reader(file);
    const Frame frame = ReadFrameHeader(reader);
    return { frame.width, frame.height, frame.bitCount, std::nullopt };
}

DecodedImage DecodeGif(std::span<const std::uint8_t> file)
{
    const GifReader reader(file);
    Frame frame = ReadFrameHeader(reader);
    const std::size_t stride = RasterImage::StrideFor(frame.width, frame.bitCount);
    // The vector starts out all zero, which PackLine relies on.
    std::vector<std::uint8_t> pixels(CheckedPictureBytes(static_cast<std::uint64_t>(frame.width),
        static_cast<std::uint64_t>(frame.height), frame.bitCount, Format));
    std::vector<GifPixelType> line(static_cast<std::size_t>(frame.width));

    // Interlaced frames come in four passes: every 8th row from 0, every 8th from 4, every 4th
    // from 2, every 2nd from 1.
    constexpr std::int32_t firstRow[] = { 0, 4, 2, 1 };
    constexpr std::int32_t rowStep[] = { 8, 8, 4, 2 };
    // With 10 rows the passes deliver rows 0 and 8, then 4, then 2 and 6, then 1, 3, 5, 7 and 9.
    // In a very low frame a pass that starts below the last row reads nothing.
    const int passes = frame.interlaced ? 4 : 1;
    for (int pass = 0; pass < passes; ++pass) {
        const std::int32_t from = frame.interlaced ? firstRow[pass] : 0;
        const std::int32_t step = frame.interlaced ? rowStep[pass] : 1;
        for (std::int32_t y = from; y < frame.height; y += step) {
            // Lines come in the order the file stores them; y alone decides where each one lands.
            if (DGifGetLine(reader.Get(), line.data(), frame.width) == GIF_ERROR)
                reader.Fail();
            PackLine(line, frame, pixels.data() + static_cast<std::size_t>(y) * stride);
        }
    }
    return { RasterImage::FromRows(frame.width, frame.height, frame.bitCount, std::move(pixels),
                 std::move(frame.palette)),
        std::nullopt };
}

} // namespace rastrel
