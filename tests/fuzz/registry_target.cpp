// A fuzz target for one entry of the program's picture registry, chosen by the extension this file
// is compiled with: the input is decoded as the registry loads a file of that extension, the
// picture's header facts are read, and the picture goes on to the working raster and the trace as
// a conversion without cleanup takes it.
#include "fuzz_conversion.h"

#include "common/error.h"
#include "raster/picture_formats.h"

#include <cstddef>
#include <cstdint>
#include <span>

#ifndef RASTREL_FUZZ_EXTENSION
#error "compile with RASTREL_FUZZ_EXTENSION defined as a registry extension, such as \"bmp\""
#endif

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace rastrel;
    static const PictureFormats formats = PictureFormats::Standard();
    const std::span<const std::uint8_t> file(data, size);
    if (size > fuzz::MaxInputBytes || fuzz::ClaimsTooMuch(formats, RASTREL_FUZZ_EXTENSION, file))
        return 0;
    Picture picture;
    try {
        picture = formats.Decode(RASTREL_FUZZ_EXTENSION, file);
        static_cast<void>(picture.Info());
    } catch (const Error&) {
        return 0; // refused with a message: what most inputs rightly come to
    }
    fuzz::ConvertPicture(std::move(picture));
    return 0;
}
