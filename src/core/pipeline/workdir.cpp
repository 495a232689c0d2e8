#include "core/pipeline/workdir.h"
#include "core/model/error.h"
#include "core/model/utf8_path.h"

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

namespace velmora::pipeline {

namespace fs = std::filesystem;

namespace {

// The folder that temp_directory_path looks at first.
fs::path temp_folder_from_environment() {
    for (const char* var : {"TMPDIR", "TMP", "TEMP", "TEMPDIR"}) {
        const char* v = std::getenv(var);
        if (v != nullptr && *v != '\0') {
            return v;
        }
    }
    return "/tmp";
}

} // namespace

std::string local_timestamp() {
    const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm tm{};
#ifdef _WIN32
    localtime_s(&tm, &now);
#else
    localtime_r(&now, &tm);
#endif
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y%m%d_%H%M%S", &tm);
    return buf;
}

fs::path default_work_root(const std::string& app_name) {
    return fs::temp_directory_path() / from_utf8(app_name) / "work";
}

std::string run_name(const std::optional<std::string>& session_id) {
    std::string name = session_id ? trim(*session_id) : std::string();
    return name.empty() ? local_timestamp() : name;
}

fs::path make_session_workdir(const std::optional<std::string>& session_id,
                              const std::string& app_name) {
    // The front ends call this before a job, so its failure is told like the job's own.
    try {
        const fs::path root = default_work_root(app_name);
        fs::create_directories(root);
        const std::string name = run_name(session_id);
        // create_directory is atomic and says whether it made the folder: two jobs started in
        // the same second each get their own, never one that the other will delete.
        for (int n = 1;; ++n) {
            const fs::path dir = root / from_utf8(n == 1 ? name : name + "_" + std::to_string(n));
            if (fs::create_directory(dir)) {
                return dir;
            }
        }
    } catch (const fs::filesystem_error& e) {
        // Only temp_directory_path fails without a path: name the folder it refused.
        throw file_error(e.path1().empty() ? temp_folder_from_environment() : e.path1(), e.code());
    }
}

} // namespace velmora::pipeline
