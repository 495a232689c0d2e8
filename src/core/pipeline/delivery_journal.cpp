/*
 * Keeps a small JSON journal in an output folder, so that a batch of renames and removals cut
 * short can be finished or undone later. begin_delivery writes a note of the folder and then the
 * journal; the caller may rename only after that, and end_delivery takes both away again.
 * recover_delivery reads the journal back and either replays it or drops its copies, and
 * recover_noted_deliveries does so for the folders that the notes name. sweep_delivery_leftovers
 * works without a journal: it judges temporary files by their name and by whether their process
 * still runs.
 */
#include "core/pipeline/delivery_journal.h"

#include "core/model/error.h"
#include "core/model/messages.h"
#include "core/model/text.h"
#include "core/model/utf8_path.h"
#include "core/pipeline/delivery.h"
#include "core/tools/atomic_file.h"
#include "core/tools/process.h"

#include <nlohmann/json.hpp>

#include <cstdio>

namespace velmora::pipeline {

namespace fs = std::filesystem;
using json = nlohmann::ordered_json;

namespace {

// Written into the journal and compared when it is read back: a journal with another number is not
// replayed, so a change of the layout needs a new number.
constexpr int JOURNAL_FORMAT = 1;
// A journal names a few dozen files.
constexpr std::uintmax_t MAX_JOURNAL_BYTES = tools::MIB;

// A plain file name: a journal never makes a delivery touch anything outside its folder.
bool plain_name(const std::string& name) {
    // The colon is refused besides both slashes because on Windows it introduces a drive or a
    // stream name, as in "C:x".
    return !name.empty() && name != "." && name != ".." &&
           name.find_first_of("/\\:") == std::string::npos;
}

// The note's name is a hash of the absolute, normalised path, so "out" and "./out" give one note.
// It must come out the same in a later process, which std::hash does not promise.
fs::path note_for(const fs::path& registry, const fs::path& folder) {
    std::uint64_t h = 14695981039346656037ULL;
    for (const char c : to_utf8(fs::absolute(folder).lexically_normal())) {
        h ^= static_cast<unsigned char>(c);
        h *= 1099511628211ULL;
    }
    // Sixteen hex digits, ".txt" and the closing zero take 21 of the 32 bytes.
    char name[32];
    std::snprintf(name, sizeof name, "%016llx.txt", static_cast<unsigned long long>(h));
    return registry / name;
}

// A file that is missing or cannot be queried counts as a mismatch, not as an error.
bool same_size(const fs::path& file, std::uintmax_t size) {
    std::error_code ec;
    const auto actual = fs::file_size(file, ec);
    return !ec && actual == size;
}

} // namespace

std::string delivery_journal_text(const DeliveryJournal& journal) {
    json moves = json::array();
    for (const auto& m : journal.moves) {
        moves.push_back(json{{"from", m.from}, {"to", m.to}, {"size", std::to_string(m.size)}});
    }
    json doc;
    doc["velmora_delivery"] = JOURNAL_FORMAT;
    doc["moves"] = std::move(moves);
    doc["removals"] = journal.removals;
    // With the default handler dump() throws on a name with broken UTF-8; here such bytes become
    // the replacement character.
    return doc.dump(2, ' ', false, json::error_handler_t::replace);
}

// All or nothing: one bad entry discards the whole journal. A missing key or a wrong type makes
// the JSON library throw, which ends in the same empty result as a foreign text.
std::optional<DeliveryJournal> parse_delivery_journal(const std::string& text) {
    try {
        const json doc = json::parse(text);
        if (doc.at("velmora_delivery") != JOURNAL_FORMAT) {
            return std::nullopt;
        }
        DeliveryJournal j;
        for (const json& m : doc.at("moves")) {
            DeliveryJournal::Move move{m.at("from").get<std::string>(),
                                       m.at("to").get<std::string>(), 0};
            const std::string size = m.at("size").get<std::string>();
            // Nineteen digits at most keep stoull in range: 9999999999999999999 is still below the
            // 64-bit limit of 18446744073709551615.
            if (!model::all_digits(size) || size.size() > 19 || !plain_name(move.from) ||
                !plain_name(move.to)) {
                return std::nullopt;
            }
            move.size = std::stoull(size);
            j.moves.push_back(std::move(move));
        }
        for (const json& r : doc.at("removals")) {
            j.removals.push_back(r.get<std::string>());
            if (!plain_name(j.removals.back())) {
                return std::nullopt;
            }
        }
        return j;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// To be called when the copies are complete and before the first rename. The note goes first, so
// that a kill between the two writes leaves a note without a journal, which recovery answers with
// Recovery::none. A failed note is tolerated, a failed journal write reaches the caller.
void begin_delivery(const fs::path& folder, const DeliveryJournal& journal,
                    const std::optional<fs::path>& registry) {
    if (registry) {
        // Without the note only the next delivery into this folder would finish this one.
        try {
            fs::create_directories(*registry);
            tools::write_file_atomically(note_for(*registry, folder), to_utf8(folder));
        } catch (const std::exception&) {
        }
    }
    tools::write_file_atomically(folder / DELIVERY_JOURNAL_NAME, delivery_journal_text(journal));
    tools::sync_folder(folder);
}

// Needs the same folder and registry as begin_delivery, since the note is found again by the hash
// of the path. The note goes last: as long as the journal may exist, something still points to it.
void end_delivery(const fs::path& folder, const std::optional<fs::path>& registry) noexcept {
    tools::sync_folder(folder); // the renames first: the journal goes only once they hold
    std::error_code ec;
    fs::remove(folder / DELIVERY_JOURNAL_NAME, ec);
    tools::sync_folder(folder);
    if (registry) {
        fs::remove(note_for(*registry, folder), ec);
    }
}

Recovery recover_delivery(const fs::path& folder) noexcept {
    try {
        const fs::path journal_path = folder / DELIVERY_JOURNAL_NAME;
        std::error_code ec;
        if (!fs::is_regular_file(journal_path, ec)) {
            return Recovery::none;
        }
        const auto text = tools::read_file_bytes(journal_path, MAX_JOURNAL_BYTES);
        const auto journal = text ? parse_delivery_journal(*text) : std::nullopt;
        // Every copy that was not renamed yet must be there whole, or none is used.
        bool complete = journal.has_value();
        if (journal) {
            for (const auto& m : journal->moves) {
                const fs::path from = folder / from_utf8(m.from);
                // A copy that no longer exists counts as renamed already. With three moves and a
                // kill after the first, the first copy is gone and the other two are checked for
                // size.
                if (fs::exists(from, ec) && !same_size(from, m.size)) {
                    complete = false;
                }
            }
        }
        // Decided before anything is renamed, so a damaged copy found last still stops the whole
        // replay. When the journal itself cannot be parsed, the names of its copies are unknown
        // and just the journal is removed.
        if (!complete) {
            if (journal) {
                for (const auto& m : journal->moves) {
                    fs::remove(folder / from_utf8(m.from), ec);
                }
            }
            fs::remove(journal_path, ec);
            tools::sync_folder(folder);
            return Recovery::rolled_back;
        }
        // Can be repeated: if this replay is cut short too, the journal is still there and the
        // next one skips the moves already made.
        for (const auto& m : journal->moves) {
            const fs::path from = folder / from_utf8(m.from);
            if (fs::exists(from, ec)) {
                fs::rename(from, folder / from_utf8(m.to), ec);
            }
        }
        // The older files go after the moves, in the order the journal's writer promised. Removing
        // one that is already gone is no error for fs::remove.
        for (const auto& r : journal->removals) {
            fs::remove(folder / from_utf8(r), ec);
        }
        tools::sync_folder(folder);
        fs::remove(journal_path, ec);
        tools::sync_folder(folder);
        return Recovery::completed;
    } catch (const std::exception&) {
        return Recovery::none; // a folder that cannot be looked at is left to the next start
    }
}

std::vector<std::string> recover_noted_deliveries(const std::optional<fs::path>& registry) {
    std::vector<std::string> lines;
    if (!registry) {
        return lines;
    }
    std::error_code ec;
    // A registry folder that does not exist sets ec, so the loop ends at once and no lines come
    // back.
    for (fs::directory_iterator it(*registry, ec), end; !ec && it != end; it.increment(ec)) {
        const fs::path note = it->path();
        if (note.extension() != ".txt") {
            continue;
        }
        std::optional<std::string> folder;
        try {
            folder = tools::read_file_bytes(note, MAX_JOURNAL_BYTES);
        } catch (const std::exception&) {
        }
        if (folder && !folder->empty()) {
            const Recovery r = recover_delivery(from_utf8(*folder));
            if (r == Recovery::completed) {
                lines.push_back(model::message(model::Msg::delivery_completed, {*folder}));
            } else if (r == Recovery::rolled_back) {
                lines.push_back(model::message(model::Msg::delivery_rolled_back, {*folder}));
            }
        }
        // An error code of its own: a note that cannot be removed must not end the loop, which
        // stops on ec.
        std::error_code remove_ec;
        fs::remove(note, remove_ec);
    }
    return lines;
}

void sweep_delivery_leftovers(const fs::path& folder) noexcept {
    std::error_code ec;
    // Collected first and removed afterwards, because the standard leaves open what an iterator
    // sees of changes made to its folder during the walk.
    std::vector<fs::path> leftovers;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = to_utf8(it->path().filename());
        // <target>.part-<pid>-<n>, as tools::temp_sibling names them.
        const auto at = name.rfind(".part-");
        if (at == std::string::npos || !is_delivery_name(name.substr(0, at))) {
            continue;
        }
        // The 6 is the length of ".part-". For "highlights.mp4.part-1234-2" the target is
        // "highlights.mp4", the tail "1234-2" and the process 1234.
        const std::string tail = name.substr(at + 6);
        const auto dash = tail.find('-');
        // Both numbers must be present, and the first may have 18 digits at most, which keeps
        // stoll below from overflowing. A tail such as "12-3-4" is passed over, as "3-4" is no
        // number.
        if (dash == std::string::npos || dash == 0 || dash + 1 == tail.size() || dash > 18 ||
            !model::all_digits(tail.substr(0, dash)) || !model::all_digits(tail.substr(dash + 1))) {
            continue;
        }
        const long long pid = std::stoll(tail.substr(0, dash));
        // Our own and those of a Velmora that runs may be a delivery under way.
        if (pid == tools::current_process_id() || tools::process_running(pid)) {
            continue;
        }
        std::error_code entry_ec;
        // symlink_status does not follow links, so a link or a folder with a matching name stays.
        if (it->symlink_status(entry_ec).type() == fs::file_type::regular) {
            leftovers.push_back(it->path());
        }
    }
    for (const auto& f : leftovers) {
        fs::remove(f, ec);
    }
}

} // namespace velmora::pipeline
