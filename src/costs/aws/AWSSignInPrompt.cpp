#include "costs/aws/AWSSignInPrompt.h"

#include "platform/Workspace.h"

#include <algorithm>

namespace tarnwick {

namespace {

const QString visitLine = QStringLiteral("Please visit the following URL:");
const QString codeLine = QStringLiteral("Then enter the code:");
const QString completeLine =
    QStringLiteral("Alternatively, you may visit the following URL which will autofill the code upon loading:");

// A user code as the sign-in service hands them out ("ABCD-EFGH"); anything else is not shown to the user.
bool isCode(const QString &text) {
    if (text.isEmpty() || text.size() > 32) {
        return false;
    }
    return std::all_of(text.cbegin(), text.cend(), [](QChar c) {
        return (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) || (c >= QLatin1Char('a') && c <= QLatin1Char('z')) ||
               (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('-');
    });
}

} // namespace

AWSSignInPrompt::AWSSignInPrompt(Open onPage, std::chrono::milliseconds settle, QObject *parent)
    : QObject(parent)
    , open_(std::move(onPage)) {
    settle_.setSingleShot(true);
    settle_.setInterval(std::max(settle, std::chrono::milliseconds(0)));
    connect(&settle_, &QTimer::timeout, this, [this] { open(); });
}

std::optional<QUrl> AWSSignInPrompt::address(const QString &text) {
    const bool plain = !text.isEmpty() && std::all_of(text.cbegin(), text.cend(),
                                                      [](QChar c) { return c.unicode() > 0x20 && c.unicode() < 0x7f; });
    if (!plain) {
        return std::nullopt;
    }
    const QUrl url(text, QUrl::StrictMode);
    // What the desktop's opener takes from outside data: https with a host, nothing else.
    if (!platform::Workspace::isAllowed(url, platform::Workspace::OpenPolicy::OutsideData)) {
        return std::nullopt;
    }
    return url;
}

std::optional<AWSSignInPrompt::Page> AWSSignInPrompt::page() const {
    if (complete_) {
        // The CLI named the address to open: one refused is not replaced by a guess.
        if (const std::optional<QUrl> url = address(*complete_)) {
            return Page{*url, QString()};
        }
        return std::nullopt;
    }
    if (!address_) {
        return std::nullopt;
    }
    const std::optional<QUrl> url = address(*address_);
    if (!url) {
        return std::nullopt;
    }
    return Page{*url, code_ && isCode(*code_) ? *code_ : QString()};
}

void AWSSignInPrompt::read(const QByteArray &chunk) {
    if (done_) {
        return;
    }
    const qsizetype room = std::max<qsizetype>(0, readCap - taken_);
    const QByteArray kept = chunk.left(room);
    taken_ += kept.size();
    pending_ += kept;
    qsizetype start = 0;
    for (qsizetype end = pending_.indexOf('\n'); end >= 0; end = pending_.indexOf('\n', start)) {
        readLine(QString::fromUtf8(pending_.constData() + start, end - start));
        start = end + 1;
    }
    pending_.remove(0, start);
    if (isWhole()) {
        open();
    } else if (page() && !settle_.isActive()) {
        settle_.start();
    }
}

void AWSSignInPrompt::readLine(const QString &line) {
    const QString text = line.trimmed();
    if (text == visitLine) {
        expecting_ = Expecting::address;
        return;
    }
    if (text == codeLine) {
        expecting_ = Expecting::code;
        return;
    }
    if (text == completeLine) {
        expecting_ = Expecting::complete;
        return;
    }
    if (text.isEmpty()) {
        return; // the blank lines between a heading and its value
    }
    std::optional<QString> *value = nullptr;
    switch (expecting_) {
    case Expecting::address:
        value = &address_;
        break;
    case Expecting::code:
        value = &code_;
        break;
    case Expecting::complete:
        value = &complete_;
        break;
    case Expecting::nothing:
        break;
    }
    expecting_ = Expecting::nothing;
    if (value != nullptr && !value->has_value()) {
        *value = text;
    }
}

void AWSSignInPrompt::open() {
    if (done_) {
        return;
    }
    done_ = true;
    settle_.stop();
    if (const std::optional<Page> found = page(); found && open_) {
        open_(*found);
    }
}

void AWSSignInPrompt::finish() {
    done_ = true;
    settle_.stop();
}

} // namespace tarnwick

#include "moc_AWSSignInPrompt.cpp"
