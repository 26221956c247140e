#!/usr/bin/env python3
"""What a screen reader gets from the real `zarvek` window, read on the accessibility bus (AT-SPI2) as Orca reads it.

The program is started as `make run` starts it, under Xvfb with openbox, inside a private session bus with its key
ring and an accessibility bus (at-spi-bus-launcher), with QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1. Pages: the login page
(and a refused sign-in), the branch admin's expense form and payment dialog, the student's steps and rating pages and
an exam question at the station. On each: the roles, names and states the program gives, a walk over the whole tree
(no focusable object without a name, no text field without a name, no control exposed as a filler, no icon glyph
read out, no pane named after the window rather than its page, "Chiqish" never selectable), and Tab pressed through
the page with a named object holding the focus after each press.

  screen_reader.py --source DIR --build DIR
"""
import os
import re
import signal
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import real_window  # noqa: E402
import rw  # noqa: E402

Atspi = None
GLib = None
TEXT_ROLES = {"text", "password text", "entry"}
PANE_ROLES = {"panel", "scroll pane"}
WINDOW_TITLE = "Zarvek akademiyasi"


def private_use(s):
    return any(0xE000 <= ord(c) <= 0xF8FF for c in s or "")


class Node:
    def __init__(self, obj, depth):
        self.obj = obj
        self.depth = depth
        self.role = obj.get_role_name()
        self.name = obj.get_name() or ""
        self.desc = obj.get_description() or ""
        self.states = {s.value_nick for s in obj.get_state_set().get_states()}
        self.relations = set()
        for r in obj.get_relation_set() or []:
            self.relations.add(r.get_relation_type().value_nick)

    def __repr__(self):
        return f"[{self.role}] {self.name!r} ({','.join(sorted(self.states & {'focused', 'focusable', 'checked', 'selected', 'modal', 'enabled'}))})"


class Run(rw.Checks):
    def __init__(self, build, part):
        super().__init__(build, os.path.join("screen-reader", part), "screen reader", clear=(".png", ".txt"))
        self.app = None
        self.heard = []

    # -- the bus --------------------------------------------------------------------------------------------------

    def connect(self, address_file):
        global Atspi, GLib
        address = rw.wait_for("the accessibility bus's address", lambda: os.path.exists(address_file)
                              and open(address_file).read().strip())
        os.environ["AT_SPI_BUS_ADDRESS"] = address
        import gi
        gi.require_version("Atspi", "2.0")
        from gi.repository import Atspi as atspi, GLib as glib
        Atspi, GLib = atspi, glib
        Atspi.init()

        def find_app():
            desk = Atspi.get_desktop(0)
            for i in range(desk.get_child_count()):
                a = desk.get_child_at_index(i)
                if a and a.get_name() == "zarvek":
                    return a
            return None
        self.app = rw.wait_for("the program on the accessibility bus", find_app)
        self.check(True, "the program is on the accessibility bus")
        # Announcements as Orca hears them: an alert or notification coming to show.
        self.listener = Atspi.EventListener.new(self.on_event)
        self.listener.register("object:state-changed:showing")

    def on_event(self, e):
        try:
            role = e.source.get_role_name()
            if e.detail1 and role in ("notification", "alert"):
                self.heard.append((role, e.source.get_name()))
        except Exception:  # noqa: BLE001 - an object gone by now
            pass

    def pump(self, seconds=0.3):
        end = time.monotonic() + seconds
        ctx = GLib.MainContext.default()
        while time.monotonic() < end:
            while ctx.iteration(False):
                pass
            time.sleep(0.02)

    def nodes(self):
        """Every showing object of the program, in tree order (what a reader can reach)."""
        self.pump(0.05)
        try:
            self.app.clear_cache()
        except Exception:  # noqa: BLE001 - older libatspi
            pass
        out = []

        def walk(o, depth):
            try:
                n = Node(o, depth)
            except Exception:  # noqa: BLE001 - an object that went away while walked
                return
            if depth > 1 and "showing" not in n.states:
                return
            out.append(n)
            for i in range(o.get_child_count()):
                c = o.get_child_at_index(i)
                if c:
                    walk(c, depth + 1)
        walk(self.app, 0)
        return out

    def dump(self, label, nodes):
        with open(os.path.join(self.out, re.sub(r"[^A-Za-z0-9]+", "-", label) + ".txt"), "w") as f:
            for n in nodes:
                f.write("  " * n.depth + f"{n!r} desc={n.desc!r} rel={sorted(n.relations)}\n")

    def find(self, what, role=None, name=None, pattern=None, limit=rw.LONG):
        def look():
            return [n for n in self.nodes() if (role is None or n.role == role) and (name is None or n.name == name)
                    and (pattern is None or re.search(pattern, n.name))]
        try:
            return rw.wait_for(what, look, limit, step=0.3)
        except rw.Failure:
            self.check(False, f"{what}: not on the bus")
            return []

    @staticmethod
    def combo_values(combo):
        """The selected items of a combo box's list: what a reader says as its value."""
        out = []
        for i in range(combo.get_child_count()):
            lst = combo.get_child_at_index(i)
            for j in range(lst.get_child_count() if lst else 0):
                item = lst.get_child_at_index(j)
                if item and any(st.value_nick == "selected" for st in item.get_state_set().get_states()):
                    out.append(item.get_name())
        return out

    def focused(self, nodes=None):
        """The deepest object with the focused state (its containers may say it too)."""
        f = [n for n in (nodes or self.nodes()) if "focused" in n.states]
        # A scroll pane's viewport and a field's box say "focused" for the control they stand for.
        own = [n for n in f if "focusable" in n.states]
        return (own or f)[-1] if f else None

    # -- what every page must hold ----------------------------------------------------------------------------------

    def walk_page(self, label):
        nodes = self.nodes()
        self.dump(label, nodes)
        bad = []
        for n in nodes:
            if "focusable" in n.states and not n.name.strip():
                bad.append(f"a focusable {n.role} without a name")
            if n.role in TEXT_ROLES and not n.name.strip():
                bad.append(f"a {n.role} field without a name (desc {n.desc!r})")
            if n.role == "filler" and "focusable" in n.states:
                bad.append(f"a control exposed as a filler: {n.name!r}")
            if n.role == "push button" and not n.name.strip():
                bad.append("a button without a name")
            if private_use(n.name) or private_use(n.desc):
                bad.append(f"an icon glyph read out ({n.role} {n.name!r})")
            # A pane inside a page says which page; the window's own view (right under the frame) says the window.
            if n.role in PANE_ROLES and "focusable" in n.states and n.depth > 2 and n.name == WINDOW_TITLE:
                bad.append(f"a {n.role} named after the window, not its page")
            if n.name == "Chiqish" and n.role == "push button" and {"selectable", "selected"} & n.states:
                bad.append("\"Chiqish\" is an action, yet selectable like a section")
        self.check(not bad, f"{label}: every object a reader reaches is named and what it is"
                   + (f" — {len(bad)} not: {sorted(set(bad))[:6]}" if bad else f" ({len(nodes)} objects)"))
        return nodes

    def tabs(self, p, label, count):
        """Tab through the page: after each press a named object that is no filler holds the focus."""
        seen = []
        for i in range(count):
            before = self.focused()
            p.key("Tab")
            try:
                now = rw.wait_for("the focus to move", lambda: (lambda f: f if f and (
                    before is None or f.obj != before.obj) else None)(self.focused()), rw.SHORT, step=0.2)
            except rw.Failure:
                now = self.focused()
            ok = now is not None and now.name.strip() and now.role != "filler"
            seen.append(repr(now))
            if not ok:
                where = ""
                if now is not None:
                    e = now.obj.get_extents(Atspi.CoordType.SCREEN)
                    chain, o = [], now.obj.get_parent()
                    while o is not None and len(chain) < 4:
                        chain.append(f"{o.get_role_name()} {o.get_name()!r}")
                        o = o.get_parent()
                    where = f" at {e.x},{e.y} {e.width}x{e.height} in {' < '.join(chain)}"
                self.check(False, f"{label}: Tab {i + 1} left the focus on {now!r}{where} after {seen[:-1]}")
                return
        self.check(True, f"{label}: {count} Tabs, each on a named control: " + "; ".join(seen))

    def expect(self, label, nodes, role, name, states=(), absent=()):
        hits = [n for n in nodes if n.role == role and (n.name == name if isinstance(name, str) else
                                                           re.search(name.pattern, n.name))]
        if not hits:
            near = [repr(n) for n in nodes if (n.name == name if isinstance(name, str) else re.search(name.pattern, n.name))]
            return self.check(False, f"{label}: no {role} {name!r} (same name: {near[:3]})")
        n = hits[0]
        missing = [s for s in states if s not in n.states]
        extra = [s for s in absent if s in n.states]
        return self.check(not missing and not extra, f"{label}: {n!r}" + (f" lacks {missing}" if missing else "")
                          + (f" has {extra}" if extra else ""))

    def narrow(self, p, label, more):
        """The same page in a 480-px window: walked whole, then wide again."""
        w, h = p.geometry[2:]
        p.resize(480, h)
        p.settle()
        more(self.walk_page(f"{label} at 480 px"))
        p.resize(w, h)
        p.settle()

    # -- driving ----------------------------------------------------------------------------------------------------

    def sign_in(self, p, role, password=None):
        phone, pw, home = real_window.ROLES[role]
        p.click(p.find(cls="PhoneField")[0])
        p.key("ctrl+a", "BackSpace")
        p.type(phone)
        p.click(p.find(obj="_PasswordField")[0])
        p.key("ctrl+a", "BackSpace")
        p.set_mark()
        p.type(password or pw)
        p.key("Return")
        if password:
            return
        p.wait_log(f'go "{home}"', f"the {role}'s home after the sign-in")
        p.settle()

    def sign_out(self, p, find):
        p.set_mark()
        p.click(find())
        p.wait_log(r'go "/kirish"', "the login page after signing out")

    def go(self, p, name):
        tile = [w for w in p.find(name=name) if w.cls in real_window.NAV][0]
        p.click(tile)
        rw.wait_for(f"{name} selected", lambda: any(w.name == name and w.cls in real_window.NAV
                                                    and "selected" in w.flags for w in p.widgets()))
        p.settle()

    # -- the pages --------------------------------------------------------------------------------------------------

    def login(self, p):
        p.wait_log(r'go "/kirish"', "the login page")
        p.settle()
        nodes = self.walk_page("login")
        self.expect("login", nodes, "text", "TELEFON RAQAM", ["focusable", "editable"])
        self.expect("login", nodes, "password text", "PAROL", ["focusable", "editable"])
        self.expect("login", nodes, "label", "TELEFON RAQAM")
        self.check(any(n.name == "TELEFON RAQAM" and "label-for" in n.relations for n in nodes),
                   "login: the visible label is the label for its field")
        self.check(not any(n.name == "+998" for n in nodes), "login: the +998 prefix is no item of its own")
        self.expect("login", nodes, "push button", "Parolni ko'rsatish", ["focusable", "enabled"])
        self.expect("login", nodes, "push button", "Kirish", ["focusable", "enabled"])
        f = self.focused(nodes)
        self.check(f is not None and f.name == "TELEFON RAQAM", f"login: the phone field has the focus at start ({f!r})")
        # The toggle, pressed through its action as a reader presses it.
        toggle = [n for n in nodes if n.role == "push button" and n.name == "Parolni ko'rsatish"]
        if toggle:
            act = toggle[0].obj.get_action_iface()
            names = [act.get_action_name(i) for i in range(act.get_n_actions())] if act else []
            self.check(bool(names), f"login: the toggle has actions {names}")
            if names:
                act.do_action(0)
                self.find("the toggle named for the shown password", role="push button", name="Parolni yashirish")
                self.check(True, "login: pressed, the toggle says \"Parolni yashirish\"")
                self.find("the toggle again", role="push button", name="Parolni yashirish")[0].obj \
                    .get_action_iface().do_action(0)
        self.expect("login", nodes, "panel", "Tizimga kirish", ["focusable"])
        self.tabs(p, "login", 5)
        self.narrow(p, "login", lambda nodes: self.expect("login at 480 px", nodes, "text", "TELEFON RAQAM", ["focusable"]))
        # A refused sign-in: the error is announced as it appears, and the focus is on something named.
        self.heard.clear()
        self.sign_in(p, "branch-admin", password="notright1")
        err = self.find("the refused sign-in's error", pattern=r"noto'g'ri|xato|Xato")
        err = [n for n in err if n.role in ("notification", "alert")] if err else []
        self.check(bool(err), f"refused sign-in: the error box is a notification ({err[:1]})")
        self.pump(1.0)
        self.check(any(r in ("notification", "alert") and n for r, n in self.heard),
                   f"refused sign-in: the error was announced as it showed ({self.heard})")
        try:
            f = rw.wait_for("a focus after the refused sign-in", lambda: self.focused(), rw.SHORT, step=0.3)
        except rw.Failure:
            f = None
        self.check(f is not None and f.name == "PAROL" and f.role == "password text",
                   f"refused sign-in: the password field has the focus again ({f!r})")

    def branch_admin(self, p):
        self.sign_in(p, "branch-admin")
        try:
            f = rw.wait_for("a focus after the sign-in", lambda: self.focused(), rw.SHORT, step=0.3)
        except rw.Failure:
            f = None
        self.check(f is not None and f.name.strip() != "", f"after the sign-in a named object has the focus ({f!r})")
        self.go(p, "Chiqimlar")
        self.find("the expense form", role="text", name="SUMMA (SO'M)")
        nodes = self.walk_page("expenses")
        self.expect("expenses", nodes, "text", "SUMMA (SO'M)", ["focusable", "editable"])
        self.expect("expenses", nodes, "combo box", "KIMGA (XODIM)", ["focusable"])
        staff = [n for n in nodes if n.role == "combo box" and n.name == "KIMGA (XODIM)"]
        values = self.combo_values(staff[0].obj) if staff else []
        shape = ""
        if staff:
            c = staff[0].obj
            shape = f"{c.get_child_count()} children"
            if c.get_child_count():
                l = c.get_child_at_index(0)
                shape += f"; {l.get_role_name()} with {l.get_child_count()}: " + ", ".join(
                    f"{l.get_child_at_index(j).get_role_name()} {l.get_child_at_index(j).get_name()!r} "
                    f"{[x.value_nick for x in l.get_child_at_index(j).get_state_set().get_states()]}"
                    for j in range(min(3, l.get_child_count())))
        self.check(values == ["Xodimni tanlang"], f"expenses: the staff dropdown holds its value ({values}; {shape})")
        for part in ("kun", "oy", "yil"):
            self.expect("expenses", nodes, "combo box", f"SANA, {part}", ["focusable"])
            combo = [n for n in nodes if n.role == "combo box" and n.name == f"SANA, {part}"]
            held = self.combo_values(combo[0].obj) if combo else []
            self.check(len(held) == 1 and held[0], f"expenses: SANA, {part} holds its value ({held})")
        self.expect("expenses", nodes, "push button", "Oldingi oy", ["focusable", "enabled"])
        self.expect("expenses", nodes, "push button", "Keyingi oy", [], ["enabled", "focusable"])
        pills = [n for n in nodes if n.role == "push button" and n.name in ("Oylik", "Ijara", "Jihoz", "Kommunal", "Boshqa")]
        self.check(len(pills) == 5 and not any(n.role == "radio button" for n in nodes),
                   f"expenses: the category pills are choice buttons, one item each ({pills[:2]})")
        self.check(sum("checked" in n.states and "selected" in n.states for n in pills) == 1,
                   "expenses: the chosen pill, and only it, is checked and selected")
        edits = [n for n in nodes if n.role == "push button" and n.name == "Tahrirlash"]
        self.check(bool(edits) and all(n.desc and n.desc != "Tahrirlash" for n in edits),
                   f"expenses: each row's Tahrirlash says its row ({edits[0].desc if edits else None!r})")
        self.tabs(p, "expenses", 8)
        self.narrow(p, "expenses", lambda nodes: [self.expect("expenses at 480 px", nodes, "combo box", f"SANA, {part}",
                                                               ["focusable"]) for part in ("kun", "oy", "yil")])
        # The payment dialog: a modal dialog named by its title, the page behind left out.
        self.go(p, "To'lovlar va blok")
        self.find("the payments' Tahrirlash", role="push button", name="Tahrirlash")
        rows = [n for n in self.nodes() if n.role == "push button" and n.name in ("Tahrirlash", "Bloklash")]
        self.check(bool(rows) and all(n.desc for n in rows),
                   f"payments: each row's buttons say whose row ({sorted({n.desc for n in rows})[:3]})")
        buttons = sorted(p.find(name="Tahrirlash", cls="AppButton"), key=lambda w: w.y)
        p.click(buttons[0])
        dlg = self.find("the payment dialog", role="dialog", name="To'lovni tahrirlash")
        p.settle()
        nodes = self.walk_page("payment dialog")
        self.expect("payment dialog", nodes, "dialog", "To'lovni tahrirlash", ["modal"])
        self.check(not any(n.name == "To'lov kiritish" for n in nodes),
                   "payment dialog: the page behind is left out while it is open")
        self.check(bool(dlg) and any(n.role in TEXT_ROLES and n.name for n in nodes),
                   f"payment dialog: its fields are named ({[n.name for n in nodes if n.role in TEXT_ROLES]})")
        self.tabs(p, "payment dialog", 4)
        p.key("Escape")
        rw.wait_for("the dialog closed", lambda: not any(n.role == "dialog" for n in self.nodes()), step=0.3)
        self.check(True, "payment dialog: closed by Escape")
        self.sign_out(p, lambda: [w for w in p.find(name="Chiqish") if w.cls in real_window.NAV][0])

    def student(self, p):
        self.sign_in(p, "student")
        badge = self.find("the watch badge", pattern=r"^\d+ marta ko'rildi, kerak \d+$")
        self.check(bool(badge), f"student: the watch badge reads {badge[0].name if badge else None!r}")
        nodes = self.walk_page("student steps")
        self.expect("student steps", nodes, "push button", "Videoni ko'rish", ["focusable"])
        self.tabs(p, "student steps", 6)
        self.go(p, "Foizim")
        self.find("the rating's scope", role="push button", name="Filialim")
        nodes = self.walk_page("student rating")
        self.expect("student rating", nodes, "push button", "Filialim", ["selected", "focusable"])
        self.expect("student rating", nodes, "push button", "Butun tarmoq", ["focusable"], ["selected"])
        self.tabs(p, "student rating", 5)
        self.narrow(p, "student rating", lambda nodes: self.percent(nodes, "student rating at 480 px"))
        self.go(p, "Profil")
        self.sign_out(p, lambda: p.find(name="Chiqish")[0] if [w for w in p.widgets() if w.name == "Chiqish"]
                      else p.find(text="Chiqish")[0])

    def every_section(self, p, role):
        """Each section of a role's navigation, walked whole; Tab through the first."""
        self.sign_in(p, role)
        tiles = sorted([w for w in p.find() if w.cls in real_window.NAV and w.name and w.name != "Chiqish"],
                       key=lambda w: (w.y, w.x))
        names = [t.name for t in tiles]
        self.check(bool(names), f"{role}: sections {names}")
        for i, name in enumerate(names):
            if i:
                self.go(p, name)
            else:
                p.settle()
            nodes = self.walk_page(f"{role} {name}")
            panes = [n for n in nodes if n.role in PANE_ROLES and "focusable" in n.states and n.depth > 2]
            self.check(bool(panes) and all(n.name == name for n in panes),
                       f"{role} {name}: its focusable panes carry the section's name ({[n.name for n in panes]})")
            if role != "student":
                self.expect(f"{role} {name}", nodes, "push button", "Chiqish", ["focusable", "enabled"],
                            ["selectable", "selected", "checkable", "checked"])
            if role == "student" and name == "Foizim":
                self.percent(nodes)
            if role == "teacher" and i == 0:
                self.teacher_queue(nodes)
        self.go(p, names[0])
        self.tabs(p, f"{role} {names[0]}", 4)
        if role == "student":
            self.go(p, names[-1])
            self.sign_out(p, lambda: p.find(name="Chiqish")[0] if [w for w in p.widgets() if w.name == "Chiqish"]
                          else p.find(text="Chiqish")[0])
        else:
            self.sign_out(p, lambda: [w for w in p.find(name="Chiqish") if w.cls in real_window.NAV][0])

    def percent(self, nodes, label="student Foizim"):
        """The percent hero: its heading, the counter and the formula, each heard as the page shows them."""
        self.expect(label, nodes, "heading", "MENING FOIZIM", [], ["focusable"])
        self.expect(label, nodes, "label", re.compile(r"^\d+%$"))
        self.expect(label, nodes, "label", re.compile(r"^\d+ qadam ÷ \d+ kun × 100$"))
        heads = [i for i, n in enumerate(nodes) if n.name == "MENING FOIZIM"]
        counters = [i for i, n in enumerate(nodes) if re.match(r"^\d+%$", n.name)]
        self.check(len(heads) == 1 and len(counters) == 1 and heads[0] < counters[0],
                   f"{label}: \"MENING FOIZIM\" is said once, before the percent")

    def teacher_queue(self, nodes):
        """The queue's rows open a student's detail: each is a button named by its cells; its "O'tdi" says whose."""
        passes = [n for n in nodes if n.role == "push button" and n.name.startswith("O'tdi")]
        self.check(bool(passes) and all(n.desc for n in passes) and len({n.desc for n in passes}) == len(passes),
                   f"teacher queue: each \"O'tdi\" says whose row it acts on ({[n.desc for n in passes]})")
        rows = [n for n in nodes if n.role == "push button" and "focusable" in n.states
                and any(n.name.startswith(d + ", ") for d in {x.desc for x in passes})]
        self.check(len(rows) == len(passes) and all("Team lead: " in n.name for n in rows),
                   f"teacher queue: each row that opens is a button named by its cells ({[n.name for n in rows]})")

    def station(self, p):
        self.sign_in(p, "exam-station")
        starts = sorted(p.find(name="Imtihonni boshlash"), key=lambda w: (w.y, w.x))
        nodes = self.walk_page("station")
        self.expect("station", nodes, "panel", "Imtihon topshiradiganlar", ["focusable"])
        buttons = [n for n in nodes if n.role == "push button" and n.name == "Imtihonni boshlash"]
        self.check(bool(buttons) and all(n.desc for n in buttons) and len({n.desc for n in buttons}) == len(buttons),
                   f"station: each start button says whose exam it is ({[n.desc for n in buttons]})")
        p.set_mark()
        p.click(starts[0])
        p.wait_log(r'"POST" "/exams/start" 200', "the exam's start")
        rows = self.find("the exam's option rows", role="push button", pattern=r"^[A-D]\. ")
        nodes = self.walk_page("exam question")
        self.check(len(rows) >= 2, f"exam question: the option rows are buttons ({[n.name for n in rows]})")
        self.expect("exam question", nodes, "push button", "Savolni ovozda eshitish", ["focusable"])
        self.expect("exam question", nodes, "label", "Exam rejimi")
        self.tabs(p, "exam question", 5)


def main():
    import argparse
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
    ap = argparse.ArgumentParser()
    ap.add_argument("--source", required=True)
    ap.add_argument("--build", required=True)
    ap.add_argument("--displays", default=os.environ.get("ZARVEK_RW_DISPLAYS", "120-129"))
    # pages: the login, the branch admin's form and dialog, the student's pages and an exam question, each checked
    # for what it must say; sections: every section of the other desks and the student, walked whole.
    ap.add_argument("--part", choices=("pages", "sections"), default="pages")
    args = ap.parse_args()
    first, last = (int(v) for v in args.displays.split("-"))
    run = Run(args.build, args.part)
    display = program = None
    started = time.monotonic()
    here = os.path.dirname(os.path.abspath(__file__))
    address_file = os.path.join(run.out, "a11y-bus-address")
    if os.path.exists(address_file):
        os.remove(address_file)
    try:
        display = rw.Display(first, last)
        # The program's private session bus (its own key ring) gets an accessibility bus, as a desktop's has.
        program = rw.Program(display, args.source, args.build, run.out,
                             extra_env={"QT_LINUX_ACCESSIBILITY_ALWAYS_ON": "1"},
                             wrap=["bash", os.path.join(args.source, "scripts/with-keyring.sh"),
                                   "bash", os.path.join(here, "with-a11y-bus.sh"), address_file])
        run.connect(address_file)
        steps = (run.login, run.branch_admin, run.student, run.station) if args.part == "pages" else tuple(
            (lambda p, r=r: run.every_section(p, r)) for r in ("teacher", "mentor", "super-admin", "branch-admin",
                                                              "student"))
        for step in steps:
            t = time.monotonic()
            try:
                step(program)
            except (rw.Failure, IndexError) as e:
                run.check(False, f"{getattr(step, '__name__', 'step')}: {e}")
                program.capture().save(os.path.join(run.out, "at-failure.png"))
                break
            print(f"     step done in {time.monotonic() - t:.0f} s", flush=True)
    except (rw.Failure, OSError, IndexError, ValueError, KeyError) as e:
        run.check(False, str(e))
    finally:
        if program:
            program.kill()
        if display:
            display.close()
    print(f"screen reader: {len(run.failures)} failure(s) in {time.monotonic() - started:.0f} s; dumps in {run.out}")
    return 1 if run.failures else 0


if __name__ == "__main__":
    sys.exit(main())
