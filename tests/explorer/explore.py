#!/usr/bin/env python3
"""A seeded random walk over the real `zarvek` window, one role at a time.

The program runs as `make run` starts it (its own local server in test mode, its own key ring) under Xvfb with
openbox. The walk reads the controls on screen from the program's screen probe and drives them with X input:
navigation entries, tabs, buttons (destructive ones too: the server is reset first), dropdowns and the parts of
date fields (opened, an item chosen by mouse or by keyboard), text fields (valid text, empty, 2 000 characters,
apostrophes, emoji, markup, format codes), Tab, Shift+Tab, Return, Escape, the wheel over lists, at 1360, 700 and
480 wide. Dialogs, sheets and panels it opens are explored, then closed. It prefers what it has not touched yet.

It stops at the first of: the program dying; an AddressSanitizer or UBSan report; Qt's warning of an object
deleted while in use; a visible top-level window that is neither the main window, a popup nor a tooltip (a widget
without a parent shown as a window); a control or page busy past the program's own request deadline; a screen
left stale (what a 1-px resize and back draws differs from what was shown); the focus left on the root or on
nothing by a key it pressed; a keyboard round on a page it visits for the first time that misses a control shown,
never returns to the navigation or reads back up the page (tests/explorer/keyboard.py). Then it saves the capture,
the log and the actions, prints the command that replays the walk, and fails.

Every action is one line (number, seconds, role, width, kind, target, detail) in <out>/actions.log; the same
seed replays the same walk against the same program and data.

  explore.py --source DIR --build DIR --role ROLE [--seconds N | --minutes N] [--seed S] [--out DIR]
"""
import argparse
import json
import os
import random
import re
import signal
import sys
import time
import urllib.request

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "real_window"))
import rw  # noqa: E402
import real_window  # noqa: E402  (the roles' accounts, the stale threshold)
from keyboard import Keyboard  # noqa: E402

ROLES = real_window.ROLES
STALE_LIMIT = real_window.STALE_LIMIT
WIDTHS = (1360, 700, 480)
HEIGHT = 860
MAIN_TITLE = "Zarvek akademiyasi"
PRESS_AGAIN = "Chiqish uchun yana bir marta bosing"  # a second Escape now would close the window
CONTROLS = ("button", "nav", "tab", "pill", "switch", "dropdown", "date", "text", "row")
SANITIZER = re.compile(r"ERROR: AddressSanitizer|ERROR: LeakSanitizer|runtime error:|"
                       r"SUMMARY: UndefinedBehaviorSanitizer|==\d+==ERROR:")
# Qt's words for an object deleted while it is still in use.
QT_LIFETIME = re.compile(r"(deleted|destroyed) while|Do not delete object|during its event handler", re.I)
SIGNALS = {getattr(signal, n): n for n in dir(signal) if n.startswith("SIG") and not n.startswith("SIG_")}
TEXTS = [
    ("valid", None),
    ("empty", ""),
    ("2000 characters", ("Zarvek o'quv markazi 0123456789 " * 63)[:2000]),
    ("apostrophes", "o' g' ' O'zbekiston G'ayrat"),
    ("emoji", "Salom 😀👍🏽 🇺🇿"),
    ("markup", "<b>qalin</b> <i>x</i> &amp;"),
    ("format codes", "%s %d %n %1 %%"),
]
VALID_TEXT = ["Ali Valiyev", "Toshkent, Chilonzor 5", "Yangi guruh A1", "Eslatma: to'lov kechikdi"]
VALID_DIGITS = ["901234567", "150000", "12", "2024"]


def request_deadline(source):
    """The program's own deadline for one request, in seconds (ApiClient::kDeadlineMs)."""
    text = open(os.path.join(source, "app/core/api_client.h"), encoding="utf-8").read()
    m = re.search(r"kDeadlineMs\s*=\s*([\d']+)", text)
    return int(m.group(1).replace("'", "")) / 1000 if m else 60.0


class Found(Exception):
    """What the walk found; it ends the role."""


class Explorer:
    def __init__(self, args):
        self.args = args
        self.role = args.role
        self.seed = args.seed
        self.budget = args.seconds
        self.rng = random.Random(f"{args.seed}/{args.role}")
        self.out = args.out or os.path.join(args.build, "explorer", self.role)
        os.makedirs(self.out, exist_ok=True)
        for f in os.listdir(self.out):
            if f.endswith((".png", ".log", ".json", ".tsv")):
                os.remove(os.path.join(self.out, f))
        self.actions_path = os.path.join(self.out, "actions.log")
        self.actions = []
        self.deadline = request_deadline(args.source) + 10
        self.started = time.monotonic()
        self.explore_from = None
        self.p = None
        self.log_at = 0
        self.width = WIDTHS[0]
        self.context = "start"
        self.route = ""
        self.touched = {}
        self.kinds = {}
        self.busy_since = {}
        self.modal_steps = 0
        self.modal_limit = 0
        self.since_check = 0
        self.steps = 0
        self.page_steps = 0
        self.checked = set()
        self.rounded = set()
        self.counts = {"stale checks": 0, "stale checks void": 0, "sign-ins": 0, "items chosen": 0,
                       "date parts chosen": 0, "texts typed": 0, "modals closed": 0, "keyboard rounds": 0,
                       "widths": set()}
        self.keys = Keyboard(self)

    # -- the record --------------------------------------------------------------------------------------------

    def act(self, kind, target="", detail=""):
        n = len(self.actions) + 1
        t = time.monotonic() - self.started
        line = f"{n}\t{t:.1f}\t{self.role}\t{self.width}\t{kind}\t{target}\t{detail}"
        self.actions.append(line)
        with open(self.actions_path, "a", encoding="utf-8") as f:
            f.write(line + "\n")
        if not self.args.quiet:
            print(line, flush=True)

    def replay(self):
        return (f"scripts/explore.sh --role {self.role} --seconds {self.budget:g} --seed {self.seed} "
                f"--build {os.path.relpath(self.args.build, self.args.source)}")

    def found(self, what):
        raise Found(what)

    # -- the program -------------------------------------------------------------------------------------------

    def widgets(self):
        """The probe's table; a program that does not answer twice in a row has stopped answering."""
        for attempt in range(2):
            try:
                return self.p.widgets()
            except rw.Failure:
                self.check_alive()
                if attempt:
                    self.found(f"the program stopped answering (no widget table for {2 * rw.SHORT:.0f} s)")
        return []

    def check_alive(self):
        rc = self.p.proc.poll()
        if rc is None:
            return
        self.scan_log()
        sig = SIGNALS.get(rc - 128, "") if rc > 128 else ""
        self.found(f"the program died (exit {rc}{' ' + sig if sig else ''})" + self.report_excerpt())

    def report_excerpt(self):
        text = self.p.text()
        m = SANITIZER.search(text)
        if not m:
            return "; the log's last lines:\n" + "\n".join(text.splitlines()[-25:])
        start = text.rfind("\n", 0, m.start()) + 1
        return ":\n" + "\n".join(text[start:].splitlines()[:40])

    def scan_log(self):
        """Sanitizer reports and Qt's lifetime warnings written since the last look."""
        with open(self.p.log_path, "rb") as f:
            f.seek(self.log_at)
            new = f.read().decode(errors="replace")
        if not new:
            return ""
        # Only whole lines; a half-written one is read again next time.
        cut = new.rfind("\n") + 1
        self.log_at += len(new[:cut].encode())
        new = new[:cut]
        if SANITIZER.search(new):
            # The report is still being written; the program ends after it (halt/abort on error).
            try:
                rw.wait_for("the sanitizer's report to end", lambda: self.p.proc.poll() is not None
                            or "SUMMARY:" in self.p.text(), rw.SHORT)
            except rw.Failure:
                pass
            self.found("a sanitizer report" + self.report_excerpt())
        m = QT_LIFETIME.search(new)
        if m:
            start = new.rfind("\n", 0, m.start()) + 1
            self.found("Qt warns of an object deleted while in use: " + new[start:new.find("\n", m.end())])
        for r in re.findall(r'go "([^"]*)"', new):
            self.route = r
        return new

    def check_table(self, ws):
        now = time.monotonic()
        for w in ws:
            if "window" in w.flags and w.detail.get("type") in ("window", "dialog", "tool", "other") \
                    and w.detail.get("title") != MAIN_TITLE:
                self.found(f"a widget without a parent shown as a window: {w} ({w.detail})")
        busy = {(w.cls, w.name or w.text or w.detail.get("label", ""), w.kind) for w in ws if "busy" in w.flags
                and self.p.inside(w)}
        for k in list(self.busy_since):
            if k not in busy:
                del self.busy_since[k]
        for k in busy:
            since = self.busy_since.setdefault(k, now)
            if now - since > self.deadline:
                self.found(f"busy for {now - since:.0f} s, past the program's request deadline: {k}")

    def look(self):
        """Checks everything after an action; returns the table of what is on screen."""
        self.check_alive()
        log = self.scan_log()
        ws = self.widgets()
        self.check_alive()
        self.check_table(ws)
        return ws, log

    def save(self, label):
        try:
            path = os.path.join(self.out, f"{len(self.actions):03d}-{label}.png")
            self.p.capture().save(path)
            return path
        except Exception:  # noqa: BLE001 - a capture is a courtesy once the program has gone
            return None

    # -- signing in --------------------------------------------------------------------------------------------

    def reset_server(self):
        req = urllib.request.Request(f"http://127.0.0.1:{self.p.port}/__control/reset", data=b"{}", method="POST",
                                     headers={"Content-Type": "application/json"})
        urllib.request.urlopen(req, timeout=30).read()

    def sign_in(self):
        phone, password, home = ROLES[self.role]
        for attempt in range(2):
            self.act("sign-in", phone, f"attempt {attempt + 1}")
            self.counts["sign-ins"] += 1
            p = self.p
            box = p.find(cls="PhoneField")[0]
            edits = [w for w in p.widgets() if w.kind == "text" and box.x <= w.center[0] < box.x + box.w
                     and box.y <= w.center[1] < box.y + box.h]
            p.click(edits[0] if edits else box)
            p.key("ctrl+a", "BackSpace")
            p.type(phone)
            p.click(p.find(obj="_PasswordField")[0])
            p.key("ctrl+a", "BackSpace")
            p.type(password)
            p.set_mark()
            p.key("Return")
            try:
                p.wait_log(f'go "{home}"', "the role's home after the sign-in")
                self.scan_log()
                return
            except rw.Failure:
                self.check_alive()
                # The walk may have changed the account (a password, a block): the demo data again.
                self.reset_server()
        self.found("signing in again failed, even after the server's reset")

    # -- choosing --------------------------------------------------------------------------------------------

    def ident(self, w):
        """A control as the walk remembers it: the same field, button or row kind on the same page."""
        if w.kind in ("text", "dropdown", "date"):
            what = w.detail.get("label", "") or w.object or w.name
        elif w.kind == "row":
            what = ""
        else:
            what = w.name or w.text or w.object or w.detail.get("label", "")
        part = w.detail.get("part", "")
        where = "chrome" if "chrome" in w.flags else self.context
        where += "/modal" if "modal" in w.flags else ""
        return f"{where}|{w.kind}|{w.cls}|{what}|{part}"

    def candidates(self, ws):
        g = self.p.geometry
        modal = any("modal" in w.flags for w in ws)
        out = [w for w in ws if w.kind in CONTROLS and w.w > 4 and w.h > 4 and "disabled" not in w.flags
               and (not modal or "modal" in w.flags) and "popup" not in w.flags
               and g[0] <= w.center[0] < g[0] + g[2] and g[1] <= w.center[1] < g[1] + g[3]]
        return out

    def pick(self, ws):
        groups = {}
        for w in self.candidates(ws):
            groups.setdefault(self.ident(w), []).append(w)
        if not groups:
            return None, None
        keys = sorted(groups)
        # A few actions on each page, then an entry not taken yet is more likely than what is new here: every
        # page soon, then deeper.
        fresh_here = self.page_steps < 4 and any(self.touched.get(k, 0) == 0 and "|nav|" not in k for k in keys)
        weights = []
        for k in keys:
            w = groups[k][0]
            n = self.touched.get(k, 0)
            wt = 10.0 if n == 0 else 1.0 / (1 + n)
            if w.kind == "nav":
                wt *= 0.25 if fresh_here else 3
            if w.kind in ("dropdown", "date"):
                wt *= 3  # a menu behind it: more to explore
            if w.kind == "row":
                wt *= 0.5
            if w.detail.get("inert"):
                wt *= 0.2
            if "chiqish" in (w.name or w.text).lower():
                wt *= 0.1  # signing out: signing in again takes a while
            weights.append(wt)
        k = self.rng.choices(keys, weights)[0]
        inst = sorted(groups[k], key=lambda w: (w.y, w.x))
        return k, inst[self.rng.randrange(len(inst))]

    # -- actions -----------------------------------------------------------------------------------------------

    def label(self, w):
        if w.kind == "date" and not w.detail.get("label"):
            return f"date field ({w.detail.get('part', '')})"
        return (w.name or w.text or w.detail.get("label", "") or w.object or w.cls)[:60]

    def page_of(self, ws):
        """The page shown: a desk page's title, else the selected navigation entry, else the route."""
        for w in ws:
            if "heading" in w.flags and "modal" not in w.flags and w.text:
                return w.text
        sel = sorted((w for w in ws if w.kind == "nav" and "selected" in w.flags and "modal" not in w.flags),
                     key=lambda w: (w.y, w.x))
        return self.label(sel[0]) if sel else self.route

    def follow_page(self, ws):
        """A new page: once it has loaded, its screen must equal a fresh render (on the first visit; a resize
        checks the page it shows at the new width)."""
        page = self.page_of(ws)
        if page == self.context:
            return ws
        self.context = page
        self.page_steps = 0
        if page in self.checked:
            return ws
        self.checked.add(page)
        self.wait_quiet()
        self.stale_check(f"after going to {page}")
        ws = self.look()[0]
        if page not in self.rounded and self.route != "/kirish" and self.keys.round(page):
            self.rounded.add(page)
            ws = self.look()[0]
        return ws

    def step(self):
        ws, _ = self.look()
        if self.route == "/kirish":
            return  # signed out: the run signs in again first
        ws = self.follow_page(ws)
        items = sorted((w for w in ws if w.kind == "item"), key=lambda w: (w.y, w.x))
        if items:
            return self.in_menu(ws, items)
        modal = [w for w in ws if w.kind == "overlay" and "modal" in w.flags]
        if modal:
            self.modal_steps += 1
            if self.modal_steps > self.modal_limit:
                return self.close_modal(ws, modal[0])
        else:
            self.modal_steps = 0
            self.modal_limit = self.rng.randint(3, 8)
        # Every width early on (counted in steps, not seconds, so that a replay takes the same turns), besides
        # the walk's own resizes.
        self.steps += 1
        self.page_steps += 1
        share = self.steps // 25
        unused = [x for x in WIDTHS if x not in self.counts["widths"]]
        if not modal and unused and len(self.counts["widths"]) <= share:
            return self.resize(unused[0])
        r = self.rng.random()
        # A page with nothing to press (a table to read) is scrolled and keyed through more often.
        bare = not any(c.kind != "nav" and "chrome" not in c.flags for c in self.candidates(ws))
        if r < (0.2 if bare else 0.07):
            return self.press_key(ws)
        if r < (0.5 if bare else 0.13):
            return self.wheel(ws)
        if r < 0.16 and not modal:
            return self.resize(self.rng.choice([x for x in WIDTHS if x != self.width]))
        k, w = self.pick(ws)
        if w is None:
            return self.press_key(ws)
        self.touched[k] = self.touched.get(k, 0) + 1
        self.kinds.setdefault(w.kind, set()).add(k)
        if w.kind == "text":
            return self.type_into(w)
        if w.kind in ("dropdown", "date"):
            return self.open_menu(w)
        return self.press(w)

    def press(self, w):
        self.act(w.kind, self.label(w), f"click {w.center[0]},{w.center[1]}")
        self.p.click(w)
        time.sleep(0.2)

    def wait_quiet(self, limit=8):
        end = time.monotonic() + limit
        while time.monotonic() < end:
            ws, _ = self.look()
            if not any("busy" in w.flags for w in ws):
                return ws
            time.sleep(0.3)
        return None

    def open_menu(self, w):
        part = w.detail.get("part", "")
        how = "keyboard" if self.rng.random() < 0.3 else "mouse"
        self.act(w.kind, self.label(w), f"open by {how}{' (' + part + ')' if part else ''}, {w.detail.get('items')} items")
        if how == "mouse":
            self.p.click(w)
        else:
            # Focus without opening (a click opens it), then the keyboard opens it.
            self.p.click(w)
            time.sleep(0.2)
            self.p.key("Escape")
            time.sleep(0.2)
            if self.rng.random() < 0.5:
                # On a closed dropdown the arrows choose the next or previous item at once.
                # Towards an item there is (at either end only one way moves).
                cur, n = int(w.detail.get("current", 0)), int(w.detail.get("items", 0))
                key = "Up" if cur >= n - 1 else "Down" if cur <= 0 else self.rng.choice(["Down", "Up"])
                self.act(w.kind, self.label(w), f"choose by keyboard on the closed field: {key}")
                if part:
                    self.counts["date parts chosen"] += 1
                self.counts["items chosen"] += 1
                self.p.key(key)
                return
            self.p.key(self.rng.choice(["alt+Down", "F4", "space"]))
        self.menu_of = w

    def in_menu(self, ws, items):
        owner = getattr(self, "menu_of", None)
        part = owner.detail.get("part", "") if owner else ""
        target = self.label(owner) if owner else "menu"
        kind = owner.kind if owner else "dropdown"
        r = self.rng.random()
        if r < 0.08:
            self.act(kind, target, "menu closed by Escape")
            before = self.p.focus_now()[0]
            self.p.key("Escape")
            self.keys.check_after("Escape", before)
        elif r < 0.14:
            lists = [w for w in ws if "popup" in w.flags and w.kind == "" and "window" in w.flags]
            box = lists[0] if lists else items[0]
            n = self.rng.choice([-3, -1, 2, 4])
            self.act(kind, target, f"wheel {n} over the menu")
            self.p.wheel(box.center[0], box.center[1], n)
        elif r < 0.55:
            item = items[self.rng.randrange(len(items))]
            self.act(kind, target, f"choose {item.text!r} by mouse{' (' + part + ')' if part else ''}")
            self.counts["items chosen"] += 1
            if part:
                self.counts["date parts chosen"] += 1
            self.p.click(item)
        else:
            n = self.rng.randint(1, 4)
            key = self.rng.choice(["Down", "Up"])
            self.act(kind, target, f"choose by keyboard: {key} x{n}, Return{' (' + part + ')' if part else ''}")
            self.counts["items chosen"] += 1
            if part:
                self.counts["date parts chosen"] += 1
            before = self.p.focus_now()[0]
            self.p.key(*([key] * n), "Return")
            self.keys.check_after("Return", before)
        time.sleep(0.2)

    def type_into(self, w):
        name, text = TEXTS[self.rng.randrange(len(TEXTS))]
        if text is None:
            text = self.rng.choice(VALID_DIGITS if w.detail.get("digits") else VALID_TEXT)
        self.act("text", self.label(w), f"{name}: {text[:40]!r}{'...' if len(text) > 40 else ''}")
        self.counts["texts typed"] += 1
        self.p.click(w)
        self.p.key("ctrl+a", "BackSpace")
        if text:
            # Long text in pieces, quickly: the program takes the keys at its own pace.
            for i in range(0, len(text), 500):
                self.p.d.x(["xdotool", "type", "--delay", "1" if len(text) > 100 else "30", text[i:i + 500]])
        after = self.rng.random()
        if after < 0.25:
            key = self.rng.choice(["Return", "Tab", "shift+Tab"])
            self.act("key", key, "after typing")
            before = self.p.focus_now()[0]
            self.p.key(key)
            self.keys.check_after(key, before)

    def press_key(self, ws):
        keys = ["Tab", "shift+Tab", "Return", "Escape"]
        if any(w.text == PRESS_AGAIN or w.name == PRESS_AGAIN for w in ws):
            keys.remove("Escape")  # a second one now closes the window, leaving nothing to explore
        key = self.rng.choice(keys)
        f = next((w for w in ws if "focus" in w.flags), None)
        self.act("key", key, f"focus on {self.label(f) if f else 'nothing'}")
        self.p.set_mark()
        before = self.p.focus_now()[0]
        self.p.key(key)
        self.keys.check_after(key, before)

    def wheel(self, ws):
        g = self.p.geometry
        lists = [w for w in ws if w.kind == "list" and w.w > 40 and w.h > 40 and self.p.inside(w)
                 and "popup" not in w.flags
                 and (not any("modal" in v.flags for v in ws) or "modal" in w.flags)]
        lists.sort(key=lambda w: (w.y, w.x, w.w, w.h))
        n = self.rng.choice([-4, -2, -1, 1, 2, 3, 5])
        if lists:
            w = lists[self.rng.randrange(len(lists))]
            x, y = w.center
            what = self.label(w)
        else:
            x, y, what = g[0] + g[2] // 2, g[1] + g[3] // 2, "the window"
        self.act("wheel", what, f"{n} notches at {x},{y}")
        self.p.wheel(x, y, n)

    def resize(self, width):
        self.act("resize", f"{width}x{HEIGHT}", f"from {self.width}")
        self.p.resize(width, HEIGHT)
        self.width = width
        self.counts["widths"].add(width)
        self.wait_quiet()
        self.stale_check(f"at {width} wide")

    def close_modal(self, ws, overlay):
        form = overlay.detail.get("form", "dialog")
        r = self.rng.random()
        cancel = [w for w in ws if "modal" in w.flags and w.kind == "button"
                  and (w.name or w.text) in ("Bekor qilish", "Yopish", "Orqaga")]
        self.counts["modals closed"] += 1
        self.modal_steps = 0
        if r < 0.3 and cancel:
            self.act("button", self.label(cancel[0]), f"closes the {form}")
            self.p.click(cancel[0])
        elif r < 0.6:
            # The barrier: beside the surface, on the side it does not cover.
            x = overlay.x + overlay.w - 6 if form == "drawer" else overlay.x + 6
            self.act("overlay", form, f"barrier click at {x},{overlay.y + 6} closes it")
            self.p.d.x(["xdotool", "mousemove", "--sync", str(x), str(overlay.y + 6)])
            self.p.d.x(["xdotool", "click", "1"])
            self.p.park()
        else:
            self.act("key", "Escape", f"closes the {form}")
            before = self.p.focus_now()[0]
            self.p.key("Escape")
            self.keys.check_after("Escape", before)
        time.sleep(0.3)

    # -- the stale screen ---------------------------------------------------------------------------------------

    def stale_check(self, label):
        """The screen against what the program draws after a 1-px resize and back. A difference counts only when
        the widgets stayed as they were (a page that changed meanwhile, a note that went, proves nothing)."""
        p = self.p
        ws, _ = self.look()
        if any(w.kind == "item" for w in ws):
            return
        self.counts["stale checks"] += 1
        self.since_check = 0
        shape = self.shape(ws)
        t0 = time.monotonic()
        before, moving = p.settle(quiet=0.6, limit=8)
        w, h = p.geometry[2:]
        # Each resize is drawn whole: the one back gives a fresh render of the same size.
        p.resize(w + 1, h)
        p.resize(w, h)
        after, moving2 = p.settle(quiet=0.3, limit=8)
        ws2, _ = self.look()
        diff = before.differing(after) - moving - moving2
        # Should the focus have moved meanwhile (the window manager may re-activate the window on a resize), the
        # field that had it loses its focus look. That is no stale paint; the pixels around it are left out.
        f1 = next((w for w in ws if "focus" in w.flags), None)
        f2 = next((w for w in ws2 if "focus" in w.flags), None)
        moved = ""
        if f1 and (not f2 or (f1.cls, f1.x, f1.y) != (f2.cls, f2.x, f2.y)):
            moved = f"; the focus went from {self.label(f1)} to {self.label(f2) if f2 else 'nothing'}"
            gx, gy = p.geometry[:2]
            diff = {(x, y) for x, y in diff if not (f1.x - gx - 90 <= x < f1.x - gx + f1.w + 30
                                                    and f1.y - gy - 30 <= y < f1.y - gy + f1.h + 30)}
        # A one-line field holding more text than it shows places that text anew at each width: a resize and
        # back may leave it scrolled by a pixel or two. Its text area is left out (the field's frame is drawn
        # around it and still counts).
        gx, gy = p.geometry[:2]
        for t in ws:
            if t.kind == "text" and int(t.detail.get("len", "0") or 0) * 7 > t.w:
                diff = {(x, y) for x, y in diff if not (t.x - gx <= x < t.x - gx + t.w
                                                        and t.y - gy <= y < t.y - gy + t.h)}
        self.act("check", "stale screen", f"{label}: {len(diff)} pixels differ{moved} ({time.monotonic() - t0:.1f} s)")
        if len(diff) <= STALE_LIMIT:
            return
        if self.shape(ws2) != shape:
            self.counts["stale checks void"] += 1
            return
        base = os.path.join(self.out, f"{len(self.actions):03d}-stale")
        before.save(base + ".png")
        after.save(base + "-fresh.png")
        xs = [x for x, _ in diff]
        ys = [y for _, y in diff]
        self.found(f"a stale screen {label}: {len(diff)} pixels differ from a fresh render (x {min(xs)}..{max(xs)}, "
                   f"y {min(ys)}..{max(ys)}); {base}.png against {base}-fresh.png")

    @staticmethod
    def shape(ws):
        return sorted((w.cls, w.object, w.name, w.text, w.x, w.y, w.w, w.h) for w in ws if "window" not in w.flags)

    # -- the run -----------------------------------------------------------------------------------------------

    def run(self):
        first, last = (int(v) for v in self.args.displays.split("-"))
        display = None
        result = 0
        try:
            display = rw.Display(first, last, size=(1440, 1000))
            self.act("start", self.role, f"seed {self.seed}, {self.budget:g} s, build {self.args.build}")
            self.p = rw.Program(display, self.args.source, self.args.build, self.out)
            self.reset_server()
            self.p.resize(self.width, HEIGHT)
            self.counts["widths"].add(self.width)
            self.p.wait_log(r'go "/kirish"', "the login page")
            self.sign_in()
            self.explore_from = time.monotonic()
            # The keyboard rounds are on top of the walk's own budget.
            while time.monotonic() - self.explore_from - self.keys.seconds < self.budget:
                self.step()
                if self.route == "/kirish":
                    self.route = ""
                    self.sign_in()
                self.since_check += 1
                if self.since_check >= 25:
                    self.since_check = 0
                    self.stale_check("on the way")
            # What the last actions started has time to go wrong.
            time.sleep(1)
            self.look()
        except Found as e:
            result = 1
            shot = self.save("at-failure") if self.p else None
            print(f"FOUND {self.role}: {e}", flush=True)
            print("the last actions:\n" + "\n".join(self.actions[-30:]), flush=True)
            if shot:
                print(f"capture: {shot}")
            print(f"log: {self.p.log_path if self.p else '-'}\nactions: {self.actions_path}")
            print(f"replay: {self.replay()}", flush=True)
        except (rw.Failure, OSError, IndexError, ValueError) as e:
            # The harness could not go on (a control that never came, the X server): not a finding, still a fault.
            result = 2
            print(f"FAIL {self.role}: the walk could not go on: {e}", flush=True)
            if self.p:
                self.save("at-failure")
            print("the last actions:\n" + "\n".join(self.actions[-30:]), flush=True)
            print(f"replay: {self.replay()}", flush=True)
        finally:
            if self.p:
                self.p.kill()
            if display:
                display.close()
        self.summary(result)
        return 1 if result else 0

    def summary(self, result):
        explored = time.monotonic() - (self.explore_from or time.monotonic())
        kinds = {k: len(v) for k, v in sorted(self.kinds.items())}
        counts = dict(self.counts, widths=sorted(self.counts["widths"]))
        s = {"role": self.role, "seed": self.seed, "budget": self.budget, "actions": len(self.actions),
             "controls touched": len(self.touched), "by kind": kinds, "pages": sorted(self.checked),
             "wall seconds": round(time.monotonic() - self.started), "explored seconds": round(explored),
             "result": ["passed", "found", "could not go on"][result],
             "keyboard": {"rounds": self.keys.rounds, "pages": sorted(self.rounded), "presses": self.keys.presses,
                          "seconds": round(self.keys.seconds), "keys checked after": self.keys.after_key,
                          "pending": self.keys.pending}, **counts}
        with open(os.path.join(self.out, "summary.json"), "w", encoding="utf-8") as f:
            json.dump(s, f, ensure_ascii=False, indent=1)
        print(f"{self.role}: {s['result']}; {s['actions']} actions, {s['controls touched']} controls touched "
              f"({', '.join(f'{k} {v}' for k, v in kinds.items())}), {counts['items chosen']} menu items chosen "
              f"({counts['date parts chosen']} in date fields), {counts['texts typed']} texts typed, "
              f"{counts['stale checks']} stale checks, {self.keys.rounds} keyboard rounds ({self.keys.presses} presses, "
              f"{self.keys.seconds:.0f} s), widths {counts['widths']}, {s['wall seconds']} s in all; "
              f"seed {self.seed}; out {self.out}", flush=True)


def main():
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--source", required=True)
    ap.add_argument("--build", required=True)
    ap.add_argument("--role", required=True, choices=sorted(ROLES))
    ap.add_argument("--seconds", type=float, default=None)
    ap.add_argument("--minutes", type=float, default=None)
    ap.add_argument("--seed", type=int, default=int(os.environ.get("ZARVEK_EXPLORE_SEED", "1")))
    ap.add_argument("--out", default=None)
    ap.add_argument("--quiet", action="store_true", help="actions only into actions.log")
    ap.add_argument("--displays", default=os.environ.get("ZARVEK_EXPLORE_DISPLAYS", "140-159"))
    args = ap.parse_args()
    if args.seconds is None:
        args.seconds = args.minutes * 60 if args.minutes else float(os.environ.get("ZARVEK_EXPLORE_SECONDS", "60"))
    args.source = os.path.abspath(args.source)
    args.build = os.path.abspath(args.build)
    # As make test runs the sanitizer build: a report stops the program, and leaks are not this walk's business.
    os.environ.setdefault("ASAN_OPTIONS", "detect_leaks=0:abort_on_error=1")
    os.environ.setdefault("UBSAN_OPTIONS", "print_stacktrace=1:halt_on_error=1")
    return Explorer(args).run()


if __name__ == "__main__":
    sys.exit(main())
