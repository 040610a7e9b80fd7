#include "service/ErrorText.h"

#include "service/APIError.h"
#include "service/DecodingError.h"
#include "service/NetworkError.h"

namespace tarnwick {

QString errorText(const std::exception_ptr &error) {
    try {
        std::rethrow_exception(error);
    } catch (const APIError &apiError) {
        return apiError.userText();
    } catch (const NetworkError &networkError) {
        return networkError.userText();
    } catch (const DecodingError &decodingError) {
        return decodingError.userText();
    } catch (const std::exception &other) {
        return QString::fromUtf8(other.what());
    } catch (...) {
        return QStringLiteral("Unknown error");
    }
}

} // namespace tarnwick
