/*
 * Turns pictures into text that tests can compare and print, and draws random pictures to feed
 * them. Classes reads each pixel's colour and ClassChar reduces it to a character; Ink then
 * narrows those rows to black and the rest, and Show joins rows for a failure message. Scribble
 * starts from a white sheet and lays random shapes over one another, later ones covering earlier
 * ones.
 */
#include "support/cleanup_pictures.h"

#include "support/pictures.h"

namespace rastrel::test {

// Colours are matched exactly, so the almost white 0xFEFFFF gives 'g', not '.'.
char ClassChar(std::int32_t colour)
{
    switch (colour) {
    case Black:
        return '#';
    case White:
        return '.';
    case Red:
        return 'r';
    case Blue:
        return 'b';
    default:
        return 'g';
    }
}

std::vector<std::string> Classes(const RasterImage& picture)
{
    std::vector<std::string> rows;
    for (std::int32_t y = 0; y < picture.Height(); ++y) {
        std::string row;
        for (std::int32_t x = 0; x < picture.Width(); ++x) {
            const std::int32_t pixel = picture.GetPixels(x, y);
            // Above 8 bits the pixel is the colour itself; otherwise it is an index to look up.
            row += ClassChar(picture.BitCount() > 8 ? pixel : picture.GetColors(pixel));
        }
        rows.push_back(row);
    }
    return rows;
}

std::vector<std::string> Ink(std::vector<std::string> rows)
{
    for (std::string& row : rows)
        for (char& c : row)
            c = c == '#' ? '#' : '.';
    return rows;
}

std::string Show(const std::vector<std::string>& rows)
{
    std::string text;
    // The break goes before each row, so the first row starts on its own line and the columns stay
    // aligned.
    for (const std::string& row : rows)
        text += "\n" + row;
    return text;
}

RasterImage Scribble(std::mt19937& rng, std::int32_t width, std::int32_t height)
{
    RasterImage p = Picture(std::vector<std::string>(
        static_cast<std::size_t>(height), std::string(static_cast<std::size_t>(width), '.')));
    // A number from 0 to n - 1, so n must be at least 1.
    auto pick = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); };
    auto put = [&](std::int32_t x, std::int32_t y, std::int32_t colour) {
        // Shapes may run over the edges; whatever falls outside is dropped here.
        if (x >= 0 && y >= 0 && x < width && y < height)
            p.SetPixels(x, y, colour);
    };
    auto colour = [&] {
        // Six of the 24 draws give a special colour, the other 18 black.
        switch (pick(24)) {
        case 0:
            return Red;
        case 1:
            return Blue;
        case 2:
            return ScribbleGrey;
        case 3:
            return 0xFEFFFF; // almost white: neither white nor black
        case 4:
            return 0x000001; // almost black
        case 5:
            return White; // an eraser stroke
        default:
            return Black;
        }
    };
    // The number of shapes grows with the area: 30 x 20 gives 1 + pick(12), so 1 to 12 shapes.
    const int shapes = 1 + pick(2 + width * height / 60);
    for (int s = 0; s < shapes; ++s) {
        // Starts range from two pixels before the sheet to two past its last pixel, so that shapes
        // also get cut by the edges.
        const std::int32_t x = pick(width + 4) - 2, y = pick(height + 4) - 2;
        const int length = 1 + pick(std::max(width, height) + 2);
        // One shape in three may be up to 12 thick, the others up to 4.
        const int thickness = 1 + pick(pick(3) == 0 ? 12 : 4);
        const std::int32_t c = colour();
        switch (pick(8)) {
        case 0: // horizontal bar
            for (int t = 0; t < thickness; ++t)
                for (int k = 0; k < length; ++k)
                    put(x + k, y + t, c);
            break;
        case 1: // vertical bar
            for (int t = 0; t < thickness; ++t)
                for (int k = 0; k < length; ++k)
                    put(x + t, y + k, c);
            break;
        case 2: // falling diagonal, one or two pixels wide
            // The inner condition draws anew at each test, so the width changes between one and
            // two along the line.
            for (int k = 0; k < length; ++k)
                for (int t = 0; t < 1 + pick(2); ++t)
                    put(x + k + t, y + k, c);
            break;
        case 3: // rising diagonal
            for (int k = 0; k < length; ++k)
                for (int t = 0; t < 1 + (thickness > 3); ++t)
                    put(x + k, y - k - t, c);
            break;
        case 4: // blob
            // Both bounds are drawn anew at each test, which leaves the blob's right side ragged;
            // a row is at least `thickness` wide.
            for (int dy = 0; dy < thickness + pick(6); ++dy)
                for (int dx = 0; dx < thickness + pick(6); ++dx)
                    put(x + dx, y + dy, c);
            break;
        case 5: // disc
            for (int dy = -thickness; dy <= thickness; ++dy)
                for (int dx = -thickness; dx <= thickness; ++dx)
                    if (dx * dx + dy * dy <= thickness * thickness)
                        put(x + dx, y + dy, c);
            break;
        case 6: // scattered pixels, mostly black
            for (int k = 0; k < length; ++k)
                put(pick(width), pick(height), pick(4) ? Black : colour());
            break;
        default: // dominoes and small corners, where the line-end rule meets the diagonals
            put(x, y, Black);
            // Lands one row above or below the first pixel, straight or one column to the right.
            put(x + pick(2), y + 1 - pick(2) * 2, c);
            put(x - 1 + pick(3), y + 2, Black);
            break;
        }
    }
    return p;
}

} // namespace rastrel::test
