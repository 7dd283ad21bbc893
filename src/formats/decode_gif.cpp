#include "formats/decode_gif.h"

#include "common/error.h"

#include <gif_lib.h>

#include <algorithm>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

namespace rastrel {
namespace {

    constexpr std::string_view Format = "GIF picture";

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

    // giflib pulls the file through a read callback, a few bytes or one data block at a time;
    // here the callback walks a ByteReader, so only the reader's window is held. An exception
    // from the source (a read error) must not cross giflib's C frames: the callback keeps it,
    // reports a short read, and the failure that follows throws it instead of giflib's text.
    class GifReader {
    public:
        explicit GifReader(ByteSource& source)
            : reader_(source)
        {
            int error = 0;
            gif_ = DGifOpen(this, ReadBytes, &error);
            if (!gif_)
                Fail(error);
        }
        GifReader(const GifReader&) = delete;
        GifReader& operator=(const GifReader&) = delete;
        ~GifReader()
        {
            int error = 0;
            DGifCloseFile(gif_, &error);
        }

        GifFileType* Get() const { return gif_; }
        std::uint64_t Unread() const { return reader_.Remaining(); }
        [[noreturn]] void Fail() const { Fail(gif_->Error); }

    private:
        static int ReadBytes(GifFileType* gif, GifByteType* out, int count)
        {
            auto* self = static_cast<GifReader*>(gif->UserData);
            if (count <= 0 || self->pending_)
                return 0;
            try {
                const std::span<const std::uint8_t> bytes
                    = self->reader_.Take(static_cast<std::size_t>(count));
                if (!bytes.empty())
                    std::memcpy(out, bytes.data(), bytes.size());
                return static_cast<int>(bytes.size());
            } catch (...) {
                self->pending_ = std::current_exception();
                return 0;
            }
        }

        [[noreturn]] void Fail(int error) const
        {
            if (pending_)
                std::rethrow_exception(pending_);
            FailWith(error);
        }

        ByteReader reader_;
        std::exception_ptr pending_;
        GifFileType* gif_ = nullptr;
    };

    struct Frame {
        std::int32_t width = 0;
        std::int32_t height = 0;
        bool interlaced = false;
        int bitCount = 8;
        std::vector<std::int32_t> palette;
    };

    int BitCountFor(std::size_t colours) { return colours <= 2 ? 1 : colours <= 16 ? 4 : 8; }

    // Reads up to the first image descriptor, taking the transparent colour from the graphic
    // control extension that comes before it.
    Frame ReadFrameHeader(GifReader& reader)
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
            if (code == GRAPHICS_EXT_FUNC_CODE && block && block[0] >= 4) {
                GraphicsControlBlock control {};
                if (DGifExtensionToGCB(block[0], block + 1, &control) == GIF_OK)
                    transparent = control.TransparentColor;
            }
            while (block) {
                if (DGifGetExtensionNext(gif, &block) == GIF_ERROR)
                    reader.Fail();
            }
        }
        if (DGifGetImageDesc(gif) == GIF_ERROR)
            reader.Fail();

        const GifImageDesc& image = gif->Image;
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
        if (transparent >= 0 && static_cast<std::size_t>(transparent) < colours)
            frame.palette[static_cast<std::size_t>(transparent)] = White;
        CheckedPictureBytes(static_cast<std::uint64_t>(frame.width),
            static_cast<std::uint64_t>(frame.height), frame.bitCount, Format);
        // An LZW code takes at least 2 bits and stands for at most 4096 pixels, so a file too
        // short for its frame is refused before the pixels are allocated.
        const std::uint64_t pixels = std::uint64_t(frame.width) * std::uint64_t(frame.height);
        if (pixels / (4 * 4096) > reader.Unread())
            BadPicture(Format, "the file is too short for a picture of this size");
        return frame;
    }

    // Packs one line of colour indices at the frame's depth into a row of the raster layout; an
    // index past the colour table (damaged data) takes entry 0. At 8 bits the line is the row.
    void PackLine(GifPixelType* line, const Frame& frame, std::uint8_t* row)
    {
        const auto width = static_cast<std::size_t>(frame.width);
        const std::size_t colours = frame.palette.size();
        if (colours < 256)
            for (std::size_t x = 0; x < width; ++x)
                if (line[x] >= colours)
                    line[x] = 0;
        if (frame.bitCount == 1) {
            for (std::size_t x = 0; x < width; x += 8) {
                const std::size_t end = std::min(width, x + 8);
                unsigned byte = 0;
                for (std::size_t i = x; i < end; ++i)
                    byte |= static_cast<unsigned>(line[i]) << (7 - (i - x));
                row[x / 8] = static_cast<std::uint8_t>(byte);
            }
        } else if (frame.bitCount == 4) {
            for (std::size_t x = 0; x < width; x += 2) {
                const unsigned second = x + 1 < width ? line[x + 1] : 0;
                row[x / 2] = static_cast<std::uint8_t>(line[x] << 4 | second);
            }
        }
    }

} // namespace

bool LooksLikeGif(std::span<const std::uint8_t> file)
{
    return file.size() >= 6 && std::memcmp(file.data(), "GIF", 3) == 0
        && (std::memcmp(file.data() + 3, "87a", 3) == 0
            || std::memcmp(file.data() + 3, "89a", 3) == 0);
}

PictureInfo ReadGifInfo(ByteSource& source)
{
    GifReader reader(source);
    const Frame frame = ReadFrameHeader(reader);
    return { frame.width, frame.height, frame.bitCount, std::nullopt };
}

std::optional<Resolution> ReadGifRows(ByteSource& source, RowSink& sink)
{
    GifReader reader(source);
    Frame frame = ReadFrameHeader(reader);
    // At 8 bits giflib writes the indices straight into the row; at 1 and 4 bits they are packed
    // from a line of their own.
    const std::size_t stride = RasterImage::StrideFor(frame.width, frame.bitCount);
    std::vector<std::uint8_t> row(stride, 0);
    std::vector<GifPixelType> packed(
        frame.bitCount == 8 ? 0 : static_cast<std::size_t>(frame.width));
    GifPixelType* line = frame.bitCount == 8 ? row.data() : packed.data();
    sink.Begin({ frame.width, frame.height, frame.bitCount, frame.palette });

    // Interlaced frames come in four passes: every 8th row from 0, every 8th from 4, every 4th
    // from 2, every 2nd from 1. Each row goes to the sink as soon as it is decoded.
    constexpr std::int32_t firstRow[] = { 0, 4, 2, 1 };
    constexpr std::int32_t rowStep[] = { 8, 8, 4, 2 };
    const int passes = frame.interlaced ? 4 : 1;
    for (int pass = 0; pass < passes; ++pass) {
        const std::int32_t from = frame.interlaced ? firstRow[pass] : 0;
        const std::int32_t step = frame.interlaced ? rowStep[pass] : 1;
        for (std::int32_t y = from; y < frame.height; y += step) {
            if (DGifGetLine(reader.Get(), line, frame.width) == GIF_ERROR)
                reader.Fail();
            PackLine(line, frame, row.data());
            sink.Row(y, row.data());
        }
    }
    return std::nullopt;
}

} // namespace rastrel
