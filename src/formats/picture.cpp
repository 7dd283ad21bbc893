/*
 * Builds a picture in each of its forms and turns it back into a raster for work. Each factory
 * starts from an empty picture and sets the kind with whatever goes with it, so WithoutPixels
 * leaves both pixels and resolution unset. TakeInk and the moving AssignPicture empty the picture
 * once its pixels are out.
 */
#include "formats/picture.h"

#include "common/error.h"

namespace rastrel {

Picture Picture::FromRasterImage(RasterImage raster, std::optional<Resolution> dpi)
{
    Picture picture;
    picture.kind_ = PictureKind::RasterImage;
    picture.pixels_ = std::move(raster);
    picture.dpi_ = dpi;
    return picture;
}

Picture Picture::FromDeviceBitmap(RasterImage bitmap, std::optional<Resolution> dpi)
{
    bitmap.Decode();
    Picture picture;
    picture.kind_ = PictureKind::DeviceBitmap;
    picture.pixels_ = std::move(bitmap);
    picture.dpi_ = dpi;
    return picture;
}

Picture Picture::FromInk(PictureKind kind, InkMask ink, std::optional<Resolution> dpi)
{
    Picture picture;
    picture.kind_ = kind;
    picture.pixels_ = std::move(ink);
    picture.dpi_ = dpi;
    return picture;
}

Picture Picture::WithoutPixels(PictureKind kind)
{
    Picture picture;
    picture.kind_ = kind;
    return picture;
}

InkMask Picture::TakeInk()
{
    InkMask* ink = std::get_if<InkMask>(&pixels_);
    if (!ink)
        return {};
    // The mask is moved out before Clear, because Clear replaces the variant that the pointer
    // looks into.
    InkMask taken = std::move(*ink);
    Clear();
    return taken;
}

RasterImage AssignPicture(Picture&& picture)
{
    switch (picture.Kind()) {
    case PictureKind::None:
        return {};
    case PictureKind::RasterImage:
    case PictureKind::DeviceBitmap: {
        RasterImage raster;
        if (const InkMask* ink = picture.Ink())
            raster = InkRaster(*ink);
        else if (RasterImage* whole = std::get_if<RasterImage>(&picture.pixels_))
            raster = std::move(*whole);
        // The kinds that throw don't get here, so a refused icon or metafile is left as it was.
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
    // The moving form empties its argument, so it is given a copy and the caller's picture stays
    // whole.
    Picture copy = picture;
    return AssignPicture(std::move(copy));
}

} // namespace rastrel
