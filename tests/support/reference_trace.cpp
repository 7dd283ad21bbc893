/*
 * Finds the straight and diagonal segments of a picture by testing single pixels, line by line.
 * Two generic walkers do the work, one for rows and columns and one for diagonals, and both hand
 * their finds to a shared emitter that flips y and stamps the current line number. That number
 * goes up after every line, even one without segments, so it depends on the picture's size alone.
 */
#include "support/reference_trace.h"

#include <ostream>

namespace rastrel::test {

std::vector<ReferenceSegment> ReferenceTrace(const RasterImage& picture)
{
    const int w = picture.Width();
    const int h = picture.Height();
    // Everything outside the picture counts as not black, which closes runs at the edges without
    // special cases.
    auto black = [&](int x, int y) {
        if (x < 0 || y < 0 || x >= w || y >= h)
            return false;
        const std::int32_t v = picture.GetPixels(x, y);
        return (picture.BitCount() > 8 ? v : picture.GetColors(v)) == 0;
    };
    std::vector<ReferenceSegment> out;
    int line = 0;
    auto add = [&](int x1, int r1, int x2, int r2) {
        out.push_back({ Segment { float(x1), float(h - r1), float(x2), float(h - r2) }, line });
    };

    // A straight line: positions 0 .. n-1; at(p, across) is black for the pixel `across` steps
    // to the side of position p.
    auto straight = [&](int n, auto at, auto append) {
        bool open = false;
        int s = 0;
        for (int p = 0; p < n; ++p) {
            if (!open && at(p, 0)) {
                open = true;
                s = p;
            }
            if (open) {
                const bool next = at(p + 1, 0);
                // True when this pixel, the next one and their neighbours on both sides are all
                // black. Inside a solid area each run therefore closes where it opened and is
                // dropped, leaving only the outline.
                const bool interior
                    = at(p, -1) && at(p, 1) && next && at(p + 1, -1) && at(p + 1, 1);
                if (!next || interior) {
                    open = false;
                    // A lone pixel gives no segment; ".###." gives one from 1 to 3.
                    if (s != p)
                        append(s, p);
                }
            }
        }
    };
    for (int y = 0; y < h; ++y, ++line)
        straight(
            w, [&](int p, int a) { return black(p, y + a); },
            [&](int s, int e) { add(s, y, e, y); });
    for (int x = 0; x < w; ++x, ++line)
        straight(
            h, [&](int p, int a) { return black(x + a, p); },
            [&](int s, int e) { add(x, s, x, e); });

    auto walk = [&](int x, int y, int dy) {
        bool open = false;
        int sx = 0, sy = 0, ex = 0, ey = 0;
        while (x != w - 1 && y != (dy > 0 ? h - 1 : 0)) {
            // A diagonal step counts only if the two pixels meet at a corner alone, with both
            // other pixels of the 2 x 2 block not black.
            const bool link
                = black(x, y) && !black(x + 1, y) && !black(x, y + dy) && black(x + 1, y + dy);
            if (link) {
                if (!open) {
                    open = true;
                    sx = x;
                    sy = y;
                }
                ex = x + 1;
                ey = y + dy;
            } else if (open) {
                add(sx, sy, ex, ey);
                open = false;
            }
            ++x;
            y += dy;
        }
        // A chain that reaches the picture's edge is still open when the loop stops.
        if (open)
            add(sx, sy, ex, ey);
        ++line;
    };
    for (int c = 0; c < w; ++c)
        walk(c, 0, +1);
    for (int c = 0; c < w; ++c)
        walk(c, h - 1, -1);
    // The walks from the left corners repeat ones already made from the top and bottom rows, so a
    // segment there is listed twice, under different line numbers.
    for (int r = 0; r < h; ++r)
        walk(0, r, +1);
    for (int r = 0; r < h; ++r)
        walk(0, r, -1);
    return out;
}

} // namespace rastrel::test

void rastrel::PrintTo(const Segment& s, std::ostream* os)
{
    *os << "(" << s.x1 << ", " << s.y1 << ") to (" << s.x2 << ", " << s.y2 << ")";
}
