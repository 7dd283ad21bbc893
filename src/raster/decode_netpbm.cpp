/*
 * Decodes the Netpbm kinds P1 to P6 from memory into rasters of 1, 8 or 24 bits. ReadHeader parses
 * the text header with a Cursor and records where the pixels begin; ReadNetpbmInfo needs no more
 * than that. DecodeNetpbm next compares the remaining bytes with the least the pixels can take,
 * then allocates and fills the raster through ReadBitmap or ReadSamples. The raw paths index the
 * file with no bounds checks of their own, so that comparison must come before them. The plain
 * paths go on reading through a Cursor, which checks for the end at each token.
 */
#include "raster/decode_netpbm.h"

#include "common/error.h"

#include <algorithm>
#include <limits>
#include <string>
#include <vector>

namespace rastrel {
namespace {

    constexpr std::string_view Format = "Netpbm picture";

    [[noreturn]] void Bad(std::string_view why) { BadPicture(Format, why); }

    // Unlike std::isspace, this gives the same answer in every locale.
    bool IsSpace(std::uint8_t c)
    {
        return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
    }

    bool IsDigit(std::uint8_t c) { return c >= '0' && c <= '9'; }

    // Walks the text parts of a file: the header, and the pixels of the plain formats, where
    // comments may stand between any two tokens.
    class Cursor {
    public:
        // The start must not lie past the end of the file. Every step forward is guarded by a size
        // check, so at_ never exceeds the size and Remaining cannot wrap.
        Cursor(std::span<const std::uint8_t> file, std::size_t at)
            : file_(file)
            , at_(at)
        {
        }

        void SkipBlanks()
        {
            while (at_ < file_.size()) {
                if (IsSpace(file_[at_])) {
                    ++at_;
                } else if (file_[at_] == '#') {
                    // Stops on the line break itself, which the outer loop then skips as a blank.
                    // A comment that runs to the end of the file leaves at_ at the size.
                    while (at_ < file_.size() && file_[at_] != '\n' && file_[at_] != '\r')
                        ++at_;
                } else {
                    break;
                }
            }
        }

        // A decimal number from `smallest` to `largest`, after blanks and comments.
        std::uint32_t Number(std::uint32_t smallest, std::uint32_t largest, const char* what)
        {
            SkipBlanks();
            if (at_ >= file_.size())
                Bad(std::string("the file ends before the ") + what);
            if (!IsDigit(file_[at_]))
                Bad(std::string("the ") + what + " is not a number");
            std::uint64_t value = 0;
            while (at_ < file_.size() && IsDigit(file_[at_])) {
                // Testing after each digit keeps the value at or below a 32-bit limit before the
                // next multiplication, so 64 bits cannot overflow however long the digits run.
                // With a limit of 65535, 99999 fails at its fifth digit.
                value = value * 10 + static_cast<unsigned>(file_[at_++] - '0');
                if (value > largest)
                    Bad(std::string("the ") + what + " is too large");
            }
            if (value < smallest)
                Bad(std::string("the ") + what + " is too small");
            // The character after the last digit is not consumed; EndOfHeader depends on finding
            // it.
            return static_cast<std::uint32_t>(value);
        }

        // One pixel of a plain bitmap: '1' black, '0' white.
        bool Bit()
        {
            SkipBlanks();
            if (at_ >= file_.size())
                Bad("the pixels end before the picture is complete");
            // Takes a single character, because plain bitmap pixels need no blanks between them:
            // 0110 is four pixels, where Number would see one value.
            const std::uint8_t c = file_[at_++];
            if (c != '0' && c != '1')
                Bad("a bitmap pixel is neither 0 nor 1");
            return c == '1';
        }

        // The single blank that ends the header of a raw format.
        void EndOfHeader()
        {
            if (at_ >= file_.size() || !IsSpace(file_[at_]))
                Bad("the header does not end in a blank");
            // Exactly one blank is skipped. The next byte is already pixel data and may happen to
            // equal a blank or '#', which SkipBlanks would swallow.
            ++at_;
        }

        std::size_t Position() const { return at_; }
        std::size_t Remaining() const { return file_.size() - at_; }

    private:
        std::span<const std::uint8_t> file_;
        std::size_t at_;
    };

    struct Header {
        int kind = 0; // the digit of the magic number
        std::uint32_t width = 0;
        std::uint32_t height = 0;
        std::uint32_t maxValue = 1;
        unsigned samples = 1; // per pixel
        int bitCount = 1; // of the decoded raster
        std::size_t pixelsAt = 0; // where the pixels start
    };

    bool IsRaw(int kind) { return kind >= 4; }

    Header ReadHeader(std::span<const std::uint8_t> file)
    {
        if (!LooksLikeNetpbm(file))
            Bad("the magic number is not P1 to P6");
        // A comment may follow the magic number directly, as in P5#note.
        if (file.size() < 3 || !(IsSpace(file[2]) || file[2] == '#'))
            Bad("the magic number is not followed by a blank");
        Header header;
        header.kind = file[1] - '0';
        Cursor cursor(file, 2);
        // Sizes are later cast to std::int32_t, so larger ones are refused here.
        constexpr auto largest
            = static_cast<std::uint32_t>(std::numeric_limits<std::int32_t>::max());
        header.width = cursor.Number(1, largest, "width");
        header.height = cursor.Number(1, largest, "height");
        const bool bitmap = header.kind == 1 || header.kind == 4;
        // Bitmap headers have no maximum value; reading one would consume the first pixels.
        if (!bitmap)
            header.maxValue = cursor.Number(1, 65535, "maximum value");
        header.samples = header.kind == 3 || header.kind == 6 ? 3 : 1;
        header.bitCount = bitmap ? 1 : header.samples == 3 ? 24 : 8;
        if (IsRaw(header.kind))
            cursor.EndOfHeader();
        // For the plain kinds this is right behind the last header number, and the Cursor that
        // reads the pixels skips the blanks there.
        header.pixelsAt = cursor.Position();
        CheckedPictureBytes(header.width, header.height, header.bitCount, Format);
        return header;
    }

    // Maps 0 to maxValue onto 0 to 255, rounded to nearest: 100 of 1023 gives (25500 + 511) / 1023
    // = 25, where plain division would give 24. The value must not exceed maxValue or the result
    // would not fit a byte; the largest product, 65535 * 255, fits 32 bits.
    std::uint8_t Scaled(std::uint32_t value, std::uint32_t maxValue)
    {
        return static_cast<std::uint8_t>((value * 255u + maxValue / 2) / maxValue);
    }

    // Checks before allocating that the file can hold the pixels at all, so that a short file
    // with a huge header fails at once. Plain samples take at least one digit and one blank.
    void CheckDataFits(const Header& header, std::size_t available)
    {
        const std::uint64_t pixels = std::uint64_t { header.width } * header.height;
        std::uint64_t needed = 0;
        switch (header.kind) {
        case 1:
            // Plain bitmap pixels may stand without blanks, so one character each is the least.
            needed = pixels;
            break;
        case 2:
        case 3:
            // The last sample needs no blank after it: two grey pixels fit in the 3 characters "0
            // 1", which is 2 * 2 - 1.
            needed = 2 * pixels * header.samples - 1;
            break;
        case 4:
            // Each raw row is padded to whole bytes: 10 pixels by 3 rows take 2 * 3 = 6 bytes.
            needed = (std::uint64_t { header.width } + 7) / 8 * header.height;
            break;
        default:
            needed = pixels * header.samples * (header.maxValue > 255 ? 2 : 1);
        }
        // Surplus bytes after the pixels are accepted.
        if (available < needed)
            Bad("the pixels end before the picture is complete");
    }

    // Reads the samples of one row of a grey or pixel map into 8-bit values.
    class SampleReader {
    public:
        // Holds the header by reference, so the header must outlive the reader. Plain kinds
        // advance only cursor_, raw kinds only at_.
        SampleReader(std::span<const std::uint8_t> file, const Header& header)
            : file_(file)
            , header_(header)
            , cursor_(file, header.pixelsAt)
            , at_(header.pixelsAt)
        {
        }

        std::uint8_t Next()
        {
            std::uint32_t value = 0;
            if (!IsRaw(header_.kind)) {
                value = cursor_.Number(0, 65535, "sample");
            } else if (header_.maxValue > 255) {
                // Two-byte samples have the high byte first: 1 then 44 is 300.
                value = static_cast<std::uint32_t>(file_[at_] << 8 | file_[at_ + 1]);
                at_ += 2;
            } else {
                value = file_[at_++];
            }
            // Keeps the range Scaled needs, for plain and raw samples alike.
            if (value > header_.maxValue)
                Bad("a sample is above the maximum value");
            return header_.maxValue == 255 ? static_cast<std::uint8_t>(value)
                                           : Scaled(value, header_.maxValue);
        }

    private:
        std::span<const std::uint8_t> file_;
        const Header& header_;
        Cursor cursor_;
        std::size_t at_; // raw formats; their length was checked up front
    };

    void ReadBitmap(std::span<const std::uint8_t> file, const Header& header, std::uint8_t* pixels,
        std::size_t stride)
    {
        // Rows are copied one at a time because the file's row length need not equal the raster's
        // stride.
        const std::size_t rowBytes = (std::size_t { header.width } + 7) / 8;
        if (header.kind == 4) {
            // Raw bitmaps already have the raster's layout: 1 is black, the first pixel in the
            // high bit.
            for (std::uint32_t y = 0; y < header.height; ++y)
                std::copy_n(
                    file.data() + header.pixelsAt + y * rowBytes, rowBytes, pixels + y * stride);
            return;
        }
        Cursor cursor(file, header.pixelsAt);
        for (std::uint32_t y = 0; y < header.height; ++y) {
            std::uint8_t* row = pixels + y * stride;
            // Only black pixels are written, so the rows must start zeroed. Pixel 10 sets 0x20 in
            // byte 1.
            for (std::uint32_t x = 0; x < header.width; ++x)
                if (cursor.Bit())
                    row[x / 8] = static_cast<std::uint8_t>(row[x / 8] | 0x80u >> (x % 8));
        }
    }

    void ReadSamples(std::span<const std::uint8_t> file, const Header& header, std::uint8_t* pixels,
        std::size_t stride)
    {
        SampleReader reader(file, header);
        for (std::uint32_t y = 0; y < header.height; ++y) {
            std::uint8_t* row = pixels + y * stride;
            for (std::uint32_t x = 0; x < header.width; ++x) {
                if (header.samples == 1) {
                    row[x] = reader.Next();
                    continue;
                }
                // Red, green, blue in the file; blue, green, red in the raster.
                row[3 * x + 2] = reader.Next();
                // Every Next consumes a sample, so these three statements must stay in the file's
                // order.
                row[3 * x + 1] = reader.Next();
                row[3 * x] = reader.Next();
            }
        }
    }

} // namespace

bool LooksLikeNetpbm(std::span<const std::uint8_t> file)
{
    // Looks at two bytes only, so text that merely starts with P1 passes too; ReadHeader then asks
    // for a blank or comment behind them.
    return file.size() >= 2 && file[0] == 'P' && file[1] >= '1' && file[1] <= '6';
}

PictureInfo ReadNetpbmInfo(std::span<const std::uint8_t> file)
{
    // The pixel data is not measured here, so a file cut off after its header still reports its
    // size.
    const Header header = ReadHeader(file);
    return { static_cast<std::int32_t>(header.width), static_cast<std::int32_t>(header.height),
        header.bitCount, std::nullopt };
}

DecodedImage DecodeNetpbm(std::span<const std::uint8_t> file)
{
    const Header header = ReadHeader(file);
    CheckDataFits(header, file.size() - header.pixelsAt);
    const auto width = static_cast<std::int32_t>(header.width);
    const std::size_t stride = RasterImage::StrideFor(width, header.bitCount);
    // Zero-filled, as ReadBitmap requires for plain bitmaps.
    std::vector<std::uint8_t> pixels(
        CheckedPictureBytes(header.width, header.height, header.bitCount, Format));
    std::vector<std::int32_t> palette;
    if (header.bitCount == 1) {
        ReadBitmap(file, header, pixels.data(), stride);
        // A set bit is black in these bitmaps, so White is entry 0 and Black entry 1.
        palette = { White, Black };
    } else {
        ReadSamples(file, header, pixels.data(), stride);
        // Samples are already scaled to 0 to 255 and serve directly as indices into the grey
        // palette; 24-bit pictures keep an empty one.
        if (header.bitCount == 8)
            palette = GreyPalette(256);
    }
    return { RasterImage::FromRows(width, static_cast<std::int32_t>(header.height), header.bitCount,
                 std::move(pixels), std::move(palette)),
        std::nullopt };
}

} // namespace rastrel
