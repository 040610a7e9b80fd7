// The tarnwick:// links: the sign-in callback and the check the single-instance socket applies to a handed-over
// link (links tarnwick_fuzz_core). Properties: nothing crashes; a link is taken only when it is of the app's
// scheme and within the length limit; a taken link, written in its encoded form and read again, is still taken
// and gives the same callback. The encoded form, which is what the forwarder sends, is a URI by RFC 3986's own
// grammar, and the callback is the one a reader written here from that grammar finds in it (UriReader.h):
// host "auth" and path "/callback" as the RFC compares them, then the first "code" and "state" of the query with
// a value, else the "id_token", "refresh_token" and "state" of the fragment (a later one of a name in its place).
#include "FuzzSupport.h"
#include "UriReader.h"

#include "app/SingleInstance.h"
#include "service/AuthService.h"
#include "service/CallbackResult.h"

#include <QStringList>
#include <QUrl>

#include <map>
#include <vector>

using namespace tarnwick;

namespace {

// A value of the query or the fragment: percent-decoded when that gives UTF-8, else as it stands (a service that
// sends a stray "%" still signs the user in with the text it sent).
QString value(std::string_view raw) {
    const std::optional<std::string> decoded = fuzz::percentDecoded(raw);
    const std::string &text = decoded && fuzz::isUtf8(*decoded) ? *decoded : std::string(raw);
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

std::optional<CallbackResult> callbackOf(const fuzz::UriParts &uri) {
    const std::optional<std::string> host = uri.host ? fuzz::percentDecoded(*uri.host, true) : std::nullopt;
    const std::optional<std::string> path = fuzz::percentDecoded(uri.path, true);
    if (fuzz::asciiLower(uri.scheme) != "tarnwick" || !host || fuzz::asciiLower(*host) != "auth" || !path ||
        *path != "/callback") {
        return std::nullopt;
    }
    if (uri.query) {
        std::optional<QString> code;
        std::optional<QString> state;
        for (const std::string_view piece : fuzz::pieces(*uri.query, '&')) {
            const std::size_t equals = piece.find('=');
            if (equals == std::string_view::npos) {
                continue;
            }
            const QString name = value(piece.substr(0, equals));
            std::optional<QString> *slot = name == QLatin1String("code")    ? &code
                                           : name == QLatin1String("state") ? &state
                                                                            : nullptr;
            if (slot != nullptr && !*slot) {
                *slot = value(piece.substr(equals + 1));
            }
        }
        if (code && state) {
            return CallbackResult::code(*code, *state);
        }
    }
    if (!uri.fragment) {
        return std::nullopt;
    }
    std::map<QString, QString> fragment;
    for (const std::string_view piece : fuzz::pieces(*uri.fragment, '&')) {
        const std::size_t equals = piece.find('=');
        if (equals == std::string_view::npos || equals == 0 || equals + 1 == piece.size()) {
            continue;
        }
        // A name is compared as the RFC compares URIs: its unreserved characters alike however written.
        const std::optional<std::string> name = fuzz::percentDecoded(piece.substr(0, equals), true);
        fuzz::check(name.has_value(), "a URI's fragment holds a broken escape");
        fragment[QString::fromUtf8(name->data(), qsizetype(name->size()))] = value(piece.substr(equals + 1));
    }
    const auto idToken = fragment.find(QStringLiteral("id_token"));
    const auto refreshToken = fragment.find(QStringLiteral("refresh_token"));
    const auto state = fragment.find(QStringLiteral("state"));
    if (idToken == fragment.end() || refreshToken == fragment.end() || state == fragment.end()) {
        return std::nullopt;
    }
    return CallbackResult::tokens(idToken->second, refreshToken->second, state->second);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    (void)fuzz::home();
    const QByteArray line = fuzz::bytes(data, size);
    const QString text = QString::fromUtf8(line);

    (void)SingleInstance::linkArgument({QStringLiteral("tarnwick"), text, QStringLiteral("--x")});
    for (const QUrl &url : {QUrl::fromEncoded(line, QUrl::StrictMode), QUrl(text)}) {
        const std::optional<CallbackResult> callback = AuthService::parseCallback(url);
        if (!SingleInstance::isAcceptable(url)) {
            continue;
        }
        const QByteArray encoded = url.toEncoded();
        fuzz::check(url.scheme().compare(QLatin1String("tarnwick"), Qt::CaseInsensitive) == 0,
                    "a link of another scheme was taken");
        fuzz::check(encoded.size() <= SingleInstance::maxURLBytes, "a link over the length limit was taken");
        const QUrl again = QUrl::fromEncoded(encoded, QUrl::StrictMode);
        fuzz::check(SingleInstance::isAcceptable(again), "a taken link is refused once handed over");
        fuzz::check(AuthService::parseCallback(again) == callback, "a handed-over link gives another callback");

        const std::optional<fuzz::UriParts> uri = fuzz::readUri(std::string_view(encoded.data(), encoded.size()));
        fuzz::check(uri.has_value(), "a taken link is sent in a form that is no URI");
        fuzz::check(fuzz::asciiLower(uri->scheme) == "tarnwick", "a taken link is sent with another scheme");
        fuzz::check(callbackOf(*uri) == callback, "the link's callback is not the one its URI carries");
    }
    return 0;
}
