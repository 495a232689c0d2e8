/*
 * Lays out one fixed-height row: logo, title, stretch, globe and language box, and turns clicks
 * and picks into signals. Logo and title are labels that run a callback on a left press, and that
 * callback emits the bar's signal. The bar never switches the language itself: a pick goes out as
 * a code, and the text in the new language arrives through the LanguageChange event. The globe is
 * a character where a listed font is installed, otherwise a painted pixmap.
 */
#include "app/header_bar.h"

#include "app/i18n.h"
#include "app/lang_box.h"
#include "app/theme.h"

#include <QEvent>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>

#include <algorithm>
#include <functional>
#include <utility>

namespace velmora::app {

namespace fs = std::filesystem;

namespace {

// A label that runs `on_click` on a primary press.
class ClickLabel : public QLabel {
public:
    ClickLabel(QWidget* parent, std::function<void()> on_click)
        : QLabel(parent), on_click_(std::move(on_click)) {}

protected:
    // The callback runs first, then the base class gets the event whatever the button was.
    void mousePressEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton && on_click_) {
            on_click_();
        }
        QLabel::mousePressEvent(event);
    }

private:
    std::function<void()> on_click_;
};

// Fonts that carry the globe sign; without one of them the sign is drawn instead.
bool emoji_font_installed() {
    for (const char* family : {"Segoe UI Emoji", "Segoe UI Symbol", "Noto Color Emoji",
                               "Noto Emoji", "Apple Color Emoji", "Twemoji", "Symbola"}) {
        if (QFontDatabase::hasFamily(family)) {
            return true;
        }
    }
    return false;
}

// A globe in TEXT: circle, equator, two parallels and a meridian ellipse.
QPixmap drawn_globe(int size, qreal dpr) {
    // The pixmap holds device pixels while painting uses logical ones: size 18 at a ratio of 1.5
    // makes 27 pixels, still drawn on as 0 to 18.
    QPixmap pm(QSize(size, size) * dpr);
    pm.setDevicePixelRatio(dpr);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    QPen pen{QColor(TEXT)};
    pen.setWidthF(1.4);
    p.setPen(pen);
    // The inset of 1.5 keeps the 1.4 wide pen inside the pixmap; at size 18 the circle is 15
    // across.
    const QRectF r(1.5, 1.5, size - 3.0, size - 3.0);
    p.drawEllipse(r);
    p.drawEllipse(QRectF(r.center().x() - r.width() / 4, r.top(), r.width() / 2, r.height()));
    p.drawLine(QPointF(r.center().x(), r.top()), QPointF(r.center().x(), r.bottom()));
    p.drawLine(QPointF(r.left(), r.center().y()), QPointF(r.right(), r.center().y()));
    // A chord 0.27 of the height from the centre meets the circle about 0.08 of the width in from
    // its side, so the parallels end on the outline. At size 18 that is 4.05 and 1.2.
    const qreal dy = r.height() * 0.27;
    const qreal dx = r.width() * 0.08;
    p.drawLine(QPointF(r.left() + dx, r.center().y() - dy),
               QPointF(r.right() - dx, r.center().y() - dy));
    p.drawLine(QPointF(r.left() + dx, r.center().y() + dy),
               QPointF(r.right() - dx, r.center().y() + dy));
    return pm;
}

} // namespace

HeaderBar::HeaderBar(QWidget* parent, const fs::path& icon_png) : QWidget(parent) {
    set_background(this, QColor(HEADER_BG));
    setFixedHeight(60);
    auto* h = new QHBoxLayout(this);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(0);

    std::error_code ec;
    // The error_code overload does not throw, so a failing lookup just means no logo. A file that
    // exists but does not decode gives a null image and ends the same way, with logo_ still null.
    if (fs::exists(icon_png, ec)) {
        const QImage image = QImage(QString::fromStdU16String(icon_png.u16string()))
                                 .convertToFormat(QImage::Format_RGBA8888);
        if (!image.isNull()) {
            // The width follows from the height of 44: a 200 x 100 image becomes 88 wide. Both max
            // calls keep a very narrow image at one pixel or more.
            const int w = std::max(1, int(44.0 / std::max(1, image.height()) * image.width()));
            logo_ = new ClickLabel(this, [this] { emit logo_clicked(); });
            logo_->setPixmap(QPixmap::fromImage(
                image.scaled(w, 44, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)));
            logo_->setStyleSheet(QString("background: %1;").arg(HEADER_BG));
            safe_cursor(logo_, HAND_CURSORS);
            h->addSpacing(14);
            h->addWidget(logo_);
            h->addSpacing(10);
        }
    }
    if (logo_ == nullptr) {
        h->addSpacing(14);
    }

    title_ = new ClickLabel(this, [this] { emit title_clicked(); });
    title_->setText(app::tr("header_title"));
    title_->setFont(ui_font(14, true, true));
    title_->setStyleSheet(text_colour_style());
    safe_cursor(title_, HAND_CURSORS);
    h->addWidget(title_);
    h->addStretch();

    h->addSpacing(10);
    globe_ = new QLabel(this);
    globe_->setStyleSheet(text_colour_style());
    if (emoji_font_installed()) {
        globe_->setFont(ui_font(12, true));
        globe_->setText(QStringLiteral("\U0001F310"));
    } else {
        globe_->setPixmap(drawn_globe(18, devicePixelRatioF()));
    }
    h->addWidget(globe_);
    h->addSpacing(6);

    lang_box_ = new LangBox(this);
    for (const auto& c : LANG_CHOICES) {
        lang_box_->addItem(QString::fromUtf8(c.name.data(), qsizetype(c.name.size())));
    }
    // Qt emits textActivated for a user's pick, not for a text set by code, so show_language()
    // does not come back as language_chosen.
    connect(lang_box_, &QComboBox::textActivated, this, [this](const QString& name) {
        emit language_chosen(lang_name_to_code(name.toStdString()));
    });
    h->addWidget(lang_box_);
    h->addSpacing(14);
}

void HeaderBar::show_language(const std::string& code) {
    lang_box_->setCurrentText(QString::fromStdString(lang_code_to_name(code)));
}

// The title is the one text here that depends on the language; the box names each language in its
// own.
void HeaderBar::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) {
        title_->setText(app::tr("header_title"));
    }
    QWidget::changeEvent(event);
}

} // namespace velmora::app
