/*
 * Creates a uniquely named folder and deletes it again when the object goes.
 */
#include "support/temp_dir.h"

#include "core/model/utf8_path.h"

#include <atomic>
#include <random>
#include <stdexcept>

namespace velmora::testing {

TempDir::TempDir(const std::string& prefix) {
    static std::atomic<int> counter{0};
    std::random_device rd;
    const auto base = fs::temp_directory_path();
    for (int attempt = 0; attempt < 100; ++attempt) {
        fs::path p =
            base / from_utf8(prefix + "-" + std::to_string(rd()) + "-" + std::to_string(counter++));
        // False means that the name is already taken, so another is tried; other errors throw.
        if (fs::create_directory(p)) {
            path_ = p;
            return;
        }
    }
    throw std::runtime_error("cannot create a temporary folder");
}

TempDir::~TempDir() {
    // With an error code, a failed removal does not throw from the destructor.
    std::error_code ec;
    fs::remove_all(path_, ec);
}

} // namespace velmora::testing
