#include "raster/picture_limits.h"

#include "common/error.h"
#include "common/work_pool.h"

#include <algorithm>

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

std::size_t RowStorageFor(std::size_t needed, std::size_t whole)
{
    // The step before the last is at most a quarter of the picture, so moving it into the last
    // takes no more than the picture's own size.
    std::size_t capacity = std::max(whole, needed);
    while (capacity / 4 >= needed && capacity / 4 >= FirstPart)
        capacity /= 4;
    return capacity;
}

void GrowWords(WordVector& rows, std::size_t needed, std::size_t whole, bool clear, WorkPool* pool)
{
    const std::size_t from = rows.size();
    if (needed <= from)
        return;
    const std::size_t threads = pool != nullptr ? pool->Threads() : 1;
    if (threads == 1) {
        if (clear)
            GrowRows(rows, needed, whole, Word { 0 });
        else
            GrowRows(rows, needed, whole);
        return;
    }
    GrowRows(rows, needed, whole); // the new words uninitialised, their pages not yet touched
    // Pieces of at least a huge page, a few a thread so that one slowed down holds up little.
    constexpr std::size_t PageWords = 4096 / sizeof(Word);
    constexpr std::size_t PieceWords = (std::size_t { 2 } << 20) / sizeof(Word);
    Word* const fresh = rows.data() + from;
    const std::size_t count = rows.size() - from;
    const std::size_t pieces = std::clamp<std::size_t>(count / PieceWords, 1, 4 * threads);
    pool->ForEach(pieces, [&](std::size_t piece) {
        const std::size_t first = count * piece / pieces;
        const std::size_t end = count * (piece + 1) / pieces;
        if (clear)
            std::fill(fresh + first, fresh + end, Word { 0 });
        else
            for (std::size_t i = first; i < end; i += PageWords)
                fresh[i] = 0;
    });
}

std::uint8_t* GrowingRows::Row(std::uint32_t y)
{
    GrowRows(rows_, (static_cast<std::size_t>(y) + 1) * stride_, whole_);
    return rows_.data() + static_cast<std::size_t>(y) * stride_;
}

std::vector<std::uint8_t> GrowingRows::Take()
{
    rows_.reserve(whole_);
    rows_.resize(whole_);
    return std::move(rows_);
}

} // namespace rastrel
