/*
 * Only the exact string "1" turns the switch on; null, "", "01" and "true" leave it off.
 */
#include "app/win_shell.h"

#include <cstring>

namespace velmora::app::detail {

bool explicit_appid_requested(const char* value) {
    return value != nullptr && std::strcmp(value, "1") == 0;
}

} // namespace velmora::app::detail
