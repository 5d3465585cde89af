#!/usr/bin/env python3
"""scripts/run-fuzz.sh on a toy libFuzzer target: each kind of finding fails the run, and every target
still runs and is summed up. Needs clang with libFuzzer; the test is registered only where clang is."""

import os
import shutil
import subprocess
import tempfile
import unittest

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
RUNNER = os.path.join(ROOT, "scripts", "run-fuzz.sh")

# What the toy does on its first input is chosen by TOY_KIND.
TOY = r"""
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <unistd.h>
static const char* Kind() { const char* kind = std::getenv("TOY_KIND"); return kind ? kind : ""; }
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static volatile int sink;
    const char* kind = Kind();
    if (!std::strcmp(kind, "signal")) std::abort();
    if (!std::strcmp(kind, "ubsan")) { volatile int big = 0x7fffffff; sink = big + static_cast<int>(size + 1); }
    if (!std::strcmp(kind, "timeout")) for (;;) sleep(1);
    if (!std::strcmp(kind, "oom")) { void* p = std::malloc(size_t(1) << 30); sink = p != nullptr; std::free(p); }
    if (!std::strcmp(kind, "leak")) { int* p = new int[16]; p[0] = 1; sink = p[0]; p = nullptr; }
    return 0;
}
"""


class FuzzRunner(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.build = tempfile.mkdtemp()
        os.makedirs(os.path.join(cls.build, "tests", "fuzz"))
        source = os.path.join(cls.build, "toy.cpp")
        with open(source, "w") as file:
            file.write(TOY)
        # UBSan as the build has it minus the no-recover flag: the runner must stop it itself.
        for name in ("toy_fuzz", "other_fuzz"):
            subprocess.run(["clang++", "-g", "-O0", "-fsanitize=fuzzer,address,undefined", source, "-o",
                            os.path.join(cls.build, "tests", "fuzz", name)], check=True)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.build)

    def run_fuzz(self, kind, *names, timeout=1):
        env = {k: v for k, v in os.environ.items() if not k.endswith("SAN_OPTIONS")}
        env.update(TOY_KIND=kind, FUZZ_TIMEOUT=str(timeout), FUZZ_RSS_MB="512")
        return subprocess.run([RUNNER, self.build, "2", *names], env=env, capture_output=True, text=True,
                              timeout=120)

    def test_each_kind_of_finding_fails_the_run_with_its_report(self):
        # A gigabyte takes the sanitizer's allocator a few seconds: the time-out must not come first.
        cases = [
            ("signal", "deadly signal", 1),
            # The report's stack is symbolized before the run stops: under load that takes
            # longer than a second, and the time-out must not cut into it.
            ("ubsan", "runtime error:", 20),
            ("timeout", "libFuzzer: timeout", 1),
            ("oom", "out-of-memory", 20),
            ("leak", "LeakSanitizer", 1),
        ]
        for kind, report, timeout in cases:
            with self.subTest(kind=kind):
                done = self.run_fuzz(kind, "toy_fuzz", timeout=timeout)
                self.assertNotEqual(done.returncode, 0, done.stdout)
                summary = done.stdout.split("== fuzz summary\n", 1)[1]
                self.assertTrue(summary.startswith("FAILED  toy_fuzz: "), summary)
                with open(os.path.join(self.build, "logs", "toy_fuzz.log")) as log:
                    self.assertIn(report, log.read())
                self.assertTrue(os.listdir(os.path.join(self.build, "findings", "toy_fuzz")))
                shutil.rmtree(os.path.join(self.build, "findings"))

    def test_a_clean_run_passes_and_every_target_runs_after_a_failing_one(self):
        done = self.run_fuzz("", "toy_fuzz")
        self.assertEqual(done.returncode, 0, done.stdout)
        self.assertRegex(done.stdout, r"passed  toy_fuzz: 2 s, [0-9]+ runs, cov [0-9]+, corpus [0-9]+")

        done = self.run_fuzz("signal", "toy_fuzz", "missing_fuzz", "other_fuzz")
        self.assertNotEqual(done.returncode, 0)
        summary = done.stdout.split("== fuzz summary\n", 1)[1].splitlines()
        self.assertEqual([line.split(":")[0] for line in summary],
                         ["FAILED  toy_fuzz", "FAILED  missing_fuzz", "FAILED  other_fuzz"])


if __name__ == "__main__":
    unittest.main()
