"""A tray host on the session bus named by DBUS_SESSION_BUS_ADDRESS: it owns org.kde.StatusNotifierWatcher,
says "ready" once it does, and then one line "registered <sender>" for each item that registers, so that the
test can activate the item as a panel does on a click."""

import sys

import dbus
import dbus.service
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

INTERFACE = "org.kde.StatusNotifierWatcher"


class Watcher(dbus.service.Object):
    def __init__(self, connection):
        super().__init__(connection, "/StatusNotifierWatcher")
        self.items = []

    @dbus.service.method(INTERFACE, in_signature="s", out_signature="", sender_keyword="sender")
    def RegisterStatusNotifierItem(self, service, sender=None):
        # An item gives either its bus name or its object path; the sender is where it answers.
        self.items.append(sender + (service if service.startswith("/") else "/StatusNotifierItem"))
        print("registered " + sender, flush=True)
        self.StatusNotifierItemRegistered(service)

    @dbus.service.method(INTERFACE, in_signature="s", out_signature="")
    def RegisterStatusNotifierHost(self, service):
        pass

    @dbus.service.signal(INTERFACE, signature="s")
    def StatusNotifierItemRegistered(self, service):
        pass

    @dbus.service.signal(INTERFACE, signature="")
    def StatusNotifierHostRegistered(self):
        pass

    @dbus.service.method(dbus.PROPERTIES_IFACE, in_signature="ss", out_signature="v")
    def Get(self, interface, name):
        return self.GetAll(interface)[name]

    @dbus.service.method(dbus.PROPERTIES_IFACE, in_signature="s", out_signature="a{sv}")
    def GetAll(self, interface):
        if interface != INTERFACE:
            return {}
        return {
            "RegisteredStatusNotifierItems": dbus.Array(self.items, signature="s"),
            "IsStatusNotifierHostRegistered": dbus.Boolean(True),
            "ProtocolVersion": dbus.Int32(0),
        }


def main():
    DBusGMainLoop(set_as_default=True)
    connection = dbus.SessionBus()
    watcher = Watcher(connection)
    name = dbus.service.BusName(INTERFACE, connection, do_not_queue=True)
    print("ready", flush=True)
    loop = GLib.MainLoop()
    # The test ends this process with SIGTERM; the loop is left at once.
    GLib.unix_signal_add(GLib.PRIORITY_DEFAULT, 15, loop.quit)
    loop.run()
    del name, watcher


if __name__ == "__main__":
    sys.exit(main())
