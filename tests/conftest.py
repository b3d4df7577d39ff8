"""Shared fixtures: card names, raw state images, the module's internal-error class."""

import struct

import pytest

import _brenik

RANKS = ["7", "8", "9", "J", "Q", "K", "10", "A"]
SUITS = "SHDC"


def card_number(name):
    return SUITS.index(name[-1]) * 8 + RANKS.index(name[:-1])


def card_numbers(names):
    """'7S JH 10C' -> [0, 11, 30]"""
    return [card_number(n) for n in names.split()]


def mask(cards):
    m = 0
    for c in cards:
        m |= 1 << c
    return m


def state_image(
    hands=(0, 0, 0, 0),
    current_trick=(0xFF,) * 4,
    trick_lead=0,
    cards_in_trick=0,
    contract=(0, 0, 0, 0),
    points=(0, 0),
    tricks_won=(0, 0),
    highest_bid=0,
    highest_bid_trump=0,
    highest_bidder=0,
    consecutive_passes=0,
    bid_coinche=0,
    current_player=0,
    phase=0,
    dealer=0,
    reserved=0,
    played_cards=0,
    voids=(0, 0, 0, 0),
    belote=(0, 0),
    belote_holder=(0, 0),
    trick_history=(0xFFFFFFFF,) * 8,
):
    """The 84-byte state image, built field by field (hands and card sets as masks)."""
    return list(
        struct.pack(
            "<4I4BBB4B2B2B5B5BI4B2B2B8I",
            *hands, *current_trick, trick_lead, cards_in_trick, *contract, *points, *tricks_won,
            highest_bid, highest_bid_trump, highest_bidder, consecutive_passes, bid_coinche,
            current_player, phase, dealer, reserved, 0, played_cards, *voids, *belote, *belote_holder,
            *trick_history,
        )
    )


@pytest.fixture(scope="session")
def cards():
    return card_numbers


@pytest.fixture(scope="session")
def image():
    return state_image


@pytest.fixture(scope="session")
def internal_error():
    """The class is not exported: take it from the failure of stepping a finished deal."""
    env = _brenik.Env.deal_with_hands(0, [[], [], [], []])
    for _ in range(4):
        env.step(0)
    try:
        env.step(0)
    except BaseException as e:  # noqa: B036 - the class derives from BaseException only
        return type(e)
    raise AssertionError("stepping a finished deal did not fail")
