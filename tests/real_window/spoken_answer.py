#!/usr/bin/env python3
"""Spoken answers on the real `zarvek` window: the exam station's first exam, each question's answer said into the
microphone (espeak-ng's voice in a file the program hears as its input) and heard by PocketSphinx. An Uzbek answer
at 1360 px, an English one at 480 px: each is posted as the option said, for its own question. Captures go
to <build>/real-window/spoken-answer/.

  spoken_answer.py --source DIR --build DIR
"""
import os
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import lost_answer  # noqa: E402
import real_window  # noqa: E402
import rw  # noqa: E402

PHONE, PASSWORD, HOME = real_window.ROLES["exam-station"]
# The demo exam's first questions, in order: what is said, by which voice, at which width.
SAID = [("xayrli tong", "uz+f2", 1360), ("milk", "en-us+f3", 480)]


class Run(lost_answer.Run):
    def __init__(self, build):
        rw.Checks.__init__(self, build, "spoken-answer", "spoken answer")
        # The program takes the folder's next file at each listen.
        self.voice_dir = os.path.join(self.out, "said")
        os.makedirs(self.voice_dir, exist_ok=True)
        for n, (text, voice, _) in enumerate(SAID, 1):
            subprocess.run(["espeak-ng", "-v", voice, "-w", os.path.join(self.voice_dir, f"{n:03}.wav"), text],
                           check=True)
        self.env = {"ZARVEK_STT_INPUT": self.voice_dir}

    @staticmethod
    def question_ready(p):
        # The question's sound plays first; the microphone is pressed once it has ended.
        texts = [w.text.lower() for w in p.widgets()]
        return not any("ijro etilmoqda" in t for t in texts) and any("eshiting" in t for t in texts)

    def answers(self, p):
        return [e for e in self.control(p, "GET", "/log")["items"]
                if e["method"] == "POST" and e["path"].endswith("/answer")]

    def main(self, p):
        self.sign_in(p, PHONE, PASSWORD, HOME)
        p.resize(1360, 900)
        starts = sorted(p.find(name="Imtihonni boshlash"), key=lambda w: (w.y, w.x))
        p.set_mark()
        p.click(starts[0])
        p.wait_log(r'"POST" "/exams/start" 200', "the exam's start")
        for n, (text, voice, width) in enumerate(SAID, 1):
            p.resize(width, 900)
            rw.wait_for(f"question {n}", lambda: self.question_ready(p))
            p.set_mark()
            p.click(p.find(name="Mikrofon. Gapirish")[0])
            try:
                p.wait_log(r'"POST" "/exams/[^"]*/answer" 200', f"the spoken answer {n}")
                posted = self.answers(p)[-1].get("body", "")
            except rw.Failure:
                posted = ""
            path = self.shot(p, f"answered-{n}-{width}")
            self.check(f'"givenAnswer":"{text}"' in posted and f"-q{n}" in posted,
                       f"{text!r} ({voice}) posted as said for question {n}: {posted!r}; {path}")
            if not posted:
                return


if __name__ == "__main__":
    sys.exit(rw.run_checks(Run, "spoken answer"))
