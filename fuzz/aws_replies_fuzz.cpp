// Links tarnwick_core. AWS replies, login records and the signer's canonical forms from arbitrary bytes.
#include "costs/aws/AWSAPI.h"
#include "costs/aws/AWSClientError.h"
#include "costs/aws/AWSConnection.h"
#include "costs/aws/SigV4.h"
#include "service/WireJson.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

using namespace tarnwick;

namespace {

// A reader may refuse a reply only with the client's own error.
template <typename Read> void readOrRefuse(Read read) {
    try {
        read();
    } catch (const AWSClientError &) {
    }
}

void check(bool holds) {
    if (!holds) {
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));

    readOrRefuse([&] {
        const AWSAPI::CostPage page = AWSAPI::readCostRows(bytes);
        check(!page.nextPageToken || !page.nextPageToken->isEmpty());
        for (const AWSCostRow &row : page.rows) {
            check(std::isfinite(row.amount));
        }
    });
    readOrRefuse([&] { check(!AWSAPI::readAccounts(bytes).nextToken.value_or(QStringLiteral("x")).isEmpty()); });
    readOrRefuse([&] { check(!AWSAPI::readOrganization(bytes).isEmpty()); });
    readOrRefuse([&] { AWSAPI::readCallerIdentity(bytes); });

    // Reading an error reply never fails, and its code is always bare: no namespace, no detail.
    const AWSClientError error = AWSAPI::readError(400, bytes.left(64), bytes);
    if (error.kind() == AWSClientError::Kind::service) {
        check(!error.code().isEmpty() && !error.code().contains(QLatin1Char('#')) &&
              !error.code().contains(QLatin1Char(':')));
    }

    // A login that reads writes back to the same login.
    try {
        const AWSConnection login = wire::record<AWSConnection>(wire::parse(bytes));
        const nlohmann::json written = login;
        check(wire::record<AWSConnection>(written) == login);
    } catch (const DecodingError &) {
    }

    // The canonical forms are encoded once: signing a URL made of them gives them back unchanged.
    const QUrl url(QStringLiteral("https://example.com/") + QString::fromUtf8(bytes));
    if (!url.isValid()) {
        return 0;
    }
    const QString path = SigV4::canonicalPath(url);
    const QString query = SigV4::canonicalQuery(url);
    check(path.startsWith(QLatin1Char('/')));
    const QUrl again(QStringLiteral("https://example.com") + path +
                     (query.isEmpty() ? QString() : QLatin1Char('?') + query));
    check(SigV4::canonicalPath(again) == path);
    check(SigV4::canonicalQuery(again) == query);
    return 0;
}
