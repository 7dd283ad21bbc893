// What a picture file may make the readers allocate. A picture is at most 1,000,000 pixels a side
// and 2^32 pixels in all, whatever its header says; every reader checks the size from a file
// against that before it allocates anything, and the pixel-memory cap MaxPixelBytes stays a
// second guard. Below the limit the rows of a decoded picture grow as the data arrives, so a file
// that claims more than it holds is found out while it is read, before the claimed picture is
// reserved.
#pragma once

#include "common/bit_words.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace rastrel {

class WorkPool;

inline constexpr std::uint64_t MaxPictureSide = 1'000'000;
inline constexpr std::uint64_t MaxPicturePixels = std::uint64_t { 1 } << 32;

// Throws Error "not a readable <format> (<why>)"; every reader's malformed-file message has this
// form.
[[noreturn]] void BadPicture(std::string_view format, std::string_view why);

// Why a picture of `width` x `height` pixels is refused ("the picture is too large (...)"), or
// nothing when it lies within the limits.
std::optional<std::string> PictureSizeRefusal(std::uint64_t width, std::uint64_t height);

// Throws Error "not a readable <format> (<the refusal>)", the form of every reader's malformed-file
// message, when the picture is refused.
void CheckPictureSize(std::uint64_t width, std::uint64_t height, std::string_view format);

// The same for a size that only the sides bound: a metafile's frame, which counts hundredths of a
// millimetre rather than pixels, so that its area says nothing about memory.
void CheckPictureSides(std::uint64_t width, std::uint64_t height, std::string_view format);

// How much storage rows being decoded take once the first `needed` of `whole` bytes are asked
// for: the smallest whole / 4^k (k down to 0) that holds them and is not below a first part of
// 32 MB (so the whole of a picture of up to 128 MB at once). A picture that arrives complete then
// never needs more than its own size on top of the step before while the storage moves, and one
// whose data ends early has reserved at most that first part or four times what it delivered.
// Every sink and reader that holds rows grows by these steps.
std::size_t RowStorageFor(std::size_t needed, std::size_t whole);

// Grows `rows` (a vector of elements) so that it holds at least the first `needed` of `whole`
// elements. When it must grow, it is reserved by the steps of RowStorageFor and takes the whole
// step at once, so that rows arriving one by one cost one growth a step rather than one a row; the
// new elements are value-initialised (left uninitialised by an allocator that does so, as for
// WordVector), or set to `fill`.
template <class Vector, class... Fill>
void GrowRows(Vector& rows, std::size_t needed, std::size_t whole, const Fill&... fill)
{
    if (needed <= rows.size())
        return;
    constexpr std::size_t element = sizeof(typename Vector::value_type);
    const std::size_t step = RowStorageFor(needed * element, whole * element) / element;
    rows.reserve(std::max(step, needed));
    rows.resize(std::max(std::min(step, whole), needed), fill...);
}

// GrowRows for packed words, whose new words are first touched on `pool`'s threads: the system
// clears a fresh page when it is first written, and for a sheet's planes of tens of megabytes
// that clearing costs more than classifying their rows, so on one thread it would keep the
// others waiting. The new words are 0 when `clear` is set, uninitialised otherwise (one word of
// every page written). Without a pool of several threads the calling thread grows the rows as
// GrowRows does, clearing them only when asked to.
void GrowWords(WordVector& rows, std::size_t needed, std::size_t whole, bool clear, WorkPool* pool);

// The rows of a picture being decoded, `height` rows of `stride` bytes from the top. Storage is
// taken only as rows are asked for, by the steps of RowStorageFor.
class GrowingRows {
public:
    // The caller has checked that stride x height is a size the picture may take.
    GrowingRows(std::size_t stride, std::uint32_t height);

    // Row y (below the height), every byte 0 until written. Rows may be asked for in any order;
    // all rows up to the furthest one asked for are kept.
    std::uint8_t* Row(std::uint32_t y);

    // Every row, the ones never asked for as 0; the rows are handed over.
    std::vector<std::uint8_t> Take();

private:
    std::size_t stride_;
    std::size_t whole_; // stride x height
    std::vector<std::uint8_t> rows_;
};

} // namespace rastrel
