// Windows icon files: the directory of images and the bytes of each image are checked and kept.
// An icon is a picture of its own kind; it never becomes the working raster.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace rastrel {

struct IconImage {
    std::int32_t Width = 0; // pixels; a directory entry of 0 means 256
    std::int32_t Height = 0;
    int BitCount = 0; // as the image's own header says
    bool Png = false; // stored as a PNG stream instead of a device-independent bitmap
    std::size_t Offset = 0; // of the image's bytes in the file
    std::size_t Size = 0;
};

struct Icon {
    std::vector<IconImage> Images; // in directory order, at least one
    std::vector<std::uint8_t> Bytes; // the whole file
};

// Throws Error for anything but an icon file (reserved word 0, type 1) whose every image lies
// inside the file and starts with a bitmap information header or the PNG signature.
Icon DecodeIcon(std::span<const std::uint8_t> file);

} // namespace rastrel
