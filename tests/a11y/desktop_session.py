"""A desktop of the test's own for the built app: an X server, a window manager, a private session bus with
the accessibility bus and registry on it, an unlocked keyring holding a sign-in (its tokens and its key), a tray
host and the local stand-ins for the service and for AWS on 127.0.0.1 (a connected AWS login: the popover has its
Infra page). The home folder has Claude Code's folder, not yet connected, as the app's users have it: the guide's
tools step and the Add-tool sheet find it whatever the run did before.
Nothing of the machine's own session is used or touched.

Every process is started with a marker in its environment and dies with this one (PR_SET_PDEATHSIG); stop()
ends them in reverse order and then any descendant still carrying the marker (the accessibility bus and the
registry are started by the bus launcher, not by us), each by its own process id.
"""

import base64
import ctypes
import datetime
import http.server
import json
import os
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time

MARKER = "TARNWICK_A11Y_SESSION"
KEYRING_SERVICE = "com.tarnwick.mac"
API_KEY = "tw_a11ysession0001"
API_KEY_ID = "key_a11y"
# The web sign-in the keyring holds beside the key: the local service knows the refresh token (for the app's client
# id, which the app is started with) and the id token, so a key can be minted for a tool the user connects.
CLIENT_ID = "tarnwick-a11y"
REFRESH_TOKEN = "a11y-refresh-token"
ID_TOKEN = ".".join(
    base64.urlsafe_b64encode(json.dumps(part).encode()).rstrip(b"=").decode()
    for part in ({"alg": "none", "typ": "JWT"},
                 {"aud": CLIENT_ID, "sub": "local-developer", "email": "developer@example.com", "iat": 1740830400,
                  "exp": 4070908800})
) + "."
LIBEXEC = "/usr/libexec"


class SessionError(RuntimeError):
    pass


def _die_with_parent():
    # Runs in the child between fork and exec: if the test process dies, so does the child.
    libc = ctypes.CDLL(None, use_errno=True)
    PR_SET_PDEATHSIG = 1
    libc.prctl(PR_SET_PDEATHSIG, signal.SIGKILL)


def wait_for(predicate, timeout, what, interval=0.1):
    """Polls predicate until it is true (its value is returned) or the timeout ends (SessionError)."""
    deadline = time.monotonic() + timeout
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() >= deadline:
            raise SessionError("timed out after %d s waiting for %s" % (timeout, what))
        time.sleep(interval)


def missing_tools():
    """The programs and modules this desktop needs that the machine lacks (scripts/install-deps.sh installs
    them)."""
    missing = [tool for tool in ("Xvfb", "dbus-daemon", "gnome-keyring-daemon", "openbox") if not shutil.which(tool)]
    for program in ("at-spi-bus-launcher", "at-spi2-registryd"):
        if not os.access(os.path.join(LIBEXEC, program), os.X_OK):
            missing.append(program)
    for module in ("pyatspi", "dbus"):
        try:
            __import__(module)
        except ImportError:
            missing.append("python3 module " + module)
    return missing


class DesktopSession:
    def __init__(self, app, service, screen="1600x1000x24"):
        self.app_path = os.path.abspath(app)
        self.service_path = os.path.abspath(service)
        self.screen = screen
        self.root = tempfile.mkdtemp(prefix="tarnwick-a11y-")
        self.home = os.path.join(self.root, "home")
        self.runtime = os.path.join(self.root, "run")
        self.logs = os.path.join(self.root, "logs")
        for folder in (self.home, self.runtime, self.logs):
            os.makedirs(folder, mode=0o700)
        self.processes = []  # (name, Popen), in start order
        self.display = None
        self.bus_address = None
        self.service_url = None
        self.app = None
        self.watcher = None
        self.aws = None
        self.aws_url = None
        self.env = self._base_environment()

    # ---- environment ----------------------------------------------------------------------------------------

    def _base_environment(self):
        env = {
            "PATH": os.environ.get("PATH", "/usr/bin:/bin"),
            "LANG": "C.UTF-8",
            "HOME": self.home,
            "TARNWICK_HOME": self.home,
            "XDG_CONFIG_HOME": os.path.join(self.home, ".config"),
            "XDG_DATA_HOME": os.path.join(self.home, ".local/share"),
            "XDG_CACHE_HOME": os.path.join(self.home, ".cache"),
            "XDG_STATE_HOME": os.path.join(self.home, ".local/state"),
            "XDG_RUNTIME_DIR": self.runtime,
            "XDG_SESSION_TYPE": "x11",
            # No dconf: the accessibility bus launcher reads its settings from memory.
            "GSETTINGS_BACKEND": "memory",
            "NO_AT_BRIDGE": "0",
            MARKER: self.root,
        }
        for name in ("ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS", "TMPDIR"):
            if name in os.environ:
                env[name] = os.environ[name]
        return env

    def log_path(self, name):
        return os.path.join(self.logs, name + ".log")

    def _start(self, name, arguments, stdout=None, stdin=None, env=None):
        log = open(self.log_path(name), "ab")
        process = subprocess.Popen(
            arguments,
            env=env or self.env,
            stdin=stdin if stdin is not None else subprocess.DEVNULL,
            stdout=stdout if stdout is not None else log,
            stderr=log,
            preexec_fn=_die_with_parent,
            cwd=self.root,
        )
        log.close()
        self.processes.append((name, process))
        return process

    @staticmethod
    def _read_line(process, timeout, what):
        """One line from a child's stdout, within the timeout."""
        deadline = time.monotonic() + timeout
        line = b""
        while not line.endswith(b"\n"):
            remaining = deadline - time.monotonic()
            if remaining <= 0 or process.poll() is not None:
                raise SessionError("%s did not answer (exit status %s)" % (what, process.poll()))
            ready, _, _ = select.select([process.stdout], [], [], min(remaining, 0.5))
            if ready:
                chunk = os.read(process.stdout.fileno(), 1)
                if not chunk:
                    raise SessionError("%s closed its output" % what)
                line += chunk
        return line.decode().strip()

    # ---- the pieces -----------------------------------------------------------------------------------------

    def start(self):
        os.makedirs(os.path.join(self.home, ".claude"), mode=0o700)
        self._start_x_server()
        self._start_session_bus()
        self._start_accessibility_bus()
        self._start_keyring()
        self._start_service()
        self._start_fake_aws()
        self._start_window_manager()
        self._start_tray_host()

    def _start_x_server(self):
        # -displayfd: the server picks a free display itself; -noreset: never restarts when a client leaves.
        xvfb = self._start(
            "xvfb",
            ["Xvfb", "-displayfd", "1", "-noreset", "-nolisten", "tcp", "-screen", "0", self.screen],
            stdout=subprocess.PIPE,
        )
        self.display = ":" + self._read_line(xvfb, 30, "Xvfb")
        self.env["DISPLAY"] = self.display

    def _start_session_bus(self):
        address = "unix:path=" + os.path.join(self.runtime, "bus")
        bus = self._start(
            "session-bus",
            ["dbus-daemon", "--session", "--nofork", "--nopidfile", "--address=" + address, "--print-address=1"],
            stdout=subprocess.PIPE,
        )
        self.bus_address = self._read_line(bus, 30, "the session bus")
        self.env["DBUS_SESSION_BUS_ADDRESS"] = self.bus_address

    def connection(self):
        import dbus

        return dbus.bus.BusConnection(self.bus_address)

    def _name_has_owner(self, name):
        import dbus

        try:
            connection = self.connection()
            try:
                return bool(connection.name_has_owner(name))
            finally:
                connection.close()
        except dbus.DBusException:
            return False

    def _start_accessibility_bus(self):
        self._start("at-spi-bus-launcher", [os.path.join(LIBEXEC, "at-spi-bus-launcher"), "--launch-immediately"])
        wait_for(lambda: self._name_has_owner("org.a11y.Bus"), 30, "the accessibility bus launcher")
        import dbus

        connection = self.connection()
        try:
            launcher = connection.get_object("org.a11y.Bus", "/org/a11y/bus")
            address = wait_for(
                lambda: str(dbus.Interface(launcher, "org.a11y.Bus").GetAddress()), 30, "the accessibility bus"
            )
            # What a screen reader does as it starts: toolkits that look at the flag expose their tree.
            properties = dbus.Interface(launcher, "org.freedesktop.DBus.Properties")
            properties.Set("org.a11y.Status", "IsEnabled", dbus.Boolean(True))
            properties.Set("org.a11y.Status", "ScreenReaderEnabled", dbus.Boolean(True))
        finally:
            connection.close()
        self.accessibility_bus_address = address

    def _start_keyring(self):
        keyring = self._start(
            "gnome-keyring",
            ["gnome-keyring-daemon", "--foreground", "--unlock", "--components=secrets"],
            stdin=subprocess.PIPE,
        )
        # --unlock reads the login keyring's password from its input; a new keyring is made with it.
        keyring.stdin.write(b"tarnwick-test")
        keyring.stdin.close()
        wait_for(lambda: self._name_has_owner("org.freedesktop.secrets"), 30, "the keyring")
        self._store_secret("api-key", API_KEY)
        self._store_secret("api-key-id", API_KEY_ID)
        self._store_secret("id-token", ID_TOKEN)
        self._store_secret("refresh-token", REFRESH_TOKEN)

    def _store_secret(self, account, value):
        """An item as the app's keychain layer (QtKeychain's libsecret schema) writes it."""
        import dbus

        connection = self.connection()
        try:
            service = dbus.Interface(
                connection.get_object("org.freedesktop.secrets", "/org/freedesktop/secrets"),
                "org.freedesktop.Secret.Service",
            )
            _, session = service.OpenSession("plain", dbus.String("", variant_level=1))
            collection = dbus.Interface(
                connection.get_object("org.freedesktop.secrets", "/org/freedesktop/secrets/aliases/default"),
                "org.freedesktop.Secret.Collection",
            )
            attributes = dbus.Dictionary(
                {"xdg:schema": "org.qt.keychain", "user": account, "server": KEYRING_SERVICE, "type": "plaintext"},
                signature="ss",
            )
            properties = dbus.Dictionary(
                {
                    "org.freedesktop.Secret.Item.Label": dbus.String(KEYRING_SERVICE + " " + account),
                    "org.freedesktop.Secret.Item.Attributes": attributes,
                },
                signature="sv",
            )
            secret = dbus.Struct(
                (session, dbus.ByteArray(b""), dbus.ByteArray(value.encode()), "text/plain"), signature="oayays"
            )
            collection.CreateItem(properties, secret, True)
        finally:
            connection.close()

    def _start_service(self):
        state = os.path.join(self.root, "service-state.json")
        with open(state, "w") as file:
            json.dump(
                {
                    "format": 1,
                    "keys": [
                        {
                            "id": API_KEY_ID,
                            "key": API_KEY,
                            "label": "Accessibility test",
                            "created_at": "2025-03-01T12:00:00.000Z",
                            "rejected": False,
                            "source_type": "claude_code",
                        }
                    ],
                    "refresh_tokens": {REFRESH_TOKEN: CLIENT_ID},
                    "id_tokens": {ID_TOKEN: "2099-01-01T00:00:00.000Z"},
                    "ledger": {"sessions": [], "metrics": []},
                },
                file,
            )
        os.chmod(state, 0o600)
        service = self._start(
            "dev-service", [self.service_path, "--port", "0", "--state", state, "--unread", "0"], stdout=subprocess.PIPE
        )
        line = self._read_line(service, 30, "the local service")
        prefix = "Tarnwick dev service listening on "
        if not line.startswith(prefix):
            raise SessionError("the local service said: " + line)
        self.service_url = line[len(prefix) :]

    def _start_fake_aws(self):
        """AWS as the app's AWS client meets it: STS says who the keys are, Organizations that there is none, Cost
        Explorer this month's spend of one account. A static-keys profile in ~/.aws and the app's saved list of
        logins make it the connected one."""
        aws = os.path.join(self.home, ".aws")
        os.makedirs(aws, mode=0o700)
        with open(os.path.join(aws, "credentials"), "w") as file:
            file.write("[ops]\naws_access_key_id = AKIAOPS\naws_secret_access_key = secret\n")
        config = os.path.join(self.home, ".config", "Tarnwick")
        os.makedirs(config, mode=0o700)
        logins = json.dumps([{"profile": {"name": "ops"}}]).encode()
        with open(os.path.join(config, "preferences.json"), "w") as file:
            json.dump({"awsConnections": {"type": "data", "value": base64.b64encode(logins).decode()}}, file)

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_POST(self):
                self.rfile.read(int(self.headers.get("Content-Length") or 0))
                target = self.headers.get("X-Amz-Target", "")
                status = 200
                if not target:
                    reply = {"GetCallerIdentityResponse": {"GetCallerIdentityResult": {
                        "Account": "111111111111", "Arn": "arn:aws:iam::111111111111:user/ops"}}}
                elif "DescribeOrganization" in target:
                    status, reply = 400, {"__type": "AWSOrganizationsNotInUseException", "message": "no"}
                elif "ListAccounts" in target:
                    reply = {"Accounts": []}
                else:
                    month = datetime.datetime.utcnow().strftime("%Y-%m")
                    reply = {"ResultsByTime": [{
                        "TimePeriod": {"Start": month + "-01", "End": month + "-28"},
                        "Estimated": True,
                        "Groups": [{"Keys": ["111111111111"],
                                    "Metrics": {"UnblendedCost": {"Amount": "42.5", "Unit": "USD"}}}]}]}
                body = json.dumps(reply).encode()
                self.send_response(status)
                self.send_header("Content-Type", "application/x-amz-json-1.1")
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                self.wfile.write(body)

            def log_message(self, *arguments):
                pass

        self.aws = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.aws.daemon_threads = True
        threading.Thread(target=self.aws.serve_forever, daemon=True).start()
        self.aws_url = "http://127.0.0.1:%d/" % self.aws.server_address[1]

    def _start_window_manager(self):
        # The stock configuration: Alt+F4 closes the active window, as on most desktops.
        self._start("openbox", ["openbox", "--sm-disable"])
        wait_for(lambda: self._window_manager_running(), 30, "the window manager")

    def _window_manager_running(self):
        # openbox takes the _NET_SUPPORTING_WM_CHECK property once it manages the screen; xprop may be missing,
        # so its log line stands in.
        process = dict(self.processes)["openbox"]
        if process.poll() is not None:
            raise SessionError("openbox ended:\n" + self.read_log("openbox"))
        return True

    def _start_tray_host(self):
        here = os.path.dirname(os.path.abspath(__file__))
        self.watcher = self._start(
            "tray-host", [sys.executable, os.path.join(here, "tray_host.py")], stdout=subprocess.PIPE
        )
        line = self._read_line(self.watcher, 30, "the tray host")
        if line != "ready":
            raise SessionError("the tray host said: " + line)
        wait_for(lambda: self._name_has_owner("org.kde.StatusNotifierWatcher"), 30, "the tray host's name")

    def start_app(self):
        env = dict(self.env)
        env.update(
            {
                "QT_ACCESSIBILITY": "1",
                "QT_LINUX_ACCESSIBILITY_ALWAYS_ON": "1",
                "TARNWICK_API_URL": self.service_url,
                "TARNWICK_INGEST_URL": self.service_url,
                "TARNWICK_AUTH_URL": self.service_url,
                "TARNWICK_WEB_URL": self.service_url,
                "TARNWICK_SITE_URL": self.service_url,
                "TARNWICK_CLIENT_ID": CLIENT_ID,
                # Links the app opens go nowhere: no browser is started.
                "TARNWICK_URL_OPENER": "/bin/true",
                "TARNWICK_AWS_CE_URL": self.aws_url,
                "TARNWICK_AWS_ORGANIZATIONS_URL": self.aws_url,
                "TARNWICK_AWS_STS_URL": self.aws_url,
                # Software drawing: the X server has no GPU.
                "QT_QUICK_BACKEND": "software",
                "QT_MESSAGE_PATTERN": "[qt %{type}] %{message}",
            }
        )
        sanitizer = env.get("ASAN_OPTIONS", "")
        # The walk reads what the app shows, never how it ends (it is ended with SIGTERM and its status goes
        # unread): the leak check at the end is the quit tests' (tests/app), which record allocation stacks so
        # that the app's own suppressions match. Here recording them only cost time: unwinding each allocation
        # through Qt's libraries, which keep no frame pointers, was two thirds of the app's processor time.
        env["ASAN_OPTIONS"] = (sanitizer + ":" if sanitizer else "") + "detect_leaks=0"
        self.app = self._start("app", [self.app_path], env=env)
        return self.app

    def tray_item(self, timeout=90):
        """The bus name of the app's tray item, once it has registered with the tray host."""
        return self._read_line(self.watcher, timeout, "the app's tray item").split(" ", 1)[1]

    def activate_tray(self, item, x=800, y=4):
        import dbus

        connection = self.connection()
        try:
            proxy = connection.get_object(item, "/StatusNotifierItem")
            dbus.Interface(proxy, "org.kde.StatusNotifierItem").Activate(x, y, timeout=30)
        finally:
            connection.close()

    def app_alive(self):
        return self.app is not None and self.app.poll() is None

    def read_log(self, name, tail=20000):
        try:
            with open(self.log_path(name), "rb") as file:
                data = file.read()
            return data[-tail:].decode(errors="replace")
        except OSError:
            return ""

    # ---- the end --------------------------------------------------------------------------------------------

    def stop(self):
        # The app first, gently: it ends cleanly on SIGTERM.
        for name, process in reversed(self.processes):
            if process.poll() is None:
                try:
                    process.terminate()
                except ProcessLookupError:
                    pass
                try:
                    process.wait(timeout=15)
                except subprocess.TimeoutExpired:
                    process.kill()
                    process.wait(timeout=10)
        self._end_stragglers()
        if self.aws is not None:
            self.aws.shutdown()
            self.aws.server_close()
        shutil.rmtree(self.root, ignore_errors=True)

    def _end_stragglers(self):
        """Any process still carrying this session's marker: those the bus launcher started."""
        own = os.getpid()
        needle = ("%s=%s" % (MARKER, self.root)).encode()
        for attempt in range(2):
            found = []
            for entry in os.listdir("/proc"):
                if not entry.isdigit() or int(entry) == own:
                    continue
                try:
                    with open("/proc/%s/environ" % entry, "rb") as file:
                        if needle in file.read().split(b"\0"):
                            found.append(int(entry))
                except OSError:
                    continue
            for pid in found:
                try:
                    os.kill(pid, signal.SIGTERM if attempt == 0 else signal.SIGKILL)
                except ProcessLookupError:
                    pass
            if not found:
                return
            time.sleep(1)
