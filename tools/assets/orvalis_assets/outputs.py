"""What a workload writes: its files under workload/<directory>/ and the
report the build keeps beside them (figures, picture hashes)."""

import json
import os

from . import checks, export, photos, qdq

PRECISION_FILES = (("f32", "_f32.onnx"), ("f16", "_f16.onnx"), ("q", "_i8_QDQ.onnx"))


def json_text(value):
    """JSON as the builder stores it: two-space indentation, members in the
    order given, ASCII only, a final newline."""
    return json.dumps(value, indent=2, ensure_ascii=True) + "\n"


class WorkloadOutput:
    """The files of one workload, written into root/workload/<directory>/."""

    def __init__(self, root, directory):
        self.directory = directory
        self.path = os.path.join(root, "workload", directory)
        os.makedirs(self.path, exist_ok=True)
        self.report = {"workload": directory, "models": {}, "pictures": {}, "files": {}}

    def asset_name(self, file_name):
        return f"workload/{self.directory}/{file_name}"

    def write(self, file_name, data):
        if "/" in file_name or file_name.startswith("."):
            raise ValueError(f"bad file name {file_name!r}")
        with open(os.path.join(self.path, file_name), "wb") as f:
            f.write(data)
        self.report["files"][file_name] = len(data)

    def write_json(self, file_name, value):
        self.write(file_name, json_text(value).encode("ascii"))

    def add_picture(self, file_name, pixels):
        """Stores a picture (.jpeg or .png by the name) and returns its pixels
        as a decoder reads them back, which is what references must use."""
        if file_name.endswith(".jpeg") or file_name.endswith(".jpg"):
            data = photos.encode_jpeg(pixels)
        elif file_name.endswith(".png"):
            data = photos.encode_png(pixels)
        else:
            raise ValueError(f"{file_name}: pictures are .jpeg or .png")
        decoded, mode, bits = photos.decode(data)
        self.write(file_name, data)
        self.report["pictures"][self.asset_name(file_name)] = {
            "width": int(decoded.shape[1]), "height": int(decoded.shape[0]),
            "mode": mode, "bits": bits, "sha1": photos.pixel_sha1(decoded)}
        return decoded

    def add_references(self, references, width, height, mode="RGB"):
        """Stores one reference picture a stored picture, given in picture
        order as {picture file: (reference file, pixels)}, as 8-bit PNGs of
        width x height in the PIL mode, and validations.json pairing them."""
        validations = {}
        for picture_name, (reference_name, pixels) in references.items():
            data = photos.encode_png(pixels)
            checks.reference_png(reference_name, data, width, height, mode)
            self.write(reference_name, data)
            validations[self.asset_name(picture_name)] = self.asset_name(reference_name)
        checks.keys_in_picture_order(validations, [self.asset_name(p) for p in references])
        self.write_json("validations.json", {"validations": validations})

    def add_models(self, base, models, parameters):
        """Writes base_f32.onnx, base_f16.onnx and base_i8_QDQ.onnx from
        {"f32": proto, "f16": proto, "q": proto}; records the figures
        (parameters as the torch model counts them, batch norms included)."""
        sizes = {}
        for key, suffix in PRECISION_FILES:
            data = export.serialize(models[key])
            self.write(base + suffix, data)
            sizes[base + suffix] = len(data)
        self.report["models"][base] = {
            "parameters": parameters,
            "multiply_adds": export.multiply_adds(models["f32"]),
            "file_sizes": sizes,
            "int8_float_operators": qdq.float_operators(models["f32"]),
        }
        return self.report["models"][base]
