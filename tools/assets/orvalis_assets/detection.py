"""Box geometry of the detection workloads as the engine computes it:
overlap, greedy suppression per class, the centre-size box coding with the
variances 0.1 and 0.2, and the F1 score of a picture's boxes."""

import math

CENTRE_VARIANCE = 0.1
SIZE_VARIANCE = 0.2


def encode(box, anchor):
    """The offsets that decode() turns anchor into box."""
    aw, ah = anchor[2] - anchor[0], anchor[3] - anchor[1]
    bw, bh = box[2] - box[0], box[3] - box[1]
    return [((box[0] + box[2]) - (anchor[0] + anchor[2])) / 2 / aw / CENTRE_VARIANCE,
            ((box[1] + box[3]) - (anchor[1] + anchor[3])) / 2 / ah / CENTRE_VARIANCE,
            math.log(bw / aw) / SIZE_VARIANCE, math.log(bh / ah) / SIZE_VARIANCE]


def iou(a, b):
    """Intersection over union of two (x1, y1, x2, y2) boxes; NaN when both
    have no area."""
    width = max(0.0, min(a[2], b[2]) - max(a[0], b[0]))
    height = max(0.0, min(a[3], b[3]) - max(a[1], b[1]))
    inter = width * height
    union = (a[2] - a[0]) * (a[3] - a[1]) + (b[2] - b[0]) * (b[3] - b[1]) - inter
    return inter / union if union > 0 else float("nan")


def suppress(detections, threshold):
    """Greedy suppression per class: best first, each removing the later ones
    of its class that overlap it by the threshold or more."""
    left = sorted(detections, key=lambda d: (d[2], -d[1]))
    kept = []
    while left:
        best = left.pop(0)
        kept.append(best)
        left = [d for d in left if d[2] != best[2] or not iou(d[0], best[0]) >= threshold]
    return kept


def gap(a, b):
    """Distance between two boxes that do not overlap (0 when they touch)."""
    return max(a[0] - b[2], b[0] - a[2], a[1] - b[3], b[1] - a[3])


def f1(references, predictions):
    """The per-picture F1 of the predictions against the references (greedy
    matching in reference order at an overlap of 0.75)."""
    if not references:
        return 0.0
    refs = [((r["x1"], r["y1"], r["x2"], r["y2"]), r["class"]) for r in references]
    matched, m = set(), 0
    for box, c in refs:
        best, best_iou = None, 0.0
        for k, (p, _, pc) in enumerate(predictions):
            overlap = iou(box, p)
            if k not in matched and pc == c and overlap >= 0.75 and overlap > best_iou:
                best, best_iou = k, overlap
        if best is not None:
            matched.add(best)
            m += 1
    if m == 0:
        return 0.0
    precision, recall = m / len(refs), m / len(predictions)
    return 2 * recall * precision / (recall + precision)

