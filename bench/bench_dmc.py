"""What action_dmc_with_stats reports as elapsed_ms, over every play position of 100
random deals, for a hidden-1024 network of input width 411 (suit-canonical) and 415.

Usage: PYTHONPATH=<build dir> python3 bench/bench_dmc.py
"""

import os
import random
import statistics
import struct
import tempfile
import time

import _brenik

HIDDEN = 1024


def weight_file(obs_dim, rng):
    floats = HIDDEN * (obs_dim + 2 * HIDDEN + 41) + 32
    values = [rng.uniform(-0.05, 0.05) for _ in range(floats)]
    fd, path = tempfile.mkstemp(suffix=".bin")
    with os.fdopen(fd, "wb") as f:
        f.write(struct.pack(f"<{floats}f", *values))
    return path


def main():
    rng = random.Random(15)
    for obs_dim in (411, 415):
        path = weight_file(obs_dim, rng)
        env = _brenik.Env()
        start = time.perf_counter()
        env.load_dmc_model(path)
        load_ms = (time.perf_counter() - start) * 1000
        os.remove(path)
        elapsed, calls = [], []
        for _ in range(100):
            env.reset()
            while env.phase() == 0:
                env.step(env.bid_improved())
            while env.phase() == 1:
                start = time.perf_counter()
                result = env.action_dmc_with_stats()
                calls.append((time.perf_counter() - start) * 1000)
                elapsed.append(result["elapsed_ms"])
                env.step(result["best_action"])
        print(f"obs_dim {obs_dim}: {len(elapsed)} positions, load {load_ms:.1f} ms")
        print(f"  elapsed_ms median {statistics.median(elapsed):.3f} ms, whole call median {statistics.median(calls):.3f} ms")


if __name__ == "__main__":
    main()
