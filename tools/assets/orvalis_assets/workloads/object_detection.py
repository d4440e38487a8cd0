"""Object detection: SSD on a MobileNet v1 body (width 1.0, 300 x 300, 91
classes with the background first, 1917 anchors).

The body has seeded weights with batch-norm statistics taken from the
pictures. The detector is SSD's for MobileNet v1: the 19 x 19 map of the
eleventh block and the 10 x 10 map of the last, four extra layers down to
1 x 1, and 1x1 box and class predictors on the six maps; the class scores
leave the model through a softmax.

The pictures are composed scenes: objects cut from the photos (a cat, a cup
of coffee, an astronaut, a horse, a rocket) laid square on a texture, each
where one anchor of the 10 x 10 or 5 x 5 map lies (moved and scaled a
little). The predictors are fitted in closed form on the features of those
maps: that anchor's class scores by ridge regression to a clear logit for
the object's class and a clear negative one elsewhere (every other cell and
anchor stays background), its box offsets by ridge regression to the
object's box. The references are the model's own detections in torch,
decoded, thresholded and suppressed here as the engine does.
"""

import math

import numpy as np
import torch
from torch import nn

from .. import backbones, calibration, checks, detection, export, fitting, graph_eval, photos, precisions, runtime

DIRECTORY = "object-detection"
BASE = "mobilenetv1_ssd"
SEED = 1141
SIZE = 300
CLASSES = 91  # background first

# Object photo -> (class index, label, crop of the photo showing the object
# as (left, top, right, bottom) fractions).
OBJECTS = {
    "chelsea": (17, "cat", (0.2, 0.0, 0.85, 0.95)),
    "coffee": (47, "cup of coffee", (0.15, 0.05, 0.85, 0.95)),
    "astronaut": (1, "astronaut", (0.2, 0.0, 0.75, 0.55)),
    "horse": (19, "horse", (0.0, 0.0, 1.0, 1.0)),
    "rocket": (5, "rocket launch", (0.2, 0.0, 0.8, 0.6)),
}
BACKGROUNDS = ["grass", "gravel", "brick"]
SCENES = 8                 # composed pictures offered; the decisive ones are stored
MIN_PICTURES = 6

# The anchors of the six maps: SSD's scales from 0.2 to 0.95, three anchors
# a cell on the first map (scale 0.1, and 0.2 at aspect ratios 2 and 1/2),
# six on the others (aspect ratios 1, 2, 1/2, 3, 1/3 and a square between
# this map's scale and the next).
GRIDS = [19, 10, 5, 3, 2, 1]
CHANNELS = [512, 1024, 512, 256, 256, 128]
MIN_SCALE, MAX_SCALE = 0.2, 0.95
ASPECTS = [1.0, 2.0, 0.5, 3.0, 1.0 / 3.0]
# Maps whose first (square) anchor carries objects.
OBJECT_MAPS = (1, 2)

VARIANCES = (np.float32(0.1), np.float32(0.1), np.float32(0.2), np.float32(0.2))
SCORE_THRESHOLD = np.float32(0.79)
IOU_THRESHOLD = np.float32(0.15)
TARGET_LOGIT = 7.0          # fitted logit of an object's class at its anchor; minus this elsewhere
UNUSED_LOGIT = -10.0        # classes no object has
RIDGE_STRENGTH = 1e-3       # relative to the mean feature energy
POSITIVE_WEIGHT = 20
# A stored picture has no class score within SCORE_MARGIN of the threshold
# and no pair of same-class candidates whose overlap is within IOU_MARGIN
# of the suppression threshold: what float32 rounding can move in values
# of order 1.
SCORE_MARGIN = checks.SP_TOLERANCE
IOU_MARGIN = checks.SP_TOLERANCE

INPUT_SCALE = np.float32(2.0 / 255.0)
INPUT_OFFSET = np.float32(-1.0)


def anchor_shapes():
    """Per map, the (width, height) of its anchors in unit coordinates."""
    scales = [MIN_SCALE + (MAX_SCALE - MIN_SCALE) * k / (len(GRIDS) - 1) for k in range(len(GRIDS))] + [1.0]
    shapes = []
    for k in range(len(GRIDS)):
        if k == 0:
            pairs = [(0.1, 1.0), (scales[0], 2.0), (scales[0], 0.5)]
        else:
            pairs = [(scales[k], a) for a in ASPECTS] + [(math.sqrt(scales[k] * scales[k + 1]), 1.0)]
        shapes.append([(s * math.sqrt(a), s / math.sqrt(a)) for s, a in pairs])
    return shapes


def anchors():
    """All anchors as float32 (x1, y1, x2, y2), in the model's output order:
    map by map, row by row, column by column, anchor by anchor."""
    boxes = []
    for grid, shapes in zip(GRIDS, anchor_shapes()):
        for row in range(grid):
            for column in range(grid):
                cx, cy = (column + 0.5) / grid, (row + 0.5) / grid
                boxes += [(cx - w / 2, cy - h / 2, cx + w / 2, cy + h / 2) for w, h in shapes]
    return np.array(boxes, np.float32)


def anchor_index(level, row, column, slot=0):
    shapes = anchor_shapes()
    first = sum(g * g * len(s) for g, s in zip(GRIDS[:level], shapes[:level]))
    return first + (row * GRIDS[level] + column) * len(shapes[level]) + slot


def _extra(in_channels, middle, out_channels):
    return nn.Sequential(backbones.conv_bn_relu6(in_channels, middle, 1),
                         backbones.conv_bn_relu6(middle, out_channels, 3, stride=2))


class SSD(nn.Module):
    """NHWC float input in [-1, 1]; box offsets [1, 1917, 4] and class
    scores [1, 1917, 91] (softmax) out."""

    def __init__(self):
        super().__init__()
        features = backbones.MobileNetV1Features()
        # Stem and eleven blocks (19 x 19, 512 channels), then the last two (10 x 10, 1024).
        self.body19 = features.layers[:23]
        self.body10 = features.layers[23:]
        self.extras = nn.ModuleList([_extra(1024, 256, 512), _extra(512, 128, 256),
                                     _extra(256, 128, 256), _extra(256, 64, 128)])
        counts = [len(s) for s in anchor_shapes()]
        self.box_heads = nn.ModuleList(nn.Conv2d(c, n * 4, 1) for c, n in zip(CHANNELS, counts))
        self.class_heads = nn.ModuleList(nn.Conv2d(c, n * CLASSES, 1) for c, n in zip(CHANNELS, counts))
        backbones.init_weights(self.extras)

    def maps(self, x):
        """The six feature maps the predictors read, NCHW."""
        x = self.body19(backbones.nhwc_to_nchw(x))
        maps = [x]
        x = self.body10(x)
        maps.append(x)
        for extra in self.extras:
            x = extra(x)
            maps.append(x)
        return maps

    def forward(self, x):
        boxes, scores = [], []
        for m, box_head, class_head in zip(self.maps(x), self.box_heads, self.class_heads):
            boxes.append(backbones.nchw_to_nhwc(box_head(m)).reshape(1, -1, 4))
            scores.append(backbones.nchw_to_nhwc(class_head(m)).reshape(1, -1, CLASSES))
        return torch.cat(boxes, dim=1), torch.softmax(torch.cat(scores, dim=1), dim=2)


def to_input(pixels):
    """Pixels as the engine converts them: v x (2/255) - 1 in single precision."""
    return pixels.astype(np.float32) * INPUT_SCALE + INPUT_OFFSET


def decode(offsets, scores, anchor_boxes):
    """Detections (box, score x 100, class) of every anchor and class from 1
    whose score is not below the threshold, in anchor then class order, the
    box computed in single precision and clamped to the unit square."""
    f = np.float32
    found = []
    for d, c in zip(*np.nonzero(scores[:, 1:] >= SCORE_THRESHOLD)):
        c = int(c) + 1
        a0, a1, a2, a3 = (f(v) for v in anchor_boxes[d])
        t0, t1, t2, t3 = (f(v) for v in offsets[d])
        cx = (a0 + a2) * f(0.5) + (a2 - a0) * (VARIANCES[0] * t0)
        cy = (a1 + a3) * f(0.5) + (a3 - a1) * (VARIANCES[1] * t1)
        hw = np.exp(VARIANCES[2] * t2) * ((a2 - a0) * f(0.5))
        hh = np.exp(VARIANCES[3] * t3) * ((a3 - a1) * f(0.5))
        box = [min(max(v, f(0)), f(1)) for v in (cx - hw, cy - hh, cx + hw, cy + hh)]
        found.append((box, f(scores[d, c]) * f(100.0), c))
    return found


def detect(offsets, scores, anchor_boxes):
    return detection.suppress(decode(offsets, scores, anchor_boxes), IOU_THRESHOLD)


def close_calls(offsets, scores, anchor_boxes):
    """What makes a picture's detections depend on rounding: a class score
    near the threshold, or two same-class candidates overlapping near the
    suppression threshold."""
    problems = []
    near = np.abs(scores[:, 1:] - float(SCORE_THRESHOLD)) < SCORE_MARGIN
    if near.any():
        problems.append(f"{int(near.sum())} class scores within {SCORE_MARGIN} of {SCORE_THRESHOLD}")
    candidates = decode(offsets, scores, anchor_boxes)
    for i, a in enumerate(candidates):
        for b in candidates[i + 1:]:
            if a[2] == b[2] and abs(detection.iou(a[0], b[0]) - float(IOU_THRESHOLD)) < IOU_MARGIN:
                problems.append(f"two class {a[2]} candidates overlap by {detection.iou(a[0], b[0]):.3f}")
    return problems


def compose(rng, cutouts, background):
    """One scene: a texture with two or three objects, each on the square
    anchor of a cell of an object map, moved and scaled a little. Returns
    the pixels and the objects as (class, box in unit coordinates, anchor
    index)."""
    canvas = photos.render(background, photos.random_box(rng, *background.shape[:2], 0.5, 1.0), (SIZE, SIZE))
    shapes = anchor_shapes()
    placed = []
    names = list(cutouts)
    for level in rng.permutation(OBJECT_MAPS + (1,)):
        level = int(level)
        grid = GRIDS[level]
        width = shapes[level][0][0]
        for _ in range(50):
            row, column = int(rng.integers(grid)), int(rng.integers(grid))
            scale = rng.uniform(0.92, 1.08)
            cx = (column + 0.5 + rng.uniform(-0.1, 0.1)) / grid
            cy = (row + 0.5 + rng.uniform(-0.1, 0.1)) / grid
            half = width * scale / 2
            box = (cx - half, cy - half, cx + half, cy + half)
            if min(box) < 0 or max(box) > 1:
                continue
            if any(detection.iou(box, other[1]) > 0 or detection.gap(box, other[1]) < 0.04 for other in placed):
                continue
            name = names[int(rng.integers(len(names)))]
            left, top, right, bottom = (int(round(v * SIZE)) for v in box)
            canvas[top:bottom, left:right] = photos.render(cutouts[name], None, (right - left, bottom - top))
            box = (left / SIZE, top / SIZE, right / SIZE, bottom / SIZE)
            placed.append((OBJECTS[name][0], box, anchor_index(level, row, column)))
            break
    return canvas, placed


def fit_heads(model, scenes):
    """Fits the square anchor's predictors of every object map on the
    scenes' features; all other predictors say background."""
    used = sorted({index for index, _, _ in OBJECTS.values()})
    all_anchors = anchors()
    shapes = anchor_shapes()
    with torch.no_grad():
        for level, (box_head, class_head) in enumerate(zip(model.box_heads, model.class_heads)):
            box_head.weight.normal_(0.0, 1e-3)
            box_head.bias.zero_()
            class_head.weight.normal_(0.0, 1e-3)
            class_head.bias.fill_(UNUSED_LOGIT)
            class_head.bias[0::CLASSES] = 0.0  # background
        maps = [[m[0].numpy() for m in model.maps(torch.from_numpy(to_input(p)[None]))] for p, _ in scenes]
        for level in OBJECT_MAPS:
            grid, count = GRIDS[level], len(shapes[level])
            cells = np.concatenate([m[level].reshape(CHANNELS[level], -1).T for m in maps])
            targets = np.full((len(cells), len(used)), -TARGET_LOGIT, np.float32)
            positive_rows, box_targets = [], []
            for number, (_, objects) in enumerate(scenes):
                for index, box, anchor in objects:
                    cell = (anchor - anchor_index(level, 0, 0)) // count
                    if not 0 <= cell < grid * grid or (anchor - anchor_index(level, 0, 0)) % count:
                        continue
                    row = number * grid * grid + cell
                    targets[row, used.index(index)] = TARGET_LOGIT
                    positive_rows.append(row)
                    box_targets.append(detection.encode(box, all_anchors[anchor]))
            strength = RIDGE_STRENGTH * float(np.mean(np.sum(cells.astype(np.float64) ** 2, axis=1)))
            # Objects are rare among the cells: each counts POSITIVE_WEIGHT times.
            repeated = positive_rows * (POSITIVE_WEIGHT - 1)
            weights, bias = fitting.ridge(np.concatenate([cells, cells[repeated]]),
                                          np.concatenate([targets, targets[repeated]]), strength)
            box_weights, box_bias = fitting.ridge(cells[positive_rows], np.array(box_targets, np.float32),
                                                  strength)
            head = model.class_heads[level]
            for k, index in enumerate(used):
                head.weight[index, :, 0, 0] = torch.from_numpy(weights[k])
                head.bias[index] = float(bias[k])
            model.box_heads[level].weight[0:4, :, 0, 0] = torch.from_numpy(box_weights)
            model.box_heads[level].bias[0:4] = torch.from_numpy(box_bias)


def build(out):
    progress = runtime.Progress(DIRECTORY)
    rng = runtime.seed_everything(SEED)
    model = backbones.channels_last(SSD())
    parameters = export.parameter_count(model)
    all_anchors = anchors()
    checks.require(len(all_anchors) == 1917, f"{len(all_anchors)} anchors")
    scenes, originals = compose_scenes(rng)

    progress("batch-norm statistics")
    fitting.init_batchnorm(_Maps(model), torch.from_numpy(np.stack([to_input(p) for p, _ in scenes])))
    progress("fitting the predictors")
    fit_heads(model, scenes)

    images, stored, reference = store_pictures(out, model, scenes, originals, all_anchors, progress)
    labels = ["background"] + [f"class {i:02d}" for i in range(1, CLASSES)]
    for index, label, _ in OBJECTS.values():
        labels[index] = label
    checks.labels_cover(labels, CLASSES)
    out.write_json("labels.json", {"labels": labels})
    out.write_json("anchors.json", [[float(v) for v in a] for a in all_anchors])

    feeds, calibration_feeds = calibration.picture_feeds(stored, to_input, rng, copies=1)
    models, figures = precisions.store(
        out, BASE, model, torch.from_numpy(to_input(stored[0])[None]), calibration_feeds, [1, SIZE, SIZE, 3],
        {"boxes": [1, len(all_anchors), 4], "scores": [1, len(all_anchors), CLASSES]}, parameters, progress)

    progress("what float16 and int8 keep")
    for key in ("f32", "f16", "q"):
        runner = graph_eval.GraphRunner(models[key])
        scores = []
        for feed, name in zip(feeds, images):
            offsets, classes = runner.run(feed)
            scores.append(detection.f1(reference[name], detect(offsets[0], classes[0], all_anchors)))
        figures[f"agreement_{key}"] = float(np.mean(scores))
    figures["pictures"] = len(images)
    figures["objects"] = sum(len(r) for r in reference.values())
    progress(f"done: {figures}")


def compose_scenes(rng):
    """SCENES composed pictures: (decoded pixels, objects) as fitted, and
    the pixels as composed, which are what is stored."""
    cutouts = {}
    for name, (_, _, (left, top, right, bottom)) in OBJECTS.items():
        photo = photos.load(name)
        h, w = photo.shape[:2]
        cutouts[name] = photos.render(photo, (left * w, top * h, right * w, bottom * h), (128, 128))
    backgrounds = [photos.load(name) for name in BACKGROUNDS]
    scenes, originals = [], []
    for number in range(SCENES):
        pixels, objects = compose(rng, cutouts, backgrounds[number % len(backgrounds)])
        # Fitted as they will be stored: through JPEG.
        scenes.append((photos.decode(photos.encode_jpeg(pixels))[0], objects))
        originals.append(pixels)
    return scenes, originals


def store_pictures(out, model, scenes, originals, all_anchors, progress):
    """Stores the scenes whose detections are decisive and find every
    object once, with images.json and validation.json; returns the asset
    names, the decoded pictures and the reference detections by name."""
    progress("choosing pictures")
    images, stored, reference = [], [], {}
    for number, (pixels, objects) in enumerate(scenes, start=1):
        offsets, scores = (o[0].numpy() for o in model(torch.from_numpy(to_input(pixels)[None])))
        problems = close_calls(offsets, scores, all_anchors)
        found = detect(offsets, scores, all_anchors)
        matched = len(found) == len(objects) and all(
            any(d[2] == index and detection.iou(d[0], box) >= 0.5 for d in found) for index, box, _ in objects)
        if problems or not matched:
            progress(f"scene {number}: refused ({'; '.join(problems) or 'objects missed'})")
            continue
        file_name = f"od-{len(images) + 1:03d}.jpeg"
        decoded = out.add_picture(file_name, originals[number - 1])
        checks.picture(file_name, decoded, SIZE, SIZE)
        checks.require(np.array_equal(decoded, pixels), f"{file_name}: JPEG round trip changed")
        name = out.asset_name(file_name)
        images.append(name)
        stored.append(decoded)
        reference[name] = [{"x1": float(b[0]), "y1": float(b[1]), "x2": float(b[2]), "y2": float(b[3]),
                            "class": int(c), "score": float(s)} for b, s, c in found]
        distance = float(np.abs(scores[:, 1:] - float(SCORE_THRESHOLD)).min())
        out.report["smallest_score_distance"] = min(out.report.get("smallest_score_distance", 1.0), distance)
    checks.require(len(images) >= MIN_PICTURES, f"only {len(images)} scenes are decisive")
    out.write_json("images.json", {"images": images})
    out.write_json("validation.json", {"reference": reference})
    return images, stored, reference


class _Maps(nn.Module):
    """The feature maps of an SSD as one module, for the batch-norm
    statistics of the body and the extra layers."""

    def __init__(self, ssd):
        super().__init__()
        self.ssd = ssd

    def forward(self, x):
        return self.ssd.maps(x)
