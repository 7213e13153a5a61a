#!/usr/bin/env python3
"""The Windows program as a user runs it, under wine: the release zip unpacked, the emulated
simulator's SimConnect.dll beside tarnwick_p3d.exe, the simulator's install folder in the registry,
a sample world made by sampleworld.exe and RealTraffic played by rtpeer.exe, all in a wine prefix of
this test's own on an Xvfb of its own. The emulator's state file shows the simulator's objects from
outside the program.

Usage: windows_end_to_end_test.py --source SOURCE_DIR --build CROSS_BUILD_DIR [--work FOLDER]
"""

import argparse
import json
import os
import re
import select
import shutil
import signal
import subprocess
import sys
import time
import xml.etree.ElementTree as ElementTree
import zipfile
from math import asin, cos, fmod, radians, sin, sqrt

PSX_PORT = 10747
FIRST_LIVE_LIMIT_S = 180.0  # the first live aircraft in the simulator within 3 minutes of the start
# Paths inside the program's folder, as the Windows program writes them in its log.
LEARNED_FILE = "airports\\learned\\thirdparty\\unknown\\EDDM.xml"

STATIC_PARKED = re.compile(r"^(\S+)\s*: (\S+)\s+parked \d\d:\d\d:\d\d")
LIVE_PARKS = re.compile(r"^(\S+)\s*: (\S+)\s+parks \d\d:\d\d:\d\d")
MATCHED = re.compile(r"^\s+(\S+)\s.*=\w= (.+?)\s*$")
POSITIONS = re.compile(r"^(\d+) positions \(")
PARKPOS = re.compile(r"^\s*num_parkpos\s*: (\d+)$")


class Fatal(Exception):
    """A failed check after which the run cannot go on."""


def read_text(path):
    try:
        with open(path, "rb") as f:
            return f.read().decode("utf-8", "replace")
    except OSError:
        return ""


def lines_of(path):
    return [line.rstrip("\r") for line in read_text(path).split("\n")]


def xml_children(path):
    """The top-level elements of a file the program writes (several, without one root); None when
    it cannot be read."""
    text = re.sub(r"^\s*<\?xml[^>]*\?>", "", read_text(path))
    try:
        return ElementTree.fromstring("<file>" + text + "</file>")
    except ElementTree.ParseError:
        return None


def metres(a, b):
    lat1, lon1, lat2, lon2 = map(radians, (a[0], a[1], b[0], b[1]))
    h = sin((lat2 - lat1) / 2) ** 2 + cos(lat1) * cos(lat2) * sin((lon2 - lon1) / 2) ** 2
    return 2 * 6371008.8 * asin(min(1.0, sqrt(h)))


def heading_difference(a, b):
    d = fmod(abs(a - b), 360.0)
    return min(d, 360.0 - d)


LIME = (50, 205, 50)
RED = (255, 0, 0)
BLACK = (0, 0, 0)
LIGHT_BLUE = (153, 204, 255)


class Screen:
    """A screenshot of the whole X screen."""

    def __init__(self, ppm):
        m = re.match(rb"P6\s+(\d+)\s+(\d+)\s+255\s", ppm)
        if not m:
            raise ValueError("not a PPM of 8-bit colours")
        self.width, self.height = int(m.group(1)), int(m.group(2))
        self.ppm = ppm
        self.pixels = ppm[m.end():]
        if len(self.pixels) < self.width * self.height * 3:
            raise ValueError("a short PPM")

    @staticmethod
    def take(display):
        result = subprocess.run(["import", "-display", display, "-window", "root", "-depth", "8", "ppm:-"],
                                stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, timeout=30)
        try:
            return Screen(result.stdout) if result.returncode == 0 else None
        except ValueError:
            return None

    def at(self, x, y):
        if not (0 <= x < self.width and 0 <= y < self.height):
            return None
        i = (y * self.width + x) * 3
        return tuple(self.pixels[i:i + 3])

    def run_of(self, x, y, dx, dy, colour, length):
        return all(self.at(x + k * dx, y + k * dy) == colour for k in range(length))


class Manifest:
    """world.json: what the sample world's generator meant."""

    def __init__(self, path):
        j = json.loads(read_text(path))
        self.user_stand = j["userStand"]
        self.stands = {s["name"]: s for s in j["stands"]}
        self.flights = {f["callsign"]: f for f in j["flights"]}
        self.aig_title = {r: a["title"] for a in j["aigRegcodes"] for r in a["registrations"]}
        self.liveries = {}
        for livery in j["liveries"]:
            self.liveries.setdefault((livery["airline"], livery["type"]), set()).add(livery["title"])
        self.titles = {livery["title"] for livery in j["liveries"]}

    def stand_position(self, name):
        s = self.stands[name]
        return (s["latitude"], s["longitude"])


class WindowsEndToEnd:
    def __init__(self, source, build, work):
        self.source = source
        self.build = build
        self.work = work
        self.prefix = os.path.join(work, "wineprefix")
        self.world = os.path.join(work, "world")
        self.app = os.path.join(self.world, "Tarnwick_P3D")
        self.wine_run = os.path.join(source, "tools", "wine-run.sh")
        self.failures = []
        self.stages = []
        self.stage_start = time.monotonic()
        self.xvfb = None
        self.display = None
        self.rtpeer = None
        self.program = None
        self.program_start = None
        self.state = None
        self.seen = {}  # atcId -> every pose seen
        self.first_live = None  # (seconds after the start, callsign)

    # ---- Reporting

    def check(self, condition, text):
        if not condition:
            self.failures.append(text)
            print("FAILED: " + text, flush=True)
        return condition

    def require(self, condition, text):
        if not condition:
            raise Fatal(text)

    def stage(self, name):
        now = time.monotonic()
        self.stages.append((name, now - self.stage_start))
        self.stage_start = now
        print("[{:7.1f} s] {}".format(sum(t for _, t in self.stages), name), flush=True)

    # ---- Wine, paths and processes

    def windows_path(self, path):
        """The path as the Windows program sees it: drive Z: is the Unix root in a wine prefix."""
        return "Z:" + os.path.abspath(path).replace("/", "\\")

    def wine_environment(self, extra=None):
        env = dict(os.environ)
        for name in ("TARNWICK_REGISTRY", "TARNWICK_APPDATA", "TARNWICK_COMMON_DATA", "TARNWICK_DOWNLOAD_BASE",
                     "TARNWICK_SIM_SCENARIO"):
            env.pop(name, None)
        if self.display:
            env["TARNWICK_WINE_DISPLAY"] = self.display
        env.update(extra or {})
        return env

    def wine(self, args, cwd=None, env=None, out=None, timeout=120):
        """Runs a program under wine in the test's prefix to its end; its exit status."""
        with open(out or os.devnull, "wb") as sink:
            return subprocess.run([self.wine_run, self.prefix] + args, cwd=cwd, env=env or self.wine_environment(),
                                  stdout=sink, stderr=subprocess.STDOUT, timeout=timeout).returncode

    def start_wine(self, args, cwd, env, out):
        with open(out, "wb") as sink:
            return subprocess.Popen([self.wine_run, self.prefix] + args, cwd=cwd, env=env, stdout=sink,
                                    stderr=subprocess.STDOUT)

    def start_xvfb(self):
        """Xvfb on a display number it picks itself (-displayfd)."""
        read_end, write_end = os.pipe()
        self.xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1600x900x24", "-nolisten",
                                      "tcp", "-noreset"], pass_fds=(write_end,), stdout=subprocess.DEVNULL,
                                     stderr=subprocess.DEVNULL)
        os.close(write_end)
        number = b""
        deadline = time.monotonic() + 15
        while time.monotonic() < deadline and not number.endswith(b"\n"):
            if not select.select([read_end], [], [], max(0.0, deadline - time.monotonic()))[0]:
                break
            chunk = os.read(read_end, 16)
            if not chunk:
                break
            number += chunk
        os.close(read_end)
        self.require(number.strip().isdigit(), "Xvfb reported no display within 15 s")
        self.display = ":" + number.strip().decode()

    @staticmethod
    def end_process(process, first_signal, grace):
        if process is None or process.poll() is not None:
            return
        process.send_signal(first_signal)
        try:
            process.wait(grace)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait(10)

    def stop_everything(self):
        self.end_process(self.program, signal.SIGKILL, 10)
        self.end_process(self.rtpeer, signal.SIGINT, 10)
        if os.path.isdir(self.prefix):
            subprocess.run([self.wine_run, self.prefix, "--stop"], timeout=60)
        self.end_process(self.xvfb, signal.SIGTERM, 10)

    # ---- The emulator's state file and the program's log

    def observe(self):
        text = read_text(os.path.join(self.world, "state.json"))
        if not text:
            return
        try:
            state = json.loads(text)
        except ValueError:
            return  # being written
        self.state = state
        for o in state["objects"]:
            self.seen.setdefault(o["atcId"], []).append(o)
        if self.first_live is None:
            statics = self.statics()
            live = [o["atcId"] for o in state["objects"]
                    if o["atcId"] in self.manifest.flights and o["atcId"] not in statics]
            if live:
                self.first_live = (time.monotonic() - self.program_start, live[0])

    def objects(self):
        return self.state["objects"] if self.state else []

    def log(self):
        return lines_of(os.path.join(self.app, "Log.txt"))

    def log_has(self, text):
        return any(text in line for line in self.log())

    def matches(self, pattern, lines=None):
        return [m for m in (pattern.search(line) for line in (lines if lines is not None else self.log())) if m]

    def statics(self):
        return {m.group(2) for m in self.matches(STATIC_PARKED)}

    def is_live(self, atc_id):
        return atc_id in self.manifest.flights and atc_id not in self.statics()

    def learned_options(self):
        """stand -> callsigns of the learned file."""
        root = xml_children(os.path.join(self.app, *LEARNED_FILE.split("\\")))
        if root is None:
            return None
        return {(s.get("id"), o.get("cs")) for s in root.iter("parkpos") for o in s.iter("opt")}

    def wait_for(self, condition, timeout, what):
        deadline = time.monotonic() + timeout
        while True:
            self.observe()
            if condition():
                return True
            if time.monotonic() > deadline:
                self.failures.append(what + " (not within {} s)".format(timeout))
                print("FAILED: " + self.failures[-1], flush=True)
                return False
            if self.program is not None and self.program.poll() is not None:
                raise Fatal("the program ended by itself ({}) while waiting: {}".format(self.program.returncode, what))
            time.sleep(0.25)

    # ---- The window on the Xvfb

    def xdotool(self, args):
        result = subprocess.run(["xdotool"] + args, env=dict(os.environ, DISPLAY=self.display), stdout=subprocess.PIPE,
                                stderr=subprocess.DEVNULL, text=True, timeout=30)
        return result.stdout if result.returncode == 0 else None

    def window(self):
        """The program's window found by its title: its X window and where the whole window (wine
        draws its frame) is on the screen, (id, x, y, width, height); None while there is none."""
        found = self.xdotool(["search", "--onlyvisible", "--name", "^Tarnwick_P3D$"])
        ids = found.split() if found else []
        if len(ids) != 1:
            return None
        geometry = self.xdotool(["getwindowgeometry", "--shell", ids[0]]) or ""
        values = dict(line.split("=", 1) for line in geometry.split() if "=" in line)
        try:
            return (ids[0], int(values["X"]), int(values["Y"]), int(values["WIDTH"]), int(values["HEIGHT"]))
        except (KeyError, ValueError):
            return None

    @staticmethod
    def client_origin(screen, frame):
        """The top left corner of the client area on the screen: the first row of the window that
        holds 200 black pixels in a row (the header band's top row, above its texts), where they start."""
        _, x, y, width, height = frame
        for row in range(y, y + height):
            left = next((column for column in range(x, x + width - 200) if screen.run_of(column, row, 1, 0, BLACK, 200)),
                        None)
            if left is not None:
                return (left, row)
        return None

    @staticmethod
    def close_box(screen, frame, origin):
        """The middle of the caption's rightmost button (the close box): on the caption's middle row,
        the last run of at least 8 pixels that are not of the caption's own colour."""
        _, x, y, width, _ = frame
        row = (y + origin[1]) // 2
        colours = [screen.at(column, row) for column in range(x, x + width)]
        caption = max(set(colours), key=colours.count)
        runs, start = [], None
        for i, colour in enumerate(colours + [caption]):
            if colour != caption and start is None:
                start = i
            elif colour == caption and start is not None:
                runs.append((start, i))
                start = None
        buttons = [r for r in runs if r[1] - r[0] >= 8]
        return (x + (buttons[-1][0] + buttons[-1][1]) // 2, row) if buttons else None

    # Pixels of the client area: (x, y, colour, what it shows).
    WINDOW_PIXELS = [
        (800, 462, LIME, "the status band with an info text"),
        (411, 45, LIME, "the Sim lamp: the simulator connected and a flight running"),
        (439, 45, LIME, "the RT lamp: RealTraffic's traffic received"),
        (425, 100, BLACK, "the line between the two lamps"),
        (800, 250, LIGHT_BLUE, "the control band"),
        (800, 420, BLACK, "the park airport band"),
    ]

    def expect_window(self):
        """The window as the screen shows it; its frame, client origin and screenshot."""
        found = []
        if not self.wait_for(lambda: found.append(self.window()) or found[-1] is not None, 60,
                             "the window Tarnwick_P3D on " + self.display):
            return None
        frame = found[-1]
        shot = []

        def painted():
            screen = Screen.take(self.display)
            origin = self.client_origin(screen, frame) if screen else None
            if origin is None:
                return False
            shot[:] = [screen, origin]
            return all(screen.at(origin[0] + px, origin[1] + py) == colour for px, py, colour, _ in self.WINDOW_PIXELS)

        self.wait_for(painted, 30, "the window painted as the run stands")
        if not self.check(shot, "the client area's black header band inside the window"):
            return None
        screen, origin = shot
        with open(os.path.join(self.work, "window.ppm"), "wb") as f:
            f.write(screen.ppm)
        if os.environ.get("TARNWICK_XVFB_SHOT"):
            shutil.copy(os.path.join(self.work, "window.ppm"), os.environ["TARNWICK_XVFB_SHOT"])
        self.check(frame[1] < origin[0] < frame[1] + 20 and frame[2] < origin[1] < frame[2] + 60,
                   "the client area {} lies below the caption of the window at {}".format(origin, frame[1:3]))
        for px, py, colour, what in self.WINDOW_PIXELS:
            seen = screen.at(origin[0] + px, origin[1] + py)
            self.check(seen == colour, "{} at ({}, {}): {} is not {}".format(what, px, py, seen, colour))
        self.stage("window Tarnwick_P3D shown, client area at {}".format(origin))
        return frame, screen, origin

    # ---- The run

    def prepare(self):
        shutil.rmtree(self.work, ignore_errors=True)
        os.makedirs(self.work)
        self.start_xvfb()
        self.stage("Xvfb on " + self.display)
        # The prefix shows its windows on the Xvfb. Without a window manager wine draws the frames
        # itself, caption and close box included, when its windows are not managed.
        subprocess.run([self.wine_run, self.prefix, "--init"], env=self.wine_environment(), check=True, timeout=300)
        self.require(os.path.realpath(os.path.join(self.prefix, "dosdevices", "z:")) == "/",
                     "drive Z: of the wine prefix is the Unix root")
        self.require(self.wine(["reg", "add", "HKCU\\Software\\Wine\\X11 Driver", "/v", "Managed", "/d", "N",
                                "/f"]) == 0, "wine's windows unmanaged")
        self.stage("wine prefix made")

        # The sample world, made by the Windows build of its generator: its files name Windows paths.
        sampleworld = os.path.join(self.build, "tools", "sampleworld", "sampleworld.exe")
        status = self.wine([sampleworld, "--out", self.windows_path(self.world), "--compact", "--minutes", "5",
                            "--liveries", "400", "--registrations", "2000", "--seed", "7"],
                           out=os.path.join(self.work, "sampleworld.txt"))
        self.require(status == 0, "sampleworld.exe ended with {}: {}".format(
            status, read_text(os.path.join(self.work, "sampleworld.txt"))))
        self.manifest = Manifest(os.path.join(self.world, "world.json"))
        self.require(len(self.manifest.titles) == 400, "the world's 400 liveries")
        self.environment = {}
        for line in lines_of(os.path.join(self.world, "env.sh")):
            m = re.match(r"^export (\w+)='(.*)'$", line)
            if m:
                self.environment[m.group(1)] = m.group(2)
        self.require(len(self.environment) == 5, "env.sh names the world's five variables")
        scenario_file = os.path.join(self.world, "scenario.json")
        scenario = json.loads(read_text(scenario_file))
        scenario["stateFile"] = self.windows_path(os.path.join(self.world, "state.json"))
        with open(scenario_file, "w") as f:
            json.dump(scenario, f, indent=2)
        self.stage("sample world made by sampleworld.exe")

        # The release zip, unpacked as a user does, with the simulator's client library beside the
        # program and what earlier runs learned of the airport.
        dist = os.path.join(self.work, "dist")
        subprocess.run(["bash", os.path.join(self.source, "tools", "package-windows.sh"), "--from", self.build, "--out",
                        dist], check=True, timeout=300)
        zips = [f for f in os.listdir(dist) if f.endswith("-win64.zip")]
        self.require(len(zips) == 1, "one zip in " + dist)
        with zipfile.ZipFile(os.path.join(dist, zips[0])) as z:
            z.extractall(self.world)
        self.require(os.path.isfile(os.path.join(self.app, "tarnwick_p3d.exe")), "the zip holds Tarnwick_P3D\\tarnwick_p3d.exe")
        shutil.copy(os.path.join(self.build, "tools", "simconnect_emulator", "SimConnect.dll"), self.app)
        shutil.copytree(os.path.join(self.world, "program", "airports"), os.path.join(self.app, "airports"))
        self.learned_before = self.learned_options()
        self.require(self.learned_before, "the world's learned file")
        self.stage("release zip built and unpacked")

        # The simulator's install folder, where Prepar3D's installer writes it.
        setup_path = self.windows_path(os.path.join(self.world, "Prepar3D v5")) + "\\"
        self.setup_path = setup_path
        key = "HKEY_LOCAL_MACHINE\\SOFTWARE\\Lockheed Martin\\Prepar3D v5"
        status = self.wine(["reg", "add", key, "/v", "SetupPath", "/t", "REG_SZ", "/d", setup_path, "/f"])
        self.require(status == 0, "reg add ended with {}".format(status))
        query = os.path.join(self.work, "reg_query.txt")
        self.wine(["reg", "query", key, "/v", "SetupPath"], out=query)
        self.require(re.search(r"SetupPath\s+REG_SZ\s+" + re.escape(setup_path) + r"\r?$", read_text(query), re.M),
                     "the registry holds SetupPath " + setup_path + ": " + read_text(query))
        self.stage("registry written")

    def start(self):
        self.rtpeer = self.start_wine(
            [os.path.join(self.build, "tools", "rtpeer", "rtpeer.exe"), "--recording",
             self.windows_path(os.path.join(self.world, "feed.txt")), "--retime", "--loop", "--speed", "2", "--psx-port",
             str(PSX_PORT), "--after-version", "--reconnect", "--log",
             self.windows_path(os.path.join(self.work, "rtpeer.log"))],
            self.work, self.wine_environment(), os.path.join(self.work, "rtpeer_out.txt"))
        env = self.wine_environment({name: self.environment[name] for name in (
            "TARNWICK_APPDATA", "TARNWICK_COMMON_DATA", "TARNWICK_DOWNLOAD_BASE", "TARNWICK_SIM_SCENARIO")})
        self.program_start = time.monotonic()
        self.program = self.start_wine(["tarnwick_p3d.exe"], self.app, env, os.path.join(self.work, "program_out.txt"))

    def expect_scans(self):
        m = self.manifest
        self.wait_for(lambda: self.matches(POSITIONS), 120,
                      "RealTraffic connects, the park airport is found and its statics calculated")
        lines = self.log()
        has = lambda text: any(text in line for line in lines)
        self.check(not has("Program Version file not found?"), "the version file was read")
        # The simulator found through the registry, the program in the zip's folder.
        for text in ("P3Dv5detected", "SIM_INSTALL_PATH=" + self.setup_path,
                     "PROGRAM_INSTALL_PATH=" + self.windows_path(self.app)):
            self.check(text in lines, "Log.txt: the line " + text)
        for text in ("2000 dbase records read", "liveries scan automatic starts",
                     "400 liveries found in " + self.windows_path(os.path.join(self.world, "AI Traffic", "Aircraft")),
                     "400 liveries in output\\LiveriesScanned.xml", "SCAN_LIVERIES=false",
                     "airports scan automatic starts",
                     "found:" + self.windows_path(os.path.join(self.world, "Scenery", "EDDM")),
                     "Airports scan successful", "The park airport is EDDM (MUC)",
                     "Read from learned airport file: \"" + LEARNED_FILE + "\"",
                     "Airport file read from \"airports\\my_thirdparty\\EDDM.xml\" for Munich Airport"):
            self.check(has(text), "Log.txt: " + text)
        parkpos = self.matches(PARKPOS, lines)
        self.check([p.group(1) for p in parkpos] == ["48"], "num_parkpos 48 once: {}".format(
            [p.group(1) for p in parkpos]))
        scanned = xml_children(os.path.join(self.app, "output", "LiveriesScanned.xml"))
        titles = {livery.get("title") for livery in scanned.iter("liv")} if scanned is not None else None
        self.check(titles == m.titles, "the saved livery list holds the world's liveries")
        self.stage("scans and park airport")

    def expect_statics(self):
        chosen = []

        def all_parked():
            positions = self.matches(POSITIONS)
            if not positions:
                return False
            chosen[:] = [int(positions[-1].group(1))]
            parked = self.statics()
            return len(self.matches(STATIC_PARKED)) == chosen[0] and \
                sum(1 for o in self.objects() if o["atcId"] in parked) == chosen[0]

        if not self.wait_for(all_parked, 120, "the chosen statics are in the simulator"):
            return
        self.check(chosen[0] >= 5, "at least 5 statics chosen: {}".format(chosen[0]))
        matched = {g.group(1): g.group(2) for g in self.matches(MATCHED)}
        objects = {o["atcId"]: o for o in self.objects()}
        taken = set()
        for g in self.matches(STATIC_PARKED):
            stand, callsign = g.group(1), g.group(2)
            where = "static {} at {}".format(callsign, stand)
            if not self.check(stand in self.manifest.stands, where + ": a stand of the airport"):
                continue
            self.check(stand != self.manifest.user_stand, where + ": never on the user's stand")
            self.check(stand not in taken, where + ": one static per stand")
            taken.add(stand)
            o = objects.get(callsign)
            if not self.check(o is not None, where + ": in the simulator"):
                continue
            s = self.manifest.stands[stand]
            self.check(metres((o["latitude"], o["longitude"]), self.manifest.stand_position(stand)) < 1.0,
                       where + ": on the stand")
            self.check(heading_difference(o["heading"], s["heading"]) < 1.0, where + ": the stand's heading")
            self.check(o["onGround"], where + ": on the ground")
            self.check(matched.get(callsign) == o["title"], where + ": the livery the log names ({} / {})".format(
                matched.get(callsign), o["title"]))
        self.stage("{} statics parked".format(chosen[0]))

    def expect_live(self):
        self.wait_for(lambda: self.first_live is not None, max(0.0, FIRST_LIVE_LIMIT_S + 60 -
                                                               (time.monotonic() - self.program_start)),
                      "a live aircraft in the simulator")
        if self.first_live is None:
            return
        seconds, callsign = self.first_live
        print("first live aircraft in the state file {:.1f} s after the start: {}".format(seconds, callsign),
              flush=True)
        self.check(seconds <= FIRST_LIVE_LIMIT_S, "the first live aircraft within {:.0f} s of the start: {:.1f} s".format(
            FIRST_LIVE_LIMIT_S, seconds))
        self.stage("first live aircraft")

        # Departures first seen at their stands park there, their objects on the stand.
        def parked_departure():
            for g in self.matches(LIVE_PARKS):
                f = self.manifest.flights.get(g.group(2))
                if f and f["kind"] == "departure" and g.group(1) == f["stand"] and any(
                        metres((o["latitude"], o["longitude"]), self.manifest.stand_position(f["stand"])) < 1.0
                        for o in self.seen.get(f["callsign"], [])):
                    return True
            return False

        self.wait_for(parked_departure, 60, "a departure parks at its stand and is seen on it")
        for g in self.matches(LIVE_PARKS):
            f = self.manifest.flights.get(g.group(2))
            if self.check(f is not None, g.group(2) + " parks: a flight of the feed"):
                self.check(f["kind"] == "departure" and g.group(1) == f["stand"],
                           "{} parks at {}: a departure of the feed at its stand {}".format(
                               f["callsign"], g.group(1), f["stand"]))

        # Every live aircraft carries the livery its registration or airline and type call for,
        # the one the log names.
        self.wait_for(lambda: sum(1 for c in self.seen if self.is_live(c)) >= 3, 60, "three live aircraft seen")
        matched = {g.group(1): g.group(2) for g in self.matches(MATCHED)}
        for callsign, poses in self.seen.items():
            if not self.is_live(callsign):
                continue
            f = self.manifest.flights[callsign]
            title = poses[-1]["title"]
            self.check(matched.get(callsign) == title, "{}: the log names its livery {} ({})".format(
                callsign, title, matched.get(callsign)))
            if f["registration"] in self.manifest.aig_title:
                self.check(title == self.manifest.aig_title[f["registration"]],
                           callsign + ": the livery AIG-regcodes gives its registration")
            else:
                registered = bool(f["registeredType"])
                key = (f["registeredAirline"], f["registeredType"]) if registered else (f["airline"], f["type"])
                options = self.manifest.liveries.get(key, set())
                if options or not registered:
                    self.check(title in options, "{}: {} is a livery of {} {}".format(callsign, title, *key))
        self.stage("live aircraft matched, departures parked")

    def expect_arrival(self):
        """The feed's first arrival with a registration lands and parks at the stand the stand
        choice gives it."""
        arrivals = [f for f in self.manifest.flights.values() if f["kind"] == "arrival" and f["registration"]]
        self.require(arrivals, "an arrival with a registration in the feed")
        arrival = min(arrivals, key=lambda f: f["start"])
        self.require(arrival["registration"] in self.manifest.aig_title, "the first arrival's registration has a livery")
        self.require(not any(c == arrival["callsign"] for _, c in self.learned_before),
                     "nothing learned of the arrival before the start")
        pattern = re.compile(r"^(\S+)\s*: " + re.escape(arrival["callsign"]) + r"\s+arrived at stand")
        if not self.wait_for(lambda: self.matches(pattern), 240, arrival["callsign"] + " arrives at a stand"):
            return None
        stand = self.matches(pattern)[0].group(1)
        self.check(stand == arrival["stand"], "{} arrives at {}, the stand next to where the feed ends: {}".format(
            arrival["callsign"], arrival["stand"], stand))
        if stand in self.manifest.stands:
            s = self.manifest.stands[stand]
            self.wait_for(lambda: any(
                o["atcId"] == arrival["callsign"] and o["onGround"] and
                metres((o["latitude"], o["longitude"]), self.manifest.stand_position(stand)) < 1.0 and
                heading_difference(o["heading"], s["heading"]) < 1.0 for o in self.objects()), 30,
                "the arrival's object stands on " + stand)
        self.check(any(not o["onGround"] for o in self.seen.get(arrival["callsign"], [])),
                   arrival["callsign"] + " was seen in the air first")
        self.stage("{} arrived at {}".format(arrival["callsign"], stand))
        return (stand, arrival["callsign"])

    def close(self, learned_stand):
        shown = self.expect_window()
        self.require(shown, "the window to close")
        frame, screen, origin = shown
        box = self.close_box(screen, frame, origin)
        self.require(box, "the close box in the window's caption")
        # The close box clicked as a user does.
        self.require(self.xdotool(["mousemove", str(box[0]), str(box[1]), "click", "1"]) is not None,
                     "xdotool clicks at {}".format(box))
        try:
            status = self.program.wait(90)
        except subprocess.TimeoutExpired:
            status = None
        self.observe()
        self.check(self.window() is None, "the window is gone")
        self.check(status == 0, "exit status 0 after the close: {}".format(status))
        self.require(self.state is not None, "a state file")
        self.check(not self.state["objects"], "no objects left in the simulator: {}".format(
            [o["atcId"] for o in self.state["objects"]]))
        closes = self.state.get("closes", [])
        if self.check(closes, "the program closed its connection"):
            self.check(not closes[-1]["owned"], "the program removed its objects itself before it closed: {}".format(
                closes[-1]["owned"]))
        self.check(self.log_has("User closed Tarnwick_P3D"), "Log.txt: User closed Tarnwick_P3D")
        for name, value in (("MAIN_WINDOW_X", frame[1]), ("MAIN_WINDOW_Y", frame[2])):
            self.check(self.log_has("{}={}".format(name, value)), "the window's position saved: {}={}".format(name, value))
        saved = re.compile(r'"' + re.escape(LEARNED_FILE) + r'" saved with (\d+) update')
        updates = [int(m.group(1)) for m in self.matches(saved)]
        self.check(updates and updates[-1] >= 1, "Log.txt: the learned file saved with updates: {}".format(updates))
        learned = self.learned_options()
        self.check(learned is not None and learned >= self.learned_before, "nothing learned before is lost")
        if learned_stand:
            self.check(learned is not None and learned_stand in learned,
                       "the learned file holds {1} at {0}".format(*learned_stand))
        self.stage("closed")

    def run(self):
        started = time.monotonic()
        try:
            self.prepare()
            self.start()
            self.expect_scans()
            self.expect_statics()
            self.expect_live()
            learned_stand = self.expect_arrival()
            self.close(learned_stand)
        except Fatal as e:
            self.failures.append(str(e))
            print("FAILED: " + str(e), flush=True)
        except subprocess.SubprocessError as e:
            self.failures.append("a step failed: {}".format(e))
            print("FAILED: " + self.failures[-1], flush=True)
        finally:
            self.stop_everything()
        print("Stage times (s):")
        for name, seconds in self.stages:
            print("  {:<40} {:6.1f}".format(name, seconds))
        print("  {:<40} {:6.1f}".format("total", time.monotonic() - started))
        if self.first_live:
            print("first live aircraft: {:.1f} s after the program's start".format(self.first_live[0]))
        if self.failures:
            print("{} check(s) failed; the files are kept in {}".format(len(self.failures), self.work))
            tail = self.log()[-40:]
            print("--- the end of Log.txt:\n" + "\n".join(tail))
            print("--- the program's output:\n" + read_text(os.path.join(self.work, "program_out.txt"))[-4000:])
            return 1
        subprocess.run([self.wine_run, self.prefix, "--remove"], timeout=120)
        shutil.rmtree(self.work, ignore_errors=True)
        print("passed")
        return 0


def on_terminate(signum, _frame):
    raise Fatal("ended by signal {}".format(signum))


def main():
    # A stop from outside (ctest's time limit) still ends what the run started.
    signal.signal(signal.SIGTERM, on_terminate)
    parser = argparse.ArgumentParser()
    parser.add_argument("--source", required=True)
    parser.add_argument("--build", required=True)
    parser.add_argument("--work")
    a = parser.parse_args()
    source = os.path.abspath(a.source)
    build = os.path.abspath(a.build)
    work = os.path.abspath(a.work or os.path.join(build, "tests", "work", "app.windows_end_to_end_test"))
    return WindowsEndToEnd(source, build, work).run()


if __name__ == "__main__":
    sys.exit(main())
