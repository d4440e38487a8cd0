"""Transformer pieces the text models share, written with the operators
the builder's graph runner and both stored precisions handle."""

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
