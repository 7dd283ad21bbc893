// Where a secondary window goes: centred over the main window by whole-pixel arithmetic on the
// outer sizes, the halving truncating toward zero (a dialog 3 pixels wider than the main window
// stands 1 pixel further left, not 2).
#pragma once

#include <cstdint>

namespace rastrel {

struct WindowPlace {
    std::int32_t Left = 0;
    std::int32_t Top = 0;
    bool operator==(const WindowPlace&) const = default;
};

struct WindowRect {
    std::int32_t Left = 0;
    std::int32_t Top = 0;
    std::int32_t Width = 0;
    std::int32_t Height = 0;
};

// Left = main Left + (main Width - own Width) / 2, Top likewise with the heights.
constexpr WindowPlace CentredOver(const WindowRect& main, std::int32_t width, std::int32_t height)
{
    return { main.Left + (main.Width - width) / 2, main.Top + (main.Height - height) / 2 };
}

} // namespace rastrel
