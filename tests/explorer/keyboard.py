"""The explorer's keyboard checks: where the focus goes after each key the walk presses, and one keyboard round on
each page it visits.

After a key: the focus on the root view or on nothing, while the page (or its open modal) shows a control that takes
the focus, is a finding (when the key took the focus away from a control, or was a Tab that found none).

A round: Tab from the navigation until the focus is back on the entry it started from, then Shift+Tab the same way.
It fails on a control shown at the start but never reached, on a cycle that never comes back to the navigation (a
control reached twice before it, or no way back within the round's length), on the focus falling to the root or to
nothing, and on an order that goes back up the page (down, for Shift+Tab): the next control wholly above the one
before and not in a column to its right. Within a row, left to right: wholly to the left of the one before on the
same line is out of order too.
"""
import os
import re
import time

import rw  # noqa: F401,E402  (the program's focus line)

# Findings that wait for a mend elsewhere: their kind, and what they wait for. They are written to the actions and
# the summary as pending, and do not fail the walk.
PENDING = [
    ("trap", r"", "kit: Tab leaving a lazy list at its ends"),
    ("root", r"", "kit: the focus keeper's Tab order, which skips the root view"),
    ("holder stop", r"", "kit: the focus keeper's Tab order, which skips holders (a list, a scroll area)"),
    ("order", r"'(Bugun|Kecha)'", "kit: a date field's parts before its \"Bugun\"/\"Kecha\""),
    ("modal closed", r"", "kit: a closed dialog, sheet or drawer giving the focus back"),
]


def pending(kind, text):
    """What a finding waits for, or None."""
    for k, rx, waits in PENDING:
        if k == kind and re.search(rx, text):
            return waits
    return None

# The rounds' time in one walk, on top of its own budget: a round begun is finished, none begins after it.
ROUNDS_BUDGET = float(os.environ.get("ZARVEK_EXPLORE_KEYS_SECONDS", "150"))

# How long a key has to land before the focus counts as lost: a rebuilt part hands the focus on once it stands.
SETTLE = 3.0


def is_root(w):
    return w is None or "root" in w.flags or "window" in w.flags


def label(w):
    if w is None:
        return "nothing"
    if "root" in w.flags:
        return "the root view"
    text = w.name or w.text or w.detail.get("label", "") or w.object
    return f"{w.cls} {text[:50]!r}" if text else w.cls


def ident(w):
    return w.detail.get("id") or f"{w.cls}|{w.object}|{w.name}|{w.text}"


def loose(w):
    """The same control rebuilt (a list piece made again): class, object name, accessible name and text."""
    return (w.cls, w.object, w.name, w.text, w.detail.get("label", ""))


def controls(p, ws):
    """The controls Tab can reach on screen: in the topmost modal when one is open, else on the page."""
    modal = any("modal" in w.flags for w in ws)
    return [w for w in ws if "tabstop" in w.flags and "popup" not in w.flags and w.w > 2 and w.h > 2 and p.inside(w)
            and (not modal or "modal" in w.flags)]


def held(sigs, longest=6, times=3):
    """The period of a cycle the last stops repeat, the same controls at the same places `times` over; else 0.
    (A list that recycles its pieces shows the same widget again for another row, but not in a short cycle at
    the same places while Tab goes on down the list.)"""
    for period in range(1, longest + 1):
        if len(sigs) < period * times:
            break
        tail = sigs[-period:]
        if all(sigs[-period * (k + 1):len(sigs) - period * k] == tail for k in range(times)):
            return period
    return 0


def out_of_order(a, b):
    """Why going from a to b reads backwards (None when it does not). Both rectangles as they stand now."""
    if b.y + b.h <= a.y and b.x < a.x + a.w:
        return "goes back up the page"
    same_line = min(a.y + a.h, b.y + b.h) - max(a.y, b.y) >= min(a.h, b.h) * 0.6
    if same_line and b.x + b.w <= a.x:
        return "goes back to the left within a row"
    return None


class Keyboard:
    def __init__(self, explorer):
        self.e = explorer
        self.rounds = 0
        self.presses = 0
        self.seconds = 0.0
        self.after_key = 0
        self.pending = []
        self.over = False
        self.trace = []
        self.problems = []
        self.stops = [0, 0]

    # -- after each key -------------------------------------------------------------------------------------------

    def settle(self, before):
        """The focus once the key has landed: a control, or (after SETTLE) whatever holds it."""
        p = self.e.p
        end = time.monotonic() + SETTLE
        while True:
            now, _ = p.focus_now()
            if not is_root(now) or time.monotonic() > end:
                return now
            time.sleep(0.1)

    def check_after(self, key, before):
        """After a key the walk pressed: the focus has a place when the page has one for it."""
        e = self.e
        self.after_key += 1
        time.sleep(0.3)  # the key lands first
        now = self.settle(before)
        if not is_root(now):
            return
        if e.route == "/kirish":
            return
        ws = e.widgets()
        if any(w.kind == "item" for w in ws) or any("busy" in w.flags for w in ws):
            return  # a menu open, or a part still loading: its owner places the focus when it is done
        shown = controls(e.p, ws)
        if not shown:
            return
        lost = before is not None and not is_root(before) and "tabstop" in before.flags
        if not lost and key not in ("Tab", "shift+Tab"):
            return  # it had no place before this key either
        e.act("check", "focus", f"after {key}: on {label(now)}")
        text = f"after {key} from {label(before)}: on {label(now)}"
        kind = "modal closed" if before is not None and "modal" in before.flags and \
            not any("modal" in w.flags for w in ws) else "root" if key in ("Tab", "shift+Tab") else "after key"
        waits = pending(kind, text)
        if waits:
            self.pending.append(text)
            e.act("check", "focus", f"PENDING ({waits}): {text}")
            return
        e.found(f"after {key} the focus is on {label(now)} (it was on {label(before)}) while the page shows "
                f"{len(shown)} controls that take it, e.g. {label(shown[0])}")

    # -- the round ------------------------------------------------------------------------------------------------

    def tab(self, key, prev):
        """Presses key; the focus after it and the one before (both as they stand now)."""
        p = self.e.p
        p.key(key)
        self.presses += 1
        end = time.monotonic() + 1.5
        while True:
            now, before = p.focus_now()
            if now is None or prev is None or ident(now) != ident(prev) or time.monotonic() > end:
                return now, before
            time.sleep(0.02)

    def to_navigation(self, limit, first=None):
        """Tab until the focus is on a navigation entry (on a page without one, on its first control, where the
        round then begins and ends); that entry, or None."""
        p = self.e.p
        now, _ = p.focus_now()
        for _ in range(limit):
            if now is not None and ((first is None and "chrome" in now.flags and now.kind == "nav")
                                    or (first is not None and ident(now) == ident(first))):
                return now
            now, _ = self.tab("Tab", now)
            if is_root(now):
                # Tab from nothing starts again at the window's first control.
                continue
        return None

    def round(self, page):
        """One keyboard round on the page shown; what it finds ends the walk (but for what PENDING names)."""
        e = self.e
        p = e.p
        if self.seconds >= ROUNDS_BUDGET:
            if not self.over:
                e.act("keys", page, f"no more keyboard rounds: {self.seconds:.0f} s spent, the budget is "
                                    f"{ROUNDS_BUDGET:g} s (ZARVEK_EXPLORE_KEYS_SECONDS)")
            self.over = True
            return True
        ws = e.widgets()
        if any("modal" in w.flags for w in ws) or any(w.kind == "item" for w in ws):
            return False
        shown = [w for w in controls(p, ws) if "chrome" not in w.flags or w.kind == "nav"]
        t0 = time.monotonic()
        # Lists hold more than they show: the bound only ends a round that never comes back.
        limit = max(120, min(400, 4 * len(shown) + 60))
        e.act("keys", page, f"a keyboard round: {len(shown)} controls shown, at most {limit} presses each way")
        self.trace = [f"page {page}, {len(shown)} controls shown"]
        self.problems = []
        try:
            self.round_from(page, shown, limit)
        finally:
            name = "".join(c if c.isalnum() else "-" for c in page)[:40]
            path = os.path.join(e.out, f"keys-{len(e.actions):03d}-{name}.txt")
            with open(path, "w", encoding="utf-8") as f:
                f.write("\n".join(self.trace + [f"problem\t{k}\t{t}" for k, t in self.problems]) + "\n")
        took = time.monotonic() - t0
        self.seconds += took
        self.rounds += 1
        e.counts["keyboard rounds"] += 1
        failing = []
        for kind, text in self.problems:
            waits = pending(kind, text)
            if waits:
                self.pending.append(f"{page}: {text}")
                e.act("keys", page, f"PENDING ({waits}): {text}")
            else:
                failing.append(text)
        e.act("keys", page, f"round done: {self.stops[0]} stops by Tab, {self.stops[1]} by Shift+Tab, "
                            f"{len(failing)} finding(s), {len(self.problems) - len(failing)} pending ({took:.1f} s)")
        if failing:
            e.found(f"keyboard round on {page} ({path}): " + " | ".join(failing))
        return True

    def problem(self, kind, text):
        if not any(k == kind for k, _ in self.problems) or kind == "missing":
            self.problems.append((kind, text))

    def round_from(self, page, shown, limit):
        self.stops = [0, 0]
        first = None if any(w.kind == "nav" for w in shown) else min(shown, key=lambda w: (w.y, w.x), default=None)
        start = self.to_navigation(limit, first)
        if start is None:
            self.problem("no navigation", f"{limit} Tabs never reached the navigation")
            return
        self.trace.append(f"start\t{label(start)}\t{start.x},{start.y}")
        forward = self.walk(start, "Tab", limit)
        reached = {ident(w) for w in forward} | {ident(start)}
        reached_loose = {loose(w) for w in forward} | {loose(start)}
        missing = [w for w in shown if ident(w) not in reached and loose(w) not in reached_loose]
        if missing:
            self.problem("missing", f"{len(missing)} control(s) shown but never reached by Tab: "
                         + "; ".join(f"{label(w)} at {w.x},{w.y}" for w in missing[:6]))
        if self.back_to(start):
            backward = self.walk(start, "shift+Tab", limit)
            self.stops = [len(forward), len(backward)]
        else:
            self.stops = [len(forward), 0]

    def back_to(self, start):
        """The focus on the round's first entry again (a round that never came back to it ends elsewhere)."""
        now, _ = self.e.p.focus_now()
        if now is not None and ident(now) == ident(start):
            return True
        for _ in range(60):
            now, _ = self.tab("Tab", now)
            if now is not None and ident(now) == ident(start):
                return True
        return False

    def walk(self, start, key, limit):
        """From start, key until the focus is on start again; the stops on the way (start left out)."""
        seen = []
        sigs = []
        order_at = {}
        prev = start
        back = key != "Tab"
        for _ in range(limit):
            now, before = self.tab(key, prev)
            self.trace.append(f"{key}\t{label(now)}\t{now.x},{now.y} {now.w}x{now.h}\t{','.join(sorted(now.flags))}"
                              if now is not None else f"{key}\tnothing")
            if is_root(now):
                self.problem("root", f"{key} from {label(prev)} left the focus on {label(now)}")
                prev = now
                continue
            if ident(now) == ident(start):
                return seen
            sig = (ident(now), now.name, now.text, now.x, now.y)
            sigs.append(sig)
            period = held(sigs)
            if period:
                # What the cycle itself read out of order belongs to the cycle.
                self.problems = [(k, t) for i, (k, t) in enumerate(self.problems)
                                 if k != "order" or order_at.get(i, 0) < len(seen) - period * 3]
                cycle = [label(w) for w in seen[-period:]]
                self.problem("trap", f"{key} is held in a cycle that never returns to the navigation: "
                             + " → ".join(cycle) + f" → {label(now)} → …")
                return seen
            if "tabstop" not in now.flags:
                self.problem("holder stop", f"{key} stops on {label(now)}, a holder that is no control")
            a = before if before is not None and prev is not None and ident(before) == ident(prev) else None
            # Order among the page's controls: a holder that takes a stop of its own (a scroll area) is no place
            # to read from.
            # On a page without navigation the round begins at its first control: Shift+Tab from there wraps.
            wraps = not seen and "chrome" not in start.flags
            if a is not None and not wraps and "chrome" not in a.flags and "chrome" not in now.flags \
                    and "tabstop" in a.flags and "tabstop" in now.flags:
                why = out_of_order(now, a) if back else out_of_order(a, now)
                if why:
                    if back:
                        why = why.replace("up", "down").replace("left", "right")
                    if not any(k == "order" for k, _ in self.problems):
                        order_at[len(self.problems)] = len(seen)
                    self.problem("order", f"{key} from {label(a)} at {a.x},{a.y} to {label(now)} at "
                                          f"{now.x},{now.y} {why}")
            seen.append(now)
            prev = now
        self.problem("never returns", f"{limit} presses of {key} never brought the focus back to the navigation "
                                      f"({label(start)})")
        return seen
