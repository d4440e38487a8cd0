"""Text classification: a tiny BERT encoder (2 layers, hidden 128, 2 heads,
intermediate 512) over word ids, with its pooler and a 2-way head on the
first token.

The reviews are our own: short film reviews put together from the phrases
below, each with its true sentiment (0 negative, 1 positive). A review that
turns ("... but ...") takes the sentiment of its last clause. The model is
trained on them in a short seeded run, so its classes are real labels; the
references are those labels. Training stops once every review gets its
label by more than float32 rounding can change, and the builder refuses a
model that does not.
"""

import string

import numpy as np
import torch
from torch import nn

from .. import checks, export, layers, precisions, runtime

DIRECTORY = "text-classification"
BASE = "bert_tiny"
SEED = 1211

SEQUENCE = 128          # ids per input: [CLS], the words, [SEP], zeros
HIDDEN = 128
LAYERS = 2
HEADS = 2
INTERMEDIATE = 512
MAX_POSITIONS = 512
LAYER_NORM_EPS = 1e-12
# Taken from the attention scores of padding: a padding position's weight
# is then e^-30 (1e-13) of a word's with scores alike, nothing in float32,
# while the int8 model's scores, penalty included, keep a step of about
# 0.15 (the quantized softmax input spans the penalty).
MASK_PENALTY = 30.0

CLS, SEP = 101, 102
LABELS = ["negative", "positive"]
REVIEWS = 320
TRAINING_STEPS = 200
BATCH = 32
LEARNING_RATE = 1e-3

SUBJECTS = [
    "the movie", "this film", "the acting", "the story", "the soundtrack", "the ending",
    "the cast", "the plot", "the dialogue", "the director's work", "the camera work",
    "the lead actress", "the script", "the sequel", "the first hour", "the finale",
    "the villain", "the special effects", "the humour", "the pacing",
]
POSITIVE = [
    "was wonderful", "is a real delight", "felt fresh and clever", "made me smile",
    "was beautifully done", "is simply brilliant", "kept me hooked", "was a joy to watch",
    "is warm and funny", "was better than i hoped", "deserves every award", "was superb",
    "moved me to tears in a good way", "is great fun", "was sharp and witty",
]
NEGATIVE = [
    "was dull", "dragged on forever", "felt lazy and cheap", "made no sense",
    "was a total mess", "is painfully boring", "put me to sleep", "was a waste of time",
    "is flat and lifeless", "was worse than i feared", "deserves to be forgotten", "was awful",
    "left me cold", "is a chore to sit through", "was clumsy and loud",
]
ENDINGS = {1: ["!", ".", ", loved it!", ". highly recommended.", ", go and see it.", ". 10/10"],
           0: [".", "!", ", sadly.", ". avoid it.", ", what a shame.", ". 2/10"]}


def tokenize(text):
    """The engine's split: white space ends a word, every punctuation byte
    is a word of its own, the rest joins the current word."""
    words, current = [], ""
    for ch in text:
        if ch in string.whitespace:
            if current:
                words.append(current)
            current = ""
        elif ch in string.punctuation:
            if current:
                words.append(current)
            words.append(ch)
            current = ""
        else:
            current += ch
    if current:
        words.append(current)
    return words


def make_reviews(rng):
    """REVIEWS unique reviews, half of each sentiment: [(text, class)]."""
    phrases = {0: NEGATIVE, 1: POSITIVE}
    seen, reviews = set(), []
    while len(reviews) < REVIEWS:
        label = len(reviews) % 2
        form = rng.integers(0, 3)
        subject = SUBJECTS[rng.integers(len(SUBJECTS))]
        ending = ENDINGS[label][rng.integers(len(ENDINGS[label]))]
        if form == 0:
            text = f"{subject} {phrases[label][rng.integers(15)]}{ending}"
        elif form == 1:
            other = SUBJECTS[rng.integers(len(SUBJECTS))]
            text = f"{subject} {phrases[label][rng.integers(15)]} and {other} " \
                   f"{phrases[label][rng.integers(15)]}{ending}"
        else:
            # Turns: the last clause decides.
            other = SUBJECTS[rng.integers(len(SUBJECTS))]
            text = f"{subject} {phrases[1 - label][rng.integers(15)]}, but {other} " \
                   f"{phrases[label][rng.integers(15)]}{ending}"
        text = text[0].upper() + text[1:]
        if text not in seen:
            seen.add(text)
            reviews.append((text, label))
    return reviews


def make_dictionary(reviews):
    """[PAD], 99 unused slots, [UNK], [CLS], [SEP], [MASK] (ids 0 to 103),
    then the punctuation and the reviews' words in lower case."""
    lines = ["[PAD]"] + [f"[unused{i}]" for i in range(99)] + ["[UNK]", "[CLS]", "[SEP]", "[MASK]"]
    lines += list(string.punctuation)
    words = sorted({w.lower() for text, _ in reviews for w in tokenize(text)} - set(lines))
    return lines + words


def encode(text, ids):
    """The model's input for a review: [CLS], the word ids (0 for a word the
    dictionary lacks), [SEP], zeros; words beyond the room are cut."""
    words = [ids.get(w.lower(), 0) for w in tokenize(text)][:SEQUENCE - 2]
    row = np.zeros(SEQUENCE, np.int32)
    row[0] = CLS
    row[1:1 + len(words)] = words
    row[1 + len(words)] = SEP
    return row


class Layer(nn.Module):
    def __init__(self):
        super().__init__()
        self.attention = layers.MultiHeadAttention(HIDDEN, HEADS)
        self.attention_norm = layers.LayerNorm(HIDDEN, LAYER_NORM_EPS)
        self.intermediate = nn.Linear(HIDDEN, INTERMEDIATE)
        self.output = nn.Linear(INTERMEDIATE, HIDDEN)
        self.norm = layers.LayerNorm(HIDDEN, LAYER_NORM_EPS)

    def forward(self, x, penalty):
        # Subtracting the padding penalty (rather than adding a negative
        # one) keeps it out of the int8 model's quantized additions.
        x = self.attention_norm(x + self.attention(x, x, lambda scores: scores - penalty))
        h = self.intermediate(x)
        h = 0.5 * h * (1.0 + torch.erf(h * (1.0 / np.sqrt(2.0))))
        return self.norm(x + self.output(h))


class BertTiny(nn.Module):
    """int32 ids [B, SEQUENCE] in (0 is padding, masked inside); the two
    class logits [B, 2] out."""

    def __init__(self, vocabulary):
        super().__init__()
        self.words = nn.Embedding(vocabulary, HIDDEN)
        self.positions = nn.Embedding(MAX_POSITIONS, HIDDEN)
        self.token_types = nn.Embedding(2, HIDDEN)
        self.norm = layers.LayerNorm(HIDDEN, LAYER_NORM_EPS)
        self.layers = nn.ModuleList([Layer() for _ in range(LAYERS)])
        self.pooler = nn.Linear(HIDDEN, HIDDEN)
        self.classifier = nn.Linear(HIDDEN, 2)
        for module in self.modules():
            if isinstance(module, (nn.Linear, nn.Embedding)):
                nn.init.normal_(module.weight, std=0.02)
            if isinstance(module, nn.Linear):
                nn.init.zeros_(module.bias)

    def forward(self, ids):
        length = ids.shape[1]
        present = torch.clamp(ids.to(torch.float32), 0.0, 1.0)
        penalty = ((1.0 - present) * MASK_PENALTY)[:, None, None, :]
        x = self.words(ids.to(torch.int64)) + self.positions.weight[:length] + self.token_types.weight[0]
        x = self.norm(x)
        for layer in self.layers:
            x = layer(x, penalty)
        return self.classifier(torch.tanh(self.pooler(x[:, 0])))


def classified(model, x, y):
    """Whether every review gets its true class by more than float32
    rounding can change (checks.decided)."""
    model.eval()
    with torch.no_grad():
        logits = model(x).numpy()
    model.train()
    return bool(np.all(np.argmax(logits, axis=1) == y.numpy()) and np.all(checks.decided(logits)))


def train(model, inputs, labels, progress):
    """A short seeded AdamW run, until every review is classified (checked
    before every step); each batch is cut after its longest review (padding is masked, so the first token's output is that of the
    full input)."""
    x = torch.from_numpy(inputs)
    y = torch.from_numpy(labels)
    lengths = torch.from_numpy((inputs != 0).sum(axis=1))
    optimizer = torch.optim.AdamW(model.parameters(), lr=LEARNING_RATE, weight_decay=0.01)
    generator = torch.Generator().manual_seed(SEED)
    model.train()
    with torch.enable_grad():
        for step in range(TRAINING_STEPS):
            if classified(model, x[:, :int(lengths.max())], y):
                progress(f"trained after {step} steps")
                break
            batch = torch.randint(0, len(x), (BATCH,), generator=generator)
            length = int(lengths[batch].max())
            loss = nn.functional.cross_entropy(model(x[batch, :length]), y[batch])
            optimizer.zero_grad()
            loss.backward()
            optimizer.step()
            if step % 50 == 49:
                progress(f"step {step + 1}: loss {float(loss):.4f}")
    model.eval()


def build(out):
    progress = runtime.Progress(DIRECTORY)
    rng = runtime.seed_everything(SEED)
    reviews = make_reviews(rng)
    dictionary = make_dictionary(reviews)
    ids = {token: number for number, token in enumerate(dictionary)}
    checks.require(dictionary[CLS] == "[CLS]" and dictionary[SEP] == "[SEP]", "markers out of place")
    checks.require(all(t.isascii() for t, _ in reviews), "a review is not ASCII")
    inputs = np.stack([encode(text, ids) for text, _ in reviews])
    labels = np.array([label for _, label in reviews], np.int64)

    model = BertTiny(len(dictionary))
    parameters = export.parameter_count(model)
    progress(f"training on {len(reviews)} reviews")
    train(model, inputs, labels, progress)
    gaps = check_margins(model, inputs, labels, reviews)
    store_texts(out, dictionary, reviews)

    feeds = [{"input": row[None]} for row in inputs]
    models, figures = precisions.store(out, BASE, model, torch.from_numpy(inputs[:1]), feeds[::4],
                                       {"input": checks.Edge((1, SEQUENCE), checks.INT32)}, {"output": [1, 2]},
                                       parameters, progress)

    progress("what float16 and int8 keep")
    for key in ("f32", "f16", "q"):
        predicted = [int(o[0, 1] > o[0, 0]) for o in precisions.run(models[key], feeds)]
        figures[f"agreement_{key}"] = float(np.mean(np.array(predicted) == labels))
    figures["reviews"] = len(reviews)
    figures["dictionary"] = len(dictionary)
    figures["smallest_margin"] = round(float(gaps.min()), 4)
    figures["margins_below_1"] = int(np.sum(gaps < 1.0))
    progress(f"done: {figures}")


def check_margins(model, inputs, labels, reviews):
    """Refuses a model that gives a review the wrong class, or the right one
    by no more than float32 rounding can change; returns every review's
    lead of its true class."""
    logits = model(torch.from_numpy(inputs)).numpy()
    gaps = (logits[:, 1] - logits[:, 0]) * np.where(labels == 1, 1.0, -1.0)
    wrong = [reviews[i][0] for i in np.flatnonzero((gaps <= 0) | ~checks.decided(logits))]
    checks.require(not wrong, f"{len(wrong)} reviews not classified decidedly: {wrong[:3]}")
    return gaps


def store_texts(out, dictionary, reviews):
    """The dictionary, the labels, the reviews and their true classes."""
    out.write("dictionary.txt", "".join(line + "\n" for line in dictionary).encode("ascii"))
    out.write("labels.txt", "".join(label + "\n" for label in LABELS).encode("ascii"))
    out.write("reviews.txt", "".join(text + "\n" for text, _ in reviews).encode("ascii"))
    out.write_json("validation.json", {"reference": {
        text: {"class": int(label), "label": LABELS[label]} for text, label in reviews}})
