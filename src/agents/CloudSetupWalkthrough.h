#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

namespace tarnwick {

// The sheet that shows, one step at a time, where to click on the vendor's cloud coding page to put the
// telemetry settings into a cloud environment. Its presenter hands it the environment text of the key it holds
// (none without a key) and answers its two requests: make a new key, and close. `step` and `copied` are the
// sheet's own; they start afresh each time the presenter shows the sheet again (presented()). Main thread only.
class CloudSetupWalkthrough : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The settings view makes the walkthrough")
    Q_PROPERTY(int step READ step NOTIFY stepChanged)
    Q_PROPERTY(int stepCount READ stepCount CONSTANT)
    Q_PROPERTY(QString counter READ counter NOTIFY stepChanged)
    Q_PROPERTY(QString title READ title NOTIFY stepChanged)
    Q_PROPERTY(QString detail READ detail NOTIFY stepChanged)
    Q_PROPERTY(QString openTitle READ openTitle CONSTANT)
    Q_PROPERTY(QString displayAddress READ displayAddress CONSTANT)
    Q_PROPERTY(QString ingestHost READ ingestHost CONSTANT)
    Q_PROPERTY(bool hasAction READ hasAction NOTIFY actionChanged)
    Q_PROPERTY(QString actionTitle READ actionTitle NOTIFY actionChanged)
    Q_PROPERTY(bool showsBack READ showsBack NOTIFY stepChanged)
    Q_PROPERTY(QString forwardTitle READ forwardTitle NOTIFY stepChanged)
    Q_PROPERTY(QString backTitle READ backTitle CONSTANT)
    Q_PROPERTY(QString copied READ copiedTag NOTIFY actionChanged)

public:
    struct Step {
        QString title;
        QString detail;
    };

    // What the sheet does outside itself; each empty one does nothing.
    struct Environment {
        // Puts the environment text (it holds the key) on the clipboard as a secret.
        std::function<void(const QString &)> copySecret = {};
        // Puts an ordinary text on the clipboard.
        std::function<void(const QString &)> copyText = {};
        // Opens the vendor's page in the browser.
        std::function<void(const QUrl &)> openPage = {};
    };

    static inline const QString environmentTag = QStringLiteral("env");
    static inline const QString hostTag = QStringLiteral("host");

    explicit CloudSetupWalkthrough(Environment environment, QObject *parent = nullptr);

    // The clipboard and the browser of the desktop.
    static Environment desktopEnvironment();
    // The five steps; the fourth names `ingestHost`, the first `displayAddress`.
    static QList<Step> makeSteps(const QString &displayAddress, const QString &ingestHost);

    const QList<Step> &steps() const { return steps_; }
    int step() const { return step_; }
    int stepCount() const { return static_cast<int>(steps_.size()); }
    QString counter() const;
    QString title() const { return steps_.at(step_).title; }
    QString detail() const { return steps_.at(step_).detail; }
    QString openTitle() const { return QStringLiteral("Open ") + displayAddress_; }
    QString displayAddress() const { return displayAddress_; }
    QString ingestHost() const { return ingestHost_; }
    bool hasAction() const { return !actionTitle().isEmpty(); }
    QString actionTitle() const;
    bool showsBack() const { return step_ > 0; }
    bool isLastStep() const { return step_ == stepCount() - 1; }
    QString forwardTitle() const;
    static QString backTitle() { return QStringLiteral("Back"); }
    const std::optional<QString> &copied() const { return copied_; }
    QString copiedTag() const { return copied_.value_or(QString()); }

    const std::optional<QString> &environmentVariables() const { return environmentVariables_; }
    // The presenter's key changed (or went): the third step's button follows.
    void setEnvironmentVariables(std::optional<QString> text);
    // The presenter shows the sheet again: back to the first step, nothing marked copied.
    void presented();

    Q_INVOKABLE void back();
    // "Next", or "Done" on the last step (which asks to close and stays on its step).
    Q_INVOKABLE void forward();
    // Escape: asks to close from any step, as "Done" does on the last.
    Q_INVOKABLE void dismiss();
    Q_INVOKABLE void pressAction();
    Q_INVOKABLE void openPage();
    void copyDomain();

signals:
    void stepChanged();
    void actionChanged();
    void makeNewKeyRequested();
    void doneRequested();

private:
    void copy(const QString &text, const QString &tag, bool secret);

    Environment environment_;
    QString displayAddress_;
    QString ingestHost_;
    QList<Step> steps_;
    std::optional<QString> environmentVariables_;
    int step_ = 0;
    std::optional<QString> copied_;
};

} // namespace tarnwick
