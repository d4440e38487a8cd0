"""Activation ranges for the int8 model, measured in torch on the
workload's own inputs and their augmentations."""

import numpy as np

from . import graph_eval


def augmentations(pixels, rng):
    """Variants of a picture (H x W x 3 uint8) that stay in the family of
    the stored inputs: mirrored, brighter or darker, with a little noise."""
    mirrored = pixels[:, ::-1, :]
    gain = rng.uniform(0.85, 1.15)
    lit = np.clip(pixels.astype(np.float32) * gain, 0, 255)
    noisy = np.clip(lit + rng.normal(0.0, 3.0, pixels.shape), 0, 255)
    return [np.ascontiguousarray(mirrored), np.round(noisy).astype(np.uint8)]


def picture_feeds(pictures, to_input, rng, every=1, augmented_every=1, copies=1):
    """The feeds of the stored pictures, one {"input": batch of one} each,
    and the calibration feeds: every `every`-th of those and the first
    `copies` augmentations of every `augmented_every`-th picture."""
    feeds = [{"input": to_input(p)[None]} for p in pictures]
    calibration_feeds = feeds[::every]
    for p in pictures[::augmented_every]:
        calibration_feeds += [{"input": to_input(a)[None]} for a in augmentations(p, rng)[:copies]]
    return feeds, calibration_feeds


def ranges(model, feeds):
    """Runs the float32 graph over every feed (a dict of input name to
    array); returns every float tensor's range over all of them,
    {name: (smallest, largest)} (MinMax calibration)."""
    runner = graph_eval.GraphRunner(model)
    observer = graph_eval.RangeObserver()
    for feed in feeds:
        runner.run(feed, observe=observer)
    return observer.ranges
