// velmora-make-icons: draws the program's icon (a football with a play badge on a green
// tile) and writes assets/app_icon.png (256 px) and assets/app_icon.ico (16 to 256 px, each
// entry a PNG). Run it by hand when the drawing changes; its output is committed.
#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QFile>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QtMath>

#include <cstdio>
#include <vector>

namespace {

constexpr int BASE = 256;

QPointF polar(QPointF c, double r, double deg) {
    const double a = qDegreesToRadians(deg);
    return {c.x() + r * std::cos(a), c.y() + r * std::sin(a)};
}

QPolygonF pentagon(QPointF c, double r, double first_deg) {
    QPolygonF p;
    for (int i = 0; i < 5; ++i) {
        p << polar(c, r, first_deg + 72.0 * i);
    }
    return p;
}

void draw_ball(QPainter& p, QPointF c, double r) {
    const QColor ink(0x10, 0x1a, 0x12);
    QPainterPath ball;
    ball.addEllipse(c, r, r);

    QRadialGradient shade(c + QPointF(-r * 0.35, -r * 0.4), r * 1.5);
    shade.setColorAt(0.0, QColor(0xFF, 0xFF, 0xFF));
    shade.setColorAt(0.7, QColor(0xEE, 0xF2, 0xEE));
    shade.setColorAt(1.0, QColor(0xB8, 0xC4, 0xBA));
    p.fillPath(ball, shade);

    p.save();
    p.setClipPath(ball);
    const double rp = r * 0.34;         // central pentagon
    const double seam = r * 0.62;       // where a seam from the centre forks
    const double outer_dist = r * 1.02; // outer pentagons, half outside the ball
    p.setPen(Qt::NoPen);
    p.setBrush(ink);
    p.drawPolygon(pentagon(c, rp, -90.0));
    for (int i = 0; i < 5; ++i) {
        const double between = -90.0 + 36.0 + 72.0 * i;
        p.drawPolygon(pentagon(polar(c, outer_dist, between), rp * 0.95, between + 180.0));
    }
    QPen line(ink, r * 0.055, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(line);
    p.setBrush(Qt::NoBrush);
    for (int i = 0; i < 5; ++i) {
        const double dir = -90.0 + 72.0 * i;
        const QPointF fork = polar(c, seam, dir);
        p.drawLine(polar(c, rp, dir), fork);
        // From the fork to the nearest corners of the two neighbouring outer pentagons.
        for (const double side : {-36.0, 36.0}) {
            const QPointF oc = polar(c, outer_dist, dir + side);
            p.drawLine(fork, polar(oc, rp * 0.95, dir + side + 180.0 - side * 2.0));
        }
    }
    p.restore();

    p.setPen(QPen(ink, r * 0.04));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(c, r, r);
}

void draw_play_badge(QPainter& p, QPointF c, double r) {
    p.setPen(QPen(QColor(0x0F, 0x5F, 0x18), r * 0.14));
    p.setBrush(QColor(0x2F, 0xD1, 0x64));
    p.drawEllipse(c, r, r);
    // The triangle's centre of mass sits a little right of the circle's centre.
    const double t = r * 0.5;
    QPolygonF tri;
    tri << QPointF(c.x() - t * 0.7, c.y() - t) << QPointF(c.x() + t * 1.05, c.y())
        << QPointF(c.x() - t * 0.7, c.y() + t);
    p.setPen(QPen(Qt::white, r * 0.06, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::white);
    p.drawPolygon(tri);
}

QImage draw_icon(int size) {
    QImage img(size, size, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(size / double(BASE), size / double(BASE));

    QLinearGradient tile(0, 0, 0, BASE);
    tile.setColorAt(0.0, QColor(0x1B, 0x7F, 0x2A));
    tile.setColorAt(1.0, QColor(0x0F, 0x5F, 0x18));
    p.setPen(QPen(QColor(0x2F, 0xD1, 0x64), 4));
    p.setBrush(tile);
    p.drawRoundedRect(QRectF(6, 6, BASE - 12, BASE - 12), 52, 52);

    draw_ball(p, QPointF(116, 120), 84);
    draw_play_badge(p, QPointF(184, 186), 46);
    p.end();
    return img.convertToFormat(QImage::Format_ARGB32);
}

QByteArray png_bytes(const QImage& img) {
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "PNG");
    return bytes;
}

void put16(QByteArray& out, int v) {
    out.append(char(v & 0xFF));
    out.append(char((v >> 8) & 0xFF));
}

void put32(QByteArray& out, quint32 v) {
    put16(out, int(v & 0xFFFF));
    put16(out, int(v >> 16));
}

// An ICO file whose entries are PNG images (read by Windows since Vista and by Qt).
QByteArray ico_bytes(const std::vector<int>& sizes) {
    std::vector<QByteArray> images;
    for (int s : sizes) {
        images.push_back(png_bytes(draw_icon(s)));
    }
    QByteArray out;
    put16(out, 0);
    put16(out, 1); // icon
    put16(out, int(sizes.size()));
    quint32 offset = 6 + 16 * quint32(sizes.size());
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        const int s = sizes[i];
        out.append(char(s >= 256 ? 0 : s)); // 0 means 256
        out.append(char(s >= 256 ? 0 : s));
        out.append(char(0)); // no palette
        out.append(char(0));
        put16(out, 1);  // planes
        put16(out, 32); // bits per pixel
        put32(out, quint32(images[i].size()));
        put32(out, offset);
        offset += quint32(images[i].size());
    }
    for (const auto& img : images) {
        out.append(img);
    }
    return out;
}

bool write_file(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: velmora-make-icons <assets folder>\n");
        return 2;
    }
    const QString dir = QString::fromLocal8Bit(argv[1]);
    const bool ok = write_file(dir + "/app_icon.png", png_bytes(draw_icon(BASE))) &&
                    write_file(dir + "/app_icon.ico", ico_bytes({16, 24, 32, 48, 64, 128, 256}));
    if (!ok) {
        std::fprintf(stderr, "velmora-make-icons: cannot write into %s\n", argv[1]);
        return 1;
    }
    return 0;
}
