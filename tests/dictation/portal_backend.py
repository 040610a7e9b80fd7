#!/usr/bin/env python3
"""A desktop's portal backend for the dictation tests, behind the real xdg-desktop-portal frontend.

Serves org.freedesktop.impl.portal.GlobalShortcuts and org.freedesktop.impl.portal.RemoteDesktop on the bus name
given as the first argument, grants every request (unless --deny-remote-desktop), records what it was asked, and
lets the test press and release a bound shortcut through com.tarnwick.test.PortalBackend:

  Press(id) / Release(id)   Activated / Deactivated of the newest session that bound `id`
  Requests() -> s           every request so far as a JSON list of {"method": ..., ...}
  Keysyms() -> s            the keysyms of NotifyKeyboardKeysym as a JSON list of [keysym, state]

With --as-frontend-v2 it stands in for a later frontend instead, on org.freedesktop.portal.Desktop itself: a
RemoteDesktop of version 2 that takes persist_mode and restore_token and answers Start with a new restore token
("token-1", "token-2", ...), as xdg-desktop-portal 1.16 cannot.

Every RemoteDesktop Start stands for the desktop's approval dialog: the frontend of xdg-desktop-portal 1.16 keeps no
approval across sessions (its RemoteDesktop is version 1, and it passes neither persist_mode nor restore_token on).
"""

import json
import sys

import dbus
import dbus.service
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

PATH = "/org/freedesktop/portal/desktop"
SHORTCUTS = "org.freedesktop.impl.portal.GlobalShortcuts"
REMOTE = "org.freedesktop.impl.portal.RemoteDesktop"
CONTROL = "com.tarnwick.test.PortalBackend"
PROPERTIES = "org.freedesktop.DBus.Properties"


def plain(value):
    """A D-Bus value as JSON can hold it."""
    if isinstance(value, (dbus.Dictionary, dict)):
        return {str(k): plain(v) for k, v in value.items()}
    if isinstance(value, (dbus.Array, dbus.Struct, list, tuple)):
        return [plain(v) for v in value]
    if isinstance(value, dbus.Boolean):
        return bool(value)
    if isinstance(value, (dbus.String, dbus.ObjectPath, str)):
        return str(value)
    if isinstance(value, (int, dbus.Byte, dbus.Int16, dbus.UInt16, dbus.Int32, dbus.UInt32, dbus.Int64,
                          dbus.UInt64)):
        return int(value)
    if isinstance(value, (float, dbus.Double)):
        return float(value)
    return str(value)


class Recorder(dbus.service.Object):
    """Notes what it is asked and hands it to the test."""

    def __init__(self, bus):
        super().__init__(bus, PATH)
        self.bus = bus
        self.requests = []
        self.keysyms = []
        self.objects = []

    def note(self, method, **fields):
        entry = {"method": method}
        entry.update({k: plain(v) for k, v in fields.items()})
        self.requests.append(entry)

    @dbus.service.method(CONTROL, in_signature="", out_signature="s")
    def Requests(self):
        return json.dumps(self.requests)

    @dbus.service.method(CONTROL, in_signature="", out_signature="s")
    def Keysyms(self):
        return json.dumps(self.keysyms)


class Session(dbus.service.Object):
    """The backend's side of a session, which the frontend closes, or the desktop ends (Closed)."""

    def __init__(self, bus, path, backend):
        super().__init__(bus, path)
        self.backend = backend
        self.open = True

    @dbus.service.method("org.freedesktop.impl.portal.Session", in_signature="", out_signature="")
    def Close(self):
        self.backend.note("Session.Close", session=self.__dbus_object_path__)
        self.open = False
        self.remove_from_connection()

    @dbus.service.signal("org.freedesktop.impl.portal.Session", signature="")
    def Closed(self):
        pass

    def end(self):
        if self.open:
            self.open = False
            self.Closed()
            self.remove_from_connection()


class RemoteDesktopPart(Recorder):
    """RemoteDesktop; a base of the backend because both interfaces have a CreateSession, which python-dbus tells
    apart only on classes of their own."""

    # RemoteDesktop

    @dbus.service.method(REMOTE, in_signature="oosa{sv}", out_signature="ua{sv}")
    def CreateSession(self, handle, session, app_id, options):
        self.note("RemoteDesktop.CreateSession", session=session, app_id=app_id, options=options)
        self.export_session(session)
        return dbus.UInt32(0), dbus.Dictionary({}, signature="sv")

    @dbus.service.method(REMOTE, in_signature="oosa{sv}", out_signature="ua{sv}")
    def SelectDevices(self, handle, session, app_id, options):
        self.note("RemoteDesktop.SelectDevices", session=session, options=options)
        return dbus.UInt32(0), dbus.Dictionary({}, signature="sv")

    @dbus.service.method(REMOTE, in_signature="oossa{sv}", out_signature="ua{sv}")
    def Start(self, handle, session, app_id, parent_window, options):
        self.note("RemoteDesktop.Start", session=session)
        if self.deny:
            return dbus.UInt32(1), dbus.Dictionary({}, signature="sv")
        return dbus.UInt32(0), dbus.Dictionary({"devices": dbus.UInt32(1)}, signature="sv")

    @dbus.service.method(REMOTE, in_signature="oa{sv}iu", out_signature="")
    def NotifyKeyboardKeysym(self, session, options, keysym, state):
        self.keysyms.append([int(keysym), int(state)])

    @dbus.service.method(REMOTE, in_signature="oa{sv}iu", out_signature="")
    def NotifyKeyboardKeycode(self, session, options, keycode, state):
        self.note("RemoteDesktop.NotifyKeyboardKeycode", keycode=keycode, state=state)


class Backend(RemoteDesktopPart):
    def __init__(self, bus, deny_remote_desktop):
        super().__init__(bus)
        self.deny = deny_remote_desktop
        self.bound = {}  # shortcut id -> newest session handle that bound it

    def export_session(self, path):
        self.objects.append(Session(self.bus, path, self))

    # GlobalShortcuts

    @dbus.service.method(SHORTCUTS, in_signature="oosa{sv}", out_signature="ua{sv}")
    def CreateSession(self, handle, session, app_id, options):
        self.note("GlobalShortcuts.CreateSession", session=session, app_id=app_id, options=options)
        self.export_session(session)
        return dbus.UInt32(0), dbus.Dictionary({}, signature="sv")

    @dbus.service.method(SHORTCUTS, in_signature="ooa(sa{sv})sa{sv}", out_signature="ua{sv}")
    def BindShortcuts(self, handle, session, shortcuts, parent_window, options):
        self.note("GlobalShortcuts.BindShortcuts", session=session, shortcuts=shortcuts, parent_window=parent_window)
        bound = []
        for shortcut_id, properties in shortcuts:
            self.bound[str(shortcut_id)] = session
            trigger = str(properties.get("preferred_trigger", ""))
            bound.append(dbus.Struct((shortcut_id, dbus.Dictionary({
                "description": properties.get("description", ""),
                "trigger_description": trigger,
            }, signature="sv"))))
        return dbus.UInt32(0), dbus.Dictionary({"shortcuts": dbus.Array(bound, signature="(sa{sv})")},
                                               signature="sv")

    @dbus.service.method(SHORTCUTS, in_signature="oo", out_signature="ua{sv}")
    def ListShortcuts(self, handle, session):
        self.note("GlobalShortcuts.ListShortcuts", session=session)
        return dbus.UInt32(0), dbus.Dictionary({"shortcuts": dbus.Array([], signature="(sa{sv})")}, signature="sv")

    @dbus.service.signal(SHORTCUTS, signature="osta{sv}")
    def Activated(self, session, shortcut_id, timestamp, options):
        pass

    @dbus.service.signal(SHORTCUTS, signature="osta{sv}")
    def Deactivated(self, session, shortcut_id, timestamp, options):
        pass

    # Properties the frontend reads.

    @dbus.service.method(PROPERTIES, in_signature="ss", out_signature="v")
    def Get(self, interface, name):
        return self.GetAll(interface)[name]

    @dbus.service.method(PROPERTIES, in_signature="s", out_signature="a{sv}")
    def GetAll(self, interface):
        if interface == REMOTE:
            return dbus.Dictionary({"AvailableDeviceTypes": dbus.UInt32(1), "version": dbus.UInt32(2)},
                                   signature="sv")
        if interface == SHORTCUTS:
            return dbus.Dictionary({"version": dbus.UInt32(1)}, signature="sv")
        return dbus.Dictionary({}, signature="sv")

    # The test's side.

    def fire(self, signal, shortcut_id):
        session = self.bound.get(str(shortcut_id))
        if session is None:
            return False
        signal(session, shortcut_id, dbus.UInt64(0), dbus.Dictionary({}, signature="sv"))
        return True

    @dbus.service.method(CONTROL, in_signature="", out_signature="")
    def EndSessions(self):
        """The desktop ends every session, as when its user revokes them."""
        for session in self.objects:
            session.end()

    @dbus.service.method(CONTROL, in_signature="s", out_signature="b")
    def Press(self, shortcut_id):
        return self.fire(self.Activated, shortcut_id)

    @dbus.service.method(CONTROL, in_signature="s", out_signature="b")
    def Release(self, shortcut_id):
        return self.fire(self.Deactivated, shortcut_id)


FRONTEND = "org.freedesktop.portal.RemoteDesktop"


class Request(dbus.service.Object):
    @dbus.service.signal("org.freedesktop.portal.Request", signature="ua{sv}")
    def Response(self, response, results):
        pass


class FrontendV2(Recorder):
    """A later portal frontend's RemoteDesktop (version 2), answering every request at once."""

    def __init__(self, bus):
        super().__init__(bus)
        self.tokens = 0

    def answer(self, sender, options, results):
        path = "%s/request/%s/%s" % (PATH, sender[1:].replace(".", "_"), options["handle_token"])
        request = Request(self.bus, path)
        self.objects.append(request)
        GLib.idle_add(lambda: request.Response(dbus.UInt32(0), dbus.Dictionary(results, signature="sv")) and False)
        return dbus.ObjectPath(path)

    @dbus.service.method(FRONTEND, in_signature="a{sv}", out_signature="o", sender_keyword="sender")
    def CreateSession(self, options, sender=None):
        self.note("RemoteDesktop.CreateSession", options=options)
        session = "%s/session/%s/%s" % (PATH, sender[1:].replace(".", "_"), options["session_handle_token"])
        return self.answer(sender, options, {"session_handle": dbus.String(session)})

    @dbus.service.method(FRONTEND, in_signature="oa{sv}", out_signature="o", sender_keyword="sender")
    def SelectDevices(self, session, options, sender=None):
        self.note("RemoteDesktop.SelectDevices", session=session, options=options)
        return self.answer(sender, options, {})

    @dbus.service.method(FRONTEND, in_signature="osa{sv}", out_signature="o", sender_keyword="sender")
    def Start(self, session, parent_window, options, sender=None):
        self.tokens += 1
        self.note("RemoteDesktop.Start", session=session)
        return self.answer(sender, options, {"devices": dbus.UInt32(1),
                                             "restore_token": dbus.String("token-%d" % self.tokens)})

    @dbus.service.method(FRONTEND, in_signature="oa{sv}iu", out_signature="")
    def NotifyKeyboardKeysym(self, session, options, keysym, state):
        self.keysyms.append([int(keysym), int(state)])

    @dbus.service.method(PROPERTIES, in_signature="ss", out_signature="v")
    def Get(self, interface, name):
        if interface == FRONTEND and name == "version":
            return dbus.UInt32(2)
        raise dbus.exceptions.DBusException("no such property", name="org.freedesktop.DBus.Error.InvalidArgs")


def main():
    DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    if "--as-frontend-v2" in sys.argv[2:]:
        backend = FrontendV2(bus)
    else:
        backend = Backend(bus, "--deny-remote-desktop" in sys.argv[2:])
    name = dbus.service.BusName(sys.argv[1], bus, do_not_queue=True)
    print("ready", flush=True)
    GLib.MainLoop().run()
    del name


if __name__ == "__main__":
    main()
