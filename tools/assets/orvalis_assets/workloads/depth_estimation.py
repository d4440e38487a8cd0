"""Depth estimation: the small relative-depth encoder-decoder (MiDaS v2.1
small) on an EfficientNet-Lite3 encoder, 384 x 384 in, a 384 x 384 map of
relative inverse depth out.

The encoder is EfficientNet-Lite3 (width 1.2, depth 1.4, no squeeze and
excitation, ReLU6, stem and head blocks unscaled) up to its 384-channel
stage, taking pixels in [-1, 1] as the workload gives them. The decoder is
the published one at 64 features, expanded to 64, 128, 256 and 512 channels
over the four encoder levels: a 3x3 convolution per level, four fusion
blocks of residual convolution units with bilinear upsampling (corners
aligned), and the output head (3x3 to 32 channels, upsampling to the input
size, 3x3, ReLU, 1x1 to one channel, ReLU). Its convolutions have biases and
no batch norms.

Weights are seeded and conditioned as a trained network's are, so that the
rounding of float16 and int8 does not grow from layer to layer (a seeded
network of this depth amplifies it many times over): residual branches
start small beside their identity paths, and every convolution that mixes
channels reads only the directions along which its input varies over the
pictures (the principal components holding nearly all of its variance),
as trained layers do. Batch-norm statistics of the encoder and the scale of
every decoder convolution are taken from the pictures (each decoder
convolution is normalised as a batch norm would be, then folded), so every
layer sees unit-scale data. The last 1x1 convolution is fitted by ridge
regression towards a depth the builder defines for each picture: a ground
plane receding towards the top, plus the picture's blurred local contrast
(sharp, textured parts nearer). The builder refuses maps that are not
smooth or span too little, and a model whose float16 or int8 form strays
from the float32 one at any convolution, on any stored picture, further
than the image classification model's does on any of its own (the
largest of its layer errors, layer_errors, measured at every build).

The references are the model's own maps in torch, turned into 8-bit grey
pictures as the engine turns them: the nearest point white, the farthest
black.
"""

import math

import numpy as np
import torch
from scipy import ndimage
from torch import nn
import torch.nn.functional as F

from .. import backbones, calibration, checks, fitting, layer_errors, measures, photos, precisions, runtime
from . import image_classification

DIRECTORY = "depth-estimation"
BASE = "de_efficientnetlitev3"
SEED = 1161
SIZE = 384
# The 17 stored pictures, in order: one crop of each photo, the astronaut twice.
PHOTOS = ["astronaut", "camera", "chelsea", "coffee", "rocket", "text", "clock", "coins", "brick",
          "grass", "gravel", "horse", "hubble", "ihc", "retina", "cell", "astronaut"]
FEATURES = 64
RIDGE_STRENGTH = 1e4
FIT_STRIDE = 4           # every 4th pixel of every 4th row is a fitting sample
CONTRAST_SIGMA = 12.0    # pixels; blur of the local contrast in the fitted depth
# A stored map must span at least this many grey levels (standard deviation)
# and change by at most this much from pixel to pixel on average: smooth and
# far from constant.
MIN_SPREAD = 24.0
MAX_STEP = 4.0
# Gain of the two fine encoder levels (strides 4 and 8) where they join the
# decoder: small, so the maps take their shape from the coarse levels and
# stay smooth, as a trained decoder's do.
FINE_GAIN = 0.1
# Size of the random taps of a decoder 3x3 kernel beside its box part.
DECODER_NOISE = 0.3
# Gain of every residual branch (the encoder's inverted residuals with an
# identity path, the decoder's residual units) beside its identity path.
RESIDUAL_GAIN = backbones.RESIDUAL_GAIN
# Share of its input's variance that the directions a convolution reads
# hold (every convolution that mixes channels, but the stem).
KEPT_VARIANCE = 0.99
# Pictures that set the batch-norm statistics.
STATISTICS_PICTURES = 4

INPUT_SCALE = np.float32(2.0 / 255.0)
INPUT_OFFSET = np.float32(-1.0)
GRAY_OFFSET = np.float32(255.0)
GRAY_SCALE = np.float32(-255.0)

# EfficientNet-B0's stages (expansion, kernel, stride, output channels,
# repeats), scaled for Lite3 below.
B0_STAGES = [(1, 3, 1, 16, 1), (6, 3, 2, 24, 2), (6, 5, 2, 40, 2), (6, 3, 2, 80, 3),
             (6, 5, 1, 112, 3), (6, 5, 2, 192, 4), (6, 3, 1, 320, 1)]
WIDTH, DEPTH = 1.2, 1.4
STEM = 32
# The stages that end each of the decoder's four levels (strides 4, 8, 16, 32).
LEVEL_ENDS = (2, 3, 5, 7)


def round_filters(channels):
    """EfficientNet's channel rounding: scaled by WIDTH to a multiple of 8,
    never below 90% of the scaled count."""
    scaled = channels * WIDTH
    rounded = max(8, int(scaled + 4) // 8 * 8)
    return rounded + 8 if rounded < 0.9 * scaled else rounded


def lite3_stages():
    """(expansion, kernel, stride, output channels, repeats) of Lite3: the
    first and last stages keep one block (Lite's fixed head and stem)."""
    stages = []
    for index, (expansion, kernel, stride, channels, repeats) in enumerate(B0_STAGES):
        if 0 < index < len(B0_STAGES) - 1:
            repeats = int(math.ceil(DEPTH * repeats))
        stages.append((expansion, kernel, stride, round_filters(channels), repeats))
    return stages


class MBConv(nn.Module):
    """Inverted residual without squeeze and excitation: 1x1 expansion
    (unless the expansion is 1), depthwise kxk, 1x1 projection, each with a
    batch norm, ReLU6 after the first two; identity skip where shapes allow."""

    def __init__(self, in_channels, out_channels, expansion, kernel, stride):
        super().__init__()
        hidden = in_channels * expansion
        layers = []
        if expansion != 1:
            layers.append(backbones.conv_bn_relu6(in_channels, hidden, 1))
        layers.append(backbones.conv_bn_relu6(hidden, hidden, kernel, stride=stride, groups=hidden))
        layers.append(backbones.conv_norm_act(hidden, out_channels, 1, activation=None))
        self.conv = nn.Sequential(*layers)
        self.skip = stride == 1 and in_channels == out_channels

    def forward(self, x):
        y = self.conv(x)
        return x + y if self.skip else y


class Lite3Encoder(nn.Module):
    """The stem (3x3 stride 2 to 32 channels) and the seven stages; returns
    the outputs of the four levels (32, 48, 136 and 384 channels)."""

    def __init__(self):
        super().__init__()
        self.stem = backbones.conv_bn_relu6(3, STEM, 3, stride=2)
        levels, current, channels, out = [], [], STEM, []
        for index, (expansion, kernel, stride, out_channels, repeats) in enumerate(lite3_stages(), start=1):
            for block in range(repeats):
                current.append(MBConv(channels, out_channels, expansion, kernel, stride if block == 0 else 1))
                channels = out_channels
            if index in LEVEL_ENDS:
                levels.append(nn.Sequential(*current))
                out.append(channels)
                current = []
        self.levels = nn.ModuleList(levels)
        self.channels = out
        backbones.init_weights(self)
        for level in self.levels:
            for block in level:
                # The projection has no activation after it: its norm is
                # not shifted, so the identity path does not drift.
                projection_norm = block.conv[-1][1]
                nn.init.zeros_(projection_norm.bias)
                if block.skip:
                    nn.init.constant_(projection_norm.weight, RESIDUAL_GAIN)

    def forward(self, x):
        x = self.stem(x)
        outputs = []
        for level in self.levels:
            x = level(x)
            outputs.append(x)
        return outputs


class Normalised(nn.Sequential):
    """A decoder convolution with a batch norm behind it that only serves
    to scale the seeded weights from data (fitting.init_batchnorm folds it
    into the convolution's weights and bias); not part of the architecture."""

    def __init__(self, in_channels, out_channels, kernel, bias=True):
        super().__init__(nn.Conv2d(in_channels, out_channels, kernel, padding=kernel // 2, bias=bias),
                         nn.BatchNorm2d(out_channels))


def low_pass(weight):
    """Makes a seeded 3x3 kernel mostly a box filter: the random channel
    mix of its centre tap times a box plus DECODER_NOISE of random taps.
    Zero-mean random kernels are high-pass filters and would fill the maps
    with pixel noise; trained decoders are mostly smooth."""
    with torch.no_grad():
        mix = weight[:, :, 1:2, 1:2].clone()
        weight.mul_(DECODER_NOISE).add_(mix.expand_as(weight))


class ResidualUnit(nn.Module):
    """ReLU, 3x3, ReLU, 3x3, plus the input."""

    def __init__(self, channels):
        super().__init__()
        self.conv1 = Normalised(channels, channels, 3)
        self.conv2 = Normalised(channels, channels, 3)

    def forward(self, x):
        return self.conv2(F.relu(self.conv1(F.relu(x)))) + x


class Fusion(nn.Module):
    """A fusion block: the skip level through a residual unit added to the
    path from below, a second residual unit, bilinear upsampling by 2
    (corners aligned) and a 1x1 convolution (to half the channels where the
    decoder expands)."""

    def __init__(self, channels, out_channels):
        super().__init__()
        self.unit1 = ResidualUnit(channels)
        self.unit2 = ResidualUnit(channels)
        self.out_conv = Normalised(channels, out_channels, 1)

    def forward(self, x, skip=None):
        if skip is not None:
            x = x + self.unit1(skip)
        x = self.unit2(x)
        x = F.interpolate(x, scale_factor=2.0, mode="bilinear", align_corners=True)
        return self.out_conv(x)


class DepthNet(nn.Module):
    """NHWC float input in [-1, 1]; [1, H, W] relative inverse depth out."""

    def __init__(self):
        super().__init__()
        self.encoder = Lite3Encoder()
        widths = [FEATURES, FEATURES * 2, FEATURES * 4, FEATURES * 8]
        self.level_convs = nn.ModuleList(
            Normalised(c, w, 3, bias=False) for c, w in zip(self.encoder.channels, widths))
        # The deepest block fuses nothing but the path itself; its first unit
        # goes unused, as in the published network (and is dropped on export).
        self.fusions = nn.ModuleList([Fusion(widths[0], widths[0])] +
                                     [Fusion(w, w // 2) for w in widths[1:]])
        self.head1 = Normalised(FEATURES, FEATURES // 2, 3)
        self.head2 = Normalised(FEATURES // 2, 32, 3)
        self.head3 = nn.Conv2d(32, 1, 1)
        for module in (self.level_convs, self.fusions, self.head1, self.head2, self.head3):
            backbones.init_weights(module)
        # Decoder norms only rescale: no shift, so ReLUs cut at the data's mean.
        for module in self.modules():
            if isinstance(module, Normalised):
                nn.init.zeros_(module[1].bias)
                if module[0].kernel_size == (3, 3):
                    low_pass(module[0].weight)
        for conv in self.level_convs[:2]:
            nn.init.constant_(conv[1].weight, FINE_GAIN)
        for fusion in self.fusions:
            for unit in (fusion.unit1, fusion.unit2):
                nn.init.constant_(unit.conv2[1].weight, RESIDUAL_GAIN)

    def head_features(self, x):
        """The 32 channels at the input size that the last convolution reads, NCHW."""
        levels = [conv(f) for conv, f in zip(self.level_convs, self.encoder(backbones.nhwc_to_nchw(x)))]
        path = self.fusions[3](levels[3])
        for index in (2, 1, 0):
            path = self.fusions[index](path, levels[index])
        y = self.head1(path)
        y = F.interpolate(y, scale_factor=2.0, mode="bilinear", align_corners=False)
        return F.relu(self.head2(y))

    def forward(self, x):
        return F.relu(self.head3(self.head_features(x))).squeeze(1)


def _read_varying_directions(conv, inputs):
    """A forward pre-hook: restricts the convolution's weights to the
    principal components of its input channels that hold KEPT_VARIANCE of
    their variance over the batch."""
    x = inputs[0]
    channels = x.shape[1]
    samples = x.transpose(0, 1).reshape(channels, -1).to(torch.float64)
    samples = samples - samples.mean(dim=1, keepdim=True)
    values, vectors = torch.linalg.eigh(samples @ samples.T)
    values, vectors = values.flip(0), vectors.flip(1)
    share = torch.cumsum(values, 0) / values.sum()
    kept = int(torch.searchsorted(share, torch.tensor(KEPT_VARIANCE, dtype=torch.float64))) + 1
    basis = vectors[:, :kept]
    projector = (basis @ basis.T).to(torch.float32)
    with torch.no_grad():
        conv.weight.copy_(torch.einsum("oikl,ij->ojkl", conv.weight, projector))


def condition(model, batch):
    """Data-dependent initialisation on the batch, in one pass: each
    convolution that mixes channels (but the stem) first reads only the
    directions its input varies along, then its output is normalised as
    fitting.init_batchnorm does."""
    handles = [m.register_forward_pre_hook(_read_varying_directions) for m in model.modules()
               if isinstance(m, nn.Conv2d) and m.groups == 1 and m.in_channels > 3]
    try:
        fitting.init_batchnorm(model, batch)
    finally:
        for handle in handles:
            handle.remove()


def published_parameters(model):
    """Parameters as the published network counts them: the encoder's batch
    norms included, the normalising norms of the decoder not."""
    norms = {id(p) for m in model.modules() if isinstance(m, Normalised) for p in m[1].parameters()}
    return int(sum(p.numel() for p in model.parameters() if id(p) not in norms))


def to_input(pixels):
    """Pixels as the engine converts them: v x (2/255) - 1 in single precision."""
    return pixels.astype(np.float32) * INPUT_SCALE + INPUT_OFFSET


def gray_picture(values):
    """The engine's grey picture of a map: (v - min) x (-255 / (max - min))
    + 255 in single precision, clamped to 0..255 and truncated; a constant
    map is all 0."""
    values = np.asarray(values, np.float32)
    low, high = values.min(), values.max()
    if not high > low:
        return np.zeros(values.shape, np.uint8)
    factor = GRAY_SCALE * (np.float32(1.0) / (high - low))
    pixels = (values - low) * factor + GRAY_OFFSET
    return np.clip(pixels, 0.0, 255.0).astype(np.uint8)


def target_depth(pixels):
    """The depth the builder defines for a picture (relative inverse depth,
    larger is nearer): 1 at the top row to 3 at the bottom, plus the
    blurred local contrast of its luma (0 to about 1)."""
    rows = pixels.shape[0]
    ramp = np.linspace(1.0, 3.0, rows, dtype=np.float64)[:, None]
    luma = pixels.astype(np.float64) @ np.array([0.299, 0.587, 0.114]) / 255.0
    contrast = np.hypot(ndimage.sobel(luma, axis=0), ndimage.sobel(luma, axis=1))
    contrast = ndimage.gaussian_filter(contrast, CONTRAST_SIGMA)
    return ramp + contrast / max(float(contrast.max()), 1e-6)


def smoothness(picture):
    """Mean absolute difference of neighbouring grey pixels, across and down."""
    p = picture.astype(np.float64)
    return float((np.abs(np.diff(p, axis=0)).mean() + np.abs(np.diff(p, axis=1)).mean()) / 2)


def store_pictures(out, rng):
    """One crop of each photo of PHOTOS, stored; returns the pixels as the
    decoder gives them back."""
    stored = []
    for number, name in enumerate(PHOTOS, start=1):
        photo = photos.load(name)
        crop = photos.render(photo, photos.random_box(rng, *photo.shape[:2], 0.6, 1.0), (SIZE, SIZE))
        file_name = f"de-{number:03d}.jpeg"
        pixels = out.add_picture(file_name, crop)
        checks.picture(file_name, pixels, SIZE, SIZE)
        stored.append(pixels)
    return stored


def fit_depth(model, batch, stored):
    """Fits the last convolution towards the builder's depth of each
    picture; returns the model's maps of the pictures."""
    features = fitting.batched(model.head_features, batch, 1)
    samples = features[:, :, ::FIT_STRIDE, ::FIT_STRIDE].permute(0, 2, 3, 1).reshape(-1, 32).numpy()
    targets = np.stack([target_depth(p)[::FIT_STRIDE, ::FIT_STRIDE] for p in stored]).reshape(-1, 1)
    weights, bias = fitting.ridge(samples, targets, RIDGE_STRENGTH)
    with torch.no_grad():
        model.head3.weight.copy_(torch.from_numpy(weights).reshape(1, 32, 1, 1))
        model.head3.bias.copy_(torch.from_numpy(bias))
        return F.relu(model.head3(features)).squeeze(1).numpy()


def store_references(out, maps):
    """The grey pictures of the maps, refused when flat or not smooth;
    returns their smallest spread and largest step."""
    references, spreads, steps = {}, [], []
    for number, depth in enumerate(maps, start=1):
        picture = gray_picture(depth)
        spread, step = float(picture.std()), smoothness(picture)
        checks.require(spread >= MIN_SPREAD, f"de-{number:03d}: the depth map spans too little ({spread:.1f})")
        checks.require(step <= MAX_STEP, f"de-{number:03d}: the depth map is not smooth ({step:.2f})")
        spreads.append(spread)
        steps.append(step)
        references[f"de-{number:03d}.jpeg"] = (f"de-reference-{number:03d}.png", picture)
    out.add_references(references, SIZE, SIZE, mode="L")
    return min(spreads), max(steps)


def build(out):
    progress = runtime.Progress(DIRECTORY)
    # The bounds of the layer errors: the reference model is made first, as
    # its own builder makes it (it seeds the generators, so before this
    # model's seeding), and measured on every one of its pictures.
    progress("the reference model's layer errors")
    bounds = layer_errors.largest(*image_classification.reference_layer_errors())
    rng = runtime.seed_everything(SEED)
    model = backbones.channels_last(DepthNet())
    parameters = published_parameters(model)

    stored = store_pictures(out, rng)
    batch = torch.from_numpy(np.stack([to_input(p) for p in stored]))

    progress("conditioning")
    condition(model, batch[:STATISTICS_PICTURES])

    progress("fitting the depth")
    maps = fit_depth(model, batch, stored)

    progress("references")
    spread, step = store_references(out, maps)

    feeds, calibration_feeds = calibration.picture_feeds(stored, to_input, rng, every=3, augmented_every=8)
    models, figures = precisions.store(out, BASE, model, batch[:1], calibration_feeds, [1, SIZE, SIZE, 3],
                                       [1, SIZE, SIZE], parameters, progress)

    progress(f"layer errors and what float16 and int8 keep, on {len(feeds)} pictures")
    errors, results = layer_errors.measure(models, feeds)
    pictures = [f"de-{number:03d}" for number in range(1, len(feeds) + 1)]
    layer_errors.check(errors, pictures, bounds)
    figures.update(layer_errors.figures(errors, pictures))
    for key, (bound, picture, name) in bounds.items():
        figures[f"layer_error_bound_{key}"] = round(bound, 5)
        figures[f"layer_error_bound_{key}_at"] = f"{name} on image classification's {picture}"

    expected = [gray_picture(m) for m in maps]
    for key in ("f32", "f16", "q"):
        differences = [measures.rmse(gray_picture(o[0]), r) for o, r in zip(results[key], expected)]
        figures[f"rmse_{key}"] = float(np.mean(differences))
        figures[f"accuracy_{key}"] = 1.0 - float(np.mean([min(e / 64.0, 1.0) for e in differences]))
    figures["pictures"] = len(stored)
    figures["grey_spread"] = spread
    figures["grey_step"] = step
    progress(f"done: {figures}")
