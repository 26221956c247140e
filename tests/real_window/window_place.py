#!/usr/bin/env python3
"""The main window's place on the real screen, as `make run` opens it under Xvfb and openbox: the frame (title bar
included) is the rectangle the window asks for, (10, 10) and 1360 x 860, with its top edge on the screen; then one
resize to 700 px and one move, as a user makes them, each kept at once. Captures go to <build>/real-window/window/.

  window_place.py --source DIR --build DIR
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import rw  # noqa: E402

OUTER = (10, 10, 1360, 860)


def outer(client, ext):
    (x, y, w, h), (left, right, top, bottom) = client, ext
    return x - left, y - top, w + left + right, h + top + bottom


class Run(rw.Checks):
    def __init__(self, build):
        super().__init__(build, "window", "window")

    def shot(self, d, name, box):
        path = os.path.join(self.out, name + ".png")
        d.capture(box).save(path)
        return path

    def seen(self, p):
        client, ext = p.client_and_frame()
        return client, ext, (outer(client, ext) if ext else None)

    def kept(self, p, client):
        """The program has handled what came before (its widget table answers), and the window is still there."""
        view = p.program_window()
        now, _, _ = self.seen(p)
        return view == client and now == client, view, now

    def main(self, p):
        d = p.d
        # Started: the window manager has told the frame's extents, and the frame is the requested rectangle.
        try:
            client, ext, box = rw.wait_for("the frame at (10, 10), 1360 x 860",
                                           lambda: (lambda s: s if s[2] == OUTER else None)(self.seen(p)), rw.SHORT)
        except rw.Failure:
            client, ext, box = self.seen(p)
        # The login page drawn and still, so the capture shows the window as the user first sees it.
        p.wait_log(r'go "/kirish"', "the login page")
        p.geometry = client
        p.settle()
        path = self.shot(d, "01-start", (0, 0, 1400, 900))
        self.check(box == OUTER, f"at start the frame is {box} (client {client}, extents {ext}), "
                                 f"wanted {OUTER}; {path}")
        self.check(box is not None and box[1] >= 0, f"at start the frame's top edge is on the screen ({box})")
        view = p.program_window()
        self.check(view == client, f"the program's own window geometry {view} is the client area {client}")

        # One resize to 700 px, as a user makes it: the client is 700 px wide at once and stays so.
        p.d.x(["xdotool", "windowsize", p.win, "700", "860"])
        try:
            client = rw.wait_for("the client at 700 x 860", lambda: (lambda c: c if c[2:] == (700, 860) else None)(
                self.seen(p)[0]), rw.SHORT)
        except rw.Failure:
            client = self.seen(p)[0]
        same, view, now = self.kept(p, client)
        _, ext, box = self.seen(p)
        path = self.shot(d, "02-after-resize-700", (0, 0, 760, 900))
        self.check(client[2:] == (700, 860) and same,
                   f"one resize to 700 x 860 gave the client {client}, then {now} (the program sees {view}); {path}")
        self.check(box is not None and box[:2] == OUTER[:2], f"the resize kept the frame's corner at (10, 10) ({box})")

        # One move: the window stays where it was put.
        before = client
        p.d.x(["xdotool", "windowmove", p.win, "200", "150"])
        try:
            client = rw.wait_for("the window moved", lambda: (lambda c: c if c[:2] != before[:2] else None)(
                self.seen(p)[0]), rw.SHORT)
        except rw.Failure:
            client = self.seen(p)[0]
        same, view, now = self.kept(p, client)
        path = self.shot(d, "03-after-move", (150, 100, 800, 950))
        self.check(client[:2] != before[:2] and client[2:] == (700, 860) and same,
                   f"one move took the client from {before} to {client}, then {now} (the program sees {view}); "
                   f"{path}")


if __name__ == "__main__":
    sys.exit(rw.run_checks(Run, "window", place=False))
