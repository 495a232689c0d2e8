// The small timeline under the goal player: the goal's clip span (its start and end can be
// dragged, in 0.1 s steps), the goal's moment and the player's position. A click outside the
// handles moves the player there.
#pragma once

#include <QWidget>

#include <functional>

namespace velmora::app {

class TrimBar : public QWidget {
    Q_OBJECT
public:
    // Called with the new span while a handle moves, and with a time to seek to on a click.
    using SpanFn = std::function<void(double start, double end)>;
    using SeekFn = std::function<void(double t)>;

    TrimBar(QWidget* parent, SpanFn on_span, SeekFn on_seek);

    // The goal at `goal_t` with its span [start, end], all in seconds of the session; the bar
    // shows `margin_s` beyond the span on either side so that it can grow, never before 0.
    void show_span(double goal_t, double start, double end);
    void set_position(double t);

    double start() const { return start_; }
    double end() const { return end_; }
    // The seconds the bar covers.
    double view_start() const { return view0_; }
    double view_end() const { return view1_; }

    // Seconds a handle moves by, and the shortest span it leaves.
    static constexpr double STEP_S = 0.1;
    static constexpr double MIN_SPAN_S = 0.5;
    static constexpr double MARGIN_S = 6.0;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;

private:
    enum class Drag { none, start, end };
    double time_at(double x) const;
    double x_at(double t) const;
    void drag_to(double x);

    SpanFn on_span_;
    SeekFn on_seek_;
    double goal_t_ = 0.0;
    double start_ = 0.0;
    double end_ = 0.0;
    double view0_ = 0.0;
    double view1_ = 1.0;
    double position_ = -1.0;
    Drag drag_ = Drag::none;
};

// `t` on the 0.1 s grid.
double snap_to_step(double t);

} // namespace velmora::app
