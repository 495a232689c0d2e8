// velmora-cli: runs one highlights job headless, with the window's settings as options.
#include "core/model/defaults.h"
#include "core/model/error.h"
#include "core/model/limits.h"
#include "core/model/messages.h"
#include "core/model/stage.h"
#include "core/model/text.h"
#include "core/model/time_format.h"
#include "core/model/time_left.h"
#include "core/model/utf8_path.h"
#include "core/pipeline/choices.h"
#include "core/pipeline/delivery_journal.h"
#include "core/pipeline/job.h"
#include "core/pipeline/job_checks.h"
#include "core/pipeline/user_folders.h"
#include "core/pipeline/workdir.h"
#include "core/tools/cancel.h"
#include "core/tools/locate.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <functional>
#include <iostream>
#include <optional>
#include <string>
#include <thread>
#include <type_traits>

#ifdef _WIN32
#include <io.h>
#define VELMORA_ISATTY _isatty
#define VELMORA_FILENO _fileno
#else
#include <sys/ioctl.h>
#include <unistd.h>
#define VELMORA_ISATTY isatty
#define VELMORA_FILENO fileno
#endif

namespace fs = std::filesystem;
using namespace velmora;

namespace {

// Columns of the terminal on stderr; 80 when it cannot be asked.
int terminal_columns() {
#ifndef _WIN32
    winsize ws{};
    if (::ioctl(STDERR_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0) {
        return ws.ws_col;
    }
#endif
    return 80;
}

// At most `columns` characters of `s` (UTF-8), ended by "…" when cut.
std::string fit_columns(const std::string& s, int columns) {
    std::size_t chars = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (model::utf8_continuation(s[i])) {
            continue;
        }
        if (++chars == static_cast<std::size_t>(std::max(1, columns))) {
            // Only cut when more follows.
            std::size_t rest = i + 1;
            while (rest < s.size() && model::utf8_continuation(s[rest])) {
                ++rest;
            }
            return rest < s.size() ? s.substr(0, i) + "\u2026" : s;
        }
    }
    return s;
}

// The signal that stops the job (SIGINT, SIGTERM, SIGHUP), or SIGPIPE for a reader of our
// output that went away. Set by the handler or a failed write; a watcher thread cancels.
std::atomic<int> g_stop_signal{0};
std::atomic<bool> g_stderr_broken{false};
std::atomic<bool> g_stdout_broken{false};

// Writes `text` whole; a stream whose reader went away (`velmora-cli … | head`) stops the job
// like SIGPIPE would, and is written to no more.
void write_to(FILE* stream, std::atomic<bool>& broken, const std::string& text) {
    if (broken.load()) {
        return;
    }
    errno = 0;
    std::fputs(text.c_str(), stream);
    std::fflush(stream);
    if (!std::ferror(stream)) {
        return;
    }
    const bool reader_gone = errno == EPIPE;
    std::clearerr(stream);
    if (reader_gone) {
        broken.store(true);
#ifdef SIGPIPE
        int none = 0;
        g_stop_signal.compare_exchange_strong(none, SIGPIPE);
#endif
    }
}

void err_text(const std::string& text) {
    write_to(stderr, g_stderr_broken, text);
}

void out_text(const std::string& text) {
    write_to(stdout, g_stdout_broken, text);
}

// Progress on stderr with the stage and the time left: a redrawn bar on a terminal; otherwise
// a line whenever the whole percent or the stage changes, led by "progress N%" for scripts.
class ProgressReporter {
public:
    explicit ProgressReporter(bool tty) : tty_(tty), started_(std::chrono::steady_clock::now()) {}

    void progress(double f) {
        progress_.job_fraction(f);
        show();
    }

    void work(const model::Work& w) {
        progress_.update(elapsed_s(), w);
        show();
    }

    void stage(const model::Stage& s) {
        stage_ = s;
        show();
    }

    void log(const std::string& line) {
        err_text((bar_shown_ ? "\r\033[K" : "") + line + "\n");
        if (bar_shown_) {
            shown_.clear(); // redraw the bar below the line
            show();
        }
        std::fflush(stderr);
    }

    void finish() {
        if (bar_shown_) {
            err_text("\n");
            bar_shown_ = false;
        }
    }

private:
    double elapsed_s() const {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - started_).count();
    }

    // " 42%  Reading the score display  ·  3:12 left"
    std::string status(int pct) const {
        char head[16];
        std::snprintf(head, sizeof head, "%3d%%", pct);
        std::string text = head;
        const auto left = progress_.seconds_left(elapsed_s());
        const std::string line = model::stage_line(stage_, {}, pct < 100 ? left : std::nullopt);
        return line.empty() ? text : text + "  " + line;
    }

    void show() {
        // The share of the job's time, as the window's bar shows it.
        const int pct = static_cast<int>(std::floor(progress_.fraction(elapsed_s()) * 100.0));
        if (tty_) {
            const int filled = pct * BAR_WIDTH / 100;
            const std::string line =
                fit_columns("[" + std::string(filled, '#') + std::string(BAR_WIDTH - filled, '-') +
                                "] " + status(pct),
                            terminal_columns() - 1);
            if (line == shown_) {
                return;
            }
            shown_ = line;
            err_text("\r" + line + "\033[K");
            bar_shown_ = true;
        } else {
            if (pct == printed_pct_ && stage_ == printed_stage_) {
                return;
            }
            printed_pct_ = pct;
            printed_stage_ = stage_;
            // "progress 42%" first, as before stages and estimates were shown.
            err_text("progress " + std::to_string(pct) + "%" + status(pct).substr(4) + "\n");
        }
        std::fflush(stderr);
    }

    static constexpr int BAR_WIDTH = 20;
    bool tty_;
    std::chrono::steady_clock::time_point started_;
    model::JobProgress progress_;
    std::optional<model::Stage> stage_;
    bool bar_shown_ = false;
    std::string shown_;
    int printed_pct_ = -1;
    std::optional<model::Stage> printed_stage_;
};

void print_run_folder(const fs::path& dir) {
    err_text("Run folder: " + to_utf8(dir) + "\n");
}

// SIGINT, SIGTERM and SIGHUP (a closed terminal, a lost SSH session) stop the job like the
// window's close: the flag kills the running ffmpeg. The handler only records the signal; a
// watcher thread does the rest, since cancelling takes a lock.

extern "C" void on_stop_signal(int sig) {
    g_stop_signal.store(sig);
}

class StopSignals {
public:
    explicit StopSignals(tools::CancelFlag& flag)
        : watcher_([this, &flag] {
              while (!done_.load()) {
                  if (g_stop_signal.load() != 0) {
                      flag.cancel();
                      return;
                  }
                  std::this_thread::sleep_for(std::chrono::milliseconds(50));
              }
          }) {
        std::signal(SIGINT, on_stop_signal);
        std::signal(SIGTERM, on_stop_signal);
#ifdef SIGHUP
        std::signal(SIGHUP, on_stop_signal);
#endif
    }
    ~StopSignals() {
        done_.store(true);
        watcher_.join();
        std::signal(SIGINT, SIG_DFL);
        std::signal(SIGTERM, SIG_DFL);
#ifdef SIGHUP
        std::signal(SIGHUP, SIG_DFL);
#endif
    }
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

    int signal() const {
        return g_stop_signal.load();
    }

private:
    std::atomic<bool> done_{false};
    std::thread watcher_;
};

// The command line's options, as parsed.
struct Options {
    std::vector<std::string> inputs;
    std::string output_dir;
    std::string goals = "all";
    double pre_s = model::DEFAULT_PRE_S;
    double post_s = model::DEFAULT_POST_S;
    double fade_s = model::DEFAULT_FADE_S;
    std::string audio = "1";
    std::string intro;
    bool match_cuts = false;
    int fps = model::DEFAULT_ANALYSIS_FPS;
    int scale = model::DEFAULT_SCALE;
    int confirm = model::DEFAULT_CONFIRM_FRAMES;
    bool keep_work = false;
    bool fast = false;
    std::string hwaccel = "none";
    bool any_resolution = false;
    std::string events;
    bool events_any_recording = false;
};

// A number as the user typed it, read by our own strict rules after the parse: CLI11 would
// take "" and " 5" and read 0x10 as sixteen, and answer "7,5" in English.
struct NumberText {
    std::string option;
    std::string text;
    const model::Limit* limit = nullptr;
    bool whole = false;
    std::function<void(double)> store;
};

// An option with its range of model::LIMITS in the help, kept as text until read_numbers.
template <typename T>
void add_limited(CLI::App& app, const std::string& name, T& value, model::Msg help,
                 const model::Limit& limit, std::deque<NumberText>& numbers) {
    CLI::Validator range = CLI::Range(static_cast<T>(limit.low), static_cast<T>(limit.high));
    range.operation([](std::string&) { return std::string(); }); // the help's range only
    numbers.push_back({name, model::number_text(static_cast<double>(value)), &limit,
                       std::is_integral_v<T>, [&value](double v) { value = static_cast<T>(v); }});
    app.add_option(name, numbers.back().text, model::message(help))
        ->type_name(std::is_integral_v<T> ? "INT" : "FLOAT")
        ->capture_default_str()
        ->check(range);
}

// Decimal digits with an optional sign and point ("-5", "7.5", ".5"), or for a whole number
// digits alone; nothing else, whatever the locale.
std::optional<double> strict_number(const std::string& text, bool whole) {
    std::size_t i = 0;
    if (!whole && i < text.size() && text[i] == '-') {
        ++i;
    }
    bool digits = false;
    bool point = false;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c >= '0' && c <= '9') {
            digits = true;
        } else if (c == '.' && !whole && !point) {
            point = true;
        } else {
            return std::nullopt;
        }
    }
    if (!digits) {
        return std::nullopt;
    }
    double v = 0.0;
    const auto r = std::from_chars(text.data(), text.data() + text.size(), v);
    if (r.ec != std::errc() || r.ptr != text.data() + text.size()) {
        return std::nullopt;
    }
    return v;
}

// Reads every number, or says which one cannot be read, in the user's language. Seconds out
// of range are left to the job's check, which names them the same way.
std::optional<std::string> read_numbers(const std::deque<NumberText>& numbers) {
    for (const auto& n : numbers) {
        const auto v = strict_number(n.text, n.whole);
        const std::string shown = n.text.empty() ? "\"\"" : n.text;
        if (v && (!n.whole || n.limit->holds(*v))) {
            n.store(*v);
            continue;
        }
        if (n.whole) {
            return model::message(model::Msg::whole_out_of_range,
                                  {model::message(n.limit->field), n.option,
                                   model::number_text(n.limit->low),
                                   model::number_text(n.limit->high), shown});
        }
        return model::message(model::Msg::value_out_of_range,
                              {model::message(n.limit->field), model::number_text(n.limit->low),
                               model::number_text(n.limit->high), shown});
    }
    return std::nullopt;
}

void declare_options(CLI::App& app, Options& o, std::deque<NumberText>& numbers) {
    using model::Msg;
    const auto& limits = model::LIMITS;
    app.add_option("recording", o.inputs, model::message(Msg::cli_recording))->required();
    app.add_option("-o,--output", o.output_dir, model::message(Msg::cli_output))->required();
    app.add_option("--goals", o.goals, model::message(Msg::cli_goals))
        ->capture_default_str()
        ->check(CLI::IsMember({"all", "home", "away"}, CLI::ignore_case));
    add_limited(app, "--pre", o.pre_s, Msg::cli_pre, limits.pre_s, numbers);
    add_limited(app, "--post", o.post_s, Msg::cli_post, limits.post_s, numbers);
    add_limited(app, "--fade", o.fade_s, Msg::cli_fade, limits.fade_s, numbers);
    app.add_option("--audio", o.audio, model::message(Msg::cli_audio))->capture_default_str();
    app.add_option("--intro", o.intro, model::message(Msg::cli_intro))->check(CLI::ExistingFile);
    app.add_flag("--match-cuts", o.match_cuts, model::message(Msg::cli_match_cuts));
    add_limited(app, "--fps", o.fps, Msg::cli_fps, limits.analysis_fps, numbers);
    add_limited(app, "--scale", o.scale, Msg::cli_scale, limits.scale, numbers);
    add_limited(app, "--confirm", o.confirm, Msg::cli_confirm, limits.confirm_frames, numbers);
    app.add_flag("--fast", o.fast, model::message(Msg::cli_fast));
    app.add_option("--hwaccel", o.hwaccel, model::message(Msg::cli_hwaccel))
        ->capture_default_str()
        ->check(CLI::IsMember({"auto", "none"}, CLI::ignore_case));
    app.add_flag("--keep-work", o.keep_work, model::message(Msg::cli_keep_work));
    auto* events = app.add_option("--events", o.events, model::message(Msg::cli_events))
                       ->check(CLI::ExistingFile);
    app.add_flag("--events-any-recording", o.events_any_recording,
                 model::message(Msg::cli_events_any_recording))
        ->needs(events);
    // Recordings of every size from 640x360 are analysed now; the flag stays for old scripts.
    app.add_flag("--any-resolution", o.any_resolution, model::message(Msg::cli_any_resolution));
}

// The job that the options ask for, named after the local clock.
pipeline::JobParams job_params_from(const Options& o) {
    pipeline::JobParams p;
    p.app_dir = tools::executable_dir().value_or(fs::current_path());
    p.input_video = o.inputs.front();
    p.next_parts.assign(o.inputs.begin() + 1, o.inputs.end());
    p.output_dir = o.output_dir;
    const std::string goal_word = pipeline::lower_utf8(o.goals);
    const auto goals = pipeline::derive_goal_settings(goal_word == "all" ? "" : goal_word);
    p.my_pos = goals.my_pos;
    p.include_opponent_goals = goals.include_opponent_goals;
    p.pre_s = o.pre_s;
    p.post_s = o.post_s;
    p.fade_s = o.fade_s;
    // "1+2" is the window's way of writing a mix; any other text is a token as it stands,
    // which the job's check reads (a digits-only label already was its own token).
    const std::string audio = pipeline::trim(o.audio);
    p.audio_mode = audio.find('+') != std::string::npos ? pipeline::parse_audio_mode(audio) : audio;
    p.intro_video = o.intro;
    p.make_match_cut = o.match_cuts;
    p.analysis_fps = o.fps;
    p.scale = o.scale;
    p.confirm_frames = o.confirm;
    p.fast_analysis = o.fast;
    p.hwaccel = pipeline::lower_utf8(o.hwaccel) == "auto";
    p.session_id = pipeline::local_timestamp();
    p.export_only_highlights = !o.keep_work;
    p.analysis_cache = pipeline::analyses_folder();
    p.deliveries_registry = pipeline::deliveries_folder();
    if (!o.events.empty()) {
        p.events_file = from_utf8(o.events);
        p.events_any_recording = o.events_any_recording;
    }
    return p;
}

// Reads the command line into `opt`; an exit code when the program ends here (help, version,
// an option that cannot work).
std::optional<int> parse_command_line(int argc, char** argv, Options& opt) {
    CLI::App app{model::message(model::Msg::cli_about)};
    app.set_help_flag("-h,--help", model::message(model::Msg::cli_help));
    app.set_version_flag("--version", "velmora-cli 0.1.0", model::message(model::Msg::cli_version));
    std::deque<NumberText> numbers;
    declare_options(app, opt, numbers);
    // CLI11's own texts stay English; the hint after them is ours.
    app.failure_message([](const CLI::App*, const CLI::Error& e) {
        return std::string(e.what()) + "\n" + model::message(model::Msg::cli_see_help) + "\n";
    });

    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForVersion& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        app.exit(e);
        return 2;
    }
    const auto refuse_option = [](const std::string& why) {
        std::fprintf(stderr, "ERROR: %s\n", why.c_str());
        return 2;
    };
    if (const auto why = read_numbers(numbers)) {
        return refuse_option(*why);
    }
    if (pipeline::trim(opt.output_dir).empty()) {
        return refuse_option(model::message(model::Msg::output_empty));
    }
    // With goals from a file nothing is analysed: a setting of the analysis would be ignored.
    if (!opt.events.empty()) {
        for (const char* analysis_option : {"--fps", "--scale", "--confirm", "--fast"}) {
            if (app.count(analysis_option) > 0) {
                return refuse_option(
                    model::message(model::Msg::events_excludes_analysis, {analysis_option}));
            }
        }
    }
    return std::nullopt;
}

// Exit code 1 with its message when a recording is missing, a folder or no plain file.
std::optional<int> refuse_unusable_inputs(const std::vector<std::string>& inputs) {
    for (const auto& input : inputs) {
        std::error_code ec;
        const auto status = fs::status(from_utf8(input), ec);
        if (!fs::exists(status)) {
            std::fprintf(stderr, "ERROR: %s\n",
                         model::message(model::Msg::recording_not_found, {input}).c_str());
            return 1;
        }
        if (fs::is_directory(status)) {
            std::fprintf(stderr, "ERROR: %s\n",
                         model::message(model::Msg::recording_is_folder, {input}).c_str());
            return 1;
        }
        if (!fs::is_regular_file(status)) {
            std::fprintf(stderr, "ERROR: %s\n",
                         model::message(model::Msg::not_regular_file, {input}).c_str());
            return 1;
        }
    }
    return std::nullopt;
}

// Runs the job in `run_dir` with progress on stderr, a stop signal cancelling it; on a
// failure or a stop, what becomes of the run folder and the exit code.
std::optional<int> run_job(pipeline::JobParams& params, const fs::path& run_dir, bool keep_work,
                           pipeline::JobResult& result) {
    params.run_dir = run_dir;
    tools::CancelFlag cancel;
    params.cancel = &cancel;
    ProgressReporter reporter(VELMORA_ISATTY(VELMORA_FILENO(stderr)) != 0);
    {
        const StopSignals stop(cancel);
        const auto stopped = [&](const std::string& why) {
            reporter.finish();
            err_text(why + "\n");
            if (keep_work) {
                print_run_folder(run_dir);
            } else {
                std::error_code ec;
                fs::remove_all(run_dir, ec);
            }
            const int sig = stop.signal();
            return sig != 0 ? 128 + sig : 1;
        };
        try {
            params.on_stage = [&](const model::Stage& st) { reporter.stage(st); };
            params.on_work = [&](const model::Work& w) { reporter.work(w); };
            result = pipeline::export_all(
                params, [&](const std::string& line) { reporter.log(line); },
                [&](double f) { reporter.progress(f); });
        } catch (const tools::Cancelled& e) {
            return stopped(e.what());
        } catch (const std::exception& e) {
            if (stop.signal() != 0) {
                // Ctrl+C reaches ffmpeg too, which may die before the flag is set.
                return stopped(tools::Cancelled().what());
            }
            reporter.finish();
            err_text(std::string("ERROR: ") + e.what() + "\n");
            std::error_code ec;
            const auto* full = dynamic_cast<const DiskFull*>(&e);
            if (full != nullptr && full->folder() == run_dir && !keep_work) {
                fs::remove_all(run_dir, ec); // it holds nothing delivered, and fills the disk
            } else if (dynamic_cast<const StartRefused*>(&e) != nullptr ||
                       (fs::is_empty(run_dir, ec) && !ec)) {
                fs::remove_all(run_dir, ec); // refused before any work: nothing to look at
            } else {
                print_run_folder(run_dir);
            }
            return 1;
        }
    }
    reporter.finish();
    params.cancel = nullptr; // the flag ends here
    return std::nullopt;
}

// The delivered files on stdout, one a line (or why there are none), the rest on stderr;
// the exit code of a finished job.
int report_result(const pipeline::JobResult& result) {
    // A goal found and wanted but without a clip is part of the outcome, not only of the log.
    for (const auto& n : result.goals_not_cut) {
        err_text(n.why + "\n");
    }
    if (result.delivered.empty()) {
        using model::Msg;
        const Msg why = [&result] {
            if (result.goals_found == 0) {
                return Msg::nothing_delivered_no_goals;
            }
            if (result.goals_wanted == 0) {
                return result.goals_left_out > 0 ? Msg::nothing_delivered_none_cut
                                                 : Msg::nothing_delivered_no_team_goals;
            }
            return Msg::nothing_delivered_no_clip;
        }();
        out_text(model::message(why) + "\n");
    }
    for (const auto& f : result.delivered) {
        out_text(to_utf8(f) + "\n");
    }
    // The warnings were logged as they came: once is enough.
    if (result.run_dir_kept) {
        print_run_folder(result.run_dir);
    }
#ifdef SIGPIPE
    if (g_stdout_broken.load()) {
        return 128 + SIGPIPE; // the list of delivered files did not reach its reader
    }
#endif
    return 0;
}

} // namespace

int main(int argc, char** argv) {
#ifdef SIGPIPE
    // A reader that goes away is seen as a failed write, never as a silent death.
    std::signal(SIGPIPE, SIG_IGN);
#endif
    // Chosen before the options are declared: their help is in the same language.
    model::set_message_lang(model::lang_from_environment());
    Options opt;
    if (const auto exit_code = parse_command_line(argc, argv, opt)) {
        return *exit_code;
    }

    // A delivery that a kill cut short is finished before any job looks at its folder.
    for (const auto& line : pipeline::recover_noted_deliveries(pipeline::deliveries_folder())) {
        err_text(line + "\n");
    }
    if (const auto exit_code = refuse_unusable_inputs(opt.inputs)) {
        return *exit_code;
    }

    pipeline::JobParams params = job_params_from(opt);
    try {
        pipeline::check_job_values(params);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "ERROR: %s\n", e.what());
        return 2;
    }
    // The run folder is made here so that it can be named after any failure.
    fs::path run_dir;
    try {
        run_dir = pipeline::make_session_workdir(params.session_id);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "ERROR: %s\n", e.what());
        return 1;
    }

    pipeline::JobResult result;
    if (const auto exit_code = run_job(params, run_dir, opt.keep_work, result)) {
        return *exit_code;
    }
    return report_result(result);
}
