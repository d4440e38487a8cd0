"""Deterministic execution: fixed thread counts and seeds, progress output."""

import os
import random
import sys
import time

# Thread count of every numeric library the builder uses. Fixed, so that the
# same sources give the same bytes on the same machine whatever its core
# count; two matches the budget the build is measured against.
THREADS = 2

_THREAD_VARIABLES = ("OMP_NUM_THREADS", "MKL_NUM_THREADS", "OPENBLAS_NUM_THREADS")


def limit_threads_before_import():
    """Pins the BLAS and OpenMP pools. Must run before numpy or torch load.
    Waiting threads sleep instead of spinning: on a busy machine spinning
    workers take the cores from the ones with work, and small operators
    (the text models' element-wise steps) become tens of times slower."""
    for name in _THREAD_VARIABLES:
        os.environ[name] = str(THREADS)
    os.environ["OMP_WAIT_POLICY"] = "PASSIVE"


def configure_torch():
    import torch

    torch.set_num_threads(THREADS)
    torch.set_grad_enabled(False)


def seed_everything(seed):
    """Seeds torch's and Python's generators; returns a numpy Generator."""
    import numpy as np
    import torch

    torch.manual_seed(seed)
    random.seed(seed)
    return np.random.default_rng(seed)


class Progress:
    """One line per step on the standard error, with the time since start."""

    def __init__(self, name):
        self.name = name
        self.start = time.monotonic()

    def __call__(self, message):
        elapsed = time.monotonic() - self.start
        print(f"assets: {self.name}: {message} ({elapsed:.1f} s)", file=sys.stderr, flush=True)

    def elapsed(self):
        return time.monotonic() - self.start
