"""The three stored precisions of a model, and running them in torch."""

from . import calibration, checks, export, float16, graph_eval, qdq


def make(f32, calibration_feeds, progress=None):
    """{"f32", "f16", "q"} ModelProtos from the exported float32 model; the
    int8 scales come from the calibration feeds (input name -> array)."""
    if progress:
        progress(f"calibrating on {len(calibration_feeds)} inputs")
    observed = calibration.observe(f32, calibration_feeds)
    models = {"f32": f32, "f16": float16.convert(f32),
              "q": qdq.quantize(f32, observed.ranges, observed.channel_means)}
    checks.float16_inside("float16 model", models["f16"])
    checks.qdq_placement("int8 model", models["q"])
    return models


def store(out, base, model, example, calibration_feeds, input_shape, output_shape, parameters, progress):
    """Exports the torch model, makes its three precisions, checks that each
    has one float32 input and output of the given shapes and writes them
    through out; returns (models, figures)."""
    progress("export")
    models = make(export.export(model, example, "input", ["output"]), calibration_feeds, progress)
    for key, proto in models.items():
        checks.model_edges(f"{base} {key}", proto, input_shape, [output_shape])
    return models, out.add_models(base, models, parameters)


def run(model, feeds):
    """The first output of model for every feed, computed in torch."""
    runner = graph_eval.GraphRunner(model)
    return [runner.run(feed)[0] for feed in feeds]
