// make_drawing SHEET OUTPUT [SEED]: writes the synthetic drawing of a sheet (A6, A4, A1, A0) as a
// 1-bit Windows bitmap (.bmp) or a Netpbm bitmap (.pbm), chosen by the output's extension.
#include "synthetic_drawing.h"

#include <cstdlib>
#include <iostream>

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::cerr << "usage: make_drawing SHEET OUTPUT.bmp|OUTPUT.pbm [SEED]\n";
        return 2;
    }
    try {
        const auto sheet = rastrel::bench::SheetByName(argv[1]);
        const std::filesystem::path out = argv[2];
        const auto seed
            = argc > 3 ? static_cast<std::uint32_t>(std::strtoul(argv[3], nullptr, 10)) : 1u;
        const auto canvas = rastrel::bench::DrawSheet(sheet, seed);
        if (out.extension() == ".pbm")
            rastrel::bench::WritePbm(canvas, out);
        else
            rastrel::bench::WriteBitmap1(canvas, sheet.Dpi, out);
    } catch (const std::exception& e) {
        std::cerr << "make_drawing: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
