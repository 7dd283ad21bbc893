#include "formats/picture_formats.h"

#include "common/error.h"
#include "common/file_error.h"
#include "formats/bitmap_file.h"
#include "formats/byte_source.h"
#include "formats/decode_gif.h"
#include "formats/decode_jpeg.h"
#include "formats/decode_netpbm.h"
#include "formats/decode_png.h"
#include "formats/decode_tiff.h"

#include <algorithm>
#include <cstdlib>
#include <limits>

namespace rastrel {
namespace {

    constexpr const char* AllFilesText = "すべてのファイル";

    std::string Lower(std::string_view text)
    {
        std::string lower(text);
        std::transform(lower.begin(), lower.end(), lower.begin(),
            [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); });
        return lower;
    }

    std::optional<Resolution> BitmapResolution(const BitmapInfo& info)
    {
        return ResolutionFromDensity(info.XPelsPerMeter, info.YPelsPerMeter, DensityUnit::Metre, 1);
    }

    Picture ReadDeviceBitmap(std::span<const std::uint8_t> file)
    {
        BitmapInfo info;
        RasterImage bitmap = ParseBitmap(file, BitmapFlavour::DeviceBitmap, &info);
        return Picture::FromDeviceBitmap(std::move(bitmap), BitmapResolution(info));
    }

    Picture ReadRasterImage(std::span<const std::uint8_t> file)
    {
        BitmapInfo info;
        RasterImage raster = ParseBitmap(file, BitmapFlavour::RasterImage, &info);
        return Picture::FromRasterImage(std::move(raster), BitmapResolution(info));
    }

    LoadedRows DeviceBitmapRows(ByteSource& source, RowSink& sink)
    {
        const BitmapRows read = ReadBitmapRows(source, sink, EncodedRows::Deliver);
        return { PictureKind::DeviceBitmap, true, {}, BitmapResolution(read.Info) };
    }

    // The raster image keeps run-length encoded rows encoded: they are walked for their errors,
    // and what is handed on has the picture's size and encoding but none of its rows, so that a
    // reader of its pixels fails as it would on the encoded picture.
    LoadedRows RasterImageRows(ByteSource& source, RowSink& sink)
    {
        const BitmapRows read = ReadBitmapRows(source, sink, EncodedRows::CheckOnly);
        const std::optional<Resolution> dpi = BitmapResolution(read.Info);
        if (read.Delivered)
            return { PictureKind::RasterImage, true, {}, dpi };
        RasterImage encoded = RasterImage::Encoded(
            read.Width, read.Height, read.StoredCompression, read.Info.TopDown, {}, {});
        return { PictureKind::RasterImage, false, Picture::FromRasterImage(std::move(encoded), dpi),
            dpi };
    }

    // A decoder without a row road: the file is read whole and its raster handed over row by row.
    LoadedRows RowsOf(Picture picture, RowSink& sink)
    {
        const RasterImage* raster = picture.Raster();
        if (!raster || raster->GetCompression() != Compression::None) {
            const std::optional<Resolution> dpi = picture.Dpi();
            const PictureKind kind = picture.Kind();
            return { kind, false, std::move(picture), dpi };
        }
        sink.Begin({ raster->Width(), raster->Height(), raster->BitCount(), raster->Palette() });
        for (std::int32_t y = 0; y < raster->Height(); ++y)
            sink.Row(y, raster->Row(y));
        return { picture.Kind(), true, {}, picture.Dpi() };
    }

    std::vector<std::uint8_t> WholeSource(ByteSource& source)
    {
        std::vector<std::uint8_t> bytes(static_cast<std::size_t>(source.Size()));
        bytes.resize(source.ReadAt(0, bytes));
        return bytes;
    }

    // The first bytes of a file, for the filters' quick test.
    constexpr std::size_t SignatureBytes = 4096;

    // The extensions of a list of patterns such as "*.tif;*.tiff"; patterns of any other shape
    // name no extension and are left out.
    std::vector<std::string> ExtensionsOf(std::string_view patterns)
    {
        std::vector<std::string> extensions;
        while (!patterns.empty()) {
            const std::size_t end = std::min(patterns.find(';'), patterns.size());
            std::string_view pattern = patterns.substr(0, end);
            patterns.remove_prefix(std::min(end + 1, patterns.size()));
            while (!pattern.empty() && pattern.front() == ' ')
                pattern.remove_prefix(1);
            while (!pattern.empty() && pattern.back() == ' ')
                pattern.remove_suffix(1);
            if (pattern.size() > 2 && pattern.substr(0, 2) == "*."
                && pattern.find_first_of("*?", 2) == std::string_view::npos)
                extensions.push_back(Lower(pattern.substr(2)));
        }
        return extensions;
    }

    using Bytes = std::span<const std::uint8_t>;

    // The filter's whole-file entries hand the bytes to the decoder's readers as a memory source;
    // the picture is read into a raster.
    ImportFilter OurFilter(std::string name, std::string patterns, std::string description,
        bool (*isSupported)(Bytes), InfoReader info, RowReader rows)
    {
        auto infoOf = [info](Bytes file) {
            MemorySource source(file);
            return info(source);
        };
        auto pictureOf = [rows](Bytes file) {
            MemorySource source(file);
            RasterSink sink;
            const std::optional<Resolution> dpi = rows(source, sink);
            return DecodedImage { sink.Take(), dpi };
        };
        return { std::move(name), { { std::move(patterns), std::move(description) } }, isSupported,
            infoOf, pictureOf, rows };
    }

    // Our own decoders in the slot of the import plug-ins, in the order they are registered.
    std::vector<ImportFilter> OurDecoders()
    {
        return {
            OurFilter(
                "TIFF", "*.tif;*.tiff", "TIFF 画像", LooksLikeTiff, ReadTiffInfo, ReadTiffRows),
            OurFilter("PNG", "*.png", "PNG 画像", LooksLikePng, ReadPngInfo, ReadPngRows),
            OurFilter("JPEG", "*.jpg;*.jpeg;*.jpe", "JPEG 画像", LooksLikeJpeg, ReadJpegInfo,
                ReadJpegRows),
            OurFilter("GIF", "*.gif", "GIF 画像", LooksLikeGif, ReadGifInfo, ReadGifRows),
            OurFilter("Netpbm", "*.pbm;*.pgm;*.ppm;*.pnm", "Netpbm 画像", LooksLikeNetpbm,
                ReadNetpbmInfo, ReadNetpbmRows),
        };
    }

    std::string Join(const std::vector<std::string>& patterns)
    {
        std::string text;
        for (const std::string& pattern : patterns)
            text += (text.empty() ? "" : ";") + pattern;
        return text;
    }

    // A filter without a test of its own takes every file.
    bool Accepts(const ImportFilter& filter, std::span<const std::uint8_t> file)
    {
        return !filter.IsSupported || filter.IsSupported(file);
    }

    // Tries every filter that accepts the file, then the device bitmap's own reader, as the
    // registry does for a plug-in format; `read` gives the result from a filter, `fromBitmap` from
    // a Windows bitmap.
    template <class Read, class FromBitmap>
    auto ThroughFilters(const std::vector<std::shared_ptr<const ImportFilter>>& filters,
        std::span<const std::uint8_t> file, Read read, FromBitmap fromBitmap)
    {
        std::vector<std::string> reasons;
        for (const auto& filter : filters) {
            if (!Accepts(*filter, file))
                continue;
            try {
                return read(*filter);
            } catch (const Error& error) {
                reasons.push_back(filter->Name + ": " + error.what());
            }
        }
        try {
            return fromBitmap(ReadDeviceBitmap(file));
        } catch (const Error& error) {
            reasons.push_back(std::string("Windows bitmap: ") + error.what());
        }
        throw UnrecognisedPictureError(std::move(reasons));
    }

    PictureInfo InfoOf(const RasterImage& raster, std::optional<Resolution> dpi)
    {
        return { raster.Width(), raster.Height(), raster.BitCount(), dpi };
    }

} // namespace

Picture Picture::FromRasterImage(RasterImage raster, std::optional<Resolution> dpi)
{
    Picture picture;
    picture.kind_ = PictureKind::RasterImage;
    picture.raster_ = std::move(raster);
    picture.dpi_ = dpi;
    return picture;
}

Picture Picture::FromDeviceBitmap(RasterImage bitmap, std::optional<Resolution> dpi)
{
    // A device bitmap holds plain pixels, whatever a decoder handed over.
    bitmap.Decode();
    Picture picture;
    picture.kind_ = PictureKind::DeviceBitmap;
    picture.raster_ = std::move(bitmap);
    picture.dpi_ = dpi;
    return picture;
}

Picture Picture::FromInk(PictureKind kind, InkMask ink, std::optional<Resolution> dpi)
{
    Picture picture;
    picture.kind_ = kind;
    picture.other_ = std::move(ink);
    picture.dpi_ = dpi;
    return picture;
}

InkMask Picture::TakeInk()
{
    InkMask* ink = std::get_if<InkMask>(&other_);
    if (!ink)
        return {};
    InkMask taken = std::move(*ink);
    Clear();
    return taken;
}

Picture Picture::FromIcon(Icon icon)
{
    Picture picture;
    picture.kind_ = PictureKind::Icon;
    picture.other_ = std::move(icon);
    return picture;
}

Picture Picture::FromMetafile(Metafile metafile)
{
    Picture picture;
    picture.kind_ = PictureKind::Metafile;
    picture.other_ = std::move(metafile);
    return picture;
}

const RasterImage* Picture::Raster() const
{
    return (kind_ == PictureKind::RasterImage || kind_ == PictureKind::DeviceBitmap) && !Ink()
        ? &raster_
        : nullptr;
}

PictureInfo Picture::Info() const
{
    if (const InkMask* ink = Ink())
        return { ink->Width(), ink->Height(), 1, dpi_ };
    if (const RasterImage* raster = Raster())
        return InfoOf(*raster, dpi_);
    if (const Icon* icon = GetIcon())
        return { icon->Images.front().Width, icon->Images.front().Height, 0, std::nullopt };
    if (const Metafile* metafile = GetMetafile()) {
        // The corners are the file's own; their distance is taken in 64 bits, and a frame wider
        // or taller than any picture can be is refused instead of wrapping.
        const std::int64_t width = std::abs(std::int64_t { metafile->Right } - metafile->Left);
        const std::int64_t height = std::abs(std::int64_t { metafile->Bottom } - metafile->Top);
        constexpr std::int64_t largest = std::numeric_limits<std::int32_t>::max();
        if (width > largest || height > largest)
            BadPicture("metafile",
                "its frame is too large (" + std::to_string(width) + " x " + std::to_string(height)
                    + ")");
        return { static_cast<std::int32_t>(width), static_cast<std::int32_t>(height), 0,
            std::nullopt };
    }
    return {};
}

RasterImage AssignPicture(Picture&& picture)
{
    switch (picture.Kind()) {
    case PictureKind::None:
        return {};
    case PictureKind::RasterImage:
    case PictureKind::DeviceBitmap: {
        if (const InkMask* ink = picture.Ink()) {
            RasterImage raster = InkRaster(*ink);
            picture.Clear();
            return raster;
        }
        RasterImage raster = std::move(picture.raster_);
        picture.Clear();
        return raster;
    }
    case PictureKind::Icon:
        throw Error("an icon cannot be made into a raster picture");
    case PictureKind::Metafile:
        break;
    }
    throw Error("a metafile cannot be made into a raster picture");
}

RasterImage AssignPicture(const Picture& picture)
{
    Picture copy = picture;
    return AssignPicture(std::move(copy));
}

std::string FileFilter::Text() const
{
    std::string text;
    for (const FilterEntry& entry : Entries) {
        if (!text.empty())
            text += '|';
        text += entry.Label + '|' + Join(entry.Patterns);
    }
    return text;
}

UnrecognisedPictureError::UnrecognisedPictureError(std::vector<std::string> reasons)
    : Error(UnrecognisedPictureText)
    , reasons_(std::move(reasons))
{
}

PictureFormats PictureFormats::BuiltIn()
{
    PictureFormats formats;
    auto metafile = [](std::span<const std::uint8_t> file) {
        return Picture::FromMetafile(DecodeMetafile(file));
    };
    formats.Register("wmf", "メタファイル", metafile);
    formats.Register("emf", "エンハンス メタファイル", metafile);
    formats.Register("ico", "アイコン",
        [](std::span<const std::uint8_t> file) { return Picture::FromIcon(DecodeIcon(file)); });
    formats.Register("bmp", "ビットマップ", ReadDeviceBitmap, DeviceBitmapRows);
    formats.Register("dib", "Device Independent Bitmap", ReadRasterImage, RasterImageRows);
    return formats;
}

PictureFormats PictureFormats::Standard()
{
    PictureFormats formats = BuiltIn();
    for (ImportFilter& filter : OurDecoders())
        formats.AddImportFilter(std::move(filter));
    return formats;
}

void PictureFormats::Register(
    std::string extension, std::string description, PictureDecoder decoder, RowDecoder rows)
{
    formats_.push_back(
        { Lower(extension), std::move(description), std::move(decoder), std::move(rows), nullptr });
}

void PictureFormats::AddImportFilter(ImportFilter filter)
{
    auto shared = std::make_shared<const ImportFilter>(std::move(filter));
    filters_.push_back(shared);
    for (const ImportFilter::FileType& type : shared->FileTypes)
        for (std::string& extension : ExtensionsOf(type.Patterns))
            formats_.push_back(
                { std::move(extension), type.Description, nullptr, nullptr, shared });
}

const PictureFormat* PictureFormats::Find(std::string_view extension) const
{
    const std::string wanted = Lower(extension);
    if (wanted.empty())
        return nullptr;
    for (auto it = formats_.rbegin(); it != formats_.rend(); ++it)
        if (it->Extension == wanted)
            return &*it;
    return nullptr;
}

const PictureFormat& PictureFormats::Lookup(std::string_view extension) const
{
    if (const PictureFormat* format = Find(extension))
        return *format;
    std::string text = UnknownExtensionText;
    text.replace(text.find("%s"), 2, extension);
    throw Error(text);
}

std::vector<std::shared_ptr<const ImportFilter>> PictureFormats::FiltersToTry(
    const PictureFormat& format) const
{
    // The filter that declared the extension first, then every other in the order they came.
    std::vector<std::shared_ptr<const ImportFilter>> order { format.Filter };
    for (const auto& filter : filters_)
        if (filter != format.Filter)
            order.push_back(filter);
    return order;
}

Picture PictureFormats::Load(const std::filesystem::path& fileName) const
{
    const PictureFormat& format = Lookup(FileExtension(fileName));
    const std::vector<std::uint8_t> file = ReadWholeFile(fileName);
    return Decode(format.Extension, file);
}

Picture PictureFormats::Decode(std::string_view extension, std::span<const std::uint8_t> file) const
{
    const PictureFormat& format = Lookup(extension);
    if (!format.Filter)
        return format.Decode(file);
    return ThroughFilters(
        FiltersToTry(format), file,
        [file](const ImportFilter& filter) {
            DecodedImage decoded = filter.GetPicture(file);
            return Picture::FromDeviceBitmap(std::move(decoded.Raster), decoded.Dpi);
        },
        [](Picture bitmap) { return bitmap; });
}

LoadedRows PictureFormats::LoadRows(const std::filesystem::path& fileName, RowSink& sink) const
{
    const PictureFormat& format = Lookup(FileExtension(fileName));
    FileSource source(fileName);
    return DecodeRows(format.Extension, source, sink);
}

LoadedRows PictureFormats::DecodeRows(
    std::string_view extension, ByteSource& source, RowSink& sink) const
{
    const PictureFormat& format = Lookup(extension);
    if (!format.Filter) {
        if (format.ReadRows)
            return format.ReadRows(source, sink);
        return RowsOf(format.Decode(WholeSource(source)), sink);
    }
    std::vector<std::uint8_t> signature(
        static_cast<std::size_t>(std::min<std::uint64_t>(source.Size(), SignatureBytes)));
    signature.resize(source.ReadAt(0, signature));
    std::vector<std::string> reasons;
    for (const auto& filter : FiltersToTry(format)) {
        if (!Accepts(*filter, signature))
            continue;
        try {
            if (!filter->ReadRows) {
                DecodedImage decoded = filter->GetPicture(WholeSource(source));
                return RowsOf(
                    Picture::FromDeviceBitmap(std::move(decoded.Raster), decoded.Dpi), sink);
            }
            const std::optional<Resolution> dpi = filter->ReadRows(source, sink);
            return { PictureKind::DeviceBitmap, true, {}, dpi };
        } catch (const Error& error) {
            reasons.push_back(filter->Name + ": " + error.what());
        }
    }
    try {
        return DeviceBitmapRows(source, sink);
    } catch (const Error& error) {
        reasons.push_back(std::string("Windows bitmap: ") + error.what());
    }
    throw UnrecognisedPictureError(std::move(reasons));
}

PictureInfo PictureFormats::ReadInfo(const std::filesystem::path& fileName) const
{
    const PictureFormat& format = Lookup(FileExtension(fileName));
    const std::vector<std::uint8_t> file = ReadWholeFile(fileName);
    if (!format.Filter)
        return format.Decode(file).Info();
    return ThroughFilters(
        FiltersToTry(format), std::span<const std::uint8_t>(file),
        [&file](const ImportFilter& filter) {
            if (filter.GetPictureInfo)
                return filter.GetPictureInfo(file);
            const DecodedImage decoded = filter.GetPicture(file);
            return InfoOf(decoded.Raster, decoded.Dpi);
        },
        [](const Picture& bitmap) { return bitmap.Info(); });
}

FileFilter PictureFormats::Filter() const
{
    FileFilter filter;
    std::vector<std::string> all;
    for (auto it = formats_.rbegin(); it != formats_.rend(); ++it) {
        if (it->Extension.empty())
            continue;
        const std::string pattern = "*." + it->Extension;
        filter.Entries.push_back({ it->Description + " (" + pattern + ")", { pattern } });
        all.push_back(pattern);
    }
    if (filter.Entries.size() > 1) {
        FilterEntry everything { std::string(AllFilesText) + " (" + Join(all) + ")", all };
        filter.Entries.insert(filter.Entries.begin(), std::move(everything));
    }
    return filter;
}

std::string FileExtension(const std::filesystem::path& fileName)
{
    const std::string name = fileName.filename().string();
    const auto dot = name.rfind('.');
    if (dot == std::string::npos)
        return {};
    return name.substr(dot + 1);
}

std::string PictureExtension(const std::filesystem::path& fileName)
{
    return Lower(FileExtension(fileName));
}

const PictureFormats& StandardPictureFormats()
{
    static const PictureFormats formats = PictureFormats::Standard();
    return formats;
}

Picture LoadPicture(const std::filesystem::path& fileName)
{
    return StandardPictureFormats().Load(fileName);
}

LoadedRows LoadPictureRows(const std::filesystem::path& fileName, RowSink& sink)
{
    return StandardPictureFormats().LoadRows(fileName, sink);
}

PictureInfo ReadPictureInfo(const std::filesystem::path& fileName)
{
    return StandardPictureFormats().ReadInfo(fileName);
}

FileFilter PictureFileFilter() { return StandardPictureFormats().Filter(); }

} // namespace rastrel
