#include "core/pipeline/job.h"

#include "core/export/clip_cut.h"
#include "core/export/intro.h"
#include "core/export/join.h"
#include "core/hud/analyser.h"
#include "core/model/error.h"
#include "core/model/events.h"
#include "core/model/hud_rect.h"
#include "core/model/messages.h"
#include "core/model/step_plan.h"
#include "core/model/text.h"
#include "core/model/time_format.h"
#include "core/model/utf8_path.h"
#include "core/pipeline/analysis_cache.h"
#include "core/pipeline/audio_check.h"
#include "core/pipeline/delivery.h"
#include "core/pipeline/events_file.h"
#include "core/pipeline/events_reader.h"
#include "core/pipeline/highlights_index.h"
#include "core/pipeline/hud_pass.h"
#include "core/pipeline/job_checks.h"
#include "core/pipeline/match_spans.h"
#include "core/pipeline/part_order.h"
#include "core/pipeline/session.h"
#include "core/pipeline/session_picture.h"
#include "core/pipeline/workdir.h"
#include "core/tools/atomic_file.h"
#include "core/tools/cancel.h"
#include "core/tools/ffmpeg_runner.h"
#include "core/tools/locate.h"
#include "core/tools/probe.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <deque>
#include <fstream>
#include <future>
#include <map>
#include <random>

#include <opencv2/imgcodecs.hpp>

namespace velmora::pipeline {

namespace fs = std::filesystem;
using model::Event;
using model::GoalEvent;

namespace {

constexpr std::uintmax_t MIN_CLIP_BYTES = 1024;

// The outermost folder of `dir` that does not exist yet, if any.
std::optional<fs::path> first_missing_folder(const fs::path& dir) {
    std::error_code ec;
    std::optional<fs::path> missing;
    for (fs::path at = fs::absolute(dir, ec).lexically_normal(); !ec && !at.empty();
         at = at.parent_path()) {
        if (fs::exists(at, ec) || ec) {
            break;
        }
        missing = at;
        if (at == at.parent_path()) {
            break;
        }
    }
    return missing;
}

// Whether `dir` holds folders alone, none with a file.
bool holds_no_file(const fs::path& dir) {
    std::error_code ec;
    for (fs::recursive_directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        if (!it->is_directory(ec)) {
            return false;
        }
    }
    return !ec;
}
// Goal clips are cut two at a time: a cut's seek and decode leave a core idle that the next
// cut's encode can use. For the time left, a second of such a clip is half a second of a
// lone cut's.
constexpr std::size_t CUTS_AT_ONCE = 2;

// The job's own bar is its work in seconds, each kind at its usual pace (the caller's estimate
// of the time left knows this job's pace). It stops short of full until delivery is done, so
// that a job whose delivery fails does not show a full bar.
constexpr double BEFORE_DELIVERY = 0.999;

std::string padded(int n, int width) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%0*d", width, n);
    return buf;
}

// A clip under 1 KiB holds no picture: warn and tell the caller to drop it. A failing size
// check counts the clip as good.
bool clip_too_small(const fs::path& clip, const LogFn& log) {
    std::error_code ec;
    if (!fs::exists(clip, ec) || ec) {
        return false;
    }
    const auto size = fs::file_size(clip, ec);
    if (ec || size >= MIN_CLIP_BYTES) {
        return false;
    }
    log("WARN: Clip 0KB/leer \u2192 \u00fcberspringe: " + to_utf8(clip));
    return true;
}

void remove_quietly(const fs::path& p) {
    std::error_code ec;
    fs::remove(p, ec);
}

void remove_tree_quietly(const fs::path& p) {
    std::error_code ec;
    fs::remove_all(p, ec);
}

// A goal clip to cut.
struct PlannedClip {
    GoalEvent goal;
    model::ScorePair score;
    int number; // counts goals without a clip too
    Span window;
    fs::path out;
};

// The job's work in seconds of media, for an estimate of the time left: what it plans (a
// forecast while the analysis has not found every goal yet), and what it has done.
struct WorkLedger {
    model::Work work;
    std::function<void(const model::Work&)> sink;
    ProgressFn on_fraction; // the work done as a share of all, at each kind's usual pace

    static std::size_t at(model::WorkKind kind) { return static_cast<std::size_t>(kind); }
    void tell() const {
        if (sink) {
            sink(work);
        }
        if (on_fraction) {
            on_fraction(std::min(model::TimeLeft::work_fraction(work), BEFORE_DELIVERY));
        }
    }
    void plan(model::WorkKind kind, double seconds) { work.planned[at(kind)] = seconds; }
    void begin(model::WorkKind kind) {
        work.current = kind;
        tell();
    }
    void add_done(model::WorkKind kind, double seconds) {
        work.current = kind;
        work.done[at(kind)] += seconds;
        tell();
    }
    double done(model::WorkKind kind) const { return work.done[at(kind)]; }

    // Runs `action` as `seconds` of `kind`, its progress counted as done; whatever it leaves
    // undone (it failed, or reported less) counts as done once it ends.
    void run(model::WorkKind kind, double seconds,
             const std::function<void(const ProgressFn&)>& action, const ProgressFn& on) {
        begin(kind);
        double counted = 0.0;
        const auto rest = [&] {
            if (counted < 1.0) {
                work.done[at(kind)] += (1.0 - counted) * seconds;
                counted = 1.0;
            }
        };
        try {
            action([&](double f) {
                const double c = std::isfinite(f) ? std::clamp(f, 0.0, 1.0) : 0.0;
                if (c > counted) {
                    work.done[at(kind)] += (c - counted) * seconds;
                    counted = c;
                    tell();
                }
                if (on) {
                    on(f);
                }
            });
        } catch (...) {
            rest();
            throw;
        }
        rest();
        tell();
    }
};

struct Job {
    Job(const JobParams& params, const LogFn& log_fn, const ProgressFn& prog_fn,
        const StageFn& stage_fn)
        : p(params), log(log_fn), prog(prog_fn), stage(stage_fn) {
        ledger.on_fraction = [this](double f) { progress(f); };
    }

    const JobParams& p;
    const LogFn& log;
    const ProgressFn& prog;
    const StageFn& stage;

    fs::path run_dir;
    fs::path output_dir;
    // The outermost folder of the output folder's path that the job made: a start refused
    // after making it takes it away again, as long as nothing was put in it.
    std::optional<fs::path> made_output;
    fs::path ffmpeg;
    fs::path ffprobe;
    std::vector<fs::path> files; // the recording's, in order
    // The files as they were when the job looked for a stored analysis: what it stores
    // under, and only if they are still so once the analysis is done.
    std::optional<std::vector<RecordingFingerprint>> fingerprints;
    std::string ffmpeg_version;             // of the key of a stored analysis
    std::optional<EventsFile> given_events; // read from p.events_file at the start
    std::vector<RecordedFile> recorded;     // the recording's files, as the events file names them
    // The recording read whole beside the analysis, for the key it is stored under; stopped
    // and waited for when the job ends another way.
    struct ContentHashes {
        std::atomic<bool> stop{false};
        std::future<std::vector<RecordingFingerprint>> hashed;
        ~ContentHashes() {
            stop = true;
            if (hashed.valid()) {
                hashed.wait();
            }
        }
    } content_hashes;
    Session session;
    double duration = 0.0;
    std::vector<int> positions;
    std::string audio_token;
    std::vector<Event> events;
    std::vector<GoalEvent> goals;
    MatchSpans spans;
    std::vector<fs::path> goal_clips;
    std::map<int, std::vector<fs::path>> clips_by_match;
    // Seconds of each kept goal clip, beside the lists above: what the joins will write.
    std::vector<IndexedGoal> indexed; // the goals of the highlights, in their order
    std::vector<double> goal_lengths;
    std::map<int, std::vector<double>> lengths_by_match;
    std::vector<MatchSegment> segments;
    std::vector<fs::path> match_cut_files; // each match whole, joined into one at the end
    std::vector<PlannedClip> clip_plan;
    WorkLedger ledger;
    std::array<double, model::WORK_KINDS> joins_work{}; // seconds of the joins' steps by kind
    int goals_seen = 0; // by the analysis so far, of the teams the job cuts
    double intro_seconds = 0.0;
    double reached = 0.0;
    JobResult result;

    // The bar never goes back.
    void progress(double f) {
        if (f < reached) {
            return;
        }
        reached = f;
        prog(f);
    }

    void begin(model::StageKind kind, int n = 0, int of = 0) { stage(model::Stage{kind, n, of}); }

    std::optional<fs::path> usable_intro() const {
        const std::string intro = trim(p.intro_video);
        if (intro.empty()) {
            return std::nullopt;
        }
        const fs::path path = from_utf8(intro);
        std::error_code ec;
        return fs::exists(path, ec) ? std::optional<fs::path>(path) : std::nullopt;
    }

    // An intro that is no video would fail only after the analysis and every cut.
    void check_intro() {
        const auto intro = usable_intro();
        if (!intro) {
            return;
        }
        const RecordingFacts facts = probe_recording(ffprobe, *intro);
        if (!facts.video.known || facts.video.w <= 0 || facts.video.h <= 0) {
            throw Error(model::message(model::Msg::intro_not_video, {to_utf8(*intro)}));
        }
        intro_seconds = facts.duration.value_or(0.0);
    }

    void cut(double start, double end, const fs::path& out,
             const std::vector<double>& key_frames_at = {}, const ProgressFn& on_progress = {}) {
        exporter::cut_clip(ffmpeg, session.input, start, end, out, audio_token, positions,
                           key_frames_at, on_progress);
    }

    // Delivery renames over and removes files of the output folder: neither the recording
    // nor the intro may be one of them.
    void refuse_inputs_among_outputs() const {
        const auto targets = delivery_targets_in(output_dir, p.make_match_cut);
        const auto among = [&targets](const fs::path& input) {
            return std::any_of(targets.begin(), targets.end(), [&input](const fs::path& t) {
                std::error_code ec;
                return fs::equivalent(input, t, ec) && !ec;
            });
        };
        for (const auto& file : files) {
            if (among(file)) {
                throw Error(model::message(model::Msg::recording_is_output, {to_utf8(file)}));
            }
        }
        if (const auto intro = usable_intro(); intro && among(*intro)) {
            throw Error(model::message(model::Msg::intro_is_output, {to_utf8(*intro)}));
        }
    }

    // A folder that exists but takes no file (read-only, a system folder) is found now, not
    // after the last cut.
    void check_output_takes_files() const {
        const fs::path probe = output_dir / from_utf8("_velmora_write_check_" +
                                                      std::to_string(std::random_device{}()));
        errno = 0;
        bool written = false;
        {
            std::ofstream out(probe, std::ios::binary);
            written = out.put('x') && out.flush();
        }
        const int error = errno;
        std::error_code ec;
        fs::remove(probe, ec);
        if (!written) {
            throw Error(model::message(model::Msg::output_cannot_write,
                                       {p.output_dir, std::strerror(error != 0 ? error : EACCES)}),
                        ErrorKind::output_folder);
        }
    }

    void run() {
        job_plan().run({}, 0.0, 1.0, stage, log); // the ledger moves the bar
        progress(1.0);
    }

    // What every job does before its long work: the values, the output folder, the tools and
    // the recording are checked, so a user who would wait an hour learns of a fault at once.
    void prepare() {
        check_job_values(p);
        files = recording_files(p);
        refuse_irregular_files(files);
        if (const auto intro = usable_intro()) {
            refuse_irregular_files({*intro});
        }
        refuse_repeated_files(files);
        output_dir = from_utf8(p.output_dir);
        made_output = first_missing_folder(output_dir);
        try {
            fs::create_directories(output_dir);
        } catch (const fs::filesystem_error& e) {
            throw Error(
                model::message(model::Msg::output_not_writable, {p.output_dir, e.code().message()}),
                ErrorKind::output_folder);
        }
        check_output_takes_files();
        refuse_inputs_among_outputs();
        run_dir = p.run_dir ? *p.run_dir : make_session_workdir(p.session_id);
        result.run_dir = run_dir;

        const auto ff = tools::resolve_ffmpeg(p.app_dir);
        const auto fp = tools::resolve_ffprobe(p.app_dir);
        if (!ff) {
            throw Error("ffmpeg.exe nicht gefunden (neben der App oder im PATH).",
                        ErrorKind::tool_missing);
        }
        if (!fp) {
            throw Error("ffprobe.exe nicht gefunden (kommt mit ffmpeg).", ErrorKind::tool_missing);
        }
        ffmpeg = *ff;
        ffprobe = *fp;
        log("Step 0");
        begin(model::StageKind::checking_recording);
        session = open_session(ffprobe, files, run_dir);
        result.parts = session.parts;
        for (const auto& warning : session.warnings) {
            log(warning);
        }
        check_intro();
        recorded = recorded_files();
        if (p.events_file) {
            check_events_file();
        }
        const RecordingFacts& facts = session.facts;
        duration = facts.duration && *facts.duration > 0.0 ? *facts.duration : 0.0;
        for (const auto& s : facts.audio) {
            positions.push_back(s.index);
        }
    }

    std::vector<RecordedFile> recorded_files() const {
        std::vector<RecordedFile> out;
        for (std::size_t k = 0; k < files.size() && k < session.parts.size(); ++k) {
            RecordedFile f{to_utf8(files[k].filename()), session.parts[k].duration, 0, {}};
            try {
                const auto fp = fingerprint_of(files[k]);
                char hex[17];
                std::snprintf(hex, sizeof hex, "%016llx",
                              static_cast<unsigned long long>(fp.sample_hash));
                f.size = fp.size;
                f.sample_hash = hex;
            } catch (const Error&) {
                return {}; // unreadable: the analysis names it; the file says nothing of it
            }
            out.push_back(std::move(f));
        }
        return out;
    }

    // An events file of another recording would cut clips where it has no goals.
    void check_events_file() {
        given_events = read_events_file(*p.events_file);
        if (p.events_any_recording) {
            return;
        }
        if (const auto why = events_recording_mismatch(given_events->meta, recorded)) {
            throw Error(*why, ErrorKind::bad_recording);
        }
    }

    // The whole job after its checks. The joins are planned once the clips are cut, by the
    // seconds each will write.
    model::StepPlan job_plan() {
        model::StepPlan plan;
        // Goals handed in (a review, Export again, an events file) need no analysis.
        const bool goals_given = p.analysis.has_value() || p.events_file.has_value();
        plan.add(0.0, [this, goals_given](const ProgressFn& on) {
            find_goals(on);
            write_events_json(run_dir, meta(), events, goals);
            if (!goals_given) {
                check_part_order();
            }
        });
        if (p.analysis_only) {
            plan.add(0.0, [this](const ProgressFn&) { finish_after_analysis(); });
            return plan;
        }
        plan.add(0.0, [this](const ProgressFn& on) {
            check_goals_to_cut();
            log("Step 3");
            fs::create_directories(run_dir / "clips");
            fs::create_directories(run_dir / "hud_events");
            audio_token = check_audio_mode(p.audio_mode, positions);
            spans = compute_match_spans(events, duration);
            if (!spans.empty()) {
                assign_goals_to_matches(goals, spans);
            }
            plan_goal_clips();
            if (p.make_match_cut) {
                segments = match_segments(events);
            }
            plan_cutting_work();
            cut_hud_event_clips(on);
        });
        plan.add(0.0, [this](const ProgressFn& on) {
            cut_goal_clips(on);
            result.goals_cut = static_cast<int>(goal_clips.size());
        });
        plan.add(0.0, [this](const ProgressFn& on) { joins_plan().run(on, 0.0, 1.0, stage, log); });
        plan.add(0.0, [this](const ProgressFn&) {
            if (goal_clips.empty() && !usable_intro()) {
                leave_run_dir(); // nothing to deliver
                return;
            }
            begin(model::StageKind::delivering);
            deliver(p.make_match_cut && !goal_clips.empty());
        });
        return plan;
    }

    // The files made of the goal clips, in the order they are written: per-match highlights,
    // the main highlights, the intro in front, the chapters and the goal list, then each
    // match's two halves and their join, and the join of all matches. Each weighs the seconds
    // it writes.
    model::StepPlan joins_plan() {
        joins_work = {};
        model::StepPlan plan = joins_steps();
        for (const auto kind :
             {model::WorkKind::encode, model::WorkKind::join, model::WorkKind::copy}) {
            ledger.plan(kind, ledger.done(kind) + joins_work[WorkLedger::at(kind)]);
        }
        ledger.tell();
        return plan;
    }

    // A step of the joins that is `seconds` of `kind` of work.
    std::function<void(const ProgressFn&)> as_work(model::WorkKind kind, double seconds,
                                                   std::function<void(const ProgressFn&)> action) {
        joins_work[WorkLedger::at(kind)] += seconds;
        return [this, kind, seconds, action = std::move(action)](const ProgressFn& on) {
            ledger.run(kind, seconds, action, on);
        };
    }

    void add_work(model::StepPlan& plan, model::WorkKind kind, model::PlanStep step) {
        step.action = as_work(kind, step.weight, std::move(step.action));
        plan.add(std::move(step));
    }

    model::StepPlan joins_steps() {
        model::StepPlan plan;
        if (goal_clips.empty()) {
            plan.add_log_line("Step 4");
            plan_intro_alone(plan);
            return plan;
        }
        if (p.make_match_cut) {
            plan_match_highlights(plan);
        }
        plan_main_highlights(plan);
        plan.add(0.0, [this](const ProgressFn&) { write_highlights_index(); });
        if (p.make_match_cut) {
            plan_match_cuts(plan);
        }
        return plan;
    }

    AnalysisSettings analysis_settings() const {
        const auto corner = model::hud_source_rect(session.facts.video.h);
        return {p.my_pos,
                p.analysis_fps,
                p.scale,
                p.confirm_frames,
                true, // the analysis always looks for both teams' goals
                corner == model::HUD_CROP_ABS_1080P
                    ? std::string()
                    : std::to_string(corner.w) + "x" + std::to_string(corner.h),
                p.fast_analysis,
                ffmpeg_version,
                tools::detail::hud_crop_filter(p.analysis_fps, p.scale, recording_height()),
                p.hwaccel};
    }

    int recording_height() const {
        return session.facts.video.h > 0 ? session.facts.video.h : model::HUD_REFERENCE_HEIGHT;
    }

    // Goals the job need not look for: from an events file of an earlier run, given by the
    // caller (a review), or stored by a job on the same recording with the same settings.
    std::optional<StoredAnalysis> known_analysis() {
        if (p.events_file) {
            auto read = given_events ? std::move(*given_events) : read_events_file(*p.events_file);
            log(model::message(model::Msg::goals_from_file, {to_utf8(p.events_file->filename()),
                                                             std::to_string(read.goals.size())}));
            return StoredAnalysis{std::move(read.events), std::move(read.goals)};
        }
        if (p.analysis) {
            return p.analysis;
        }
        if (!p.analysis_cache) {
            return std::nullopt;
        }
        try {
            fingerprints = fingerprints_of(files);
        } catch (const Error&) {
            return std::nullopt; // the store never fails a job: the analysis names the file
        }
        ffmpeg_version = tools::ffmpeg_version(ffmpeg);
        std::vector<RecordingFingerprint> hashed;
        auto stored =
            AnalysisCache(*p.analysis_cache)
                .find(files, *fingerprints, session.facts.video, analysis_settings(), &hashed);
        if (!hashed.empty()) {
            fingerprints = std::move(hashed);
        }
        if (!stored) {
            // Read whole while the analysis runs: the disk is rarely what the decode waits on.
            content_hashes.hashed =
                std::async(std::launch::async,
                           [files = files, fps = *fingerprints, stop = &content_hashes.stop] {
                               return with_content_hashes(files, fps, stop);
                           });
        }
        if (stored) {
            log(model::message(
                model::Msg::analysis_reused,
                {to_utf8(files.front().filename()), std::to_string(stored->goals.size())}));
        }
        return stored;
    }

    void find_goals(const ProgressFn& on_progress) {
        if (auto known = known_analysis()) {
            events = std::move(known->events);
            goals = std::move(known->goals);
        } else {
            ledger.plan(model::WorkKind::decode, duration);
            forecast_cutting_work(0.0);
            analyse_recording(session.facts, on_progress);
        }
    }

    // Parts out of order show a score that changes across a join with no goal: stop before
    // anything is cut, naming the join. Goals the user gave are cut as given.
    void check_part_order() const {
        if (session.parts.size() < 2) {
            return;
        }
        const int width = model::HUD_CROP_ABS_1080P.w * p.scale;
        const CornerAt corner = [this, width](double t) {
            const auto png = tools::hud_snapshot_png(ffmpeg, session.input, t, width);
            if (!png) {
                return cv::Mat();
            }
            const std::vector<uchar> bytes(png->begin(), png->end());
            return cv::imdecode(bytes, cv::IMREAD_GRAYSCALE);
        };
        const auto join = find_out_of_order_join(session.parts, events, goals, corner);
        if (join) {
            const auto& before = session.parts[join->part - 1];
            const auto& after = session.parts[join->part];
            throw Error(model::message(model::Msg::parts_out_of_order,
                                       {after.path, before.path, model::fmt_time(after.offset)}),
                        ErrorKind::bad_recording);
        }
    }

    // The seconds of the work after the analysis: the run folder's display clips, the goal
    // clips and the whole matches to cut, then the joins of the clips and of the matches.
    void plan_work_after_analysis(double display_clips_s, double goal_clips_s, double goal_clips,
                                  double matches_s) {
        const double intro = usable_intro() ? intro_seconds + goal_clips_s : 0.0;
        const double per_match = p.make_match_cut ? goal_clips_s : 0.0;
        ledger.plan(model::WorkKind::clip,
                    display_clips_s + at_once_share(goal_clips) * goal_clips_s);
        ledger.plan(model::WorkKind::encode, matches_s);
        ledger.plan(model::WorkKind::join, goal_clips_s + per_match + intro);
        ledger.plan(model::WorkKind::copy, 2.0 * matches_s); // each match, then all of them
    }

    // While the analysis runs: the goals found so far, and as many more in the rest of the
    // recording as their pace so far promises (a usual pace while there is little to go on).
    void forecast_cutting_work(double decoded_s) {
        constexpr double USUAL_GOALS = 1.0;
        constexpr double IN_MINUTES = 2.0;
        constexpr double MATCH_SHARE = 0.85; // of a session, the rest menus and breaks
        const double minutes_left = std::max(0.0, duration - decoded_s) / 60.0;
        const double pace = (goals_seen + USUAL_GOALS) / (decoded_s / 60.0 + IN_MINUTES);
        const double goals_expected = goals_seen + pace * minutes_left;
        plan_work_after_analysis(0.0, goals_expected * (p.pre_s + p.post_s), goals_expected,
                                 p.make_match_cut ? MATCH_SHARE * duration : 0.0);
    }

    // The share of a cut's time that a clip's second takes when `clips` are cut.
    static double at_once_share(double clips) {
        return 1.0 / std::clamp(clips, 1.0, static_cast<double>(CUTS_AT_ONCE));
    }

    void plan_cutting_work() {
        double display_s = 0.0;
        if (!p.export_only_highlights) {
            for (const Event* e : display_events()) {
                const Span w = display_clip_window(*e);
                display_s += w.t1 - w.t0;
            }
        }
        double clips_s = 0.0;
        for (const auto& c : clip_plan) {
            clips_s += c.window.t1 - c.window.t0;
        }
        double matches_s = 0.0;
        for (const auto& s : segments) {
            matches_s += s.first_half_s() + s.second_half_s();
        }
        plan_work_after_analysis(display_s, clips_s, static_cast<double>(clip_plan.size()),
                                 matches_s);
        ledger.tell();
    }

    // Reads the score display in one pass (ffmpeg crops, the analyser looks on), and stores
    // the analysis for the next job.
    void analyse_recording(const RecordingFacts& facts, const ProgressFn& on_progress) {
        log("Step 1");
        begin(model::StageKind::reading_score_display);
        tools::HudCropPass pass;
        pass.analysis_fps = p.analysis_fps;
        pass.scale = p.scale;
        pass.recording_height = recording_height();
        pass.recording_fps = facts.video.fps;
        pass.fast = p.fast_analysis;
        pass.hwaccel = p.hwaccel;
        if (!p.export_only_highlights) {
            pass.keep_crop = run_dir / "_hud_crop.mp4"; // for whoever inspects the run folder
        }
        log("HUD");
        log("Step 2");
        double reported = 0.0; // a decode done again does not move the bar back
        const auto progress = [&](double f) {
            reported = std::max(reported, f);
            on_progress(reported);
        };
        std::optional<Analysed> analysed;
        if (pass.hwaccel) {
            try {
                analysed = read_score_display(facts, pass, progress);
            } catch (const tools::Cancelled&) {
                throw;
            } catch (const Error& e) {
                // A graphics card's decoder that fails (a driver, a codec it lacks) costs the
                // time of its attempt, never the job.
                log(model::message(model::Msg::hwaccel_failed,
                                   {recording_names(), last_line(e.what())}));
                pass.hwaccel = false;
            }
        }
        if (!analysed) {
            analysed = read_score_display(facts, pass, progress);
        }
        events = std::move(analysed->result.events);
        goals = std::move(analysed->result.goals);
        // Stored before anything else can stop the job: a cancel from now on, while cutting,
        // leaves the next job this analysis. A cancel during it threw above, so a part of one
        // is never stored.
        if (p.analysis_cache && fingerprints && analysed->verdict.storable) {
            try {
                if (content_hashes.hashed.valid()) {
                    while (content_hashes.hashed.wait_for(std::chrono::milliseconds(100)) !=
                           std::future_status::ready) {
                        if (p.cancel != nullptr) {
                            p.cancel->throw_if_cancelled();
                        }
                    }
                    fingerprints = content_hashes.hashed.get();
                }
                // Under the choice asked for: a decoder that failed here fails again next time.
                AnalysisCache(*p.analysis_cache)
                    .store(files, *fingerprints, facts.video, analysis_settings(), {events, goals});
            } catch (const tools::Cancelled&) {
                throw;
            } catch (const Error&) {
                // A file that could not be read whole is not stored; the job has its analysis.
            }
        }
        if (analysed->verdict.warning) {
            log(*analysed->verdict.warning);
        }
    }

    struct Analysed {
        hud::HudAnalysis result;
        DecodedVerdict verdict;
    };

    // One decode of the recording with the analyser looking on, checked for frames missing.
    Analysed read_score_display(const RecordingFacts& facts, const tools::HudCropPass& pass,
                                const ProgressFn& on_progress) {
        goals_seen = 0;
        const auto frames =
            open_hud_pass(ffmpeg, session.input, pass, facts.duration.value_or(0.0));
        hud::HudAnalysisParams ap;
        ap.my_pos = p.my_pos;
        ap.analysis_fps = p.analysis_fps;
        ap.confirm_frames = p.confirm_frames;
        // Both teams' goals, whichever are cut: the scores count them all.
        ap.include_opponent_goals = true;
        ap.on_log = log;
        ap.on_event = [this](const model::Event& e) {
            if (e.type == model::event_type::GOAL ||
                (p.include_opponent_goals && e.type == model::event_type::GOAL_OPP)) {
                ++goals_seen;
            }
        };
        ap.on_prog = [this, on_progress](double f) {
            const double decoded = std::clamp(f, 0.0, 1.0) * duration;
            ledger.work.done[WorkLedger::at(model::WorkKind::decode)] = decoded;
            forecast_cutting_work(decoded);
            ledger.begin(model::WorkKind::decode);
            on_progress(f);
        };
        Analysed out{hud::analyze_hud_frames(*frames, ap), {}};
        // An ffmpeg that ends early with status 0 leaves an analysis of part of the recording
        // or of none; it fails here, before anything can store it.
        const double decoded = static_cast<double>(out.result.frames) / p.analysis_fps;
        out.verdict = check_decoded(
            facts.duration, decoded, [this, &facts] { return readable_seconds(facts); },
            recording_names());
        return out;
    }

    static std::string last_line(const std::string& text) {
        const std::string t = model::trim(text);
        const auto nl = t.find_last_of('\n');
        return nl == std::string::npos ? t : model::trim(t.substr(nl + 1));
    }

    // The seconds of video the input really holds, by its packets: a demux reads a long
    // session in a fraction of its decode, and is asked only when frames fell short.
    std::optional<double> readable_seconds(const RecordingFacts& facts) const {
        constexpr tools::ChildLimits DEMUX_LIMITS{std::chrono::seconds(0),
                                                  std::chrono::minutes(10)};
        if (!(facts.video.fps > 0.0)) {
            return std::nullopt;
        }
        const auto packets =
            tools::ffprobe_readable_video_packets(ffprobe, session.input, DEMUX_LIMITS);
        if (!packets) {
            return std::nullopt;
        }
        return static_cast<double>(*packets) / facts.video.fps;
    }

    // The recording's files as the user named them, for messages.
    std::string recording_names() const {
        std::string names;
        for (const auto& f : files) {
            names += (names.empty() ? "" : ", ") + to_utf8(f);
        }
        return names;
    }

    // Beside the highlights: their chapters for video sites, the goal list, the same chapters
    // in the MP4 itself, and a picture of the session.
    void write_highlights_index() {
        const double lead_in = intro_seconds; // 0 without an intro
        const auto starts = clip_starts(goal_lengths, p.fade_s, lead_in);
        for (std::size_t k = 0; k < indexed.size() && k < starts.size(); ++k) {
            indexed[k].highlights_t = starts[k];
        }
        const ChapterTitles titles{[](const IndexedGoal& g) {
                                       return model::message(model::Msg::chapter_goal,
                                                             {std::to_string(g.number),
                                                              score_text(g.score),
                                                              std::to_string(g.match)});
                                   },
                                   model::message(model::Msg::chapter_intro)};
        tools::write_file_atomically(run_dir / HIGHLIGHTS_CHAPTERS_NAME,
                                     chapters_text(indexed, lead_in, titles));
        tools::write_file_atomically(run_dir / GOALS_CSV_NAME, goals_csv(indexed, session.parts));
        write_session_picture(run_dir / SESSION_PICTURE_NAME, events, goals, duration);

        const fs::path meta = run_dir / "_chapters.ffmeta";
        tools::write_file_atomically(
            meta, ffmetadata_chapters(indexed, lead_in,
                                      joined_length(goal_lengths, p.fade_s, lead_in), titles));
        const fs::path highlights = run_dir / "highlights.mp4";
        const fs::path marked = run_dir / "_highlights_chapters.mp4";
        exporter::add_chapters(ffmpeg, highlights, meta, marked);
        fs::rename(marked, highlights);
        remove_quietly(meta);
    }

    EventsMeta meta() const {
        EventsMeta m;
        m.input = p.input_video;
        m.team_label = p.team_label;
        m.my_pos = p.my_pos;
        m.analysis_fps = p.analysis_fps;
        m.scale = p.scale;
        m.pre_s = p.pre_s;
        m.post_s = p.post_s;
        m.fade_s = p.fade_s;
        m.include_opponent_goals = p.include_opponent_goals;
        m.audio_mode = p.audio_mode;
        m.intro_video = p.intro_video;
        m.parts = session.parts;
        m.recording = recorded;
        return m;
    }

    double clip_end(double t, double post_s) const {
        const double end = t + post_s;
        return duration > 0.0 ? std::min(end, duration) : end;
    }

    std::vector<const Event*> display_events() const {
        std::vector<const Event*> hud_events;
        for (const auto& e : events) {
            if (e.type == model::event_type::HUD_ON || e.type == model::event_type::HUD_OFF) {
                hud_events.push_back(&e);
            }
        }
        return hud_events;
    }

    Span display_clip_window(const Event& e) const {
        return {std::max(0.0, e.t - p.pre_s), clip_end(e.t, p.post_s)};
    }

    void cut_hud_event_clips(const ProgressFn& on_progress) {
        const std::vector<const Event*> hud_events = display_events();
        const double n = static_cast<double>(std::max<std::size_t>(1, hud_events.size()));
        int j = 0;
        for (const Event* e : hud_events) {
            ++j;
            const Span window = display_clip_window(*e);
            const fs::path out = run_dir / "hud_events" /
                                 from_utf8(model::ascii_lower(e->type) + "_" + padded(j, 3) + "_" +
                                           model::fmt_time_filename(e->t) + ".mp4");
            log("HUD");
            // These clips are for someone who keeps the run folder; otherwise they would be
            // deleted unseen, after costing a third of the job.
            if (!p.export_only_highlights) {
                begin(model::StageKind::cutting_display_change, j,
                      static_cast<int>(hud_events.size()));
                ledger.run(model::WorkKind::clip, window.t1 - window.t0,
                           [&](const ProgressFn& on) { cut(window.t0, window.t1, out, {}, on); },
                           {});
                clip_too_small(out, log); // HUD clips stay in the run folder either way
            }
            on_progress(j / n);
        }
    }

    // Before any cut: goals that no clip can show are named, and a count that means hours of
    // cutting is refused.
    void check_goals_to_cut() {
        const auto wanted = std::count_if(goals.begin(), goals.end(),
                                          [this](const GoalEvent& g) { return to_cut(g); });
        // Refused before a word on each goal: a list of 100,000 would bury the reason.
        if (wanted > model::MAX_GOALS_CUT) {
            throw Error(
                model::message(model::Msg::too_many_goals,
                               {std::to_string(wanted), std::to_string(model::MAX_GOALS_CUT)}));
        }
        for (const auto& g : goals) {
            if (to_cut(g) && past_end(g)) {
                log(model::message(model::Msg::goal_past_end,
                                   {model::fmt_time(g.t), model::fmt_time(duration)}));
            }
        }
    }

    bool past_end(const GoalEvent& g) const { return duration > 0.0 && g.t > duration; }

    // A goal the job wanted to cut that gets no clip: named in the result, with why.
    void not_cut(const GoalEvent& g, const std::string& reason, bool log_it) {
        const std::string why = model::message(
            model::Msg::goal_not_cut, {model::fmt_time(g.t), std::to_string(g.match), reason});
        result.goals_not_cut.push_back({g, why});
        if (log_it) {
            log("WARN: " + why);
        }
    }

    // A goal of the teams the job cuts that is not marked to be left out.
    bool to_cut(const GoalEvent& g) const {
        return g.cut && (p.include_opponent_goals || g.team == model::TEAM_MY);
    }

    // The goal clips to cut, in time order, each with the score after its goal counted over
    // every goal the job knows: goals left out of the highlights still score.
    void plan_goal_clips() {
        std::vector<GoalEvent> sorted = goals;
        std::stable_sort(sorted.begin(), sorted.end(),
                         [](const GoalEvent& a, const GoalEvent& b) { return a.t < b.t; });
        // Each goal of the job with the score after it, counted over every goal the analysis
        // knows.
        const auto scores = counted_scores(sorted);
        std::vector<std::pair<GoalEvent, model::ScorePair>> list;
        for (std::size_t k = 0; k < sorted.size(); ++k) {
            if (to_cut(sorted[k])) {
                list.emplace_back(sorted[k], scores[k]);
            } else if (p.include_opponent_goals || sorted[k].team == model::TEAM_MY) {
                ++result.goals_left_out;
            }
        }
        result.goals_found = static_cast<int>(sorted.size());
        result.goals_wanted = static_cast<int>(list.size());
        for (std::size_t k = 0; k < list.size(); ++k) {
            const auto& [g, score] = list[k];
            if (past_end(g)) {
                // Already told as past the end: a clip of it would be the recording's last
                // frames, not the goal.
                not_cut(
                    g,
                    model::message(model::Msg::goal_not_cut_past_end, {model::fmt_time(duration)}),
                    false);
                continue;
            }
            Span window{std::max(0.0, g.t - g.pre.value_or(p.pre_s)),
                        clip_end(g.t, g.post.value_or(p.post_s))};
            if (!spans.empty()) {
                window = clamp_to_match(window, g.match, spans);
            }
            if (!(window.t1 > window.t0)) {
                const auto span = spans.find(g.match);
                not_cut(g,
                        span != spans.end() ? model::message(model::Msg::goal_not_cut_outside_match,
                                                             {model::fmt_time(span->second.t0),
                                                              model::fmt_time(span->second.t1)})
                                            : model::message(model::Msg::goal_not_cut_no_clip),
                        true);
                continue;
            }
            const fs::path out =
                run_dir / "clips" /
                from_utf8("m" + padded(g.match, 2) + "_clip_" + padded(static_cast<int>(k) + 1, 3) +
                          "_" + model::side_upper(g.team) + "_" + model::fmt_time_filename(g.t) +
                          ".mp4");
            clip_plan.push_back({g, score, static_cast<int>(k) + 1, window, out});
        }
    }

    void cut_goal_clips(const ProgressFn& on_progress) {
        const std::vector<PlannedClip>& planned = clip_plan;

        // CUTS_AT_ONCE cuts at a time; the callbacks stay on this thread, in the clips' order.
        // Each cut's fraction written so far, read here for the time left.
        std::vector<std::atomic<double>> written(planned.size());
        const auto start_cut = [this, &written, &planned](std::size_t i) {
            const PlannedClip& c = planned[i];
            log(c.goal.team == model::TEAM_MY ? "GOAL HOME" : "GOAL GUEST");
            const double length = c.window.t1 - c.window.t0;
            return std::async(std::launch::async, [this, &c, &fraction = written[i], length] {
                const tools::CancelScope scope(p.cancel);
                // Key frames where the fades will be let the highlights copy the clip's body.
                cut(c.window.t0, c.window.t1, c.out,
                    exporter::crossfade_key_frames(length, p.fade_s),
                    [&fraction](double f) { fraction = f; });
            });
        };
        const double before = ledger.done(model::WorkKind::clip);
        const double share = at_once_share(planned.size());
        const auto count_written = [&] {
            double seconds = 0.0;
            for (std::size_t i = 0; i < planned.size(); ++i) {
                const double f = written[i];
                seconds += std::clamp(f, 0.0, 1.0) * (planned[i].window.t1 - planned[i].window.t0);
            }
            ledger.work.done[WorkLedger::at(model::WorkKind::clip)] = before + share * seconds;
            ledger.begin(model::WorkKind::clip);
        };
        std::deque<std::future<void>> running;
        std::size_t started = 0;
        const double m = static_cast<double>(std::max(1, result.goals_wanted));
        for (std::size_t k = 0; k < planned.size(); ++k) {
            while (started < planned.size() && running.size() < CUTS_AT_ONCE) {
                running.push_back(start_cut(started++));
            }
            const PlannedClip& c = planned[k];
            begin(model::StageKind::cutting_goal, c.number, result.goals_wanted);
            while (running.front().wait_for(std::chrono::milliseconds(250)) !=
                   std::future_status::ready) {
                count_written();
            }
            running.front().get();
            running.pop_front();
            written[k] = 1.0;
            count_written();
            const double length = c.window.t1 - c.window.t0;
            if (clip_too_small(c.out, log)) {
                not_cut(c.goal, model::message(model::Msg::goal_not_cut_empty_clip), false);
                continue;
            }
            const GoalEvent& g = c.goal;
            goal_clips.push_back(c.out);
            clips_by_match[g.match].push_back(c.out);
            indexed.push_back(
                {g.t, 0.0, length, static_cast<int>(goal_clips.size()), g.match, g.team, c.score});
            goal_lengths.push_back(length);
            lengths_by_match[g.match].push_back(length);
            on_progress(c.number / m);
        }
    }

    // For a review before cutting: the goals with their match numbers, and nothing cut.
    void finish_after_analysis() {
        spans = compute_match_spans(events, duration);
        if (!spans.empty()) {
            assign_goals_to_matches(goals, spans);
        }
        leave_run_dir();
    }

    // A job that delivers nothing removes its run folder, unless the caller keeps it.
    void leave_run_dir() {
        if (p.export_only_highlights) {
            remove_tree_quietly(run_dir);
        } else {
            result.run_dir_kept = true;
        }
    }

    // A job without goal clips whose highlights are the intro alone.
    void plan_intro_alone(model::StepPlan& plan) {
        const auto intro = usable_intro();
        if (!intro) {
            return;
        }
        add_work(plan, model::WorkKind::encode,
                 {model::Stage{model::StageKind::preparing_intro},
                  {},
                  intro_seconds,
                  [this, intro = *intro](const ProgressFn& on) {
                      exporter::export_intro_only_video(ffmpeg, intro, run_dir / "highlights.mp4",
                                                        on, intro_seconds);
                  },
                  // Without a picture of the intro there is simply nothing to deliver.
                  std::string{}});
    }

    void plan_match_highlights(model::StepPlan& plan) {
        for (const auto& [match, clips] : clips_by_match) {
            add_work(plan, model::WorkKind::join,
                     {model::Stage{model::StageKind::joining_match_highlights, match}, "EXPORT",
                      joined_length(lengths_by_match[match], p.fade_s, 0.0),
                      [this, match = match, &clips = clips](const ProgressFn& on) {
                          exporter::build_highlights_crossfade(
                              ffmpeg, ffprobe, clips,
                              run_dir / ("highlights_match_" + padded(match, 3) + ".mp4"), p.fade_s,
                              log, on);
                      },
                      "WARN"});
        }
    }

    void plan_main_highlights(model::StepPlan& plan) {
        const fs::path highlights = run_dir / "highlights.mp4";
        const double length = joined_length(goal_lengths, p.fade_s, 0.0);
        const auto intro = usable_intro();
        if (!intro) {
            add_work(plan, model::WorkKind::join,
                     {model::Stage{model::StageKind::joining_highlights}, "Step 6", length,
                      [this, highlights](const ProgressFn& on) {
                          exporter::build_highlights_crossfade(ffmpeg, ffprobe, goal_clips,
                                                               highlights, p.fade_s, log, on);
                      },
                      std::nullopt});
            return;
        }
        const fs::path body = run_dir / "_highlights_body.mp4";
        add_work(plan, model::WorkKind::join,
                 {model::Stage{model::StageKind::joining_highlights}, "Step 4", length,
                  [this, body](const ProgressFn& on) {
                      exporter::build_highlights_crossfade(ffmpeg, ffprobe, goal_clips, body,
                                                           p.fade_s, log, on);
                  },
                  std::nullopt});
        add_work(plan, model::WorkKind::join,
                 {model::Stage{model::StageKind::adding_intro}, "Step 5", intro_seconds + length,
                  [this, body, highlights, intro = *intro](const ProgressFn& on) {
                      exporter::prepend_intro_to_video(ffmpeg, ffprobe, intro, body, highlights,
                                                       on);
                      remove_quietly(body);
                  },
                  std::nullopt});
    }

    void plan_match_cuts(model::StepPlan& plan) {
        if (segments.empty()) {
            plan.add_log_line("Step 7");
            return;
        }
        const fs::path dir = run_dir / "match_cut";
        double all = 0.0;
        for (const auto& s : segments) {
            const std::string stem = "match_" + padded(s.match, 3);
            const fs::path first = dir / (stem + "_1st_half.mp4");
            const fs::path second = dir / (stem + "_2nd_half.mp4");
            const fs::path whole = dir / (stem + ".mp4");
            add_work(plan, model::WorkKind::encode,
                     {model::Stage{model::StageKind::cutting_match, s.match},
                      {},
                      s.first_half_s(),
                      [this, &s, dir, first](const ProgressFn& on) {
                          fs::create_directories(dir);
                          log("Step 7");
                          cut(s.kickoff_1, s.ht_start, first, {}, on);
                      },
                      std::nullopt});
            add_work(plan, model::WorkKind::encode,
                     {std::nullopt, "Step 7", s.second_half_s(),
                      [this, &s, second](const ProgressFn& on) {
                          cut(s.kickoff_2, s.ft, second, {}, on);
                      },
                      std::nullopt});
            const double seconds = s.first_half_s() + s.second_half_s();
            add_work(plan, model::WorkKind::copy,
                     {std::nullopt,
                      {},
                      seconds,
                      [this, first, second, whole, seconds](const ProgressFn& on) {
                          exporter::concat_clips(ffmpeg, {first, second}, whole, on, seconds);
                      },
                      std::nullopt});
            match_cut_files.push_back(whole);
            all += seconds;
        }
        add_work(plan, model::WorkKind::copy,
                 {model::Stage{model::StageKind::joining_matches},
                  {},
                  all,
                  [this, all](const ProgressFn& on) {
                      exporter::concat_clips(ffmpeg, match_cut_files, run_dir / "match_cut.mp4", on,
                                             all);
                  },
                  "WARN: match_cut failed"});
    }

    void deliver(bool with_match_results) {
        result.delivered = deliver_results(run_dir, output_dir, with_match_results,
                                           p.export_only_highlights, {p.deliveries_registry, {}});
        result.run_dir_kept = !p.export_only_highlights;
    }
};

} // namespace

std::vector<fs::path> recording_files(const JobParams& params) {
    std::vector<fs::path> files{from_utf8(params.input_video)};
    for (const auto& part : params.next_parts) {
        files.push_back(from_utf8(part));
    }
    return files;
}

JobResult export_all(const JobParams& params, const LogFn& log_fn, const ProgressFn& prog_fn) {
    // Children started by this job register with its cancel flag; every log line and
    // progress report is a point where a cancelled job stops.
    const tools::CancelScope scope(params.cancel);
    const auto check = [flag = params.cancel] {
        if (flag != nullptr) {
            flag->throw_if_cancelled();
        }
    };
    check();
    std::vector<std::string> warnings;
    const LogFn log = [&](const std::string& line) {
        check();
        if (line.rfind("WARN", 0) == 0) {
            warnings.push_back(line);
        }
        if (log_fn) {
            log_fn(line);
        }
    };
    const ProgressFn prog = [&](double f) {
        check();
        if (prog_fn) {
            prog_fn(f);
        }
    };
    const StageFn stage = [&](const model::Stage& s) {
        check();
        if (params.on_stage) {
            params.on_stage(s);
        }
    };
    Job job{params, log, prog, stage};
    if (params.on_work) {
        job.ledger.sink = [&](const model::Work& work) {
            check();
            params.on_work(work);
        };
    }
    // One translation of what a step throws: a cancel stays a cancel, a full disk names the
    // run folder, a file system error becomes the user's message.
    const auto guarded = [&](const std::function<void()>& step) {
        try {
            step();
        } catch (const tools::Cancelled&) {
            throw;
        } catch (const DiskFull&) {
            check();
            throw;
        } catch (const fs::filesystem_error& e) {
            // The run folder's files and folders: one translation here, not a catch at each of
            // them. The output folder's own failures are told where they happen.
            check();
            const Error error = file_error(e);
            if (error.kind() == ErrorKind::disk_full && !job.run_dir.empty()) {
                throw DiskFull(job.run_dir, error.what());
            }
            throw error;
        } catch (const Error& e) {
            check();
            // A child or a write that ran out of space: it wrote into the run folder.
            if (e.kind() == ErrorKind::disk_full && !job.run_dir.empty()) {
                throw DiskFull(job.run_dir, e.what());
            }
            throw;
        } catch (const std::exception&) {
            // A child killed by the cancel fails in its own words ("ffmpeg HUD-Crop
            // fehlgeschlagen."); the user asked for the stop and is told so.
            check();
            throw;
        }
    };
    try {
        guarded([&] { job.prepare(); });
    } catch (const tools::Cancelled&) {
        throw;
    } catch (const std::exception& e) {
        if (!params.run_dir && !job.run_dir.empty()) {
            std::error_code ec;
            fs::remove_all(job.run_dir, ec); // the job's own folder, holding nothing
        }
        if (job.made_output && holds_no_file(*job.made_output)) {
            std::error_code ec;
            fs::remove_all(*job.made_output, ec); // made for a job that did not start
        }
        const auto* error = dynamic_cast<const Error*>(&e);
        throw StartRefused(e.what(), error != nullptr ? error->kind() : ErrorKind::other);
    }
    guarded([&] { job.run(); });
    job.result.warnings = std::move(warnings);
    job.result.events = std::move(job.events);
    job.result.goals = std::move(job.goals);
    return job.result;
}

} // namespace velmora::pipeline
