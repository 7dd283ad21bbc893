/*
 * Build lays a bitmap out from front to back as file header, information header, masks, palette,
 * gap and pixel block, then applies field overrides, byte patches and truncation in that order, so
 * each later step can damage what the earlier ones wrote. The chained setters record choices, some
 * checked on the spot, and Build leaves them unchanged, so one builder can produce several files.
 * PaletteOffset and PixelOffset compute the same layout from the same state and must change
 * together with Build. Both the whole-picture run-length encoder and the step-by-step RleWriter
 * write their absolute runs through PutAbsolute.
 */
#include "support/bitmap_builder.h"

#include <algorithm>
#include <fstream>
#include <stdexcept>

namespace rastrel::test {
namespace {

    // Appends the low `width` bytes, lowest first, and drops the rest. A negative number cast to
    // 64 bits therefore comes out in two's complement at the field's width: -3 in four bytes is FD
    // FF FF FF.
    void PutLittle(std::vector<std::uint8_t>& out, std::uint64_t value, std::size_t width)
    {
        for (std::size_t i = 0; i < width; ++i)
            out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    }

    // Unlike PutLittle this overwrites in place; a position past the end first grows the buffer
    // with zeros.
    void PokeLittle(
        std::vector<std::uint8_t>& out, std::size_t at, std::uint64_t value, std::size_t width)
    {
        if (out.size() < at + width)
            out.resize(at + width, 0);
        for (std::size_t i = 0; i < width; ++i)
            out[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
    }

    // Bytes per stored row, rounded up to a multiple of four as the format requires. Three pixels
    // at 24 bits are 72 bits: (72 + 31) / 32 = 3 words, so 12 bytes for 9 bytes of colour.
    std::size_t StrideOf(std::int32_t width, int bitCount)
    {
        return (static_cast<std::size_t>(width) * static_cast<std::size_t>(bitCount) + 31) / 32 * 4;
    }

    // A 4-bit run alternates between the two nibbles of its value byte, so a run of one colour
    // needs the index in both: 0x0A becomes 0xAA.
    std::uint8_t RunValue(std::uint32_t index, bool fourBit)
    {
        return static_cast<std::uint8_t>(fourBit ? (index & 0x0F) * 0x11 : index);
    }

    // At 4 bits the even pixels open a new byte in its high nibble and the odd ones fill the low
    // nibble. Indices 1 to 5 give 00 05 12 34 50 and then one 00 of padding, because the three
    // data bytes must end on a 16-bit boundary. The count has to be 3 to 255, which both callers
    // ensure.
    void PutAbsolute(std::vector<std::uint8_t>& out, const std::uint32_t* indices,
        std::size_t count, bool fourBit)
    {
        out.push_back(0);
        out.push_back(static_cast<std::uint8_t>(count));
        const std::size_t start = out.size();
        for (std::size_t i = 0; i < count; ++i) {
            if (!fourBit)
                out.push_back(static_cast<std::uint8_t>(indices[i]));
            else if (i % 2 == 0)
                out.push_back(static_cast<std::uint8_t>((indices[i] & 0x0F) << 4));
            else
                out.back() = static_cast<std::uint8_t>(out.back() | (indices[i] & 0x0F));
        }
        if ((out.size() - start) % 2)
            out.push_back(0);
    }

    // Repeated values become runs; stretches without repeats become absolute runs when they are
    // long enough for one (at least 3 pixels), single runs otherwise.
    void EncodeRow(
        const std::uint32_t* row, std::int32_t width, bool fourBit, std::vector<std::uint8_t>& out)
    {
        std::int32_t i = 0;
        while (i < width) {
            std::int32_t run = 1;
            // The count is stored in one byte, so 300 equal pixels become a run of 255 and a run
            // of 45.
            while (i + run < width && run < 255 && row[i + run] == row[i])
                ++run;
            if (run >= 2) {
                out.push_back(static_cast<std::uint8_t>(run));
                out.push_back(RunValue(row[i], fourBit));
                i += run;
                continue;
            }
            std::int32_t end = i + 1;
            // Stops just before a pixel that equals its right neighbour, leaving that pair to the
            // next pass as a run. For the row 1 2 3 3 the stretch is 1 2, too short for an
            // absolute run, so the output is 01 01, 01 02, 02 03.
            while (end < width && end - i < 255 && !(end + 1 < width && row[end] == row[end + 1]))
                ++end;
            // After a zero byte the values 0, 1 and 2 mean end of line, end of bitmap and delta,
            // so an absolute run cannot have a count below 3.
            if (end - i >= 3) {
                PutAbsolute(out, row + i, static_cast<std::size_t>(end - i), fourBit);
            } else {
                for (std::int32_t k = i; k < end; ++k) {
                    out.push_back(1);
                    out.push_back(RunValue(row[k], fourBit));
                }
            }
            i = end;
        }
    }

} // namespace

BitmapBuilder::BitmapBuilder(std::int32_t width, std::int32_t height, int bitCount)
    : width_(width)
    , height_(height)
    , bitCount_(bitCount)
{
    // Checked before the casts below, which would turn a negative size into a huge one.
    if (width < 0 || height < 0)
        throw std::logic_error("BitmapBuilder: the pixel grid cannot have a negative size");
    values_.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0);
}

BitmapBuilder& BitmapBuilder::HeaderSize(std::uint32_t bytes)
{
    // Sizes 13 to 39 are refused because Build writes either the 12-byte field set or the full
    // 40-byte one.
    if (bytes != 12 && bytes < 40)
        throw std::logic_error("BitmapBuilder: header size 12 or at least 40");
    headerSize_ = bytes;
    return *this;
}

BitmapBuilder& BitmapBuilder::TopDown(bool topDown)
{
    topDown_ = topDown;
    return *this;
}

BitmapBuilder& BitmapBuilder::Palette(std::vector<std::int32_t> colours)
{
    palette_ = std::move(colours);
    return *this;
}

BitmapBuilder& BitmapBuilder::ColorCount(std::uint32_t count)
{
    colorCount_ = count;
    return *this;
}

BitmapBuilder& BitmapBuilder::Rle()
{
    if (bitCount_ != 4 && bitCount_ != 8)
        throw std::logic_error("BitmapBuilder: run-length encoding needs 4 or 8 bits");
    rle_ = true;
    return *this;
}

BitmapBuilder& BitmapBuilder::Bitfields(std::uint32_t red, std::uint32_t green, std::uint32_t blue)
{
    masks_ = { red, green, blue };
    return *this;
}

BitmapBuilder& BitmapBuilder::Pixel(std::int32_t x, std::int32_t y, std::uint32_t value)
{
    if (x < 0 || x >= width_ || y < 0 || y >= height_)
        throw std::logic_error("BitmapBuilder: pixel outside the grid");
    values_[static_cast<std::size_t>(y) * static_cast<std::size_t>(width_)
        + static_cast<std::size_t>(x)]
        = value;
    return *this;
}

BitmapBuilder& BitmapBuilder::Pixels(std::vector<std::uint32_t> values)
{
    if (values.size() != values_.size())
        throw std::logic_error("BitmapBuilder: one value per pixel");
    values_ = std::move(values);
    return *this;
}

BitmapBuilder& BitmapBuilder::PixelData(std::vector<std::uint8_t> bytes)
{
    pixelData_ = std::move(bytes);
    return *this;
}

BitmapBuilder& BitmapBuilder::GapBeforePixels(std::size_t bytes)
{
    gap_ = bytes;
    return *this;
}

BitmapBuilder& BitmapBuilder::Set(BitmapField field, std::int64_t value)
{
    FieldOffset(field); // rejects fields the header form does not have, at the call
    // The field is stored, not its offset. Build looks it up again, so a HeaderSize call made
    // after this one still decides where the value goes and how wide it is, and changing to 12
    // bytes makes Build throw for a field such as Compression.
    overrides_.push_back({ field, value });
    return *this;
}

BitmapBuilder& BitmapBuilder::Poke(std::size_t offset, std::vector<std::uint8_t> bytes)
{
    patches_.push_back({ offset, std::move(bytes) });
    return *this;
}

BitmapBuilder& BitmapBuilder::Truncate(std::size_t size)
{
    truncate_ = size;
    return *this;
}

// Offsets count from the start of the file, so the information header begins at 14. The first
// switch answers for the fields whose place does not depend on the header size; the rest depend on
// it, because 16-bit dimensions move what follows them: BitCount is at 24 in the 12-byte form and
// at 28 otherwise.
std::size_t BitmapBuilder::FieldOffset(BitmapField field) const
{
    switch (field) {
    case BitmapField::Magic:
        return 0;
    case BitmapField::FileSize:
        return 2;
    case BitmapField::PixelOffset:
        return 10;
    case BitmapField::HeaderSize:
        return 14;
    case BitmapField::RedMask:
        return 54;
    case BitmapField::GreenMask:
        return 58;
    case BitmapField::BlueMask:
        return 62;
    default:
        break;
    }
    if (headerSize_ == 12) {
        switch (field) {
        case BitmapField::Width:
            return 18;
        case BitmapField::Height:
            return 20;
        case BitmapField::Planes:
            return 22;
        case BitmapField::BitCount:
            return 24;
        default:
            throw std::logic_error("BitmapBuilder: the 12-byte header has no such field");
        }
    }
    switch (field) {
    case BitmapField::Width:
        return 18;
    case BitmapField::Height:
        return 22;
    case BitmapField::Planes:
        return 26;
    case BitmapField::BitCount:
        return 28;
    case BitmapField::Compression:
        return 30;
    case BitmapField::ImageSize:
        return 34;
    case BitmapField::XPelsPerMeter:
        return 38;
    case BitmapField::YPelsPerMeter:
        return 42;
    case BitmapField::ColorCount:
        return 46;
    case BitmapField::ImportantColors:
        return 50;
    default:
        throw std::logic_error("BitmapBuilder: unknown field");
    }
}

std::size_t BitmapBuilder::FieldWidth(BitmapField field) const
{
    switch (field) {
    case BitmapField::Magic:
    case BitmapField::Planes:
    case BitmapField::BitCount:
        return 2;
    case BitmapField::Width:
    case BitmapField::Height:
        return headerSize_ == 12 ? 2 : 4;
    default:
        return 4;
    }
}

std::vector<std::int32_t> BitmapBuilder::PaletteToWrite() const
{
    // An explicitly empty palette counts as given, so it suppresses the ramp and no entries are
    // written.
    if (palette_)
        return *palette_;
    if (bitCount_ < 1 || bitCount_ > 8)
        return {};
    const int entries = 1 << bitCount_;
    std::vector<std::int32_t> ramp;
    for (int i = 0; i < entries; ++i) {
        // Spreads the levels evenly so that the last index reaches 255, with equal blue, green and
        // red. At 4 bits index 1 gives 255 / 15 = 17, the colour 0x111111.
        const std::int32_t level = i * 255 / (entries - 1);
        ramp.push_back(level * 0x010101);
    }
    return ramp;
}

std::size_t BitmapBuilder::PaletteOffset() const
{
    // Behind a 40-byte header the masks take 12 extra bytes, so the palette starts at 14 + 40 + 12
    // = 66. Larger headers hold them inside, so with 108 bytes it starts at 122 with or without
    // masks.
    const std::size_t masks = headerSize_ == 40 && masks_ ? 12 : 0;
    return 14 + headerSize_ + masks;
}

std::size_t BitmapBuilder::PixelOffset() const
{
    // The 12-byte header goes with three-byte palette entries, the others with four-byte ones. An
    // 8-bit picture with the default header, ramp and no gap has its pixels at 14 + 40 + 256 * 4 =
    // 1078.
    const std::size_t entry = headerSize_ == 12 ? 3 : 4;
    return PaletteOffset() + PaletteToWrite().size() * entry + gap_;
}

std::vector<std::uint8_t> BitmapBuilder::PackedRows() const
{
    const std::size_t stride = StrideOf(width_, bitCount_);
    std::vector<std::uint8_t> rows(stride * static_cast<std::size_t>(height_), 0);
    for (std::int32_t fileRow = 0; fileRow < height_; ++fileRow) {
        // Bottom-up files store the last picture row first: with height 3, file row 0 takes y = 2.
        const std::int32_t y = topDown_ ? fileRow : height_ - 1 - fileRow;
        const std::uint32_t* values = values_.data() + static_cast<std::size_t>(y) * width_;
        std::uint8_t* out = rows.data() + static_cast<std::size_t>(fileRow) * stride;
        for (std::int32_t x = 0; x < width_; ++x) {
            const std::uint32_t v = values[x];
            const std::size_t at = static_cast<std::size_t>(x);
            switch (bitCount_) {
            case 16:
                out[2 * at] = static_cast<std::uint8_t>(v);
                out[2 * at + 1] = static_cast<std::uint8_t>(v >> 8);
                break;
            case 24: // a colour 0x00BBGGRR, stored blue first
                out[3 * at] = static_cast<std::uint8_t>(v >> 16);
                out[3 * at + 1] = static_cast<std::uint8_t>(v >> 8);
                out[3 * at + 2] = static_cast<std::uint8_t>(v);
                break;
            case 32:
                for (std::size_t i = 0; i < 4; ++i)
                    out[4 * at + i] = static_cast<std::uint8_t>(v >> (8 * i));
                break;
            default:
                if (bitCount_ >= 1 && bitCount_ <= 8) {
                    const std::size_t bit = at * static_cast<std::size_t>(bitCount_);
                    // The leftmost pixel goes into the highest bits. At 4 bits x = 0 gets shift 4
                    // and x = 1 gets shift 0, both in byte 0. The values are combined with OR,
                    // which relies on the rows starting as zeros.
                    const unsigned shift = 8 - static_cast<unsigned>(bitCount_) - bit % 8;
                    const unsigned mask = (1u << bitCount_) - 1;
                    out[bit / 8] = static_cast<std::uint8_t>(out[bit / 8] | (v & mask) << shift);
                }
                break;
            }
        }
    }
    return rows;
}

std::vector<std::uint8_t> BitmapBuilder::PixelBlock() const
{
    // Hand-made bytes win over both run-length and packed output, and their length is not checked
    // against the picture.
    if (pixelData_)
        return *pixelData_;
    if (rle_)
        return EncodeRle(values_, width_, height_, bitCount_, topDown_);
    return PackedRows();
}

std::vector<std::uint8_t> BitmapBuilder::Build() const
{
    // Checked here and not in the setters, because the header size may be chosen after them.
    if (headerSize_ == 12 && (masks_ || rle_ || colorCount_))
        throw std::logic_error("BitmapBuilder: the 12-byte header has no compression or count");
    const std::vector<std::int32_t> palette = PaletteToWrite();
    const std::vector<std::uint8_t> block = PixelBlock();
    // The file header needs this offset before the palette is written, so it is computed up front
    // and has to equal the buffer's size when the block is appended.
    const std::size_t pixelOffset = PixelOffset();

    std::uint32_t compression = 0;
    if (masks_)
        compression = 3;
    else if (rle_)
        compression = bitCount_ == 8 ? 1 : 2;
    const bool fullPalette
        = bitCount_ >= 1 && bitCount_ <= 8 && palette.size() == (std::size_t { 1 } << bitCount_);
    // Zero stands for a full palette: 256 colours at 8 bits store 0, while 10 colours at 4 bits
    // store 10. An explicit ColorCount changes this field without changing the entries written.
    const std::uint32_t colorCount
        = colorCount_.value_or(fullPalette ? 0 : static_cast<std::uint32_t>(palette.size()));
    const std::int64_t storedHeight = topDown_ ? -std::int64_t { height_ } : height_;

    std::vector<std::uint8_t> out;
    out.push_back('B');
    out.push_back('M');
    PutLittle(out, pixelOffset + block.size(), 4);
    PutLittle(out, 0, 4);
    PutLittle(out, pixelOffset, 4);
    PutLittle(out, headerSize_, 4);
    if (headerSize_ == 12) {
        PutLittle(out, static_cast<std::uint64_t>(width_), 2);
        PutLittle(out, static_cast<std::uint64_t>(storedHeight), 2);
        PutLittle(out, 1, 2);
        PutLittle(out, static_cast<std::uint64_t>(bitCount_), 2);
    } else {
        PutLittle(out, static_cast<std::uint64_t>(width_), 4);
        PutLittle(out, static_cast<std::uint64_t>(storedHeight), 4);
        PutLittle(out, 1, 2);
        PutLittle(out, static_cast<std::uint64_t>(bitCount_), 2);
        PutLittle(out, compression, 4);
        PutLittle(out, block.size(), 4);
        PutLittle(out, 0, 4);
        PutLittle(out, 0, 4);
        PutLittle(out, colorCount, 4);
        PutLittle(out, 0, 4);
        // Fills the larger headers with zeros up to their stated size; a 40-byte header is already
        // complete at 54 bytes.
        out.resize(14 + headerSize_, 0);
    }
    if (masks_) {
        // With a 40-byte header, offset 54 is the end of the buffer, so room is appended; in the
        // 108- and 124-byte forms the masks overwrite zeros already there.
        if (headerSize_ == 40)
            out.resize(out.size() + 12, 0);
        for (std::size_t i = 0; i < 3; ++i)
            PokeLittle(out, 54 + 4 * i, (*masks_)[i], 4);
    }
    for (const std::int32_t colour : palette) {
        // Colours are 0x00BBGGRR, so the top shift yields blue, which the file stores first.
        out.push_back(static_cast<std::uint8_t>(colour >> 16));
        out.push_back(static_cast<std::uint8_t>(colour >> 8));
        out.push_back(static_cast<std::uint8_t>(colour));
        if (headerSize_ != 12)
            out.push_back(0);
    }
    out.resize(out.size() + gap_, 0);
    out.insert(out.end(), block.begin(), block.end());

    // Applied in call order, so the last Set of a field wins.
    for (const Override& o : overrides_)
        PokeLittle(
            out, FieldOffset(o.field), static_cast<std::uint64_t>(o.value), FieldWidth(o.field));
    // Patches run after the overrides and can therefore replace header fields as well.
    for (const Patch& p : patches_) {
        if (out.size() < p.offset + p.bytes.size())
            out.resize(p.offset + p.bytes.size(), 0);
        std::copy(
            p.bytes.begin(), p.bytes.end(), out.begin() + static_cast<std::ptrdiff_t>(p.offset));
    }
    // Cutting comes last so that a patch cannot grow the file back; a size beyond the end changes
    // nothing.
    if (truncate_ && *truncate_ < out.size())
        out.resize(*truncate_);
    return out;
}

RleWriter::RleWriter(int bitCount)
    : bitCount_(bitCount)
{
    if (bitCount != 4 && bitCount != 8)
        throw std::logic_error("RleWriter: 4 or 8 bits");
}

RleWriter& RleWriter::Run(std::uint8_t count, std::uint8_t value)
{
    bytes_.push_back(count);
    bytes_.push_back(value);
    return *this;
}

RleWriter& RleWriter::Absolute(const std::vector<std::uint8_t>& indices)
{
    if (indices.size() < 3 || indices.size() > 255)
        throw std::logic_error("RleWriter: an absolute run holds 3 to 255 pixels");
    // Widened because PutAbsolute takes the 32-bit indices that whole pictures use.
    const std::vector<std::uint32_t> wide(indices.begin(), indices.end());
    PutAbsolute(bytes_, wide.data(), wide.size(), bitCount_ == 4);
    return *this;
}

RleWriter& RleWriter::EndOfLine() { return Raw({ 0, 0 }); }

RleWriter& RleWriter::EndOfBitmap() { return Raw({ 0, 1 }); }

RleWriter& RleWriter::Delta(std::uint8_t dx, std::uint8_t dy) { return Raw({ 0, 2, dx, dy }); }

RleWriter& RleWriter::Raw(const std::vector<std::uint8_t>& bytes)
{
    bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
    return *this;
}

// Two pixels of index 7 in a single row at 8 bits give 02 07 00 01. A picture of height 0 consists
// of the end-of-bitmap pair alone.
std::vector<std::uint8_t> EncodeRle(const std::vector<std::uint32_t>& indices, std::int32_t width,
    std::int32_t height, int bitCount, bool topDown)
{
    if (indices.size() != static_cast<std::size_t>(width) * static_cast<std::size_t>(height))
        throw std::logic_error("EncodeRle: one index per pixel");
    std::vector<std::uint8_t> out;
    for (std::int32_t fileRow = 0; fileRow < height; ++fileRow) {
        const std::int32_t y = topDown ? fileRow : height - 1 - fileRow;
        EncodeRow(indices.data() + static_cast<std::size_t>(y) * width, width, bitCount == 4, out);
        // The last row gets no end of line, since the end of bitmap closes it.
        if (fileRow + 1 < height) {
            out.push_back(0);
            out.push_back(0);
        }
    }
    out.push_back(0);
    out.push_back(1);
    return out;
}

void WriteBytes(const std::filesystem::path& path, std::span<const std::uint8_t> bytes)
{
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(
        reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // A failed open leaves the stream in a failed state too, so this one test reports both a
    // failed open and a failed write.
    if (!file)
        throw std::runtime_error("cannot write " + path.string());
}

} // namespace rastrel::test
