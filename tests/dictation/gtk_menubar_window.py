#!/usr/bin/python3
# A GTK 3 window with a menu bar and a text field, for the dictation end-to-end tests. It tells on standard
# output what happens to it: "ready <window id> <pid>", "active", "text:<the field's text>", "focus <widget>",
# "select <menu>" (the menu bar took the keyboard), "menu <menu>" (a menu opened), "action <item>" (a menu
# command fired) and "pong" for each "ping" line read once every X event before it was handled.
import os
import sys

import gi

gi.require_version("Gtk", "3.0")
gi.require_version("Gdk", "3.0")
gi.require_version("GdkX11", "3.0")
from gi.repository import Gdk, GdkX11, GLib, Gtk  # noqa: E402,F401


def say(line):
    sys.stdout.write(line + "\n")
    sys.stdout.flush()


window = Gtk.Window(title="GTK menu bar")
accelerators = Gtk.AccelGroup()
window.add_accel_group(accelerators)
box = Gtk.Box(orientation=Gtk.Orientation.VERTICAL)
bar = Gtk.MenuBar()
menus = (
    ("_File", (("_Open", Gdk.KEY_o), ("_Save", Gdk.KEY_s))),
    ("_Edit", (("_Copy", None), ("_Paste", None))),
)
for title, items in menus:
    name = title.replace("_", "")
    top = Gtk.MenuItem.new_with_mnemonic(title)
    top.connect("select", lambda _item, name=name: say("select " + name))
    menu = Gtk.Menu()
    menu.connect("show", lambda _menu, name=name: say("menu " + name))
    for label, key in items:
        item = Gtk.MenuItem.new_with_mnemonic(label)
        item.connect("activate", lambda _item, label=label: say("action " + label.replace("_", "")))
        if key is not None:
            item.add_accelerator("activate", accelerators, key, Gdk.ModifierType.CONTROL_MASK, Gtk.AccelFlags.VISIBLE)
        menu.append(item)
    top.set_submenu(menu)
    bar.append(top)
field = Gtk.Entry()
field.connect("changed", lambda entry: say("text:" + entry.get_text()))
box.pack_start(bar, False, False, 0)
box.pack_start(field, False, False, 0)
window.add(box)
window.connect("set-focus", lambda _window, widget: say("focus " + (type(widget).__name__ if widget else "none")))
window.connect("notify::is-active", lambda w, _spec: say("active") if w.is_active() else None)
window.connect("destroy", Gtk.main_quit)


def shown(_widget, _event):
    field.grab_focus()
    say("ready %d %d" % (window.get_window().get_xid(), os.getpid()))
    return False


window.connect("map-event", shown)


def read(source, condition):
    line = source.readline()
    if not line:
        Gtk.main_quit()
        return False
    if line.strip() == "ping":
        Gdk.Display.get_default().sync()
        while Gtk.events_pending():
            Gtk.main_iteration_do(False)
        say("pong")
    return True


GLib.io_add_watch(sys.stdin, GLib.IO_IN | GLib.IO_HUP, read)
window.show_all()
Gtk.main()
