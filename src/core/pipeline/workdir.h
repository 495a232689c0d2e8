// Where a job keeps its files while it runs: one run folder per job under
// <temp>/Velmora/work, named by the session id.
#pragma once

#include "core/model/text.h"

#include <filesystem>
#include <optional>
#include <string>

namespace velmora::pipeline {

inline constexpr const char* APP_INTERNAL_NAME = "Velmora";

// Root of all run folders; only computed, never created.
std::filesystem::path default_work_root(const std::string& app_name = APP_INTERNAL_NAME);

// The run name: the trimmed session id, or the local clock as %Y%m%d_%H%M%S when it is
// absent or blank, so the run folder is never the work root itself.
std::string run_name(const std::optional<std::string>& session_id);

// Creates (with parents) and returns a new run folder named by the run name; when a folder of
// that name exists already, "_2", "_3", … is appended until the name is free. Throws
// velmora::Error naming the folder that cannot be made.
std::filesystem::path make_session_workdir(const std::optional<std::string>& session_id,
                                           const std::string& app_name = APP_INTERNAL_NAME);

// The local time as %Y%m%d_%H%M%S.
std::string local_timestamp();

using model::trim;

} // namespace velmora::pipeline
