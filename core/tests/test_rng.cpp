/*
 * Pins a ChaCha random generator layer by layer: the raw block function against a known vector,
 * the generator's word stream against those blocks, wider draws against the word stream, then
 * bounded draws and shuffles by their statistics. Apart from the OS entropy test, generators start
 * from fixed keys, so the statistical checks give the same result on every run. Tests share no
 * state, but within one test the order of draws matters, since two generators compared side by
 * side must have consumed equally many words.
 */
#include "platform/rng.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

namespace {

using namespace brenik::platform;

std::array<uint8_t, 32> counting_key() {
    std::array<uint8_t, 32> k{};
    for (int i = 0; i < 32; ++i) k[i] = uint8_t(i);
    return k;
}

// Chi-square statistic of `counts` against a uniform spread of their total.
double chi_square(const std::vector<uint64_t>& counts) {
    // Needs a non-empty `counts` with a non-zero total, or it divides by zero. For counts {3, 1}
    // the expected count is 2 and the statistic is 1/2 + 1/2 = 1.
    double total = 0;
    for (auto c : counts) total += double(c);
    double expected = total / double(counts.size());
    double chi = 0;
    for (auto c : counts) chi += (double(c) - expected) * (double(c) - expected) / expected;
    return chi;
}

TEST(ChaChaBlock, Rfc8439BlockVector) {
    ChaChaBlock out{};
    // The braces hold the block counter, 1, then three nonce words. This vector uses 20 rounds,
    // whereas the generator tests use 12.
    chacha_block<20>(chacha_key_words(counting_key()), {0x00000001u, 0x09000000u, 0x4a000000u, 0x00000000u}, out);
    const ChaChaBlock expected = {
        0xe4e7f110u, 0x15593bd1u, 0x1fdd0f50u, 0xc47120a3u, 0xc7f4d1c7u, 0x0368c033u,
        0x9aaa2204u, 0x4e6cd4c3u, 0x466482d2u, 0x09aa9f07u, 0x05d7c214u, 0xa2028bd9u,
        0xd19c12b5u, 0xb94e16deu, 0xe883d0cbu, 0x4e3c50a2u,
    };
    EXPECT_EQ(out, expected);
}

// Key 0..31, counter 0, stream 0: the first four words (6 double rounds).
TEST(ChaCha12Rng, KnownAnswer) {
    ChaCha12Rng rng(counting_key());
    const std::array<uint32_t, 4> expected = {0xfff931f2u, 0x5ec67ad1u, 0x25f30544u, 0xaa40e9d7u};
    for (uint32_t w : expected) EXPECT_EQ(rng.next_u32(), w);
}

TEST(ChaCha12Rng, StreamFollowsBlocksAcrossBoundaries) {
    const auto key = counting_key();
    ChaCha12Rng rng(key);
    std::vector<uint32_t> words;
    // 40 words span two whole blocks and half of a third, so in the loop below block 2 is compared
    // only up to its word 7.
    for (int i = 0; i < 40; ++i) words.push_back(rng.next_u32());
    for (uint32_t counter = 0; counter < 3; ++counter) {
        ChaChaBlock block{};
        chacha_block<12>(chacha_key_words(key), {counter, 0, 0, 0}, block);
        for (size_t i = 0; i < 16 && counter * 16 + i < words.size(); ++i)
            EXPECT_EQ(words[counter * 16 + i], block[i]) << "block " << counter << " word " << i;
    }
}

TEST(ChaCha12Rng, DeterministicPerKey) {
    auto key = counting_key();
    ChaCha12Rng a(key), b(key);
    // `a` and `b` are already seeded, so this one-bit change reaches only `c`.
    key[31] ^= 1;
    ChaCha12Rng c(key);
    int same_as_c = 0;
    for (int i = 0; i < 64; ++i) {
        uint32_t wa = a.next_u32();
        EXPECT_EQ(wa, b.next_u32());
        same_as_c += wa == c.next_u32();
    }
    // Tolerates a single chance match in 64 draws.
    EXPECT_LT(same_as_c, 2);
}

// next_u64 and next_f64 consume the same words as next_u32, low word first.
TEST(ChaCha12Rng, WideDrawsUseWordsInOrder) {
    ChaCha12Rng words(counting_key()), wide(counting_key());
    for (int i = 0; i < 20; ++i) {  // 40 words: crosses a block boundary mid-pair too
        uint64_t lo = words.next_u32();
        uint64_t hi = words.next_u32();
        uint64_t x = lo | hi << 32;
        if (i % 2 == 0) {
            EXPECT_EQ(wide.next_u64(), x);
        } else {
            double f = wide.next_f64();
            // Keeping the top 53 bits makes the conversion to double exact, so strict equality
            // holds; the largest result is 1 - 2^-53.
            EXPECT_EQ(f, std::ldexp(double(x >> 11), -53));
            EXPECT_GE(f, 0.0);
            EXPECT_LT(f, 1.0);
        }
    }
}

TEST(ChaCha12Rng, BelowStaysInRange) {
    ChaCha12Rng rng(counting_key());
    for (uint32_t n : {1u, 2u, 3u, 32u, 0x80000001u, 0xFFFFFFFFu}) {
        uint32_t max_seen = 0;
        for (int i = 0; i < 20000; ++i) {
            uint32_t r = rng.below(n);
            ASSERT_LT(r, n) << "n = " << n;
            max_seen = std::max(max_seen, r);
        }
        // Small ranges reach their top value; large ones at least the upper half.
        EXPECT_GE(max_seen, n <= 32 ? n - 1 : n / 2) << "n = " << n;
    }
}

TEST(ChaCha12Rng, BelowIsUniform) {
    ChaCha12Rng rng(counting_key());
    // Loose bound, about df + 7 sigma: fails only on a real bias.
    for (uint32_t n : {2u, 3u, 7u, 32u}) {
        std::vector<uint64_t> counts(n);
        for (uint32_t i = 0; i < 2000 * n; ++i) ++counts[rng.below(n)];
        // Each value expects 2000 hits. The bound comes to about 15.9 for n = 2 and 91 for n = 32.
        double df = n - 1;
        EXPECT_LT(chi_square(counts), df + 7 * std::sqrt(2 * df) + 5) << "n = " << n;
    }
    // n = 3 * 2^30: without rejection the widening multiply maps half of all
    // words to multiples of 3, so this count exposes a wrong or missing threshold.
    const uint32_t n = 0xC0000000u;
    int multiples_of_3 = 0;
    const int draws = 30000;
    // Exactly a third of the values below n are multiples of 3, while the biased mapping would
    // give about 0.5, far outside the 0.03 tolerance.
    for (int i = 0; i < draws; ++i) multiples_of_3 += rng.below(n) % 3 == 0;
    EXPECT_NEAR(double(multiples_of_3) / draws, 1.0 / 3.0, 0.03);
}

TEST(ChaCha12Rng, ShuffleIsUniformPermutation) {
    ChaCha12Rng rng(counting_key());
    const int shuffles = 32000;
    std::vector<uint64_t> at(32 * 32);  // at[pos * 32 + card]
    for (int s = 0; s < shuffles; ++s) {
        uint8_t deck[32];
        // 0xEE is no card, so a slot the shuffle leaves unwritten fails the range check below.
        std::fill(deck, deck + 32, uint8_t(0xEE));
        rng.shuffle_deck(deck);
        uint32_t seen = 0;
        for (int p = 0; p < 32; ++p) {
            // Must come before the shift and the index, which both need a card below 32.
            ASSERT_LT(deck[p], 32);
            seen |= 1u << deck[p];
            ++at[p * 32 + deck[p]];
        }
        // 32 slots setting all 32 bits means no card is repeated or absent.
        ASSERT_EQ(seen, 0xFFFFFFFFu);
    }
    // Every card lands at every position about 1000 times (sd ~31), fixed points included.
    for (int p = 0; p < 32; ++p)
        for (int c = 0; c < 32; ++c) {
            EXPECT_GT(at[p * 32 + c], 800u) << "pos " << p << " card " << c;
            EXPECT_LT(at[p * 32 + c], 1200u) << "pos " << p << " card " << c;
        }
}

TEST(OsEntropy, FillsBufferAndSeedsDistinctGenerators) {
    std::string error;
    std::vector<uint8_t> buf(4096, 0);
    ASSERT_TRUE(os_entropy(buf.data(), buf.size(), error)) << error;
    EXPECT_TRUE(error.empty());
    // Random bytes would hold about 16 zeros in 4096, so 3900 leaves wide room.
    EXPECT_GT(std::count_if(buf.begin(), buf.end(), [](uint8_t b) { return b != 0; }), 3900);
    EXPECT_TRUE(os_entropy(nullptr, 0, error));

    auto a = ChaCha12Rng::from_entropy(error);
    auto b = ChaCha12Rng::from_entropy(error);
    ASSERT_TRUE(a && b) << error;
    EXPECT_NE(a->next_u64(), b->next_u64());
}

}  // namespace

TEST(Shuffle, ShortListsDrawNothingAndTheDeckIsTheGenericShuffle) {
    ChaCha12Rng rng(counting_key()), copy(counting_key());
    int none[1] = {7};
    shuffle(rng, none, 0);
    shuffle(rng, none, 1);
    EXPECT_EQ(none[0], 7);
    // Equal next words show that the short shuffles consumed nothing. Both generators advance by
    // one word here, so they are still in step for the deck comparison.
    EXPECT_EQ(rng.next_u32(), copy.next_u32());

    uint8_t deck[32], items[32];
    rng.shuffle_deck(deck);
    // The generic shuffle permutes what it is given, so the items start in ascending order.
    for (uint8_t i = 0; i < 32; ++i) items[i] = i;
    shuffle(copy, items, 32);
    EXPECT_TRUE(std::equal(deck, deck + 32, items));
}
