"""Transformer pieces the text models share, written with the operators
the builder's graph runner and both stored precisions handle."""

import math

import torch
from torch import nn


class LayerNorm(nn.Module):
    """Layer normalisation over the last dimension, written out so that the
    exported graph is the same at every opset (no Pow)."""

    def __init__(self, width, eps):
        super().__init__()
        self.eps = eps
        self.weight = nn.Parameter(torch.ones(width))
        self.bias = nn.Parameter(torch.zeros(width))

    def forward(self, x):
        centred = x - x.mean(dim=-1, keepdim=True)
        variance = (centred * centred).mean(dim=-1, keepdim=True)
        return centred / torch.sqrt(variance + self.eps) * self.weight + self.bias


class MultiHeadAttention(nn.Module):
    """Scaled dot-product attention of several heads, with the query, key,
    value and output projections. forward(query, memory, mask) attends from
    the query rows to the memory rows; mask(scores) gives the scores of
    blocked positions their penalty before the softmax."""

    def __init__(self, width, heads):
        super().__init__()
        self.width, self.heads = width, heads
        self.query = nn.Linear(width, width)
        self.key = nn.Linear(width, width)
        self.value = nn.Linear(width, width)
        self.output = nn.Linear(width, width)

    def _split(self, x):
        batch, length, _ = x.shape
        return x.reshape(batch, length, self.heads, self.width // self.heads).permute(0, 2, 1, 3)

    def forward(self, query, memory, mask):
        q, k, v = self._split(self.query(query)), self._split(self.key(memory)), self._split(self.value(memory))
        scores = mask(q @ k.transpose(-1, -2) * (1.0 / math.sqrt(self.width // self.heads)))
        context = torch.softmax(scores, dim=-1) @ v
        batch, _, length, _ = context.shape
        return self.output(context.permute(0, 2, 1, 3).reshape(batch, length, self.width))
