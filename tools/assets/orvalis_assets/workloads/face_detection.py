"""Face detection: RetinaFace on the MobileNet v1 body at width 1.0, its
feature pyramid and context modules at 128 channels (640 x 640, 16800
anchors).

The body is MobileNet v1 as RetinaFace uses it: its stride-8, -16 and -32
stages end in 256, 512 and 1024 channels, with leaky ReLUs of slope 0.1;
the pyramid and the context modules have ReLUs (the published models use
leaky ones only at 64 channels or fewer). The body, the feature pyramid and
the context modules have seeded weights with batch-norm statistics taken
from the pictures. The outputs are
RetinaFace's: box offsets [1, 16800, 4], face scores [1, 16800, 2] through
a softmax, and five landmarks [1, 16800, 10], from 1x1 predictors on the
three pyramid levels.

The pictures are composed scenes: faces (the astronaut's, and faces of the
lfw set that ships with scikit-image) laid on a texture, each where one
128-pixel anchor of the 40 x 40 level lies (moved and scaled a little). A
linear predictor on the level's channels cannot tell a face's own
anchor from its neighbours', so that level's context module and the
predictors of its 128-pixel anchors get a short seeded torch fit: a face
logit graded by how well an anchor covers a face (the best anchor of a face
wins suppression clearly), a clear "no face" where an anchor covers none,
and box offsets to the face's box, so that suppression leaves one box per
face. Every other predictor says no face; the landmarks are not fitted.
The references are the model's own faces in torch, decoded, thresholded
and suppressed here as the engine does.
"""

import math

import numpy as np
import torch
from torch import nn
import torch.nn.functional as F

from .. import backbones, calibration, checks, detection, export, fitting, graph_eval, photos, precisions, runtime

DIRECTORY = "face-detection"
BASE = "retinaface"
SEED = 1151
SIZE = 640

# The anchor grid: per level, (cells a side, step in pixels, anchor sizes).
LEVELS = [(80, 8, (16, 32)), (40, 16, (64, 128)), (20, 32, (256, 512))]
ANCHORS = sum(grid * grid * len(sizes) for grid, _, sizes in LEVELS)
FACE_LEVEL, FACE_SLOT = 1, 1   # faces sit on the 128-pixel anchors of the 40 x 40 level
# The body's width, and the channels of the pyramid and context modules.
WIDTH = 1.0
CHANNELS = 128
LEAKY = 0.1                   # the body's leaky ReLUs
HEAD_LEAKY = 0.1 if CHANNELS <= 64 else 0.0

BACKGROUNDS = ["grass", "gravel", "brick", "coffee", "chelsea"]
SCENES = 8
MIN_PICTURES = 6
FACES_PER_SCENE = 3

VARIANCES = (0.1, 0.2)
SCORE_THRESHOLD = np.float32(0.85)
IOU_THRESHOLD = np.float32(0.4)
# Face logits (face minus background) the fit aims at: FACE_LOGIT for an
# anchor that covers its face by 0.75, LOGIT_SLOPE more per unit of overlap
# up to MAX_LOGIT; NO_FACE_LOGIT where an anchor covers no face. The
# threshold 0.85 is a logit of 1.73.
FACE_LOGIT = 4.0
LOGIT_SLOPE = 20.0
MAX_LOGIT = 9.0
NO_FACE_LOGIT = -6.0
OTHER_LOGIT = -10.0           # predictors that never see a face
POSITIVE_OVERLAP = 0.5        # an anchor covering a face this well is trained as a face
NEGATIVE_OVERLAP = 0.3        # below this as no face; between, left to the fit
FIT_STEPS = 150
FIT_RATE = 3e-3
POSITIVE_WEIGHT = 5.0
# A stored scene has no face score within SCORE_MARGIN of the threshold,
# no candidate overlapping a kept face within IOU_MARGIN of the suppression
# threshold, and no candidate whose face logit ties with a kept face's
# (within TIE_MARGIN of the larger, relative) unless its box would still
# match the reference (an overlap of MATCH_OVERLAP and SCORE_MARGIN more):
# what float32 rounding can move, so that float16 and int8 can show what
# they lose.
SCORE_MARGIN = checks.SP_TOLERANCE
IOU_MARGIN = checks.SP_TOLERANCE
TIE_MARGIN = checks.SP_TOLERANCE
MATCH_OVERLAP = 0.75          # the workload's F1 matches a box to a reference at this overlap

INPUT_SCALE = np.float32(2.0 / 255.0)
INPUT_OFFSET = np.float32(-1.0)


def _conv_bn(in_channels, out_channels, kernel=3, stride=1, groups=1, leaky=LEAKY, act=True):
    activation = None
    if act:
        activation = nn.LeakyReLU(leaky, inplace=True) if leaky else nn.ReLU(inplace=True)
    return backbones.conv_norm_act(in_channels, out_channels, kernel, stride=stride, groups=groups,
                                   activation=activation)


def _width(channels):
    return int(channels * WIDTH)


def _conv_dw(in_channels, out_channels, stride):
    return nn.Sequential(_conv_bn(in_channels, in_channels, 3, stride, groups=in_channels),
                         _conv_bn(in_channels, out_channels, 1))


class SSH(nn.Module):
    """Context module: 3x3, 5x5 and 7x7 receptive fields (stacked 3x3s),
    concatenated to the module's channels."""

    def __init__(self, channels):
        super().__init__()
        self.conv3 = _conv_bn(channels, channels // 2, act=False)
        self.conv5_1 = _conv_bn(channels, channels // 4, leaky=HEAD_LEAKY)
        self.conv5_2 = _conv_bn(channels // 4, channels // 4, act=False)
        self.conv7_2 = _conv_bn(channels // 4, channels // 4, leaky=HEAD_LEAKY)
        self.conv7_3 = _conv_bn(channels // 4, channels // 4, act=False)

    def forward(self, x):
        c5 = self.conv5_1(x)
        c7 = self.conv7_2(c5)
        return F.relu(torch.cat([self.conv3(x), self.conv5_2(c5), self.conv7_3(c7)], dim=1))


class RetinaFace(nn.Module):
    """NHWC float input in [-1, 1]; box offsets, face scores and landmarks out."""

    def __init__(self):
        super().__init__()
        w = _width
        self.stage1 = nn.Sequential(_conv_bn(3, w(32), stride=2), _conv_dw(w(32), w(64), 1),
                                    _conv_dw(w(64), w(128), 2), _conv_dw(w(128), w(128), 1),
                                    _conv_dw(w(128), w(256), 2), _conv_dw(w(256), w(256), 1))
        self.stage2 = nn.Sequential(_conv_dw(w(256), w(512), 2), *[_conv_dw(w(512), w(512), 1) for _ in range(5)])
        self.stage3 = nn.Sequential(_conv_dw(w(512), w(1024), 2), _conv_dw(w(1024), w(1024), 1))
        self.lateral = nn.ModuleList(_conv_bn(c, CHANNELS, 1, leaky=HEAD_LEAKY) for c in (w(256), w(512), w(1024)))
        self.merge = nn.ModuleList(_conv_bn(CHANNELS, CHANNELS, leaky=HEAD_LEAKY) for _ in range(2))
        self.context = nn.ModuleList(SSH(CHANNELS) for _ in range(3))
        self.box_heads = nn.ModuleList(nn.Conv2d(CHANNELS, 2 * 4, 1) for _ in range(3))
        self.class_heads = nn.ModuleList(nn.Conv2d(CHANNELS, 2 * 2, 1) for _ in range(3))
        self.landmark_heads = nn.ModuleList(nn.Conv2d(CHANNELS, 2 * 10, 1) for _ in range(3))
        backbones.init_weights(self)

    def maps(self, x):
        """The three maps the predictors read, NCHW."""
        return [ssh(p) for ssh, p in zip(self.context, self.pyramid(x))]

    def pyramid(self, x):
        """The feature pyramid before the context modules, NCHW."""
        c1 = self.stage1(backbones.nhwc_to_nchw(x))
        c2 = self.stage2(c1)
        c3 = self.stage3(c2)
        p3 = self.lateral[2](c3)
        p2 = self.lateral[1](c2) + F.interpolate(p3, size=c2.shape[2:], mode="nearest")
        p2 = self.merge[1](p2)
        p1 = self.lateral[0](c1) + F.interpolate(p2, size=c1.shape[2:], mode="nearest")
        p1 = self.merge[0](p1)
        return [p1, p2, p3]

    def forward(self, x):
        boxes, scores, landmarks = [], [], []
        for m, box, cls, landmark in zip(self.maps(x), self.box_heads, self.class_heads, self.landmark_heads):
            boxes.append(backbones.nchw_to_nhwc(box(m)).reshape(1, -1, 4))
            scores.append(backbones.nchw_to_nhwc(cls(m)).reshape(1, -1, 2))
            landmarks.append(backbones.nchw_to_nhwc(landmark(m)).reshape(1, -1, 10))
        return (torch.cat(boxes, dim=1), torch.softmax(torch.cat(scores, dim=1), dim=2),
                torch.cat(landmarks, dim=1))


class _Maps(nn.Module):
    def __init__(self, model):
        super().__init__()
        self.model = model

    def forward(self, x):
        return self.model.maps(x)


def to_input(pixels):
    """Pixels as the engine converts them: v x (2/255) - 1 in single precision."""
    return pixels.astype(np.float32) * INPUT_SCALE + INPUT_OFFSET


def anchors(width=SIZE, height=SIZE):
    """The 16800 anchors as float32 (x1, y1, x2, y2), as the engine makes
    them: centres in double precision rounded to single, half sizes and
    corners in single precision."""
    f = np.float32
    boxes = []
    for grid, step, sizes in LEVELS:
        for k in range(grid):
            for j in range(grid):
                cx = f((j + 0.5) * step / width)
                cy = f((k + 0.5) * step / height)
                for s in sizes:
                    hw = f(s) * f(0.5) / f(width)
                    hh = f(s) * f(0.5) / f(height)
                    boxes.append((cx - hw, cy - hh, cx + hw, cy + hh))
    return np.array(boxes, np.float32)


def anchor_index(level, row, column, slot):
    first = sum(g * g * len(s) for g, _, s in LEVELS[:level])
    grid, _, sizes = LEVELS[level]
    return first + (row * grid + column) * len(sizes) + slot


def decode_box(offset, anchor):
    """One anchor moved by its offsets, as the engine computes it, clamped."""
    f = np.float32
    a0, a1, a2, a3 = (f(v) for v in anchor)
    t0, t1, t2, t3 = (f(v) for v in offset)
    aw, ah = a2 - a0, a3 - a1
    acx, acy = (a0 + a2) * f(0.5), (a1 + a3) * f(0.5)
    cx = float(f(float(acx) + 0.1 * float(t0 * aw)))
    cy = float(f(float(acy) + 0.1 * float(t1 * ah)))
    w = float(f(float(aw) * math.exp(0.2 * float(t2))))
    h = float(f(float(ah) * math.exp(0.2 * float(t3))))
    box = [f(cx - 0.5 * w), f(cy - 0.5 * h), f(cx + 0.5 * w), f(cy + 0.5 * h)]
    return [min(max(v, f(0)), f(1)) for v in box]


def decode(offsets, scores, anchor_boxes):
    """Faces (box, score, class 1) of every anchor whose face score reaches
    the threshold, in anchor order."""
    return [(decode_box(offsets[i], anchor_boxes[i]), np.float32(scores[i, 1]), 1)
            for i in np.nonzero(scores[:, 1] >= SCORE_THRESHOLD)[0]]


def detect(offsets, scores, anchor_boxes):
    return detection.suppress(decode(offsets, scores, anchor_boxes), IOU_THRESHOLD)


def close_calls(offsets, scores, anchor_boxes):
    """What makes a picture's faces depend on rounding: a face kept with a
    score near the threshold; an anchor near the threshold that no kept
    face would suppress; a candidate overlapping a kept face near the
    suppression threshold; or one that could win over a kept face (a face
    logit as high, within rounding) with a box that would not match the
    reference in its place."""
    problems = []
    kept = detect(offsets, scores, anchor_boxes)
    for box, score, _ in kept:
        if score < SCORE_THRESHOLD + SCORE_MARGIN:
            problems.append(f"a face kept at {score:.3f}")
    for i in np.nonzero(np.abs(scores[:, 1] - float(SCORE_THRESHOLD)) < SCORE_MARGIN)[0]:
        box = decode_box(offsets[i], anchor_boxes[i])
        if all(detection.iou(box, k[0]) < IOU_THRESHOLD + IOU_MARGIN for k in kept):
            problems.append(f"anchor {i} at {scores[i, 1]:.3f} on its own")
    for box, score, _ in decode(offsets, scores, anchor_boxes):
        for kept_box, kept_score, _ in kept:
            overlap = detection.iou(box, kept_box)
            if abs(overlap - float(IOU_THRESHOLD)) < IOU_MARGIN:
                problems.append(f"a candidate overlaps a face by {overlap:.3f}")
            elif overlap >= IOU_THRESHOLD and ties(score, kept_score) and overlap < MATCH_OVERLAP + IOU_MARGIN:
                problems.append(f"a candidate as strong as a face overlaps it by only {overlap:.3f}")
    return problems


def ties(score, kept_score):
    """Whether rounding could put a candidate's face logit at or above a
    kept face's: within TIE_MARGIN of the larger magnitude."""
    candidate, kept = _logit(score), _logit(kept_score)
    return candidate >= kept - TIE_MARGIN * max(abs(candidate), abs(kept), 1.0)


def _logit(p):
    p = min(float(p), 1.0 - 1e-7)
    return math.log(p / (1.0 - p))


def face_sources():
    """Faces as 128 x 128 RGB pictures: the astronaut's, and the lfw faces
    (gray, 25 x 25) scaled up."""
    from skimage import data

    astronaut = photos.load("astronaut")
    faces = [photos.render(astronaut, (165, 50, 265, 150), (128, 128))]
    lfw = data.lfw_subset()[:100]  # the first hundred are faces
    for face in lfw[::7]:
        gray = np.round(face * 255).astype(np.uint8)
        faces.append(photos.render(np.repeat(gray[:, :, None], 3, axis=2), None, (128, 128)))
    return faces


def compose(rng, faces, background):
    """One scene: a texture with up to FACES_PER_SCENE faces, each on the
    128-pixel anchor of a cell of the 40 x 40 level, moved and scaled a
    little. Returns the pixels and the face boxes in unit coordinates."""
    canvas = photos.render(background, photos.random_box(rng, *background.shape[:2], 0.5, 1.0), (SIZE, SIZE))
    grid, step, sizes = LEVELS[FACE_LEVEL]
    size = sizes[FACE_SLOT]
    boxes = []
    for _ in range(FACES_PER_SCENE):
        for _ in range(50):
            row, column = int(rng.integers(grid)), int(rng.integers(grid))
            side = int(round(size * rng.uniform(0.92, 1.08)))
            cx = (column + 0.5 + rng.uniform(-0.15, 0.15)) * step
            cy = (row + 0.5 + rng.uniform(-0.15, 0.15)) * step
            left, top = int(round(cx - side / 2)), int(round(cy - side / 2))
            box = (left / SIZE, top / SIZE, (left + side) / SIZE, (top + side) / SIZE)
            if left < 0 or top < 0 or left + side > SIZE or top + side > SIZE:
                continue
            if any(detection.gap(box, other) < 0.1 for other in boxes):
                continue
            face = faces[int(rng.integers(len(faces)))]
            canvas[top:top + side, left:left + side] = photos.render(face, None, (side, side))
            boxes.append(box)
            break
    return canvas, boxes


def _labels(scenes, level_anchors, grid):
    """Per scene and cell of the face level: the face logit to fit, graded
    by how well the cell's face anchor covers a face where it covers one
    well, NO_FACE_LOGIT where it covers none, NaN in between (left to the
    fit); and the box offsets from each well-covering anchor to its face."""
    labels = np.zeros((len(scenes), grid * grid), np.float32)
    offsets = np.zeros((len(scenes), grid * grid, 4), np.float32)
    for number, (_, faces) in enumerate(scenes):
        overlap = np.zeros(grid * grid)
        for face in faces:
            o = np.array([detection.iou(face, a) for a in level_anchors])
            for cell in np.nonzero(o > overlap)[0]:
                offsets[number, cell] = detection.encode(face, level_anchors[cell])
            overlap = np.maximum(overlap, o)
        # The better an anchor covers its face, the higher its face logit:
        # the best anchor of a face wins suppression by a clear margin.
        graded = np.minimum(FACE_LOGIT + LOGIT_SLOPE * (overlap - 0.75), MAX_LOGIT)
        labels[number] = np.where(overlap >= POSITIVE_OVERLAP, graded,
                                  np.where(overlap < NEGATIVE_OVERLAP, NO_FACE_LOGIT, np.nan))
    return labels, offsets


def fit_heads(model, scenes, progress):
    """Fits the face level's context module and its face-anchor predictors
    (a short seeded torch fit on the scenes); every other predictor says no
    face."""
    all_anchors = anchors()
    grid, _, sizes = LEVELS[FACE_LEVEL]
    with torch.no_grad():
        for heads in (model.box_heads, model.class_heads, model.landmark_heads):
            for head in heads:
                head.weight.normal_(0.0, 1e-3)
                head.bias.zero_()
        for head in model.class_heads:
            head.bias[1::2] = OTHER_LOGIT
        inputs = torch.cat([model.pyramid(torch.from_numpy(to_input(p)[None]))[FACE_LEVEL] for p, _ in scenes])
    level_anchors = all_anchors[[anchor_index(FACE_LEVEL, r, c, FACE_SLOT) for r in range(grid) for c in range(grid)]]
    labels, offsets = _labels(scenes, level_anchors, grid)
    labels, offsets = torch.from_numpy(labels), torch.from_numpy(offsets)
    known = ~torch.isnan(labels)
    positive = known & (labels > NO_FACE_LOGIT)
    context, cls, box = model.context[FACE_LEVEL], model.class_heads[FACE_LEVEL], model.box_heads[FACE_LEVEL]
    parameters = list(context.parameters()) + list(cls.parameters()) + list(box.parameters())
    optimizer = torch.optim.Adam(parameters, lr=FIT_RATE)
    weight = torch.where(positive, torch.tensor(POSITIVE_WEIGHT, dtype=torch.float32), torch.tensor(1.0))
    with torch.enable_grad():
        for step in range(FIT_STEPS):
            optimizer.zero_grad()
            features = context(inputs)
            logits = backbones.nchw_to_nhwc(cls(features)).reshape(len(scenes), -1, len(sizes), 2)[:, :, FACE_SLOT]
            face = logits[..., 1] - logits[..., 0]
            loss = (weight[known] * (face[known] - labels[known]) ** 2).mean()
            predicted = backbones.nchw_to_nhwc(box(features)).reshape(len(scenes), -1, len(sizes), 4)[:, :, FACE_SLOT]
            loss = loss + F.smooth_l1_loss(predicted[positive], offsets[positive])
            loss.backward()
            optimizer.step()
            if step % 50 == 0:
                progress(f"fit step {step}: loss {float(loss):.4f}")


def make_scenes(rng):
    """SCENES scenes: (pixels as the JPEG decoder gives them back, face
    boxes), and the pixels as composed."""
    faces = face_sources()
    backgrounds = [photos.load(name) for name in BACKGROUNDS]
    scenes, originals = [], []
    for number in range(SCENES):
        pixels, boxes = compose(rng, faces, backgrounds[number % len(backgrounds)])
        scenes.append((photos.decode(photos.encode_jpeg(pixels))[0], boxes))
        originals.append(pixels)
    return scenes, originals


def choose_pictures(out, model, scenes, originals, all_anchors, progress):
    """Stores the scenes whose faces the model finds, each once and clear
    of every decision, with images.json and their references; returns the
    pictures' asset names, their pixels and the references."""
    images, stored, reference = [], [], {}
    for number, (pixels, boxes) in enumerate(scenes, start=1):
        offsets, scores, _ = (o[0].numpy() for o in model(torch.from_numpy(to_input(pixels)[None])))
        problems = close_calls(offsets, scores, all_anchors)
        found = detect(offsets, scores, all_anchors)
        matched = len(found) == len(boxes) and all(
            any(detection.iou(d[0], box) >= 0.5 for d in found) for box in boxes)
        if problems or not matched:
            progress(f"scene {number}: refused ({'; '.join(problems[:3]) or 'faces missed'}; "
                     f"{len(found)} found for {len(boxes)})")
            continue
        file_name = f"fd-{len(images) + 1:03d}.jpeg"
        decoded = out.add_picture(file_name, originals[number - 1])
        checks.picture(file_name, decoded, SIZE, SIZE)
        checks.require(np.array_equal(decoded, pixels), f"{file_name}: JPEG round trip changed")
        name = out.asset_name(file_name)
        images.append(name)
        stored.append(decoded)
        reference[name] = [{"x1": float(b[0]), "y1": float(b[1]), "x2": float(b[2]), "y2": float(b[3]),
                            "confidence": float(s)} for b, s, _ in found]
    checks.require(len(images) >= MIN_PICTURES, f"only {len(images)} scenes are decisive")
    out.write_json("images.json", {"images": images})
    out.write_json("validation.json", {"reference": reference})
    return images, stored, reference


def face_agreement(model, feeds, references, all_anchors):
    """The mean F1 of a stored model's faces (run in torch) against the
    references, one list a feed."""
    runner = graph_eval.GraphRunner(model)
    scores = []
    for feed, faces in zip(feeds, references):
        offsets, classes, _ = runner.run(feed)
        predicted = detect(offsets[0], classes[0], all_anchors)
        scores.append(detection.f1([dict(r, **{"class": 1}) for r in faces], predicted))
    return float(np.mean(scores))


def build(out):
    progress = runtime.Progress(DIRECTORY)
    rng = runtime.seed_everything(SEED)
    model = backbones.channels_last(RetinaFace())
    parameters = export.parameter_count(model)
    all_anchors = anchors()
    checks.require(len(all_anchors) == 16800, f"{len(all_anchors)} anchors")

    scenes, originals = make_scenes(rng)

    progress("batch-norm statistics")
    fitting.init_batchnorm(_Maps(model), torch.from_numpy(np.stack([to_input(p) for p, _ in scenes])))

    progress("fitting the predictors")
    fit_heads(model, scenes, progress)

    progress("choosing pictures")
    images, stored, reference = choose_pictures(out, model, scenes, originals, all_anchors, progress)

    feeds, calibration_feeds = calibration.picture_feeds(stored, to_input, rng)
    models, figures = precisions.store(out, BASE, model, torch.from_numpy(to_input(stored[0])[None]),
                                       calibration_feeds, [1, SIZE, SIZE, 3],
                                       {"boxes": [1, ANCHORS, 4], "scores": [1, ANCHORS, 2],
                                        "landmarks": [1, ANCHORS, 10]}, parameters, progress)

    progress("what float16 and int8 keep")
    for key in ("f32", "f16", "q"):
        figures[f"agreement_{key}"] = face_agreement(models[key], feeds, [reference[n] for n in images], all_anchors)
    figures["pictures"] = len(images)
    figures["faces"] = sum(len(reference[n]) for n in images)
    progress(f"done: {figures}")
