"""Cost of feeding the IS-DD searchers: dede_step against step on the same actions.

Plays random deals once to fix their hands and actions, then replays each deal twice
from deal_with_hands: with step, and with dede_step after dede_init (the four searchers
updating their beliefs). Only the step calls are timed. Prints the median us per call
of each and their difference (target: within 1 us).

Usage: PYTHONPATH=<build dir> python3 bench/bench_dede_step.py [deals]
"""

import gc
import statistics
import sys
import time

import _brenik


def random_deal():
    env = _brenik.Env()
    env.reset()
    dealer, hands, actions = env.get_dealer(), env.get_hands(), []
    done = False
    while not done:
        action = env.action_random()
        actions.append(action)
        done = env.step(action)[2]
    return dealer, hands, actions


def replay_us(deals, dede):
    total, calls = 0.0, 0
    for dealer, hands, actions in deals:
        env = _brenik.Env.deal_with_hands(dealer, hands)
        if dede:
            env.dede_init()
        step = env.dede_step if dede else env.step
        start = time.perf_counter()
        for action in actions:
            step(action)
        total += time.perf_counter() - start
        calls += len(actions)
    return total / calls * 1e6


def main():
    n = int(sys.argv[1]) if len(sys.argv) > 1 else 2000
    deals = [random_deal() for _ in range(n)]
    gc.disable()
    step, dede = [], []
    for _ in range(9):
        step.append(replay_us(deals, False))
        dede.append(replay_us(deals, True))
    gc.enable()
    s, d = statistics.median(step), statistics.median(dede)
    print(f"step      : {s:6.3f} us per call")
    print(f"dede_step : {d:6.3f} us per call")
    print(f"difference: {d - s:6.3f} us (target within 1 us), ratio {d / s:.2f}x")


if __name__ == "__main__":
    main()
