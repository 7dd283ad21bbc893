// The file-level part that the DXF and JWC writers share: the whole file written through the
// safe output, the writer's own message and result 1 when the file cannot be created or written,
// and the closing progress step after a complete save.
#pragma once

#include <filesystem>
#include <functional>

namespace rastrel {

class ByteSink;
class Host;
class WriterProgress;

// Runs `write` into a SafeFile for `target`. A failure of the file (or of memory for it) removes
// the temporary file, shows `failureText` and gives 1; other exceptions pass on with nothing put
// in place. A failing Commit passes on as Error. After a complete save: Progress1(20), 0.
int SaveReportingFailures(const std::filesystem::path& target, const char* failureText, Host& host,
    WriterProgress& progress, const std::function<void(ByteSink&)>& write);

} // namespace rastrel
