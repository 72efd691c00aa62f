# The measuring harness of the pty benchmarks: qvl (or another program)
# started on a pseudo-terminal of 80x25 with its settings and drives in
# WORK, its output read back into a small screen model.  BIN and WORK come
# from the environment the calling script sets.
import os, pty, select, struct, fcntl, termios, time, unicodedata

BIN, WORK = os.environ["BIN"], os.environ["WORK"]

def touch_files(d, n):
    os.makedirs(d, exist_ok=True)
    for i in range(n):
        open(os.path.join(d, "F%05d.DAT" % i), "w").close()

def make_tree(d, tops=20, kids=14):
    # 20 directories of 14 each: 300 directories below the root.
    names = []
    for t in range(tops):
        top = "T%02d" % t
        os.makedirs(os.path.join(d, top), exist_ok=True)
        names.append((1, top, t == tops - 1))
        for k in range(kids):
            os.makedirs(os.path.join(d, top, "S%02d" % k), exist_ok=True)
            names.append((2, "S%02d" % k, k == kids - 1, t == tops - 1))
    return names

def write_tree_file(d, names):
    lines = ["\\"]
    for entry in names:
        if entry[0] == 1:
            lines.append(("=" if entry[2] else "+") + entry[1])
        else:
            lines.append((" " if entry[3] else ":") + ("=" if entry[2] else "+") + entry[1])
    with open(os.path.join(d, "QVEL.DIR"), "wb") as f:
        f.write(("\r\n".join(lines) + "\r\n").encode() + b"\x1a")

def env_for(drive_a, extra=None):
    env = dict(os.environ)
    env.update(HOME=WORK + "/home", QVEL_HOME=WORK + "/qh", QVEL_RUNTIME=WORK + "/rt",
               QVEL_DRIVES="A=%s;B=%s" % (drive_a, WORK + "/b"), TERM="xterm-256color")
    env.pop("QVEL_MAX_PASSES", None)
    if extra: env.update(extra)
    return env

class Screen:
    """Just enough of a terminal to read texts back from the output."""
    def __init__(self, rows=25, cols=80):
        self.rows, self.cols = rows, cols
        self.cells = [[" "] * cols for _ in range(rows)]
        self.y = self.x = 0
        self.pending = b""

    def feed(self, data):
        data = self.pending + data
        self.pending = b""
        i, n = 0, len(data)
        while i < n:
            b = data[i]
            if b == 0x1B:
                if i + 1 >= n: self.pending = data[i:]; return
                c = data[i + 1]
                if c == ord("["):
                    j = i + 2
                    while j < n and not (0x40 <= data[j] <= 0x7E): j += 1
                    if j >= n: self.pending = data[i:]; return
                    self.csi(data[i + 2:j].decode("latin-1"), chr(data[j]))
                    i = j + 1
                elif c in b"()*+":
                    if i + 2 >= n: self.pending = data[i:]; return
                    i += 3
                elif c == ord("]"):
                    j = data.find(b"\x07", i)
                    if j < 0: self.pending = data[i:]; return
                    i = j + 1
                else:
                    i += 2
            elif b == 0x0D: self.x = 0; i += 1
            elif b == 0x0A: self.y = min(self.y + 1, self.rows - 1); i += 1
            elif b == 0x08: self.x = max(self.x - 1, 0); i += 1
            elif b < 0x20: i += 1
            else:
                k = 1 if b < 0x80 else 2 if b < 0xE0 else 3 if b < 0xF0 else 4
                if i + k > n: self.pending = data[i:]; return
                ch = data[i:i + k].decode("utf-8", "replace")
                i += k
                w = 2 if unicodedata.east_asian_width(ch) in "WF" else 1
                if self.x < self.cols:
                    self.cells[self.y][self.x] = ch
                    if w == 2 and self.x + 1 < self.cols: self.cells[self.y][self.x + 1] = ""
                self.x += w

    def csi(self, params, final):
        nums = [int(p) if p.isdigit() else 0 for p in params.lstrip("?>").split(";")] if params else []
        first = nums[0] if nums else 0
        if final in "Hf":
            self.y = max((nums[0] if len(nums) > 0 and nums[0] else 1) - 1, 0)
            self.x = max((nums[1] if len(nums) > 1 and nums[1] else 1) - 1, 0)
        elif final == "G": self.x = max((first or 1) - 1, 0)
        elif final == "d": self.y = max((first or 1) - 1, 0)
        elif final == "A": self.y = max(self.y - (first or 1), 0)
        elif final == "B": self.y = min(self.y + (first or 1), self.rows - 1)
        elif final == "C": self.x += first or 1
        elif final == "D": self.x = max(self.x - (first or 1), 0)
        elif final == "K" and first == 0:
            for x in range(self.x, self.cols): self.cells[self.y][x] = " "
        elif final == "J" and first == 2:
            self.cells = [[" "] * self.cols for _ in range(self.rows)]
        self.y = min(self.y, self.rows - 1)

    def has(self, text):
        return any(text in "".join(row) for row in self.cells)

class Run:
    def __init__(self, drive_a, argv=None, extra_env=None):
        self.t0 = time.perf_counter()
        self.pid, self.fd = pty.fork()
        if self.pid == 0:
            if argv: os.execve(argv[0], argv, env_for(drive_a, extra_env))
            os.execve(BIN + "/qvl", [BIN + "/qvl"], env_for(drive_a, extra_env))
        fcntl.ioctl(self.fd, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
        self.out = b""
        self.screen = Screen()

    def read_for(self, seconds):
        end = time.perf_counter() + seconds
        got = 0
        while True:
            left = end - time.perf_counter()
            if left <= 0: return got
            r, _, _ = select.select([self.fd], [], [], left)
            if not r: return got
            try: chunk = os.read(self.fd, 65536)
            except OSError: return got
            if not chunk: return got
            self.take(chunk)
            got += len(chunk)

    # The time is that of the read that brought the marker: a terminal
    # takes its bytes in microseconds, where this model of one needs about
    # 1 ms per KB of output, which would be charged to the program (3 ms
    # for a first frame of qvl, a quarter of that for the floor's lines).
    def until(self, marker, timeout=10.0):
        end = time.perf_counter() + timeout
        arrived = None
        while not self.screen.has(marker):
            if time.perf_counter() > end: raise RuntimeError("no %r on the screen" % marker)
            r, _, _ = select.select([self.fd], [], [], 0.5)
            if r:
                chunk = os.read(self.fd, 65536)
                arrived = time.perf_counter()
                self.take(chunk)
        return (arrived if arrived is not None else time.perf_counter()) - self.t0

    # Answered as a terminal would, so the start-up probe does not wait for
    # its timeout: the cursor position and the device attributes.
    def take(self, chunk):
        self.out += chunk
        self.screen.feed(chunk)
        if b"\x1b[6n" in chunk:
            self.send(b"\x1b[%d;%dR" % (self.screen.y + 1, self.screen.x + 1))
        if b"\x1b[c" in chunk:
            self.send(b"\x1b[?62;22c")

    def quiet(self, gap=0.3):
        while self.read_for(gap): pass

    def send(self, data):
        os.write(self.fd, data)

    # ESC (twice from the file window), then Y in the exit dialog; a run
    # that does not end by then is ended.
    def quit(self, in_files=False):
        for _ in range(2 if in_files else 1):
            self.send(b"\x1b"); self.read_for(0.3)
        self.send(b"y")
        end = time.perf_counter() + 3
        while time.perf_counter() < end:
            self.read_for(0.1)
            if os.waitpid(self.pid, os.WNOHANG)[0]: break
        else:
            os.kill(self.pid, 9)
            os.waitpid(self.pid, 0)
        os.close(self.fd)
