// The cleanup passes written the plain way, for the tests to hold the fast cleanup against: a
// 24-bit raster read and written one pixel at a time through GetPixels and SetPixels, every loop
// in its stated order and every rule as it reads. Slow on purpose; no shortcut of any kind.
#pragma once

#include "common/host.h"
#include "raster/raster_image.h"

#include <cstdint>
#include <filesystem>

namespace rastrel::test::reference {

// Each pass on a 24-bit picture, with w = width − 3 and h = height − 3.
void BlueSet(RasterImage& cleanDIB, std::int32_t w, std::int32_t h, Host& host);
void RedSetLeft(RasterImage& cleanDIB, std::int32_t w, std::int32_t h);
void RedSetRight(RasterImage& cleanDIB, std::int32_t w, std::int32_t h);
void RedSetTop(RasterImage& cleanDIB, std::int32_t w, std::int32_t h);
void RedSetBottom(RasterImage& cleanDIB, std::int32_t w, std::int32_t h);
void WhiteSet(RasterImage& cleanDIB, std::int32_t w, std::int32_t h, Host& host);
void BlackSet(RasterImage& cleanDIB, std::int32_t w, std::int32_t h, Host& host);

// Sub-step k (0 to 11) of an iteration, with the turn it gives.
void SubStep(int k, RasterImage& cleanDIB, Host& host);

// Everything after the load: the conversion to 24 bits, the turn, the iterations with their
// progress and cancel checks, BlackSet. Returns 0 with the 24-bit result in `cleaned`, or 5.
int CleanPicture(RasterImage cleanDIB, int passCount, Host& host, RasterImage& cleaned);

} // namespace rastrel::test::reference
