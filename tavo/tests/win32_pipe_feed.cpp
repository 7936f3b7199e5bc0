// Runs "tavo.exe -w -d <pipe> <destination>" with a Windows named pipe as
// its source, writes the file given through that pipe in small pieces, and
// ends with tavo's status. A source that is no disk file on Windows.
// Usage: win32_pipe_feed.exe SOURCE DESTINATION
#include <windows.h>

#include <cstdio>
#include <string>

int main(int argc, char** argv) {
    if (argc != 3) return 2;
    const std::string pipe_name = "\\\\.\\pipe\\tavo-feed-" + std::to_string(GetCurrentProcessId());
    const HANDLE pipe = CreateNamedPipeA(pipe_name.c_str(), PIPE_ACCESS_OUTBOUND, PIPE_TYPE_BYTE | PIPE_WAIT, 1,
                                         4096, 4096, 0, nullptr);
    std::FILE* source = std::fopen(argv[1], "rb");
    if (pipe == INVALID_HANDLE_VALUE || !source) return 3;
    std::string command = "tavo.exe -w -d " + pipe_name + " " + argv[2];
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION child{};
    if (!CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &child))
        return 4;
    if (!ConnectNamedPipe(pipe, nullptr) && GetLastError() != ERROR_PIPE_CONNECTED) return 5;
    char buf[256];
    DWORD written = 0;
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, source)) > 0;)
        if (!WriteFile(pipe, buf, static_cast<DWORD>(n), &written, nullptr)) return 6;
    CloseHandle(pipe);
    WaitForSingleObject(child.hProcess, INFINITE);
    DWORD status = 7;
    GetExitCodeProcess(child.hProcess, &status);
    return static_cast<int>(status);
}
