"""Image classification: MobileNet v1 (width 1.0, 224 x 224, 1000 classes).

The body has seeded weights with batch-norm statistics taken from the
pictures; the classifier is fitted by ridge regression on the body's
features so that each of twelve photos is one class: crops of a photo score
its class far above every other. The stored pictures are crops the model
classifies beyond what float32 rounding changes; the references are the
model's own top five in torch.

The model keeps every decision of float32 in float16 and int8; its layer
errors (layer_errors) on every stored picture are the bounds the depth
builder holds its own model to, and reference_layer_errors() makes them.
"""

import tempfile

import numpy as np
import torch
from torch import nn

from .. import backbones, calibration, checks, export, fitting, layer_errors, outputs, photos, precisions, runtime

DIRECTORY = "image-classification"
BASE = "mobilenet_v1"
SEED = 1111
SIZE = 224
CLASSES = 1000

# Photo -> (class index, label). The indices spread over the output and
# include 0, an ordinary class.
PHOTO_CLASSES = {
    "astronaut": (0, "astronaut"),
    "chelsea": (83, "cat"),
    "coffee": (166, "cup of coffee"),
    "rocket": (249, "rocket launch"),
    "hubble": (332, "galaxies"),
    "retina": (415, "retina"),
    "ihc": (498, "stained tissue"),
    "coins": (581, "coins"),
    "camera": (664, "photographer"),
    "brick": (747, "brick wall"),
    "grass": (830, "grass"),
    "gravel": (913, "gravel"),
}
PICTURES_PER_PHOTO = 2
CANDIDATES_PER_PHOTO = 4      # crops offered for storing, fitted like the training crops
TRAINING_CROPS_PER_PHOTO = 6
TARGET_LOGIT = 8.0            # fitted logit of a photo's own class (others 0)
RIDGE_STRENGTH = 1.0

INPUT_SCALE = np.float32(2.0 / 255.0)
INPUT_OFFSET = np.float32(-1.0)


class MobileNetV1(nn.Module):
    """NHWC float input in [-1, 1]; softmax probabilities out."""

    def __init__(self):
        super().__init__()
        self.features = backbones.MobileNetV1Features()
        self.classifier = nn.Linear(self.features.out_channels, CLASSES)
        backbones.init_weights(self.classifier)

    def embed(self, x):
        return self.features(backbones.nhwc_to_nchw(x)).mean(dim=(2, 3))

    def logits(self, x):
        return self.classifier(self.embed(x))

    def forward(self, x):
        return torch.softmax(self.logits(x), dim=1)


def to_input(pixels):
    """Pixels (H x W x 3 uint8) as the engine converts them: v x (2/255) - 1
    in single precision, multiply then add."""
    return pixels.astype(np.float32) * INPUT_SCALE + INPUT_OFFSET


def _batch(pixel_list):
    return torch.from_numpy(np.stack([to_input(p) for p in pixel_list]))


def build(out):
    progress = runtime.Progress(DIRECTORY)
    models, feeds, pictures, scores, figures = make(out, progress)

    progress("layer errors and what float16 and int8 keep")
    errors, results = layer_errors.measure(models, feeds)
    figures.update(layer_errors.figures(errors, pictures))
    expected = [int(np.argmax(r)) for r in scores]
    for key in ("f32", "f16", "q"):
        predicted = [int(np.argmax(o[0])) for o in results[key]]
        figures[f"agreement_{key}"] = float(np.mean([p == e for p, e in zip(predicted, expected)]))
    figures["pictures"] = len(pictures)
    progress(f"done: {figures}")


def make(out, progress):
    """Everything build() stores: the pictures, the references and the
    three models. Returns (models, the feeds of the stored pictures, their
    names "ic-001"..., the reference scores, the models' figures)."""
    rng = runtime.seed_everything(SEED)
    model = backbones.channels_last(MobileNetV1())
    parameters = export.parameter_count(model)
    candidates, training = crops(rng)
    logits = fit(model, training, progress)
    chosen = choose(candidates, logits)
    images, stored = store_pictures(out, chosen)
    scores = store_references(out, model, images, stored, chosen, progress)

    feeds, calibration_feeds = calibration.picture_feeds(stored, to_input, rng, copies=1)
    models, figures = precisions.store(out, BASE, model, torch.from_numpy(to_input(stored[0])[None]),
                                       calibration_feeds, [1, SIZE, SIZE, 3], [1, CLASSES], parameters, progress)
    pictures = [f"ic-{number:03d}" for number in range(1, len(stored) + 1)]
    return models, feeds, pictures, scores, figures


def reference_layer_errors():
    """(errors, picture names): this model's layer errors
    (layer_errors.measure) on every one of its stored pictures, the model
    and the pictures made as build() makes them, in a scratch folder. It
    seeds the generators as build() does."""
    progress = runtime.Progress(DIRECTORY + " (reference)")
    with tempfile.TemporaryDirectory(prefix="orvalis-reference-") as scratch:
        models, feeds, pictures, _, _ = make(outputs.WorkloadOutput(scratch, DIRECTORY), progress)
    progress(f"layer errors on {len(feeds)} pictures")
    return layer_errors.measure(models, feeds)[0], pictures


def crops(rng):
    """Random crops of every photo: the candidates for storing, as
    (photo, class index, crop, row in training), and the training set of
    (pixels, class index) that holds the candidates through JPEG and more
    crops."""
    size = (SIZE, SIZE)
    candidates, training = [], []
    for name, (index, _) in PHOTO_CLASSES.items():
        photo = photos.load(name)
        cuts = [photos.render(photo, photos.random_box(rng, *photo.shape[:2], 0.45, 1.0), size)
                for _ in range(CANDIDATES_PER_PHOTO + TRAINING_CROPS_PER_PHOTO)]
        for crop in cuts[:CANDIDATES_PER_PHOTO]:
            # Candidates are fitted as they will be stored: through JPEG.
            decoded = photos.decode(photos.encode_jpeg(crop))[0]
            candidates.append((name, index, crop, len(training)))
            training.append((decoded, index))
        training += [(crop, index) for crop in cuts[CANDIDATES_PER_PHOTO:]]
    return candidates, training


def fit(model, training, progress):
    """Batch-norm statistics from a quarter of the training crops, then the
    classifier rows of the photos' classes by ridge regression on the
    body's features; returns the fitted logits of every training crop."""
    progress("batch-norm statistics")
    stats_batch = _batch([pixels for pixels, _ in training[::4]])
    fitting.init_batchnorm(model.features, backbones.nhwc_to_nchw(stats_batch))

    progress(f"features of {len(training)} crops")
    features = fitting.batched(model.embed, _batch([p for p, _ in training]), 1)
    used = sorted(index for index, _ in PHOTO_CLASSES.values())
    targets = np.zeros((len(training), len(used)), np.float32)
    for row, (_, index) in enumerate(training):
        targets[row, used.index(index)] = TARGET_LOGIT
    weights, bias = fitting.ridge(features.numpy(), targets, RIDGE_STRENGTH)
    with torch.no_grad():
        model.classifier.weight[used] = torch.from_numpy(weights)
        model.classifier.bias[used] = torch.from_numpy(bias)
        return model.classifier(features).numpy()


def choose(candidates, logits):
    """The first PICTURES_PER_PHOTO candidates of each photo that the
    fitted model puts in the photo's class by more than float32 rounding
    can change (checks.decided), as (photo, class index, crop)."""
    chosen = []
    for name, index, crop, row in candidates:
        if sum(1 for c in chosen if c[0] == name) == PICTURES_PER_PHOTO:
            continue
        if int(np.argmax(logits[row])) == index and checks.decided(logits[row]):
            chosen.append((name, index, crop))
    for name in PHOTO_CLASSES:
        count = sum(1 for c in chosen if c[0] == name)
        checks.require(count == PICTURES_PER_PHOTO, f"only {count} crops of {name} are classified decidedly")
    return chosen


def store_pictures(out, chosen):
    """Stores the chosen crops and images.json; returns the asset names and
    the decoded pixels."""
    images, stored = [], []
    for number, (_, _, crop) in enumerate(chosen, start=1):
        file_name = f"ic-{number:03d}.jpeg"
        decoded = out.add_picture(file_name, crop)
        checks.picture(file_name, decoded, SIZE, SIZE)
        images.append(out.asset_name(file_name))
        stored.append(decoded)
    out.write_json("images.json", {"images": images})
    return images, stored


def store_references(out, model, images, stored, chosen, progress):
    """The model's top five of every stored picture in torch, checked
    to be decided, with the labels; returns the scores. The report keeps
    the smallest gap between the two best logits."""
    progress("references")
    reference, scores, gaps = {}, [], []
    for name, pixels, (_, index, _) in zip(images, stored, chosen):
        logits = model.logits(_batch([pixels]))
        row = torch.softmax(logits, dim=1)[0].numpy()  # the model's own last step
        checks.require(int(np.argmax(row)) == index and checks.decided(logits[0].numpy()),
                       f"{name}: the stored picture is not classified decidedly")
        reference[name] = top_five(row)
        scores.append(row)
        gaps.append(float(checks.top_gap(logits[0].numpy())))
    out.report["smallest_logit_gap"] = round(min(gaps), 3)

    labels = [f"class {i:03d}" for i in range(CLASSES)]
    for index, label in PHOTO_CLASSES.values():
        labels[index] = label
    checks.labels_cover(labels, CLASSES)
    out.write_json("labels.json", {"labels": labels})
    out.write_json("validation.json", {"reference": reference})
    return scores


def top_five(scores):
    """The five best (class, score) pairs, best first; ties keep class order."""
    order = sorted(range(len(scores)), key=lambda k: (-float(scores[k]), k))[:5]
    return [{"class": int(k), "score": float(scores[k])} for k in order]
