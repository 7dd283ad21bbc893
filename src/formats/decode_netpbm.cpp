#include "formats/decode_netpbm.h"

#include "common/error.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace rastrel {
namespace {

    constexpr std::string_view Format = "Netpbm picture";

    [[noreturn]] void Bad(std::string_view why) { BadPicture(Format, why); }

    bool IsSpace(std::uint8_t c)
    {
        return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
    }

    bool IsDigit(std::uint8_t c) { return c >= '0' && c <= '9'; }

    // Walks the text parts of a file: the header, and the pixels of the plain formats, where
    // comments may stand between any two tokens. The text is taken from the reader in pieces of
    // one window, from wherever the reader stands, so a plain file of any length is parsed as a
    // stream.
    class Cursor {
    public:
        Cursor(ByteReader& reader, std::size_t piece)
            : reader_(reader)
            , piece_(std::max<std::size_t>(piece, 1))
            , start_(reader.Position())
        {
        }

        // The byte at the cursor; false at the end of the file.
        bool Peek(std::uint8_t& c)
        {
            if (at_ == bytes_.size() && !Refill())
                return false;
            c = bytes_[at_];
            return true;
        }
        void Advance() { ++at_; }

        void SkipBlanks()
        {
            std::uint8_t c = 0;
            while (Peek(c)) {
                if (IsSpace(c)) {
                    Advance();
                } else if (c == '#') {
                    Advance();
                    while (Peek(c) && c != '\n' && c != '\r')
                        Advance();
                } else {
                    break;
                }
            }
        }

        // A decimal number from `smallest` to `largest`, after blanks and comments.
        std::uint32_t Number(std::uint32_t smallest, std::uint32_t largest, const char* what)
        {
            SkipBlanks();
            std::uint8_t c = 0;
            if (!Peek(c))
                Bad(std::string("the file ends before the ") + what);
            if (!IsDigit(c))
                Bad(std::string("the ") + what + " is not a number");
            std::uint64_t value = 0;
            while (Peek(c) && IsDigit(c)) {
                value = value * 10 + static_cast<unsigned>(c - '0');
                Advance();
                if (value > largest)
                    Bad(std::string("the ") + what + " is too large");
            }
            if (value < smallest)
                Bad(std::string("the ") + what + " is too small");
            return static_cast<std::uint32_t>(value);
        }

        // One pixel of a plain bitmap: '1' black, '0' white.
        bool Bit()
        {
            SkipBlanks();
            std::uint8_t c = 0;
            if (!Peek(c))
                Bad("the pixels end before the picture is complete");
            Advance();
            if (c != '0' && c != '1')
                Bad("a bitmap pixel is neither 0 nor 1");
            return c == '1';
        }

        // The single blank that ends the header of a raw format.
        void EndOfHeader()
        {
            std::uint8_t c = 0;
            if (!Peek(c) || !IsSpace(c))
                Bad("the header does not end in a blank");
            Advance();
        }

        std::uint64_t Position() const { return start_ + at_; }

    private:
        bool Refill()
        {
            start_ = reader_.Position();
            bytes_ = reader_.Take(piece_);
            at_ = 0;
            return !bytes_.empty();
        }

        ByteReader& reader_;
        std::size_t piece_;
        std::span<const std::uint8_t> bytes_; // the piece in hand, from start_
        std::uint64_t start_;
        std::size_t at_ = 0;
    };

    struct Header {
        int kind = 0; // the digit of the magic number
        std::uint32_t width = 0;
        std::uint32_t height = 0;
        std::uint32_t maxValue = 1;
        unsigned samples = 1; // per pixel
        int bitCount = 1; // of the decoded raster
        std::uint64_t pixelsAt = 0; // where the pixels start
    };

    bool IsRaw(int kind) { return kind >= 4; }

    // Reads the header with the cursor, which is left at the first pixel.
    Header ReadHeader(ByteReader& reader, Cursor& cursor)
    {
        const std::span<const std::uint8_t> magic = reader.Peek(3);
        if (!LooksLikeNetpbm(magic))
            Bad("the magic number is not P1 to P6");
        if (magic.size() < 3 || !(IsSpace(magic[2]) || magic[2] == '#'))
            Bad("the magic number is not followed by a blank");
        Header header;
        header.kind = magic[1] - '0';
        reader.Seek(2);
        constexpr auto largest
            = static_cast<std::uint32_t>(std::numeric_limits<std::int32_t>::max());
        header.width = cursor.Number(1, largest, "width");
        header.height = cursor.Number(1, largest, "height");
        const bool bitmap = header.kind == 1 || header.kind == 4;
        if (!bitmap)
            header.maxValue = cursor.Number(1, 65535, "maximum value");
        header.samples = header.kind == 3 || header.kind == 6 ? 3 : 1;
        header.bitCount = bitmap ? 1 : header.samples == 3 ? 24 : 8;
        if (IsRaw(header.kind))
            cursor.EndOfHeader();
        header.pixelsAt = cursor.Position();
        CheckedPictureBytes(header.width, header.height, header.bitCount, Format);
        return header;
    }

    std::uint8_t Scaled(std::uint32_t value, std::uint32_t maxValue)
    {
        return static_cast<std::uint8_t>((value * 255u + maxValue / 2) / maxValue);
    }

    // Checks before anything is delivered that the file can hold the pixels at all, so that a
    // short file with a huge header fails at once. Plain samples take at least one digit and one
    // blank.
    void CheckDataFits(const Header& header, std::uint64_t available)
    {
        const std::uint64_t pixels = std::uint64_t { header.width } * header.height;
        std::uint64_t needed = 0;
        switch (header.kind) {
        case 1:
            needed = pixels;
            break;
        case 2:
        case 3:
            needed = 2 * pixels * header.samples - 1;
            break;
        case 4:
            needed = (std::uint64_t { header.width } + 7) / 8 * header.height;
            break;
        default:
            needed = pixels * header.samples * (header.maxValue > 255 ? 2 : 1);
        }
        if (available < needed)
            Bad("the pixels end before the picture is complete");
    }

    // Raw rows that are already raster rows (a bitmap: 1 black, the first pixel in the high
    // bit; a grey map of maximum value 255 read through the grey palette) go to the sink where
    // they lie in the reader's window. The sink reads a whole stride, which is longer than the
    // stored row when the width is not a multiple of 4 bytes: the bytes after the row (the
    // next row's) are padding to it. Only rows too near the end of the file for that are copied.
    void DeliverStoredRows(ByteReader& reader, const Header& header, std::size_t rowBytes,
        std::size_t stride, RowSink& sink)
    {
        std::vector<std::uint8_t> last;
        for (std::uint32_t y = 0; y < header.height; ++y) {
            const auto row = static_cast<std::int32_t>(y);
            const std::span<const std::uint8_t> bytes = reader.Peek(stride);
            if (bytes.size() >= stride) {
                sink.Row(row, bytes.data());
                reader.Skip(rowBytes);
                continue;
            }
            const std::span<const std::uint8_t> stored = reader.TakeAll(rowBytes);
            last.assign(stride, 0);
            std::memcpy(last.data(), stored.data(), rowBytes);
            sink.Row(row, last.data());
        }
    }

    // The other raw rows, converted one at a time: samples scaled to 8 bits through a table of
    // every value up to the maximum, pixel maps from red-green-blue to the raster's blue-green-red.
    void DeliverConvertedRows(
        ByteReader& reader, const Header& header, std::size_t stride, RowSink& sink)
    {
        const bool wide = header.maxValue > 255;
        const std::size_t samples = std::size_t { header.width } * header.samples;
        const std::size_t rowBytes = samples * (wide ? 2 : 1);
        std::vector<std::uint8_t> scale(std::size_t { header.maxValue } + 1);
        for (std::uint32_t value = 0; value <= header.maxValue; ++value)
            scale[value] = Scaled(value, header.maxValue);
        std::vector<std::uint8_t> values(header.samples == 3 ? samples : 0);
        std::vector<std::uint8_t> line(stride, 0);
        // Grey samples are written straight into the row; colour ones are swapped from `values`.
        std::uint8_t* out = header.samples == 3 ? values.data() : line.data();
        const std::uint32_t maxValue = header.maxValue;
        for (std::uint32_t y = 0; y < header.height; ++y) {
            const std::uint8_t* in = reader.TakeAll(rowBytes).data();
            if (wide) {
                for (std::size_t i = 0; i < samples; ++i) {
                    const std::uint32_t value
                        = static_cast<std::uint32_t>(in[2 * i] << 8 | in[2 * i + 1]);
                    if (value > maxValue)
                        Bad("a sample is above the maximum value");
                    out[i] = scale[value];
                }
            } else if (maxValue == 255) {
                std::memcpy(out, in, samples);
            } else {
                for (std::size_t i = 0; i < samples; ++i) {
                    if (in[i] > maxValue)
                        Bad("a sample is above the maximum value");
                    out[i] = scale[in[i]];
                }
            }
            if (header.samples == 3)
                for (std::size_t x = 0; x < header.width; ++x) {
                    line[3 * x] = values[3 * x + 2];
                    line[3 * x + 1] = values[3 * x + 1];
                    line[3 * x + 2] = values[3 * x];
                }
            sink.Row(static_cast<std::int32_t>(y), line.data());
        }
    }

    void DeliverPlainBitmap(Cursor& cursor, const Header& header, std::size_t stride, RowSink& sink)
    {
        std::vector<std::uint8_t> line(stride);
        for (std::uint32_t y = 0; y < header.height; ++y) {
            std::fill(line.begin(), line.end(), std::uint8_t { 0 });
            for (std::uint32_t x = 0; x < header.width; ++x)
                if (cursor.Bit())
                    line[x / 8] = static_cast<std::uint8_t>(line[x / 8] | 0x80u >> (x % 8));
            sink.Row(static_cast<std::int32_t>(y), line.data());
        }
    }

    void DeliverPlainSamples(
        Cursor& cursor, const Header& header, std::size_t stride, RowSink& sink)
    {
        std::vector<std::uint8_t> line(stride, 0);
        auto next = [&cursor, &header] {
            const std::uint32_t value = cursor.Number(0, 65535, "sample");
            if (value > header.maxValue)
                Bad("a sample is above the maximum value");
            return header.maxValue == 255 ? static_cast<std::uint8_t>(value)
                                          : Scaled(value, header.maxValue);
        };
        for (std::uint32_t y = 0; y < header.height; ++y) {
            std::uint8_t* row = line.data();
            for (std::uint32_t x = 0; x < header.width; ++x) {
                if (header.samples == 1) {
                    row[x] = next();
                    continue;
                }
                // Red, green, blue in the file; blue, green, red in the raster.
                row[3 * x + 2] = next();
                row[3 * x + 1] = next();
                row[3 * x] = next();
            }
            sink.Row(static_cast<std::int32_t>(y), line.data());
        }
    }

} // namespace

bool LooksLikeNetpbm(std::span<const std::uint8_t> file)
{
    return file.size() >= 2 && file[0] == 'P' && file[1] >= '1' && file[1] <= '6';
}

PictureInfo ReadNetpbmInfo(ByteSource& source)
{
    ByteReader reader(source);
    Cursor cursor(reader, source.Window());
    const Header header = ReadHeader(reader, cursor);
    return { static_cast<std::int32_t>(header.width), static_cast<std::int32_t>(header.height),
        header.bitCount, std::nullopt };
}

std::optional<Resolution> ReadNetpbmRows(ByteSource& source, RowSink& sink)
{
    ByteReader reader(source);
    Cursor cursor(reader, source.Window());
    const Header header = ReadHeader(reader, cursor);
    CheckDataFits(header, source.Size() - header.pixelsAt);
    const auto width = static_cast<std::int32_t>(header.width);
    const std::size_t stride = RasterImage::StrideFor(width, header.bitCount);
    std::vector<std::int32_t> palette;
    if (header.bitCount == 1)
        palette = { White, Black };
    else if (header.bitCount == 8)
        palette = GreyPalette(256);
    sink.Begin(
        { width, static_cast<std::int32_t>(header.height), header.bitCount, std::move(palette) });

    switch (header.kind) {
    case 1:
        DeliverPlainBitmap(cursor, header, stride, sink);
        break;
    case 2:
    case 3:
        DeliverPlainSamples(cursor, header, stride, sink);
        break;
    case 4:
        reader.Seek(header.pixelsAt);
        DeliverStoredRows(reader, header, (std::size_t { header.width } + 7) / 8, stride, sink);
        break;
    default:
        reader.Seek(header.pixelsAt);
        if (header.kind == 5 && header.maxValue == 255)
            DeliverStoredRows(reader, header, header.width, stride, sink);
        else
            DeliverConvertedRows(reader, header, stride, sink);
    }
    return std::nullopt;
}

} // namespace rastrel
