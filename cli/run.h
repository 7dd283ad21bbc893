// The rastrel command: options, one conversion and one save per input, messages and exit status.
#pragma once

namespace rastrel::cli {

inline constexpr int ExitOk = 0;
inline constexpr int ExitFailed = 1;
inline constexpr int ExitUsage = 2;
inline constexpr int ExitInterrupted = 130;

int RunCommandLine(int argc, char** argv);

} // namespace rastrel::cli
