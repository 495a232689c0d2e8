// Bound variables: small observable values that a field shows and writes back to. The value
// is held as the text the field shows, so a spin field may hold text that is not a number;
// the typed getters fail on such text with a velmora::Error, which a run reports.
#pragma once

#include <QObject>
#include <QString>

#include <string>

namespace velmora::app {

class BoundVar : public QObject {
    Q_OBJECT
public:
    explicit BoundVar(QString text = {}, QObject* parent = nullptr);

    const QString& text() const { return text_; }
    // Stores the text and emits changed() when it differs from the current one.
    void set_text(const QString& text);

signals:
    void changed(const QString& text);

private:
    QString text_;
};

class StringVar : public BoundVar {
public:
    explicit StringVar(const QString& value = {}, QObject* parent = nullptr)
        : BoundVar(value, parent) {}
    QString get() const { return text(); }
    void set(const QString& value) { set_text(value); }
};

// A typed path field's text, trimmed, as UTF-8.
std::string trimmed_utf8(const StringVar& var);
// Whether a trimmed path field names something that exists.
bool path_exists(const std::string& utf8);

class DoubleVar : public BoundVar {
public:
    explicit DoubleVar(double value = 0.0, QObject* parent = nullptr);
    double get() const; // throws velmora::Error when the text is not a finite number
    void set(double value);
};

class IntVar : public BoundVar {
public:
    explicit IntVar(int value = 0, QObject* parent = nullptr);
    int get() const; // a real number is cut to its whole part; throws on other text
    void set(int value);
};

class BoolVar : public BoundVar {
public:
    explicit BoolVar(bool value = false, QObject* parent = nullptr);
    bool get() const; // throws on text that is not a yes/no value
    void set(bool value);
};

// A real number as text, shortest form that reads back exactly: a whole number without a
// point ("8", "2.5", "0.35").
QString real_text(double value);

} // namespace velmora::app
