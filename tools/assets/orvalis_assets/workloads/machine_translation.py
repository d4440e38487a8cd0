"""Machine translation: an encoder-decoder Transformer of the customary
shape (embeddings scaled by the square root of the width plus sinusoidal
positions, post-norm layers of multi-head attention and a ReLU feed-forward,
a final dense layer to the French vocabulary) in a published
configuration: the base model's widths (d_model 512, 8 heads, feed-forward
2048) with 2 layers each side, the variant N = 2 of Vaswani et al., 2017
("Attention Is All You Need", table 3, row C), over word-level
vocabularies, English to French. Of the published configurations it is
the one whose work per translated sentence (a whole greedy decoding, one
run of the model a token) is nearest the work the benchmark's baseline
rates imply (see PROVENANCE.md).

The model takes exactly the engine's tensors: source ids [1, 49] (1, the
words, 2, zeros), encoder and decoder padding masks [1, 1, 1, 49] and the
combined mask [1, 1, 55, 55] (1.0 = blocked), built from the source length
as the engine builds them, so decoder rows past the source length are fully
blocked; and target ids [1, 55] (1, the tokens decoded so far, zeros). It
gives the scores [1, 55, V] of every French id at every target position.

A blocked attention score becomes a fixed -BLOCKED_SCORE (score x (1 -
mask) - BLOCKED_SCORE x mask): a fully blocked row then attends evenly to
every position, as the customary -1e9 penalty makes it in float32, and
every value stays inside float16.

The model is trained in torch to translate the 25 sentence pairs below,
under the inputs of every greedy decoding step, until every step's token is
decided beyond float32 rounding; the builder refuses it unless greedy
decoding of the exported float32 graph (run in torch) gives every reference
so. The references are the French sentences.
"""

import numpy as np
import torch
from torch import nn

from .. import checks, export, layers, precisions, runtime

DIRECTORY = "machine-translation"
BASE = "Transformer_complex"
SEED = 1221

SOURCE_LENGTH = 49
TARGET_LENGTH = 55
LAYERS = 2
D_MODEL = 512
HEADS = 8
FEED_FORWARD = 2048
LAYER_NORM_EPS = 1e-6
# What a blocked attention score becomes: a blocked position's weight is
# then e^-30 (1e-13) of a score of 0, nothing in float32, while the int8
# model's scores, blocked ones included, keep a step of about 0.15 (the
# quantized softmax input spans them).
BLOCKED_SCORE = 30.0
START, END = 1, 2
DECODING_STEPS = 49
# The model's inputs in order, as the engine finds them by shape.
EDGES = {
    "input": checks.Edge((1, SOURCE_LENGTH), checks.INT32),
    "enc_padding_mask": [1, 1, 1, SOURCE_LENGTH],
    "combined_mask": [1, 1, TARGET_LENGTH, TARGET_LENGTH],
    "dec_padding_mask": [1, 1, 1, SOURCE_LENGTH],
    "target": checks.Edge((1, TARGET_LENGTH), checks.INT32),
}
MAX_STEPS = 200
LEARNING_RATE = 1e-4

# The sentence set; the engine holds the same pairs (a test compares them).
PAIRS = [
    ("i dont want to live here anymore", "je ne veux plus vivre ici"),
    ("do you prefer blondes or brunettes", "preferezvous les blondes ou les deux"),
    ("i dont know whether ill be able to attend tomorrows meeting",
     "je ne sais pas si je serai capable de assister a la reunion de demain"),
    ("when did you arrive in boston", "quand estu arrive a boston"),
    ("she reads a book every night", "elle lit un livre chaque soir"),
    ("we are going to the beach tomorrow", "nous allons a la plage demain"),
    ("the train leaves at eight oclock", "le train part a huit heures"),
    ("can you help me carry these boxes", "peuxtu maider a porter ces boites"),
    ("my brother works in a small bakery", "mon frere travaille dans une petite boulangerie"),
    ("it is very cold this morning", "il fait tres froid ce matin"),
    ("where did you put my keys", "ou astu mis mes cles"),
    ("i would like a cup of tea please", "je voudrais une tasse de the sil vous plait"),
    ("they have lived in paris for ten years", "ils habitent a paris depuis dix ans"),
    ("he forgot his umbrella at the office", "il a oublie son parapluie au bureau"),
    ("please close the window before you leave", "ferme la fenetre avant de partir sil te plait"),
    ("our neighbours have a big black dog", "nos voisins ont un gros chien noir"),
    ("what time does the museum open", "a quelle heure ouvre le musee"),
    ("i need to buy bread and milk", "je dois acheter du pain et du lait"),
    ("the children are playing in the garden", "les enfants jouent dans le jardin"),
    ("she speaks three languages fluently", "elle parle couramment trois langues"),
    ("we missed the last bus home", "nous avons rate le dernier bus pour rentrer"),
    ("my phone battery is almost empty", "la batterie de mon telephone est presque vide"),
    ("he always drinks coffee without sugar", "il boit toujours son cafe sans sucre"),
    ("tom cooked dinner for the whole family", "tom a prepare le diner pour toute la famille"),
    ("i havent eaten lunch yet", "je nai pas encore dine"),
]


def vocabulary(sentences):
    """Word list by id: 1 and 2 are the markers, then the words in order."""
    return ["<start>", "<end>"] + sorted({w for s in sentences for w in s.split()})


def source_inputs(sentence, ids):
    """The engine's encoder inputs for a sentence: source ids, the padding
    mask, the combined mask."""
    words = [ids.get(w, 0) for w in sentence.split()]
    source = np.zeros(SOURCE_LENGTH, np.int32)
    source[0] = START
    source[1:1 + len(words)] = words
    end = 1 + len(words)
    source[end] = END
    padding = np.zeros(SOURCE_LENGTH, np.float32)
    padding[end + 1:] = 1.0
    combined = np.ones((TARGET_LENGTH, TARGET_LENGTH), np.float32)
    for row in range(end + 1):
        combined[row, :row + 1] = 0.0
    return source, padding, combined


def feed(source, padding, combined, target):
    return {"input": source[None], "enc_padding_mask": padding[None, None, None],
            "combined_mask": combined[None, None], "dec_padding_mask": padding[None, None, None],
            "target": target[None]}


def positional_encoding(length):
    position = np.arange(length)[:, None].astype(np.float64)
    rates = 1.0 / np.power(10000.0, (2 * (np.arange(D_MODEL)[None, :] // 2)) / D_MODEL)
    angles = position * rates
    angles[:, 0::2] = np.sin(angles[:, 0::2])
    angles[:, 1::2] = np.cos(angles[:, 1::2])
    return torch.from_numpy(angles.astype(np.float32))


def blocking(mask):
    """The scores with every blocked position at -BLOCKED_SCORE."""
    return lambda scores: scores * (1.0 - mask) - mask * BLOCKED_SCORE


def feed_forward():
    return nn.Sequential(nn.Linear(D_MODEL, FEED_FORWARD), nn.ReLU(), nn.Linear(FEED_FORWARD, D_MODEL))


class EncoderLayer(nn.Module):
    def __init__(self):
        super().__init__()
        self.mha = layers.MultiHeadAttention(D_MODEL, HEADS)
        self.ffn = feed_forward()
        self.norm1 = layers.LayerNorm(D_MODEL, LAYER_NORM_EPS)
        self.norm2 = layers.LayerNorm(D_MODEL, LAYER_NORM_EPS)

    def forward(self, x, mask):
        x = self.norm1(x + self.mha(x, x, blocking(mask)))
        return self.norm2(x + self.ffn(x))


class DecoderLayer(nn.Module):
    def __init__(self):
        super().__init__()
        self.mha1 = layers.MultiHeadAttention(D_MODEL, HEADS)
        self.mha2 = layers.MultiHeadAttention(D_MODEL, HEADS)
        self.ffn = feed_forward()
        self.norm1 = layers.LayerNorm(D_MODEL, LAYER_NORM_EPS)
        self.norm2 = layers.LayerNorm(D_MODEL, LAYER_NORM_EPS)
        self.norm3 = layers.LayerNorm(D_MODEL, LAYER_NORM_EPS)

    def forward(self, x, encoded, look_ahead_mask, padding_mask):
        x = self.norm1(x + self.mha1(x, x, blocking(look_ahead_mask)))
        x = self.norm2(x + self.mha2(x, encoded, blocking(padding_mask)))
        return self.norm3(x + self.ffn(x))


class Transformer(nn.Module):
    def __init__(self, source_words, target_words):
        super().__init__()
        self.source_embedding = nn.Embedding(source_words, D_MODEL)
        self.target_embedding = nn.Embedding(target_words, D_MODEL)
        self.encoder = nn.ModuleList([EncoderLayer() for _ in range(LAYERS)])
        self.decoder = nn.ModuleList([DecoderLayer() for _ in range(LAYERS)])
        self.final = nn.Linear(D_MODEL, target_words)
        self.register_buffer("source_positions", positional_encoding(SOURCE_LENGTH), persistent=False)
        self.register_buffer("target_positions", positional_encoding(TARGET_LENGTH), persistent=False)
        # As the published model's embeddings: scaled by sqrt(d_model), they
        # start at the size of the positions.
        for embedding in (self.source_embedding, self.target_embedding):
            nn.init.normal_(embedding.weight, 0.0, D_MODEL ** -0.5)

    def forward(self, source, enc_padding_mask, combined_mask, dec_padding_mask, target):
        scale = float(np.sqrt(D_MODEL))
        x = self.source_embedding(source.to(torch.int64)) * scale + self.source_positions[:source.shape[1]]
        for layer in self.encoder:
            x = layer(x, enc_padding_mask)
        y = self.target_embedding(target.to(torch.int64)) * scale + self.target_positions[:target.shape[1]]
        for layer in self.decoder:
            y = layer(y, x, combined_mask, dec_padding_mask)
        return self.final(y)


def training_set(pairs, english, french):
    """Tensors of every decoding step of every pair, in two groups of
    inputs with (sample, row, label) triples each.

    Rows up to the source's end marker see only earlier targets, so one
    teacher-forced input serves all of them. A row past it is fully
    blocked and attends evenly to the whole target input, which at that
    step holds the tokens so far and zeros: each such step gets an input of
    its own at the full target length. Padding of the source is blocked
    everywhere, so the source is cut after the longest sentence, and the
    teacher-forced targets after the longest translation: the rows that
    count compute exactly what they compute at full length."""
    forced, steps = [], []
    for english_sentence, french_sentence in pairs:
        source, padding, combined = source_inputs(english_sentence, english)
        tokens = [french[w] for w in french_sentence.split()] + [END]
        end = int(np.flatnonzero(source == END)[0])
        target = np.zeros(TARGET_LENGTH, np.int32)
        target[0] = START
        target[1:len(tokens)] = tokens[:-1]
        rows = [(step, label) for step, label in enumerate(tokens) if step <= end]
        forced.append((source, padding, combined, target, rows))
        for step, label in enumerate(tokens):
            if step > end:
                prefix = np.zeros(TARGET_LENGTH, np.int32)
                prefix[:step + 1] = target[:step + 1]
                steps.append((source, padding, combined, prefix, [(step, label)]))
    source_length = max(int(np.flatnonzero(s[0] == END)[0]) for s in forced) + 1
    target_length = max(len(f.split()) for _, f in pairs) + 1
    return [_group(forced, source_length, target_length), _group(steps, source_length, TARGET_LENGTH)]


def _group(samples, source_length, target_length):
    source = torch.from_numpy(np.stack([s[0][:source_length] for s in samples]))
    padding = torch.from_numpy(np.stack([s[1][:source_length] for s in samples]))[:, None, None]
    combined = torch.from_numpy(np.stack([s[2][:target_length, :target_length] for s in samples]))[:, None]
    target = torch.from_numpy(np.stack([s[3][:target_length] for s in samples]))
    rows = torch.tensor([(i, step, label) for i, s in enumerate(samples) for step, label in s[4]],
                        dtype=torch.int64)
    return (source, padding, combined, padding, target), rows


def full_inputs(pairs, english, french):
    """The five inputs at full size of each pair, the target holding the
    whole translation after the start marker (the calibration data)."""
    feeds = []
    for english_sentence, french_sentence in pairs:
        target = np.zeros(TARGET_LENGTH, np.int32)
        target[0] = START
        tokens = [french[w] for w in french_sentence.split()]
        target[1:1 + len(tokens)] = tokens
        feeds.append(feed(*source_inputs(english_sentence, english), target))
    return feeds


def margins(model, groups):
    """Whether every labelled row's token is decided (checks.decided), the
    smallest lead of a row's token over the next best, and the rows'
    logits with their labels."""
    logits = torch.cat([model(*inputs)[rows[:, 0], rows[:, 1]] for inputs, rows in groups])
    labels = torch.cat([rows[:, 2] for _, rows in groups])
    chosen = logits.gather(1, labels[:, None])[:, 0]
    others = logits.scatter(1, labels[:, None], float("-inf")).max(dim=1).values
    leads = chosen - others
    decided = bool((leads > checks.SP_TOLERANCE * logits.detach().abs().max(dim=1).values).all())
    return decided, float(leads.min()), logits, labels


def train(model, groups, progress):
    """Full-batch Adam until every step's token is decided."""
    optimizer = torch.optim.Adam(model.parameters(), lr=LEARNING_RATE)
    model.train()
    with torch.enable_grad():
        for step in range(MAX_STEPS):
            decided, smallest, logits, labels = margins(model, groups)
            if decided:
                progress(f"memorised after {step} steps (smallest lead {smallest:.3f})")
                break
            loss = nn.functional.cross_entropy(logits, labels)
            optimizer.zero_grad()
            loss.backward()
            optimizer.step()
            if step % 10 == 0:
                progress(f"step {step}: loss {float(loss):.4f}, smallest lead {smallest:.3f}")
    model.eval()


def greedy(runner, english_sentence, ids):
    """Decodes as the engine does: at step i the target holds 1, the tokens
    so far and zeros; the best score of row i (lowest id on a tie) is the
    next token, 2 ends. Returns the tokens, the smallest lead and whether
    every step was decided (checks.decided)."""
    source, padding, combined = source_inputs(english_sentence, ids)
    target = np.zeros(TARGET_LENGTH, np.int32)
    target[0] = START
    tokens, smallest, decided = [], float("inf"), True
    for step in range(DECODING_STEPS):
        scores = runner.run(feed(source, padding, combined, target))[0][0, step]
        token = int(np.argmax(scores))
        smallest = min(smallest, float(checks.top_gap(scores)))
        decided = decided and bool(checks.decided(scores))
        target[step + 1] = token
        if token == END:
            break
        tokens.append(token)
    return tokens, smallest, decided


def build(out):
    progress = runtime.Progress(DIRECTORY)
    runtime.seed_everything(SEED)
    english_words = vocabulary([e for e, _ in PAIRS])
    french_words = vocabulary([f for _, f in PAIRS])
    english = {w: i for i, w in enumerate(english_words, start=1)}
    french = {w: i for i, w in enumerate(french_words, start=1)}
    checks.require(len(PAIRS) == 25 and len({e for e, _ in PAIRS}) == 25, "25 distinct sentences")
    checks.require(max(len(e.split()) for e, _ in PAIRS) <= 11, "an English sentence beyond 11 words")
    checks.require(max(len(f.split()) for _, f in PAIRS) <= 15, "a French sentence beyond 15 words")

    model = Transformer(len(english_words) + 1, len(french_words) + 1)
    parameters = export.parameter_count(model)
    groups = training_set(PAIRS, english, french)
    progress(f"training on {sum(len(rows) for _, rows in groups)} decoding steps of {len(PAIRS)} pairs")
    train(model, groups, progress)

    out.write_json("english_transformer_complex.json",
                   {str(i): w for i, w in enumerate(english_words, start=1)})
    out.write_json("french_transformer_complex.json",
                   {str(i): w for i, w in enumerate(french_words, start=1)})

    calibration_feeds = full_inputs(PAIRS, english, french)
    example = tuple(torch.from_numpy(calibration_feeds[0][n]) for n in EDGES)
    models, figures = precisions.store(out, BASE, model, example, calibration_feeds, EDGES,
                                       {"output": [1, TARGET_LENGTH, len(french_words) + 1]}, parameters, progress)
    figures.update(decode_stored(models, english, french, progress))
    figures["english_words"] = len(english_words)
    figures["french_words"] = len(french_words)
    progress(f"done: {figures}")


def decode_stored(models, english, french, progress):
    """Greedy decoding of every sentence with each stored graph in torch;
    refuses a float32 graph that misses a reference or leaves a step
    undecided (checks.decided). Returns the share of exact translations and the
    smallest lead at each precision."""
    from .. import graph_eval

    progress("greedy decoding of the stored graphs")
    figures = {}
    for key in ("f32", "f16", "q"):
        runner = graph_eval.GraphRunner(models[key])
        exact, smallest = 0, float("inf")
        for english_sentence, french_sentence in PAIRS:
            tokens, lead, decided = greedy(runner, english_sentence, english)
            expected = [french[w] for w in french_sentence.split()]
            if key == "f32":
                checks.require(tokens == expected and decided,
                               f"{english_sentence!r}: decoded {tokens}, lead {lead:.3f}, expected {expected}")
            exact += tokens == expected
            smallest = min(smallest, lead)
        figures[f"exact_{key}"] = exact / len(PAIRS)
        figures[f"smallest_lead_{key}"] = round(smallest, 4)
        progress(f"{key}: {exact} of {len(PAIRS)} exact")
    return figures
