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


class TeamBidders:
    """Each team given a bid-network weight file bids with bid_a_dd on an Env of its own that
    holds the network and follows the deal; the other teams use the default bidder."""

    def __init__(self, paths):
        self.envs = {}
        for team, path in enumerate(paths):
            if path:
                self.envs[team] = Env()
                self.envs[team].load_bid_model(path)

    def start_deal(self, env):
        state = env.get_state_bytes().tolist() if self.envs else None
        for mirror in self.envs.values():
            mirror.reset()  # empties its auction record
            mirror.set_state_bytes(state)

    def bid(self, env):
        mirror = self.envs.get(env.current_player() & 1)
        return mirror.bid_a_dd() if mirror else env.bid_improved()

    def step(self, action):
        for mirror in self.envs.values():
            mirror.step(action)

    def name(self, team):
        return "bid network (bid_a_dd)" if team in self.envs else "default bidder"


def play_card(env):
    """The double-dummy solver's card for the seat to play."""
    return env.action_oracle_dd()


def play_deal(env, bidders, number):
    env.reset()
    bidders.start_deal(env)
    dealer = env.get_dealer()
    print(f"Deal {number}: dealer {SEATS[dealer]}")
    for seat, hand in enumerate(env.get_hands()):
        print(f"  {SEATS[seat]}  {hand_text(hand)}")
    solved = env.solve_all_suits()  # the dealt hands' value with each suit as trump

    auction = []
    while env.phase() == 0:
        seat, action = env.current_player(), bidders.bid(env)
        auction.append(f"{SEATS[seat]} {Env.action_name(action, 0)}")
        env.step(action)
        bidders.step(action)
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


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("deals", nargs="?", type=int, default=3, help="number of deals (default 3)")
    for team in ("ns", "ew"):
        parser.add_argument(f"--{team}-bid-net", metavar="FILE",
                            help=f"bid-network weight file: team {team.upper()} bids with it (bid_a_dd)")
    args = parser.parse_args(argv)
    bidders = TeamBidders([args.ns_bid_net, args.ew_bid_net])
    print(f"Bidding: NS {bidders.name(0)}, EW {bidders.name(1)}\n")
    env = Env()
    for n in range(1, args.deals + 1):
        play_deal(env, bidders, n)


if __name__ == "__main__":
    main(sys.argv[1:])
