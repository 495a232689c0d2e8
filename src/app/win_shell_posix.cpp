// No taskbar identity to set outside Windows.
#include "app/win_shell.h"

namespace velmora::app {

void win_set_appusermodelid() {}

void win_set_taskbar_icons(QWidget*, const std::filesystem::path&) {}

} // namespace velmora::app
