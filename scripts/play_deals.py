"""Plays complete deals with the engine's computer players and prints an account of each."""

import argparse
import sys

import _brenik
from _brenik import Env

SEATS = "NESW"
SUIT_NAMES = ["spades", "hearts", "diamonds", "clubs"]


def hand_text(cards):
    by_suit = [[] for _ in range(4)]
    for c in sorted(cards, reverse=True):
        by_suit[c // 8].append(Env.card_name(c)[:-1])
    return "  ".join(f"{'SHDC'[s]}:{' '.join(r) or '-'}" for s, r in enumerate(by_suit))


def contract_text(contract):
    value = "capot" if contract["value"] == 250 else str(contract["value"])
    coinche = ["", ", coinched", ", surcoinched"][contract["coinche"]]
    return f"{value} {SUIT_NAMES[contract['trump']]} by {'NS' if contract['team'] == 0 else 'EW'}{coinche}"


def bid(env):
    """The default bidder (improved v2) for the seat to speak."""
    return env.bid_improved()


def play_card(env):
    """The double-dummy solver's card for the seat to play."""
    return env.action_oracle_dd()


def play_deal(env, number):
    env.reset()
    dealer = env.get_dealer()
    print(f"Deal {number}: dealer {SEATS[dealer]}")
    for seat, hand in enumerate(env.get_hands()):
        print(f"  {SEATS[seat]}  {hand_text(hand)}")
    solved = env.solve_all_suits()  # the dealt hands' value with each suit as trump

    auction = []
    while env.phase() == 0:
        seat, action = env.current_player(), bid(env)
        auction.append(f"{SEATS[seat]} {Env.action_name(action, 0)}")
        env.step(action)
    print("  Auction: " + ", ".join(auction))
    if env.phase() == 2:
        print("  All pass: no contract.\n")
        return

    contract = env.get_contract()
    print(f"  Contract: {contract_text(contract)}")
    trick, lead = [], None
    while env.phase() == 1:
        seat = env.current_player()
        if not trick:
            lead = seat
        card = play_card(env)
        trick.append(f"{SEATS[seat]} {Env.card_name(card):>3}")
        env.step(card)
        if len(trick) == 4:
            winner = env.get_trick_lead() if env.phase() == 1 else None
            tricks = sum(env.get_tricks_won())
            if winner is None:  # last trick: the winner is whoever the trick count moved for
                winner = last_trick_winner(env)
            print(f"  Trick {tricks}: {'  '.join(trick)}  -> {SEATS[winner]}")
            trick = []
    points = env.get_points()
    score = env.rewards()
    belote = env.get_belote()
    notes = "".join(f", {team} rebelote" for team, b in zip(("NS", "EW"), belote) if b == 2)
    ns, ew = solved["suits"][contract["trump"]]
    print(f"  Points: NS {points[0]}, EW {points[1]}{notes}"
          f"  (double-dummy with {SUIT_NAMES[contract['trump']]} trump: NS {ns}, EW {ew};"
          f" four suits solved in {solved['elapsed_ms']:.0f} ms)")
    print(f"  Score: NS {score[0]:.0f}, EW {score[1]:.0f}\n")


def last_trick_winner(env):
    cards = env.get_current_trick()
    contract = env.get_contract()
    trump = contract["trump"]
    lead = env.get_trick_lead()
    led = cards[lead] // 8

    def strength(seat):
        c = cards[seat]
        order = [0, 1, 6, 7, 2, 3, 4, 5]
        if c // 8 == trump:
            return 16 + order[c % 8]
        return 8 + c % 8 if c // 8 == led else 0

    return max(((lead + i) % 4 for i in range(4)), key=strength)


def positive_int(text):
    value = int(text)
    if value < 1:
        raise argparse.ArgumentTypeError(f"must be at least 1, not {value}")
    return value


def main(argv):
    parser = argparse.ArgumentParser(prog="scripts/play", description=__doc__)
    parser.add_argument("deals", nargs="?", type=positive_int, default=3, help="number of deals (default 3)")
    args = parser.parse_args(argv)
    env = Env()
    for n in range(1, args.deals + 1):
        play_deal(env, n)


if __name__ == "__main__":
    main(sys.argv[1:])
