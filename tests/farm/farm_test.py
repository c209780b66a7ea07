"""shadelift-farm on a cluster of two workers on this machine: the joined ranges
are the frames, timestamps and audio of one run of the command, also when a
worker dies in the middle of a range; Ctrl-C leaves nothing behind."""

import os
import shutil
import signal
import subprocess
import sys
import tempfile
import unittest

DEPLOY = sys.argv.pop(1)
FARM, COMMAND = os.path.join(DEPLOY, "shadelift-farm"), os.path.join(DEPLOY, "shadelift")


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
        self.assertEqual(os.listdir(self.temporary), ["shadelift.log"])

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
        with open("kill-once.sh", "w") as script:
            script.write(f'#!/bin/sh\ncase "$*" in *"--frames 12:12"*) [ -e killed ] || {{ touch killed; '
                         f'kill -9 $PPID; sleep 30; }};; esac\nexec {COMMAND} "$@"\n')
        os.chmod("kill-once.sh", 0o755)
        farmed = self.farm("clip.mkv", "farm.mkv", "--workers", "2", "--range-frames", "12", "--command",
                           os.path.abspath("kill-once.sh"), "--", "--codec", "ffv1")
        self.assertTrue(os.path.exists("killed"))
        self.assertJoinedIsWhole(farmed)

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
        self.assertEqual(os.listdir(self.temporary), ["shadelift.log"])


if __name__ == "__main__":
    unittest.main()
