// The registry of picture formats of the direct road (no cleanup): which decoder reads a file by
// its extension, the picture it gives, the list of file types for the open dialog, and the making
// of the working raster from a loaded picture. The slot that import plug-ins would fill holds
// our own decoders (TIFF, PNG, JPEG, GIF, Netpbm); no plug-in code is ever loaded from disk.
#pragma once

#include "common/error.h"
#include "formats/decode_common.h"
#include "formats/decode_icon.h"
#include "formats/decode_metafile.h"
#include "raster/ink_mask.h"
#include "raster/raster_image.h"
#include "raster/row_sink.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace rastrel {

inline constexpr const char* UnknownExtensionText = "拡張子 .%s の画像形式は処理できません";
inline constexpr const char* UnrecognisedPictureText = "認識できない画像形式です";

enum class PictureKind {
    None,
    RasterImage, // a "dib" file, or the cleaned picture: run-length encoding kept
    DeviceBitmap, // "bmp" files and the plug-in formats: uncompressed, 1, 4, 8 or 24 bits
    Icon,
    Metafile,
};

// What the hand-over picture holds after a load, with the resolution the file records.
class Picture {
public:
    Picture() = default; // no picture

    static Picture FromRasterImage(RasterImage raster, std::optional<Resolution> dpi = {});
    static Picture FromDeviceBitmap(RasterImage bitmap, std::optional<Resolution> dpi = {});
    static Picture FromIcon(Icon icon);
    static Picture FromMetafile(Metafile metafile);
    // A raster image or device bitmap held only as the ink the trace reads.
    static Picture FromInk(PictureKind kind, InkMask ink, std::optional<Resolution> dpi = {});

    PictureKind Kind() const { return kind_; }
    bool Empty() const { return kind_ == PictureKind::None; }
    void Clear() { *this = Picture(); }

    // The pixels of a raster image or a device bitmap; null for the other kinds.
    const RasterImage* Raster() const;
    const Icon* GetIcon() const { return std::get_if<Icon>(&other_); }
    const Metafile* GetMetafile() const { return std::get_if<Metafile>(&other_); }
    // The ink of a picture held packed; null for the other forms.
    const InkMask* Ink() const { return std::get_if<InkMask>(&other_); }
    // Hands the packed ink over and leaves the picture empty; an empty mask for the other forms.
    InkMask TakeInk();
    const std::optional<Resolution>& Dpi() const { return dpi_; }

    // Width, height and depth of the pixels; an icon gives its first image's size, a metafile
    // its bounding rectangle (depth 0 for both). Throws Error for a metafile frame too large for
    // a size.
    PictureInfo Info() const;

private:
    friend RasterImage AssignPicture(Picture&& picture);

    PictureKind kind_ = PictureKind::None;
    RasterImage raster_;
    std::variant<std::monostate, Icon, Metafile, InkMask> other_;
    std::optional<Resolution> dpi_;
};

// The working raster made from a picture: a raster image keeps its format and pixels, a device
// bitmap its depth and palette, packed ink becomes 1 bit per pixel (index 0 white, 1 black), no
// picture gives an empty raster. Icons and metafiles cannot
// become a raster: throws Error. The moving form hands the pixels over without a copy and leaves
// the picture empty.
RasterImage AssignPicture(Picture&& picture);
RasterImage AssignPicture(const Picture& picture);

// Reads a whole file's bytes into a picture; throws Error when it cannot.
using PictureDecoder = std::function<Picture(std::span<const std::uint8_t> file)>;

// What a load that hands its rows to a sink leaves behind.
struct LoadedRows {
    PictureKind Kind = PictureKind::None;
    // True when every row went to the sink. False for icons and metafiles, which have no rows and
    // come whole in `Whole`, and for a raster image whose run-length encoded rows were only
    // checked: `Whole` then holds it with its size and encoding but without its rows.
    bool Delivered = false;
    Picture Whole;
    std::optional<Resolution> Dpi;
};

// Reads a file from `source` and hands its rows to `sink`.
using RowDecoder = std::function<LoadedRows(ByteSource& source, RowSink& sink)>;

// A decoded picture: an uncompressed raster of 1, 4, 8 or 24 bits per pixel with its palette.
struct DecodedImage {
    RasterImage Raster;
    std::optional<Resolution> Dpi;
};

// A decoder in the plug-in slot, in the shape the registry expects of an import plug-in: the file
// types it declares, a quick test of the first bytes, the header facts, and the decoding into a
// device bitmap of 1, 4, 8 or 24 bits per pixel.
struct ImportFilter {
    struct FileType {
        std::string Patterns; // "*.tif;*.tiff"
        std::string Description;
    };
    std::string Name;
    std::vector<FileType> FileTypes;
    std::function<bool(std::span<const std::uint8_t>)> IsSupported;
    std::function<PictureInfo(std::span<const std::uint8_t>)> GetPictureInfo;
    std::function<DecodedImage(std::span<const std::uint8_t>)> GetPicture;
    // The same decoding, reading the file in pieces and handing the rows to a sink as they come;
    // a filter without it is read whole and its picture handed over row by row.
    std::function<std::optional<Resolution>(ByteSource&, RowSink&)> ReadRows;
};

// One entry of the registry.
struct PictureFormat {
    std::string Extension; // lower case, without the dot
    std::string Description;
    PictureDecoder Decode; // built-in entries
    RowDecoder ReadRows; // built-in entries that read row by row; null: read whole
    std::shared_ptr<const ImportFilter> Filter; // plug-in entries: the filter that declared it
};

// One file type of the open dialog: its text ("ビットマップ (*.bmp)") and the patterns it
// matches ("*.bmp").
struct FilterEntry {
    std::string Label;
    std::vector<std::string> Patterns;
    bool operator==(const FilterEntry&) const = default;
};

struct FileFilter {
    std::vector<FilterEntry> Entries;
    // The Windows filter form: label, "|", patterns joined by ";", "|", the next label...
    std::string Text() const;
};

// The failure of a plug-in format that no decoder could read. The text is the fixed message;
// Reasons keeps what each decoder that tried said, for diagnostics.
class UnrecognisedPictureError : public Error {
public:
    explicit UnrecognisedPictureError(std::vector<std::string> reasons);
    const std::vector<std::string>& Reasons() const { return reasons_; }

private:
    std::vector<std::string> reasons_;
};

class PictureFormats {
public:
    PictureFormats() = default; // no entries

    // The five built-in entries in their order: wmf, emf, ico, bmp, dib.
    static PictureFormats BuiltIn();
    // The built-in entries followed by our own decoders in the plug-in slot, in this order:
    // TIFF, PNG, JPEG, GIF, Netpbm.
    static PictureFormats Standard();

    // Adds a built-in style entry; it hides any earlier entry of the same extension.
    void Register(std::string extension, std::string description, PictureDecoder decoder,
        RowDecoder rows = nullptr);
    // Adds one plug-in entry for every extension of every file type of the filter, in order.
    void AddImportFilter(ImportFilter filter);

    const std::vector<PictureFormat>& Formats() const { return formats_; }
    // The newest entry of that extension, compared without regard to case; null for none.
    const PictureFormat* Find(std::string_view extension) const;

    // Loads a file by its extension. Throws Error: "拡張子 .%s の画像形式は処理できません" for
    // an unknown extension (shown as the file name has it), the file-error texts when the file
    // cannot be read, the decoder's own error for a built-in format, UnrecognisedPictureError for a
    // plug-in format that nothing reads.
    Picture Load(const std::filesystem::path& fileName) const;
    // The same, for a file's bytes and its extension.
    Picture Decode(std::string_view extension, std::span<const std::uint8_t> file) const;
    // Loads a file by the same road, reading it in pieces and handing the rows of a raster picture
    // to `sink` as they are decoded, so that no whole file and no full-depth picture is held.
    // Throws as Load does; `sink` may then hold part of a picture.
    LoadedRows LoadRows(const std::filesystem::path& fileName, RowSink& sink) const;
    LoadedRows DecodeRows(std::string_view extension, ByteSource& source, RowSink& sink) const;

    // The header facts of a file by the same road as Load, without decoding the pixels where
    // the format allows. Throws as Load does.
    PictureInfo ReadInfo(const std::filesystem::path& fileName) const;

    // The open dialog's file types: "すべてのファイル" first when more than one entry has an
    // extension, then every such entry, newest first.
    FileFilter Filter() const;

private:
    const PictureFormat& Lookup(std::string_view extension) const;
    std::vector<std::shared_ptr<const ImportFilter>> FiltersToTry(
        const PictureFormat& format) const;

    std::vector<PictureFormat> formats_;
    std::vector<std::shared_ptr<const ImportFilter>> filters_;
};

// The extension of the file-name part after its last ".", without the dot, as the name has it;
// empty without a dot.
std::string FileExtension(const std::filesystem::path& fileName);
// The same in lower case (ASCII letters only).
std::string PictureExtension(const std::filesystem::path& fileName);

// The registry of this program, PictureFormats::Standard(), made at first use.
const PictureFormats& StandardPictureFormats();

// Load, LoadRows, ReadInfo and Filter of the program's registry.
Picture LoadPicture(const std::filesystem::path& fileName);
LoadedRows LoadPictureRows(const std::filesystem::path& fileName, RowSink& sink);
PictureInfo ReadPictureInfo(const std::filesystem::path& fileName);
FileFilter PictureFileFilter();

} // namespace rastrel
