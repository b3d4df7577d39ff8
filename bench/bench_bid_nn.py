"""Python-side cost of the bid network: µs per action_bid_nn() and bid_a_dd() with a
network of 3 layers of 256 over 108 inputs, against bid_improved() (the fallback bidder)
in the same run, and the load time of a 13 MB file (4 dueling layers of 1024, 110 inputs).

Usage: PYTHONPATH=<build dir> python3 bench/bench_bid_nn.py [calls per measure]
"""

import os
import random
import statistics
import struct
import sys
import tempfile
import time

import _brenik


def write_net(path, floats, seed):
    rng = random.Random(seed)
    block = struct.pack("<4096f", *(rng.uniform(-0.1, 0.1) for _ in range(4096)))
    with open(path, "wb") as f:
        for start in range(0, floats, 4096):
            f.write(block[: 4 * min(4096, floats - start)])


def median_us(fn, calls, repetitions=9):
    samples = []
    for _ in range(repetitions):
        start = time.perf_counter()
        for _ in range(calls):
            fn()
        samples.append((time.perf_counter() - start) / calls * 1e6)
    return statistics.median(samples)


def main(calls):
    with tempfile.TemporaryDirectory() as tmp:
        small, large = os.path.join(tmp, "small.bin"), os.path.join(tmp, "large.bin")
        write_net(small, 172_075, 1)
        write_net(large, 3_315_756, 2)
        env = _brenik.Env()
        env.load_bid_model(small)
        nn = median_us(env.action_bid_nn, calls)
        a_dd = median_us(env.bid_a_dd, calls)
        improved = median_us(env.bid_improved, calls)
        loads = []
        for _ in range(5):
            start = time.perf_counter()
            env.load_bid_model(large)
            loads.append((time.perf_counter() - start) * 1e3)
        big = median_us(env.action_bid_nn, max(1, calls // 10))
    print(f"action_bid_nn (L=3, H=256, D=108): {nn:8.2f} µs")
    print(f"bid_a_dd      (L=3, H=256, D=108): {a_dd:8.2f} µs")
    print(f"bid_improved  (no network):        {improved:8.2f} µs   ratio bid_a_dd / bid_improved {a_dd / improved:.1f}x")
    print(f"action_bid_nn (L=4, H=1024, D=110): {big:7.2f} µs")
    print(f"load_bid_model of the 13.3 MB file (hidden=None, third width): {statistics.median(loads):.1f} ms")


if __name__ == "__main__":
    main(int(sys.argv[1]) if len(sys.argv) > 1 else 2000)
