// The session picture in the review, as a map: a click on it gives the moment of the session
// under the mouse, for the review to select the goal nearest to it or move the player there.
#pragma once

#include "core/model/events.h"

#include <QLabel>
#include <QPixmap>

#include <functional>
#include <vector>

namespace velmora::app {

class SessionMap : public QLabel {
    Q_OBJECT
public:
    using ClickFn = std::function<void(double t)>;

    SessionMap(QWidget* parent, ClickFn on_click);

    void show_session(const std::vector<model::Event>& events,
                      const std::vector<model::GoalEvent>& goals, double duration);
    double duration() const { return duration_; }
    // The moment at x pixels from the map's left edge, and back.
    double time_at(int x) const;
    int x_of(double t) const;

    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    void fit();

    ClickFn on_click_;
    QPixmap full_;
    double duration_ = 0.0;
};

} // namespace velmora::app
