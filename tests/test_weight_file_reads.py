"""How often each loader reads its weight file, counted as the opens of the file that
inotify reports: the bid network once per attempt, four times with hidden=None when no
width fits; load_belief_net once to validate and once more per existing IS-DD searcher;
the dede_init that creates the searchers once per searcher, a later one never;
load_dmc_model once."""

import ctypes
import os
import struct

import pytest

from _brenik import Env

IN_OPEN = 0x20
IN_CLOSE_NOWRITE = 0x10


class OpenCounter:
    """Counts the opens of one file. Closes are watched too, so that inotify never folds
    two opens in a row into one event."""

    def __init__(self, path):
        libc = ctypes.CDLL(None, use_errno=True)
        self.fd = libc.inotify_init1(os.O_NONBLOCK | os.O_CLOEXEC)
        if self.fd < 0 or libc.inotify_add_watch(self.fd, os.fsencode(path), IN_OPEN | IN_CLOSE_NOWRITE) < 0:
            pytest.skip("inotify is not available here")

    def opens(self):
        """The opens since the last call."""
        count = 0
        while True:
            try:
                events = os.read(self.fd, 4096)
            except BlockingIOError:
                return count
            at = 0
            while at < len(events):
                _, mask, _, length = struct.unpack_from("iIII", events, at)
                count += bool(mask & IN_OPEN)
                at += 16 + length

    def close(self):
        os.close(self.fd)


@pytest.fixture
def weight_file(tmp_path):
    counters = []

    def make(floats):
        path = tmp_path / f"net{len(counters)}.bin"
        path.write_bytes(bytes(4 * floats))
        counters.append(OpenCounter(path))
        return str(path), counters[-1]

    yield make
    for counter in counters:
        counter.close()


@pytest.mark.parametrize("floats, hidden, reads", [
    (172075, None, 1),  # 3 layers of 256 over 108 inputs: the first width fits
    (345644, None, 2),  # 2 dueling layers of 512 over 113 inputs: the second width
    (100, None, 4),  # no width fits: 256, 512, 1024, then 256 again for the error
    (100, 8, 1),
])
def test_bid_network(weight_file, floats, hidden, reads):
    path, counter = weight_file(floats)
    try:
        Env().load_bid_model(path, hidden)
    except OSError:
        pass
    assert counter.opens() == reads


def test_belief_network_and_the_searchers_copies(weight_file):
    path, counter = weight_file(512 * 330 + 265216 + 16416 * 3)
    env = Env()
    env.load_belief_net(path)
    assert counter.opens() == 1  # validation only: no searchers yet
    env.dede_init()
    assert counter.opens() == 4  # one copy for each searcher it creates
    env.reset()
    env.dede_init()
    assert counter.opens() == 0  # the searchers exist: nothing is read
    env.load_belief_net(path)
    assert counter.opens() == 5  # validation, then each searcher's copy


def test_dmc_network(weight_file):
    path, counter = weight_file(8 * (411 + 2 * 8 + 41) + 32)
    Env().load_dmc_model(path, 8)
    assert counter.opens() == 1
