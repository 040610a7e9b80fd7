#pragma once

#include "app/ConfirmationPrompt.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QUrl>

#include <chrono>

class QQmlEngine;
class QQuickWindow;

namespace tarnwick {

// The confirmation prompt as a small modal Qt Quick window (ConfirmationDialog.qml of Tarnwick.App), one
// window per question. The window is made when asked and destroyed once answered.
//
// A question nobody answers does not wait for good: after the answer time-out the window closes and the
// answer is no, the safe one for every question the app asks. Destroying the prompt closes its open windows;
// their questions are answered no.
//
// Main thread only; the engine must outlive the prompt.
class QuickConfirmationPrompt : public QObject, public ConfirmationPrompt {
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds defaultAnswerTimeout{std::chrono::minutes(30)};

    // qrc:/Tarnwick/App/ConfirmationDialog.qml
    static QUrl dialogURL();

    explicit QuickConfirmationPrompt(QQmlEngine &engine, QObject *parent = nullptr);
    QuickConfirmationPrompt(QQmlEngine &engine, std::chrono::milliseconds answerTimeout, QObject *parent = nullptr);
    ~QuickConfirmationPrompt() override;

    QuickConfirmationPrompt(const QuickConfirmationPrompt &) = delete;
    QuickConfirmationPrompt &operator=(const QuickConfirmationPrompt &) = delete;

    // Shows a new window with the request's texts and answers when it is hidden: true only for the confirming
    // button (clicked, or Return or Space while it has the focus; the window opens with the focus on the other
    // one). A window that cannot be made answers false at once, with a warning.
    QCoro::Task<bool> ask(Request request) override;

    // The windows waiting for an answer, oldest first.
    QList<QQuickWindow *> openWindows() const;

signals:
    // A window has just been shown for a question.
    void windowShown(QQuickWindow *window);

private:
    QPointer<QQmlEngine> engine_;
    std::chrono::milliseconds answerTimeout_;
    QList<QPointer<QQuickWindow>> windows_;
};

} // namespace tarnwick
