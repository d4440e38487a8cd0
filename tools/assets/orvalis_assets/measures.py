"""The engine's picture measures, for the builder's own figures of what
float16 and int8 keep: SSIM of two RGB pictures and the root-mean-square
difference of two grey ones. Both in float64; the engine works in single
precision, which moves the figures in their last digits only."""

import numpy as np
from scipy import ndimage

from . import precisions

# (0.01 * 255)^2 and (0.03 * 255)^2.
C1 = 6.5025
C2 = 58.5225
RADIUS = 5
SIGMA = 1.5


def luma(pixels):
    p = np.asarray(pixels, np.float64)
    return 0.299 * p[..., 0] + 0.587 * p[..., 1] + 0.114 * p[..., 2]


def _window_mean(plane):
    """The Gaussian-weighted mean (11 x 11, sigma 1.5) around every pixel,
    the window reaching into a zero border."""
    taps = np.exp(-np.arange(-RADIUS, RADIUS + 1) ** 2 / (2 * SIGMA * SIGMA))
    taps /= taps.sum()
    plane = ndimage.correlate1d(plane, taps, axis=0, mode="constant")
    return ndimage.correlate1d(plane, taps, axis=1, mode="constant")


def ssim(u, v):
    """Mean SSIM of the luma of two H x W x 3 uint8 pictures."""
    if u.shape != v.shape:
        raise ValueError(f"pictures of {u.shape} and {v.shape}")
    a, b = luma(u), luma(v)
    mu_a, mu_b = _window_mean(a), _window_mean(b)
    # The engine's variances are taken around the window's own mean over
    # the padded plane: E[x^2] - mu^2 is the same sum.
    var_a = _window_mean(a * a) - mu_a ** 2
    var_b = _window_mean(b * b) - mu_b ** 2
    cov = _window_mean(a * b) - mu_a * mu_b
    s = ((2 * mu_a * mu_b + C1) * (2 * cov + C2)) / ((mu_a ** 2 + mu_b ** 2 + C1) * (var_a + var_b + C2))
    return float(s.mean())


def rmse(u, v):
    """Root-mean-square difference of two grey uint8 pictures, in grey levels."""
    if u.shape != v.shape:
        raise ValueError(f"pictures of {u.shape} and {v.shape}")
    return float(np.sqrt(np.mean((np.asarray(u, np.float64) - np.asarray(v, np.float64)) ** 2)))


def ssim_kept(models, feeds, expected, to_picture):
    """{"ssim_f32": ..., "ssim_f16": ..., "ssim_q": ...}: the mean SSIM of
    each stored model's results (run in torch and made 8-bit RGB pictures
    by to_picture) with the expected pictures."""
    figures = {}
    for key in ("f32", "f16", "q"):
        results = precisions.run(models[key], feeds)
        figures[f"ssim_{key}"] = float(np.mean([ssim(to_picture(o[0]), r) for o, r in zip(results, expected)]))
    return figures
