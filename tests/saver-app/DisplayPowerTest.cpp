// The display reader the saver watch asks, against an X server of the test's own: DPMS levels and XScreenSaver's
// root-window status set by a second client.
#include "platform/DisplayPower.h"

#include "../platform/X11TestServer.h"
#include "ScopedEnvironment.h"

#include <gtest/gtest.h>

#include <xcb/dpms.h>

#include <cstdlib>
#include <cstring>

using tarnwick::platform::DisplayPower;
using tarnwick::test::ScopedEnvironment;
using tarnwick::test::Xvfb;

namespace {

// The second client: what a power manager and XScreenSaver do to the server.
class ServerControl {
public:
    // The display must belong to a running server, since the setup data is read straight away; the
    // tests assert that first. The first screen's root window is kept because both XScreenSaver
    // properties are set on it.
    explicit ServerControl(const QByteArray &display)
        : connection_(xcb_connect(display.constData(), nullptr)) {
        root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
    }
    ~ServerControl() { xcb_disconnect(connection_); }
    // The destructor closes the connection, so a copy would close it twice.
    ServerControl(const ServerControl &) = delete;
    ServerControl &operator=(const ServerControl &) = delete;

    bool hasDPMS() {
        // XCB caches this reply and it belongs to the connection, so unlike the other replies here
        // it must not be freed.
        const xcb_query_extension_reply_t *extension = xcb_get_extension_data(connection_, &xcb_dpms_id);
        return extension != nullptr && extension->present != 0;
    }
    void dpms(bool enabled, uint16_t level = XCB_DPMS_DPMS_MODE_ON) {
        if (enabled) {
            // The server refuses to force a level while DPMS is disabled, hence enabling comes
            // first.
            xcb_dpms_enable(connection_);
            xcb_dpms_force_level(connection_, level);
        } else {
            xcb_dpms_disable(connection_);
        }
        sync();
    }
    // XScreenSaver's status: the first item BLANK, LOCK or 0, then the time and the running hack.
    void status(const char *first) {
        // A null name stores 0 as the first item, which is the state of a saver that runs but does
        // not blank.
        const uint32_t items[3] = {first != nullptr ? atom(first) : 0u, 1234u, 1u};
        // Replace mode drops the previous status, so each call leaves exactly three 32-bit items.
        xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, root_, atom("_SCREENSAVER_STATUS"), XCB_ATOM_INTEGER,
                            32, 3, items);
        sync();
    }

    // XScreenSaver's daemon announces itself with its version on the root window; it removes it when it exits.
    void daemon(bool running) {
        if (running) {
            const char version[] = "6.06";
            // Format 8 counts bytes, and the length leaves out the terminating zero.
            xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, root_, atom("_SCREENSAVER_VERSION"),
                                XCB_ATOM_STRING, 8, uint32_t(std::strlen(version)), version);
        } else {
            xcb_delete_property(connection_, root_, atom("_SCREENSAVER_VERSION"));
        }
        sync();
    }

private:
    // A round trip: the server handles one client's requests in order, so once this reply has
    // arrived the earlier changes are in place. Without it the reader, being another client, could
    // ask too soon. The reply's content is not needed and is freed at once.
    void sync() { std::free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr)); }
    // The 0 has the server create an atom that does not exist yet, as on a fresh server where
    // XScreenSaver has not run. A failed request gives XCB_ATOM_NONE.
    xcb_atom_t atom(const char *name) {
        xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(
            connection_, xcb_intern_atom(connection_, 0, uint16_t(std::strlen(name)), name), nullptr);
        const xcb_atom_t value = reply != nullptr ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(reply);
        return value;
    }

    xcb_connection_t *connection_;
    xcb_window_t root_ = XCB_WINDOW_NONE;
};

} // namespace

// With no server to ask, all three answers fall back to false.
TEST(DisplayPower, WithoutADisplayNothingSleepsOrBlanks) {
    ScopedEnvironment display("DISPLAY", std::nullopt);
    DisplayPower power;
    EXPECT_FALSE(power.displaysAsleep());
    EXPECT_FALSE(power.screenSaverBlanked());
    EXPECT_FALSE(power.screenSaverDaemonRuns());
}

TEST(DisplayPower, ReadsXScreenSaversStatusWhenAsked) {
    Xvfb server;
    ASSERT_FALSE(server.display().isEmpty()) << "Xvfb did not start";
    ScopedEnvironment display("DISPLAY", server.display());
    ServerControl control(server.display());
    // Created after DISPLAY is set, so that it finds the test's server. Locals are destroyed in
    // reverse order, so both clients are gone before the server stops.
    DisplayPower power;

    EXPECT_FALSE(power.screenSaverBlanked()) << "no XScreenSaver: no status property";
    // One reader serves the whole test, so each change has to be seen by a fresh query and not
    // answered from a value kept earlier.
    control.status("BLANK");
    EXPECT_TRUE(power.screenSaverBlanked());
    control.status(nullptr);
    EXPECT_FALSE(power.screenSaverBlanked()) << "0 while it does not blank";
    control.status("LOCK");
    EXPECT_TRUE(power.screenSaverBlanked());
    EXPECT_FALSE(power.displaysAsleep());
}

TEST(DisplayPower, TellsWhetherXScreenSaversDaemonRuns) {
    Xvfb server;
    ASSERT_FALSE(server.display().isEmpty()) << "Xvfb did not start";
    ScopedEnvironment display("DISPLAY", server.display());
    ServerControl control(server.display());
    DisplayPower power;

    // The property is absent at first, then set, then deleted. No daemon process exists here, so
    // its presence on the root window is what decides.
    EXPECT_FALSE(power.screenSaverDaemonRuns());
    control.daemon(true);
    EXPECT_TRUE(power.screenSaverDaemonRuns());
    control.daemon(false);
    EXPECT_FALSE(power.screenSaverDaemonRuns());
}

TEST(DisplayPower, ReadsTheDPMSLevelWhenAsked) {
    Xvfb server({QStringLiteral("+extension"), QStringLiteral("DPMS")}); // where the server can offer it
    ASSERT_FALSE(server.display().isEmpty()) << "Xvfb did not start";
    ScopedEnvironment display("DISPLAY", server.display());
    ServerControl control(server.display());
    DisplayPower power;
    if (!control.hasDPMS()) {
        EXPECT_FALSE(power.displaysAsleep()) << "a server without DPMS never sleeps";
        GTEST_SKIP() << "this X server has no DPMS extension (Xvfb offers none): the levels are not tried";
    }
    control.dpms(true, XCB_DPMS_DPMS_MODE_ON);
    EXPECT_FALSE(power.displaysAsleep());
    // Standby, suspend and off all count as asleep; on is the one level that does not.
    for (const uint16_t level : {XCB_DPMS_DPMS_MODE_STANDBY, XCB_DPMS_DPMS_MODE_SUSPEND, XCB_DPMS_DPMS_MODE_OFF}) {
        control.dpms(true, level);
        EXPECT_TRUE(power.displaysAsleep()) << "level " << level;
    }
    control.dpms(true, XCB_DPMS_DPMS_MODE_ON);
    EXPECT_FALSE(power.displaysAsleep()) << "woken";
    control.dpms(false);
    EXPECT_FALSE(power.displaysAsleep()) << "DPMS off: the displays never sleep";
}
