// The hash of a whole file's content (XXH3, 128 bits): what tells a recording from one changed
// anywhere, at the speed the disk reads.
#pragma once

#include <atomic>
#include <filesystem>
#include <string>

namespace velmora::tools {

// The hash as 32 hex digits. Throws velmora::Error naming the file when it cannot be read
// whole; Cancelled once `stop` is set (checked between reads).
std::string whole_file_hash(const std::filesystem::path& file,
                            const std::atomic<bool>* stop = nullptr);

} // namespace velmora::tools
