#pragma once

#include "service/WebAuthSession.h"

#include <QString>
#include <QUrl>

#include <stdexcept>

namespace tarnwick::test {

// The sign-in page of a test that reads a service signed in: opening it is a fault of the code under test, which
// fails the test at once.
class NoBrowser : public WebAuthSession {
public:
    QCoro::Task<QUrl> authenticate(QUrl, QString) override {
        throw std::logic_error("the sign-in page was opened while signed in");
        co_return QUrl();
    }
    void cancel() override {}
};

} // namespace tarnwick::test
