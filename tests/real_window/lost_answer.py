#!/usr/bin/env python3
"""A write whose answer is lost, on the real `zarvek` window. At 1360 px the branch admin adds a rent expense while
the server stores it and cuts the answer halfway (its "truncate" fault), then presses "Qo'shish" again as a user
would: the server holds the expense once, and the screen says it was added (the answer's head said so; its body
holds nothing the page needs). At 480 px the same with the answer never coming (its "lost" fault): the screen says
it may have been saved, the typed values stay, and the second press finds the expense in the reloaded list and
sends nothing. Captures go to <build>/real-window/lost-answer/.

  lost_answer.py --source DIR --build DIR
"""
import json
import os
import sys
import urllib.request

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import real_window  # noqa: E402
import rw  # noqa: E402

PHONE, PASSWORD, HOME = real_window.ROLES["branch-admin"]
MAYBE_SAVED = "Server javobi kelmadi — saqlangan bo'lishi mumkin, qayta urinishdan oldin ro'yxatni tekshiring"
FOUND = "Saqlangan ekan — ro'yxatda bor, qayta yuborilmadi"


class Run(rw.Checks):
    def __init__(self, build):
        super().__init__(build, "lost-answer", "lost answer")

    @staticmethod
    def control(p, method, path, body=None):
        data = json.dumps(body).encode() if body is not None else None
        req = urllib.request.Request(f"http://127.0.0.1:{p.port}/__control{path}", data=data, method=method,
                                     headers={"content-type": "application/json"})
        with urllib.request.urlopen(req, timeout=10) as r:
            return json.loads(r.read() or b"{}")

    def api(self, p, method, path, body=None, token=None):
        data = json.dumps(body).encode() if body is not None else None
        headers = {"content-type": "application/json"}
        if token:
            headers["authorization"] = "Bearer " + token
        req = urllib.request.Request(f"http://127.0.0.1:{p.port}/test/api{path}", data=data, method=method,
                                     headers=headers)
        with urllib.request.urlopen(req, timeout=10) as r:
            return json.loads(r.read() or b"{}")

    def stored(self, p, note):
        """The expenses of this note the server holds: asked of its API as a second device of the same admin."""
        if not getattr(self, "token", None):
            answer = self.api(p, "POST", "/auth/login", {"phone": "+998" + PHONE, "password": PASSWORD,
                                                          "deviceLabel": "test"})
            self.token = answer.get("accessToken") or answer.get("tokens", {}).get("accessToken")
        items = self.api(p, "GET", "/expenses", token=self.token).get("items", [])
        return sum(1 for e in items if e.get("note") == note)

    def posts(self, p):
        return [e for e in self.control(p, "GET", "/log")["items"]
                if e["method"] == "POST" and e["path"] == "/expenses"]

    @staticmethod
    def texts(p):
        return [w.text for w in p.widgets() if w.text]

    def type_into(self, p, obj, text):
        box = [w for w in p.find(obj=obj) if "modal" not in w.flags][0]
        p.click(box)
        p.key("ctrl+a", "BackSpace")
        p.type(text)

    def field_text(self, p, obj):
        box = [w for w in p.find(obj=obj) if "modal" not in w.flags][0]
        return next((w.text for w in p.widgets() if w.cls == "QLineEdit" and box.x <= w.x
                     and w.x + w.w <= box.x + box.w and box.y <= w.y and w.y + w.h <= box.y + box.h), None)

    def add(self, p):
        p.click([w for w in p.find(name="Qo'shish") if w.cls == "AppButton"][0])

    def rows_with(self, p, note):
        return sum(1 for w in p.widgets() if w.text == note and w.cls != "QLineEdit")

    def case(self, p, fault, note, head_read, wide):
        p.click([w for w in p.find(name="Ijara") if w.kind == "pill"][0])
        self.type_into(p, "amount", "1 250,5")
        self.type_into(p, "note", note)
        self.control(p, "DELETE", "/log")
        self.control(p, "POST", "/faults", dict(fault, method="POST", path="/expenses", times=1))
        self.add(p)
        # The expense's answer carries nothing the page reads: a success head is a plain success.
        want = "Qo'shildi ✓  1 250 so'm · " + note if head_read else MAYBE_SAVED
        try:
            rw.wait_for(f"the notice {want!r}", lambda: want in self.texts(p))
            shown = True
        except rw.Failure:
            shown = False
        path = self.shot(p, f"{fault['kind']}-first-press")
        self.check(shown, f"{fault['kind']}: the notice on screen reads {want!r}; {path}")
        if head_read:
            self.check(self.field_text(p, "note") == "", f"{fault['kind']}: a success head cleared the form")
        else:
            self.check(self.field_text(p, "note") == note, f"{fault['kind']}: the typed note is kept")
        self.check(self.stored(p, note) == 1, f"{fault['kind']}: the server holds the expense once")
        if wide:
            # The list reloads at once: the stored expense shows (at 480 px the list is below the fold).
            try:
                rw.wait_for("the expense in the list", lambda: self.rows_with(p, note) >= 1)
            except rw.Failure:
                pass
            self.check(self.rows_with(p, note) == 1, f"{fault['kind']}: the list shows the expense once")
        self.control(p, "DELETE", "/faults")

        # "Qo'shish" again, as the old notice invited.
        self.add(p)
        if head_read:
            # The form is empty: its own check stops the press.
            rw.wait_for("the sum's message", lambda: "Summa kiritilmagan" in self.texts(p))
        else:
            rw.wait_for(f"the notice {FOUND!r}", lambda: FOUND in self.texts(p))
        path = self.shot(p, f"{fault['kind']}-second-press")
        sent = len(self.posts(p))
        self.check(sent == 1, f"{fault['kind']}: the second press sent nothing ({sent} POST /expenses in all); {path}")
        self.check(self.stored(p, note) == 1, f"{fault['kind']}: the server still holds the expense once")
        if wide:
            self.check(self.rows_with(p, note) == 1, f"{fault['kind']}: still one expense in the list")

    @staticmethod
    def sign_in(p, phone, password, home, before=None):
        """Types the phone and the password on the login page, as a user does; before() runs once the page stands."""
        p.wait_log(r'go "/kirish"', "the login page")
        p.find(cls="PhoneField")
        p.settle()
        if before:
            before()
        p.type(phone)
        p.click(p.find(obj="_PasswordField")[0])
        p.type(password)
        p.set_mark()
        p.key("Return")
        p.wait_log(f'go "{home}"', "the home page")

    def main(self, p):
        self.sign_in(p, PHONE, PASSWORD, HOME)
        p.resize(1360, 1000)
        p.click([w for w in p.find(name="Chiqimlar") if w.cls in real_window.NAV][0])
        p.find(obj="amount")
        p.settle()
        self.case(p, {"kind": "truncate"}, "Ijara dekabr", True, True)
        # The narrow window keeps the section: the form stands above the list.
        p.resize(480, 1000)
        p.find(obj="amount")
        p.settle()
        self.case(p, {"kind": "lost"}, "Ijara uzilgan", False, False)

if __name__ == "__main__":
    sys.exit(rw.run_checks(Run, "lost answer"))
