"""shadelift-farm on a cluster of two workers on this machine: the joined ranges
are the frames, timestamps and audio of one run of the command, also when a
worker dies in the middle of a range; Ctrl-C leaves nothing behind."""

import importlib.machinery
import importlib.util
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import unittest
from unittest import mock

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

    def farm_through(self, script, range_frames):
        """Two workers over clip.mkv in ranges of range_frames, each range's command run by script first."""
        with open("command.sh", "w") as file:
            file.write(f'#!/bin/sh\n{script}\nexec {COMMAND} "$@"\n')
        os.chmod("command.sh", 0o755)
        return self.farm("clip.mkv", "farm.mkv", "--workers", "2", "--range-frames", str(range_frames), "--command",
                         os.path.abspath("command.sh"), "--", "--codec", "ffv1")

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

    def test_ctrl_c_leaves_nothing_behind(self):
        self.make_clip(2)
        farm = subprocess.Popen([FARM, "clip.mkv", "farm.mkv", "--workers", "2", "--range-frames", "5", "--",
                                 "--codec", "ffv1"], stdin=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True,
                                env=self.env, start_new_session=True)
        # Ctrl-C, as a terminal sends it to the whole group, once a range is done.
        self.assertIn("1/10 ranges", farm.stderr.readline())
        os.killpg(farm.pid, signal.SIGINT)
        farm.communicate(timeout=60)
        self.assertEqual(farm.returncode, 130)
        self.assertEqual(set(os.listdir(".")), {"clip.mkv", "config", "temp", "whole.mkv"})
        self.assertOnlyLogsAreLeft()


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
