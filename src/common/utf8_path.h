// File names as UTF-8 text and back. Every program text is UTF-8, but the narrow conversions of
// std::filesystem::path read and write the system's code page on Windows (decoded in the C
// locale by mingw's library), which garbles any name outside ASCII; going through char8_t is
// the same on every system.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace rastrel {

inline std::filesystem::path Utf8Path(std::string_view text)
{
    return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

inline std::string Utf8Text(const std::filesystem::path& path)
{
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

} // namespace rastrel
