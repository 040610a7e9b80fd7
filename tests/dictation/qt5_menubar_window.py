#!/usr/bin/python3
# A Qt 5 window with a menu bar and a text field, for the dictation end-to-end tests: Qt 5 reads the keyboard state
# of its own, where the Qt 6 window of the test program does not show every fault. It tells on standard output what
# happens to it: "ready <window id> <pid>", "active", "text:<the field's text>", "focus <widget class>", "menu <menu>"
# (a menu opened), "action <item>" (a menu command fired) and "pong" for each "ping" line read once every X event
# before it was handled.
import os
import sys

from PyQt5.QtCore import QSocketNotifier, QTimer
from PyQt5.QtGui import QCursor, QKeySequence
from PyQt5.QtWidgets import QAction, QApplication, QLineEdit, QMainWindow


def say(line):
    sys.stdout.write(line + "\n")
    sys.stdout.flush()


app = QApplication(sys.argv)
window = QMainWindow()
menus = (
    ("&File", (("&Open", "Ctrl+O"), ("&Save", "Ctrl+S"))),
    ("&Edit", (("&Copy", ""), ("&Paste", ""))),
)
for title, items in menus:
    menu = window.menuBar().addMenu(title)
    name = title.replace("&", "")
    menu.aboutToShow.connect(lambda name=name: say("menu " + name))
    for label, keys in items:
        action = QAction(label, window)
        action.setShortcut(QKeySequence(keys))
        action.triggered.connect(lambda _checked=False, label=label: say("action " + label.replace("&", "")))
        menu.addAction(action)
field = QLineEdit()
window.setCentralWidget(field)
field.textChanged.connect(lambda text: say("text:" + text))
app.focusChanged.connect(
    lambda _old, now: say("focus " + (now.metaObject().className() if now is not None else "none")))
app.focusWindowChanged.connect(lambda now: say("active") if now is not None else None)
window.show()
field.setFocus()


def check_shown():
    handle = window.windowHandle()
    if handle is not None and handle.isExposed():
        shown.stop()
        say("ready %d %d" % (int(window.winId()), os.getpid()))


shown = QTimer()
shown.setInterval(10)
shown.timeout.connect(check_shown)
shown.start()


def read():
    line = sys.stdin.readline()
    if not line:
        notifier.setEnabled(False)
        app.quit()
        return
    if line.strip() == "ping":
        # A round trip to the server (the pointer's position): every event it sent before the reply is then in,
        # and handled below.
        QCursor.pos()
        for _ in range(3):
            app.processEvents()
        say("pong")


notifier = QSocketNotifier(sys.stdin.fileno(), QSocketNotifier.Read)
notifier.activated.connect(read)
sys.exit(app.exec_())
