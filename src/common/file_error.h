// System file errors turned into the texts users see, and whole-file reading that fails with them.
#pragma once

#include "common/error.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace rastrel {

inline constexpr const char* FileNotFoundText = "ファイルが見つかりません";
inline constexpr const char* PathNotFoundText = "不正なファイル名です";
inline constexpr const char* TooManyFilesText = "オープンしたファイルが多すぎます";
inline constexpr const char* AccessDeniedText = "ファイルへのアクセスが拒否されました";
inline constexpr const char* DiskFullText = "ディスクがいっぱいです";

// The text for errno value `err` met while opening or creating `path`: a missing file and a
// missing folder are told apart by whether the folder exists.
std::string FileErrorText(int err, const std::filesystem::path& path);
// "I/O エラー (n)" for any other error number.
std::string IoErrorText(int err);

// The whole content of a file; throws Error with the texts above.
std::vector<std::uint8_t> ReadWholeFile(const std::filesystem::path& path);

} // namespace rastrel
