// The exit statuses of the rastrel command, in one place because scripts act on the numbers:
// 0 every input converted and saved, 1 one or more failed, 2 a usage error (nothing converted),
// 130 Ctrl-C (128 + SIGINT, as a shell reports a process ended by it).
#pragma once

namespace rastrel::cli {

inline constexpr int ExitOk = 0;
inline constexpr int ExitFailed = 1;
inline constexpr int ExitUsage = 2;
inline constexpr int ExitInterrupted = 130;

} // namespace rastrel::cli
