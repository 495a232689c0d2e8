/*
 * Holds each form value as text and turns it into a number or a yes/no only when a getter asks.
 * Setters format the value and go through set_text, the one place that stores and signals. Getters
 * trim and parse the current text on each call and throw an Error quoting it when it does not fit.
 */
#include "app/bound_var.h"

#include "core/model/error.h"
#include "core/model/utf8_path.h"

#include <array>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <limits>
#include <optional>
#include <utility>

namespace velmora::app {

BoundVar::BoundVar(QString text, QObject* parent) : QObject(parent), text_(std::move(text)) {}

void BoundVar::set_text(const QString& text) {
    // An unchanged text emits nothing, which ends the echo between a field and its variable. The
    // new text is stored before the signal, so a slot reading the variable sees it.
    if (text == text_) {
        return;
    }
    text_ = text;
    emit changed(text_);
}

QString real_text(double value) {
    std::array<char, 64> buf{};
    // A large round value may take the exponent form, as 100000 gives "1e+05"; parse_real reads
    // that back.
    const auto res = std::to_chars(buf.data(), buf.data() + buf.size(), value);
    return QString::fromLatin1(buf.data(), res.ptr - buf.data());
}

namespace {

std::optional<double> parse_real(const QString& text) {
    bool ok = false;
    const double v = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(v)) {
        return std::nullopt;
    }
    return v;
}

} // namespace

DoubleVar::DoubleVar(double value, QObject* parent) : BoundVar(real_text(value), parent) {}

double DoubleVar::get() const {
    if (const auto v = parse_real(text())) {
        return *v;
    }
    throw Error("expected floating-point number but got \"" + text().toStdString() + "\"");
}

void DoubleVar::set(double value) {
    set_text(real_text(value));
}

IntVar::IntVar(int value, QObject* parent) : BoundVar(QString::number(value), parent) {}

int IntVar::get() const {
    bool ok = false;
    const int i = text().trimmed().toInt(&ok);
    if (ok) {
        return i;
    }
    if (const auto v = parse_real(text())) {
        // Cuts toward zero: "3.7" gives 3 and "-2.9" gives -2. The range check has to precede the
        // cast, which is undefined for a value such as 3e9.
        const double whole = std::trunc(*v);
        if (whole >= std::numeric_limits<int>::min() && whole <= std::numeric_limits<int>::max()) {
            return int(whole);
        }
    }
    throw Error("expected integer but got \"" + text().toStdString() + "\"");
}

void IntVar::set(int value) {
    set_text(QString::number(value));
}

BoolVar::BoolVar(bool value, QObject* parent) : BoundVar(value ? "1" : "0", parent) {}

bool BoolVar::get() const {
    const QString t = text().trimmed().toLower();
    if (t == "1" || t == "true" || t == "yes" || t == "on") {
        return true;
    }
    if (t == "0" || t == "false" || t == "no" || t == "off") {
        return false;
    }
    throw Error("expected boolean value but got \"" + text().toStdString() + "\"");
}

void BoolVar::set(bool value) {
    set_text(value ? "1" : "0");
}

std::string trimmed_utf8(const StringVar& var) {
    return var.get().trimmed().toStdString();
}

bool path_exists(const std::string& utf8) {
    std::error_code ec;
    // The empty test comes first, and a failed query counts as not existing instead of throwing.
    return !utf8.empty() && std::filesystem::exists(from_utf8(utf8), ec);
}

} // namespace velmora::app
