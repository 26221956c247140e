"""The real `zarvek` window under Xvfb and openbox, driven by X input, read from the screen.

The program is started as `make run` starts it (scripts/run-demo.sh, its own server with the demo data,
its own key ring); keys go to whatever holds the focus, clicks to screen points; what the user sees is
read from Xvfb's framebuffer file, never rendered again by the program. The program tells where its
widgets are only when ZARVEK_SCREEN_PROBE asks it to (so a click finds its control at any size).
"""
import ctypes
import fcntl
import os
import re
import shutil
import signal
import socket
import struct
import subprocess
import tempfile
import time
import zlib

# A wait ends on its condition; these limits only bound a broken run on a busy machine.
LONG = float(os.environ.get("ZARVEK_RW_WAIT", "40"))
SHORT = LONG / 2


class Failure(Exception):
    pass



class Checks:
    """A run's checks and captures: what failed, and the captures in <build>/real-window/<folder>/."""

    def __init__(self, build, folder, label, clear=(".png",)):
        self.out = os.path.join(build, "real-window", folder)
        os.makedirs(self.out, exist_ok=True)
        for f in os.listdir(self.out):
            if f.endswith(clear):
                os.remove(os.path.join(self.out, f))
        self.failures = []
        self.n = 0
        self.label = label

    def check(self, ok, what):
        print(("ok   " if ok else "FAIL ") + self.label + ": " + what, flush=True)
        if not ok:
            self.failures.append(what)
        return ok

    def shot(self, p, label, frame=None):
        self.n += 1
        path = os.path.join(self.out, f"{self.n:02d}-{label}.png")
        (frame or p.settle()[0]).save(path)
        return path

def _die_with_parent():
    # Whatever becomes of this script (a ctest time-out kills it), what it started ends too.
    try:
        ctypes.CDLL("libc.so.6").prctl(1, signal.SIGTERM)  # PR_SET_PDEATHSIG
    except OSError:
        pass


def start(args, **kw):
    return subprocess.Popen(args, start_new_session=True, preexec_fn=_die_with_parent, **kw)


def wait_for(what, cond, limit=LONG, step=0.1):
    end = time.monotonic() + limit
    while True:
        v = cond()
        if v:
            return v
        if time.monotonic() > end:
            raise Failure(f"waited {limit:.0f} s for {what}")
        time.sleep(step)


def free_port():
    s = socket.socket()
    s.bind(("127.0.0.1", 0))
    port = s.getsockname()[1]
    s.close()
    return port


class Frame:
    """One capture of a part of the screen: RGB rows."""

    def __init__(self, w, h, rows):
        self.w, self.h, self.rows = w, h, rows

    def save(self, path):
        raw = b"".join(b"\0" + r for r in self.rows)

        def chunk(t, d):
            return struct.pack(">I", len(d)) + t + d + struct.pack(">I", zlib.crc32(t + d) & 0xFFFFFFFF)

        with open(path, "wb") as o:
            o.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", self.w, self.h, 8, 2, 0, 0, 0))
                    + chunk(b"IDAT", zlib.compress(raw, 3)) + chunk(b"IEND", b""))

    def differing(self, other, tol=24):
        """The set of (x, y) whose colour differs by more than tol in a channel."""
        out = set()
        if (self.w, self.h) != (other.w, other.h):
            return {(x, y) for y in range(self.h) for x in range(self.w)}
        for y, (a, b) in enumerate(zip(self.rows, other.rows)):
            if a == b:
                continue
            for i in range(0, len(a), 3):
                if a[i:i + 3] != b[i:i + 3] and (abs(a[i] - b[i]) > tol or abs(a[i + 1] - b[i + 1]) > tol
                                                 or abs(a[i + 2] - b[i + 2]) > tol):
                    out.add((i // 3, y))
        return out

    def pixel(self, x, y):
        r = self.rows[y]
        return tuple(r[x * 3:x * 3 + 3])


def parse_detail(text):
    """The probe's detail column: words and key=value pairs; a label or title, last, keeps its spaces."""
    out = {}
    for key in ("title=", "label="):
        i = text.find(key)
        if i >= 0 and (i == 0 or text[i - 1] == " "):
            out[key[:-1]] = text[i + len(key):]
            text = text[:i]
    for tok in text.split():
        k, eq, v = tok.partition("=")
        out[k] = v if eq else True
    return out


class Widget:
    def __init__(self, line):
        parts = line.rstrip("\n").split("\t")
        self.cls, self.object, self.name, self.text = parts[0], parts[1], parts[2], parts[3]
        self.x, self.y, self.w, self.h = (int(v) for v in parts[4].split())
        self.flags = set(parts[5].split(",")) if len(parts) > 5 and parts[5] else set()
        # What kind of control it is (button, nav, tab, pill, switch, dropdown, date, text, list, row, item,
        # overlay, skeleton; empty for the rest) and details of it (part=month, items=12, label=..., title=...).
        self.kind = parts[6] if len(parts) > 6 else ""
        self.detail = parse_detail(parts[7]) if len(parts) > 7 else {}

    @property
    def center(self):
        return self.x + self.w // 2, self.y + self.h // 2

    def __repr__(self):
        return f"{self.cls}({self.object!r},{self.name!r},{self.text!r} @{self.x},{self.y} {self.w}x{self.h})"


class Display:
    """Xvfb (a framebuffer file) with openbox, on the first free display of a range."""

    def __init__(self, first, last, size=(1400, 1400)):
        self.dir = tempfile.mkdtemp(prefix="zarvek-rw-")
        self.procs = []
        self.number = None
        self.lock = None
        # Suites side by side may hold every display of the range for a while: wait for one to come free.
        end = time.monotonic() + 2 * LONG
        while self.number is None:
            self._take(first, last, size)
            if self.number is None:
                if time.monotonic() > end:
                    break
                time.sleep(1)
        self._finish(first, last)

    def _take(self, first, last, size):
        for n in range(first, last + 1):
            if os.path.exists(f"/tmp/.X11-unix/X{n}") or os.path.exists(f"/tmp/.X{n}-lock"):
                continue
            # Suites started side by side (ctest -j) take a number each.
            lock = open(f"/tmp/zarvek-real-window-{n}.lock", "w")
            try:
                fcntl.flock(lock, fcntl.LOCK_EX | fcntl.LOCK_NB)
            except OSError:
                lock.close()
                continue
            if os.path.exists(f"/tmp/.X11-unix/X{n}") or os.path.exists(f"/tmp/.X{n}-lock"):
                lock.close()
                continue
            p = start(["Xvfb", f":{n}", "-screen", "0", f"{size[0]}x{size[1]}x24", "-fbdir", self.dir,
                       "-nolisten", "tcp"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            try:
                wait_for("the X server", lambda: p.poll() is not None or os.path.exists(f"/tmp/.X11-unix/X{n}"), LONG)
            except Failure:
                p.kill()
                lock.close()
                continue
            if p.poll() is None:
                self.procs.append(p)
                self.number = n
                self.lock = lock
                break
            lock.close()

    def _finish(self, first, last):
        if self.number is None:
            self.close()
            raise Failure(f"no free X display in :{first}..:{last}")
        self.env = dict(os.environ, DISPLAY=f":{self.number}")
        self.fb = os.path.join(self.dir, "Xvfb_screen0")
        # openbox with a home of its own: several suites side by side share no settings or cache.
        home = os.path.join(self.dir, "home")
        os.makedirs(home, exist_ok=True)
        wm_env = dict(self.env, HOME=home, XDG_CONFIG_HOME=os.path.join(home, ".config"),
                      XDG_CACHE_HOME=os.path.join(home, ".cache"), XDG_DATA_HOME=os.path.join(home, ".local"))
        self.wm_log = os.path.join(self.dir, "openbox.log")
        try:
            wm = None
            end = time.monotonic() + LONG
            while True:
                if wm is None or wm.poll() is not None:
                    # Started again if it gave up (a busy X server at its start).
                    wm = start(["openbox"], env=wm_env, stdout=subprocess.DEVNULL,
                               stderr=open(self.wm_log, "ab"))
                    self.procs.append(wm)
                # openbox owns the screen once it has set its check window on the root.
                if b"window id" in self.x(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], check=False, raw=True):
                    break
                if time.monotonic() > end:
                    raise Failure("openbox did not start: " + open(self.wm_log, errors="replace").read()[-500:])
                time.sleep(0.2)
        except BaseException:
            self.close()
            raise

    def x(self, args, check=True, raw=False):
        out = subprocess.run(args, env=self.env, capture_output=True, timeout=30)
        if check and out.returncode != 0:
            raise Failure(f"{' '.join(args)}: {out.stderr.decode(errors='replace').strip()}")
        return out.stdout if raw else out.stdout.decode(errors="replace")

    def capture(self, box):
        data = open(self.fb, "rb").read()
        f = struct.unpack(">25I", data[:100])
        header, fmt, w, h, bpp, bpl, ncolors = f[0], f[2], f[4], f[5], f[11], f[12], f[19]
        if fmt != 2 or bpp != 32:
            raise Failure(f"unexpected screen format {fmt}/{bpp}")
        px = data[header + ncolors * 12:]
        x0, y0, bw, bh = box
        x0, y0 = max(0, x0), max(0, y0)
        bw, bh = min(bw, w - x0), min(bh, h - y0)
        rows = []
        for y in range(y0, y0 + bh):
            row = px[y * bpl + x0 * 4:y * bpl + (x0 + bw) * 4]
            out = bytearray(bw * 3)
            out[0::3], out[1::3], out[2::3] = row[2::4], row[1::4], row[0::4]
            rows.append(bytes(out))
        return Frame(bw, bh, rows)

    def close(self):
        for p in reversed(self.procs):
            try:
                os.killpg(p.pid, signal.SIGTERM)
            except OSError:
                pass
        for p in self.procs:
            try:
                p.wait(10)
            except subprocess.TimeoutExpired:
                os.killpg(p.pid, signal.SIGKILL)
        shutil.rmtree(self.dir, ignore_errors=True)
        if self.lock:
            self.lock.close()


class Program:
    """scripts/run-demo.sh <build> as `make run` starts it: its own server (test mode) and key ring."""

    def __init__(self, display, source, build, out, place=True, extra_env=None, wrap=()):
        self.d = display
        self.out = out
        self.probe_dir = tempfile.mkdtemp(prefix="zarvek-probe-")
        runtime = tempfile.mkdtemp(prefix="zarvek-run-")
        self.port = free_port()
        env = dict(display.env)
        # A machine without a session bus: run-demo.sh gives the program a key ring of its own.
        for k in ("DBUS_SESSION_BUS_ADDRESS", "ZARVEK_IN_KEYRING", "QT_QPA_PLATFORM", "WAYLAND_DISPLAY"):
            env.pop(k, None)
        env.update(XDG_RUNTIME_DIR=runtime, ZARVEK_DEMO_PORT=str(self.port), ZARVEK_DEMO_SERVER_ARGS="--test-mode",
                   ZARVEK_SCREEN_PROBE=self.probe_dir, ZARVEK_AUDIO_SINK="null", ZARVEK_STT_INPUT="none",
                   QT_FORCE_STDERR_LOGGING="1")
        env.update(extra_env or {})
        self.runtime = runtime
        self.log_path = os.path.join(out, "program.log")
        self.log = open(self.log_path, "wb")
        self.proc = start([*wrap, "bash", os.path.join(source, "scripts/run-demo.sh"), build], cwd=source,
                          env=env, stdout=self.log, stderr=subprocess.STDOUT)
        self.mark = 0
        try:
            self.win = wait_for("the program's window", self.find_window)
        except BaseException:
            self.kill()
            raise
        if not place:
            return
        # Known size and place, so the captures of a run compare.
        self.d.x(["xdotool", "windowmove", "--sync", self.win, "40", "30"], check=False)
        self.resize(1280, 800)

    def find_window(self):
        if self.proc.poll() is not None:
            raise Failure("the program ended:\n" + self.text()[-3000:])
        out = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^Zarvek akademiyasi$"],
                             env=self.d.env, capture_output=True, timeout=10).stdout.split()
        return out[0].decode() if out else None

    def text(self):
        self.log.flush()
        return open(self.log_path, "rb").read().decode(errors="replace")

    def since_mark(self):
        return self.text()[self.mark:]

    def set_mark(self):
        self.mark = len(self.text())

    def wait_log(self, pattern, what=None, limit=LONG):
        rx = re.compile(pattern)
        return wait_for(what or f"log line /{pattern}/", lambda: rx.search(self.since_mark()), limit)

    def widgets(self):
        ask = os.path.join(self.probe_dir, "ask")
        table = os.path.join(self.probe_dir, "widgets.tsv")
        open(ask, "w").close()
        wait_for("the program's widget table", lambda: not os.path.exists(ask) or self.alive_check(), SHORT)
        return [Widget(l) for l in open(table, encoding="utf-8") if l.count("\t") >= 4]

    def focus_now(self):
        """Where the focus is, asked alone (quicker than the whole table): the widget that has it (None when none
        has) and the one that had it at the last asking (None when it is the same or gone), each with its whole
        rectangle as it stands now."""
        ask = os.path.join(self.probe_dir, "ask-focus")
        table = os.path.join(self.probe_dir, "focus.tsv")
        open(ask, "w").close()
        wait_for("the program's focus line", lambda: not os.path.exists(ask) or self.alive_check(), SHORT, 0.02)
        now = before = None
        for l in open(table, encoding="utf-8"):
            which, _, rest = l.partition("\t")
            if rest.count("\t") >= 4:
                if which == "now":
                    now = Widget(rest)
                elif which == "before":
                    before = Widget(rest)
        return now, before

    def alive_check(self):
        if self.proc.poll() is not None:
            raise Failure("the program ended:\n" + self.text()[-3000:])
        return False

    def find(self, text=None, name=None, cls=None, obj=None, limit=LONG, pick=None):
        """The visible widgets that match; waits until there is one."""
        def look():
            ws = [w for w in self.widgets()
                  if (text is None or w.text == text) and (name is None or w.name == name)
                  and (cls is None or w.cls == cls) and (obj is None or w.object == obj) and w.w > 2 and w.h > 2
                  and self.inside(w)]
            return ws
        ws = wait_for(f"a widget {text or ''}{name or ''}{cls or ''}{obj or ''} on screen", look, limit)
        return ws if pick is None else ws[pick]

    def inside(self, w):
        g = self.geometry
        cx, cy = w.center
        return g[0] <= cx < g[0] + g[2] and g[1] <= cy < g[1] + g[3]

    def focus(self):
        for w in self.widgets():
            if "focus" in w.flags:
                return w
        return None

    def client_and_frame(self):
        """The client area's place and size on the screen (xwininfo) and the frame's extents (left, right, top,
        bottom) as the window manager set them; None while it has not."""
        info = self.d.x(["xwininfo", "-id", self.win])
        g = {}
        for line in info.splitlines():
            k, _, v = line.strip().partition(":")
            if k in ("Absolute upper-left X", "Absolute upper-left Y", "Width", "Height"):
                g[k] = int(v)
        client = (g["Absolute upper-left X"], g["Absolute upper-left Y"], g["Width"], g["Height"])
        m = re.search(r"=\s*(\d+),\s*(\d+),\s*(\d+),\s*(\d+)",
                      self.d.x(["xprop", "-id", self.win, "_NET_FRAME_EXTENTS"], check=False))
        return client, (tuple(int(v) for v in m.groups()) if m else None)

    def window_geometry(self):
        out = self.d.x(["xdotool", "getwindowgeometry", "--shell", self.win])
        v = dict(l.split("=", 1) for l in out.split() if "=" in l)
        return int(v["X"]), int(v["Y"]), int(v["WIDTH"]), int(v["HEIGHT"])

    def resize(self, w, h):
        end = time.monotonic() + LONG
        while True:
            # The window manager may still be taking the window over: asked again until it holds.
            self.d.x(["xdotool", "windowsize", "--sync", self.win, str(w), str(h)], check=False)
            try:
                self.geometry = wait_for(f"the window at {w}x{h}", lambda: self.program_window((w, h)), 3)
                return
            except Failure:
                if time.monotonic() > end:
                    raise

    def program_window(self, size=None):
        """The main window's place on the screen as the program sees it (the frame's title bar excluded)."""
        for w in self.widgets():
            if "window" in w.flags and w.w >= 300 and (size is None or (w.w, w.h) == size):
                return w.x, w.y, w.w, w.h
        return None

    def click(self, widget, dx=None, dy=None):
        x, y = widget.center if dx is None else (widget.x + dx, widget.y + dy)
        self.d.x(["xdotool", "mousemove", "--sync", str(x), str(y)])
        self.d.x(["xdotool", "click", "1"])
        self.park()

    def park(self):
        # Off the window, so no hover look stays in the captures.
        self.d.x(["xdotool", "mousemove", "--sync", "1395", "1395"])

    def wheel(self, x, y, notches):
        """Wheel notches (down when positive) with the pointer at a screen point."""
        self.d.x(["xdotool", "mousemove", "--sync", str(x), str(y)])
        self.d.x(["xdotool", "click", "--repeat", str(abs(notches)), "--delay", "80", "5" if notches > 0 else "4"])
        self.park()

    def type(self, text):
        self.d.x(["xdotool", "type", "--delay", "40", text])

    def key(self, *keys):
        self.d.x(["xdotool", "key", "--delay", "60", *keys])

    def capture(self):
        return self.d.capture(self.geometry)

    def settle(self, quiet=0.6, limit=LONG):
        """Waits until the window's pixels stop changing (but for a text cursor's blink); returns the frame and
        the pixels that still move (blinking, spinning)."""
        end = time.monotonic() + limit
        prev = self.capture()
        moving = set()
        calm_since = time.monotonic()
        while True:
            time.sleep(0.15)
            cur = self.capture()
            diff = prev.differing(cur)
            if len(diff) > 60:
                calm_since = time.monotonic()
                moving = set()
            else:
                moving |= diff
            prev = cur
            if time.monotonic() - calm_since >= quiet:
                return cur, moving
            if time.monotonic() > end:
                # Something keeps moving (a spinner, a pulse): what moves is left out of comparisons.
                return cur, moving | diff

    def kill(self):
        if self.proc.poll() is None:
            try:
                os.killpg(self.proc.pid, signal.SIGTERM)
            except OSError:
                pass
            try:
                self.proc.wait(15)
            except subprocess.TimeoutExpired:
                os.killpg(self.proc.pid, signal.SIGKILL)
                self.proc.wait(5)
        # The key ring's daemons run in the same process group; make sure nothing is left behind.
        try:
            os.killpg(self.proc.pid, signal.SIGKILL)
        except OSError:
            pass
        self.log.close()
        shutil.rmtree(self.probe_dir, ignore_errors=True)
        shutil.rmtree(self.runtime, ignore_errors=True)


def run_checks(make_run, what, place=True):
    """The main of a one-run check: --source, --build and --displays from the command line, the program on its
    own display (with the run's env, when it has one), make_run(build) driven through its main(program); its
    check(False, why) takes a failure."""
    import argparse
    import sys
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
    ap = argparse.ArgumentParser()
    ap.add_argument("--source", required=True)
    ap.add_argument("--build", required=True)
    ap.add_argument("--displays", default=os.environ.get("ZARVEK_RW_DISPLAYS", "120-129"))
    args = ap.parse_args()
    first, last = (int(v) for v in args.displays.split("-"))
    run = make_run(args.build)
    display = program = None
    started = time.monotonic()
    try:
        display = Display(first, last)
        program = Program(display, args.source, args.build, run.out, place=place, extra_env=getattr(run, "env", None))
        run.main(program)
    except (Failure, OSError, IndexError, ValueError, KeyError) as e:
        run.check(False, str(e))
    finally:
        if program:
            program.kill()
        if display:
            display.close()
    print(f"{what}: {len(run.failures)} failure(s) in {time.monotonic() - started:.0f} s; captures in {run.out}")
    return 1 if run.failures else 0
