#!/usr/bin/env python3
"""One desk's everyday work on the real `zarvek` window by keys alone after the sign-in: Tab and Shift+Tab to reach a
control, Space or Return to press it, typing into the field that has the focus. No click after the sign-in. The
server's request log is what counts as sent. Cases:

- branch admin: an expense (its category chosen by keys) and a payment;
- super admin: a step's row opened and left by keys, a step's vocabulary edited and the draft saved;
- student: three vocabulary cards gone through with Return;
- mentor: a journal note written;
- teacher: a queue row opened and closed, its focus kept, and a row approved;
- exam station: a question answered.

Captures go to <build>/real-window/keys-<role>/.

  keys.py --source DIR --build DIR --role ROLE
"""
import json
import os
import re
import signal
import sys
import time
import urllib.request

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import real_window  # noqa: E402
import rw  # noqa: E402


class Run(rw.Checks):
    def __init__(self, build, role):
        super().__init__(build, f"keys-{role}", f"keys {role}")
        self.role = role
        self.p = None
        self.stops = []

    def check(self, ok, what):
        super().check(ok, what)
        if not ok and self.p is not None:
            try:
                self.n += 1
                self.p.capture().save(os.path.join(self.out, f"{self.n:02d}-failure.png"))
            except Exception:  # noqa: BLE001 - a capture is a courtesy
                pass
        return ok

    def shot(self, p, label):
        return super().shot(p, re.sub(r'[^A-Za-z0-9]+', '-', label).strip('-'))

    # -- the server ----------------------------------------------------------------------------------------------

    def control(self, p, path, body=None, method=None):
        data = json.dumps(body).encode() if body is not None else None
        req = urllib.request.Request(f"http://127.0.0.1:{p.port}/__control{path}", data=data,
                                     method=method or ("POST" if data is not None else "GET"),
                                     headers={"Content-Type": "application/json"})
        return json.loads(urllib.request.urlopen(req, timeout=30).read() or b"{}")

    def sent(self, p, method, path):
        """The bodies the server received for method and path (a regular expression), in order."""
        items = self.control(p, "/log").get("items", [])
        return [json.loads(i["body"]) if i.get("body") else {} for i in items
                if i["method"] == method and re.fullmatch(path, i["path"])]

    def wait_sent(self, p, method, path, what, count=1):
        try:
            return rw.wait_for(what, lambda: (lambda b: b if len(b) >= count else None)(self.sent(p, method, path)))
        except rw.Failure:
            return self.sent(p, method, path)

    # -- keys ------------------------------------------------------------------------------------------------------

    def tab_to(self, p, what, match, key="Tab", limit=120):
        """Presses key until the focus is on a control that match() accepts; that control, or None."""
        now, _ = p.focus_now()
        self.stops = []
        for _ in range(limit):
            if now is not None and match(now):
                return now
            self.stops.append(now)
            p.key(key)
            end = time.monotonic() + 1.5
            prev = now
            while True:
                now, _ = p.focus_now()
                if now is None or prev is None or now.detail.get("id") != prev.detail.get("id") \
                        or time.monotonic() > end:
                    break
                time.sleep(0.02)
        self.check(False, f"{limit} presses of {key} never reached {what} (the focus on {now})")
        return None

    def press(self, p, what, match, key="space", direction="Tab"):
        w = self.tab_to(p, what, match, direction)
        if w is None:
            raise rw.Failure(f"{what} not reached by the keyboard")
        p.key(key)
        return w

    @staticmethod
    def named(name, cls=None):
        return lambda w: (w.name == name or w.text == name) and (cls is None or w.cls == cls)

    @staticmethod
    def starts(prefix):
        return lambda w: (w.name or w.text).startswith(prefix)

    @staticmethod
    def field(label):
        return lambda w: w.kind == "text" and w.detail.get("label", "") == label

    def go(self, p, name):
        """A desk page by the keyboard: Tab to its navigation entry, Space."""
        self.press(p, f"the navigation entry {name!r}",
                   lambda w: "chrome" in w.flags and w.kind == "nav" and (w.name == name or w.text == name))
        rw.wait_for(f"{name} selected", lambda: any((w.name == name or w.text == name) and "selected" in w.flags
                                                    for w in p.widgets()))
        p.settle()

    def type_into(self, p, what, match, text, direction="Tab"):
        self.tab_to(p, what, match, direction)
        p.key("ctrl+a", "BackSpace")
        p.type(text)

    # -- the run ---------------------------------------------------------------------------------------------------

    def sign_in(self, p):
        phone, password, home = real_window.ROLES[self.role]
        p.wait_log(r'go "/kirish"', "the login page")
        p.find(cls="PhoneField")
        p.settle()
        p.type(phone)
        p.key("Tab")
        p.type(password)
        p.set_mark()
        p.key("Return")
        p.wait_log(f'go "{home}"', "the role's home after the sign-in")
        p.resize(1360, 860)
        p.settle()
        self.control(p, "/log", method="DELETE")

    def main(self, p):
        self.p = p
        p.park()  # no pointer over the window in the captures; nothing is clicked
        self.sign_in(p)
        getattr(self, self.role.replace("-", "_"))(p)

    # -- the desks -------------------------------------------------------------------------------------------------

    def student(self, p):
        # The vocabulary card of the current step: Tab to "Keyingi so'z", then Return three times.
        self.tab_to(p, "\"Keyingi so'z (1/12)\"", self.starts("Keyingi so'z (1/"))
        self.shot(p, "next word focused")
        for i in range(2, 5):
            p.key("Return")
            try:
                now = rw.wait_for(f"card {i} with the focus on its next button", lambda: (lambda f: f if f and (
                    f.name or f.text).startswith(f"Keyingi so'z ({i}/") else None)(p.focus_now()[0]), rw.SHORT)
                self.check(True, f"Return shows card {i}, the focus on {now.name or now.text!r}")
            except rw.Failure:
                self.check(False, f"after Return card {i}: the focus on {p.focus_now()[0]}")
                break
        self.shot(p, "card 4")
        # At 480 px (one column, the bottom bar) the same: the focus stays on the card's next button.
        w, h = p.geometry[2:]
        p.resize(480, h)
        p.settle()
        self.tab_to(p, "\"Keyingi so'z (4/12)\" at 480 px", self.starts("Keyingi so'z (4/"))
        p.key("Return")
        try:
            now = rw.wait_for("card 5 at 480 px with the focus on its next button", lambda: (lambda f: f if f and (
                f.name or f.text).startswith("Keyingi so'z (5/") else None)(p.focus_now()[0]), rw.SHORT)
            self.check(True, f"at 480 px Return shows card 5, the focus on {now.name or now.text!r}")
            # In view: the part of it on screen is all of it.
            shown = rw.wait_for("the focused button in view", lambda: next((w for w in p.widgets() if "focus" in w.flags
                                and w.h >= now.h - 2 and w.w >= now.w - 2), None), rw.SHORT)
            self.check(shown is not None, f"the focused button is in view at 480 px ({shown})")
        except rw.Failure:
            self.check(False, f"at 480 px after Return: the focus on {p.focus_now()[0]}")
        self.shot(p, "card 5 at 480 px")
        p.resize(w, h)
        seen = [b.get("seenCards") for b in self.wait_sent(p, "POST", r"/home/vocab-card", "the seen cards", 4)
                if "seenCards" in b]
        self.check(seen == [2, 3, 4, 5], f"the seen-card reports sent in order: {seen}")

    def teacher(self, p):
        # A queue row is a stop of its own: Return opens its student in the detail pane, "Yopish" closes it and the
        # focus is back on that row.
        row = self.tab_to(p, "the first queue row", lambda w: w.cls == "DataTableRowView")
        if row is None:
            return
        self.check(row.object.startswith("queueRow:") and row.name.strip() != "",
                   f"Tab reaches the first queue row, named by its cells ({row.name!r})")
        self.shot(p, "row focused at 1360")
        student = row.object.split(":", 1)[1]
        p.key("Return")
        try:
            rw.wait_for("the detail of the row's student", lambda: any(
                w.object == f"teacher-queue-detail-{student}" for w in p.widgets()), rw.SHORT)
            self.check(True, f"Return on the row opens {student}'s detail")
        except rw.Failure:
            self.check(False, f"Return on the row opened no detail (the focus on {p.focus_now()[0]})")
            return
        self.shot(p, "detail opened by keys")
        self.press(p, "the detail's \"Yopish\"", self.named("Yopish"))
        try:
            now = rw.wait_for("the focus back on the row", lambda: (lambda f: f if f and f.object == row.object
                                                                    else None)(p.focus_now()[0]), rw.SHORT)
            self.check(True, f"\"Yopish\" closes the detail and the focus is back on the row ({now.name!r})")
        except rw.Failure:
            self.check(False, f"after \"Yopish\" the focus is on {p.focus_now()[0]}, not on the row {row.object}")
        self.shot(p, "detail closed")
        self.tab_to(p, "the first \"O'tdi\" of the queue", self.named("O'tdi", "AppButton"))
        self.shot(p, "approve focused")
        p.key("space")
        bodies = self.wait_sent(p, "POST", r"/progress/approve", "POST /progress/approve")
        self.check(len(bodies) == 1 and bodies[0].get("studentId") and bodies[0].get("stepId"),
                   f"one approval sent by Space: {bodies}")
        # The done row's button is no stop any more: the focus stays on that row.
        done = f"queueRow:{bodies[0].get('studentId')}" if bodies else None
        try:
            now = rw.wait_for("the focus on the approved row", lambda: (lambda f: f if f is not None and
                              f.object == done else None)(p.focus_now()[0]), rw.SHORT)
        except rw.Failure:
            now = p.focus_now()[0]
        self.check(now is not None and now.object == done, f"the focus after the approval is on {done}: {now}")
        self.shot(p, "after approval")
        # At 480 px the rows are cards that open nothing: Tab goes from one card's "O'tdi" to the next.
        w, h = p.geometry[2:]
        p.resize(480, h)
        p.settle()
        self.tab_to(p, "a card's \"O'tdi\" at 480 px", self.named("O'tdi", "AppButton"))
        self.check(not any(x.cls == "DataRowCard" and "tabstop" in x.flags for x in p.widgets()),
                   "at 480 px no card is a stop: a tap there selects nothing")
        self.shot(p, "card button focused at 480")
        p.resize(w, h)

    def mentor(self, p):
        self.go(p, "Rivojlanish xulosalari")
        self.press(p, "\"Izoh yozish\"", self.named("Izoh yozish"))
        p.settle()
        self.shot(p, "note field")
        now, _ = p.focus_now()
        if now is None or now.kind != "text":
            self.tab_to(p, "the note field", lambda w: w.kind == "text")
        p.type("Klaviaturadan izoh")
        self.press(p, "\"Izohni yuborish\"", self.named("Izohni yuborish"))
        bodies = self.wait_sent(p, "PUT", r"/journal/note", "PUT /journal/note")
        self.check(any("Klaviaturadan izoh" in json.dumps(b, ensure_ascii=False) for b in bodies),
                   f"the note typed was sent: {bodies}")
        self.shot(p, "note sent")

    def branch_admin(self, p):
        # An expense: the category by Space on its pill, the sum and the note typed, "Qo'shish" by Space.
        self.go(p, "Chiqimlar")
        pill = self.press(p, "the category pill \"Ijara\"", lambda w: w.kind == "pill" and self.named("Ijara")(w))
        time.sleep(0.5)
        now, _ = p.focus_now()
        self.check(now is not None and (now.name or now.text) == "Ijara",
                   f"Space on {pill.name or pill.text!r} keeps the focus on the pill (the focus on {now})")
        self.shot(p, "expense category chosen")
        self.type_into(p, "the sum", self.field("8 000 000"), "125000")
        self.type_into(p, "the note", self.field("Bino ijarasi — avgust"), "Klaviatura ijara")
        self.shot(p, "expense typed")
        self.press(p, "\"Qo'shish\"", self.named("Qo'shish", "AppButton"))
        bodies = self.wait_sent(p, "POST", r"/expenses", "POST /expenses")
        self.check(len(bodies) == 1 and bodies[0].get("category") == "RENT" and bodies[0].get("amount") == "125000"
                   and bodies[0].get("note") == "Klaviatura ijara", f"the expense sent by keys: {bodies}")
        rw.wait_for("the expense recorded", lambda: any("Qo'shildi" in (w.text or "") for w in p.widgets()))
        self.shot(p, "expense recorded")
        # A payment: a student's "To'lov kiritish" by Space, the method by Space, "Qabul qilish" by Space.
        self.go(p, "To'lovlar va blok")
        self.press(p, "a student's \"To'lov kiritish\"", self.named("To'lov kiritish", "AppButton"))
        p.find(name="Qabul qilish")
        p.settle()
        self.press(p, "the method pill \"Karta\"", lambda w: w.kind == "pill" and self.named("Karta")(w))
        self.shot(p, "payment dialog")
        self.press(p, "\"Qabul qilish\"", lambda w: "modal" in w.flags and self.named("Qabul qilish")(w))
        bodies = self.wait_sent(p, "POST", r"/payments", "POST /payments")
        self.check(len(bodies) == 1 and bodies[0].get("method") == "CARD" and bodies[0].get("studentId")
                   and bodies[0].get("amount"), f"the payment sent by keys: {bodies}")
        rw.wait_for("the dialog closed", lambda: not any(w.name == "Qabul qilish" for w in p.widgets()))
        # The first student Tab reaches without a payment is blocked (the demo data): the payment asks whether to
        # release the block. Kept, by "Bekor qilish".
        rw.wait_for("the release question", lambda: any(w.name == "Blokni ochish" and "modal" in w.flags
                                                         for w in p.widgets()))
        self.shot(p, "release question")
        self.press(p, "the question's \"Bekor qilish\"", lambda w: "modal" in w.flags and self.named("Bekor qilish")(w))
        rw.wait_for("the question closed", lambda: not any("modal" in w.flags for w in p.widgets()))
        try:
            now = rw.wait_for("a focus on a control", lambda: (lambda f: f if f is not None and "tabstop" in f.flags
                                                               else None)(p.focus_now()[0]), 5)
        except rw.Failure:
            now = p.focus_now()[0]
        self.check(now is not None and "tabstop" in now.flags and "modal" not in now.flags,
                   f"the closed dialogs give the focus back to the list (the focus on {now})")
        self.shot(p, "payment recorded")

    def super_admin(self, p):
        # The first step without content, from "Qadam kiritish": a title, one vocabulary word added with the keyboard,
        # the draft saved.
        self.go(p, "Kontent · qadamlar")
        # A step's row opens its form by Return; "Kontentga qaytish" gives the focus back to that row.
        row = self.tab_to(p, "a step's row", lambda w: w.cls == "DataTableRowView")
        if row is not None:
            self.shot(p, "step row focused at 1360")
            p.key("Return")
            p.find(obj="videoCard")
            p.settle()
            self.press(p, "\"Kontentga qaytish\"", self.named("Kontentga qaytish"), direction="shift+Tab")
            try:
                rw.wait_for("the focus back on the step's row", lambda: (lambda f: f if f and f.cls ==
                            "DataTableRowView" and f.name == row.name else None)(p.focus_now()[0]), rw.SHORT)
                self.check(True, f"a step's row opens its form by Return, and the focus comes back to it ({row.name!r})")
            except rw.Failure:
                self.check(False, f"after \"Kontentga qaytish\" the focus is on {p.focus_now()[0]}, not on {row}")
            # At 480 px the same rows are cards, each a stop named as its row.
            w, h = p.geometry[2:]
            p.resize(480, h)
            p.settle()
            card = self.tab_to(p, "a step's card at 480 px", lambda x: x.cls == "DataRowCard")
            self.check(card is not None and "-qadam, " in card.name,
                       f"at 480 px a step's card is a stop named by its cells ({card})")
            self.shot(p, "step card focused at 480")
            p.resize(w, h)
            p.settle()
        self.press(p, "\"Qadam kiritish\"", self.named("Qadam kiritish"), direction="shift+Tab")
        p.find(obj="videoCard")
        p.settle()
        step = rw.wait_for("the step number", lambda: next((w.text for w in p.widgets() if w.kind == "text" and
                                                            w.detail.get("label") == "QADAM RAQAMI" and w.text), None))
        # Another number, left by Tab, loads that step: the focus goes on to the title once the form stands again.
        step = str(int(step) + 1)
        self.type_into(p, "the step number", self.field("QADAM RAQAMI"), step, "shift+Tab")
        self.control(p, "/log", method="DELETE")
        p.key("Tab")
        self.check(bool(self.wait_sent(p, "GET", rf"/content/admin/steps/{step}", f"GET /content/admin/steps/{step}")),
                   f"Tab out of the step number loads step {step}")
        try:
            rw.wait_for("the focus on the title", lambda: (lambda f: f if f and f.kind == "text" and
                        f.detail.get("label") == "SARLAVHA" else None)(p.focus_now()[0]), rw.SHORT)
            self.check(True, "Tab out of the step number reloads the step and the focus is on the title")
        except rw.Failure:
            self.check(False, f"after the step's reload the focus is on {p.focus_now()[0]}")
        self.type_into(p, "the title", self.field("SARLAVHA"), "Klaviatura qadami")
        self.type_into(p, "INGLIZCHA", self.field("INGLIZCHA"), "window")
        self.type_into(p, "O'ZBEKCHA", self.field("O'ZBEKCHA"), "deraza")
        self.shot(p, "vocabulary typed")
        self.press(p, "the vocabulary's \"Qo'shish\"", self.named("Qo'shish", "AppButton"))
        try:
            now = rw.wait_for("the focus back in INGLIZCHA", lambda: (lambda f: f if f and f.kind == "text" and
                              f.detail.get("label") == "INGLIZCHA" else None)(p.focus_now()[0]), rw.SHORT)
            self.check(True, f"after the word was added the focus is in the first vocabulary field ({now.text!r})")
        except rw.Failure:
            self.check(False, f"after the word was added the focus is on {p.focus_now()[0]}")
        self.shot(p, "word added")
        # Tab goes on from the vocabulary to the save buttons below it, past the word's row, not round the window.
        self.press(p, "\"Qoralama saqlash\"", self.named("Qoralama saqlash"))
        passed = [(w.detail.get("label") or w.name or w.text) if w is not None else "nothing" for w in self.stops]
        self.check(passed[:4] == ["INGLIZCHA", "O'ZBEKCHA", "TALAFFUZ", "Qo'shish"] and "O'chirish" in passed
                   and not any(w is None or "chrome" in w.flags for w in self.stops),
                   f"Tab from INGLIZCHA to the draft button: {passed}")
        bodies = self.wait_sent(p, "PUT", rf"/content/steps/{step}", f"PUT /content/steps/{step}")
        vocab = bodies[-1].get("vocabulary", []) if bodies else []
        self.check(bool(bodies) and bodies[-1].get("isPublished") is False and bodies[-1].get("title") ==
                   "Klaviatura qadami" and any(v.get("en") == "window" and v.get("uz") == "deraza" for v in vocab),
                   f"the draft saved by keys with the word: {bodies}")
        rw.wait_for("the draft saved", lambda: any("qoralama saqlandi" in (w.text or "") for w in p.widgets()))
        self.shot(p, "draft saved")

    def exam_station(self, p):
        self.press(p, "\"Imtihonni boshlash\"", self.named("Imtihonni boshlash"))
        self.wait_sent(p, "POST", r"/exams/start", "POST /exams/start")
        p.find(obj="stationExit")
        rw.wait_for("the question's sound to end", lambda: not any(
            "ijro etilmoqda" in w.text.lower() for w in p.widgets()))
        self.shot(p, "question")
        option = self.tab_to(p, "an answer option", is_option)
        if option is None:
            return
        p.key("space")
        bodies = self.wait_sent(p, "POST", r"/exams/[^/]+/answer", "the answer")
        self.check(len(bodies) >= 1, f"an answer sent by Space on {option.name or option.text!r}: {bodies}")
        time.sleep(1.5)
        now, _ = p.focus_now()
        self.check(now is not None and is_option(now),
                   f"after the answer the focus is on an option again: {now}")
        self.shot(p, "after answer")
        # A narrower window lays the question out anew (the options under the prompt): the option keeps the focus.
        w, h = p.geometry[2:]
        p.resize(700, h)
        p.settle()
        after, _ = p.focus_now()
        self.check(after is not None and now is not None and after.name == now.name,
                   f"after the question was laid out anew at 700 px the focus is on {after}, was on {now}")
        self.shot(p, "after answer at 700 px")
        p.resize(w, h)


def is_option(w):
    """An answer row of the exam: its name is the option's letter and text ("B. salom")."""
    return bool(re.match(r"^[A-F]\. ", w.name or ""))


def main():
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
    role = None
    argv = sys.argv[1:]
    if "--role" in argv:
        i = argv.index("--role")
        role = argv[i + 1]
        del argv[i:i + 2]
    sys.argv[1:] = argv
    if role not in real_window.ROLES:
        print("usage: keys.py --source DIR --build DIR --role ROLE", file=sys.stderr)
        return 2
    return rw.run_checks(lambda build: Run(build, role), f"keys {role}")


if __name__ == "__main__":
    sys.exit(main())
