// A job cancelled while it cuts has stored its analysis: the next Start on the same recording
// with the same analysis settings cuts at once, and the window's log says so.
#include "window_fixture.h"

#include "app/rounded_button.h"

#include <QLabel>
#include <QMessageBox>

#include <set>

namespace velmora::app {
namespace {

using namespace testing_support;

using AnalysisReuse = WindowTest;

TEST_F(AnalysisReuse, ACancelledJobsFinishedAnalysisServesTheNextStart) {
    const fs::path session = short_match();
    const fs::path out = dir_.path() / "out";
    App& app = make_app();
    app.form().in_path.set(QString::fromStdString(session.string()));
    app.form().out_dir.set(QString::fromStdString(out.string()));
    app.form().analysis_fps.set_text("6");
    app.form().pre_s.set_text("20"); // clips that take a while to cut
    ModalCatcher<QMessageBox> no_box([](QMessageBox* b) { b->reject(); });

    // Runs a job from Start to its end; returns the stage lines it showed.
    const auto run = [&](const std::function<bool(const QString&)>& cancel_on) {
        AppProbe::btn_start(app)->on_click();
        std::set<QString> stages;
        bool cancelled = false;
        EXPECT_TRUE(wait_until(
            [&] {
                const QString line = AppProbe::lbl_progress(app)->text();
                if (AppProbe::lbl_progress(app)->isVisible() && !line.isEmpty()) {
                    stages.insert(line.section("  \u00b7", 0, 0));
                    if (!cancelled && cancel_on(line)) {
                        AppProbe::btn_cancel(app)->on_click();
                        cancelled = true;
                    }
                }
                return !app.run_active() &&
                       AppProbe::btn_start(app)->state() == ButtonState::normal;
            },
            std::chrono::seconds(120)));
        return stages;
    };

    const auto first = run([](const QString& line) { return line.startsWith("Cutting goal"); });
    ASSERT_EQ(app.run_state(), RunState::cancelled) << log_text().toStdString();
    EXPECT_TRUE(first.count("Reading the score display"));
    EXPECT_FALSE(fs::exists(out / "highlights.mp4"));

    const qsizetype before = AppProbe::log_lines(app).size();
    const auto second = run([](const QString&) { return false; });
    ASSERT_EQ(app.run_state(), RunState::done) << log_text().toStdString();
    const QStringList lines = AppProbe::log_lines(app).mid(before);
    EXPECT_TRUE(lines.contains("Reused the analysis of session.mp4 (same recording, same "
                               "analysis settings): 3 goals."))
        << lines.join('\n').toStdString();
    EXPECT_FALSE(lines.contains("Step 1")); // no analysis
    EXPECT_FALSE(second.count("Reading the score display"));
    EXPECT_TRUE(fs::exists(out / "highlights.mp4"));
    EXPECT_EQ(no_box.seen(), 0);
}

} // namespace
} // namespace velmora::app
