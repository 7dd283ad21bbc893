// The Japanese texts of the picture readers' errors, in one table. The readers word their
// refusals in English ("not a readable <format> (<why>)"); the programs show them through
// JapaneseReaderText where they report an error, so no reader needs to know the language.
#pragma once

#include <string>
#include <string_view>

namespace rastrel {

// "not a readable Windows bitmap (bad magic)" becomes "Windows ビットマップとして読めません
// （ファイルの先頭が BM ではありません）"; a text before it ("PNG: ", as a list of reasons
// gives) stays, and a detail the table does not know stays as the reader wrote it. The few other
// reader texts the table knows are translated whole; every other text (the file errors and the
// fixed messages, already Japanese) comes back unchanged.
std::string JapaneseReaderText(std::string_view text);

} // namespace rastrel
