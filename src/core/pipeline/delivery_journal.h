// The journal of a delivery into an output folder: written once every new file lies complete
// and on disk beside its target, before the first rename, and removed after the last. A
// delivery cut short (a kill, a crash, a power cut) is thus finished by whoever looks next:
// the output folder never keeps new highlights beside old chapters and goal lists.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace velmora::pipeline {

inline constexpr const char* DELIVERY_JOURNAL_NAME = ".velmora-delivery.json";

struct DeliveryJournal {
    struct Move {
        std::string from; // a file name in the folder: the complete copy
        std::string to;   // the file it replaces
        std::uintmax_t size = 0;
    };
    std::vector<Move> moves;
    std::vector<std::string> removals; // older files the delivery takes away, after the moves
};

// The journal's text, and back; none for a text that is no journal of ours.
std::string delivery_journal_text(const DeliveryJournal& journal);
std::optional<DeliveryJournal> parse_delivery_journal(const std::string& text);

// Writes the journal into `folder`, on disk, and a note naming the folder into `registry`
// (when given), so that the next start of either front end finds it. Throws velmora::Error
// naming the journal.
void begin_delivery(const std::filesystem::path& folder, const DeliveryJournal& journal,
                    const std::optional<std::filesystem::path>& registry);

// Removes the journal and the note once the last rename is on disk.
void end_delivery(const std::filesystem::path& folder,
                  const std::optional<std::filesystem::path>& registry) noexcept;

enum class Recovery { none, completed, rolled_back };

// Finishes a delivery into `folder` that its journal shows cut short: the copies still there
// are renamed over their targets and the older files removed. A journal that cannot be
// completed (not ours, a copy gone or of another size) is rolled back instead: its copies
// are removed and the folder keeps what it has. Never throws.
Recovery recover_delivery(const std::filesystem::path& folder) noexcept;

// The same for every folder that `registry` notes, at the start of the window or of
// velmora-cli. Returns a log line per folder that was put right.
std::vector<std::string>
recover_noted_deliveries(const std::optional<std::filesystem::path>& registry);

// Removes the files that a delivery of ours left in `folder` under a temporary name
// (<target>.part-<process>-<n>, for a target a delivery writes) when the process that made
// them has ended. Never throws.
void sweep_delivery_leftovers(const std::filesystem::path& folder) noexcept;

} // namespace velmora::pipeline
