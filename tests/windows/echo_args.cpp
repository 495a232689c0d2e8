// Prints its arguments as UTF-8, one per line between "<" and ">", then how its window was to
// be shown, and a last line on its standard error: the tests of the process layer read it
// back.
#include <windows.h>

#include <cstdio>
#include <string>

namespace {

std::string utf8(const wchar_t* w) {
    const int n = WideCharToMultiByte(CP_UTF8, 0, w, -1, nullptr, 0, nullptr, nullptr);
    std::string out(n > 0 ? n - 1 : 0, '\0');
    if (n > 1) {
        WideCharToMultiByte(CP_UTF8, 0, w, -1, out.data(), n, nullptr, nullptr);
    }
    return out;
}

} // namespace

int wmain(int argc, wchar_t** argv) {
    for (int i = 1; i < argc; ++i) {
        std::printf("<%s>\n", utf8(argv[i]).c_str());
    }
    STARTUPINFOW si{};
    si.cb = sizeof si;
    GetStartupInfoW(&si);
    const bool hidden = (si.dwFlags & STARTF_USESHOWWINDOW) != 0 && si.wShowWindow == SW_HIDE;
    std::printf("shown=%s\n", hidden ? "hidden" : "normal");
    std::fprintf(stderr, "echo_args: done\n");
    return argc - 1;
}
