"""Image segmentation: DeepLab v3 on a MobileNet v2 body (width 1.0, output
stride 16, 513 x 513 in and out, 21 classes).

The body has seeded weights with batch-norm statistics taken from the
pictures. The head is DeepLab v3's for MobileNet v2: a 1x1 branch and an
image-pooling branch, concatenated and projected to 256 channels, a 1x1
classifier, bilinear upsampling to the input size (corners aligned) and the
transpose to NHWC, all inside the model; the input is normalised inside too.

The classes are regions the builder defines in what the network sees: the
256-channel features of every cell of the candidate pictures, reduced to
their main components and smoothed over neighbouring cells, are clustered
into 21 groups (the largest is class 0). The classifier is the
nearest-centre rule of that clustering, which is linear in the features, so
the model itself draws the regions, coherent and with clear margins. The
references are the model's own class pictures in torch, coloured with the
engine's colour table.
"""

import numpy as np
import torch
from scipy import ndimage
from torch import nn
import torch.nn.functional as F

from .. import backbones, calibration, checks, export, fitting, photos, precisions, runtime

DIRECTORY = "image-segmentation"
BASE = "deeplabv3_mobilenetv2"
SEED = 1121
SIZE = 513
STRIDE = 16
GRID = (SIZE - 1) // STRIDE + 1  # 33 cells a side at output stride 16
CLASSES = 21
PHOTOS = ["astronaut", "chelsea", "coffee", "rocket", "retina"]
CANDIDATES_PER_PHOTO = 3
COMPONENTS = 16             # main components of the features the regions are drawn in
SMOOTHING = 2.0             # cells; Gaussian smoothing of the components before clustering
SCORE_GAP = 8.0             # median gap between a cell's best and second class score
# Mean and spread of the colour channels the model normalises its input by.
INPUT_MEAN = (0.485, 0.456, 0.406)
INPUT_STD = (0.229, 0.224, 0.225)
# A stored picture may have at most MARGIN_SHARE of its pixels with their
# two best class scores closer than MARGIN (1/800 of SCORE_GAP).
# Pixels on a region's edge are close to a decision by nature; with this
# rule, errors below MARGIN cannot take a float32 engine's agreement with
# the references under 0.99.
MARGIN = 0.01
MARGIN_SHARE = 0.01

INPUT_SCALE = np.float32(1.0 / 255.0)


class DeepLabV3(nn.Module):
    """NHWC float input in [0, 1]; NHWC class scores (logits) out."""

    def __init__(self):
        super().__init__()
        self.body = backbones.mobilenet_v2_features(output_stride=STRIDE)
        self.branch = _conv_bn_relu(320, 256)
        self.pool = nn.AdaptiveAvgPool2d(1)
        self.pool_branch = _conv_bn_relu(320, 256)
        self.project = _conv_bn_relu(512, 256)
        self.classifier = nn.Conv2d(256, CLASSES, 1)
        self.register_buffer("mean", torch.tensor(INPUT_MEAN).reshape(1, 3, 1, 1))
        self.register_buffer("std", torch.tensor(INPUT_STD).reshape(1, 3, 1, 1))
        for head in (self.branch, self.pool_branch, self.project, self.classifier):
            backbones.init_weights(head)

    def embed(self, x):
        """The 256-channel features the classifier reads, NCHW."""
        x = (backbones.nhwc_to_nchw(x) - self.mean) / self.std
        f = self.body(x)
        branch = self.branch(f)
        pooled = self.pool_branch(self.pool(f)).expand_as(branch)
        return self.project(torch.cat([branch, pooled], dim=1))

    def forward(self, x):
        logits = self.classifier(self.embed(x))
        logits = F.interpolate(logits, size=(x.shape[1], x.shape[2]), mode="bilinear", align_corners=True)
        return backbones.nchw_to_nhwc(logits)


def _conv_bn_relu(in_channels, out_channels):
    return backbones.conv_norm_act(in_channels, out_channels, 1, activation=nn.ReLU(inplace=True))


def to_input(pixels):
    """Pixels as the engine converts them: v x (1/255) + 0 in single precision."""
    return pixels.astype(np.float32) * INPUT_SCALE + np.float32(0.0)


def class_colour(c, classes=CLASSES):
    """The colour of class c among classes, as the engine computes it in
    single precision: hues from red at 300/(classes-1) degree steps, at
    saturation 0.7 and value 0.8; class 0 is light gray."""
    if c == 0:
        return (204, 204, 204)
    f = np.float32
    h = (c - 1) * (300 // (classes - 1))
    t = f(h) * f(f(1.0) / f(60.0))
    q = np.fmod(t, f(2.0))
    x = f(0.56) - f(abs(q - f(1.0))) * f(0.56)
    high, zero = f(0.56), f(0.0)
    if h < 60:
        rgb = (high, x, zero)
    elif h < 120:
        rgb = (x, high, zero)
    elif h < 180:
        rgb = (zero, high, x)
    elif h < 240:
        rgb = (zero, x, high)
    elif h < 300:
        rgb = (x, zero, high)
    else:
        rgb = (high, zero, x)
    return tuple(int(f(v) * f(255.0) + f(61.2)) for v in rgb)


def class_picture(classes):
    """H x W class indices to the H x W x 3 colour picture."""
    table = np.array([class_colour(c) for c in range(CLASSES)], np.uint8)
    return table[classes]


def fit_regions(features, rng):
    """The classifier (weights [CLASSES x channels], bias) that draws the
    regions, from the features (channels x GRID x GRID) of the pictures."""
    channels = features[0].shape[0]
    cells = np.concatenate([f.reshape(channels, -1).T for f in features]).astype(np.float64)
    mean = cells.mean(axis=0)
    axes = np.linalg.svd(cells - mean, full_matrices=False)[2][:COMPONENTS]
    smoothed = []
    for f in features:
        z = np.einsum("chw,kc->khw", f - mean[:, None, None], axes)
        z = ndimage.gaussian_filter(z, sigma=(0, SMOOTHING, SMOOTHING))
        smoothed.append(z.reshape(COMPONENTS, -1).T)
    points = np.concatenate(smoothed)
    labels = fitting.kmeans(points, CLASSES, rng, iterations=30)
    sizes = np.bincount(labels, minlength=CLASSES)
    order = sorted(range(CLASSES), key=lambda k: (-int(sizes[k]), k))
    checks.require(sizes.min() > 0, "a region cluster is empty")
    centres = np.stack([points[labels == k].mean(axis=0) for k in order])
    # Nearest centre in component space as a linear rule on the features:
    # score_k = 2 c_k . z - |c_k|^2 with z = axes (h - mean).
    weights = 2.0 * centres @ axes
    bias = -(centres ** 2).sum(axis=1) - weights @ mean
    gaps = checks.top_gap(cells @ weights.T + bias)
    scale = SCORE_GAP / float(np.median(gaps))
    return (weights * scale).astype(np.float32), (bias * scale).astype(np.float32)


def build(out):
    progress = runtime.Progress(DIRECTORY)
    rng = runtime.seed_everything(SEED)
    model = backbones.channels_last(DeepLabV3())
    parameters = export.parameter_count(model)
    candidates = crops(rng)
    fit(model, candidates, rng, progress)
    stored, references = store_pictures(out, model, candidates, progress)

    feeds, calibration_feeds = calibration.picture_feeds(stored, to_input, rng, copies=2)
    models, figures = precisions.store(out, BASE, model, torch.from_numpy(to_input(stored[0])[None]),
                                       calibration_feeds, [1, SIZE, SIZE, 3], [1, SIZE, SIZE, CLASSES],
                                       parameters, progress)

    progress("what float16 and int8 keep")
    for key in ("f32", "f16", "q"):
        outputs = precisions.run(models[key], feeds)
        agree = [np.mean(np.argmax(o[0], axis=2) == r) for o, r in zip(outputs, references)]
        figures[f"agreement_{key}"] = float(np.mean(agree))
    figures["pictures"] = len(stored)
    progress(f"done: {figures}")


def crops(rng):
    """CANDIDATES_PER_PHOTO crops of every photo, as (crop, decoded) pairs,
    one list a photo."""
    candidates = []
    for name in PHOTOS:
        photo = photos.load(name)
        cuts = [photos.render(photo, photos.random_box(rng, *photo.shape[:2], 0.8, 1.0), (SIZE, SIZE))
                for _ in range(CANDIDATES_PER_PHOTO)]
        candidates.append([(c, photos.decode(photos.encode_jpeg(c))[0]) for c in cuts])
    return candidates


def fit(model, candidates, rng, progress):
    """Batch-norm statistics from the first crop of every photo, then the
    classifier that draws the regions in the features of all crops."""
    progress("batch-norm statistics")
    fitting.init_batchnorm(model, torch.from_numpy(np.stack([to_input(group[0][1]) for group in candidates])))

    progress("drawing the regions")
    features = [model.embed(torch.from_numpy(to_input(decoded)[None]))[0].numpy()
                for group in candidates for _, decoded in group]
    weights, bias = fit_regions(features, rng)
    with torch.no_grad():
        model.classifier.weight.copy_(torch.from_numpy(weights)[:, :, None, None])
        model.classifier.bias.copy_(torch.from_numpy(bias))


def store_pictures(out, model, candidates, progress):
    """Stores the first decisive crop of every photo with its reference
    class picture, and validations.json; returns the decoded pictures and
    their reference classes."""
    progress("choosing pictures")
    stored, references = [], []
    validations = {}
    for index, group in enumerate(candidates):
        crop, decoded, scores, close = _decisive_crop(model, group, PHOTOS[index], progress)
        number = index + 1
        picture_name = f"is-{number:03d}.jpeg"
        pixels = out.add_picture(picture_name, crop)
        checks.picture(picture_name, pixels, SIZE, SIZE)
        checks.require(np.array_equal(pixels, decoded), f"{picture_name}: JPEG round trip changed")
        classes = np.argmax(scores, axis=2)
        reference_name = f"is-reference-{number:03d}.png"
        data = photos.encode_png(class_picture(classes))
        checks.reference_png(reference_name, data, SIZE, SIZE)
        out.write(reference_name, data)
        validations[out.asset_name(picture_name)] = out.asset_name(reference_name)
        stored.append(decoded)
        references.append(classes)
        out.report.setdefault("classes_used", {})[picture_name] = sorted(int(c) for c in np.unique(classes))
        out.report.setdefault("close_share", {})[picture_name] = close
    checks.keys_in_picture_order(validations, list(validations))
    out.write_json("validations.json", {"validations": validations})
    return stored, references


def _decisive_crop(model, group, photo, progress):
    """The first crop of a photo with at most MARGIN_SHARE of its pixels
    near a decision: (crop, decoded, scores, share of close pixels)."""
    for crop, decoded in group:
        scores = model(torch.from_numpy(to_input(decoded)[None]))[0].numpy()
        close = float(np.mean(checks.top_gap(scores) < MARGIN))
        if close <= MARGIN_SHARE:
            return crop, decoded, scores, close
        progress(f"{photo}: {close:.2%} of the pixels within {MARGIN} of a decision; next crop")
    raise checks.BuildError(f"no crop of {photo} is decisive enough")
