"""Making seeded networks decisive: batch-norm statistics from data, and
heads fitted in closed form."""

import numpy as np
import torch
from torch import nn


def init_batchnorm(module, batch):
    """Data-dependent initialisation of the batch norms: runs the module on
    batch once and gives every batch norm that follows a convolution the
    mean and variance of that convolution's output there, so each
    normalised layer sees data centred and scaled to unit variance whatever
    the random weights before it. The norms are folded into their
    convolutions as they go (the arithmetic of the exported model), which
    keeps later passes at the stored model's cost. Leaves the module in
    eval mode."""
    handles = []
    for container, conv_name, norm_name in _conv_norm_pairs(module):
        conv, norm = container._modules[conv_name], container._modules[norm_name]
        container._modules[norm_name] = nn.Identity()
        handles.append(conv.register_forward_hook(_normaliser(norm)))
    module.eval()
    try:
        with torch.no_grad():
            module(batch)
    finally:
        for handle in handles:
            handle.remove()


def _normaliser(norm):
    def normalise(conv, inputs, output):
        mean = output.mean(dim=(0, 2, 3))
        scale = torch.rsqrt(output.var(dim=(0, 2, 3), unbiased=False) + norm.eps)
        scale = scale * norm.weight
        shift = norm.bias - mean * scale
        conv.weight.mul_(scale.reshape(-1, 1, 1, 1))
        bias = shift if conv.bias is None else conv.bias * scale + shift
        conv.bias = nn.Parameter(bias.detach().clone())
        # In place, so the output keeps its (channels-last) memory layout.
        return output.mul_(scale.reshape(1, -1, 1, 1)).add_(shift.reshape(1, -1, 1, 1))
    return normalise


def _conv_norm_pairs(module):
    pairs = []
    for container in module.modules():
        if not isinstance(container, nn.Sequential):
            continue
        names = list(container._modules)
        for first, second in zip(names, names[1:]):
            if (isinstance(container._modules[first], nn.Conv2d)
                    and isinstance(container._modules[second], nn.BatchNorm2d)):
                pairs.append((container, first, second))
    return pairs


def ridge(features, targets, strength):
    """Least squares with an L2 penalty on the weights (not the bias), in
    float64: returns (weights [outputs x features], bias [outputs])."""
    x = np.asarray(features, np.float64)
    y = np.asarray(targets, np.float64)
    mean_x, mean_y = x.mean(axis=0), y.mean(axis=0)
    xc, yc = x - mean_x, y - mean_y
    gram = xc.T @ xc + strength * np.eye(x.shape[1])
    weights = np.linalg.solve(gram, xc.T @ yc).T
    bias = mean_y - weights @ mean_x
    return weights.astype(np.float32), bias.astype(np.float32)


def batched(module, inputs, batch_size):
    """Runs module over a tensor in batches; returns the concatenated output."""
    outputs = []
    with torch.no_grad():
        for start in range(0, inputs.shape[0], batch_size):
            outputs.append(module(inputs[start:start + batch_size]))
    return torch.cat(outputs)


def kmeans(points, k, rng, iterations=20):
    """Plain k-means from k distinct points drawn by rng; returns the label
    of every point (clusters numbered in order of their first point)."""
    points = np.asarray(points, np.float64)
    centres = points[rng.choice(len(points), size=k, replace=False)]
    labels = np.zeros(len(points), np.int64)
    for _ in range(iterations):
        distances = ((points[:, None, :] - centres[None, :, :]) ** 2).sum(axis=2)
        labels = distances.argmin(axis=1)
        for cluster in range(k):
            members = points[labels == cluster]
            if len(members):
                centres[cluster] = members.mean(axis=0)
    _, first = np.unique(labels, return_index=True)
    order = {int(labels[i]): rank for rank, i in enumerate(sorted(first))}
    return np.array([order[int(label)] for label in labels])
