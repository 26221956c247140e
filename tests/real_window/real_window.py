#!/usr/bin/env python3
"""One role on the real `zarvek` window: sign-in by typing into the field that has the focus, every section and
back to the first, the desk's main surface, sign-out, and the login page again taking the typing. Each screen is
captured when it has settled, and captured again after the window was resized by one pixel and back: a pixel
that changes was stale on the screen. Captures go to <build>/real-window/<role>/.

  real_window.py --source DIR --build DIR --role ROLE
"""
import argparse
import os
import re
import signal
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import rw  # noqa: E402

ROLES = {
    "student": ("900000005", "student123", "/oquvchi"),
    "teacher": ("900000003", "teacher123", "/teacher"),
    "mentor": ("900000004", "mentor123", "/mentor"),
    "branch-admin": ("900000002", "admin123", "/filial-admin"),
    "super-admin": ("900000001", "super123", "/super-admin"),
    "exam-station": ("900000006", "station123", "/exam-stansiya"),
}
PHONE_SHOWN = {k: f"{v[0][:2]} {v[0][2:5]} {v[0][5:7]} {v[0][7:]}" for k, v in ROLES.items()}
NAV = ("NavTile", "NavRailDestination", "NavBarDestination")
# More changed pixels than a text cursor's blink: the screen was not what a fresh render draws.
STALE_LIMIT = 120


class Run:
    def __init__(self, args):
        self.role = args.role
        self.out = os.path.join(args.build, "real-window", self.role)
        os.makedirs(self.out, exist_ok=True)
        for f in os.listdir(self.out):
            if f.endswith(".png"):
                os.remove(os.path.join(self.out, f))
        self.args = args
        self.failures = []
        self.n = 0

    def fail(self, what):
        print(f"FAIL {self.role}: {what}", flush=True)
        self.failures.append(what)

    def ok(self, what):
        print(f"ok   {self.role}: {what}", flush=True)

    def shot(self, label):
        self.n += 1
        return os.path.join(self.out, f"{self.n:02d}-{re.sub(r'[^A-Za-z0-9]+', '-', label).strip('-')}")

    def fresh(self, p, label):
        """Settles, then compares the screen with a fresh render forced by a 1-px resize and back."""
        base = self.shot(label)
        before, moving = p.settle()
        before.save(base + ".png")
        w, h = p.geometry[2:]
        p.resize(w + 1, h)
        p.settle(quiet=0.3)
        p.resize(w, h)
        after, moving2 = p.settle()
        diff = before.differing(after) - moving - moving2
        if len(diff) > STALE_LIMIT:
            after.save(base + "-fresh.png")
            xs = [x for x, _ in diff]
            ys = [y for _, y in diff]
            self.fail(f"{label}: {len(diff)} pixels stale on screen (around x {min(xs)}..{max(xs)}, "
                      f"y {min(ys)}..{max(ys)}); {base}.png against {base}-fresh.png")
        else:
            self.ok(f"{label}: the screen equals a fresh render ({base}.png)")
        return after

    # -- steps ---------------------------------------------------------------------------------------------------

    def login_takes_typing(self, p, when):
        """The phone field has the focus when the login page opens: typed digits land there."""
        p.find(cls="PhoneField")
        p.settle()
        phone = ROLES[self.role][0]
        p.type(phone)
        try:
            rw.wait_for("the typed phone number in the phone field",
                        lambda: any(w.cls == "QLineEdit" and w.text == PHONE_SHOWN[self.role] for w in p.widgets()),
                        rw.SHORT)
            self.ok(f"{when}: the digits typed went into the phone field")
            return True
        except rw.Failure:
            f = p.focus()
            self.fail(f"{when}: the digits typed did not reach the phone field (focus: {f})")
            p.capture().save(self.shot("login-no-focus") + ".png")
            return False

    def sign_in(self, p):
        p.wait_log(r'go "/kirish"', "the login page")
        typed = self.login_takes_typing(p, "start")
        if not typed:
            # Carry on as a user would: click the field, then type.
            p.click(p.find(cls="PhoneField")[0])
            p.key("ctrl+a", "BackSpace")
            p.type(ROLES[self.role][0])
        # Tab goes on to the password field, as a form is filled from the keyboard.
        p.key("Tab")
        try:
            rw.wait_for("the focus in the password's text after Tab", lambda: self.focus_in(p, "_PasswordField")
                        and p.focus().cls == "QLineEdit", rw.SHORT)
        except rw.Failure:
            self.fail(f"Tab from the phone field left the focus elsewhere ({p.focus()})")
        p.key("shift+Tab")
        # A click into the password field puts the focus there.
        p.click(p.find(obj="_PasswordField")[0])
        try:
            rw.wait_for("the focus in the password field", lambda: self.focus_in(p, "_PasswordField"), rw.SHORT)
        except rw.Failure:
            self.fail(f"a click into the password field left the focus elsewhere ({p.focus()})")
        self.fresh(p, "login")
        # The hovered primary button glows outside its own rectangle.
        button = p.find(name="Kirish", cls="AppButton")[0]
        p.d.x(["xdotool", "mousemove", "--sync", str(button.center[0]), str(button.center[1])])
        glow, _ = p.settle()
        glow.save(self.shot("login-hovered-button") + ".png")
        p.park()
        p.settle()
        p.set_mark()
        p.type(ROLES[self.role][1])
        p.key("Return")
        p.wait_log(f'go "{ROLES[self.role][2]}"', "the role's home after the sign-in")
        self.ok("signed in by typing")

    def focus_in(self, p, obj):
        f = p.focus()
        if not f:
            return False
        box = p.find(obj=obj)[0]
        return box.x <= f.x and f.x + f.w <= box.x + box.w and box.y <= f.y and f.y + f.h <= box.y + box.h

    def sections(self, p):
        tiles = [w for w in p.find(limit=rw.LONG, pick=None) if w.cls in NAV and w.name and w.name != "Chiqish"]
        tiles.sort(key=lambda w: (w.y, w.x))
        names = [t.name for t in tiles]
        if not names:
            return []
        self.fresh(p, names[0])
        for name in names[1:] + names[:1]:
            self.go(p, name)
        self.narrow(p, names[0])
        return names

    def narrow(self, p, label):
        """The same page in a compact window, then wide again."""
        w, h = p.geometry[2:]
        p.resize(560, h)
        self.fresh(p, label + " at 560 px")
        p.resize(w, h)
        p.settle()

    def go(self, p, name):
        tile = [w for w in p.find(name=name) if w.cls in NAV][0]
        p.click(tile)
        # The program has taken the click once its own table says so: a loaded machine may not have drawn
        # anything yet, and a quiet screen then is the page before.
        rw.wait_for(f"{name} selected", lambda: any(w.name == name and w.cls in NAV and "selected" in w.flags
                                                    for w in p.widgets()))
        self.fresh(p, name)

    def sign_out(self, p, find_button):
        p.set_mark()
        p.click(find_button())
        p.wait_log(r'go "/kirish"', "the login page after signing out")
        self.ok("signed out")
        self.login_takes_typing(p, "after signing out")

    # -- the roles -----------------------------------------------------------------------------------------------

    def student(self, p):
        names = self.sections(p)
        self.go(p, names[0])
        # The past-step view: an earlier step's content, fetched once.
        p.set_mark()
        p.click(p.find(name="11-qadam tasdiqlangan")[0])
        p.wait_log(r'"GET" "/content/steps/11" 200', "GET /content/steps/11 for the past step")
        self.fresh(p, "past step 11")
        gets = len(re.findall(r'"GET" "/content/steps/11" \d+', p.since_mark()))
        if gets != 1:
            self.fail(f"past step: {gets} GET /content/steps/11 instead of one")
        if "without a ProviderScope" in p.since_mark():
            self.fail("past step: a part of the view found no providers")
        p.key("Escape")
        p.settle()
        self.ok(f"past step 11 opened with its content ({gets} GET /content/steps/11)")
        # The notifications page, from the bell.
        p.click(p.find(obj="student-notification-bell")[0])
        p.find(text="Bildirishnomalar")
        self.fresh(p, "notifications")
        p.key("Escape")
        self.go(p, names[-1])
        self.sign_out(p, lambda: p.find(name="Chiqish")[0] if [w for w in p.widgets() if w.name == "Chiqish"]
                      else p.find(text="Chiqish")[0])

    def desk(self, p, dialog=None):
        names = self.sections(p)
        if dialog:
            dialog(p, names)
        self.sign_out(p, lambda: [w for w in p.find(name="Chiqish") if w.cls in NAV][0])

    def super_admin_dialog(self, p, names):
        self.go(p, "Filiallar ochish")
        p.set_mark()
        rows = sorted(p.find(text="Yunusobod filiali"), key=lambda w: -w.y)
        p.click(rows[0])
        p.find(text="Filialni tahrirlash")
        self.fresh(p, "branch dialog")
        p.click(p.find(name="Saqlash", pick=-1))
        p.wait_log(r'"PATCH" "/branches/[^"]+" 200', "the PATCH of the branch")
        p.wait_log(r'"PATCH"[^\n]*\n(.*\n)*.*"GET" "/branches" 200', "the branch list reloaded after saving")
        rw.wait_for("the dialog closed", lambda: not any(w.text == "Filialni tahrirlash" for w in p.widgets()))
        self.fresh(p, "branches after saving")
        # At 480 px the same dialog is a sheet rising from the bottom, its fields scrolled within it.
        w, h = p.geometry[2:]
        p.resize(480, h)
        x0, y0, _, _ = p.geometry
        if not any(c.cls == "DataRowCard" and p.inside(c) for c in p.find(cls="DataRowCard")):
            p.wheel(x0 + 240, y0 + h // 2, 5)
        card = rw.wait_for("a branch card in view", lambda: sorted(
            [c for c in p.widgets() if c.cls == "DataRowCard" and p.inside(c) and c.y + 40 < y0 + h],
            key=lambda c: c.y))[0]
        p.click(card, card.w // 2, 20)
        p.find(text="Filialni tahrirlash")
        self.fresh(p, "branch sheet at 480 px")
        p.key("Escape")
        rw.wait_for("the sheet closed", lambda: not any(w.text == "Filialni tahrirlash" for w in p.widgets()))
        p.resize(w, h)
        self.go(p, names[0])

    def branch_admin_dialog(self, p, names):
        # The assignment dialog of the first enrolled student, below the enrolment form: a tall window brings the
        # list into view without scrolling.
        self.go(p, "O'quvchi qabul qilish")
        # Wheeled down, over the page's margin and over its middle: the rows that come into view are built over
        # several frames and measured; what settles is what a fresh render at the same place draws.
        x0, y0, w, h = p.geometry
        for label, x in (("margin", x0 + w - 24), ("middle", x0 + w * 3 // 5)):
            p.wheel(x, y0 + h // 2, 4)
            self.fresh(p, f"enrolment wheeled over the {label}")
        p.resize(w, 1360)
        g = p.geometry
        assign = rw.wait_for("a student's Biriktirish button in view", lambda: [
            b for b in p.widgets() if b.name == "Biriktirish" and b.cls == "AppButton" and p.inside(b)
            and b.y + b.h < g[1] + g[3] - 10])
        p.settle()
        p.click(sorted(assign, key=lambda b: b.y)[0])
        p.find(text="Biriktirish", cls="AppText")
        self.fresh(p, "assignment dialog")
        p.key("Escape")
        rw.wait_for("the dialog closed", lambda: not any(b.text == "Biriktirish" and b.cls == "AppText"
                                                         for b in p.widgets()))
        p.resize(w, h)
        self.go(p, names[0])

    def station(self, p):
        # The first waiting student's exam: the runner, then back to the list.
        starts = sorted(p.find(name="Imtihonni boshlash"), key=lambda w: (w.y, w.x))
        self.fresh(p, "station")
        p.set_mark()
        p.click(starts[0])
        p.wait_log(r'"POST" "/exams/start" 200', "the exam's start")
        p.find(obj="stationExit")
        # The question's sound plays first; compared once it has ended.
        rw.wait_for("the question's sound to end", lambda: not any(
            "ijro etilmoqda" in w.text.lower() for w in p.widgets()) and any(
            "eshiting" in w.text.lower() for w in p.widgets()))
        self.fresh(p, "exam runner")
        p.click(p.find(obj="stationExit")[0])
        p.find(obj="signOutButton")
        self.fresh(p, "station after the exam")
        self.sign_out(p, lambda: p.find(obj="signOutButton")[0])


def main():
    # A time-out's SIGTERM ends the run through its cleanup.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
    ap = argparse.ArgumentParser()
    ap.add_argument("--source", required=True)
    ap.add_argument("--build", required=True)
    ap.add_argument("--role", required=True, choices=sorted(ROLES))
    ap.add_argument("--displays", default=os.environ.get("ZARVEK_RW_DISPLAYS", "120-129"))
    args = ap.parse_args()
    first, last = (int(v) for v in args.displays.split("-"))
    run = Run(args)
    display = program = None
    started = time.monotonic()
    try:
        display = rw.Display(first, last)
        program = rw.Program(display, args.source, args.build, run.out)
        run.sign_in(program)
        if run.role == "student":
            run.student(program)
        elif run.role == "super-admin":
            run.desk(program, run.super_admin_dialog)
        elif run.role == "branch-admin":
            run.desk(program, run.branch_admin_dialog)
        elif run.role == "exam-station":
            run.station(program)
        else:
            run.desk(program)
    except (rw.Failure, OSError, IndexError, ValueError) as e:
        run.fail(str(e))
        if program:
            try:
                program.capture().save(run.shot("at-failure") + ".png")
            except Exception:  # noqa: BLE001 - the capture is a courtesy
                pass
    finally:
        if program:
            program.kill()
        if display:
            display.close()
    print(f"{run.role}: {len(run.failures)} failure(s) in {time.monotonic() - started:.0f} s; captures in {run.out}")
    return 1 if run.failures else 0


if __name__ == "__main__":
    sys.exit(main())
