#pragma once

#include <QObject>
#include <QString>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <exception>
#include <functional>

namespace tarnwick {

class CommunitySubmissions;

// The request sheet's state, texts and rules: the request as typed, whether it may be sent, its count, the
// Send flow and the texts of a failed send. The hiring page makes one per sheet with the shared submissions
// service and the way to dismiss the sheet. Main thread only. Closing does not stop a request already sent.
class CommunityRequestModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The hiring page makes the request sheet's model")
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)
    Q_PROPERTY(bool sending READ sending NOTIFY stateChanged)
    Q_PROPERTY(bool sent READ sent NOTIFY stateChanged)
    Q_PROPERTY(QString failure READ failure NOTIFY stateChanged)
    Q_PROPERTY(QString title READ title NOTIFY stateChanged)
    Q_PROPERTY(QString line READ line NOTIFY stateChanged)
    // The footer's left line: the failure, else the rule's refusal of a non-empty text, else one space.
    Q_PROPERTY(QString problemLine READ problemLine NOTIFY stateChanged)
    Q_PROPERTY(int count READ count NOTIFY textChanged)
    Q_PROPERTY(QString counterText READ counterText NOTIFY textChanged)
    Q_PROPERTY(bool canSend READ canSend NOTIFY stateChanged)
    Q_PROPERTY(qreal sendOpacity READ sendOpacity NOTIFY stateChanged)
    Q_PROPERTY(QString sendTitle READ sendTitle NOTIFY stateChanged)
    Q_PROPERTY(QVariantMap texts READ texts CONSTANT)

public:
    explicit CommunityRequestModel(CommunitySubmissions &submissions, QObject *parent = nullptr);
    ~CommunityRequestModel() override;

    // Run by Cancel and Done; does nothing while empty.
    std::function<void()> onClose = {};

    QString text() const { return text_; }
    // Every change clears the last failure.
    void setText(const QString &text);
    bool sending() const { return sending_; }
    bool sent() const { return sent_; }
    QString failure() const { return failure_; }
    QString title() const;
    QString line() const;
    QString problemLine() const;
    int count() const;
    QString counterText() const;
    bool hasProblem() const;
    bool canSend() const { return !hasProblem() && !sending_; }
    qreal sendOpacity() const { return hasProblem() ? 0.45 : 1.0; }
    QString sendTitle() const;
    static QVariantMap texts();

    // Sends the text unless the rule refuses it or a send is on its way; returns at once.
    Q_INVOKABLE void send();
    Q_INVOKABLE void close();

    // What a failed send shows.
    static QString failureText(const std::exception_ptr &error);

signals:
    void textChanged();
    void stateChanged();

private:
    void finish(bool sent, QString failure);

    CommunitySubmissions &submissions_;
    QString text_;
    bool sending_ = false;
    bool sent_ = false;
    QString failure_;
};

} // namespace tarnwick
