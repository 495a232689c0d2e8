// The journal of a delivery, read back from the user's output folder at the next start: any
// text is either no journal, or one whose every name is a plain file name of that folder and
// that writes and reads back as it is. Recovering from it never touches a file outside the
// folder, nor one it does not name.
#include "core/pipeline/delivery_journal.h"
#include "fuzz_check.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>

using namespace velmora;
using velmora::fuzz::check;

namespace {

namespace fs = std::filesystem;

bool plain(const std::string& name) {
    return !name.empty() && name != "." && name != ".." &&
           name.find_first_of("/\\:") == std::string::npos;
}

std::string read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text = fuzz::text_of(data, size);
    const auto journal = pipeline::parse_delivery_journal(text);
    if (journal) {
        for (const auto& m : journal->moves) {
            check(plain(m.from) && plain(m.to), "a move names plain files");
        }
        for (const auto& r : journal->removals) {
            check(plain(r), "a removal names a plain file");
        }
        const auto again =
            pipeline::parse_delivery_journal(pipeline::delivery_journal_text(*journal));
        check(again.has_value(), "a journal reads back");
        check(again->moves.size() == journal->moves.size() && again->removals == journal->removals,
              "a journal reads back as it was");
    }

    static const struct Base {
        fs::path path =
            fs::temp_directory_path() / ("velmora-journal-fuzz-" + std::to_string(::getpid()));
        ~Base() {
            std::error_code ec;
            fs::remove_all(path, ec);
        }
    } base_dir;
    const fs::path& base = base_dir.path;
    const fs::path folder = base / "out";
    fs::remove_all(base);
    fs::create_directories(folder);
    std::ofstream(base / "outside.txt") << "outside";
    std::ofstream(folder / "notes.txt") << "the user's";
    std::ofstream(folder / pipeline::DELIVERY_JOURNAL_NAME, std::ios::binary) << text;
    pipeline::recover_delivery(folder);
    check(read(base / "outside.txt") == "outside", "nothing outside the folder is touched");
    check(!fs::exists(folder / pipeline::DELIVERY_JOURNAL_NAME), "the journal goes");
    bool named = false;
    if (journal) {
        for (const auto& m : journal->moves) {
            named = named || m.from == "notes.txt" || m.to == "notes.txt";
        }
        for (const auto& r : journal->removals) {
            named = named || r == "notes.txt";
        }
    }
    check(named || read(folder / "notes.txt") == "the user's", "an unnamed file stays");
    return 0;
}
