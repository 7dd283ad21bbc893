// The file-level part that the DXF and JWC writers share: the whole file written through the
// safe output, the writer's own message and result 1 when the file cannot be created or written,
// and the closing progress step after a complete save.
#pragma once

#include "common/outcome.h"

#include <filesystem>
#include <functional>

namespace rastrel {

class ByteSink;
class Host;
class WriterProgress;

// Runs `write` into a SafeFile for `target` and writes out the last buffered bytes. A failure of
// the file up to its last byte (or of memory for it) removes the temporary file, shows
// `failureText` and gives Failed; other exceptions pass on with nothing put in place. Putting the
// complete file in place (sync, close, rename) is the closing of the file: its failure passes on
// as Error. After a complete save: Progress1(20), Written.
WriterResult SaveReportingFailures(const std::filesystem::path& target, const char* failureText,
    Host& host, WriterProgress& progress, const std::function<void(ByteSink&)>& write);

} // namespace rastrel
