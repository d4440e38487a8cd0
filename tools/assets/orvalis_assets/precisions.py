"""The three stored precisions of a model, and running them in torch."""

from . import calibration, checks, export, float16, graph_eval, qdq


def make(f32, calibration_feeds, progress=None):
    """{"f32", "f16", "q"} ModelProtos from the exported float32 model; the
    int8 scales come from the calibration feeds (input name -> array)."""
    if progress:
        progress(f"calibrating on {len(calibration_feeds)} inputs")
    models = {"f32": f32, "f16": float16.convert(f32),
              "q": qdq.quantize(f32, calibration.ranges(f32, calibration_feeds))}
    checks.float16_inside("float16 model", models["f16"])
    checks.qdq_placement("int8 model", models["q"])
    return models


def store(out, base, model, example, calibration_feeds, inputs, outputs, parameters, progress):
    """Exports the torch model, makes its three precisions, checks their
    edges and writes them through out; returns (models, figures).

    inputs and outputs name the model's edges in order, {name: shape or
    checks.Edge}; a bare shape stands for one float32 edge named "input"
    or "output". example is the input tensor, or a tuple of them."""
    inputs = inputs if isinstance(inputs, dict) else {"input": inputs}
    outputs = outputs if isinstance(outputs, dict) else {"output": outputs}
    progress("export")
    f32 = export.export(model, example, list(inputs), list(outputs))
    models = make(f32, calibration_feeds, progress)
    for key, proto in models.items():
        checks.model_edges(f"{base} {key}", proto, inputs, outputs)
    return models, out.add_models(base, models, parameters)


def run(model, feeds):
    """The first output of model for every feed, computed in torch."""
    runner = graph_eval.GraphRunner(model)
    return [runner.run(feed)[0] for feed in feeds]
