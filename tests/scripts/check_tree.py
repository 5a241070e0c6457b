"""Runs one of the project's source checks over a small git tree of a test's own."""

import os
import subprocess
import sys
import tempfile

SCRIPTS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts")


def run_check(script, files):
    """Runs scripts/`script` over a git tree holding `files` (path -> text);
    (exit code, stderr)."""
    with tempfile.TemporaryDirectory() as root:
        for path, text in files.items():
            full = os.path.join(root, path)
            os.makedirs(os.path.dirname(full), exist_ok=True)
            with open(full, "w", encoding="utf-8") as out:
                out.write(text)
        subprocess.run(["git", "init", "-q", root], check=True)
        subprocess.run(["git", "-C", root, "add", "."], check=True)
        done = subprocess.run([sys.executable, os.path.join(SCRIPTS, script), root],
                              capture_output=True, text=True)
        return done.returncode, done.stderr
