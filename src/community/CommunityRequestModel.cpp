#include "community/CommunityRequestModel.h"

#include "community/CommunityDraft.h"
#include "community/CommunitySubmissions.h"
#include "service/CommunityAPIError.h"
#include "service/FireAndForget.h"

#include <QPointer>

namespace tarnwick {

namespace {

const QString &reachText() {
    static const QString text = QStringLiteral("Couldn’t reach Tarnwick. Check your connection and try again.");
    return text;
}

QCoro::Task<void> sendRequest(QPointer<CommunityRequestModel> model, CommunitySubmissions *submissions, QString text,
                              std::function<void(CommunityRequestModel *, bool, QString)> done) {
    try {
        co_await submissions->request(text);
    } catch (...) {
        if (model)
            done(model, false, CommunityRequestModel::failureText(std::current_exception()));
        co_return;
    }
    if (model)
        done(model, true, {});
}

} // namespace

CommunityRequestModel::CommunityRequestModel(CommunitySubmissions &submissions, QObject *parent)
    : QObject(parent)
    , submissions_(submissions) {
    connect(this, &CommunityRequestModel::textChanged, this, &CommunityRequestModel::stateChanged);
}

CommunityRequestModel::~CommunityRequestModel() = default;

void CommunityRequestModel::setText(const QString &text) {
    if (text == text_)
        return;
    text_ = text;
    failure_.clear();
    emit textChanged();
}

QString CommunityRequestModel::title() const {
    return sent_ ? QStringLiteral("Noted.") : QStringLiteral("Request an agent");
}

QString CommunityRequestModel::line() const {
    return sent_ ? QStringLiteral("It's on the list. You'll hear in your notifications if it's planned or done.")
                 : QStringLiteral("Say what you'd like them to do. We read every request.");
}

QString CommunityRequestModel::problemLine() const {
    if (!failure_.isEmpty())
        return failure_;
    if (!text_.isEmpty()) {
        if (const auto problem = CommunityDraft::requestProblem(text_))
            return *problem;
    }
    return QStringLiteral(" ");
}

int CommunityRequestModel::count() const {
    return static_cast<int>(CommunityDraft::length(CommunityDraft::trimmingWhiteSpace(text_)));
}

QString CommunityRequestModel::counterText() const {
    return QString::number(count()) + QStringLiteral(" / 500");
}

bool CommunityRequestModel::hasProblem() const {
    return CommunityDraft::requestProblem(text_).has_value();
}

QString CommunityRequestModel::sendTitle() const {
    return sending_ ? QStringLiteral("Sending") : QStringLiteral("Send");
}

QVariantMap CommunityRequestModel::texts() {
    return {
        {QStringLiteral("placeholder"), QStringLiteral("I'd like an agent that…")},
        {QStringLiteral("cancel"), QStringLiteral("Cancel")},
        {QStringLiteral("done"), QStringLiteral("Done")},
        {QStringLiteral("editorName"), QStringLiteral("Your request")},
    };
}

void CommunityRequestModel::send() {
    if (hasProblem() || sending_)
        return;
    sending_ = true;
    emit stateChanged();
    fireAndForget(sendRequest(this, &submissions_, text_, [](CommunityRequestModel *model, bool sent, QString failure) {
        model->finish(sent, std::move(failure));
    }));
}

void CommunityRequestModel::finish(bool sent, QString failure) {
    if (sent)
        sent_ = true;
    else
        failure_ = std::move(failure);
    sending_ = false;
    emit stateChanged();
}

void CommunityRequestModel::close() {
    if (onClose)
        onClose();
}

QString CommunityRequestModel::failureText(const std::exception_ptr &error) {
    try {
        std::rethrow_exception(error);
    } catch (const CommunityAPIError &refusal) {
        if (refusal.status() == 409)
            return QStringLiteral("You have 5 requests open already. Wait for one to be answered.");
        return refusal.userText();
    } catch (...) {
        return reachText();
    }
}

} // namespace tarnwick

#include "moc_CommunityRequestModel.cpp"
