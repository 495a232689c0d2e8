// A tool that hands its work to a process of its own: it starts itself again as the worker,
// prints the worker's id and waits. Killing the tool must end the worker too.
#include <windows.h>

#include <cstdio>
#include <cwchar>

int wmain(int argc, wchar_t** argv) {
    if (argc > 1 && std::wcscmp(argv[1], L"work") == 0) {
        Sleep(60000);
        return 0;
    }
    wchar_t cmd[MAX_PATH + 16];
    std::swprintf(cmd, sizeof cmd / sizeof cmd[0], L"\"%ls\" work", argv[0]);
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    if (!CreateProcessW(nullptr, cmd, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) {
        return 2;
    }
    std::printf("%lu\n", pi.dwProcessId);
    std::fflush(stdout);
    WaitForSingleObject(pi.hProcess, INFINITE);
    return 0;
}
