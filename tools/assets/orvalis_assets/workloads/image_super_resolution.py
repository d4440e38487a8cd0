"""Image super-resolution: the residual feature distillation network (RFDN,
50 features, four distillation blocks, enlargement 4, as it won the AIM
2020 efficient super-resolution challenge), 84 x 84 RGB in [0, 1] in,
336 x 336 RGB out (NHWC both), held to [0, 1] by a Clip inside the model.

The network is the published one: a 3x3 convolution to 50 features; four
residual feature distillation blocks, each three distillation steps (a 1x1
convolution keeps 25 channels, a 3x3 shallow residual unit passes 50 on), a
last 3x3 convolution to 25, the four kept parts joined by a 1x1 convolution
and weighted by enhanced spatial attention (a strided 3x3 convolution,
7x7 max pooling with stride 3, convolutions, bilinear upsampling and a
sigmoid); the four block outputs joined by a 1x1 convolution, a 3x3
convolution plus the first features, and the tail: a 3x3 convolution to
3 x 4 x 4 channels and the pixel shuffle by 4. Leaky ReLUs have slope 0.05.

Weights are seeded; the body's last 3x3 convolution starts small beside the
path from the first features (as a trained network's residual path does)
and the tail convolution is fitted by ridge regression so that the model
enlarges like bicubic interpolation of the stored pictures. The references
are the model's own outputs in torch, made 8-bit as the engine makes them:
v x 255 truncated.
"""

import numpy as np
import torch
from PIL import Image
from torch import nn
import torch.nn.functional as F

from .. import calibration, checks, export, fitting, measures, photos, precisions, runtime

DIRECTORY = "image-super-resolution"
BASE = "rfdn"
SEED = 1181
SIZE = 84
SCALE = 4
FEATURES = 50
BLOCKS = 4
SLOPE = 0.05
# The stored pictures, in order: one crop of each photo.
PHOTOS = ["astronaut", "chelsea", "coffee", "rocket", "text", "coins"]
BODY_GAIN = 0.03         # weight scale of the body's last 3x3 convolution
RIDGE_STRENGTH = 1e-3
FIT_STRIDE = 2           # every 2nd pixel of every 2nd row is a fitting sample
# The fitted model must enlarge like bicubic interpolation: the SSIM of its
# 8-bit result with the bicubic enlargement of the picture.
MIN_SSIM_TO_BICUBIC = 0.95
FIGURE_PICTURES = 3

INPUT_SCALE = np.float32(1.0 / 255.0)


def conv(in_channels, out_channels, kernel, stride=1, padding=None):
    return nn.Conv2d(in_channels, out_channels, kernel, stride, kernel // 2 if padding is None else padding)


class ESA(nn.Module):
    """Enhanced spatial attention: the block's features times a sigmoid
    mask drawn from a coarse view of them."""

    def __init__(self, channels):
        super().__init__()
        f = channels // 4
        self.conv1 = conv(channels, f, 1)
        self.conv_f = conv(f, f, 1)
        self.conv_max = conv(f, f, 3)
        self.conv2 = conv(f, f, 3, stride=2, padding=0)
        self.conv3 = conv(f, f, 3)
        self.conv3_ = conv(f, f, 3)
        self.conv4 = conv(f, channels, 1)

    def forward(self, x):
        c1_ = self.conv1(x)
        c1 = self.conv2(c1_)
        v_max = F.max_pool2d(c1, kernel_size=7, stride=3)
        v_range = F.relu(self.conv_max(v_max))
        c3 = F.relu(self.conv3(v_range))
        c3 = self.conv3_(c3)
        c3 = F.interpolate(c3, (x.shape[2], x.shape[3]), mode="bilinear", align_corners=False)
        c4 = self.conv4(c3 + self.conv_f(c1_))
        return x * torch.sigmoid(c4)


class RFDB(nn.Module):
    """A residual feature distillation block."""

    def __init__(self, channels):
        super().__init__()
        kept = channels // 2
        self.c1_d, self.c1_r = conv(channels, kept, 1), conv(channels, channels, 3)
        self.c2_d, self.c2_r = conv(channels, kept, 1), conv(channels, channels, 3)
        self.c3_d, self.c3_r = conv(channels, kept, 1), conv(channels, channels, 3)
        self.c4 = conv(channels, kept, 3)
        self.c5 = conv(kept * 4, channels, 1)
        self.esa = ESA(channels)

    def forward(self, x):
        act = lambda t: F.leaky_relu(t, SLOPE)
        d1, r1 = act(self.c1_d(x)), act(self.c1_r(x) + x)
        d2, r2 = act(self.c2_d(r1)), act(self.c2_r(r1) + r1)
        d3, r3 = act(self.c3_d(r2)), act(self.c3_r(r2) + r2)
        r4 = act(self.c4(r3))
        return self.esa(self.c5(torch.cat([d1, d2, d3, r4], dim=1)))


class RFDN(nn.Module):
    """NHWC float input in [0, 1]; NHWC RGB at SCALE times the size out, in [0, 1]."""

    def __init__(self):
        super().__init__()
        self.fea_conv = conv(3, FEATURES, 3)
        self.blocks = nn.ModuleList(RFDB(FEATURES) for _ in range(BLOCKS))
        self.c = conv(FEATURES * BLOCKS, FEATURES, 1)
        self.lr_conv = conv(FEATURES, FEATURES, 3)
        self.tail = conv(FEATURES, 3 * SCALE * SCALE, 3)
        for m in self.modules():
            if isinstance(m, nn.Conv2d):
                nn.init.kaiming_normal_(m.weight, a=SLOPE, mode="fan_in", nonlinearity="leaky_relu")
                nn.init.zeros_(m.bias)
        with torch.no_grad():
            self.lr_conv.weight.mul_(BODY_GAIN)

    def features(self, x):
        """The 50 channels the tail reads, NCHW at the input size."""
        fea = self.fea_conv(x.permute(0, 3, 1, 2))
        path, outputs = fea, []
        for block in self.blocks:
            path = block(path)
            outputs.append(path)
        joined = F.leaky_relu(self.c(torch.cat(outputs, dim=1)), SLOPE)
        return self.lr_conv(joined) + fea

    def forward(self, x):
        return self.upscale(self.features(x))

    def upscale(self, features):
        """The tail, the pixel shuffle and the Clip on the features."""
        y = self.tail(features)
        n, _, h, w = y.shape
        # The pixel shuffle, laid out NHWC: channel (c, i, j) of the tail
        # gives colour c of the output pixel (SCALE y + i, SCALE x + j).
        y = y.reshape(n, 3, SCALE, SCALE, h, w).permute(0, 4, 2, 5, 3, 1)
        return torch.clamp(y.reshape(n, h * SCALE, w * SCALE, 3), 0.0, 1.0)


def to_input(pixels):
    """Pixels as the engine converts them: v x (1/255) + 0 in single precision."""
    return pixels.astype(np.float32) * INPUT_SCALE + np.float32(0.0)


def result_picture(values):
    """The engine's 8-bit picture of an output in [0, 1]: v x 255 in single
    precision, truncated toward zero and held to 0..255."""
    product = np.asarray(values, np.float32) * np.float32(255.0)
    return np.clip(np.trunc(product), 0, 255).astype(np.uint8)


def bicubic(pixels):
    """The picture enlarged SCALE times with Pillow's bicubic filter."""
    h, w = pixels.shape[:2]
    return np.asarray(Image.fromarray(pixels).resize((w * SCALE, h * SCALE), Image.Resampling.BICUBIC))


def fit_tail(model, features, stored):
    """Ridge regression of the tail on the 3x3 neighbourhoods of the
    features (of the stored pictures) towards the bicubic enlargements,
    unshuffled."""
    # The 3x3 neighbourhood of every sampled pixel, zero beyond the border,
    # in the order of the tail's weights (channel, row, column).
    patches = F.unfold(features, 3, padding=1).reshape(len(stored), FEATURES * 9, SIZE, SIZE)
    samples = patches[:, :, ::FIT_STRIDE, ::FIT_STRIDE].permute(0, 2, 3, 1).reshape(-1, FEATURES * 9)
    targets = []
    for p in stored:
        t = bicubic(p).astype(np.float32) / 255.0
        t = t.reshape(SIZE, SCALE, SIZE, SCALE, 3).transpose(4, 1, 3, 0, 2).reshape(3 * SCALE * SCALE, SIZE, SIZE)
        targets.append(t[:, ::FIT_STRIDE, ::FIT_STRIDE].reshape(3 * SCALE * SCALE, -1).T)
    weights, bias = fitting.ridge(samples.numpy(), np.concatenate(targets), RIDGE_STRENGTH)
    with torch.no_grad():
        model.tail.weight.copy_(torch.from_numpy(weights).reshape(model.tail.weight.shape))
        model.tail.bias.copy_(torch.from_numpy(bias))


def store_pictures(out, rng):
    """One crop of each photo of PHOTOS, stored and listed in images.json;
    returns the pixels as the decoder gives them back."""
    stored, images = [], []
    for number, name in enumerate(PHOTOS, start=1):
        photo = photos.load(name)
        crop = photos.render(photo, photos.random_box(rng, *photo.shape[:2], 0.5, 0.9), (SIZE, SIZE))
        file_name = f"isr-{number:03d}.jpeg"
        pixels = out.add_picture(file_name, crop)
        checks.picture(file_name, pixels, SIZE, SIZE)
        stored.append(pixels)
        images.append(out.asset_name(file_name))
    out.write_json("images.json", {"images": images})
    return stored


def store_references(out, stored, outputs):
    """The 8-bit results, refused unless close to the bicubic enlargement;
    returns the smallest likeness to it."""
    references, likeness = {}, []
    for number, (pixels, values) in enumerate(zip(stored, outputs), start=1):
        picture = result_picture(values)
        similar = measures.ssim(picture, bicubic(pixels))
        checks.require(similar >= MIN_SSIM_TO_BICUBIC,
                       f"isr-{number:03d}: the model does not enlarge like bicubic ({similar:.3f})")
        likeness.append(similar)
        references[f"isr-{number:03d}.jpeg"] = (f"isr-{number:03d}-reference.png", picture)
    out.add_references(references, SIZE * SCALE, SIZE * SCALE)
    return min(likeness)


def build(out):
    progress = runtime.Progress(DIRECTORY)
    rng = runtime.seed_everything(SEED)
    model = RFDN().eval()
    parameters = export.parameter_count(model)

    stored = store_pictures(out, rng)
    batch = torch.from_numpy(np.stack([to_input(p) for p in stored]))

    progress("fitting the tail")
    features = fitting.batched(model.features, batch, 1)
    fit_tail(model, features, stored)

    progress("references")
    # The model's last steps on the features already computed.
    outputs = model.upscale(features).numpy()
    likeness = store_references(out, stored, outputs)

    feeds, calibration_feeds = calibration.picture_feeds(stored, to_input, rng, every=2, augmented_every=3)
    models, figures = precisions.store(out, BASE, model, batch[:1], calibration_feeds, [1, SIZE, SIZE, 3],
                                       [1, SIZE * SCALE, SIZE * SCALE, 3], parameters, progress)

    progress("what float16 and int8 keep")
    figures.update(measures.ssim_kept(models, feeds[:FIGURE_PICTURES], [result_picture(v) for v in outputs],
                                      result_picture))
    figures["pictures"] = len(stored)
    figures["ssim_to_bicubic"] = likeness
    progress(f"done: {figures}")
