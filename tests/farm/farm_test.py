"""shadelift-farm on a cluster of two workers on this machine: the joined ranges
are the frames, timestamps and audio of one run of the command, also of a clip
cut by an edit list or with equal times, of MPEG-TS, of a capture cut between
key frames and of a moving face that the effect retouches, and when a worker
dies in the middle of a range; nothing listens beyond loopback; Ctrl-C, kill or
a hang-up, also while the cluster starts, leaves nothing behind; two farms on
one output leave one result; an output folder it cannot write, a scheduler it
cannot reach or one without workers is told in a line."""

import glob
import importlib.machinery
import importlib.util
import ipaddress
import json
import os
import shutil
import select
import signal
import socket
import stat
import subprocess
import sys
import tempfile
import time
import unittest
from unittest import mock

# The farm is loaded from the deploy folder as a module: no bytecode cache beside it.
sys.dont_write_bytecode = True
DEPLOY = sys.argv.pop(1)
FARM, COMMAND = os.path.join(DEPLOY, "shadelift-farm"), os.path.join(DEPLOY, "shadelift")


def farm_module():
    loader = importlib.machinery.SourceFileLoader("shadelift_farm", FARM)
    module = importlib.util.module_from_spec(importlib.util.spec_from_loader(loader.name, loader))
    loader.exec_module(module)
    return module


def processor_list(text):
    """The processors of a list as /proc/PID/status gives it ("0-3,6")."""
    processors = set()
    for part in text.split(","):
        low, _, high = part.partition("-")
        processors.update(range(int(low), int(high or low) + 1))
    return processors


def run(arguments, env):
    return subprocess.run(arguments, capture_output=True, text=True, env=env, stdin=subprocess.DEVNULL)


def frame_sums(path):
    """Each video frame's checksum with its timestamp as stored and its duration."""
    out = subprocess.run(["ffmpeg", "-v", "error", "-copyts", "-i", path, "-map", "0:v", "-f", "framemd5", "-"],
                         capture_output=True, text=True, check=True).stdout
    return [line for line in out.splitlines() if not line.startswith("#")]


def video_times(path):
    """Each video packet's timestamp in seconds, exactly as stored."""
    return subprocess.run(["ffprobe", "-v", "error", "-select_streams", "v", "-show_entries", "packet=pts_time",
                           "-of", "csv=p=0", path], capture_output=True, text=True, check=True).stdout


def descendants(pid):
    """The processes that pid started, and theirs, running now."""
    children = {}
    for entry in filter(str.isdigit, os.listdir("/proc")):
        try:
            with open(f"/proc/{entry}/stat") as status:
                children.setdefault(int(status.read().rpartition(")")[2].split()[1]), []).append(int(entry))
        except OSError:  # gone meanwhile
            continue
    found, parents = set(), [pid]
    while parents:
        for child in children.get(parents.pop(), []):
            found.add(child)
            parents.append(child)
    return found


def running(pids):
    """Those of pids that still run (a zombie has stopped)."""
    alive = set()
    for pid in pids:
        try:
            with open(f"/proc/{pid}/stat") as status:
                if status.read().rpartition(")")[2].split()[0] != "Z":
                    alive.add(pid)
        except OSError:
            continue
    return alive


def wait_for(condition, seconds=60):
    """Whether condition came true within seconds."""
    deadline = time.monotonic() + seconds
    while not condition():
        if time.monotonic() > deadline:
            return False
        time.sleep(0.01)
    return True


def read_line(stream, seconds=60):
    """The next line of a process's stream, or "" when none comes within seconds."""
    return stream.readline() if select.select([stream], [], [], seconds)[0] else ""


def listening_addresses(pid):
    """The local addresses of the TCP sockets that a process and its descendants listen on."""
    inodes = set()
    for pid in {pid} | descendants(pid):
        try:
            for descriptor in os.listdir(f"/proc/{pid}/fd"):
                target = os.readlink(f"/proc/{pid}/fd/{descriptor}")
                if target.startswith("socket:["):
                    inodes.add(target[8:-1])
        except OSError:  # gone meanwhile
            continue
    addresses = []
    for table in ("/proc/net/tcp", "/proc/net/tcp6"):
        with open(table) as rows:
            for row in list(rows)[1:]:
                fields = row.split()
                if fields[3] == "0A" and fields[9] in inodes:  # LISTEN
                    address = bytes.fromhex(fields[1].partition(":")[0])
                    # Stored as 32-bit words in the machine's byte order.
                    words = [address[i:i + 4][::-1] for i in range(0, len(address), 4)]
                    addresses.append(ipaddress.ip_address(b"".join(words)))
    return addresses


def audio_packets(path):
    return subprocess.run(["ffprobe", "-v", "error", "-select_streams", "a", "-show_entries", "packet=pts,size",
                           "-of", "csv=p=0", path], capture_output=True, text=True, check=True).stdout


class FarmTest(unittest.TestCase):
    def setUp(self):
        os.makedirs(os.environ["TEMP"], exist_ok=True)
        self.folder = tempfile.mkdtemp(prefix="farm-", dir=os.environ["TEMP"])
        self.temporary = os.path.join(self.folder, "temp")
        os.mkdir(self.temporary)
        self.env = dict(os.environ, TEMP=self.temporary, XDG_CONFIG_HOME=os.path.join(self.folder, "config"))
        os.chdir(self.folder)

    def farm(self, *arguments):
        self.before_farm = set(os.listdir("."))
        return run([FARM, *arguments], self.env)

    def command_through(self, script):
        """A command for the farm that runs script before the command."""
        with open("command.sh", "w") as file:
            file.write(f'#!/bin/sh\n{script}\nexec {COMMAND} "$@"\n')
        os.chmod("command.sh", 0o755)
        return os.path.abspath("command.sh")

    def farm_through(self, script, range_frames):
        """Two workers over clip.mkv in ranges of range_frames, each range's command run by script first."""
        return self.farm("clip.mkv", "farm.mkv", "--workers", "2", "--range-frames", str(range_frames), "--command",
                         self.command_through(script), "--", "--codec", "ffv1")

    def assertOnlyLogsAreLeft(self):
        """The commands' logs: shadelift.log, and one more for each range that ran beside another."""
        logs = os.listdir(self.temporary)
        self.assertEqual(set(logs), {"shadelift.log"} | {f"shadelift-{n}.log" for n in range(2, len(logs) + 1)})

    def make_clip(self, seconds):
        """clip.mkv, with sound, every frame unlike the others, and whole.mkv, one run of the command over it."""
        subprocess.run(["ffmpeg", "-v", "error", "-f", "lavfi", "-i", f"testsrc=size=48x32:rate=25:duration={seconds}",
                        "-f", "lavfi", "-i", f"sine=frequency=440:duration={seconds}", "-pix_fmt", "yuv420p",
                        "-shortest", "clip.mkv"], check=True)
        whole = run([COMMAND, "clip.mkv", "whole.mkv", "--codec", "ffv1", "--quiet"], self.env)
        self.assertEqual(whole.returncode, 0, whole.stderr)

    def tearDown(self):
        os.chdir("/")
        shutil.rmtree(self.folder)

    def assertJoinedIsWhole(self, farmed, whole="whole.mkv", frames=50, audio="clip.mkv"):
        """audio: a file in the output's container with the clip's audio as it is stored."""
        self.assertEqual(farmed.returncode, 0, farmed.stderr)
        self.assertEqual(len(frame_sums(whole)), frames)
        self.assertEqual(frame_sums("farm.mkv"), frame_sums(whole))
        self.assertEqual(video_times("farm.mkv"), video_times(whole))
        self.assertEqual(audio_packets("farm.mkv"), audio_packets(audio))
        self.assertNotEqual(audio_packets(audio), "")
        # Nothing of the ranges or the cluster is left behind.
        self.assertEqual(set(os.listdir(".")) - {"killed"}, self.before_farm | {"farm.mkv"})
        self.assertOnlyLogsAreLeft()

    def test_two_workers_give_the_frames_of_one_run(self):
        self.make_clip(10)
        farmed = self.farm("clip.mkv", "farm.mkv", "--workers", "2", "--range-frames", "60", "--", "--codec", "ffv1")
        self.assertJoinedIsWhole(farmed, frames=250)
        self.assertEqual(len({line.split(",")[-1] for line in frame_sums("farm.mkv")}), 250)
        self.assertEqual(farmed.stderr.count("ranges, frames"), 5, farmed.stderr)

    def test_an_uneven_clip_whose_video_starts_late_joins_into_one_run(self):
        # Frames 0 to 4, then every third, every one unlike the others; the video 0.5 s after the sound.
        subprocess.run(["ffmpeg", "-v", "error", "-f", "lavfi", "-i", "sine=duration=2.5", "-f", "lavfi", "-i",
                        "testsrc=size=48x32:rate=25:duration=2", "-vf",
                        "select='lt(n\\,5)+not(mod(n\\,3))',setpts=PTS+0.5/TB", "-fps_mode", "vfr", "-g", "4",
                        "-pix_fmt", "yuv420p", "uneven.mp4"], check=True)
        whole = run([COMMAND, "uneven.mp4", "uneven-whole.mkv", "--codec", "ffv1", "--quiet"], self.env)
        self.assertEqual(whole.returncode, 0, whole.stderr)
        farmed = self.farm("uneven.mp4", "farm.mkv", "--workers", "2", "--range-frames", "6", "--", "--codec", "ffv1")
        # The one run copies the clip's audio as the farm does.
        self.assertJoinedIsWhole(farmed, "uneven-whole.mkv", 20, audio="uneven-whole.mkv")
        self.assertEqual(len({line.split(",")[-1] for line in frame_sums("farm.mkv")}), 20)
        self.assertNotEqual(video_times("farm.mkv").split()[0], "0.000000")

    def test_a_moving_face_joins_into_one_run(self):
        # The astronaut drifting (3, 2) px a frame with fresh noise in every frame: the effect finds her face and
        # retouches each frame as one run does, whichever range the frame falls in.
        import skimage
        portrait = os.path.join(skimage.data_dir, "astronaut.png")
        subprocess.run(["ffmpeg", "-v", "error", "-loop", "1", "-framerate", "25", "-i", portrait, "-f", "lavfi", "-i",
                        "sine=duration=1", "-vf", "scale=1024:1024,crop=480:320:'190+3*n':'80+2*n',noise=alls=4:allf=t",
                        "-t", "1", "-pix_fmt", "yuv420p", "clip.mkv"], check=True)
        whole = run([COMMAND, "clip.mkv", "whole.mkv", "--codec", "ffv1", "--quiet"], self.env)
        self.assertEqual(whole.returncode, 0, whole.stderr)
        untouched = run([COMMAND, "clip.mkv", "untouched.mkv", "--codec", "ffv1", "--quiet", "--no-audio",
                         "--frames", "0:1", "--sensitivity", "0"], self.env)
        self.assertEqual(untouched.returncode, 0, untouched.stderr)
        self.assertNotEqual(frame_sums("untouched.mkv")[0].split(",")[-1], frame_sums("whole.mkv")[0].split(",")[-1],
                            "the face is retouched")
        farmed = self.farm("clip.mkv", "farm.mkv", "--workers", "2", "--range-frames", "6", "--", "--codec", "ffv1")
        self.assertJoinedIsWhole(farmed, frames=25)

    def test_cut_clips_equal_times_and_transport_streams_join_into_one_run(self):
        # Cut by stream copy: an MP4 edit list drops the frames before 0.5 s. Frames 4 and 5 at the same time.
        subprocess.run(["ffmpeg", "-v", "error", "-f", "lavfi", "-i", "testsrc=size=48x32:rate=25:duration=2", "-f",
                        "lavfi", "-i", "sine=duration=2", "-g", "25", "-pix_fmt", "yuv420p", "uncut.mp4"], check=True)
        subprocess.run(["ffmpeg", "-v", "error", "-ss", "0.5", "-i", "uncut.mp4", "-c", "copy", "cut.mp4"], check=True)
        subprocess.run(["ffmpeg", "-v", "error", "-f", "lavfi", "-i", "testsrc=size=48x32:rate=25:duration=1", "-f",
                        "lavfi", "-i", "sine=duration=1", "-vf", "setpts='if(eq(N\\,5)\\,PTS-1\\,PTS)'",
                        "-fps_mode", "passthrough", "-g", "12", "-pix_fmt", "yuv420p", "equal.mkv"], check=True)
        # MPEG-TS as a camcorder writes it, where ffmpeg's seek lands by a search of the stored times, and a capture
        # of it cut between key frames, whose first packets cannot be decoded.
        subprocess.run(["ffmpeg", "-v", "error", "-f", "lavfi", "-i", "testsrc=size=48x32:rate=25:duration=4", "-f",
                        "lavfi", "-i", "sine=duration=4", "-g", "25", "-pix_fmt", "yuv420p", "-c:a", "aac", "-f",
                        "mpegts", "cam.mts"], check=True)
        with open("cam.mts", "rb") as whole, open("cut.ts", "wb") as cut:
            stream = whole.read()
            cut.write(stream[len(stream) // 188 * 37 // 100 * 188:])
        # Ranges of 5: the second starts on the second of the equal times. Ranges of 15 start between key frames,
        # and the last ends on the last frame.
        for clip, frames, range_frames in [("cut.mp4", 37, 5), ("equal.mkv", 25, 5), ("cam.mts", 100, 15),
                                           ("cut.ts", 50, 15)]:
            with self.subTest(clip=clip):
                whole = run([COMMAND, clip, "whole.mkv", "--codec", "ffv1", "--quiet", "--overwrite"], self.env)
                self.assertEqual(whole.returncode, 0, whole.stderr)
                farmed = self.farm(clip, "farm.mkv", "--workers", "2", "--range-frames", str(range_frames),
                                   "--overwrite", "--", "--codec", "ffv1")
                self.assertJoinedIsWhole(farmed, frames=frames, audio="whole.mkv")
                self.assertEqual(len({line.split(",")[-1] for line in frame_sums("farm.mkv")}), frames)

    def test_a_range_whose_worker_dies_is_rendered_again(self):
        self.make_clip(2)
        # The first time frames 12 to 23 start, their worker is killed.
        farmed = self.farm_through('case "$*" in *"--frames 12:12"*) [ -e killed ] || { touch killed; kill -9 $PPID; '
                                   'sleep 30; };; esac', range_frames=12)
        self.assertTrue(os.path.exists("killed"))
        self.assertJoinedIsWhole(farmed)

    def test_each_worker_renders_on_its_own_processors_in_the_farms_environment(self):
        if len(os.sched_getaffinity(0)) < 2:
            self.skipTest("needs two processors")
        self.make_clip(2)
        # Each range's command: its worker, the processors it may run on, and the allocator setting that Dask's
        # nanny gives its workers.
        farmed = self.farm_through('echo "$PPID $(grep Cpus_allowed_list /proc/self/status | cut -f2) '
                                   '${MALLOC_TRIM_THRESHOLD_-unset}" >> shares', range_frames=5)
        self.assertEqual(farmed.returncode, 0, farmed.stderr)
        with open("shares") as lines:
            by_worker = {}
            for line in lines:
                worker, processors, trim_threshold = line.split()
                self.assertEqual(trim_threshold, "unset")
                by_worker.setdefault(worker, set()).add(frozenset(processor_list(processors)))
        # Two workers, each on the same processors for all its ranges, none of them the other's.
        self.assertEqual(len(by_worker), 2, by_worker)
        self.assertEqual([len(shares) for shares in by_worker.values()], [1, 1], by_worker)
        first, second = (next(iter(shares)) for shares in by_worker.values())
        self.assertFalse(first & second, by_worker)
        self.assertLessEqual(first | second, os.sched_getaffinity(0))

    def test_ctrl_c_kill_and_a_closed_terminal_leave_nothing_behind(self):
        self.make_clip(2)
        # Ctrl-C as a terminal sends it, to the whole group; kill, a batch system's cancel or a closed terminal's
        # hang-up to the farm alone; each once a range is done. Exit statuses as the command's.
        for signal_number, to_group, status in [(signal.SIGINT, True, 130), (signal.SIGTERM, False, 143),
                                                (signal.SIGHUP, False, 129)]:
            with self.subTest(signal=signal_number.name):
                farm = subprocess.Popen([FARM, "clip.mkv", "farm.mkv", "--workers", "2", "--range-frames", "5", "--",
                                         "--codec", "ffv1"], stdin=subprocess.DEVNULL, stderr=subprocess.PIPE,
                                        text=True, env=self.env, start_new_session=True)
                self.assertIn("1/10 ranges", farm.stderr.readline())
                if to_group:
                    os.killpg(farm.pid, signal_number)
                else:
                    os.kill(farm.pid, signal_number)
                farm.communicate(timeout=60)
                self.assertEqual(farm.returncode, status)
                self.assertEqual(set(os.listdir(".")), {"clip.mkv", "config", "temp", "whole.mkv"})
                self.assertOnlyLogsAreLeft()

    def test_nothing_listens_beyond_loopback(self):
        self.make_clip(2)
        # The first range waits while the test looks at the cluster's sockets.
        farm = subprocess.Popen([FARM, "clip.mkv", "farm.mkv", "--workers", "2", "--range-frames", "25",
                                 "--command", self.command_through('[ "${*#*--frames 0:}" = "$*" ] || '
                                                                   '{ touch ready; while [ ! -e go ]; do sleep 0.1; '
                                                                   'done; }'),
                                 "--", "--codec", "ffv1"], stdin=subprocess.DEVNULL, stderr=subprocess.PIPE,
                                text=True, env=self.env, start_new_session=True)
        try:
            for _ in range(600):
                if os.path.exists("ready") or farm.poll() is not None:
                    break
                time.sleep(0.1)
            self.assertTrue(os.path.exists("ready"), farm.stderr.read() if farm.poll() is not None else "")
            addresses = listening_addresses(farm.pid)
        finally:
            open("go", "w").close()
            farm.communicate(timeout=120)
        # The scheduler, its dashboard, and each worker's nanny, server and dashboard.
        self.assertGreaterEqual(len(addresses), 5, addresses)
        self.assertEqual([address for address in addresses if not address.is_loopback], [])
        self.assertEqual(farm.returncode, 0)

    def test_audio_that_the_output_cannot_hold_is_encoded_as_the_command_does(self):
        # AAC into WebM and PCM into MP4, which the command encodes as Opus and AAC.
        for source, audio, output in [("clip.mp4", "aac", "farm.webm"), ("clip.mkv", "pcm_s16le", "farm.mp4")]:
            with self.subTest(output=output):
                subprocess.run(["ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "testsrc=size=48x32:rate=25:"
                                "duration=1", "-f", "lavfi", "-i", "sine=duration=1", "-pix_fmt", "yuv420p", "-c:a",
                                audio, source], check=True)
                whole = run([COMMAND, source, "whole" + output[4:], "--quiet", "--overwrite"], self.env)
                self.assertEqual(whole.returncode, 0, whole.stderr)
                farmed = self.farm(source, output, "--workers", "2", "--range-frames", "10")
                self.assertEqual(farmed.returncode, 0, farmed.stderr)
                self.assertIn(f"shadelift-farm: {output} cannot hold {audio} audio; it is encoded as", farmed.stderr)
                self.assertEqual(audio_packets(output), audio_packets("whole" + output[4:]))
                self.assertEqual(len(frame_sums(output)), 25)

    def test_an_output_that_is_the_input_is_refused(self):
        self.make_clip(1)
        with open("clip.mkv", "rb") as clip:
            before = clip.read()
        for output in ["./clip.mkv", os.path.join(self.folder, "clip.mkv")]:
            with self.subTest(output=output):
                farmed = self.farm("clip.mkv", output, "--workers", "1", "--overwrite")
                self.assertEqual(farmed.returncode, 1)
                self.assertEqual(farmed.stderr, f"shadelift-farm: {output}: is the input; choose another output file\n")
                with open("clip.mkv", "rb") as clip:
                    self.assertEqual(clip.read(), before)
                self.assertEqual(set(os.listdir(".")), self.before_farm)

    def test_a_folder_with_a_quote_and_a_newline_takes_the_output_readable_as_the_commands(self):
        self.make_clip(2)
        folder = "it's\nhere"
        os.mkdir(folder)
        # The command's output is 0666 less the umask.
        farmed = run(["sh", "-c", 'umask 027; exec "$@"', "sh", FARM, "clip.mkv", os.path.join(folder, "farm.mkv"),
                      "--workers", "2", "--range-frames", "20", "--", "--codec", "ffv1"], self.env)
        self.assertEqual(farmed.returncode, 0, farmed.stderr)
        self.assertEqual(os.listdir(folder), ["farm.mkv"])
        os.rename(os.path.join(folder, "farm.mkv"), "farm.mkv")
        self.assertEqual(stat.S_IMODE(os.stat("farm.mkv").st_mode), 0o640)
        self.assertEqual(frame_sums("farm.mkv"), frame_sums("whole.mkv"))
        self.assertEqual(video_times("farm.mkv"), video_times("whole.mkv"))

    def test_a_signal_while_the_cluster_starts_leaves_nothing_and_says_one_line(self):
        self.make_clip(1)
        work, workers = ".shadelift-farm-*", ".shadelift-farm-*/dask-worker-space"
        # The moments: the ranges' folder is made (the clip is probed next); the workers' folder is made (the
        # workers start); half a second later (they load Dask). Ctrl-C and a closed terminal reach the whole group.
        for signal_number, to_group, moment, delay, status in [
                (signal.SIGTERM, False, work, 0, 143), (signal.SIGTERM, False, workers, 0, 143),
                (signal.SIGTERM, False, workers, 0.5, 143), (signal.SIGHUP, False, workers, 0.5, 129),
                (signal.SIGINT, True, work, 0, 130), (signal.SIGINT, True, workers, 0, 130),
                (signal.SIGINT, True, workers, 0.5, 130), (signal.SIGHUP, True, workers, 0, 129),
                (signal.SIGHUP, True, workers, 0.5, 129), (signal.SIGTERM, True, workers, 0.5, 143)]:
            with self.subTest(signal=signal_number.name, to_group=to_group, moment=moment, delay=delay):
                before = set(os.listdir("."))
                farm = subprocess.Popen([FARM, "clip.mkv", "farm.mkv", "--workers", "2", "--", "--codec", "ffv1"],
                                        stdin=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True, env=self.env,
                                        start_new_session=True)
                try:
                    self.assertTrue(wait_for(lambda: glob.glob(moment) or farm.poll() is not None))
                    time.sleep(delay)
                    started = descendants(farm.pid)
                    (os.killpg if to_group else os.kill)(farm.pid, signal_number)
                    error = farm.communicate(timeout=60)[1]
                finally:
                    if farm.poll() is None:
                        os.killpg(farm.pid, signal.SIGKILL)
                        farm.communicate()
                # No process of the farm is left to make its folder again.
                self.assertTrue(wait_for(lambda: not running(started), 10), running(started))
                self.assertEqual(set(os.listdir(".")), before, error)
                self.assertOnlyLogsAreLeft()
                self.assertEqual((farm.returncode, error),
                                 (status, "shadelift-farm: interrupted; nothing was written\n"))

    def test_a_hang_up_that_nohup_ignores_stays_ignored(self):
        self.make_clip(2)
        farm = subprocess.Popen([FARM, "clip.mkv", "farm.mkv", "--workers", "2", "--range-frames", "5", "--",
                                 "--codec", "ffv1"], stdin=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True,
                                env=self.env, start_new_session=True,
                                preexec_fn=lambda: signal.signal(signal.SIGHUP, signal.SIG_IGN))
        self.before_farm = {"clip.mkv", "whole.mkv", "config", "temp"}
        try:
            self.assertIn("1/10 ranges", read_line(farm.stderr))
            os.killpg(farm.pid, signal.SIGHUP)
            error = farm.communicate(timeout=120)[1]
        finally:
            if farm.poll() is None:
                os.killpg(farm.pid, signal.SIGKILL)
                farm.communicate()
        self.assertJoinedIsWhole(subprocess.CompletedProcess(farm.args, farm.returncode, "", error))
        self.assertNotIn("interrupted", error)

    def test_two_farms_on_one_output_leave_one_result_and_one_refusal(self):
        self.make_clip(2)
        # Each join's ffmpeg waits until both have started: each farm has found the output free.
        os.mkdir("bin")
        os.mkdir("joins")
        with open("bin/ffmpeg", "w") as wrapper:
            wrapper.write(f'#!/bin/sh\ncase " $* " in *" concat "*) touch "{self.folder}/joins/$$"; i=0\n'
                          f'  while [ "$(ls "{self.folder}/joins" | wc -l)" -lt 2 ] && [ $i -lt 300 ]; do '
                          f'sleep 0.1; i=$((i + 1)); done;; esac\nexec {shutil.which("ffmpeg")} "$@"\n')
        os.chmod("bin/ffmpeg", 0o755)
        env = dict(self.env, PATH=os.path.abspath("bin") + os.pathsep + os.environ["PATH"])
        self.before_farm = set(os.listdir("."))
        farms = [subprocess.Popen([FARM, "clip.mkv", "farm.mkv", "--workers", "1", "--", "--codec", "ffv1"],
                                  stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                                  text=True, env=env) for _ in range(2)]
        errors = [farm.communicate(timeout=180)[1] for farm in farms]
        self.assertEqual(len(os.listdir("joins")), 2)
        self.assertEqual(sorted(farm.returncode for farm in farms), [0, 1], errors)
        refused = errors[[farm.returncode for farm in farms].index(1)]
        self.assertEqual(refused.splitlines()[-1],
                         f"shadelift-farm: {os.path.abspath('farm.mkv')}: exists; add --overwrite to replace it")
        joined = subprocess.CompletedProcess([], 0, "", errors[[farm.returncode for farm in farms].index(0)])
        self.assertJoinedIsWhole(joined)

    def test_an_output_folder_that_cannot_be_written_is_told_before_the_input_is_read(self):
        with open("notes.txt", "w") as notes:
            notes.write("not a video\n")
        os.mkdir("locked", 0o555)
        os.mkdir("folder")
        # root writes where the permissions forbid it, unless it gives up that power.
        as_user = ["setpriv", "--bounding-set=-all", "--inh-caps=-all", "--"] if os.geteuid() == 0 else []
        for output, told in [
                ("missing/farm.mkv", "missing/farm.mkv: cannot be written: No such file or directory; choose a "
                                     "folder that exists and that you may write to"),
                ("locked/farm.mkv", "locked/farm.mkv: cannot be written: Permission denied; choose a folder that "
                                    "exists and that you may write to"),
                ("folder", "folder: is a folder; give an output file name")]:
            with self.subTest(output=output):
                before = set(os.listdir(".")) | {"locked"}
                farmed = run([*as_user, FARM, "notes.txt", output, "--workers", "1", "--overwrite"], self.env)
                self.assertEqual((farmed.returncode, farmed.stderr), (1, f"shadelift-farm: {told}\n"))
                self.assertEqual(set(os.listdir(".")), before)
                self.assertEqual(os.listdir("locked") + os.listdir("folder"), [])

    def test_a_scheduler_that_does_not_answer_fails_within_the_timeout(self):
        self.make_clip(1)
        # A port that refuses, and one that accepts and never answers.
        refusing, silent = socket.socket(), socket.socket()
        with refusing, silent:
            refusing.bind(("127.0.0.1", 0))
            silent.bind(("127.0.0.1", 0))
            silent.listen()
            for server in (refusing, silent):
                address = "tcp://127.0.0.1:%d" % server.getsockname()[1]
                with self.subTest(address=address):
                    start = time.monotonic()
                    farmed = subprocess.run([FARM, "clip.mkv", "farm.mkv", "--scheduler", address,
                                             "--scheduler-timeout", "1"], capture_output=True, text=True,
                                            env=self.env, stdin=subprocess.DEVNULL, timeout=60)
                    self.assertEqual(farmed.returncode, 1, farmed.stderr)
                    self.assertEqual(len(farmed.stderr.splitlines()), 1, farmed.stderr)
                    self.assertRegex(farmed.stderr, f"^shadelift-farm: cannot reach the scheduler at {address}: .* "
                                     "check the address and that the scheduler runs, or give it longer with "
                                     "--scheduler-timeout\n")
                    # Dask's own wait is 30 s.
                    self.assertLess(time.monotonic() - start, 25)
                    self.assertEqual(set(os.listdir(".")), {"clip.mkv", "whole.mkv", "config", "temp"})

    def test_a_scheduler_without_workers_is_waited_for_and_said_so(self):
        self.make_clip(1)
        # A scheduler and later a worker as a cluster of machines runs them, on loopback.
        scheduler = subprocess.Popen(["dask", "scheduler", "--host", "127.0.0.1", "--port", "0", "--no-dashboard",
                                      "--scheduler-file", "scheduler.json"], stdin=subprocess.DEVNULL,
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=self.env,
                                     start_new_session=True)
        farm = worker = None
        try:
            self.assertTrue(wait_for(lambda: os.path.exists("scheduler.json")))
            time.sleep(0.5)  # written whole
            with open("scheduler.json") as information:
                address = json.load(information)["address"]
            self.before_farm = set(os.listdir("."))
            told = (f"shadelift-farm: waiting for a worker of the scheduler at {address} (start one with: dask "
                    f"worker {address} --nthreads 1)\n")
            # Stopped while it waits; then given a worker.
            farm = subprocess.Popen([FARM, "clip.mkv", "farm.mkv", "--scheduler", address], stdin=subprocess.DEVNULL,
                                    stderr=subprocess.PIPE, text=True, env=self.env, start_new_session=True)
            self.assertEqual(read_line(farm.stderr), told)
            os.kill(farm.pid, signal.SIGTERM)
            self.assertEqual(farm.communicate(timeout=60)[1], "shadelift-farm: interrupted; nothing was written\n")
            self.assertEqual(farm.returncode, 143)
            self.assertEqual(set(os.listdir(".")), self.before_farm)
            farm = subprocess.Popen([FARM, "clip.mkv", "farm.mkv", "--scheduler", address, "--", "--codec", "ffv1"],
                                    stdin=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True, env=self.env,
                                    start_new_session=True)
            self.assertEqual(read_line(farm.stderr), told)
            os.mkdir("worker")
            worker = subprocess.Popen(["dask", "worker", address, "--nthreads", "1", "--nworkers", "1", "--host",
                                       "127.0.0.1", "--no-dashboard", "--local-directory", "worker"],
                                      stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                      env=self.env, start_new_session=True)
            error = farm.communicate(timeout=120)[1]
            self.before_farm |= {"worker"}
            self.assertJoinedIsWhole(subprocess.CompletedProcess(farm.args, farm.returncode, "", told + error),
                                     frames=25)
        finally:
            # The farm's own processes stop with it.
            for process in filter(lambda process: process and process.poll() is None, (farm, worker, scheduler)):
                os.killpg(process.pid, signal.SIGTERM)
                try:
                    process.communicate(timeout=30)
                except subprocess.TimeoutExpired:
                    os.killpg(process.pid, signal.SIGKILL)
                    process.communicate()


# A range started while a lock is held that the child would take if it ran Python after fork, as an at-fork hook
# of a library in the worker may: it must start all the same.
RANGE_WHILE_A_LOCK_IS_HELD = """
import importlib.machinery, importlib.util, os, sys, threading
from unittest import mock
loader = importlib.machinery.SourceFileLoader("shadelift_farm", sys.argv[1])
farm = importlib.util.module_from_spec(importlib.util.spec_from_loader(loader.name, loader))
loader.exec_module(farm)
held = threading.Lock()
held.acquire()
os.register_at_fork(after_in_child=held.acquire)
worker = mock.Mock()
worker.name = 0
with mock.patch("dask.distributed.get_worker", return_value=worker):
    farm.render_range("true", "in.mkv", "out.mkv", 0, 1, [], {0: sorted(os.sched_getaffinity(0))})
"""


class RangeStartTest(unittest.TestCase):
    def test_a_range_starts_whatever_the_workers_threads_hold(self):
        child = subprocess.Popen([sys.executable, "-B", "-c", RANGE_WHILE_A_LOCK_IS_HELD, FARM], stdin=subprocess.DEVNULL,
                                 stderr=subprocess.PIPE, text=True, start_new_session=True)
        try:
            error = child.communicate(timeout=30)[1]
        except subprocess.TimeoutExpired:
            os.killpg(child.pid, signal.SIGKILL)
            child.communicate()
            self.fail("the range's command never started")
        self.assertEqual(child.returncode, 0, error)


class SplitTest(unittest.TestCase):
    def test_default_ranges_are_even_over_the_slots(self):
        farm = farm_module()
        # frames, slots: the default range's frames and the number of ranges, worked by hand (at most 1000 frames,
        # a multiple of the slots in number where the frames allow).
        for frames, slots, length, ranges in [(500, 2, 250, 2), (100, 2, 50, 2), (101, 2, 51, 2), (4000, 2, 1000, 4),
                                              (4001, 2, 667, 6), (90000, 3, 1000, 90), (1, 4, 1, 1), (5, 4, 2, 3)]:
            with self.subTest(frames=frames, slots=slots):
                self.assertEqual(farm.even_range_frames(frames, slots), length)
                self.assertEqual(len(farm.split(frames, length)), ranges)

    def test_workers_share_the_processors_evenly(self):
        farm = farm_module()
        for processors, workers, expected in [({0, 1}, 2, [[0], [1]]), ({0, 1, 2, 3}, 2, [[0, 1], [2, 3]]),
                                              ({2, 5, 7}, 2, [[2], [5, 7]]), ({0, 1}, 3, [[0], [1], [0]]),
                                              ({3}, 1, [[3]])]:
            with self.subTest(processors=processors, workers=workers), \
                    mock.patch.object(farm.os, "sched_getaffinity", return_value=processors):
                self.assertEqual(farm.processor_shares(workers), dict(enumerate(expected)))


if __name__ == "__main__":
    unittest.main()
