// The first bytes of a recording to follow, told as a container that can be read while it is
// written or not. Any bytes give an answer, and the same answer whether they come as a buffer
// or as a file: the walk over MP4 boxes neither reads outside them nor runs on for ever.
#include "core/tools/growing_file.h"
#include "fuzz_check.h"

#include <cstdlib>
#include <fstream>
#include <unistd.h>

using namespace velmora;
using velmora::fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const tools::Container head = tools::container_of_head(std::span(data, size));
    check(head == tools::Container::followable || head == tools::Container::index_at_end ||
              head == tools::Container::unknown,
          "a known answer");
    const char* tmp = std::getenv("TMPDIR");
    const std::string path =
        std::string(tmp ? tmp : "/tmp") + "/velmora-container-fuzz-" + std::to_string(::getpid());
    {
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    // The file route walks boxes beyond the first 4 KiB by their headers; within them both
    // routes read the same bytes and agree.
    const tools::Container file = tools::container_of(path);
    check(size >= 4096 || file == head, "buffer and file agree");
    std::remove(path.c_str());
    return 0;
}
