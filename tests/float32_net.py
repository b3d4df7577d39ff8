"""Weight files and a float32 reference of the networks' forward pass, one rounding per
operation, in pure Python (the runs without NumPy use it too)."""

import math
import struct


def f32(x):
    return struct.unpack("<f", struct.pack("<f", x))[0]


def write_floats(path, values):
    path.write_bytes(struct.pack(f"<{len(values)}f", *values))
    return str(path)


def same(a, b):
    return a == b or (math.isnan(a) and math.isnan(b))


def dense(weights, pos, outputs, inputs, x):
    """Rows of `inputs` weights from `pos`, then the biases: each sum from the bias up."""
    out = []
    bias = pos + outputs * inputs
    for i in range(outputs):
        a = weights[bias + i]
        row = pos + i * inputs
        for j in range(inputs):
            a = f32(a + f32(weights[row + j] * x[j]))
        out.append(a)
    return out, bias + outputs


def reference_q(weights, obs_dim, hidden, layers, dueling, x, actions=43, residual=False):
    """The q-values of a file's floats; with `residual` every layer after the first adds
    its input after the LayerNorm, before the ReLU."""
    pos, h = 0, list(x[:obs_dim])
    for k in range(layers):
        a, pos = dense(weights, pos, hidden, len(h), h)
        gamma, beta = weights[pos:pos + hidden], weights[pos + hidden:pos + 2 * hidden]
        pos += 2 * hidden
        total = a[0]
        for v in a[1:]:
            total = f32(total + v)
        mean = f32(total / hidden)
        d = f32(a[0] - mean)
        var = f32(d * d)
        for v in a[1:]:
            d = f32(v - mean)
            var = f32(var + f32(d * d))
        var = f32(var / hidden)
        inv = f32(1.0 / f32(math.sqrt(f32(var + f32(1e-5)))))
        t = [f32(f32(f32(f32(v - mean) * g) * inv) + b) for v, g, b in zip(a, gamma, beta)]
        if residual and k > 0:
            t = [f32(v + u) for v, u in zip(t, h)]
        h = [0.0 if v < 0 else v for v in t]  # NaN passes
    if not dueling:
        return dense(weights, pos, actions, hidden, h)[0]
    (value,), pos = dense(weights, pos, 1, hidden, h)
    adv, _ = dense(weights, pos, actions, hidden, h)
    total = adv[0]
    for v in adv[1:]:
        total = f32(total + v)
    mean = f32(total / actions)
    return [f32(f32(a + value) - mean) for a in adv]
