/*
 * Thins the black shapes of a picture by peeling one layer of pixels off one side at a time, while
 * pixels that hold a diagonal or a line end are kept. Colours carry the state between the passes:
 * blue marks ink that must stay, red marks ink to drop. CleanPicture runs twelve sub-steps an
 * iteration, as four rounds of marking blue, marking red on one side and turning red to white.
 * Blue marks last through the iterations and become black again at the end.
 */
#include "support/reference_cleanup.h"

namespace rastrel::test::reference {
namespace {

    // Blue counts as ink so that a diagonal chain is kept whole: with black at (1, 1), (2, 2) and
    // (3, 3), the first pair turns blue, and (2, 2) must still match as the start of the second
    // pair.
    bool IsInk(std::int32_t colour) { return colour == Black || colour == Blue; }

} // namespace

void BlueSet(RasterImage& p, std::int32_t w, std::int32_t h, Host& host)
{
    for (std::int32_t x = 1; x <= w; ++x)
        for (std::int32_t y = 1; y <= h; ++y) {
            // The two pixels touch at a corner alone, so losing either would break the line. The
            // red passes test for Black and therefore pass over Blue.
            if (IsInk(p.GetPixels(x, y)) && IsInk(p.GetPixels(x + 1, y + 1))
                && p.GetPixels(x + 1, y) == White && p.GetPixels(x, y + 1) == White) {
                p.SetPixels(x, y, Blue);
                p.SetPixels(x + 1, y + 1, Blue);
            }
            if (IsInk(p.GetPixels(x, y + 1)) && IsInk(p.GetPixels(x + 1, y))
                && p.GetPixels(x, y) == White && p.GetPixels(x + 1, y + 1) == White) {
                p.SetPixels(x, y + 1, Blue);
                p.SetPixels(x + 1, y, Blue);
            }
            // The end of a thin line, which peeling from its open side would shorten. The pixel is
            // read again here, so one that the diagonal rules have just turned blue no longer
            // matches.
            if (p.GetPixels(x, y) == Black && p.GetPixels(x - 1, y - 1) == White
                && p.GetPixels(x + 1, y - 1) == White && p.GetPixels(x - 1, y + 1) == White
                && p.GetPixels(x + 1, y + 1) == White) {
                const std::int32_t sides[4] = { p.GetPixels(x, y - 1), p.GetPixels(x - 1, y),
                    p.GetPixels(x + 1, y), p.GetPixels(x, y + 1) };
                int black = 0, white = 0;
                for (std::int32_t side : sides) {
                    black += side == Black;
                    white += side == White;
                }
                if (black == 1 && white == 3)
                    p.SetPixels(x, y, Blue);
            }
        }
    host.ProcessMessages();
}

// A run loses one pixel a pass because Red is not White: with white at x = 1 and black at 2 to 4,
// pixel 2 turns red and the test for White fails at x = 2. Writing White at once would eat the run
// down to its last pixel. A line one pixel wide has no second Black and stays.
void RedSetLeft(RasterImage& p, std::int32_t w, std::int32_t h)
{
    for (std::int32_t y = 1; y <= h; ++y)
        for (std::int32_t x = 1; x <= w; ++x)
            if (p.GetPixels(x, y) == White && p.GetPixels(x + 1, y) == Black
                && p.GetPixels(x + 2, y) == Black)
                p.SetPixels(x + 1, y, Red);
}

void RedSetRight(RasterImage& p, std::int32_t w, std::int32_t h)
{
    for (std::int32_t y = 1; y <= h; ++y)
        for (std::int32_t x = 1; x <= w; ++x)
            if (p.GetPixels(x, y) == Black && p.GetPixels(x + 1, y) == Black
                && p.GetPixels(x + 2, y) == White)
                p.SetPixels(x + 1, y, Red);
}

void RedSetTop(RasterImage& p, std::int32_t w, std::int32_t h)
{
    for (std::int32_t x = 1; x <= w; ++x)
        for (std::int32_t y = 1; y <= h; ++y)
            if (p.GetPixels(x, y) == White && p.GetPixels(x, y + 1) == Black
                && p.GetPixels(x, y + 2) == Black)
                p.SetPixels(x, y + 1, Red);
}

void RedSetBottom(RasterImage& p, std::int32_t w, std::int32_t h)
{
    for (std::int32_t x = 1; x <= w; ++x)
        for (std::int32_t y = 1; y <= h; ++y)
            if (p.GetPixels(x, y) == Black && p.GetPixels(x, y + 1) == Black
                && p.GetPixels(x, y + 2) == White)
                p.SetPixels(x, y + 1, Red);
}

void WhiteSet(RasterImage& p, std::int32_t w, std::int32_t h, Host& host)
{
    // From 0 to w + 2 is the full width, as w is the width less 3. The marking passes keep to 1 to
    // w so that x - 1 and x + 2 stay inside the picture.
    for (std::int32_t y = 0; y <= h + 2; ++y)
        for (std::int32_t x = 0; x <= w + 2; ++x)
            if (p.GetPixels(x, y) == Red)
                p.SetPixels(x, y, White);
    host.ProcessMessages();
}

void BlackSet(RasterImage& p, std::int32_t w, std::int32_t h, Host& host)
{
    for (std::int32_t y = 0; y <= h + 2; ++y)
        for (std::int32_t x = 0; x <= w + 2; ++x)
            if (p.GetPixels(x, y) == Blue)
                p.SetPixels(x, y, Black);
    host.ProcessMessages();
}

void SubStep(int k, RasterImage& p, Host& host)
{
    const std::int32_t w = p.Width() - 3, h = p.Height() - 3;
    switch (k) {
    case 0:
    case 3:
    case 6:
    case 9:
        BlueSet(p, w, h, host);
        break;
    case 1:
        RedSetLeft(p, w, h);
        break;
    case 4:
        RedSetRight(p, w, h);
        break;
    case 7:
        RedSetTop(p, w, h);
        break;
    case 10:
        RedSetBottom(p, w, h);
        break;
    // Sub-steps 2, 5, 8 and 11. The red passes give no turn, so an iteration gives eight: four
    // from BlueSet and four from here.
    default:
        WhiteSet(p, w, h, host);
        break;
    }
}

int CleanPicture(RasterImage cleanDIB, int passCount, Host& host, RasterImage& cleaned)
{
    int result = 5;
    // The count wraps to 16 bits: 65537 runs one iteration, and 40000 becomes negative and runs
    // none.
    const int n = static_cast<std::int16_t>(passCount);
    cleanDIB.SetPixelFormat24();
    host.ProcessMessages();
    const std::int32_t w = cleanDIB.Width() - 3, h = cleanDIB.Height() - 3;
    // Twelve equal shares an iteration add up to about 10: with n = 2 a share is 0.4167, so the
    // third sub-step reaches 1.25 and reports 1.
    const float increment = n >= 1 ? 10.0f / static_cast<float>(n * 12) : 0.0f;
    float progress = 0.0f;
    for (int i = 0; i < n; ++i) {
        for (int k = 0; k < 12; ++k) {
            SubStep(k, cleanDIB, host);
            if (host.Cancelled)
                goto iterationsEnded;
            progress = progress + increment;
            host.Progress1(static_cast<int>(progress));
        }
    }
iterationsEnded:
    // Also catches a cancel in the first turn when no iteration ran; `cleaned` is then left as it
    // was. A cancel during BlackSet's turn comes too late: the result is still stored and 0
    // returned, without the last progress report.
    if (host.Cancelled)
        return result;
    BlackSet(cleanDIB, w, h, host);
    if (!host.Cancelled)
        host.Progress1(10);
    cleaned.Assign(cleanDIB);
    result = 0;
    return result;
}

} // namespace rastrel::test::reference
