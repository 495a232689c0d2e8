// The program's identity on the Windows taskbar: the application user model id and the
// taskbar icons of the main window. Both do nothing on other platforms, and every failure
// is ignored.
#pragma once

#include <filesystem>

class QWidget;

namespace velmora::app {

// Groups the program's windows on the taskbar; only on Windows and only when the
// environment variable ORDANE_EXPLICIT_APPID is exactly "1". Call before any window exists.
void win_set_appusermodelid();

// Loads the icon file at 32 x 32 (small icon) and 256 x 256 (big icon) and hands them to
// the window, each only if it loaded.
void win_set_taskbar_icons(QWidget* window, const std::filesystem::path& ico_path);

namespace detail {
// The switch: the variable's value is exactly "1" (absent counts as "0").
bool explicit_appid_requested(const char* value);
} // namespace detail

} // namespace velmora::app
