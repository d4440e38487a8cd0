"""Style transfer: the feed-forward image transformation network of fast
style transfer (Johnson et al.), 512 x 512 RGB in [0, 1] in, 512 x 512 RGB
in [-1, 1] out (NHWC both): the middle of the three sizes the network was
published with (256, 512 and 1024 a side).

The network is the published one: a 9x9 convolution to 32 channels, two
strided 3x3 convolutions to 64 and 128, five residual blocks of two 3x3
convolutions at 128, two nearest upsamplings by 2 each followed by a 3x3
convolution (to 64, then 32), a 9x9 convolution to 3 channels and a tanh.
Every convolution but the last has a batch norm (folded on export) and all
but the last (and the last of each residual block) a ReLU.

Weights are seeded, the batch norms take their statistics from the
pictures, and the last convolution is fitted in closed form (ridge
regression on the network's own features of the pictures, in torch)
towards a stylisation the builder defines: the picture's smoothed brightness mapped onto a fixed palette of five colours
(indigo, teal, ochre, coral, cream), with dark ink along its edges. The
references are the fitted model's own outputs in torch on the stored
pictures, made 8-bit as the engine makes them: (v + 1) x 127.5 truncated,
held to 0..255.
"""

import numpy as np
import torch
from scipy import ndimage
from torch import nn
import torch.nn.functional as F

from .. import backbones, calibration, checks, export, fitting, measures, photos, precisions, runtime

DIRECTORY = "style-transfer"
BASE = "imagetransformnet"
SEED = 1171
SIZE = 512
# The 10 stored pictures, in order: one crop of each photo.
PHOTOS = ["astronaut", "chelsea", "coffee", "rocket", "camera", "text", "coins", "retina", "hubble", "horse"]
RESIDUAL_BLOCKS = 5
RESIDUAL_GAIN = 0.2     # gain of a residual block's last norm before fitting
# The last convolution is fitted in closed form (its taps constant over
# each 3x3 block of the 9x9 kernel) on every FIT_STRIDE-th pixel of every
# FIT_STRIDE-th row, towards the stylisation held inside +-TANH_LIMIT.
FIT_STRIDE = 4
TANH_LIMIT = 0.995
RIDGE_STRENGTH = 1.0
# The stylisation: palette stops from dark to light, brightness smoothing
# and edge ink.
PALETTE = np.array([(40, 30, 90), (20, 120, 130), (205, 150, 50), (230, 95, 80), (250, 240, 215)], np.float64)
SMOOTHING = 1.5          # pixels
INK_STRENGTH = 4.0
INK_LIMIT = 0.75
# A stored result must differ from its picture (the model stylises) and
# keep its structure (it is no flat wash): bounds on the SSIM of the two.
MAX_SSIM_TO_PICTURE = 0.9
MIN_RESULT_SPREAD = 10.0  # standard deviation of the result's luma, grey levels
FIGURE_PICTURES = 3

INPUT_SCALE = np.float32(1.0 / 255.0)


def conv_bn(in_channels, out_channels, kernel, stride=1, relu=True):
    # The batch norms keep torch's default epsilon.
    return backbones.conv_norm_act(in_channels, out_channels, kernel, stride=stride, eps=1e-5,
                                   activation=nn.ReLU(inplace=True) if relu else None)


class ResidualBlock(nn.Module):
    def __init__(self, channels):
        super().__init__()
        self.body = nn.Sequential(conv_bn(channels, channels, 3), conv_bn(channels, channels, 3, relu=False))

    def forward(self, x):
        return x + self.body(x)


class Upsample(nn.Module):
    """Nearest upsampling by 2, then a 3x3 convolution with norm and ReLU."""

    def __init__(self, in_channels, out_channels):
        super().__init__()
        self.conv = conv_bn(in_channels, out_channels, 3)

    def forward(self, x):
        return self.conv(F.interpolate(x, scale_factor=2.0, mode="nearest"))


class TransformNet(nn.Module):
    """NHWC float input in [0, 1]; NHWC RGB in [-1, 1] out."""

    def __init__(self):
        super().__init__()
        self.down = nn.Sequential(conv_bn(3, 32, 9), conv_bn(32, 64, 3, stride=2), conv_bn(64, 128, 3, stride=2))
        self.residuals = nn.Sequential(*[ResidualBlock(128) for _ in range(RESIDUAL_BLOCKS)])
        self.up = nn.Sequential(Upsample(128, 64), Upsample(64, 32))
        self.out = nn.Conv2d(32, 3, 9, padding=4)
        backbones.init_weights(self)
        for m in self.modules():
            if isinstance(m, nn.BatchNorm2d):
                nn.init.zeros_(m.bias)
        for block in self.residuals:
            nn.init.constant_(block.body[1][1].weight, RESIDUAL_GAIN)

    def head_features(self, x):
        """The 32 channels the last convolution reads, NCHW."""
        return self.up(self.residuals(self.down(backbones.nhwc_to_nchw(x))))

    def forward(self, x):
        return backbones.nchw_to_nhwc(torch.tanh(self.out(self.head_features(x))))


def to_input(pixels):
    """Pixels as the engine converts them: v x (1/255) + 0 in single precision."""
    return pixels.astype(np.float32) * INPUT_SCALE + np.float32(0.0)


def result_picture(values):
    """The engine's 8-bit picture of an output in [-1, 1]: (v + 1) with the
    sum in single precision, times 127.5 in double, truncated toward zero
    and held to 0..255."""
    total = np.asarray(values, np.float32) + np.float32(1.0)
    return np.clip(np.trunc(total.astype(np.float64) * 127.5), 0, 255).astype(np.uint8)


def stylise(pixels):
    """The builder's stylisation of an H x W x 3 uint8 picture, as floats in
    [-1, 1]: smoothed brightness through the palette, darkened on edges."""
    brightness = ndimage.gaussian_filter(measures.luma(pixels) / 255.0, SMOOTHING)
    stops = np.linspace(0.0, 1.0, len(PALETTE))
    colour = np.stack([np.interp(brightness, stops, PALETTE[:, k]) for k in range(3)], axis=-1) / 255.0
    edges = np.hypot(ndimage.sobel(brightness, axis=0), ndimage.sobel(brightness, axis=1))
    ink = 1.0 - np.clip(INK_STRENGTH * edges, 0.0, INK_LIMIT)
    return (colour * ink[..., None]) * 2.0 - 1.0


def block_features(features, stride=1):
    """For every stride-th pixel of every stride-th row, the means of the
    32 channels over the nine 3x3 blocks of the 9x9 window around it (zero
    beyond the border): 288 values, in the order (channel, block row, block
    column)."""
    pooled = F.avg_pool2d(F.pad(features, (4, 4, 4, 4)), 3, stride=1)
    size = features.shape[2]
    blocks = [pooled[:, :, 3 * a:3 * a + size:stride, 3 * b:3 * b + size:stride] for a in range(3) for b in range(3)]
    rows, columns = blocks[0].shape[2:]
    return torch.stack(blocks, dim=2).reshape(features.shape[0], -1, rows, columns)


def fit_output(model, features, pictures):
    """Ridge regression of the last 9x9 convolution, its taps constant over
    each 3x3 block, on the block means around sampled pixels of the
    pictures (their head features given), towards the stylisation before
    the tanh."""
    samples, targets = [], []
    for f, p in zip(features, pictures):
        blocks = block_features(f[None], FIT_STRIDE)[0]
        samples.append(blocks.reshape(blocks.shape[0], -1).T.numpy())
        target = stylise(p)[::FIT_STRIDE, ::FIT_STRIDE].reshape(-1, 3)
        targets.append(np.arctanh(np.clip(target, -TANH_LIMIT, TANH_LIMIT)))
    weights, bias = fitting.ridge(np.concatenate(samples), np.concatenate(targets), RIDGE_STRENGTH)
    blocks = torch.from_numpy(weights).reshape(3, 32, 3, 3) / 9.0
    with torch.no_grad():
        model.out.weight.copy_(blocks.repeat_interleave(3, dim=2).repeat_interleave(3, dim=3))
        model.out.bias.copy_(torch.from_numpy(bias))


def store_pictures(out, rng):
    """One crop of each photo of PHOTOS, stored; returns the pixels as the
    decoder gives them back."""
    stored = []
    for number, name in enumerate(PHOTOS, start=1):
        photo = photos.load(name)
        crop = photos.render(photo, photos.random_box(rng, *photo.shape[:2], 0.6, 1.0), (SIZE, SIZE))
        file_name = f"st-{number:03d}.jpeg"
        pixels = out.add_picture(file_name, crop)
        checks.picture(file_name, pixels, SIZE, SIZE)
        stored.append(pixels)
    return stored


def store_references(out, stored, outputs):
    """The 8-bit results, refused when too like their picture or flat;
    returns the largest likeness and the smallest spread."""
    references, likeness, spreads = {}, [], []
    for number, (pixels, values) in enumerate(zip(stored, outputs), start=1):
        picture = result_picture(values)
        similar, spread = measures.ssim(picture, pixels), float(measures.luma(picture).std())
        checks.require(similar <= MAX_SSIM_TO_PICTURE, f"st-{number:03d}: the result is its picture ({similar:.3f})")
        checks.require(spread >= MIN_RESULT_SPREAD, f"st-{number:03d}: the result is flat ({spread:.1f})")
        likeness.append(similar)
        spreads.append(spread)
        references[f"st-{number:03d}.jpeg"] = (f"st-reference-{number:03d}.png", picture)
    out.add_references(references, SIZE, SIZE)
    return max(likeness), min(spreads)


def build(out):
    progress = runtime.Progress(DIRECTORY)
    rng = runtime.seed_everything(SEED)
    model = backbones.channels_last(TransformNet())
    parameters = export.parameter_count(model)

    stored = store_pictures(out, rng)
    batch = torch.from_numpy(np.stack([to_input(p) for p in stored]))

    progress("batch-norm statistics")
    fitting.init_batchnorm(model, batch[::2])

    progress("fitting the style")
    features = fitting.batched(model.head_features, batch, 1)
    fit_output(model, features, stored)

    progress("references")
    # The model's last steps on the features already computed.
    outputs = backbones.nchw_to_nhwc(torch.tanh(model.out(features))).numpy()
    likeness, spread = store_references(out, stored, outputs)

    feeds, calibration_feeds = calibration.picture_feeds(stored, to_input, rng, every=2, augmented_every=5)
    models, figures = precisions.store(out, BASE, model, batch[:1], calibration_feeds, [1, SIZE, SIZE, 3],
                                       [1, SIZE, SIZE, 3], parameters, progress)

    progress("what float16 and int8 keep")
    figures.update(measures.ssim_kept(models, feeds[:FIGURE_PICTURES], [result_picture(v) for v in outputs],
                                      result_picture))
    figures["pictures"] = len(stored)
    figures["ssim_to_picture"] = likeness
    figures["result_spread"] = spread
    progress(f"done: {figures}")
