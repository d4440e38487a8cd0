"""Pose estimation: the two-branch body-pose network on the first ten
VGG-19 layers (368 x 368), one part-affinity-field branch and one
confidence-map branch, a first stage and five refinement stages.

The network is the published one at its published widths: ten VGG-19 3x3
convolutions (64, 64, 128, 128, 256 x 4, 512, 512) with three max-pools,
two 3x3 feature convolutions (256, 128), a first stage of three 3x3
convolutions (128) and two 1x1 convolutions (512, then the maps) per
branch, and five refinement stages of five 7x7 convolutions (128) and two
1x1 convolutions (128, then the maps) per branch over the features and both
maps of the stage before. The outputs are the last stage's part affinity
fields [1, 46, 46, 38] and confidence maps [1, 46, 46, 19].

Weights are seeded; batch-norm statistics (folded into the convolutions)
come from the pictures, the refinement stages' one stage at a time on what
the stage before it gives; the 7x7 kernels of the refinement stages start
as a centre tap plus noise, so each stage keeps the spatial detail of what
it reads as a trained one does. The first stage's confidence maps come from
keypoint detectors fitted in closed form, the part affinity fields and each
refinement stage's confidence maps by ridge regression, towards
OpenPose-style targets (unit vectors along each limb) and the maps of the
stage before. The people are the astronaut and the photographer of
scikit-image's photos, their keypoints placed by hand (KEYPOINTS), in crops
moved, scaled and mirrored.

The references are the model's own keypoints in torch, decoded here as the
engine decodes them: the first cell of each channel's largest value, its
top-left pixel.
"""

import numpy as np
import torch
from torch import nn

from .. import backbones, calibration, checks, export, fitting, graph_eval, photos, precisions, runtime

DIRECTORY = "pose-estimation"
BASE = "openposev2_vgg19"
SEED = 1131
SIZE = 368
GRID = 46
STRIDE = SIZE // GRID
PICTURES = 10
CANDIDATES = 20

KEYPOINT_NAMES = ["Nose", "Neck", "RShoulder", "RElbow", "RWrist", "LShoulder", "LElbow", "LWrist",
                  "RHip", "RKnee", "RAnkle", "LHip", "LKnee", "LAnkle", "REye", "LEye", "REar", "LEar",
                  "Bkg"]
PARTS = len(KEYPOINT_NAMES)           # 18 keypoints and the background
# Limbs of the part affinity fields: 19 pairs of keypoints, two channels each.
LIMBS = [(1, 2), (1, 5), (2, 3), (3, 4), (5, 6), (6, 7), (1, 8), (8, 9), (9, 10), (1, 11), (11, 12),
         (12, 13), (1, 0), (0, 14), (14, 16), (0, 15), (15, 17), (2, 16), (5, 17)]
FIELDS = 2 * len(LIMBS)
# Channels that enter the workload's similarity (all but "Neck" and "Bkg").
SCORED = [k for k, name in enumerate(KEYPOINT_NAMES) if name not in ("Neck", "Bkg")]
CONFIDENCE_THRESHOLD = 0.1

# Keypoints placed by hand in the 512 x 512 photos, (x, y) in pixels; the
# subject's right and left. Keypoints hidden in a photo are absent.
KEYPOINTS = {
    "astronaut": {"Nose": (222, 128), "Neck": (224, 205), "RShoulder": (112, 272), "RElbow": (58, 400),
                  "RWrist": (150, 492), "LShoulder": (330, 272), "LElbow": (352, 392),
                  "REye": (203, 109), "LEye": (244, 109), "REar": (176, 118), "LEar": (284, 118)},
    "camera": {"Nose": (253, 162), "Neck": (185, 190), "RShoulder": (150, 200), "RElbow": (168, 268),
               "RWrist": (210, 222), "LElbow": (266, 252), "LWrist": (300, 200), "RHip": (84, 372),
               "RKnee": (104, 470), "REye": (235, 150), "REar": (190, 140)},
}

VGG_LAYERS = [64, 64, "M", 128, 128, "M", 256, 256, 256, 256, "M", 512, 512]
FEATURES = (256, 128)          # the two feature convolutions after the VGG layers
STAGE1 = (128, 512)            # first stage: 3x3 width, 1x1 width
REFINE = (128, 128)            # refinement stages: 7x7 width, 1x1 width
REFINEMENT_STAGES = 5
CENTRE_NOISE = 0.02            # refinement kernels: centre tap plus noise of this relative size

HEAT_SIGMA = 0.9               # cells
FIELD_REACH = 1.0              # cells from a limb that carry its unit vector
RIDGE_STRENGTH = 10.0
REFINE_RIDGE_STRENGTH = 1e-3
DETECTOR_GAP = 0.02            # a detector's own cell clears its threshold by this share
ABSENT = 0.1                   # confidence maps where no keypoint is
STATISTICS_EVERY = 3           # batch-norm statistics from every third candidate
# The int8 scales come from every CALIBRATION_EVERY-th stored picture and a
# variant of every other one of those; the builder's own figures of what
# float16 and int8 keep from the first FIGURE_PICTURES.
CALIBRATION_EVERY = 2
FIGURE_PICTURES = 3
# A stored picture keeps every scored keypoint at least this far from the
# threshold 0.1 and its best cell this far above any other cell: what
# float32 rounding can move in maps of order 1, so that the engine's float32
# decodes what the builder did and float16 and int8 can show what they lose.
CONFIDENCE_MARGIN = checks.SP_TOLERANCE
PEAK_MARGIN = checks.SP_TOLERANCE

INPUT_SCALE = np.float32(0.003921569)


def _conv(in_channels, out_channels, kernel):
    # The published network has no batch norms to take an epsilon from:
    # torch's default.
    return backbones.conv_norm_act(in_channels, out_channels, kernel, activation=nn.ReLU(inplace=True), eps=1e-5)


class Branch(nn.Module):
    """One branch of a stage: its convolutions, then a 1x1 layer and the
    1x1 predictor."""

    def __init__(self, in_channels, width, kernel, layers, hidden, outputs):
        super().__init__()
        convs = []
        for _ in range(layers):
            convs.append(_conv(in_channels, width, kernel))
            in_channels = width
        self.convs = nn.Sequential(*convs)
        self.hidden = _conv(width, hidden, 1)
        self.predict = nn.Conv2d(hidden, outputs, 1)

    def features(self, x):
        return self.hidden(self.convs(x))

    def forward(self, x):
        return self.predict(self.features(x))


class Stage(nn.Module):
    def __init__(self, in_channels, width, kernel, layers, hidden):
        super().__init__()
        self.fields = Branch(in_channels, width, kernel, layers, hidden, FIELDS)
        self.heat = Branch(in_channels, width, kernel, layers, hidden, PARTS)

    def forward(self, x):
        return self.fields(x), self.heat(x)


class PoseNetwork(nn.Module):
    """NHWC float input in [0, 1]; the last stage's part affinity fields
    [1, 46, 46, 38] and confidence maps [1, 46, 46, 19] out, NHWC."""

    def __init__(self):
        super().__init__()
        layers, channels = [], 3
        for item in VGG_LAYERS:
            if item == "M":
                layers.append(nn.MaxPool2d(2, 2))
            else:
                layers.append(_conv(channels, item, 3))
                channels = item
        for item in FEATURES:
            layers.append(_conv(channels, item, 3))
            channels = item
        self.body = nn.Sequential(*layers)
        self.feature_channels = channels
        self.stage1 = Stage(channels, STAGE1[0], 3, 3, STAGE1[1])
        refine_in = channels + FIELDS + PARTS
        self.refinements = nn.ModuleList(Stage(refine_in, REFINE[0], 7, 5, REFINE[1])
                                         for _ in range(REFINEMENT_STAGES))
        backbones.init_weights(self)
        for stage in self.refinements:
            for branch in (stage.fields, stage.heat):
                for number, block in enumerate(branch.convs):
                    _centre_tap(block[0], first=FIELDS if number == 0 else 0)
                _centre_tap(branch.hidden[0], first=0)

    def features(self, x):
        return self.body(backbones.nhwc_to_nchw(x))

    def stages(self, features):
        fields, heat = self.stage1(features)
        for stage in self.refinements:
            fields, heat = stage(torch.cat([fields, heat, features], dim=1))
        return fields, heat

    def forward(self, x):
        fields, heat = self.stages(self.features(x))
        return backbones.nchw_to_nhwc(fields), backbones.nchw_to_nhwc(heat)


def _centre_tap(conv, first):
    """A kernel that passes input channel first + c to output c at its
    centre, plus seeded noise (the stage keeps the spatial detail of what it
    reads instead of blurring it over 7 x 7 cells at every layer). The
    refinement stage's first layer passes the confidence maps and the first
    of the body's features (the input channels after the fields)."""
    with torch.no_grad():
        out_channels, in_channels, kh, kw = conv.weight.shape
        conv.weight.mul_(CENTRE_NOISE)
        count = min(out_channels, in_channels - first)
        index = torch.arange(count)
        conv.weight[index, index + first, kh // 2, kw // 2] += 1.0


def _read_evenly(stage, inputs):
    """Makes the centre taps of a refinement stage's first layers read each
    passed channel at the spread of the body's features, so that sparse
    maps (a peak here and there, a spread well below the features') keep
    their detail beside the noise of the other taps."""
    spread = inputs.permute(1, 0, 2, 3).reshape(inputs.shape[1], -1).std(dim=1)
    reference = spread[FIELDS + PARTS:].mean()
    for branch in (stage.fields, stage.heat):
        conv = branch.convs[0][0]
        out_channels, in_channels, kh, kw = conv.weight.shape
        index = torch.arange(min(out_channels, in_channels - FIELDS))
        passed = spread[index + FIELDS]
        # A channel that does not vary (a keypoint no picture shows) keeps its tap.
        gain = torch.where(passed > 1e-3 * reference, reference / passed.clamp(min=1e-30), torch.ones_like(passed))
        with torch.no_grad():
            conv.weight[index, index + FIELDS, kh // 2, kw // 2] += gain - 1.0


def to_input(pixels):
    """Pixels as the engine converts them: v x 0.003921569 in single precision."""
    return pixels.astype(np.float32) * INPUT_SCALE


def _batch(pixel_list):
    return torch.from_numpy(np.stack([to_input(p) for p in pixel_list]))


def compose(rng, number):
    """One picture: a square crop of a photo around its person, moved,
    scaled and perhaps mirrored, at 368 x 368. Returns the pixels and the
    keypoints {channel: (x, y)} in picture pixels (mirrored pictures swap
    right and left)."""
    name = sorted(KEYPOINTS)[number % len(KEYPOINTS)]
    photo = photos.load(name)
    height, width = photo.shape[:2]
    side = float(min(height, width)) * rng.uniform(0.72, 1.0)
    left = rng.uniform(0, width - side)
    top = rng.uniform(0, height - side)
    flip = bool(rng.integers(2))
    pixels = photos.render(photo, (left, top, left + side, top + side), (SIZE, SIZE), flip=flip)
    scale = SIZE / side
    keypoints = {}
    for part, (x, y) in KEYPOINTS[name].items():
        u = (x + 0.5 - left) * scale - 0.5
        v = (y + 0.5 - top) * scale - 0.5
        if flip:
            u = SIZE - 1 - u
            part = _mirror(part)
        if 0 <= u < SIZE and 0 <= v < SIZE:
            keypoints[KEYPOINT_NAMES.index(part)] = (u, v)
    return pixels, keypoints


def _mirror(part):
    if part[0] == "R" and part != "Bkg":
        return "L" + part[1:]
    if part[0] == "L":
        return "R" + part[1:]
    return part


def targets(keypoints):
    """OpenPose-style targets on the 46 x 46 grid (NCHW without batch): a
    Gaussian around the cell of each keypoint, the background one minus
    their largest; for each limb with both ends present, its unit vector in
    the cells near it."""
    rows, columns = np.mgrid[0:GRID, 0:GRID].astype(np.float64)
    heat = np.zeros((PARTS, GRID, GRID), np.float32)
    for k, (x, y) in keypoints.items():
        cx, cy = int(x) // STRIDE, int(y) // STRIDE
        heat[k] = np.exp(-((columns - cx) ** 2 + (rows - cy) ** 2) / (2 * HEAT_SIGMA ** 2))
    heat[PARTS - 1] = 1.0 - heat[:PARTS - 1].max(axis=0)
    fields = np.zeros((FIELDS, GRID, GRID), np.float32)
    for limb, (a, b) in enumerate(LIMBS):
        if a not in keypoints or b not in keypoints:
            continue
        start = np.array(keypoints[a]) / STRIDE
        end = np.array(keypoints[b]) / STRIDE
        direction = end - start
        length = np.hypot(*direction)
        if length < 1e-6:
            continue
        unit = direction / length
        px, py = columns + 0.5 - start[0], rows + 0.5 - start[1]
        along = px * unit[0] + py * unit[1]
        across = np.abs(px * unit[1] - py * unit[0])
        near = (along >= -FIELD_REACH) & (along <= length + FIELD_REACH) & (across <= FIELD_REACH)
        fields[2 * limb][near] = unit[0]
        fields[2 * limb + 1][near] = unit[1]
    return fields, heat


class _BodyAndFirst(nn.Module):
    """The body and the first stage, for their batch-norm statistics."""

    def __init__(self, model):
        super().__init__()
        self.body = model.body
        self.stage1 = model.stage1

    def forward(self, x):
        return self.stage1(self.body(backbones.nhwc_to_nchw(x)))


def _cells(tensor):
    """NCHW -> (N x H x W) rows of C."""
    return tensor.permute(0, 2, 3, 1).reshape(-1, tensor.shape[1]).numpy()


def _set_predictor(conv, weights, bias):
    with torch.no_grad():
        conv.weight.copy_(torch.from_numpy(weights)[:, :, None, None])
        conv.bias.copy_(torch.from_numpy(bias))


def keypoint_detectors(maps, keypoints):
    """Detectors of each keypoint of each picture on the first stage's
    maps (N x C x H x W): the map's direction d at the keypoint's cell
    (centred on the mean over every cell) and a threshold just above the
    largest response d . (v - mean) at any cell that is not within one cell
    of a keypoint of that channel in some picture. A detector whose own
    cell does not clear that threshold by DETECTOR_GAP is left out.
    Returns (channel, direction, threshold, own response) per detector and
    the mean."""
    cells = maps.permute(0, 2, 3, 1).numpy().astype(np.float64)
    mean = cells.reshape(-1, cells.shape[-1]).mean(axis=0)
    centred = cells - mean
    rows, columns = np.mgrid[0:GRID, 0:GRID]
    detectors = []
    for picture, points in enumerate(keypoints):
        for k, (x, y) in sorted(points.items()):
            own = centred[picture, int(y) // STRIDE, int(x) // STRIDE]
            strength = float(np.linalg.norm(own))
            direction = own / strength
            responses = centred @ direction
            elsewhere = np.ones(responses.shape, bool)
            for other, other_points in enumerate(keypoints):
                if k in other_points:
                    ox, oy = other_points[k]
                    elsewhere[other] &= np.maximum(abs(rows - int(oy) // STRIDE),
                                                   abs(columns - int(ox) // STRIDE)) > 1
            threshold = float(responses[elsewhere].max()) + DETECTOR_GAP * strength
            if threshold < strength:
                detectors.append((k, direction, threshold, strength))
    return detectors, mean


def fit(model, pictures, keypoints, progress):
    """Batch-norm statistics and predictors, stage by stage: the first
    stage's confidence maps from keypoint detectors, its part affinity
    fields by ridge regression; each refinement stage's statistics on what
    the stage before gives, its confidence maps by ridge regression to that
    stage's and its fields to the targets. Returns the last stage's
    confidence maps of the pictures (N x C x H x W), as the model computes
    them."""
    batch = _batch(pictures)
    field_targets = torch.from_numpy(np.stack([targets(k)[0] for k in keypoints]))

    progress("batch-norm statistics of the body and the first stage")
    fitting.init_batchnorm(_BodyAndFirst(model), batch[::STATISTICS_EVERY])
    progress("features")
    features = fitting.batched(model.features, batch, 4)

    progress("first-stage predictors")
    hidden = fitting.batched(model.stage1.fields.features, features, 4)
    _set_predictor(model.stage1.fields.predict, *fitting.ridge(_cells(hidden), _cells(field_targets), RIDGE_STRENGTH))
    _fit_detectors(model.stage1.heat, features, keypoints)
    fields, heat = _run_stage(model.stage1, features)

    for number, stage in enumerate(model.refinements, start=2):
        progress(f"stage {number}")
        inputs = torch.cat([fields, heat, features], dim=1)
        _read_evenly(stage, inputs)
        fitting.init_batchnorm(stage, inputs)
        hidden = fitting.batched(stage.fields.features, inputs, 4)
        _set_predictor(stage.fields.predict, *fitting.ridge(_cells(hidden), _cells(field_targets), RIDGE_STRENGTH))
        hidden = fitting.batched(stage.heat.features, inputs, 4)
        _set_predictor(stage.heat.predict, *fitting.ridge(_cells(hidden), _cells(heat), REFINE_RIDGE_STRENGTH))
        fields, heat = _run_stage(stage, inputs)
    return heat


def _run_stage(stage, inputs):
    """A stage's two maps over the inputs, in batches."""
    fields, heat = [], []
    with torch.no_grad():
        for start in range(0, inputs.shape[0], 4):
            f, h = stage(inputs[start:start + 4])
            fields.append(f)
            heat.append(h)
    return torch.cat(fields), torch.cat(heat)


def _fit_detectors(branch, features, keypoints):
    """The first stage's confidence maps: each hidden unit of the branch's
    1x1 layer is one keypoint detector, and the predictor adds a channel's
    detectors up so that a detector gives 1 at its own cell."""
    detectors, mean = keypoint_detectors(fitting.batched(branch.convs, features, 4), keypoints)
    units = branch.hidden[0].out_channels
    checks.require(len(detectors) <= units, f"{len(detectors)} keypoint detectors for {units} units")
    weight = np.zeros((units, branch.hidden[0].in_channels), np.float32)
    bias = np.zeros(units, np.float32)
    predict = np.zeros((PARTS, units), np.float32)
    # Below zero where no detector fires, so a keypoint that is not there
    # stays clear of the threshold.
    predict_bias = np.full(PARTS, -ABSENT, np.float32)
    predict_bias[PARTS - 1] = 1.0
    for unit, (k, direction, threshold, strength) in enumerate(detectors):
        weight[unit] = direction
        bias[unit] = -(direction @ mean + threshold)
        predict[k, unit] = 1.0 / (strength - threshold)
        predict[PARTS - 1, unit] = -1.0 / (strength - threshold)
    with torch.no_grad():
        branch.hidden[0].weight.copy_(torch.from_numpy(weight)[:, :, None, None])
        branch.hidden[0].bias.copy_(torch.from_numpy(bias))
    _set_predictor(branch.predict, predict, predict_bias)


def decode(heat):
    """The engine's decoding of one confidence map (H x W x C, float32):
    per channel the first cell in row-major order holding its largest value
    (above 0), mapped to the top-left pixel of the cell; (0, 0) and 0 when
    no value is above 0."""
    rows, columns, channels = heat.shape
    coordinates = [(0, 0)] * channels
    confidences = [np.float32(0)] * channels
    flat = heat.reshape(-1, channels)
    for k in range(channels):
        cell = int(np.argmax(flat[:, k]))   # the first of equal largest values
        value = flat[cell, k]
        if value > 0:
            r, c = divmod(cell, columns)
            coordinates[k] = (c * SIZE // columns, r * SIZE // rows)
            confidences[k] = np.float32(value)
    return coordinates, confidences


def close_calls(heat):
    """What would make a picture's scored keypoints depend on rounding: a
    largest value near the threshold, or a runner-up cell near the best."""
    problems = []
    flat = heat.reshape(-1, heat.shape[2]).astype(np.float64)
    for k in SCORED:
        ordered = np.sort(flat[:, k])
        best, second = ordered[-1], ordered[-2]
        if abs(best - CONFIDENCE_THRESHOLD) < CONFIDENCE_MARGIN:
            problems.append(f"{KEYPOINT_NAMES[k]} at {best:.3f}")
        elif best >= CONFIDENCE_THRESHOLD and best - second < PEAK_MARGIN:
            problems.append(f"{KEYPOINT_NAMES[k]} peak {best:.3f} beside {second:.3f}")
    return problems


def misplaced(heat, keypoints):
    """Keypoints the model misses or puts more than a cell from the person's."""
    coordinates, confidences = decode(heat)
    problems = []
    for k in SCORED:
        present = k in keypoints
        found = confidences[k] >= CONFIDENCE_THRESHOLD
        if present != found:
            problems.append(f"{KEYPOINT_NAMES[k]} {'missed' if present else 'found where there is none'}")
        elif present:
            cell = (coordinates[k][0] // STRIDE, coordinates[k][1] // STRIDE)
            true = (int(keypoints[k][0]) // STRIDE, int(keypoints[k][1]) // STRIDE)
            if max(abs(cell[0] - true[0]), abs(cell[1] - true[1])) > 1:
                problems.append(f"{KEYPOINT_NAMES[k]} at cell {cell}, the person's is {true}")
    return problems


def reference_entry(heat):
    coordinates, confidences = decode(heat)
    return {name: {"x": int(coordinates[k][0]), "y": int(coordinates[k][1]),
                   "confidence": float(confidences[k])}
            for k, name in enumerate(KEYPOINT_NAMES)}


def make_candidates(rng):
    """CANDIDATES pictures with their people's keypoints: (pixels, the pixels
    as the JPEG decoder gives them back, keypoints)."""
    candidates = []
    for number in range(CANDIDATES):
        pixels, keypoints = compose(rng, number)
        # Fitted as they will be stored: through JPEG.
        candidates.append((pixels, photos.decode(photos.encode_jpeg(pixels))[0], keypoints))
    return candidates


def choose_pictures(out, candidates, heat, progress):
    """Stores the first PICTURES candidates whose keypoints are decisive and
    where the person's are, and their references; returns the pictures'
    asset names, their decoded pixels and the references."""
    images, stored, reference = [], [], {}
    for number, ((pixels, decoded, keypoints), maps) in enumerate(zip(candidates, heat), start=1):
        if len(images) == PICTURES:
            break
        maps = maps.permute(1, 2, 0).numpy()
        problems = close_calls(maps) + misplaced(maps, keypoints)
        if problems:
            progress(f"candidate {number}: refused ({'; '.join(problems[:3])})")
            continue
        file_name = f"pe-{len(images) + 1:03d}.jpeg"
        stored_pixels = out.add_picture(file_name, pixels)
        checks.picture(file_name, stored_pixels, SIZE, SIZE)
        checks.require(np.array_equal(stored_pixels, decoded), f"{file_name}: JPEG round trip changed")
        name = out.asset_name(file_name)
        images.append(name)
        stored.append(decoded)
        reference[name] = reference_entry(maps)
    checks.require(len(images) == PICTURES, f"only {len(images)} pictures are decisive")
    out.write_json("validation.json", {"reference": reference})
    return images, stored, reference


def keypoint_agreement(model, feeds, expected):
    """The share of scored reference keypoints that a stored model (run in
    torch) puts on the same pixel, averaged over the pictures."""
    runner = graph_eval.GraphRunner(model)
    kept = []
    for feed, want in zip(feeds, expected):
        got = reference_entry(runner.run(feed)[1][0])
        same = [got[KEYPOINT_NAMES[k]]["x"] == want[KEYPOINT_NAMES[k]]["x"]
                and got[KEYPOINT_NAMES[k]]["y"] == want[KEYPOINT_NAMES[k]]["y"]
                for k in SCORED if want[KEYPOINT_NAMES[k]]["confidence"] >= CONFIDENCE_THRESHOLD]
        kept.append(float(np.mean(same)) if same else 0.0)
    return float(np.mean(kept))


def build(out):
    progress = runtime.Progress(DIRECTORY)
    rng = runtime.seed_everything(SEED)
    model = backbones.channels_last(PoseNetwork())
    parameters = export.parameter_count(model)

    candidates = make_candidates(rng)
    heat = fit(model, [c[1] for c in candidates], [c[2] for c in candidates], progress)

    progress("choosing pictures")
    images, stored, reference = choose_pictures(out, candidates, heat, progress)

    feeds, calibration_feeds = calibration.picture_feeds(stored, to_input, rng, every=CALIBRATION_EVERY,
                                                         augmented_every=2 * CALIBRATION_EVERY)
    models, figures = precisions.store(out, BASE, model, _batch([stored[0]]), calibration_feeds,
                                       [1, SIZE, SIZE, 3],
                                       {"fields": [1, GRID, GRID, FIELDS], "heat": [1, GRID, GRID, PARTS]},
                                       parameters, progress)

    progress("what float16 and int8 keep")
    expected = [reference[name] for name in images]
    for key in ("f32", "f16", "q"):
        figures[f"agreement_{key}"] = keypoint_agreement(models[key], feeds[:FIGURE_PICTURES],
                                                         expected[:FIGURE_PICTURES])
    figures["pictures"] = len(images)
    figures["stages"] = 1 + REFINEMENT_STAGES
    progress(f"done: {figures}")
