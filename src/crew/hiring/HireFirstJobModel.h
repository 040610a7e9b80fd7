#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <chrono>
#include <functional>

namespace tarnwick {

// The first-job box's copy button: copying puts the text on the clipboard as plain text and shows "Copied" for
// 1.5 s. Every copy starts a timer of its own, and the first one to end turns the label back to "Copy", so a
// second copy never holds "Copied" longer.
//
//     HireFirstJobModel { id: copying; text: box.text }    // copying.copy() from the button
class HireFirstJobModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)
    Q_PROPERTY(bool copied READ copied NOTIFY copiedChanged)
    Q_PROPERTY(QString copyTitle READ copyTitle NOTIFY copiedChanged)
    Q_PROPERTY(QString copyGlyph READ copyGlyph NOTIFY copiedChanged)
    Q_PROPERTY(QString accessibleName READ accessibleName NOTIFY accessibleNameChanged)

public:
    static constexpr std::chrono::milliseconds copiedDuration{1500};

    // Runs `then` once `delay` has passed on a monotonic clock.
    using After = std::function<void(std::chrono::milliseconds delay, std::function<void()> then)>;

    // With a single-shot timer of this object's for every copy.
    explicit HireFirstJobModel(QObject *parent = nullptr);
    HireFirstJobModel(After after, QObject *parent = nullptr);

    QString text() const { return text_; }
    void setText(const QString &text);
    bool copied() const { return copied_; }
    QString copyTitle() const;
    QString copyGlyph() const;
    QString accessibleName() const;

    // Replaces what the clipboard holds with the text alone, as plain text.
    Q_INVOKABLE void copy();

signals:
    void textChanged();
    void copiedChanged();
    void accessibleNameChanged();

private:
    void setCopied(bool copied);

    After after_;
    QString text_;
    bool copied_ = false;
};

} // namespace tarnwick
