/*
 * Runs programs in two ways, each written once for Windows and once for POSIX. RunCommand waits
 * for the end and reads both outputs back from files in a temporary folder. StartedCommand leaves
 * the program running with its output on a pipe, which ReadLine takes line by line and Wait drains
 * before it collects the exit status. A `process_` of -1 means that there is nothing left to stop
 * or reap, and the destructor relies on it. Either way the program reads an empty standard input.
 */
#include "support/run_command.h"

#include "common/utf8_path.h"
#include "support/temp_folder.h"

#include <stdexcept>

#ifdef _WIN32
#include <windows.h>
#else
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// POSIX leaves this declaration to the program. It is handed to posix_spawn so that the started
// program gets this one's environment.
extern char** environ;
#endif

namespace rastrel::test {

#ifdef _WIN32

namespace {

    std::wstring Wide(const std::string& text) { return Utf8Path(text).wstring(); }

    // One argument as CommandLineToArgvW and the C runtime read it back: quoted when it is empty
    // or holds a blank, backslashes doubled only where they stand before a quote.
    std::wstring Quoted(const std::wstring& argument)
    {
        // With no quote in the argument and none put around it, its backslashes stand for
        // themselves and need no doubling.
        if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring::npos)
            return argument;
        std::wstring quoted = L"\"";
        // Backslashes are held back until the next character shows whether they stand before a
        // quote.
        std::size_t backslashes = 0;
        for (const wchar_t c : argument) {
            if (c == L'\\') {
                ++backslashes;
                continue;
            }
            // Before a quote, each backslash is doubled and one more escapes the quote: one
            // backslash and a quote become three backslashes and a quote. Before anything else
            // they go out as they came.
            quoted.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
            backslashes = 0;
            quoted += c;
        }
        // The closing quote follows these, so they are doubled; a single one would escape it and
        // the argument would run on into the next.
        quoted.append(backslashes * 2, L'\\');
        return quoted + L"\"";
    }

    std::wstring CommandLine(const std::string& program, const std::vector<std::string>& args)
    {
        std::wstring line = Quoted(Wide(program));
        for (const auto& a : args)
            line += L" " + Quoted(Wide(a));
        return line;
    }

    HANDLE Inheritable(const std::filesystem::path& path, DWORD access, DWORD disposition)
    {
        // The TRUE makes the handle inheritable, without which the started program could not use
        // it as a standard stream.
        SECURITY_ATTRIBUTES inherit { sizeof inherit, nullptr, TRUE };
        const HANDLE file = ::CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE,
            &inherit, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE)
            throw std::runtime_error("cannot open " + Utf8Text(path));
        return file;
    }

    // Starts the program with the three handles as its standard streams; they are closed here.
    PROCESS_INFORMATION Start(const std::string& program, const std::vector<std::string>& args,
        HANDLE in, HANDLE out, HANDLE err, DWORD flags)
    {
        STARTUPINFOW startup {};
        startup.cb = sizeof startup;
        // Without this flag the three handles below are ignored.
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdInput = in;
        startup.hStdOutput = out;
        startup.hStdError = err;
        // CreateProcessW may write into the command line, so it needs a buffer of its own that can
        // be changed.
        std::wstring line = CommandLine(program, args);
        PROCESS_INFORMATION started {};
        const std::wstring name = Wide(program);
        // The TRUE lets the program inherit the handles. This side's copies are closed straight
        // after, whether or not the start worked: while a copy of a pipe's write end stayed open
        // here, reading the pipe would never come to an end.
        const BOOL ok = ::CreateProcessW(name.c_str(), line.data(), nullptr, nullptr, TRUE, flags,
            nullptr, nullptr, &startup, &started);
        ::CloseHandle(in);
        ::CloseHandle(out);
        ::CloseHandle(err);
        if (!ok)
            throw std::runtime_error("cannot start " + program);
        ::CloseHandle(started.hThread);
        return started;
    }

    int ExitStatus(HANDLE process)
    {
        ::WaitForSingleObject(process, INFINITE);
        DWORD code = 0;
        ::GetExitCodeProcess(process, &code);
        // Codes from 0x80000000 up, as a crash gives, come out negative.
        return static_cast<int>(code);
    }

    // Reading from NUL ends at once, so a program that reads its input does not wait for a
    // keyboard.
    HANDLE NullInput() { return Inheritable("NUL", GENERIC_READ, OPEN_EXISTING); }

} // namespace

CommandResult RunCommand(const std::string& program, const std::vector<std::string>& args)
{
    // Files rather than pipes take the two outputs, so the program cannot block on one that nobody
    // is reading. The folder goes when this function returns, after both texts have been read.
    TempFolder capture;
    const auto out = capture / "out", err = capture / "err";
    const PROCESS_INFORMATION started
        = Start(program, args, NullInput(), Inheritable(out, GENERIC_WRITE, CREATE_ALWAYS),
            Inheritable(err, GENERIC_WRITE, CREATE_ALWAYS), 0);
    CommandResult result;
    // The wait comes before the files are read, as they are complete only once the program has
    // ended.
    result.Status = ExitStatus(started.hProcess);
    ::CloseHandle(started.hProcess);
    result.Out = ReadText(out);
    result.Err = ReadText(err);
    return result;
}

StartedCommand::StartedCommand(const std::string& program, const std::vector<std::string>& args,
    const std::filesystem::path& errorFile)
{
    // CreatePipe makes both ends inheritable; the read end is then taken out of inheritance, so
    // that the started program gets the write end alone.
    SECURITY_ATTRIBUTES inherit { sizeof inherit, nullptr, TRUE };
    HANDLE read = nullptr, write = nullptr;
    if (!::CreatePipe(&read, &write, &inherit, 0))
        throw std::runtime_error("pipe");
    ::SetHandleInformation(read, HANDLE_FLAG_INHERIT, 0);
    output_ = reinterpret_cast<std::intptr_t>(read);
    const PROCESS_INFORMATION started = Start(
        program, args, NullInput(), write, Inheritable(errorFile, GENERIC_WRITE, CREATE_ALWAYS), 0);
    process_ = reinterpret_cast<std::intptr_t>(started.hProcess);
    processId_ = started.dwProcessId;
}

StartedCommand::~StartedCommand()
{
    // After Wait this is -1, so a program already collected is not touched. Wait still reads the
    // pipe, which is why the pipe is closed last.
    if (process_ != -1) {
        ::TerminateProcess(reinterpret_cast<HANDLE>(process_), 1);
        Wait();
    }
    if (output_ != -1)
        ::CloseHandle(reinterpret_cast<HANDLE>(output_));
}

std::string StartedCommand::ReadLine()
{
    // Reads one byte at a time so that nothing past the line end is taken from the pipe; the rest
    // stays for the next ReadLine or for Wait. A result without a line end means that the output
    // has ended.
    std::string line;
    char c = 0;
    DWORD n = 0;
    while (line.find('\n') == std::string::npos
        && ::ReadFile(reinterpret_cast<HANDLE>(output_), &c, 1, &n, nullptr) && n == 1)
        line += c;
    return line;
}

// A console event reaches only the programs of the sender's console, and wine delivers Ctrl-C to
// the whole console only: this program swallows it, the started one (which shares the console)
// gets it.
bool StartedCommand::CanInterrupt()
{
    // Tried once; later calls give the first answer again.
    static const bool console = ::GetConsoleWindow() != nullptr || ::AllocConsole() != 0;
    return console;
}

// A handler of its own rather than the console's ignoring, which the programs started after it
// would inherit.
namespace {
    // TRUE says that the event is dealt with; for other events FALSE passes it on to the next
    // handler.
    BOOL WINAPI Swallow(DWORD event) { return event == CTRL_C_EVENT ? TRUE : FALSE; }
}

void StartedCommand::Interrupt()
{
    // The handler must be in place before the event is sent, or Ctrl-C would end this program too.
    // The static installs it on the first call and it stays. Group 0 below means every process on
    // this console.
    static const bool swallowing = ::SetConsoleCtrlHandler(Swallow, TRUE) != 0;
    static_cast<void>(swallowing);
    ::GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0);
}

int StartedCommand::Wait(std::string* rest)
{
    // The pipe is emptied first, even when `rest` is null: a program with more to write than the
    // pipe holds would block and never end. Call this once for a program, as it gives up the
    // process handle.
    std::string left;
    char buffer[4096];
    DWORD n = 0;
    while (
        ::ReadFile(reinterpret_cast<HANDLE>(output_), buffer, sizeof buffer, &n, nullptr) && n > 0)
        left.append(buffer, n);
    if (rest)
        *rest = left;
    const HANDLE process = reinterpret_cast<HANDLE>(process_);
    const int status = ExitStatus(process);
    ::CloseHandle(process);
    process_ = -1;
    return status;
}

#else

namespace {

    int ExitStatus(pid_t pid)
    {
        int status = 0;
        waitpid(pid, &status, 0);
        // An exit with 3 gives 3; an end by SIGKILL, signal 9, gives 137.
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

    // The pointers lead into `program` and `args`, which must outlive the result. The program's
    // name comes first, as argv[0], and a null pointer ends the list.
    std::vector<char*> Arguments(const std::string& program, const std::vector<std::string>& args)
    {
        std::vector<char*> argv { const_cast<char*>(program.c_str()) };
        for (const auto& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        return argv;
    }

} // namespace

CommandResult RunCommand(const std::string& program, const std::vector<std::string>& args)
{
    TempFolder capture;
    const std::string out = (capture / "out").string(), err = (capture / "err").string();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(
        &actions, STDOUT_FILENO, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(
        &actions, STDERR_FILENO, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::vector<char*> argv = Arguments(program, args);
    pid_t pid = 0;
    // posix_spawn does not search PATH, so `program` must be a path. It returns an error number
    // instead of setting errno, and the actions are freed before that is checked so that both
    // outcomes release them.
    const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        throw std::runtime_error("cannot start " + program);
    CommandResult result;
    result.Status = ExitStatus(pid);
    result.Out = ReadText(out);
    result.Err = ReadText(err);
    return result;
}

StartedCommand::StartedCommand(const std::string& program, const std::vector<std::string>& args,
    const std::filesystem::path& errorFile)
{
    int ends[2];
    if (pipe(ends) != 0)
        throw std::runtime_error("pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, ends[1], STDOUT_FILENO);
    // The started program has no use for the read end; holding it would keep its own pipe open
    // after this side had closed it.
    posix_spawn_file_actions_addclose(&actions, ends[0]);
    posix_spawn_file_actions_addopen(
        &actions, STDERR_FILENO, errorFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::vector<char*> argv = Arguments(program, args);
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // With the write end still open here, ReadLine and Wait would never see the end of the output.
    close(ends[1]);
    output_ = ends[0];
    // A constructor that throws gets no destructor call, so the read end is closed here.
    if (spawned != 0) {
        close(ends[0]);
        output_ = -1;
        throw std::runtime_error("cannot start " + program);
    }
    process_ = pid;
}

StartedCommand::~StartedCommand()
{
    // The test matters: kill with -1 would signal every process this one may reach. A program that
    // has ended but is not reaped keeps its id, so the signal cannot hit another one.
    if (process_ > 0) {
        kill(static_cast<pid_t>(process_), SIGKILL);
        Wait();
    }
    if (output_ >= 0)
        close(static_cast<int>(output_));
}

std::string StartedCommand::ReadLine()
{
    std::string line;
    char c = 0;
    while (line.find('\n') == std::string::npos && read(static_cast<int>(output_), &c, 1) == 1)
        line += c;
    return line;
}

bool StartedCommand::CanInterrupt() { return true; }

// Valid until Wait, which resets the id.
void StartedCommand::Interrupt() { kill(static_cast<pid_t>(process_), SIGINT); }

int StartedCommand::Wait(std::string* rest)
{
    std::string left;
    char buffer[4096];
    // Read to the end before reaping, so that a full pipe cannot keep the program from ending.
    for (ssize_t n; (n = read(static_cast<int>(output_), buffer, sizeof buffer)) > 0;)
        left.append(buffer, static_cast<std::size_t>(n));
    if (rest)
        *rest = left;
    const int status = ExitStatus(static_cast<pid_t>(process_));
    process_ = -1;
    return status;
}

#endif

} // namespace rastrel::test
