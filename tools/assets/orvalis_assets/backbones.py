"""Network bodies at their published layer structure and widths, shared by
the workloads whose models build on them."""

import torch
from torch import nn
import torchvision

# Batch-norm epsilon of the published MobileNets.
BN_EPS = 1e-3
# Seeded networks are made to behave like trained ones in one respect that
# matters for what float16 and int8 lose: small errors must not grow from
# layer to layer. Random deep networks amplify them (an input perturbation
# of 1% becomes 30% at the end of MobileNet v2); trained networks do not.
# Three choices of the initial weights tame it, each also common in
# trained networks:
# - a depthwise kernel is a box filter plus random noise of this size
#   relative to it (flat colour then survives the depthwise layers, which
#   zero-mean kernels would filter out, leaving no regions for a head);
DEPTHWISE_NOISE = 0.5
# - batch norms shift by this much, so most units of a ReLU work in their
#   linear part;
BN_SHIFT = 1.0
# - the residual branch of an inverted-residual block starts at this gain
#   beside the identity path.
RESIDUAL_GAIN = 0.2


def conv_norm_act(in_channels, out_channels, kernel, *, activation, stride=1, groups=1, dilation=1,
                  eps=BN_EPS, bias=False):
    """A convolution whose padding keeps the size at stride 1, a batch norm
    (folded into the convolution when exported) and the activation, a
    module such as nn.ReLU6(inplace=True), or None for none."""
    padding = dilation * (kernel // 2)
    layers = [nn.Conv2d(in_channels, out_channels, kernel, stride, padding, dilation=dilation,
                        groups=groups, bias=bias),
              nn.BatchNorm2d(out_channels, eps=eps)]
    if activation is not None:
        layers.append(activation)
    return nn.Sequential(*layers)


def conv_bn_relu6(in_channels, out_channels, kernel, stride=1, groups=1, dilation=1):
    """The MobileNets' unit: conv_norm_act with ReLU6."""
    return conv_norm_act(in_channels, out_channels, kernel, stride=stride, groups=groups, dilation=dilation,
                         activation=nn.ReLU6(inplace=True))


class MobileNetV1Features(nn.Module):
    """MobileNet v1 without its classifier: a 3x3 stride-2 convolution to 32
    channels, then 13 depthwise-separable blocks up to 1024 channels at
    stride 32 (width multiplier 1.0). NCHW in, NCHW out."""

    BLOCKS = [(64, 1), (128, 2), (128, 1), (256, 2), (256, 1), (512, 2),
              (512, 1), (512, 1), (512, 1), (512, 1), (512, 1), (1024, 2), (1024, 1)]

    def __init__(self):
        super().__init__()
        layers = [conv_bn_relu6(3, 32, 3, stride=2)]
        channels = 32
        for out_channels, stride in self.BLOCKS:
            layers.append(conv_bn_relu6(channels, channels, 3, stride=stride, groups=channels))
            layers.append(conv_bn_relu6(channels, out_channels, 1))
            channels = out_channels
        self.layers = nn.Sequential(*layers)
        self.out_channels = channels
        init_weights(self)

    def forward(self, x):
        return self.layers(x)


def mobilenet_v2_features(output_stride=32):
    """torchvision's MobileNet v2 body (width 1.0) up to its 320-channel
    block, without the final 1x1 convolution to 1280. With output_stride 16
    the last stride-2 stage runs at stride 1 with its depthwise convolutions
    dilated by 2 (the DeepLab arrangement)."""
    body = torchvision.models.mobilenet_v2(weights=None).features[:-1]
    if output_stride not in (16, 32):
        raise ValueError("output stride 16 or 32")
    if output_stride == 16:
        # Blocks 14 to 17 are the stride-32 stage (160 and 320 channels).
        for index in range(14, len(body)):
            for module in body[index].modules():
                if isinstance(module, nn.Conv2d) and module.kernel_size == (3, 3):
                    module.stride = (1, 1)
                    module.dilation = (2, 2)
                    module.padding = (2, 2)
    for module in body.modules():
        if isinstance(module, nn.BatchNorm2d):
            module.eps = BN_EPS
    init_weights(body)
    for block in body:
        if getattr(block, "use_res_connect", False):
            nn.init.constant_(block.conv[-1].weight, RESIDUAL_GAIN)
    return body


def init_weights(module):
    """Seeded weights from torch's generator: He-normal convolutions (fan
    out), depthwise ones a box filter plus noise (DEPTHWISE_NOISE), batch
    norms of unit gain shifted by BN_SHIFT, small linear layers."""
    for m in module.modules():
        if isinstance(m, nn.Conv2d):
            if m.groups > 1 and m.groups == m.in_channels == m.out_channels:
                taps = m.kernel_size[0] * m.kernel_size[1]
                with torch.no_grad():
                    m.weight.normal_(0.0, DEPTHWISE_NOISE / taps).add_(1.0 / taps)
            else:
                nn.init.kaiming_normal_(m.weight, mode="fan_out", nonlinearity="relu")
            if m.bias is not None:
                nn.init.zeros_(m.bias)
        elif isinstance(m, nn.BatchNorm2d):
            nn.init.ones_(m.weight)
            nn.init.constant_(m.bias, BN_SHIFT)
        elif isinstance(m, nn.Linear):
            nn.init.normal_(m.weight, 0.0, 0.01)
            nn.init.zeros_(m.bias)


def nhwc_to_nchw(x):
    """The NHWC input seen as NCHW; its memory stays channels-last, which is
    the layout torch's convolutions run fastest on (see channels_last)."""
    return x.permute(0, 3, 1, 2)


def channels_last(module):
    """Puts the module's weights in channels-last layout: several times
    faster on CPU than the default for these networks, same arithmetic."""
    return module.to(memory_format=torch.channels_last)


def nchw_to_nhwc(x):
    return x.permute(0, 2, 3, 1)

