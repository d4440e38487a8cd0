"""One run of the console benchmark for the bench scripts: the program with
the given options, its result saved to a JSON file, nothing uploaded."""

import json
import subprocess
import sys
import time


def run_saved(program, options, path, prefix=()):
    """Runs `program --no-upload --save path OPTIONS`, behind the command
    words of `prefix` (taskset, say); returns the saved document and the
    wall time in seconds. A run that fails ends the script with the
    program's error stream."""
    command = list(prefix) + [program, "--no-upload", "--save", path] + list(options)
    start = time.monotonic()
    done = subprocess.run(command, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                          stderr=subprocess.PIPE, text=True)
    seconds = time.monotonic() - start
    if done.returncode != 0:
        sys.exit(f"{' '.join(command)} ended with {done.returncode}:\n{done.stderr}")
    with open(path, encoding="utf-8") as f:
        return json.load(f), seconds
