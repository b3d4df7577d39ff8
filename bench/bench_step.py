"""Python-side cost of the main loop: env.step(env.action_random()) over complete random
deals, against the floor of building a 415-float list (array('f').tolist()).

Usage: PYTHONPATH=<build dir> python3 bench/bench_step.py [seconds per measure]
"""

import gc
import resource
import statistics
import sys
import time
from array import array

import _brenik


def timed_steps(env, steps):
    """Seconds for `steps` calls of step(action_random()), resetting at each deal's end."""
    step, pick, reset = env.step, env.action_random, env.reset
    start = time.perf_counter()
    for _ in range(steps):
        if step(pick())[2]:
            reset()
    return time.perf_counter() - start


def timed_actions(env, steps):
    pick = env.action_random
    start = time.perf_counter()
    for _ in range(steps):
        pick()
    return time.perf_counter() - start


def timed_floor(steps):
    floats = array("f", [0.0] * 415)
    tolist = floats.tolist
    start = time.perf_counter()
    for _ in range(steps):
        tolist()
    return time.perf_counter() - start


def median_us(fn, steps, rounds):
    return statistics.median(fn(steps) for _ in range(rounds)) / steps * 1e6


def rss_kib():
    return resource.getrusage(resource.RUSAGE_SELF).ru_maxrss


def main():
    rounds, steps = 9, 20000
    env = _brenik.Env()
    env.reset()
    gc.disable()
    step_us = median_us(lambda n: timed_steps(env, n), steps, rounds)
    # action_random is part of the loop; its own cost is reported to separate it out.
    pick_us = median_us(lambda n: timed_actions(env, n), steps, rounds)
    floor_us = median_us(timed_floor, steps, rounds)
    gc.enable()
    print(f"step(action_random()) : {step_us:6.3f} us per step, {1e6 / step_us:10.0f} steps/s")
    print(f"  of which action_random: {pick_us:6.3f} us")
    print(f"array('f', 415).tolist(): {floor_us:6.3f} us (floor of building the observation list)")
    print(f"step alone / floor     : {(step_us - pick_us) / floor_us:6.2f}x")

    # Memory: 10^5 deals through reset/step must leave the process flat.
    def deals(n):
        for _ in range(n):
            env.reset()
            done = False
            while not done:
                done = env.step(env.action_random())[2]
            env.get_observation(), env.legal_actions(), env.get_hands(), env.get_contract(), repr(env)

    deals(2000)
    before = rss_kib()
    deals(100000)
    after = rss_kib()
    print(f"max RSS before/after 10^5 deals: {before} KiB / {after} KiB (+{after - before} KiB)")


if __name__ == "__main__":
    main()
