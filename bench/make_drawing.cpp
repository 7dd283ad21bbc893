// make_drawing [--layout LAYOUT] SHEET OUTPUT [SEED]: writes the synthetic drawing of a sheet (A6,
// A4, A1, A0). Without --layout the output's extension chooses: .pbm a Netpbm bitmap, any other a
// 1-bit Windows bitmap. With it, any layout of synthetic_drawing.h (bmp1, bmp8, bmp24, bmp32, pgm,
// pbm, tiff-g4, tiff-grey, tiff-rgb, png1, png-grey, png-rgb) under the name given.
#include "synthetic_drawing.h"

#include <cstdlib>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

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
        if (args.size() < 2 || args.size() > 3) {
            std::cerr << "usage: make_drawing [--layout LAYOUT] SHEET OUTPUT [SEED]\n"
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
        WriteLayout(canvas, sheet.Dpi, *layout, out);
    } catch (const std::exception& e) {
        std::cerr << "make_drawing: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
