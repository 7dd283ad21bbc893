/*
 * Builds small test pictures in memory, either from rows of characters or from random shapes, as
 * 24-bit images that start out white. Every pixel is drawn through one clipping helper, so drawing
 * code need not check bounds. A separate step reduces a finished picture to one bit per pixel,
 * keeping only exact black as ink.
 */
#include "support/pictures.h"

namespace rastrel::test {
namespace {

    // Pixels outside the picture are dropped silently, which lets shapes run off any edge. The
    // picture must be 24-bit, as the offset assumes three bytes per pixel, stored red, green,
    // blue.
    void Put(RasterImage& p, std::int32_t x, std::int32_t y, std::int32_t colour)
    {
        if (x < 0 || y < 0 || x >= p.Width() || y >= p.Height())
            return;
        std::uint8_t* px = p.Row(y) + 3 * x;
        px[0] = static_cast<std::uint8_t>(colour >> 16);
        px[1] = static_cast<std::uint8_t>(colour >> 8);
        px[2] = static_cast<std::uint8_t>(colour);
    }

    RasterImage WhitePicture(std::int32_t width, std::int32_t height)
    {
        RasterImage p = RasterImage::Blank(width, height, 24);
        for (std::int32_t y = 0; y < height; ++y)
            for (std::int32_t x = 0; x < width; ++x)
                Put(p, x, y, White);
        return p;
    }

} // namespace

// The first row sets the width, so no later row may be shorter. No rows give a 0 x 0 picture.
RasterImage Picture(const std::vector<std::string>& rows)
{
    const auto height = static_cast<std::int32_t>(rows.size());
    const auto width = height ? static_cast<std::int32_t>(rows[0].size()) : 0;
    RasterImage p = WhitePicture(width, height);
    for (std::int32_t y = 0; y < height; ++y)
        for (std::int32_t x = 0; x < width; ++x) {
            switch (rows[y][x]) {
            case '#':
                Put(p, x, y, Black);
                break;
            // Almost black but not equal to Black, so ToOneBit turns it white.
            case 'g':
                Put(p, x, y, 0x101010);
                break;
            case 'r':
                Put(p, x, y, Red);
                break;
            case 'b':
                Put(p, x, y, Blue);
                break;
            // Any other character, such as '.', keeps the white background.
            default:
                break;
            }
        }
    return p;
}

const std::vector<std::string>& ColourRows()
{
    // Rows are 13 characters wide, so at one bit per pixel the second byte of a row is only partly
    // used.
    static const std::vector<std::string> rows = {
        "#.g.r.b.#..#.",
        "##..gg..rrbb.",
        ".............",
        "#.#.#.#.#.#.#",
        ".b.r.g.######",
        "#...........#",
        ".#.........#.",
        "..#.......#..",
        "...#.....#...",
        "....#...#....",
        ".....#.#.....",
    };
    return rows;
}

RasterImage ColourPicture() { return Picture(ColourRows()); }

// Width and height must be at least 1, since coord draws from 0 to n - 1.
RasterImage RandomPicture(std::mt19937& rng, std::int32_t width, std::int32_t height)
{
    RasterImage p = WhitePicture(width, height);
    auto coord = [&](std::int32_t n) {
        return std::uniform_int_distribution<std::int32_t>(0, n - 1)(rng);
    };
    auto pick = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); };
    // The count grows with the area: 20 x 20 gives 400 / 40 = 10, so pick(13) yields 1 to 13
    // shapes.
    const int shapes = 1 + pick(3 + (width * height) / 40);
    for (int i = 0; i < shapes; ++i) {
        const std::int32_t x = coord(width), y = coord(height);
        // From 1 up to one more than the longer side, so a bar can cross the whole picture.
        const int len = 1 + pick(std::max(width, height) + 1);
        const int thick = 1 + pick(4);
        // About one shape in twelve is dark grey and some are red; neither counts as ink in
        // ToOneBit.
        const std::int32_t colour = pick(12) == 0 ? 0x202020 : (pick(15) == 0 ? Red : Black);
        switch (pick(6)) {
        case 0: // horizontal bar
            for (int t = 0; t < thick; ++t)
                for (int k = 0; k < len; ++k)
                    Put(p, x + k, y + t, colour);
            break;
        case 1: // vertical bar
            for (int t = 0; t < thick; ++t)
                for (int k = 0; k < len; ++k)
                    Put(p, x + t, y + k, colour);
            break;
        case 2: // falling diagonal, sometimes thick
            for (int k = 0; k < len; ++k)
                for (int t = 0; t < (thick > 2 ? 2 : 1); ++t)
                    Put(p, x + k + t, y + k, colour);
            break;
        case 3: // rising diagonal
            for (int k = 0; k < len; ++k)
                Put(p, x + k, y - k, colour);
            break;
        case 4: // blob
            for (int dy = 0; dy < thick * 2; ++dy)
                for (int dx = 0; dx < thick * 2; ++dx)
                    Put(p, x + dx, y + dy, colour);
            break;
        default: // noise
            // Scatters single pixels and ignores the shape's colour; the white ones can punch
            // holes in earlier shapes.
            for (int k = 0; k < len; ++k)
                Put(p, coord(width), coord(height), pick(2) ? Black : White);
            break;
        }
    }
    return p;
}

// The blackIndex must be 0 or 1; it sets both the palette order and which pixels get a set bit.
RasterImage ToOneBit(const RasterImage& picture, int blackIndex)
{
    const std::vector<std::int32_t> palette = blackIndex == 0
        ? std::vector<std::int32_t> { Black, White }
        : std::vector<std::int32_t> { White, Black };
    RasterImage p = RasterImage::Blank(picture.Width(), picture.Height(), 1, palette);
    for (std::int32_t y = 0; y < picture.Height(); ++y)
        for (std::int32_t x = 0; x < picture.Width(); ++x) {
            const bool black = picture.GetPixels(x, y) == Black;
            const int index = black ? blackIndex : 1 - blackIndex;
            // Bits are only ever set, so the blank image must start with all bits clear. The
            // leftmost pixel is the highest bit: x = 10 lands in byte 1 with mask 0x80 >> 2 =
            // 0x20.
            if (index)
                p.Row(y)[x >> 3] |= static_cast<std::uint8_t>(0x80 >> (x & 7));
        }
    return p;
}

} // namespace rastrel::test
