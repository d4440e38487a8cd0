"""How far the float16 and int8 forms of a model stray from its float32
form inside the network, picture by picture.

The relative error of a precision at a convolution, on one picture, is the
root-mean-square of the difference between that convolution's output in
the precision and in float32, over the root-mean-square of the float32
output, both taken over the whole output tensor (every channel and
position): the ratio of the two tensors' Euclidean norms; a difference
that is not finite counts as an infinite error. A picture's peak
is the largest relative error over the convolutions; a model's figure is
the largest peak over its pictures.

A builder can hold its model to another's figure (largest() of the other
model's errors, measured the same way): check() refuses a model whose
peak on any picture passes it.
"""

import math

import torch

from . import checks, graph_eval

PRECISIONS = ("f16", "q")


def measure(models, feeds):
    """Runs the three precisions {"f32", "f16", "q"} of a model on every
    feed. Returns (errors, outputs): errors is {"f16": rows, "q": rows}, one
    row a feed, each [(convolution output, relative error)] in the float32
    graph's order (an output the precision does not have under the same
    name is left out); outputs is {precision: [first graph output of each
    feed]}, so the caller needs no second run for its own figures."""
    names = [n.output[0] for n in models["f32"].graph.node if n.op_type == "Conv"]
    wanted = set(names)
    runners = {key: graph_eval.GraphRunner(model) for key, model in models.items()}
    errors = {key: [] for key in PRECISIONS}
    outputs = {key: [] for key in models}
    for feed in feeds:
        reference = {}

        def keep(name, tensor):
            if name in wanted:
                reference[name] = tensor.clone()

        outputs["f32"].append(runners["f32"].run(feed, observe=keep)[0])
        for key in PRECISIONS:
            row = {}

            def compare(name, tensor):
                if name in reference:
                    expected = reference[name]
                    error = float(torch.linalg.norm(tensor - expected) /
                                  torch.linalg.norm(expected).clamp(min=1e-30))
                    row[name] = error if math.isfinite(error) else math.inf

            outputs[key].append(runners[key].run(feed, observe=compare)[0])
            errors[key].append([(name, row[name]) for name in names if name in row])
    return errors, outputs


def peaks(errors, pictures):
    """{precision: [(error, convolution output) of each picture]}: every
    picture's largest error. pictures names the rows, for the refusal of
    a row with nothing to compare."""
    result = {}
    for key, rows in errors.items():
        checks.require(len(rows) == len(pictures), f"{key} model: {len(rows)} rows for {len(pictures)} pictures")
        result[key] = []
        for picture, row in zip(pictures, rows):
            checks.require(row, f"{key} model: no convolution output to compare on {picture}")
            name, error = max(row, key=lambda item: item[1])
            result[key].append((error, name))
    return result


def largest(errors, pictures):
    """{precision: (error, picture, convolution output)}: the model's
    figure, the largest error over every picture and convolution."""
    result = {}
    for key, row in peaks(errors, pictures).items():
        index = max(range(len(row)), key=lambda i: row[i][0])
        result[key] = (row[index][0], pictures[index], row[index][1])
    return result


def check(errors, pictures, bounds):
    """Refuses a model whose error at some convolution on some picture
    passes its precision's bound, bounds being {precision: (bound, picture,
    convolution output)} as largest() gives them for the model they come
    from; returns largest() of the model."""
    for key, row in peaks(errors, pictures).items():
        bound, source, source_name = bounds[key]
        checks.require(math.isfinite(bound), f"{key} model: the bound from {source_name} on {source} is {bound}")
        for picture, (error, name) in zip(pictures, row):
            checks.require(error <= bound,
                           f"{key} model: relative error {error:.4f} at {name} on {picture}, more than "
                           f"{bound:.4f} (the bound, from {source_name} on {source})")
    return largest(errors, pictures)


def figures(errors, pictures):
    """The report's figures: every picture's peak and the largest, with
    where it is, for each precision."""
    result = {}
    worst = largest(errors, pictures)
    for key, row in peaks(errors, pictures).items():
        error, picture, name = worst[key]
        result[f"layer_error_peaks_{key}"] = [round(e, 5) for e, _ in row]
        result[f"largest_layer_error_{key}"] = round(error, 5)
        result[f"largest_layer_error_{key}_at"] = f"{name} on {picture}"
    return result
