// Windows: the roaming application data, as it always was.
#include "core/pipeline/user_folders.h"

namespace velmora::pipeline {

namespace fs = std::filesystem;

std::optional<fs::path> settings_folder() {
    // The order is the precedence: the first variable that is set and not empty wins, and a
    // relative value is accepted too. With APPDATA=C:\A the result is C:\A\OrdaneGroup\Velmora,
    // whatever the other three hold.
    for (const char* name : {"APPDATA", "LOCALAPPDATA", "HOME", "USERPROFILE"}) {
        if (const auto base = detail::env_folder(name, false)) {
            return detail::product_folder(*base);
        }
    }
    return std::nullopt;
}

std::optional<fs::path> analyses_folder() {
    const auto folder = settings_folder();
    return folder ? std::optional(*folder / "analyses") : std::nullopt;
}

std::optional<fs::path> former_settings_folder() {
    return std::nullopt;
}

} // namespace velmora::pipeline
