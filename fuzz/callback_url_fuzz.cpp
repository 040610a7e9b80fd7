// The tarnwick:// links: the sign-in callback and the check the single-instance socket applies to a handed-over
// link (links tarnwick_fuzz_core). Properties: nothing crashes; a link is taken only when it is of the app's
// scheme and within the length limit; a taken link, written in its encoded form and read again, is still taken
// and gives the same callback.
#include "FuzzSupport.h"

#include "app/SingleInstance.h"
#include "service/AuthService.h"
#include "service/CallbackResult.h"

#include <QStringList>
#include <QUrl>

using namespace tarnwick;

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
    }
    return 0;
}
