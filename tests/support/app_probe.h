// The main window's widgets and private operations, for tests, benchmarks and the README's
// pictures: the one way in past the window's public face.
#pragma once

#include "app/app.h"
#include "app/form_rows.h"
#include "app/header_bar.h"
#include "app/info_button.h"

#include <QPointer>
#include <QTimer>
#include <QVariant>

#include <map>
#include <utility>
#include <vector>

#include <optional>
#include <stdexcept>
#include <string>

namespace velmora::app {

// The window's widgets and private operations, for tests.
class AppProbe {
public:
    static auto* logo(const App& a) { return a.header_->logo(); }
    static auto* lbl_header(const App& a) { return a.header_->title(); }
    static auto* globe(const App& a) { return a.header_->globe(); }
    static auto* lang_combo(const App& a) { return a.header_->lang_box(); }
    static auto* lbl_sec_io(const App& a) { return a.form_->lbl_sec_io; }
    static auto* lbl_sec_det(const App& a) { return a.form_->lbl_sec_det; }
    static auto* lbl_input_flag(const App& a) { return a.form_->recording_->flag(); }
    static auto* lbl_session(const App& a) { return a.form_->recording_->session(); }
    static auto* ent_video(const App& a) { return a.form_->recording_->entry(); }
    static auto* ent_out(const App& a) { return a.form_->ent_out; }
    static auto* form_scroll(const App& a) { return a.form_; }
    static auto* dd_goals(const App& a) { return a.form_->dd_goals; }
    static auto* cb_match(const App& a) { return a.form_->cb_match; }
    static auto* cb_review(const App& a) { return a.form_->cb_review; }
    static auto* cb_fast(const App& a) { return a.form_->cb_fast; }
    static auto* cb_hwaccel(const App& a) { return a.form_->cb_hwaccel; }
    static auto* lbl_audio(const App& a) { return a.form_->lbl_audio; }
    static auto* dd_audio(const App& a) { return a.form_->dd_audio; }
    static auto* btn_adv(const App& a) { return a.form_->btn_adv; }
    static auto* adv_frame(const App& a) { return a.form_->adv_frame; }
    static auto* btn_start(const App& a) { return a.btn_start; }
    static auto* btn_log(const App& a) { return a.btn_log; }
    static auto* btn_cancel(const App& a) { return a.btn_cancel; }
    static auto* prog(const App& a) { return a.prog; }
    static auto* lbl_status(const App& a) { return a.lbl_status; }
    static auto* lbl_progress(const App& a) { return a.lbl_progress; }
    static auto* outcome(const App& a) { return a.outcome; }
    static auto* review(const App& a) { return a.review; }
    static auto* form_summary(const App& a) { return a.form_summary; }

    static const QStringList& log_lines(const App& a) { return a.runs_->log_lines(); }
    static void log(App& a, const QString& line) { a.runs_->log(line); }
    static void set_prog(App& a, double f) { a.runs_->set_progress(f); }
    static void set_status(App& a, RunState s) { a.runs_->set_state(s); }
    static std::string parse_audio_mode(const QString& label) {
        return JobForm::parse_audio_mode(label);
    }
    // What Start would hand the job now, with the goals of a review to cut if any; a field
    // that is no number throws.
    static pipeline::JobParams
    job_params(const App& a, const std::optional<pipeline::StoredAnalysis>& analysis = {}) {
        std::optional<std::string> form_error;
        auto p = a.job_params("in.mp4", "out", analysis, form_error);
        if (form_error) {
            throw std::runtime_error(*form_error);
        }
        return p;
    }
    static void refresh_audio_streams(App& a) { a.form_->refresh_audio_streams(); }
    static void show_session_summary(App& a, const QString& text) {
        a.form_->recording_->show_session_summary(text);
    }
    // As if a job had just delivered `result`.
    static void job_succeeded(App& a, const pipeline::JobResult& result) {
        emit a.runs_->succeeded(result);
    }
    // As if a job had stopped after its analysis, for a review of `result`.
    static void job_analysed(App& a, const pipeline::JobResult& result) {
        emit a.runs_->analysed(result);
    }
    static void offer_output_folder(App& a, const QString& folder) {
        a.form_->offer_output_folder(folder);
    }
    // The recording check has given its answer for what the field holds now.
    static bool input_checked(const App& a) { return a.form_->recording_->checked(); }
    // The form's widgets whose text follows the language, with its key, in window order.
    static std::vector<std::pair<QPointer<QWidget>, std::string>> i18n_widgets(const App& a) {
        return keyed<QWidget>(a, TEXT_KEY_PROPERTY);
    }
    // The form's help buttons with their help keys, in window order.
    static std::vector<std::pair<QPointer<InfoButton>, std::string>> info_buttons(const App& a) {
        return keyed<InfoButton>(a, HELP_KEY_PROPERTY);
    }
    // Each help key's text in the current language.
    static std::map<std::string, QString> help(const App& a) {
        std::map<std::string, QString> texts;
        for (const auto& [button, key] : info_buttons(a)) {
            texts[key] = JobForm::help_text(key);
        }
        return texts;
    }
    static QVBoxLayout* det_layout(const App& a) { return a.form_->det_layout_; }

private:
    template <class W>
    static std::vector<std::pair<QPointer<W>, std::string>> keyed(const App& a, const char* key) {
        std::vector<std::pair<QPointer<W>, std::string>> found;
        for (W* w : a.form_->findChildren<W*>()) {
            const QVariant value = w->property(key);
            if (value.isValid()) {
                found.emplace_back(w, value.toString().toStdString());
            }
        }
        return found;
    }
};

} // namespace velmora::app
