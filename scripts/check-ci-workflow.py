#!/usr/bin/env python3
"""Reads .github/workflows/ci.yml, which only runs on the public repository's
CI, and checks that it parses and holds the jobs it is there for: a Linux job
that runs the test command, and macOS 14 and 15 jobs that build and run the
unit and process tests."""
import pathlib
import sys

import yaml

path = pathlib.Path(__file__).resolve().parent.parent / ".github" / "workflows" / "ci.yml"
workflow = yaml.safe_load(path.read_text(encoding="utf-8"))
problems = []
jobs = workflow.get("jobs", {}) if isinstance(workflow, dict) else {}

linux = jobs.get("linux", {})
if "bash scripts/test.sh" not in [step.get("run") for step in linux.get("steps", [])]:
    problems.append("the linux job does not run bash scripts/test.sh")

macos = jobs.get("macos", {})
runners = macos.get("strategy", {}).get("matrix", {}).get("runner", [])
if sorted(runners) != ["macos-14", "macos-15"]:
    problems.append(f"the macos job runs on {runners}, not macos-14 and macos-15")
commands = "\n".join(step.get("run", "") for step in macos.get("steps", []))
for needed in ("brew install", "-DCMAKE_BUILD_TYPE=Release", "-L 'unit|process'"):
    if needed not in commands:
        problems.append(f"the macos job lacks {needed!r}")

for problem in problems:
    print(f"check-ci-workflow: {problem}", file=sys.stderr)
if problems:
    sys.exit(1)
print("check-ci-workflow: ci.yml OK")
