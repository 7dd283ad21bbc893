// The picture a load hands over to the trace: the pixels of a raster image or a device bitmap
// (whole, or as the packed ink the trace reads), or the mark of an icon or a metafile, which has
// no pixels to trace, with the resolution the file records.
#pragma once

#include "formats/decode_common.h"
#include "raster/ink_mask.h"
#include "raster/raster_image.h"

#include <optional>
#include <variant>

namespace rastrel {

enum class PictureKind {
    None,
    RasterImage, // a "dib" file, or the cleaned picture: run-length encoding kept
    DeviceBitmap, // "bmp" files and the plug-in formats: uncompressed, 1, 4, 8 or 24 bits
    Icon,
    Metafile,
};

class Picture {
public:
    Picture() = default; // no picture

    static Picture FromRasterImage(RasterImage raster, std::optional<Resolution> dpi = {});
    // A device bitmap holds plain pixels: run-length encoded rows are decoded.
    static Picture FromDeviceBitmap(RasterImage bitmap, std::optional<Resolution> dpi = {});
    // A raster image or device bitmap held only as the ink the trace reads.
    static Picture FromInk(PictureKind kind, InkMask ink, std::optional<Resolution> dpi = {});
    // An icon or a metafile: a picture that cannot become a raster.
    static Picture WithoutPixels(PictureKind kind);

    PictureKind Kind() const { return kind_; }
    bool Empty() const { return kind_ == PictureKind::None; }
    void Clear() { *this = Picture(); }

    // The pixels of a raster image or a device bitmap held whole; null otherwise.
    const RasterImage* Raster() const { return std::get_if<RasterImage>(&pixels_); }
    // The ink of a picture held packed; null otherwise.
    const InkMask* Ink() const { return std::get_if<InkMask>(&pixels_); }
    // Hands the packed ink over and leaves the picture empty; an empty mask for the other forms.
    InkMask TakeInk();
    const std::optional<Resolution>& Dpi() const { return dpi_; }

private:
    friend RasterImage AssignPicture(Picture&& picture);

    PictureKind kind_ = PictureKind::None;
    std::variant<std::monostate, RasterImage, InkMask> pixels_;
    std::optional<Resolution> dpi_;
};

// The working raster made from a picture: a raster image keeps its format and pixels, a device
// bitmap its depth and palette, packed ink becomes 1 bit per pixel (index 0 white, 1 black), no
// picture gives an empty raster. Icons and metafiles cannot become a raster: throws Error. The
// moving form hands the pixels over without a copy and leaves the picture empty.
RasterImage AssignPicture(Picture&& picture);
RasterImage AssignPicture(const Picture& picture);

} // namespace rastrel
