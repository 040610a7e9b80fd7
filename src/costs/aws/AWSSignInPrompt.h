#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QUrl>

#include <chrono>
#include <functional>
#include <optional>

namespace tarnwick {

// What one `aws sso login --no-browser` prints while it waits for the user's approval, read as it comes, and the
// sign-in page it names, opened once. The AWS CLI 2.9 prints, in one piece:
//
//     Browser will not be automatically opened.
//     Please visit the following URL:
//
//     https://device.sso.us-east-1.amazonaws.com/
//
//     Then enter the code:
//
//     ABCD-EFGH
//
//     Alternatively, you may visit the following URL which will autofill the code upon loading:
//     https://device.sso.us-east-1.amazonaws.com/?user_code=ABCD-EFGH
//
// The last address is the one the CLI itself would open. Later CLIs print the code and that address a moment after
// the first, or only the first address when the page needs no code; older ones print no last address, so the user
// is told the code to enter.
//
// Only an https address with a host is ever opened; an address that is anything else, or not one plain word, is
// not, and none is taken in its place. Addresses carry a one-time code: they are never logged.
class AWSSignInPrompt : public QObject {
    Q_OBJECT

public:
    // The page to open, and the code the user enters there (empty when the address carries it).
    struct Page {
        QUrl address;
        QString code;
        bool operator==(const Page &other) const = default;
    };
    using Open = std::function<void(const Page &page)>;

    // How long a first address waits for the code and its address to follow.
    static constexpr std::chrono::milliseconds defaultSettle{500};
    // Output past this many bytes is not looked at: the CLI's prompt is a few hundred.
    static constexpr qsizetype readCap = qsizetype(64) * 1024;

    explicit AWSSignInPrompt(Open onPage, std::chrono::milliseconds settle = defaultSettle, QObject *parent = nullptr);

    // One more piece of standard output; only whole lines count. Opens the page at once when the address that
    // carries the code is read; after `settle` when only a first address is.
    void read(const QByteArray &chunk);
    // The run is over: nothing opens any more.
    void finish();
    // The page has been opened, or will never be.
    bool isDone() const { return done_; }

    // The page the lines read so far name; none while they name none, or when the address they name is refused.
    std::optional<Page> page() const;
    // The address that carries the code has been read: nothing more is waited for.
    bool isWhole() const { return complete_.has_value(); }

    // `text` when it is one https address with a host, printable ASCII without spaces.
    static std::optional<QUrl> address(const QString &text);

private:
    enum class Expecting { nothing, address, code, complete };

    void readLine(const QString &line);
    void open();

    Open open_;
    QByteArray pending_;
    qsizetype taken_ = 0;
    Expecting expecting_ = Expecting::nothing;
    std::optional<QString> address_;
    std::optional<QString> code_;
    std::optional<QString> complete_;
    QTimer settle_;
    bool done_ = false;
};

} // namespace tarnwick
