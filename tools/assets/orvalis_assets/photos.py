"""Source photos and the pictures made from them.

Every picture the archive holds is cut from a photo that ships with
python3-skimage (its data folder), scaled to the model's input size and
stored as JPEG or PNG. What the workloads compute on are the pixels as a
decoder sees them, so every picture is decoded back here (Pillow uses the
same libjpeg-turbo as the engine) and its pixels are what the references are
computed from; their SHA-1 is recorded so the engine's own decoder can be
checked against them.
"""

import hashlib
import io
import os

import numpy as np
from PIL import Image

# name: (file in skimage's data folder, what it shows, terms as skimage states them)
SOURCES = {
    "astronaut": ("astronaut.png", "astronaut Eileen Collins", "public domain (NASA)"),
    "brick": ("brick.png", "brick wall", "CC0"),
    "camera": ("camera.png", "photographer with a camera on a tripod", "CC0 (Lav Varshney)"),
    "cell": ("cell.png", "cells under a microscope", "CC0"),
    "chelsea": ("chelsea.png", "cat", "CC0 (Stefan van der Walt)"),
    "clock": ("clock_motion.png", "clock", "public domain (Stefan van der Walt)"),
    "coffee": ("coffee.png", "cup of coffee", "CC0 (Rachel Michetti)"),
    "coins": ("coins.png", "Greek coins", "no known copyright restrictions (Brooklyn Museum)"),
    "grass": ("grass.png", "grass", "CC0"),
    "gravel": ("gravel.png", "gravel", "CC0"),
    "horse": ("horse.png", "horse silhouette", "CC0 (Andreas Preuss)"),
    "hubble": ("hubble_deep_field.jpg", "galaxies of the Hubble deep field", "public domain (NASA)"),
    "ihc": ("ihc.png", "tissue stained for immunohistochemistry", "no known copyright restrictions"),
    "retina": ("retina.jpg", "retina of a human eye", "CC0"),
    "rocket": ("rocket.jpg", "rocket launch", "public domain (SpaceX)"),
    "text": ("text.png", "street corner with lettering", "public domain"),
}

JPEG_QUALITY = 95


def data_dir():
    import skimage

    return skimage.data_dir


def load(name):
    """The photo as an H x W x 3 uint8 array (gray photos repeated into three
    channels, transparent ones laid on white)."""
    file_name = SOURCES[name][0]
    with Image.open(os.path.join(data_dir(), file_name)) as image:
        image.load()
        if image.mode in ("RGBA", "LA", "P"):
            image = image.convert("RGBA")
            white = Image.new("RGBA", image.size, (255, 255, 255, 255))
            image = Image.alpha_composite(white, image)
        return np.asarray(image.convert("RGB"), dtype=np.uint8).copy()


def random_box(rng, height, width, min_fraction, max_fraction, aspect=1.0):
    """A crop box (left, top, right, bottom) whose height is a random fraction
    of the photo's shorter side, with the given width/height ratio, placed at
    random inside the photo."""
    short = min(height, width / aspect)
    box_h = short * rng.uniform(min_fraction, max_fraction)
    box_w = box_h * aspect
    left = rng.uniform(0, width - box_w)
    top = rng.uniform(0, height - box_h)
    return (float(left), float(top), float(left + box_w), float(top + box_h))


def render(photo, box, size, flip=False):
    """Cuts the box out of the photo and scales it to size (width, height)
    with a bicubic filter; flip mirrors it left to right."""
    image = Image.fromarray(photo)
    image = image.resize(size, Image.Resampling.BICUBIC, box=box)
    if flip:
        image = image.transpose(Image.Transpose.FLIP_LEFT_RIGHT)
    return np.asarray(image, dtype=np.uint8).copy()


def encode_jpeg(pixels):
    """Baseline JPEG without chroma subsampling, so no decoder's upsampling
    choice can change the pixels."""
    buffer = io.BytesIO()
    Image.fromarray(pixels, "RGB").save(buffer, format="JPEG", quality=JPEG_QUALITY,
                                        subsampling=0, optimize=False, progressive=False)
    return buffer.getvalue()


def encode_png(pixels):
    """8-bit PNG (gray, RGB or RGBA by the channel count), no metadata."""
    mode = {1: "L", 3: "RGB", 4: "RGBA"}[1 if pixels.ndim == 2 else pixels.shape[2]]
    buffer = io.BytesIO()
    Image.fromarray(pixels, mode).save(buffer, format="PNG", compress_level=9)
    return buffer.getvalue()


def decode(data):
    """Decodes stored bytes; returns (pixels as uint8 array, PIL mode, bits per sample)."""
    with Image.open(io.BytesIO(data)) as image:
        image.load()
        bits = 16 if image.mode.startswith("I;16") else 8
        return np.asarray(image).copy(), image.mode, bits


def pixel_sha1(pixels):
    """SHA-1 of the pixels as rows of interleaved channels, without padding."""
    return hashlib.sha1(np.ascontiguousarray(pixels, dtype=np.uint8).tobytes()).hexdigest()
