// The X11 keyboard against an X server of the test's own, driven by a second client; the xkbcommon
// layouts from their rule names.
#include "platform/X11Keyboard.h"
#include "platform/XkbKeymap.h"

#include "RunTask.h"
#include "ScopedEnvironment.h"
#include "X11TestServer.h"

#include <gtest/gtest.h>

#include <vector>

using tarnwick::platform::X11Keyboard;
using tarnwick::platform::XkbKeymap;
using tarnwick::test::ScopedEnvironment;
using tarnwick::test::waitUntil;
using tarnwick::test::X11TestClient;
using tarnwick::test::Xvfb;

namespace {

constexpr quint32 keyA = 38;
constexpr quint32 keySpace = 65;
constexpr quint32 keyShiftLeft = 50;
constexpr quint32 keyControlLeft = 37;
constexpr quint32 keyAltLeft = 64;

struct RawKey {
    quint32 keycode;
    bool pressed;
    bool posted;
    bool operator==(const RawKey &) const = default;
};

class X11KeyboardFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(server.display().isEmpty()) << "Xvfb did not start";
        ASSERT_TRUE(client.isOk());
        ASSERT_TRUE(keyboard.isConnected());
        QObject::connect(&keyboard, &X11Keyboard::rawKey, [this](quint32 keycode, bool pressed, double, bool posted) {
            raw.push_back({keycode, pressed, posted});
        });
    }

    Xvfb server;
    X11TestClient client{server.display()};
    X11Keyboard keyboard{server.display()};
    std::vector<RawKey> raw;
};

} // namespace

TEST(XkbKeymap, NamesKeysThroughTheLayoutsLevelOne) {
    const std::unique_ptr<XkbKeymap> us = XkbKeymap::fromNames(QStringLiteral("us"));
    const std::unique_ptr<XkbKeymap> dvorak = XkbKeymap::fromNames(QStringLiteral("us"), QStringLiteral("dvorak"));
    ASSERT_TRUE(us && dvorak);
    EXPECT_EQ(us->text(keyA), "a");
    EXPECT_EQ(us->text(24), "q");
    EXPECT_EQ(dvorak->text(24), "'");
    EXPECT_EQ(us->keysym(keyShiftLeft), 0xffe1U);
    EXPECT_EQ(us->text(keyShiftLeft), "") << "a modifier has no text";
    EXPECT_EQ(us->text(87), "") << "the keypad's level 1 is KP_End";
    EXPECT_EQ(us->text(87, 1), "1");
    EXPECT_EQ(us->keycodeForKeysym('v'), 55U);
    EXPECT_EQ(dvorak->keycodeForKeysym('v'), 60U);
    EXPECT_EQ(us->keycodeForKeysym(0x1234567), std::nullopt);
    EXPECT_EQ(us->keysym(3), std::nullopt) << "no such key";
}

TEST(XkbKeymap, FindsTheKeyAndLevelThatTypeACharacter) {
    const std::unique_ptr<XkbKeymap> us = XkbKeymap::fromNames(QStringLiteral("us"));
    const std::unique_ptr<XkbKeymap> german = XkbKeymap::fromNames(QStringLiteral("de"));
    const std::unique_ptr<XkbKeymap> french = XkbKeymap::fromNames(QStringLiteral("fr"));
    ASSERT_TRUE(us && german && french);
    using Stroke = XkbKeymap::Stroke;
    constexpr quint16 capsLock = 2; // the Lock modifier
    const struct {
        const XkbKeymap *layout;
        char32_t character;
        quint16 locked;
        std::optional<Stroke> stroke;
    } cases[] = {
        {us.get(), U'a', 0, Stroke{keyA, false}},       {us.get(), U'A', 0, Stroke{keyA, true}},
        {us.get(), U'a', capsLock, Stroke{keyA, true}}, {us.get(), U'A', capsLock, Stroke{keyA, false}},
        {us.get(), U'1', capsLock, Stroke{10, false}},  {us.get(), U' ', 0, Stroke{65, false}},
        {us.get(), U'\'', 0, Stroke{48, false}},        {us.get(), U'é', 0, std::nullopt},
        {german.get(), U'z', 0, Stroke{29, false}},     {german.get(), U'ä', 0, Stroke{48, false}},
        {german.get(), U'Ä', 0, Stroke{48, true}},      {german.get(), U'\'', 0, Stroke{51, true}},
        {german.get(), U'@', 0, std::nullopt},          {french.get(), U'a', 0, Stroke{24, false}},
        {french.get(), U'é', 0, Stroke{11, false}},     {french.get(), U'\'', 0, Stroke{13, false}},
        {french.get(), U'1', 0, Stroke{10, true}},      {french.get(), U'É', 0, std::nullopt},
    };
    for (const auto &entry : cases) {
        SCOPED_TRACE(::testing::Message()
                     << "U+" << std::hex << static_cast<unsigned>(entry.character) << " locked " << entry.locked);
        const std::optional<Stroke> stroke = entry.layout->stroke(entry.character, entry.locked);
        ASSERT_EQ(stroke.has_value(), entry.stroke.has_value());
        if (stroke) {
            EXPECT_EQ(stroke->keycode, entry.stroke->keycode);
            EXPECT_EQ(stroke->shift, entry.stroke->shift);
        }
    }
}

TEST(X11Keyboard, TellsAnX11SessionFromTheEnvironment) {
    const struct {
        std::optional<QByteArray> sessionType;
        std::optional<QByteArray> display;
        std::optional<QByteArray> wayland;
        bool x11;
    } cases[] = {
        {"x11", ":5", std::nullopt, true},
        {"x11", ":5", "wayland-0", true},
        {"wayland", ":5", "wayland-0", false},
        {"tty", std::nullopt, std::nullopt, false},
        {"tty", ":0", std::nullopt, true},
        {"tty", ":0", "wayland-1", false},
        {std::nullopt, ":5", std::nullopt, true},
        {std::nullopt, ":5", "wayland-0", false},
        {std::nullopt, std::nullopt, std::nullopt, false},
    };
    for (const auto &entry : cases) {
        const ScopedEnvironment type("XDG_SESSION_TYPE", entry.sessionType);
        const ScopedEnvironment display("DISPLAY", entry.display);
        const ScopedEnvironment wayland("WAYLAND_DISPLAY", entry.wayland);
        EXPECT_EQ(X11Keyboard::isX11Session(), entry.x11)
            << entry.sessionType.value_or("-").constData() << " " << entry.display.value_or("-").constData() << " "
            << entry.wayland.value_or("-").constData();
    }
}

TEST(X11Keyboard, IsAvailableOnlyOnADisplayWithXTestXInputAndXkb) {
    Xvfb full;
    Xvfb withoutXTest({QStringLiteral("-extension"), QStringLiteral("XTEST")});
    ASSERT_FALSE(full.display().isEmpty());
    ASSERT_FALSE(withoutXTest.display().isEmpty());
    const ScopedEnvironment type("XDG_SESSION_TYPE", std::nullopt);
    const ScopedEnvironment wayland("WAYLAND_DISPLAY", std::nullopt);
    {
        const ScopedEnvironment display("DISPLAY", full.display());
        EXPECT_TRUE(X11Keyboard::isAvailable());
    }
    {
        const ScopedEnvironment display("DISPLAY", withoutXTest.display());
        EXPECT_FALSE(X11Keyboard::isAvailable());
    }
    EXPECT_FALSE(X11Keyboard(QByteArray()).isConnected());
    EXPECT_FALSE(X11Keyboard(withoutXTest.display()).isConnected());
    const X11Keyboard keyboard(full.display());
    ASSERT_TRUE(keyboard.isConnected());
    ASSERT_NE(keyboard.keymap(), nullptr);
    EXPECT_EQ(keyboard.keymap()->text(keyA), "a") << "the server's us layout";
}

TEST_F(X11KeyboardFixture, ReportsRawKeysOfOtherClientsAndMarksItsOwnPostedOnes) {
    client.press(keyShiftLeft);
    ASSERT_TRUE(waitUntil([&] { return keyboard.keysDown().contains(keyShiftLeft); }));
    client.release(keyShiftLeft);
    ASSERT_TRUE(keyboard.postKey(keyA, true));
    ASSERT_TRUE(keyboard.postKey(keyA, false));
    ASSERT_TRUE(waitUntil([&] { return raw.size() >= 4; }));
    EXPECT_EQ(raw,
              (std::vector<RawKey>{
                  {keyShiftLeft, true, false}, {keyShiftLeft, false, false}, {keyA, true, true}, {keyA, false, true}}));
    EXPECT_TRUE(keyboard.keysDown().isEmpty());

    std::vector<quint32> buttons;
    QObject::connect(&keyboard, &X11Keyboard::rawButton,
                     [&](quint32 button, double, bool) { buttons.push_back(button); });
    client.click(3);
    ASSERT_TRUE(waitUntil([&] { return !buttons.empty(); }));
    EXPECT_EQ(buttons, std::vector<quint32>{3});
}

TEST_F(X11KeyboardFixture, QueryKeymapAsksTheServer) {
    client.press(keyControlLeft);
    const std::optional<QSet<quint32>> down = keyboard.queryKeymap();
    ASSERT_TRUE(down.has_value());
    EXPECT_EQ(*down, QSet<quint32>{keyControlLeft});
    client.release(keyControlLeft);
    EXPECT_EQ(keyboard.queryKeymap(), QSet<quint32>{});
}

TEST_F(X11KeyboardFixture, GrabsAKeyWithItsModifiersWhateverTheLocks) {
    constexpr quint16 mask = X11Keyboard::controlMask | X11Keyboard::mod1Mask;
    ASSERT_EQ(keyboard.grabKey(keySpace, mask), X11Keyboard::GrabResult::grabbed);
    struct Grabbed {
        quint32 keycode;
        quint16 modifiers;
        bool pressed;
        bool operator==(const Grabbed &) const = default;
    };
    std::vector<Grabbed> grabbed;
    QObject::connect(&keyboard, &X11Keyboard::grabbedKey,
                     [&](quint32 keycode, quint16 modifiers, bool pressed, double) {
                         grabbed.push_back({keycode, modifiers, pressed});
                     });
    EXPECT_FALSE(client.grabKey(keySpace, mask)) << "another client cannot have it now";

    client.showWindow();
    ASSERT_TRUE(client.repeats(keySpace));
    client.press(66); // Caps Lock on
    client.release(66);
    client.press(keyControlLeft);
    client.press(keyAltLeft);
    client.press(keySpace);
    ASSERT_TRUE(waitUntil([&] { return grabbed.size() == 1; }));
    EXPECT_FALSE(client.repeats(keySpace)) << "the held key does not repeat into the focused window";
    client.press(keyA);
    client.release(keyA);
    ASSERT_TRUE(waitUntil([&] { return client.controlKeys().size() == 1; }))
        << "keys typed while it is held reach the focused window";
    EXPECT_EQ(client.controlKeys(), QStringList{QStringLiteral("Ctrl+a")});
    client.release(keySpace);
    client.release(keyAltLeft);
    client.release(keyControlLeft);
    client.press(66);
    client.release(66);
    ASSERT_TRUE(waitUntil([&] { return grabbed.size() >= 2; }));
    EXPECT_EQ(grabbed, (std::vector<Grabbed>{{keySpace, mask, true}, {keySpace, 0, false}}));
    keyboard.sync();
    EXPECT_TRUE(client.repeats(keySpace)) << "and repeats again once released";

    keyboard.ungrabKey(keySpace, mask);
    keyboard.sync();
    EXPECT_TRUE(client.grabKey(keySpace, mask)) << "given up";
}

TEST_F(X11KeyboardFixture, AKeyAnotherClientGrabbedIsTaken) {
    ASSERT_TRUE(client.grabKey(keyA, X11Keyboard::controlMask));
    EXPECT_EQ(keyboard.grabKey(keyA, X11Keyboard::controlMask), X11Keyboard::GrabResult::taken);
    EXPECT_EQ(keyboard.grabKey(keyA, X11Keyboard::mod4Mask), X11Keyboard::GrabResult::grabbed)
        << "other modifiers are another grab";
    EXPECT_EQ(keyboard.grabKey(300, 0), X11Keyboard::GrabResult::failed);
}

TEST_F(X11KeyboardFixture, LendsSpareKeycodesAndGivesThemBack) {
    const std::vector<xcb_keysym_t> before = client.keyboardMapping();
    ASSERT_GE(keyboard.spareKeycodeCount(), 2);
    const std::optional<QList<quint32>> lent = keyboard.bindKeysyms({0x10000e9, 0x1001f600, 0x10000e9});
    ASSERT_TRUE(lent.has_value());
    ASSERT_EQ(lent->size(), 3);
    EXPECT_EQ((*lent)[0], (*lent)[2]) << "one key code per keysym";
    EXPECT_NE((*lent)[0], (*lent)[1]);
    EXPECT_NE(client.keyboardMapping(), before);
    EXPECT_TRUE(waitUntil([&] { return keyboard.keymap()->keysym((*lent)[1]) == 0x1001f600U; }))
        << "the layout follows the server's changes";
    keyboard.restoreBinding({(*lent)[0], (*lent)[1]});
    keyboard.sync();
    EXPECT_EQ(client.keyboardMapping(), before);
    QList<quint32> tooMany;
    for (int index = 0; index <= keyboard.spareKeycodeCount(); ++index) {
        tooMany.append(0x1000100 + static_cast<quint32>(index));
    }
    EXPECT_EQ(keyboard.bindKeysyms(tooMany), std::nullopt);
    EXPECT_EQ(client.keyboardMapping(), before);
}

TEST_F(X11KeyboardFixture, ALentKeyAnotherClientBoundMeanwhileIsLeftAsItIs) {
    const std::optional<QList<quint32>> lent = keyboard.bindKeysyms({0x10000e9, 0x10000e8});
    ASSERT_TRUE(lent.has_value());
    ASSERT_EQ(lent->size(), 2);
    EXPECT_NE(keyboard.neutralKeycode(), std::optional<quint32>((*lent)[0])) << "the neutral key is never lent";
    EXPECT_NE(keyboard.neutralKeycode(), std::optional<quint32>((*lent)[1]));
    // A layout loaded by someone else gives the first key another keysym.
    const xcb_keysym_t theirs[] = {0x10000f1, 0x10000f1};
    xcb_change_keyboard_mapping(client.connection(), 1, static_cast<xcb_keycode_t>((*lent)[0]), 2, theirs);
    ASSERT_TRUE(client.sync());
    EXPECT_TRUE(keyboard.isBound((*lent)[0], 0x10000f1));
    keyboard.restoreBinding(*lent);
    EXPECT_TRUE(keyboard.isBound((*lent)[0], 0x10000f1)) << "not ours to clear";
    EXPECT_TRUE(keyboard.isBound((*lent)[1], 0)) << "ours given back";
}

TEST_F(X11KeyboardFixture, ALentKeyTakesASecondKeysymOnItsShiftLevelAndIsGivenBackLater) {
    const std::vector<xcb_keysym_t> before = client.keyboardMapping();
    const std::optional<QList<quint32>> lent = keyboard.bindKeysyms({0x10000e9});
    ASSERT_TRUE(lent.has_value());
    const quint32 keycode = lent->constFirst();
    EXPECT_EQ(keyboard.boundLevels(keycode), (std::pair<quint32, quint32>{0x10000e9, 0x10000e9}));
    EXPECT_TRUE(keyboard.bindLevels(keycode, 0x10000e9, 0x10000e8));
    EXPECT_EQ(keyboard.boundLevels(keycode), (std::pair<quint32, quint32>{0x10000e9, 0x10000e8}));
    EXPECT_TRUE(keyboard.isBound(keycode, 0x10000e9)) << "the first level stays what it was";
    EXPECT_FALSE(keyboard.bindLevels(keyA, 0x10000e9, 0x10000e8)) << "only a lent key code";
    keyboard.restoreBindingLater({keycode}, std::chrono::milliseconds(1));
    EXPECT_TRUE(keyboard.isBound(keycode, 0x10000e9)) << "not at once";
    EXPECT_TRUE(waitUntil([&] { return client.keyboardMapping() == before; })) << "given back once the time passed";
}

TEST_F(X11KeyboardFixture, AGroupLockedHereIsTheServersForEveryClient) {
    QProcess setter;
    setter.start(QStringLiteral("setxkbmap"),
                 {QStringLiteral("-display"), QString::fromLatin1(server.display()), QStringLiteral("us,ru")});
    ASSERT_TRUE(setter.waitForFinished(20000) && setter.exitCode() == 0) << "setxkbmap";
    ASSERT_TRUE(waitUntil([&] { return keyboard.keymap() != nullptr && keyboard.keymap()->groupCount() == 2; }));
    EXPECT_EQ(keyboard.groupState()->effective, 0U);
    keyboard.lockGroup(1);
    ASSERT_TRUE(keyboard.sync());
    EXPECT_EQ(keyboard.groupState()->effective, 1U);
    EXPECT_EQ(keyboard.groupState()->locked, 1U);
    EXPECT_EQ(client.lockedGroup(), 1);
    EXPECT_TRUE(waitUntil([&] { return keyboard.keymap()->group() == 1; })) << "the layout follows the group";
    EXPECT_FALSE(keyboard.keymap()->stroke(U'q').has_value());
    EXPECT_TRUE(keyboard.keymap()->stroke(U'q', 0, 0).has_value()) << "the first group still has it";
    keyboard.lockGroup(0);
    ASSERT_TRUE(keyboard.sync());
    EXPECT_EQ(client.lockedGroup(), 0);
}

TEST_F(X11KeyboardFixture, TheActiveWindowsOwnerIsItsProcessElseTheWindow) {
    EXPECT_EQ(keyboard.activeWindowOwner(), std::nullopt);
    client.showWindow(4242);
    EXPECT_EQ(keyboard.activeWindowOwner(), 4242);
    const xcb_window_t anonymous = client.showWindow(std::nullopt);
    EXPECT_EQ(keyboard.activeWindowOwner(), static_cast<qint64>(anonymous));
    client.setActiveWindow(XCB_WINDOW_NONE);
    EXPECT_EQ(keyboard.activeWindowOwner(), std::nullopt);
}

TEST_F(X11KeyboardFixture, AnotherClientsKeyboardGrabIsSeen) {
    EXPECT_FALSE(keyboard.keyboardGrabbedByOther());
    EXPECT_FALSE(keyboard.keyboardGrabbedByOther()) << "the probe's own grab was let go";
    ASSERT_TRUE(client.grabKeyboard());
    EXPECT_TRUE(keyboard.keyboardGrabbedByOther());
    client.ungrabKeyboard();
    EXPECT_FALSE(keyboard.keyboardGrabbedByOther());
}
