#include "export/reported_save.h"

#include "common/error.h"
#include "common/host.h"
#include "export/file_output.h"
#include "export/writer_progress.h"

#include <new>
#include <optional>

namespace rastrel {

WriterResult SaveReportingFailures(const std::filesystem::path& target, const char* failureText,
    Host& host, WriterProgress& progress, const std::function<void(ByteSink&)>& write)
{
    std::optional<SafeFile> file;
    const auto fail = [&] {
        // The temporary file goes before the message, so none is left while the user reads it.
        file.reset();
        host.ShowMessage(failureText);
        return WriterResult::Failed;
    };
    try {
        file.emplace(target);
        write(*file);
        file->Flush();
    } catch (const Error&) {
        return fail();
    } catch (const std::bad_alloc&) {
        return fail();
    }
    file->Commit();
    progress.Finish();
    return WriterResult::Written;
}

} // namespace rastrel
