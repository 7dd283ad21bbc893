#include "raster/picture_limits.h"

#include "common/error.h"

namespace rastrel {
namespace {

    // The least storage a large picture's rows start with. Blocks of this size and more are
    // always mapped afresh by glibc's malloc and never raise its threshold for doing so, so the
    // blocks given up on the way leave nothing resident behind.
    constexpr std::size_t FirstPart = std::size_t { 32 } << 20;

    std::string TooLarge(std::uint64_t width, std::uint64_t height, std::string_view limit)
    {
        return "the picture is too large (" + std::to_string(width) + " x " + std::to_string(height)
            + " pixels, more than " + std::string(limit) + ")";
    }

    std::optional<std::string> SideRefusal(std::uint64_t width, std::uint64_t height)
    {
        if (width > MaxPictureSide || height > MaxPictureSide)
            return TooLarge(width, height, std::to_string(MaxPictureSide) + " a side");
        return std::nullopt;
    }

} // namespace

void BadPicture(std::string_view format, std::string_view why)
{
    throw Error("not a readable " + std::string(format) + " (" + std::string(why) + ")");
}

std::optional<std::string> PictureSizeRefusal(std::uint64_t width, std::uint64_t height)
{
    if (std::optional<std::string> side = SideRefusal(width, height))
        return side;
    // Both sides are at most 10^6 here, so the product cannot wrap.
    if (width * height > MaxPicturePixels)
        return TooLarge(width, height, std::to_string(MaxPicturePixels) + " in all");
    return std::nullopt;
}

void CheckPictureSize(std::uint64_t width, std::uint64_t height, std::string_view format)
{
    if (const std::optional<std::string> refusal = PictureSizeRefusal(width, height))
        BadPicture(format, *refusal);
}

void CheckPictureSides(std::uint64_t width, std::uint64_t height, std::string_view format)
{
    if (const std::optional<std::string> refusal = SideRefusal(width, height))
        BadPicture(format, *refusal);
}

GrowingRows::GrowingRows(std::size_t stride, std::uint32_t height)
    : stride_(stride)
    , whole_(stride * height)
{
}

std::uint8_t* GrowingRows::Row(std::uint32_t y)
{
    const std::size_t needed = (static_cast<std::size_t>(y) + 1) * stride_;
    if (needed > rows_.size()) {
        if (needed > rows_.capacity()) {
            // The smallest whole_ / 4^k that holds the rows and is not below the first part: the
            // step before the last is then at most a quarter of the picture, and moving it into
            // the last takes no more than the picture's own size.
            std::size_t capacity = whole_;
            while (capacity / 4 >= needed && capacity / 4 >= FirstPart)
                capacity /= 4;
            rows_.reserve(capacity);
        }
        rows_.resize(needed);
    }
    return rows_.data() + static_cast<std::size_t>(y) * stride_;
}

std::vector<std::uint8_t> GrowingRows::Take()
{
    rows_.reserve(whole_);
    rows_.resize(whole_);
    return std::move(rows_);
}

} // namespace rastrel
