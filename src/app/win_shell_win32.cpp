// The Windows shell and window-manager calls behind the taskbar identity and icons.
#include "app/win_shell.h"

#include "app/app.h"

#include <QWidget>

#include <cstdlib>
#include <string>

#define WIN32_LEAN_AND_MEAN
#include <shobjidl.h>
#include <windows.h>

namespace velmora::app {

void win_set_appusermodelid() {
    if (!detail::explicit_appid_requested(std::getenv("ORDANE_EXPLICIT_APPID"))) {
        return;
    }
    const std::string id = APP_USER_MODEL_ID;
    const std::wstring wid(id.begin(), id.end());         // the id is ASCII
    SetCurrentProcessExplicitAppUserModelID(wid.c_str()); // a refusal changes nothing
}

void win_set_taskbar_icons(QWidget* window, const std::filesystem::path& ico_path) {
    if (window == nullptr) {
        return;
    }
    const auto hwnd = reinterpret_cast<HWND>(window->winId());
    if (hwnd == nullptr) {
        return;
    }
    const std::wstring path = ico_path.wstring();
    // The small icon at 32 pixels, not 16: the taskbar shows it scaled on high-DPI screens.
    HANDLE small_icon = LoadImageW(nullptr, path.c_str(), IMAGE_ICON, 32, 32, LR_LOADFROMFILE);
    HANDLE big_icon = LoadImageW(nullptr, path.c_str(), IMAGE_ICON, 256, 256, LR_LOADFROMFILE);
    if (small_icon != nullptr) {
        SendMessageW(hwnd, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(small_icon));
    }
    if (big_icon != nullptr) {
        SendMessageW(hwnd, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(big_icon));
    }
}

} // namespace velmora::app
