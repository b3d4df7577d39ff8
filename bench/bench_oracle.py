"""The double-dummy oracle from Python, in random playouts of the same run.

Deals: a seeded Python shuffle (random.Random), dealer = deal number mod 4, contract 80
in the first speaker's best suit (evaluate_hand), NS or EW as that seat's team, play
started at once with set_phase_playing.
- At the first card: one action_oracle_dd per deal (median, p90, max in ms), and the
  cost of one random playout from the same position (rollout(400) / 400, median over
  the deals); the oracle's median is then given in playouts.
- With 1, 2 and 3 cards in the acting hand (positions reached by random cards from the
  same deals): the median action_oracle_dd call in us (5 calls a position).
- solve_all_suits of the first deals (optional third argument): median and max in ms.

Usage: PYTHONPATH=<build dir> python3 bench/bench_oracle.py [deals [seed [suit_deals]]]
       (120 deals, seed 1, 0 four-suit deals by default)
"""

import random
import statistics
import sys
import time

import _brenik


def quantiles(values):
    v = sorted(values)
    return statistics.median(v), v[min(len(v) - 1, int(0.9 * len(v)))], v[-1]


def first_card_envs(count, seed):
    rng = random.Random(seed)
    envs = []
    for i in range(count):
        deck = list(range(32))
        rng.shuffle(deck)
        dealer = i % 4
        env = _brenik.Env.deal_with_hands(dealer, [sorted(deck[8 * k : 8 * k + 8]) for k in range(4)])
        first = (dealer + 1) % 4
        env.set_contract(env.evaluate_hand(first)["best_suit"], 80, first & 1, 0)
        env.set_phase_playing()
        envs.append(env)
    return envs


def timed(call):
    start = time.perf_counter()
    call()
    return time.perf_counter() - start


def main():
    count = int(sys.argv[1]) if len(sys.argv) > 1 else 120
    seed = int(sys.argv[2]) if len(sys.argv) > 2 else 1
    suit_deals = int(sys.argv[3]) if len(sys.argv) > 3 else 0
    envs = first_card_envs(count, seed)
    images = [env.get_state_bytes().tolist() for env in envs]

    oracle_ms, playout_us, cards = [], [], []
    for env in envs:
        oracle_ms.append(1e3 * timed(env.action_oracle_dd))
        playout_us.append(1e6 * timed(lambda: env.rollout(400)) / 400)
        cards.append(env.action_oracle_dd())
    med, p90, top = quantiles(oracle_ms)
    playout = statistics.median(playout_us)
    print(f"{count} deals (seed {seed}), contract 80 in the first speaker's best suit")
    print(f"first card: action_oracle_dd median {med:.3f} ms  p90 {p90:.3f}  max {top:.3f};"
          f" random playout {playout:.3f} us; median oracle = {1e3 * med / playout:,.0f} playouts"
          f" (p90 {1e3 * p90 / playout:,.0f}, max {1e3 * top / playout:,.0f})")
    print(f"chosen cards: {' '.join(map(str, cards[:12]))} ... sum {sum(cards)}")

    rng = random.Random(seed + 1000)
    short = {1: [], 2: [], 3: []}
    for image in images:
        env = _brenik.Env()
        env.set_state_bytes(image)
        while env.phase() == 1:
            held = len(env.get_hands()[env.current_player()])
            if held in short:
                calls = [1e6 * timed(env.action_oracle_dd) for _ in range(5)]
                short[held].append(statistics.median(calls))
            env.step(rng.choice(env.legal_actions()))
    parts = [f"{k} card{'s' if k > 1 else ''} {statistics.median(v):.1f} us" for k, v in short.items()]
    every = statistics.median(x for v in short.values() for x in v)
    print(f"1-3 cards in hand: median action_oracle_dd call {every:.1f} us ({', '.join(parts)})")

    if suit_deals:
        suits_ms = [1e3 * timed(env.solve_all_suits) for env in envs[:suit_deals]]
        med, p90, top = quantiles(suits_ms)
        print(f"solve_all_suits over {suit_deals} deals: median {med:.1f} ms  p90 {p90:.1f}  max {top:.1f}")


if __name__ == "__main__":
    main()
