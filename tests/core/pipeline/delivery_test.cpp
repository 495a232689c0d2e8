/*
 * Runs deliveries on real temporary folders and compares what lies on disk afterwards with what
 * should be there. Most tests start from one run folder with fresh results and one output folder
 * with older files, deliver once, then read names and contents back. The later ones disturb the
 * delivery: a folder where a file should go, a kill between two renames, a journal that cannot be
 * carried out, copies left by ended processes. In the kill test the delivering child and the
 * recovering parent share nothing but the disk, so recovery has only the journal and the registry
 * folder to work from.
 */
#include "core/pipeline/delivery.h"

#include "core/model/error.h"
#include "core/pipeline/delivery_journal.h"

#include "support/media.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <map>
#include <sstream>

#include <sys/wait.h>
#include <unistd.h>

namespace velmora::pipeline {
namespace {

namespace fs = std::filesystem;
using velmora::testing::read_file;
using velmora::testing::TempDir;

// Creates the parent folders first, so a test can name a nested path directly; a file already
// there is replaced whole, not appended to.
void write(const fs::path& p, const std::string& text) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
}

// The members are initialised in the order they are declared, so dir has to stay above run and
// out, which are built from it.
struct Folders {
    TempDir dir{"velmora-delivery"};
    fs::path run = dir / "run";
    fs::path out = dir / "out";
    // The run folder mixes results that may be delivered with files that must stay behind: the
    // clip, the half and match_cut.mp4. The output folder holds one file with a new counterpart,
    // one per-match file without any (match 2) and one that is not a result at all.
    Folders() {
        write(run / "highlights.mp4", "new highlights");
        write(run / "highlights_match_001.mp4", "match 1");
        write(run / "clips/m01_clip_001_MY_00-10.mp4", "clip");
        write(run / "match_cut/match_001.mp4", "whole match 1");
        write(run / "match_cut/match_001_1st_half.mp4", "first half");
        write(run / "match_cut.mp4", "all matches");
        write(out / "highlights.mp4", "old highlights");
        write(out / "highlights_match_002.mp4", "old match 2");
        write(out / "notes.txt", "the user's own file");
    }
    std::vector<fs::path> deliver(bool with_match_results, bool remove_run_dir) {
        return deliver_results(run, out, with_match_results, remove_run_dir);
    }
};

TEST(Delivery, WithoutMatchResultsOldOnesGo) {
    Folders f;
    // The returned list names what arrived, not what was removed: the old match 2 file goes
    // without appearing in it.
    EXPECT_EQ(f.deliver(false, true), std::vector<fs::path>{f.out / "highlights.mp4"});
    EXPECT_EQ(read_file(f.out / "highlights.mp4"), "new highlights");
    EXPECT_FALSE(fs::exists(f.out / "highlights_match_002.mp4"));
    EXPECT_FALSE(fs::exists(f.out / "highlights_match_001.mp4"));
    EXPECT_FALSE(fs::exists(f.out / "match_001.mp4"));
    EXPECT_EQ(read_file(f.out / "notes.txt"), "the user's own file");
    EXPECT_FALSE(fs::exists(f.run));
}

TEST(Delivery, WithMatchResultsWholeMatchesArriveOthersStayAndRunFolderCanBeKept) {
    Folders f;
    // The comparison is by position, so the order counts too: the highlights, then the per-match
    // highlights, then the whole match.
    EXPECT_EQ(f.deliver(true, false),
              (std::vector<fs::path>{f.out / "highlights.mp4", f.out / "highlights_match_001.mp4",
                                     f.out / "match_001.mp4"}));
    EXPECT_EQ(read_file(f.out / "highlights_match_001.mp4"), "match 1");
    EXPECT_EQ(read_file(f.out / "match_001.mp4"), "whole match 1");
    // This run has no match 2, and with match results on, a per-match file without a successor is
    // kept.
    EXPECT_EQ(read_file(f.out / "highlights_match_002.mp4"), "old match 2");
    EXPECT_TRUE(fs::exists(f.run / "clips/m01_clip_001_MY_00-10.mp4"));
    // Only the finished files are left: no temporary copies, no halves.
    EXPECT_EQ(std::distance(fs::directory_iterator(f.out), fs::directory_iterator{}), 5);
}

// All or nothing: whichever file fails, the output folder stays exactly as it was.
TEST(Delivery, AFailedCopyFailsTheJobKeepsEveryOldFileAndNamesTheRunFolder) {
    // The second case blocks a file that comes after highlights.mp4 in the delivery's order, so it
    // would show a first file already replaced when a later one fails.
    const struct {
        const char* in_the_way;
        bool with_match_results;
    } cases[] = {{"highlights.mp4", false}, {"highlights_match_001.mp4", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in_the_way);
        Folders f;
        // In the second case nothing has this name yet; fs::remove then just returns false. The
        // folder put there next is not empty, so a file cannot be renamed over it.
        fs::remove(f.out / c.in_the_way);
        write(f.out / c.in_the_way / "inside.txt", "a folder where the file should go");
        // Keyed by the path relative to the output folder and read recursively, so inside.txt in
        // the blocking folder must survive as well.
        std::map<std::string, std::string> before;
        for (const auto& e : fs::recursive_directory_iterator(f.out)) {
            if (e.is_regular_file()) {
                before[fs::relative(e.path(), f.out).string()] = read_file(e.path());
            }
        }
        try {
            f.deliver(c.with_match_results, true);
            ADD_FAILURE() << "a failed copy must fail the delivery";
        } catch (const Error& e) {
            EXPECT_NE(std::string(e.what()).find(f.run.string()), std::string::npos) << e.what();
            EXPECT_EQ(e.kind(), ErrorKind::output_folder);
        }
        std::map<std::string, std::string> after;
        for (const auto& e : fs::recursive_directory_iterator(f.out)) {
            if (e.is_regular_file()) {
                after[fs::relative(e.path(), f.out).string()] = read_file(e.path());
            }
        }
        EXPECT_EQ(after, before);
        // The run folder was to be removed after delivery; on failure it must remain, as it holds
        // the only copy of the new results.
        ASSERT_TRUE(fs::exists(f.run / "highlights.mp4"));
    }
}

TEST(Delivery, TargetsAreTheFilesThatDeliveryMayReplaceOrRemove) {
    TempDir dir{"velmora-delivery"};
    // The last three must not count as targets: a match number of two digits, a half, and a
    // recording of the user's.
    for (const char* name : {"highlights.mp4", "highlights_match_002.mp4", "match_001.mp4",
                             "match_01.mp4", "match_001_1st_half.mp4", "session.mp4"}) {
        write(dir / name, "x");
    }
    const auto names = [&](bool with_match_results) {
        std::vector<std::string> out;
        // Nothing is sorted here, so the expected lists below also fix the order in which the
        // targets are returned.
        for (const auto& p : delivery_targets_in(dir.path(), with_match_results)) {
            out.push_back(p.filename().string());
        }
        return out;
    };
    EXPECT_EQ(names(false),
              (std::vector<std::string>{"highlights.mp4", "highlights_match_002.mp4"}));
    EXPECT_EQ(names(true), (std::vector<std::string>{"highlights.mp4", "highlights_match_002.mp4",
                                                     "match_001.mp4"}));
}

// Looks at the top level only; a folder appears as "<dir>", so a stray one makes a comparison fail
// just as a stray file does.
std::map<std::string, std::string> contents(const fs::path& dir) {
    std::map<std::string, std::string> out;
    for (const auto& e : fs::directory_iterator(dir)) {
        out[e.path().filename().string()] = e.is_regular_file() ? read_file(e.path()) : "<dir>";
    }
    return out;
}

// A Velmora killed while it renames the results into place: the next start finishes the
// delivery, so the folder never keeps the new highlights beside the old goal list. The kill
// is real (SIGKILL of a forked delivery after its first rename), and so is what it leaves.
TEST(Delivery, ADeliveryKilledBetweenItsRenamesIsFinishedAtTheNextStart) {
    for (const bool with_match_results : {false, true}) {
        SCOPED_TRACE(with_match_results);
        Folders f;
        // A second file to rename, so that a kill after the first rename leaves the output folder
        // half new and half old.
        write(f.run / "goals.csv", "new goals");
        write(f.run / "highlights.ffmeta.txt", "new chapters");
        write(f.out / "goals.csv", "old goals");
        const TempDir registry("velmora-deliveries");
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        // The child ends by the signal or by _exit, so the destructors of f and registry run in
        // the parent alone.
        if (child == 0) {
            DeliveryOptions options{registry.path(), [](std::size_t i) {
                                        if (i == 0) {
                                            ::raise(SIGKILL);
                                        }
                                    }};
            deliver_results(f.run, f.out, with_match_results, false, options);
            ::_exit(0);
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        // A child that exits normally was never stopped between renames, and the checks below
        // would then prove nothing about recovery.
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
        // The kill left new highlights beside the old goal list, and the journal.
        auto left = contents(f.out);
        EXPECT_EQ(left["highlights.mp4"], "new highlights");
        EXPECT_EQ(left["goals.csv"], "old goals");
        ASSERT_TRUE(left.count(DELIVERY_JOURNAL_NAME));

        const auto lines = recover_noted_deliveries(registry.path());
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_NE(lines[0].find(f.out.string()), std::string::npos) << lines[0];
        // Without match results the old match 2 file is missing here: recovery must carry out the
        // pending removals as well as the renames. The chapters file is never expected, as it is
        // not delivered.
        std::map<std::string, std::string> expected{{"highlights.mp4", "new highlights"},
                                                    {"goals.csv", "new goals"},
                                                    {"notes.txt", "the user's own file"}};
        if (with_match_results) {
            expected["highlights_match_001.mp4"] = "match 1";
            expected["highlights_match_002.mp4"] = "old match 2";
            expected["match_001.mp4"] = "whole match 1";
        }
        EXPECT_EQ(contents(f.out), expected) << "no journal, no copy, no older per-match file";
        EXPECT_TRUE(fs::is_empty(registry.path()));
        // A finished delivery is no longer noted, so a second recovery has nothing to report.
        EXPECT_TRUE(recover_noted_deliveries(registry.path()).empty());
    }
}

// A journal that cannot be completed (a copy gone short, or no journal of ours) is rolled
// back: its copies go, the folder keeps what it has, and nothing outside it is touched.
TEST(Delivery, AJournalThatCannotBeCompletedIsRolledBack) {
    TempDir dir{"velmora-delivery"};
    const fs::path out = dir / "out";
    write(out / "highlights.mp4", "old highlights");
    write(out / "highlights.mp4.part-1-0", "new");
    write(dir / "outside.txt", "not the delivery's");
    DeliveryJournal j;
    // The copy holds 3 bytes and the journal promises 1000, so it must not replace the old file.
    j.moves.push_back({"highlights.mp4.part-1-0", "highlights.mp4", 1000}); // not its size
    write(out / DELIVERY_JOURNAL_NAME, delivery_journal_text(j));
    EXPECT_EQ(recover_delivery(out), Recovery::rolled_back);
    EXPECT_EQ(contents(out),
              (std::map<std::string, std::string>{{"highlights.mp4", "old highlights"}}));

    // The first journal moves a file from outside the folder, and 18 is that file's true length,
    // so the size agrees; the second would remove the same file; the third is not JSON.
    for (const char* text : {"{\"velmora_delivery\": 1, \"moves\": [{\"from\": \"../outside.txt\", "
                             "\"to\": \"x\", \"size\": \"18\"}], \"removals\": []}",
                             "{\"velmora_delivery\": 1, \"moves\": [], \"removals\": "
                             "[\"../outside.txt\"]}",
                             "garbage"}) {
        SCOPED_TRACE(text);
        write(out / DELIVERY_JOURNAL_NAME, text);
        EXPECT_EQ(recover_delivery(out), Recovery::rolled_back);
        EXPECT_EQ(read_file(dir / "outside.txt"), "not the delivery's");
        EXPECT_FALSE(fs::exists(out / DELIVERY_JOURNAL_NAME));
    }
    EXPECT_EQ(recover_delivery(out), Recovery::none);
}

// The temporary copies of a delivery whose process has ended are swept at the next delivery
// into that folder; those of a running one, and anything not named like ours, stay.
TEST(Delivery, LeftoverCopiesOfEndedProcessesAreSweptAtTheNextDelivery) {
    Folders f;
    // Gives a process number that belonged to a real process; waitpid reaps the child, so it does
    // not linger as a zombie that still holds the number.
    const pid_t ended = ::fork();
    if (ended == 0) {
        ::_exit(0);
    }
    ::waitpid(ended, nullptr, 0);
    const std::string gone = std::to_string(ended);
    const std::string running = std::to_string(::getppid()); // the shell or ctest
    // The first three go, even goals.csv and match_002.mp4, which this delivery does not bring.
    // The others stay: one has a living owner, notes.txt is no result name, and x is no process
    // number.
    for (const std::string& name : std::vector<std::string>{
             "highlights.mp4.part-" + gone + "-0", "goals.csv.part-" + gone + "-3",
             "match_002.mp4.part-" + gone + "-1", "highlights.mp4.part-" + running + "-0",
             "notes.txt.part-" + gone + "-0", "highlights.mp4.part-x-0"}) {
        write(f.out / name, "left over");
    }
    f.deliver(false, true);
    EXPECT_EQ(contents(f.out), (std::map<std::string, std::string>{
                                   {"highlights.mp4", "new highlights"},
                                   {"highlights.mp4.part-" + running + "-0", "left over"},
                                   {"notes.txt", "the user's own file"},
                                   {"notes.txt.part-" + gone + "-0", "left over"},
                                   {"highlights.mp4.part-x-0", "left over"}}));
}

} // namespace
} // namespace velmora::pipeline
