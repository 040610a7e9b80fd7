#pragma once

#include "costs/aws/AWSConnection.h"
#include "costs/aws/AWSCredentials.h"
#include "costs/aws/AWSProcessRunner.h"

#include <QCoroTask>
#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>

#include <exception>
#include <functional>
#include <memory>
#include <optional>

namespace tarnwick {

class AWSSecretStoring;

// One resolution of a login's credentials that several callers wait for.
class AWSCredentialResolution : public QObject {
    Q_OBJECT

public:
    bool done = false;
    std::optional<AWSCredentials> value;
    std::exception_ptr error;

signals:
    void finished();
};

// Turns an AWS login into credentials: the pasted keys from the keyring, a profile's long-lived keys from the
// AWS credentials file, and every other profile (single sign-on, roles, MFA, credential processes) through
// the AWS CLI's export-credentials. Temporary credentials are kept until 300 s before they expire; long-lived
// keys are read afresh on every call. Callers asking for one login at the same time share one resolution, its
// credentials or its error; a failure is never kept. Everything it throws is an AWSClientError.
//
// Nothing is stored on disk. The runner and the store must outlive the provider and its calls. Main thread
// only.
class AWSCredentialProvider : public QObject {
    Q_OBJECT

public:
    using LocateCLI = std::function<QCoro::Task<std::optional<QString>>()>;
    using Now = std::function<QDateTime()>;

    // How long an export may run, and the margin before an expiry inside which cached credentials are no
    // longer handed out.
    static constexpr int exportTimeoutSeconds = 15;
    static constexpr qint64 expiryMarginSeconds = 300;

    // `home` is the folder whose .aws files are read; `locateCLI` finds the `aws` executable anew for every
    // export; `now` is the clock the expiries are compared with.
    AWSCredentialProvider(QString home, AWSProcessRunning &runner, AWSSecretStoring &secrets, LocateCLI locateCLI,
                          Now now, QObject *parent = nullptr);
    ~AWSCredentialProvider() override;

    QCoro::Task<AWSCredentials> credentials(AWSConnection login);
    // Drops the login's kept credentials (a resolution in flight goes on), so the next call resolves afresh.
    void forget(const AWSConnection &login);
    // Drops every login's kept credentials.
    void forgetAll();

    // The credentials an export printed, or the error its run stands for.
    static AWSCredentials readExport(const AWSProcessResult &result, const QString &profile);

    // The six arguments of an export.
    static QStringList exportArguments(const QString &profile);

private:
    struct Sources {
        QString home;
        AWSProcessRunning *runner;
        AWSSecretStoring *secrets;
        LocateCLI locateCLI;
    };
    static QCoro::Task<AWSCredentials> resolve(Sources sources, AWSConnection login);
    static QCoro::Task<AWSCredentials> exportCredentials(Sources sources, QString profile);
    static QCoro::Task<void> drive(QPointer<AWSCredentialProvider> self, Sources sources, AWSConnection login,
                                   std::shared_ptr<AWSCredentialResolution> resolution);

    Sources sources_;
    Now now_;
    QHash<AWSConnection, AWSCredentials> cache_;
    QHash<AWSConnection, std::shared_ptr<AWSCredentialResolution>> inFlight_;
};

} // namespace tarnwick
