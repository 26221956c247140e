#!/usr/bin/env python3
"""A journal entry whose answer is lost, on the real `zarvek` window. The student writes an entry at 1360 px while
the server stores it and never answers (its "lost" fault): the page shows the server's entry, once, and nothing is
kept on the device to be pushed. At 480 px, an hour later on the server's clock, the same with the look at the
server's day cut too: the entry waits on the device until the program finds the server again, and the push then
sends nothing, since the server's day holds it. Either way the server holds each entry once. Captures go to
<build>/real-window/lost-journal/.

  lost_journal.py --source DIR --build DIR
"""
import datetime
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import lost_answer  # noqa: E402
import real_window  # noqa: E402
import rw  # noqa: E402

PHONE, PASSWORD, HOME = real_window.ROLES["student"]


def device_zone():
    """A time zone for the program in which its clock reads a free hour of the server's day (Tashkent's date): an
    entry kept on the device carries the device's hour, and the page shows the server's entry of that hour in its
    place (the demo day has entries at 07 and 09, the first case one at 10)."""
    now = datetime.datetime.now(datetime.timezone.utc)
    tashkent = (now + datetime.timedelta(hours=5)).date()
    for hour in (*range(12, 22), 8, 6):
        for east in range(-12, 15):
            local = now + datetime.timedelta(hours=east)
            if local.hour == hour and local.date() == tashkent:
                return f"ZVK{'-' if east > 0 else '+'}{abs(east)}"
    return "Asia/Tashkent"


class Run(lost_answer.Run):
    def __init__(self, build):
        rw.Checks.__init__(self, build, "lost-journal", "lost journal")
        self.env = {"TZ": device_zone()}

    def held(self, p, text):
        """How often the server holds the entry: in the student's day (asked as a second device) and among what
        its pushes took."""
        if not getattr(self, "token", None):
            answer = self.api(p, "POST", "/auth/login", {"phone": "+998" + PHONE, "password": PASSWORD,
                                                          "deviceLabel": "test"})
            self.token = answer.get("accessToken") or answer.get("tokens", {}).get("accessToken")
        day = self.api(p, "GET", "/journal", token=self.token).get("items", [])
        taken = self.control(p, "GET", "/sync").get("taken", {}).get("journal", [])
        return sum(1 for e in day + taken if e.get("text") == text)

    @staticmethod
    def entries(p, text):
        """The entry rows on screen that show text: (local, row)."""
        rows = [w for w in p.widgets() if w.object.startswith("entry:")]
        shown = [w for w in p.widgets() if w.object == "entryText" and w.text == text]
        return [(r.object.startswith("entry:local-"), r) for r in rows
                if any(r.x <= t.x < r.x + r.w and r.y <= t.y < r.y + r.h for t in shown)]

    def write(self, p, text):
        field = rw.wait_for("the composer's field", lambda: [w for w in p.find(obj="composerField")
                                                             if "disabled" not in w.flags])
        p.click(field[0])
        p.type(text)
        p.key("Return")

    def case(self, p, text, faults, waits):
        for f in faults:
            self.control(p, "POST", "/faults", dict(f, times=1))
        self.write(p, text)
        if waits:
            try:
                rw.wait_for("the entry kept on the device", lambda: any(local for local, _ in self.entries(p, text)))
                kept = True
            except rw.Failure:
                kept = False
            path = self.shot(p, "kept-on-the-device")
            self.check(kept, f"{text!r}: shown as kept on the device while nobody can tell; {path}")
            self.check(self.held(p, text) == 1, f"{text!r}: the server holds it once already")
        # The server's entry alone, once the page has it (after the push when one was due).
        try:
            rw.wait_for("the server's entry alone", lambda: [local for local, _ in self.entries(p, text)] == [False])
            alone = True
        except rw.Failure:
            alone = False
        path = self.shot(p, "the-servers-entry")
        self.check(alone, f"{text!r}: the page shows the server's entry once; {path}")
        self.control(p, "DELETE", "/faults")
        self.check(self.held(p, text) == 1, f"{text!r}: the server holds it once")
        pushed = [e for e in self.control(p, "GET", "/log")["items"]
                  if e["method"] == "POST" and e["path"] == "/sync/push" and text in e.get("body", "")]
        self.check(not pushed, f"{text!r}: no push carried it ({len(pushed)})")

    def main(self, p):
        self.sign_in(p, PHONE, PASSWORD, HOME, lambda: self.control(p, "POST", "/clock", {"hour": 10}))
        p.resize(1360, 1000)
        p.click([w for w in p.find(name="Jurnal") if w.cls in real_window.NAV][0])
        p.settle()
        self.case(p, "Javobi yo'qolgan yozuv", [{"method": "POST", "path": "/journal", "kind": "lost"}], False)
        # An hour later on the server's clock the composer opens again (the day is fetched anew on the way back).
        self.control(p, "POST", "/clock", {"hour": 11})
        p.click([w for w in p.find(name="Foizim") if w.cls in real_window.NAV][0])
        p.settle()
        p.click([w for w in p.find(name="Jurnal") if w.cls in real_window.NAV][0])
        p.settle()
        p.resize(480, 1000)
        p.settle()
        self.case(p, "Kuni ham o'qilmagan yozuv", [{"method": "POST", "path": "/journal", "kind": "lost"},
                                                   {"method": "GET", "path": "/journal", "kind": "close"}], True)
        self.control(p, "POST", "/clock", {})


if __name__ == "__main__":
    sys.exit(rw.run_checks(Run, "lost journal"))
