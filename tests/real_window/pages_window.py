#!/usr/bin/env python3
"""Pages that must not move or change colour under the user, on the real `zarvek` window read from the screen:

- the teacher's queue scrolled down: "O'tdi" (its answer held) keeps the list, its scroll and the pressed row where
  they were through the busy mark and the reload (1360 x 430, then 480 wide);
- "To'lovlar va blok" scrolled to its bottom: the notice of a row's action (a cut answer, a refusal) leaves the row
  under the pointer where it was, and is told on screen (1360 and 480);
- empty, failed and loading pages of the teacher's exam results and of the student's notifications are painted in
  the page colour 0xF6F4FB around their state view (1360, 700 and 480);
- the student's "Eskirgan" package row says "Tayyor" once its download ends (1360 and 480).

Captures go to <build>/real-window/pages/.

  pages_window.py --source DIR --build DIR
"""
import json
import os
import sys
import time
import urllib.request

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import real_window  # noqa: E402
import rw  # noqa: E402

PAGE = (0xF6, 0xF4, 0xFB)
WIDTHS = (1360, 700, 480)
NO_NOTIFICATIONS = {"groups": [], "unread": 0, "unreadLabel": "", "total": 0}


class Run(rw.Checks):
    def __init__(self, build):
        super().__init__(build, "pages", "pages")

    # -- the server's test controls ----------------------------------------------------------------------------

    @staticmethod
    def control(p, path, body):
        req = urllib.request.Request(f"http://127.0.0.1:{p.port}/__control{path}", data=json.dumps(body).encode(),
                                     headers={"Content-Type": "application/json"}, method="POST")
        with urllib.request.urlopen(req, timeout=10) as r:
            return r.read()

    def fault(self, p, **f):
        self.control(p, "/faults", f)

    # -- helpers -----------------------------------------------------------------------------------------------

    def sign_in(self, p, role):
        phone, password, home = real_window.ROLES[role]
        p.find(cls="PhoneField")
        p.settle()
        p.click(p.find(cls="PhoneField")[0])
        p.key("ctrl+a", "BackSpace")
        p.type(phone)
        p.click(p.find(obj="_PasswordField")[0])
        p.type(password)
        p.set_mark()
        p.key("Return")
        p.wait_log(f'go "{home}"', f"the {role}'s home")

    def sign_out(self, p):
        p.set_mark()
        chiqish = [w for w in p.widgets() if w.name == "Chiqish" and p.inside(w)]
        p.click(chiqish[0] if chiqish else p.find(text="Chiqish")[0])
        p.wait_log(r'go "/kirish"', "the login page after signing out")

    def go(self, p, name):
        tile = [w for w in p.find(name=name) if w.cls in real_window.NAV][0]
        p.click(tile)
        rw.wait_for(f"{name} selected", lambda: any(w.name == name and w.cls in real_window.NAV
                                                    and "selected" in w.flags for w in p.widgets()))

    def place(self, p, obj):
        """The top right corner of a widget (a busy or done button grows to the left)."""
        ws = [w for w in p.widgets() if w.object == obj and p.inside(w)]
        return (ws[0].x + ws[0].w, ws[0].y) if ws else None

    @staticmethod
    def loading_frame(p):
        """The page while its answer is held, once its entrance is over (the placeholders keep shimmering)."""
        time.sleep(1.2)
        return p.capture()

    @staticmethod
    def content_of(p, views):
        """What a state view draws (its texts, buttons and the icon above them) as one box; None without any."""
        ws = p.widgets()
        parts = [w for w in ws for v in views if w.cls in ("AppText", "AppButton", "SkeletonParagraph",
                                                            "SkeletonTileCard", "Skeleton", "PanelCard")
                 and v.x <= w.x < v.x + v.w and v.y <= w.y < v.y + v.h and w is not v]
        parts += [v for v in views if v.cls != "StateView"]  # placeholders stand for themselves
        if not parts:
            return None
        x0 = min(w.x for w in parts)
        y0 = min(w.y for w in parts) - 96  # the icon's disc over the title
        x1 = max(w.x + w.w for w in parts)
        y1 = max(w.y + w.h for w in parts)
        return rw.Widget(f"x\tcontent\t\t\t{x0} {y0} {x1 - x0} {y1 - y0}")

    def sample(self, p, frame, area, around, label):
        """Points of `area` (a widget) outside `around` (its state view): all in the page colour."""
        gx, gy = p.geometry[:2]
        pts = []
        for fx in (0.02, 0.25, 0.5, 0.75, 0.98):
            for fy in (0.05, 0.3, 0.55, 0.8, 0.95):
                x, y = area.x + int(area.w * fx), area.y + int(area.h * fy)
                if around and around.x - 4 <= x <= around.x + around.w + 4 and around.y - 4 <= y <= around.y + around.h + 4:
                    continue
                pts.append((x, y))
        bad = []
        for x, y in pts:
            if not (0 <= x - gx < frame.w and 0 <= y - gy < frame.h):
                continue
            c = frame.pixel(x - gx, y - gy)
            if any(abs(a - b) > 2 for a, b in zip(c, PAGE)):
                bad.append(f"({x - gx},{y - gy})={''.join(f'{v:02x}' for v in c)}")
        return self.check(not bad and len(pts) >= 4,
                          f"{label}: sampled {len(pts)} points around the state view, "
                          + ("all #f6f4fb" if not bad else "not the page colour at " + ", ".join(bad)))

    # -- the teacher ---------------------------------------------------------------------------------------------

    def queue(self, p, width, height):
        # The desk's navigation is a drawer when narrow: the section is chosen wide, then the window narrowed.
        p.resize(1360, 800)
        self.go(p, "Tasdiqlash navbati")
        p.resize(width, height)
        p.find(cls="KpiCard")
        x0, y0, w, h = p.geometry
        p.wheel(x0 + w * 2 // 3, y0 + h * 2 // 3, 10)
        p.settle()
        # The lowest pass button on screen that still approves.
        open_rows = [b for b in p.widgets() if b.object.startswith("approve:") and p.inside(b)
                     and b.y + b.h < y0 + h and "✓" not in b.name + b.text]
        if not self.check(bool(open_rows), f"queue at {width}: a row to approve in view after scrolling"):
            return
        button = max(open_rows, key=lambda b: b.y)
        before = (button.x + button.w, button.y)
        self.shot(p, f"queue-{width}-scrolled")
        self.fault(p, method="POST", path="/progress/approve", kind="delay", delayMs=2500, times=1)
        p.set_mark()
        p.click(button)
        busy = self.place(p, button.object)
        self.shot(p, f"queue-{width}-busy", p.capture())
        self.check(busy == before, f"queue at {width}: the busy row stays under the pointer ({before} -> {busy})")
        p.wait_log(r'"GET" "/progress/queue" 200', "the reload after the approval")
        rw.wait_for("the row done", lambda: any(b.object == button.object and "✓" in b.name + b.text
                                                for b in p.widgets()))
        p.settle()
        after = self.place(p, button.object)
        self.shot(p, f"queue-{width}-approved")
        self.check(after == before, f"queue at {width}: the approved row stays where it was ({before} -> {after})")

    def teacher(self, p):
        self.sign_in(p, "teacher")
        self.queue(p, 1360, 430)
        self.queue(p, 480, 700)
        self.results(p)
        p.resize(1360, 800)
        self.sign_out(p)

    def results(self, p):
        """The exam results: empty, failed, loading, at three widths."""
        for width in WIDTHS:
            for state, f in (("empty", dict(status=200, body={"items": []})),
                             ("failed", dict(status=422, body={"message": "Natijalar hozir ochilmaydi"})),
                             ("loading", dict(kind="delay", delayMs=20000))):
                p.resize(1360, 800)
                self.go(p, "O'quvchilarim")
                self.fault(p, method="GET", path="/exams/attempts", times=1, **f)
                self.go(p, "Exam natijalari")
                p.resize(width, 800)
                view = {"empty": lambda: p.find(text="Imtihon natijasi yo'q"),
                        "failed": lambda: p.find(text="Ma'lumot olinmadi"),
                        "loading": lambda: p.find(cls="SkeletonParagraph")}[state]()[0]
                frame = p.settle(quiet=0.4)[0] if state != "loading" else self.loading_frame(p)
                # Where things stand in the frame taken (the window was just resized).
                views = [w for w in p.widgets() if (w.cls == "StateView" or w.cls.startswith("Skeleton"))
                         and p.inside(w)]
                # The section, or (where the table does not list it) the state view filling it.
                sections = [w for w in p.widgets() if w.object == "TeacherExamResultsSection" and p.inside(w)]
                if sections:
                    section = sections[0]
                else:
                    # The body: below the desk's header, right of its navigation when that stands beside it.
                    gx, gy, gw, gh = p.geometry
                    navs = [w for w in p.widgets() if w.cls in real_window.NAV and p.inside(w)]
                    left = max([w.x + w.w for w in navs], default=gx) + 12
                    section = rw.Widget(f"x\tbody\t\t\t{left} {gy + 64} {gx + gw - left} {gh - 64}")
                around = self.content_of(p, views)
                if state == "loading":
                    # The six placeholder lines at the top of the page padding.
                    around = rw.Widget(f"x\tlines\t\t\t{section.x} {section.y} {section.w} 220")
                self.shot(p, f"results-{state}-{width}", frame)
                self.sample(p, frame, section, around, f"exam results {state} at {width}")
                if state == "loading":
                    self.control(p, "/faults/release", {})

    # -- the branch admin ----------------------------------------------------------------------------------------

    def payments(self, p, width, height, button, fault, label):
        p.resize(1360, 800)
        self.go(p, "To'lovlar va blok")
        p.resize(width, height)
        rw.wait_for("the payment rows", lambda: any(w.object.startswith("actions:") for w in p.widgets()))
        x0, y0, w, h = p.geometry
        p.wheel(x0 + w * 2 // 3, y0 + h // 2, 40)
        p.settle()
        # The lowest action cell on screen with that button.
        cells = [c for c in p.widgets() if c.object.startswith("actions:") and p.inside(c) and c.y + c.h < y0 + h]
        cells = [c for c in cells if any(b.cls == "AppButton" and b.name == button and c.x <= b.x < c.x + c.w
                                         and c.y <= b.y < c.y + c.h for b in p.widgets())]
        if not self.check(bool(cells), f"payments at {width}: a row with {button} on screen"):
            return
        cell = max(cells, key=lambda c: c.y)
        student = cell.object.split(":", 1)[1]
        target = [b for b in p.widgets() if b.cls == "AppButton" and b.name == button and cell.x <= b.x < cell.x + cell.w
                  and cell.y <= b.y < cell.y + cell.h][0]
        before = self.place(p, cell.object)
        self.shot(p, f"payments-{width}-{label}-before")
        f = dict(fault)
        f["path"] = f["path"].replace("%1", student)
        self.fault(p, **f)
        p.set_mark()
        p.click(target)
        confirm = [b for b in p.find(name=button if button == "Bloklash" else "Qabul qilish", cls="AppButton")
                   if "modal" in b.flags]
        p.click(confirm[-1])
        p.wait_log(r'"(POST|PATCH)" "/(test/api/)?(payments|students/[^"]+/block)"[^\n]*(failed|\d{3})',
                   "the action's answer")

        def told():
            ws = p.widgets()
            hosts = [h for h in ws if h.cls == "SnackBarHost"]
            return [t.text for t in ws for h in hosts if t.cls == "AppText" and t.text and p.inside(t)
                    and h.x <= t.x < h.x + h.w and h.y <= t.y < h.y + h.h]
        try:
            said = rw.wait_for("the snack bar", told, 5)
        except rw.Failure:
            said = []
        after = self.place(p, cell.object)
        frame = p.capture()
        self.shot(p, f"payments-{width}-{label}-notice", frame)
        self.check(after == before, f"payments at {width}, {label}: the row under the pointer stays ({before} -> {after})")
        self.check(bool(said), f"payments at {width}, {label}: the result told on screen: {said}")
        p.settle()
        late = self.place(p, cell.object)
        self.check(late == before, f"payments at {width}, {label}: still there after the reload ({late})")

    def branch_admin(self, p):
        self.sign_in(p, "branch-admin")
        self.payments(p, 1360, 700, "To'lov kiritish", dict(method="POST", path="/payments", kind="truncate", times=1),
                      "cut-answer")
        self.payments(p, 480, 800, "Bloklash", dict(method="PATCH", path="/students/%1/block", status=409,
                                                    body={"message": "Bu o'quvchini bloklab bo'lmaydi"}, times=1),
                      "refused-block")
        p.resize(1360, 800)
        self.sign_out(p)

    # -- the student -----------------------------------------------------------------------------------------------

    def student(self, p):
        stale = {"userId": "u-student", "packages": [
            {"kind": "VIDEO", "fromStep": 1, "toStep": 3, "title": "Video darslar", "status": "ESKIRGAN",
             "statusLabel": "Eskirgan"},
            {"kind": "AUDIO", "fromStep": 1, "toStep": 12, "title": "Lug'at audiolari", "status": "TAYYOR",
             "statusLabel": "Tayyor"}]}
        self.sign_in(p, "student")
        # The download at start writes the packages' states: the stale one is set after it.
        p.wait_log(r'"PUT" "/offline/packages" 200(.*\n)*.*"GET" "/offline/packages" 200', "the download at start")
        for width in (1360, 480):
            p.resize(1360, 860)
            self.control(p, "/offline", stale)
            # Shown anew, the card fetches the list.
            self.go(p, "Qadamlar")
            self.go(p, "Profil")
            p.resize(width, 860)
            row = p.find(obj="packageRow:ESKIRGAN")[0]
            self.shot(p, f"profile-{width}-stale")
            p.click(row)
            rw.wait_for("the download to start and end", lambda: not any(
                w.object == "downloadBar" for w in p.widgets()) and any(w.object == "packageRow:TAYYOR"
                                                                          and "Video darslar" in w.name
                                                                          for w in p.widgets()))
            frame = p.settle()[0]
            self.shot(p, f"profile-{width}-after-download", frame)
            rows = [w.name for w in p.widgets() if w.object.startswith("packageRow:")]
            self.check(not any(w.object == "packageRow:ESKIRGAN" for w in p.widgets()),
                       f"profile at {width}: the package rows after the download: {rows}")
        # The notifications: empty, failed and loading, at three widths.
        for width in WIDTHS:
            for state, f in (("empty", dict(status=200, body=NO_NOTIFICATIONS)),
                             ("failed", dict(status=422, body={"message": "Bildirishnomalar hozir ochilmaydi"})),
                             ("loading", dict(kind="delay", delayMs=20000))):
                p.resize(1360, 800)
                self.go(p, "Qadamlar")
                p.resize(width, 800)
                self.fault(p, method="GET", path="/notifications", times=1, **f)
                p.click(p.find(obj="student-notification-bell")[0])
                p.find(obj="NotificationsScreen")
                # While it fades in, the page shows the page colour behind it, not the window's grey.
                entering = p.capture()
                head = p.find(obj="notificationsHeader")[0]
                strip = rw.Widget(f"x\tstrip\t\t\t{head.x + head.w * 3 // 4} {head.y + 2} {head.w // 5} "
                                  f"{max(8, head.h - 4)}")
                self.sample(p, entering, strip, None, f"notifications {state} at {width}, as it comes in")
                frame = p.settle(quiet=0.4)[0] if state != "loading" else self.loading_frame(p)
                screen = p.find(obj="NotificationsScreen")[0]
                header = p.find(obj="notificationsHeader")[0]
                views = [w for w in p.widgets() if (w.cls == "StateView" or w.object == "feedSkeletonTile")
                         and p.inside(w)]
                body = rw.Widget(f"x\tbody\t\t\t{screen.x} {header.y + header.h + 8} {screen.w} "
                                 f"{screen.y + screen.h - header.y - header.h - 8}")
                around = self.content_of(p, views) if views else None
                self.shot(p, f"notifications-{state}-{width}", frame)
                self.sample(p, frame, body, around, f"notifications {state} at {width}")
                if state == "loading":
                    self.control(p, "/faults/release", {})
                p.key("Escape")
                rw.wait_for("the notifications closed", lambda: not any(w.object == "NotificationsScreen"
                                                                        for w in p.widgets()))

    def main(self, p):
        p.wait_log(r'go "/kirish"', "the login page")
        for role in (self.teacher, self.branch_admin, self.student):
            try:
                role(p)
            except (rw.Failure, IndexError, ValueError, KeyError) as e:
                self.check(False, f"{role.__name__}: {e}")
                p.capture().save(os.path.join(self.out, f"at-failure-{role.__name__}.png"))
                return


if __name__ == "__main__":
    sys.exit(rw.run_checks(Run, "pages"))
