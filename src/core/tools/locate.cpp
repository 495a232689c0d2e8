/*
 * Locates the ffmpeg and ffprobe programs. A list of folders is built from the executable's folder
 * and the application folder, each made absolute and kept once; resolve_tool() tries them in that
 * order and turns to the PATH variable only when none of them holds the tool. An empty optional
 * means that nothing was found. Most file system calls take an error code, so an unreadable folder
 * counts as a miss and does not end the search.
 */
#include "core/tools/locate.h"
#include "core/model/utf8_path.h"

#include <cstdlib>

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace velmora::tools {

namespace fs = std::filesystem;

namespace {

fs::path absolute_resolved(const fs::path& p) {
    std::error_code ec;
    fs::path abs = fs::absolute(p, ec);
    if (ec) {
        abs = p;
    }
    // weakly_canonical also accepts a path whose last parts do not exist. If it fails, the path is
    // only tidied as text, with links left unresolved.
    fs::path canon = fs::weakly_canonical(abs, ec);
    return ec ? abs.lexically_normal() : canon;
}

// Compares the native text, so two spellings of one folder match only after absolute_resolved()
// has made them alike.
void add_unique(std::vector<fs::path>& dirs, const fs::path& p) {
    for (const auto& d : dirs) {
        if (d.native() == p.native()) {
            return;
        }
    }
    dirs.push_back(p);
}

bool entry_exists(const fs::path& p) {
    std::error_code ec;
    // symlink_status does not follow a link, so a link counts even when its target is gone.
    return fs::exists(fs::symlink_status(p, ec)) && !ec;
}

bool runnable(const fs::path& p) {
    std::error_code ec;
    // Folders usually carry the execute bit too, so access() alone would accept a folder named
    // like the tool.
    if (!fs::is_regular_file(p, ec)) {
        return false;
    }
#ifdef _WIN32
    return true;
#else
    return ::access(p.c_str(), X_OK) == 0;
#endif
}

} // namespace

std::optional<fs::path> executable_dir() {
#ifdef _WIN32
    std::wstring buf(32768, L'\0');
    const DWORD n = GetModuleFileNameW(nullptr, buf.data(), static_cast<DWORD>(buf.size()));
    // A result as long as the buffer means that the path was cut off, so it is not used.
    if (n == 0 || n >= buf.size()) {
        return std::nullopt;
    }
    buf.resize(n);
    return fs::path(buf).parent_path();
#else
    std::error_code ec;
    // This link is provided by Linux; where it does not exist, the read fails and the result is
    // empty.
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (ec || exe.empty()) {
        return std::nullopt;
    }
    return exe.parent_path();
#endif
}

std::vector<fs::path> detail::runtime_search_dirs(const fs::path& app_dir,
                                                  const std::optional<fs::path>& exe_dir,
                                                  const std::optional<fs::path>& unpack_dir) {
    std::vector<fs::path> dirs;
    if (exe_dir) {
        add_unique(dirs, absolute_resolved(*exe_dir));
    }
    if (unpack_dir) {
        add_unique(dirs, absolute_resolved(*unpack_dir));
    }
    add_unique(dirs, absolute_resolved(app_dir));
    return dirs;
}

std::vector<fs::path> detail::runtime_search_dirs(const fs::path& app_dir) {
    std::optional<fs::path> exe;
    try {
        exe = executable_dir();
    } catch (...) {
        // The executable folder is a bonus; app_dir is still searched.
    }
    // Our builds do not unpack shipped files into a separate folder.
    return runtime_search_dirs(app_dir, exe, std::nullopt);
}

std::optional<std::string> env_utf8(const char* name) {
#ifdef _WIN32
    // Widens the name char by char, which is right for ASCII names only.
    const std::wstring wide(name, name + std::char_traits<char>::length(name));
    const wchar_t* v = _wgetenv(wide.c_str());
    if (v == nullptr || *v == 0) {
        return std::nullopt;
    }
    return to_utf8(fs::path(std::wstring(v)));
#else
    const char* v = std::getenv(name);
    if (v == nullptr || *v == 0) {
        return std::nullopt;
    }
    return std::string(v);
#endif
}

std::optional<fs::path> find_on_path(const std::string& name) {
    const auto path_env = env_utf8("PATH");
    if (!path_env) {
        return std::nullopt;
    }
#ifdef _WIN32
    const char sep = ';';
    // The empty extension comes first, so a name that already ends in ".exe" is tried as it
    // stands.
    std::vector<std::string> exts{""};
    const std::string pe = env_utf8("PATHEXT").value_or(".COM;.EXE;.BAT;.CMD");
    for (std::size_t start = 0; start <= pe.size();) {
        const auto end = pe.find(';', start);
        const std::string ext =
            pe.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!ext.empty()) {
            exts.push_back(ext);
        }
        if (end == std::string::npos) {
            break;
        }
        start = end + 1;
    }
#else
    const char sep = ':';
    const std::vector<std::string> exts{""};
#endif
    const std::string& path = *path_env;
    std::size_t start = 0;
    // "<=" lets a trailing separator yield one last empty entry: "/a:" gives "/a" and then "".
    while (start <= path.size()) {
        const auto end = path.find(sep, start);
        const std::string dir =
            path.substr(start, end == std::string::npos ? std::string::npos : end - start);
        // An empty PATH entry stands for the current folder, as POSIX shells read it. The result
        // is then a relative path.
        const fs::path base = dir.empty() ? fs::path(".") : from_utf8(dir);
        // Each extension is tried in one folder before the next folder, so the order of PATH
        // outranks the order of PATHEXT.
        for (const auto& ext : exts) {
            const fs::path candidate = base / from_utf8(name + ext);
            if (runnable(candidate)) {
                return candidate;
            }
        }
        if (end == std::string::npos) {
            break;
        }
        start = end + 1;
    }
    return std::nullopt;
}

// Earlier folders win, and PATH is asked only after all of them. The ".exe" test comes first on
// POSIX as well, and there it does not ask for the execute bit.
std::optional<fs::path> detail::resolve_tool(const std::string& name,
                                             const std::vector<fs::path>& dirs) {
    // The shipped ".exe" counts when any entry of that name exists. On POSIX a program
    // shipped beside the app has no extension; that name must be a runnable file.
    for (const auto& dir : dirs) {
        if (entry_exists(dir / (name + ".exe"))) {
            return dir / (name + ".exe");
        }
#ifndef _WIN32
        if (runnable(dir / name)) {
            return dir / name;
        }
#endif
    }
    return find_on_path(name);
}

std::optional<fs::path> resolve_ffmpeg(const fs::path& app_dir) {
    return detail::resolve_tool("ffmpeg", detail::runtime_search_dirs(app_dir));
}

std::optional<fs::path> resolve_ffprobe(const fs::path& app_dir) {
    return detail::resolve_tool("ffprobe", detail::runtime_search_dirs(app_dir));
}

} // namespace velmora::tools
