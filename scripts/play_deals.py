"""Computer players play complete deals of Belote Contrée. For each deal: the hands, the
auction, the contract, the tricks with their winners, the points, whether the contract
was made and the score; at the end, a table of the whole run."""

import argparse
import random
import sys
import time

try:
    from _brenik import Env
except ImportError:  # the help text needs no module; main() raises the import's error
    Env = None

SEATS = "NESW"
TEAMS = ("NS", "EW")
SUIT_LETTERS = "SHDC"
SUIT_NAMES = ("spades", "hearts", "diamonds", "clubs")
# Display order of a suit's ranks, strongest first.
PLAIN_ORDER = ("A", "10", "K", "Q", "J", "9", "8", "7")
TRUMP_ORDER = ("J", "9", "A", "10", "K", "Q", "8", "7")
CAPOT = 250


def bid(env):
    """The default bidder (improved v2) for the seat to speak."""
    return env.bid_improved()


# Card players by name: each gives the card of the seat to play. All of them see the
# four hands. A player with a budget is named with it ("mcts:50", in ms) or takes the
# default of BUDGETS.
CARD_PLAYERS = {
    "dd": lambda env: env.action_oracle_dd(),  # the double-dummy solver
    "mcts": lambda env, ms: env.action_oracle_mcts(ms),  # perfect-information MCTS, 700 iterations per ms
    "heuristic": lambda env: env.action_heuristic_play(),  # rule-based play
    "maxi": lambda env: env.action_maxi_play(),  # the maxi conventions' leads, heuristic following
}
BUDGETS = {"mcts": 100}
DEFAULT_CARD_PLAYERS = ("dd", "dd")  # NS, EW


def card_player_name(text):
    """A card player's name as the command line gives it: a name of CARD_PLAYERS, with
    ":MS" for one that takes a budget; returned with its budget ("mcts" -> "mcts:100")."""
    name, colon, ms = text.partition(":")
    if name not in CARD_PLAYERS:
        raise argparse.ArgumentTypeError(f"no card player {name!r} (players: {', '.join(CARD_PLAYERS)})")
    if name not in BUDGETS:
        if colon:
            raise argparse.ArgumentTypeError(f"the card player {name!r} takes no budget")
        return name
    budget = positive_int(ms) if colon else BUDGETS[name]
    return f"{name}:{budget}"


def card_player(name):
    """The function of a named card player ("dd", "mcts:50")."""
    base, colon, ms = name.partition(":")
    if base in BUDGETS:
        budget = int(ms) if colon else BUDGETS[base]
        return lambda env: CARD_PLAYERS[base](env, budget)
    return CARD_PLAYERS[base]


def card_player_text(name):
    """'dd', 'mcts 50 ms'."""
    base, colon, ms = card_player_name(name).partition(":")
    return f"{base} {ms} ms" if colon else base


def new_deal(rng):
    """A deal shuffled with `rng` (a random.Random): the deck, then the dealer."""
    deck = list(range(32))
    rng.shuffle(deck)
    dealer = rng.randrange(4)
    return Env.deal_with_hands(dealer, [deck[8 * seat:8 * seat + 8] for seat in range(4)])


def hand_text(cards, trump=None):
    """'S: A 10 7  H*: J 9 K  D: -  C: Q': suits in order, ranks strongest first (the
    trump suit, starred, in trump order once it is known)."""
    ranks = [[] for _ in range(4)]
    for c in cards:
        ranks[c // 8].append(Env.card_name(c)[:-1])
    parts = []
    for suit, held in enumerate(ranks):
        order = TRUMP_ORDER if suit == trump else PLAIN_ORDER
        held.sort(key=order.index)
        parts.append(f"{SUIT_LETTERS[suit]}{'*' if suit == trump else ''}: {' '.join(held) or '-'}")
    return "  ".join(parts)


def contract_text(contract):
    value = "capot" if contract["value"] == CAPOT else str(contract["value"])
    coinche = ("", ", coinched", ", surcoinched")[contract["coinche"]]
    return f"{value} {SUIT_NAMES[contract['trump']]} by {TEAMS[contract['team']]}{coinche}"


def trick_winner(cards_by_seat, lead, trump):
    """The seat that wins a trick, by the engine's rule: the trick is played again as the
    first trick of a scratch deal whose dealer sits before the leader."""
    scratch = Env.deal_with_hands((lead + 3) % 4, [[c] for c in cards_by_seat])
    scratch.set_contract(trump, 80, 0, 0)
    scratch.set_phase_playing()
    for i in range(4):
        scratch.step(cards_by_seat[(lead + i) % 4])
    return scratch.get_trick_lead()


def outcome_text(env, contract):
    """(made, text): the engine's verdict (the declarers score nothing when the contract
    fails) and the declarers' count against the contract's value."""
    team = contract["team"]
    made = env.rewards()[team] > 0
    verdict = "Made" if made else "Down"
    if contract["value"] == CAPOT:
        tricks = env.get_tricks_won()[team]
        return made, f"{verdict}: {TEAMS[team]} took {tricks} of 8 tricks for the capot"
    points = env.get_points()[team]
    total = points + (20 if env.get_belote()[team] == 2 else 0)
    count = f"{points} + 20 rebelote = {total}" if total != points else str(points)
    margin = f"by {total - contract['value']}" if made else f"{contract['value'] - total} short"
    return made, f"{verdict}: {TEAMS[team]} {count} against {contract['value']}, {margin}"


class Tally:
    """The run so far: deals, contracts per declaring team, points per team."""

    def __init__(self):
        self.deals = self.passed_out = 0
        self.contracts = [0, 0]
        self.made = [0, 0]
        self.points = [0, 0]

    def add(self, score, team=None, made=None):
        self.deals += 1
        self.points = [self.points[t] + round(score[t]) for t in range(2)]
        if team is None:
            self.passed_out += 1
            return
        self.contracts[team] += 1
        self.made[team] += made

    def table(self):
        deals = f"{self.deals} deal{'s' if self.deals != 1 else ''}"
        lines = [f"Over {deals}, {self.passed_out} passed out:",
                 "  team  contracts  made  down  points"]
        for t in range(2):
            lines.append(f"  {TEAMS[t]:4}  {self.contracts[t]:9}  {self.made[t]:4}"
                         f"  {self.contracts[t] - self.made[t]:4}  {self.points[t]:6}")
        return "\n".join(lines)


def play_deal(env, number, tally, card_players=DEFAULT_CARD_PLAYERS, verbose=False):
    """Plays the deal of `env` to its end with the default bidder and the named card
    player of each team, printing its account and adding it to `tally`."""
    dealer = env.get_dealer()
    cards_by = ", ".join(f"{TEAMS[t]} {card_player_text(card_players[t])}" for t in range(2))
    print(f"Deal {number}: dealer {SEATS[dealer]}, {SEATS[(dealer + 1) % 4]} speaks first; cards played by {cards_by}")
    hands = env.get_hands()
    solved = env.solve_all_suits()  # the dealt hands' value with each suit as trump

    auction = []
    while env.phase() == 0:
        seat, action = env.current_player(), bid(env)
        auction.append(f"{SEATS[seat]} {Env.action_name(action, 0)}")
        env.step(action)
    print("  Auction: " + ", ".join(auction))
    if env.phase() == 2:
        print("  Hands:")
        for seat, hand in enumerate(hands):
            print(f"    {SEATS[seat]}  {hand_text(hand)}")
        tally.add(env.rewards())
        print(f"  All pass: no contract.  Running score: NS {tally.points[0]}, EW {tally.points[1]}\n")
        return

    contract = env.get_contract()
    trump = contract["trump"]
    print(f"  Contract: {contract_text(contract)}")
    print(f"  Hands, {SUIT_NAMES[trump]} trump ({' '.join(TRUMP_ORDER)}):")
    for seat, hand in enumerate(hands):
        print(f"    {SEATS[seat]}  {hand_text(hand, trump)}")

    players = [card_player(name) for name in card_players]
    for trick_number in range(1, 9):
        lead, cards, seconds = env.current_player(), [None] * 4, 0.0
        for i in range(4):
            seat = (lead + i) % 4
            start = time.perf_counter()
            cards[seat] = players[seat % 2](env)
            seconds += time.perf_counter() - start
            env.step(cards[seat])
        played = "  ".join(f"{SEATS[(lead + i) % 4]} {Env.card_name(cards[(lead + i) % 4]):>3}" for i in range(4))
        timing = f"   (cards chosen in {seconds * 1000:.1f} ms)" if verbose else ""
        print(f"  Trick {trick_number}: {played}  -> {SEATS[trick_winner(cards, lead, trump)]}{timing}")

    points, belote = env.get_points(), env.get_belote()
    notes = "".join(f", {TEAMS[t]} rebelote" for t in range(2) if belote[t] == 2)
    ns, ew = solved["suits"][trump]
    timing = f"; four suits solved in {solved['elapsed_ms']:.0f} ms" if verbose else ""
    print(f"  Points: NS {points[0]}, EW {points[1]}{notes}"
          f"  (double-dummy with {SUIT_NAMES[trump]} trump: NS {ns}, EW {ew}{timing})")
    made, text = outcome_text(env, contract)
    print(f"  {text}")
    score = env.rewards()
    tally.add(score, contract["team"], made)
    print(f"  Score: NS {score[0]:.0f}, EW {score[1]:.0f}.  Running score: NS {tally.points[0]}, EW {tally.points[1]}\n")


def positive_int(text):
    value = int(text)
    if value < 1:
        raise argparse.ArgumentTypeError(f"must be at least 1, not {value}")
    return value


def parse_args(argv):
    parser = argparse.ArgumentParser(prog="scripts/play", description=__doc__)
    parser.add_argument("deals", nargs="?", type=positive_int, default=3, help="number of deals (default 3)")
    parser.add_argument("--seed", type=int, help="shuffle with this seed: the same deals again (default: a random one)")
    players = ", ".join(f"{name}[:MS]" if name in BUDGETS else name for name in CARD_PLAYERS)
    for team, default in zip(TEAMS, DEFAULT_CARD_PLAYERS):
        parser.add_argument(f"--{team.lower()}", type=card_player_name, default=default, metavar="PLAYER",
                            help=f"card player of {team}: {players} (default {default}; mcts budget in ms,"
                                 f" default {BUDGETS['mcts']})")
    parser.add_argument("--verbose", action="store_true", help="also show how long the players and the solver took")
    return parser.parse_args(argv)


def main(argv):
    args = parse_args(argv)
    if Env is None:
        import _brenik  # noqa: F401  (fails with the reason the module is missing)
    seed = args.seed if args.seed is not None else random.SystemRandom().randrange(1 << 32)
    print(f"Seed {seed} (scripts/play --seed {seed} plays these deals again)\n")
    rng, tally = random.Random(seed), Tally()
    for number in range(1, args.deals + 1):
        play_deal(new_deal(rng), number, tally, (args.ns, args.ew), verbose=args.verbose)
    print(tally.table())


if __name__ == "__main__":
    main(sys.argv[1:])
