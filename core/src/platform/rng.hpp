// ChaCha-based random generator for deals and sampling, and OS entropy for seeding.
//
//   ChaCha state, 16 little-endian 32-bit words:
//     w0..3    "expand 32-byte k"
//     w4..11   key
//     w12,13   64-bit block counter (low word in w12)
//     w14,15   64-bit stream, always 0 for ChaCha12Rng
//
//   ChaCha12Rng owns key_[8], counter_ (next block to compute), buffer_[64], pos_.
//   Invariant: buffer_ holds blocks counter_ - 4 .. counter_ - 1 in order and words
//   buffer_[pos_..63] are still unused; pos_ == 64 means it is spent (also the initial state,
//   so block 0 is computed on the first draw).
#pragma once

#include <array>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace brenik::platform {

using ChaChaKey = std::array<uint32_t, 8>;
using ChaChaBlock = std::array<uint32_t, 16>;

// Key bytes to key words, little-endian.
inline ChaChaKey chacha_key_words(const std::array<uint8_t, 32>& bytes) {
    ChaChaKey k{};
    for (size_t i = 0; i < 8; ++i) {
        k[i] = uint32_t(bytes[4 * i]) | uint32_t(bytes[4 * i + 1]) << 8 |
               uint32_t(bytes[4 * i + 2]) << 16 | uint32_t(bytes[4 * i + 3]) << 24;
    }
    return k;
}

namespace detail {

inline constexpr uint32_t rotl(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

inline void quarter_round(ChaChaBlock& s, int a, int b, int c, int d) {
    s[a] += s[b]; s[d] ^= s[a]; s[d] = rotl(s[d], 16);
    s[c] += s[d]; s[b] ^= s[c]; s[b] = rotl(s[b], 12);
    s[a] += s[b]; s[d] ^= s[a]; s[d] = rotl(s[d], 8);
    s[c] += s[d]; s[b] ^= s[c]; s[b] = rotl(s[b], 7);
}

}  // namespace detail

// One ChaCha block: `tail` is state words 12..15 (counter and stream/nonce as the
// caller lays them out). Output is the permuted state plus the input state.
template <int Rounds>
inline void chacha_block(const ChaChaKey& key, const std::array<uint32_t, 4>& tail, ChaChaBlock& out) {
    static_assert(Rounds > 0 && Rounds % 2 == 0, "rounds come in column/diagonal pairs");
    ChaChaBlock in{0x61707865u, 0x3320646eu, 0x79622d32u, 0x6b206574u,
                   key[0], key[1], key[2], key[3], key[4], key[5], key[6], key[7],
                   tail[0], tail[1], tail[2], tail[3]};
    out = in;
    for (int r = 0; r < Rounds; r += 2) {
        detail::quarter_round(out, 0, 4, 8, 12);
        detail::quarter_round(out, 1, 5, 9, 13);
        detail::quarter_round(out, 2, 6, 10, 14);
        detail::quarter_round(out, 3, 7, 11, 15);
        detail::quarter_round(out, 0, 5, 10, 15);
        detail::quarter_round(out, 1, 6, 11, 12);
        detail::quarter_round(out, 2, 7, 8, 13);
        detail::quarter_round(out, 3, 4, 9, 14);
    }
    for (size_t i = 0; i < 16; ++i) out[i] += in[i];
}

// Four consecutive 12-round blocks (counters counter..counter+3, stream 0) into
// out[0..64), block by block: the same words as four calls of chacha_block<12>.
void chacha12_blocks4(const ChaChaKey& key, uint64_t counter, uint32_t out[64]);

// Fills out[0..n) from getrandom(2). On failure returns false with `error` set.
bool os_entropy(uint8_t* out, size_t n, std::string& error);

// Exactly uniform in [0, n), n >= 1, from a source of 32-bit words: widening multiply,
// rejecting the 2^32 mod n low products that would over-represent some results.
template <class Words>
uint32_t uniform_below(Words& words, uint32_t n) {
    assert(n != 0);
    uint64_t m = uint64_t(words.next_u32()) * n;
    uint32_t low = uint32_t(m);
    if (low < n) {
        uint32_t t = (0u - n) % n;
        while (low < t) {
            m = uint64_t(words.next_u32()) * n;
            low = uint32_t(m);
        }
    }
    return uint32_t(m >> 32);
}

// Uniform permutation of items[0..n) in place, Fisher-Yates from the top: for i from
// n - 1 down to 1, swap item i with item below(i + 1). Fewer than two items draw nothing.
template <class Rng, class T>
void shuffle(Rng& rng, T* items, size_t n) {
    for (size_t i = n; i-- > 1;) {
        const size_t j = rng.below(uint32_t(i + 1));
        const T tmp = items[i];
        items[i] = items[j];
        items[j] = tmp;
    }
}

class ChaCha12Rng {
public:
    explicit ChaCha12Rng(const std::array<uint8_t, 32>& key) : key_(chacha_key_words(key)) {}

    // A generator keyed with 32 bytes of OS entropy; nullopt with `error` set on failure.
    static std::optional<ChaCha12Rng> from_entropy(std::string& error);

    uint32_t next_u32() {
        if (pos_ == BUFFER_WORDS) refill();
        return buffer_[pos_++];
    }

    // Two consecutive words, the first one is the low half.
    uint64_t next_u64() {
        uint64_t lo = next_u32();
        uint64_t hi = next_u32();
        return lo | hi << 32;
    }

    // Uniform in [0, 1) with 53 random bits.
    double next_f64() { return double(next_u64() >> 11) * 0x1.0p-53; }

    uint32_t below(uint32_t n) { return uniform_below(*this, n); }

    // Uniform permutation of the cards 0..31.
    void shuffle_deck(uint8_t deck[32]) {
        for (uint8_t i = 0; i < 32; ++i) deck[i] = i;
        shuffle(*this, deck, 32);
    }

private:
    static constexpr uint32_t BUFFER_WORDS = 64;  // four blocks, computed together

    void refill() {
        chacha12_blocks4(key_, counter_, buffer_);
        counter_ += 4;
        pos_ = 0;
    }

    ChaChaKey key_;
    uint64_t counter_ = 0;
    uint32_t buffer_[BUFFER_WORDS] = {};
    uint32_t pos_ = BUFFER_WORDS;
};

}  // namespace brenik::platform
