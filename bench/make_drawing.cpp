// make_drawing [--layout LAYOUT] [--turn DEGREES] SHEET OUTPUT [SEED]: writes the synthetic drawing
// of a sheet (A6, A4, A1, A0). Without --layout the output's extension chooses: .pbm a Netpbm
// bitmap, any other a 1-bit Windows bitmap. With it, any layout of synthetic_drawing.h (bmp1, bmp8,
// bmp24, bmp32, pgm, pbm, tiff-g4, tiff-grey, tiff-rgb, png1, png-grey, png-rgb) under the name
// given. --turn turns the sheet clockwise as seen, as a skewed scan lies, by the nearest pixel, on
// a canvas grown to hold its corners (the sheets are too large for ImageMagick's default limits).
#include "synthetic_drawing.h"

#include <cmath>
#include <cstdlib>
#include <iostream>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

namespace {

rastrel::bench::BitCanvas Turned(const rastrel::bench::BitCanvas& sheet, double degrees)
{
    const double r = degrees * std::numbers::pi / 180, c = std::cos(r), s = std::sin(r);
    const std::int32_t w = sheet.Width(), h = sheet.Height();
    const auto tw = static_cast<std::int32_t>(std::ceil(w * std::abs(c) + h * std::abs(s)));
    const auto th = static_cast<std::int32_t>(std::ceil(w * std::abs(s) + h * std::abs(c)));
    rastrel::bench::BitCanvas out(tw, th);
    const double cx = tw / 2.0, cy = th / 2.0, sx0 = w / 2.0, sy0 = h / 2.0;
    for (std::int32_t y = 0; y < th; ++y) {
        for (std::int32_t x = 0; x < tw; ++x) {
            // Where this pixel was before a clockwise turn (rows count downwards).
            const double dx = x + 0.5 - cx, dy = y + 0.5 - cy;
            const auto sx = static_cast<std::int32_t>(std::floor(sx0 + dx * c + dy * s));
            const auto sy = static_cast<std::int32_t>(std::floor(sy0 - dx * s + dy * c));
            if (sx >= 0 && sy >= 0 && sx < w && sy < h
                && (sheet.Row(sy)[sx >> 3] & (0x80 >> (sx & 7))) != 0)
                out.Set(x, y);
        }
    }
    return out;
}

} // namespace

int main(int argc, char** argv)
{
    using namespace rastrel::bench;
    std::vector<std::string> args(argv + 1, argv + argc);
    std::optional<Layout> layout;
    try {
        if (args.size() >= 2 && args[0] == "--layout") {
            layout = LayoutByName(args[1]);
            args.erase(args.begin(), args.begin() + 2);
        }
        std::optional<double> turn;
        if (args.size() >= 2 && args[0] == "--turn") {
            turn = std::strtod(args[1].c_str(), nullptr);
            args.erase(args.begin(), args.begin() + 2);
        }
        if (args.size() < 2 || args.size() > 3) {
            std::cerr << "usage: make_drawing [--layout LAYOUT] [--turn DEGREES] SHEET OUTPUT "
                         "[SEED]\n"
                         "  without --layout: OUTPUT.pbm a Netpbm bitmap, any other name a 1-bit "
                         "BMP\n  LAYOUT:";
            for (const Layout l : AllLayouts())
                std::cerr << " " << LayoutName(l);
            std::cerr << "\n";
            return 2;
        }
        const auto sheet = SheetByName(args[0]);
        const std::filesystem::path out = args[1];
        const auto seed = args.size() > 2
            ? static_cast<std::uint32_t>(std::strtoul(args[2].c_str(), nullptr, 10))
            : 1u;
        if (!layout)
            layout = out.extension() == ".pbm" ? Layout::Pbm : Layout::Bmp1;
        const auto canvas = DrawSheet(sheet, seed);
        WriteLayout(turn ? Turned(canvas, *turn) : canvas, sheet.Dpi, *layout, out);
    } catch (const std::exception& e) {
        std::cerr << "make_drawing: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
