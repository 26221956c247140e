#!/usr/bin/env python3
"""The focus when the user leaves the real `zarvek` window for another one and comes back: the field that had it has
it again, so typing goes on where it stopped. Cases: the password field of the login page; a field of the super
admin's new-branch form at 1360 px; a field of the branch sheet over it at 480 px. Each is left for an xmessage
window (which takes the focus as any new window does) and come back to as a task bar does it (_NET_ACTIVE_WINDOW) or
by a click on the window's title bar. Captures go to <build>/real-window/focus/.

  focus_return.py --source DIR --build DIR
"""
import os
import signal
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import real_window  # noqa: E402
import rw  # noqa: E402

PHONE, PASSWORD, HOME = real_window.ROLES["super-admin"]


class Run(rw.Checks):
    def __init__(self, build):
        super().__init__(build, "focus", "focus")

    @staticmethod
    def active(p):
        return p.d.x(["xdotool", "getactivewindow"], check=False).strip()

    def away_and_back(self, p, back):
        """Another window takes the focus; then the user comes back to the program's window."""
        other = rw.start(["xmessage", "-name", "other", "-title", "Boshqa oyna", "-geometry", "+700+1100",
                          "Boshqa dastur"], env=p.d.env, stdout=subprocess.DEVNULL,
                         stderr=subprocess.DEVNULL)
        try:
            rw.wait_for("the other window active", lambda: self.active(p) not in ("", p.win), rw.SHORT)
            # Qt takes a focus-out for a deactivation only when no focus-in follows soon: away until the program
            # shows no focus at all.
            left = rw.wait_for("the program's window inactive", lambda: self.active(p) != p.win and not p.focus(),
                               rw.SHORT)
            self.check(left, "the other window took the focus from the program's")
            if back == "task bar":
                p.d.x(["xdotool", "windowactivate", "--sync", p.win], check=False)
            else:
                client, ext = p.client_and_frame()
                top = ext[2] if ext else 20
                # The title bar's middle, clear of its buttons.
                p.d.x(["xdotool", "mousemove", "--sync", str(client[0] + client[2] // 2), str(client[1] - top // 2)])
                p.d.x(["xdotool", "click", "1"])
                p.park()
            rw.wait_for("the program's window active again", lambda: self.active(p) == p.win, rw.SHORT)
            # Qt hands the focus out once the window is active: asked until the widget table shows it.
            return rw.wait_for("a focus in the window", p.focus, 5)
        except rw.Failure as e:
            self.check(False, f"away and back by the {back}: {e}")
            return p.focus()
        finally:
            os.killpg(other.pid, signal.SIGTERM)
            other.wait(10)

    @staticmethod
    def inside(f, box):
        return bool(f) and box.x <= f.x and f.x + f.w <= box.x + box.w and box.y <= f.y and f.y + f.h <= box.y + box.h

    def field(self, p, obj, modal):
        return [w for w in p.find(obj=obj) if ("modal" in w.flags) == modal][0]

    def edit_text(self, p, box):
        return next((w.text for w in p.widgets() if w.cls == "QLineEdit" and self.inside(w, box)), None)

    def case(self, p, label, obj, modal, back, first, rest):
        """Types the first part into the field, goes away and back, types the rest: the field holds both."""
        box = self.field(p, obj, modal)
        p.click(box)
        p.key("ctrl+a", "BackSpace")
        p.type(first)
        f = self.away_and_back(p, back)
        self.check(self.inside(f, box), f"{label}: back by the {back}, the focus is in the field again ({f})")
        p.type(rest)
        want = first + rest
        try:
            rw.wait_for(f"{want!r} in the field", lambda: self.edit_text(p, self.field(p, obj, modal)) == want, 5)
            seen = want
        except rw.Failure:
            seen = self.edit_text(p, self.field(p, obj, modal))
        path = self.shot(p, label.replace(" ", "-"))
        self.check(seen == want, f"{label}: typing went on in the field: {seen!r}, wanted {want!r}; {path}")

    def main(self, p):
        p.wait_log(r'go "/kirish"', "the login page")
        p.find(cls="PhoneField")
        p.settle()
        # First activation: the page's own first field has the focus.
        p.type(PHONE)
        shown = real_window.PHONE_SHOWN["super-admin"]
        try:
            rw.wait_for("the phone typed", lambda: any(w.cls == "QLineEdit" and w.text == shown
                                                       for w in p.widgets()), rw.SHORT)
            self.check(True, "at start the phone field takes the typing")
        except rw.Failure:
            self.check(False, f"at start the typing did not reach the phone field (focus {p.focus()})")
            return
        # The password, half typed before the user went away: the rest typed after coming back signs in.
        box = p.find(obj="_PasswordField")[0]
        p.click(box)
        p.type(PASSWORD[:4])
        f = self.away_and_back(p, "task bar")
        self.check(self.inside(f, box), f"login: back by the task bar, the focus is in the password field ({f})")
        p.set_mark()
        p.type(PASSWORD[4:])
        p.key("Return")
        try:
            p.wait_log(f'go "{HOME}"', "the home page", rw.SHORT)
            self.check(True, "login: the password typed on after coming back signs in")
        except rw.Failure:
            self.check(False, f"login: the password typed on after coming back did not sign in; "
                              f"{self.shot(p, 'login-after-return')}")
            # On to the other cases, signed in as a user then would: both fields typed again.
            for obj, text in ((None, PHONE), ("_PasswordField", PASSWORD)):
                p.click(p.find(obj=obj, cls=None if obj else "PhoneField")[0])
                p.key("ctrl+a", "BackSpace")
                p.type(text)
            p.key("Return")
            p.wait_log(f'go "{HOME}"', "the home page")
        p.resize(1360, 860)
        tile = [w for w in p.find(name="Filiallar ochish") if w.cls in real_window.NAV][0]
        p.click(tile)
        p.find(obj="branchForm")
        p.settle()
        self.case(p, "new-branch form at 1360 px", "name", False, "task bar", "Samar", "qand filiali")
        self.case(p, "new-branch form at 1360 px", "district", False, "title bar", "Sam", "arqand")
        # The sheet at 480 px: its field gets the focus back, not the page under it.
        p.resize(480, 860)
        x0, y0, w, h = p.geometry
        cards = rw.wait_for("a branch card", lambda: [c for c in p.widgets() if c.cls == "DataRowCard"])
        if not any(p.inside(c) for c in cards):
            p.wheel(x0 + w // 2, y0 + h // 2, 5)
        card = rw.wait_for("a branch card in view", lambda: sorted(
            [c for c in p.widgets() if c.cls == "DataRowCard" and p.inside(c) and c.y + 40 < y0 + h],
            key=lambda c: c.y))[0]
        p.click(card, card.w // 2, 20)
        p.find(text="Filialni tahrirlash")
        p.settle()
        self.case(p, "branch sheet at 480 px", "district", True, "task bar", "Yunus", "obod")
        p.key("Escape")


if __name__ == "__main__":
    sys.exit(rw.run_checks(Run, "focus"))
