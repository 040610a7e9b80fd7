// The secret clipboard on an X server of the test's own: the app's side runs in a small client of its own
// (SecretClipboardOwner), and the test reads the clipboard back as a second X client, as a clipboard manager would.
#include "Xvfb.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QProcess>
#include <QProcessEnvironment>

#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <poll.h>
#include <string>
#include <vector>

using tarnwick::test::Xvfb;

namespace {

// A second X client that asks the clipboard's owner for its contents.
class ClipboardReader {
public:
    explicit ClipboardReader(const QByteArray &display) {
        connection_ = xcb_connect(display.constData(), nullptr);
        if (xcb_connection_has_error(connection_) != 0) {
            return;
        }
        const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data;
        window_ = xcb_generate_id(connection_);
        xcb_create_window(connection_, XCB_COPY_FROM_PARENT, window_, screen->root, 0, 0, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_ONLY, screen->root_visual, 0, nullptr);
        clipboard_ = atom("CLIPBOARD");
        property_ = atom("TARNWICK_READ");
        xcb_flush(connection_);
    }
    ~ClipboardReader() {
        if (connection_ != nullptr) {
            xcb_disconnect(connection_);
        }
    }
    ClipboardReader(const ClipboardReader &) = delete;
    ClipboardReader &operator=(const ClipboardReader &) = delete;

    bool connected() const { return connection_ != nullptr && xcb_connection_has_error(connection_) == 0; }

    xcb_atom_t atom(const char *name) {
        auto cookie = xcb_intern_atom(connection_, 0, static_cast<uint16_t>(std::strlen(name)), name);
        std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
            xcb_intern_atom_reply(connection_, cookie, nullptr), &std::free);
        return reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
    }

    std::string atomName(xcb_atom_t atom) {
        std::unique_ptr<xcb_get_atom_name_reply_t, decltype(&std::free)> reply(
            xcb_get_atom_name_reply(connection_, xcb_get_atom_name(connection_, atom), nullptr), &std::free);
        return reply ? std::string(xcb_get_atom_name_name(reply.get()), xcb_get_atom_name_name_length(reply.get()))
                     : std::string();
    }

    bool hasOwner() {
        std::unique_ptr<xcb_get_selection_owner_reply_t, decltype(&std::free)> reply(
            xcb_get_selection_owner_reply(connection_, xcb_get_selection_owner(connection_, clipboard_), nullptr),
            &std::free);
        return reply && reply->owner != XCB_WINDOW_NONE;
    }

    // The clipboard converted to `target`; empty when the owner refuses or there is none.
    std::optional<QByteArray> read(const char *target) {
        xcb_convert_selection(connection_, window_, clipboard_, atom(target), property_, XCB_CURRENT_TIME);
        xcb_flush(connection_);
        // The owner is another process: waiting for its answer blocks nothing it needs.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < deadline) {
            std::unique_ptr<xcb_generic_event_t, decltype(&std::free)> event(xcb_poll_for_event(connection_),
                                                                             &std::free);
            if (!event) {
                pollfd fd{xcb_get_file_descriptor(connection_), POLLIN, 0};
                ::poll(&fd, 1, 100);
                continue;
            }
            if ((event->response_type & 0x7f) != XCB_SELECTION_NOTIFY) {
                continue;
            }
            const auto *notify = reinterpret_cast<xcb_selection_notify_event_t *>(event.get());
            if (notify->property == XCB_ATOM_NONE) {
                return std::nullopt;
            }
            std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> value(
                xcb_get_property_reply(
                    connection_,
                    xcb_get_property(connection_, 1, window_, property_, XCB_GET_PROPERTY_TYPE_ANY, 0, 1 << 20),
                    nullptr),
                &std::free);
            if (!value) {
                return std::nullopt;
            }
            const int bytes = xcb_get_property_value_length(value.get());
            return QByteArray(static_cast<const char *>(xcb_get_property_value(value.get())), bytes);
        }
        ADD_FAILURE() << "the clipboard's owner did not answer";
        return std::nullopt;
    }

    // The target names the owner offers.
    std::vector<std::string> targets() {
        std::vector<std::string> names;
        const std::optional<QByteArray> list = read("TARGETS");
        if (!list) {
            return names;
        }
        const auto *atoms = reinterpret_cast<const xcb_atom_t *>(list->constData());
        for (qsizetype i = 0; i < list->size() / static_cast<qsizetype>(sizeof(xcb_atom_t)); ++i) {
            names.push_back(atomName(atoms[i]));
        }
        return names;
    }

    // Takes the clipboard over, as another application copying something would.
    void own() {
        xcb_set_selection_owner(connection_, window_, clipboard_, XCB_CURRENT_TIME);
        xcb_flush(connection_);
    }
    bool owns() {
        std::unique_ptr<xcb_get_selection_owner_reply_t, decltype(&std::free)> reply(
            xcb_get_selection_owner_reply(connection_, xcb_get_selection_owner(connection_, clipboard_), nullptr),
            &std::free);
        return reply && reply->owner == window_;
    }
    // Answers the requests for what this client copied (`text`) that came in meanwhile.
    void serve(const QByteArray &text) {
        while (std::unique_ptr<xcb_generic_event_t, decltype(&std::free)> event{xcb_poll_for_event(connection_),
                                                                                &std::free}) {
            if ((event->response_type & 0x7f) != XCB_SELECTION_REQUEST) {
                continue;
            }
            const auto *request = reinterpret_cast<xcb_selection_request_event_t *>(event.get());
            xcb_atom_t property = request->property;
            if (request->target == atom("TARGETS")) {
                const xcb_atom_t targets[] = {atom("TARGETS"), atom("UTF8_STRING")};
                xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, request->requestor, property, XCB_ATOM_ATOM, 32,
                                    2, targets);
            } else if (request->target == atom("UTF8_STRING")) {
                xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, request->requestor, property, request->target,
                                    8, static_cast<uint32_t>(text.size()), text.constData());
            } else {
                property = XCB_ATOM_NONE;
            }
            xcb_selection_notify_event_t notify{};
            notify.response_type = XCB_SELECTION_NOTIFY;
            notify.time = request->time;
            notify.requestor = request->requestor;
            notify.selection = request->selection;
            notify.target = request->target;
            notify.property = property;
            xcb_send_event(connection_, 0, request->requestor, XCB_EVENT_MASK_NO_EVENT,
                           reinterpret_cast<const char *>(&notify));
            xcb_flush(connection_);
        }
    }

private:
    xcb_connection_t *connection_ = nullptr;
    xcb_window_t window_ = 0;
    xcb_atom_t clipboard_ = XCB_ATOM_NONE;
    xcb_atom_t property_ = XCB_ATOM_NONE;
};

// The owner program on the test's X server.
class Owner {
public:
    explicit Owner(const QByteArray &display) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(display));
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        process_.setProcessEnvironment(environment);
        process_.setProgram(QStringLiteral(TARNWICK_CLIPBOARD_OWNER));
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process_.start();
        started_ = process_.waitForStarted(10000);
    }
    ~Owner() {
        process_.closeWriteChannel();
        if (!process_.waitForFinished(10000)) {
            process_.kill();
            process_.waitForFinished(5000);
        }
    }
    Owner(const Owner &) = delete;
    Owner &operator=(const Owner &) = delete;

    bool started() const { return started_; }

    // Sends one command and, until its answer comes, runs `meanwhile` now and then.
    QByteArray send(const QByteArray &line, const std::function<void()> &meanwhile) {
        process_.write(line + '\n');
        process_.waitForBytesWritten(10000);
        while (!process_.canReadLine() && process_.state() == QProcess::Running) {
            meanwhile();
            process_.waitForReadyRead(20);
        }
        return process_.readLine().trimmed();
    }

    // Sends one command and waits for its answer.
    QByteArray send(const QByteArray &line) {
        process_.write(line + '\n');
        process_.waitForBytesWritten(10000);
        while (!process_.canReadLine() && process_.state() == QProcess::Running) {
            process_.waitForReadyRead(1000);
        }
        return process_.readLine().trimmed();
    }

private:
    QProcess process_;
    bool started_ = false;
};

bool contains(const std::vector<std::string> &names, const std::string &name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

TEST(SecretClipboard, MarksTheSecretForPasswordManagersAndTakesItOffUnchanged) {
    Xvfb server;
    ASSERT_FALSE(server.display().isEmpty()) << "Xvfb did not start";
    ClipboardReader reader(server.display());
    ASSERT_TRUE(reader.connected());
    Owner owner(server.display());
    ASSERT_TRUE(owner.started());

    const QByteArray secret = "OTEL_EXPORTER_OTLP_HEADERS=x-api-key=tw_secret key=";
    ASSERT_EQ(owner.send("secret " + secret), "secret");
    EXPECT_EQ(reader.read("UTF8_STRING"), std::optional<QByteArray>(secret));
    EXPECT_TRUE(contains(reader.targets(), "x-kde-passwordManagerHint"));
    EXPECT_EQ(reader.read("x-kde-passwordManagerHint"), std::optional<QByteArray>("secret"));

    // 120 s on, the clipboard still holds it: gone.
    ASSERT_EQ(owner.send("clear"), "cleared");
    EXPECT_FALSE(reader.hasOwner());
    EXPECT_EQ(reader.read("UTF8_STRING"), std::nullopt);
}

TEST(SecretClipboard, LeavesWhatWasCopiedMeanwhileAndMarksNoOtherCopy) {
    Xvfb server;
    ASSERT_FALSE(server.display().isEmpty()) << "Xvfb did not start";
    ClipboardReader reader(server.display());
    ASSERT_TRUE(reader.connected());
    Owner owner(server.display());
    ASSERT_TRUE(owner.started());

    ASSERT_EQ(owner.send("secret tw_secret"), "secret");
    ASSERT_EQ(owner.send("plain ingest.example.test"), "plain");
    EXPECT_FALSE(contains(reader.targets(), "x-kde-passwordManagerHint"));
    ASSERT_EQ(owner.send("clear"), "cleared");
    EXPECT_EQ(reader.read("UTF8_STRING"), std::optional<QByteArray>("ingest.example.test"));
}

TEST(SecretClipboard, LeavesWhatAnotherApplicationCopiedMeanwhile) {
    Xvfb server;
    ASSERT_FALSE(server.display().isEmpty()) << "Xvfb did not start";
    ClipboardReader other(server.display());
    ASSERT_TRUE(other.connected());
    Owner owner(server.display());
    ASSERT_TRUE(owner.started());

    ASSERT_EQ(owner.send("secret tw_secret"), "secret");
    other.own();
    ASSERT_TRUE(other.owns());
    // The clearing asks the clipboard what it holds now: this client answers, and keeps the clipboard.
    ASSERT_EQ(owner.send("clear", [&] { other.serve("copied elsewhere"); }), "cleared");
    EXPECT_TRUE(other.owns());
}

} // namespace
