#pragma once

#include "dashboard/DashboardService.h"

#include "RecordingWorkspace.h"
#include "SignedInService.h"

#include <memory>

namespace tarnwick::test {

// The boards' service as their views and rows meet it, over a signed-in user's fake service. Route the fake, then
// make the service.
struct SignedInBoards : SignedInService {
    std::unique_ptr<DashboardService> service;

    void makeService() {
        service = std::make_unique<DashboardService>(store, auth, &network, server.url().toString(), &clock);
        service->setDebugLog(log);
    }
};

} // namespace tarnwick::test
