/*
 * Reads seed bytes from the kernel and computes the ChaCha12 word stream four blocks at a time.
 * from_entropy turns 32 such bytes into a generator, whose refills then call chacha12_blocks4.
 * That function has an SSE2 form and a scalar form chosen at build time; both must give the same
 * words in the same order, or one key would yield different deals on different builds.
 */
#include "platform/rng.hpp"

#include <cerrno>
#include <cstring>
#include <sys/random.h>

namespace brenik::platform {

bool os_entropy(uint8_t* out, size_t n, std::string& error) {
    size_t done = 0;
    while (done < n) {
        // getrandom may return fewer bytes than asked (large requests, signals).
        ssize_t r = getrandom(out + done, n - done, 0);
        if (r < 0) {
            // A signal before any byte arrived is no failure; done is unchanged, so the same
            // request is repeated.
            if (errno == EINTR) continue;
            error = std::strerror(errno);
            return false;
        }
        done += size_t(r);
    }
    return true;
}

std::optional<ChaCha12Rng> ChaCha12Rng::from_entropy(std::string& error) {
    std::array<uint8_t, 32> key{};
    // A failed read may leave the key zero or partly filled, so no generator is built from it.
    if (!os_entropy(key.data(), key.size(), error)) return std::nullopt;
    return ChaCha12Rng(key);
}

}  // namespace brenik::platform

namespace brenik::platform {

#if defined(__SSE2__)
namespace {
// SSE2 has no 32-bit rotate, so two shifts whose counts add up to 32 are joined. N is a template
// argument so that the shift counts are constants.
template <int N>
inline __m128i rotl(__m128i x) {
    return _mm_or_si128(_mm_slli_epi32(x, N), _mm_srli_epi32(x, 32 - N));
}

// The same steps as detail::quarter_round, done for four blocks at once since each lane holds one
// block's word.
inline void quarter_round(__m128i& a, __m128i& b, __m128i& c, __m128i& d) {
    a = _mm_add_epi32(a, b); d = rotl<16>(_mm_xor_si128(d, a));
    c = _mm_add_epi32(c, d); b = rotl<12>(_mm_xor_si128(b, c));
    a = _mm_add_epi32(a, b); d = rotl<8>(_mm_xor_si128(d, a));
    c = _mm_add_epi32(c, d); b = rotl<7>(_mm_xor_si128(b, c));
}
}  // namespace

// Lane j of every vector belongs to block counter + j; the rounds run on all four at once.
void chacha12_blocks4(const ChaChaKey& key, uint64_t counter, uint32_t out[64]) {
    static constexpr uint32_t SIGMA[4] = {0x61707865u, 0x3320646eu, 0x79622d32u, 0x6b206574u};
    __m128i in[16], x[16];
    for (int i = 0; i < 4; ++i) in[i] = _mm_set1_epi32(int(SIGMA[i]));
    for (int i = 0; i < 8; ++i) in[4 + i] = _mm_set1_epi32(int(key[i]));
    uint32_t lo[4], hi[4];
    // The addition is done in 64 bits before the split, so a carry reaches the high word: from
    // counter 0xFFFFFFFE, lanes 2 and 3 get low words 0 and 1 with high word 1.
    for (int j = 0; j < 4; ++j) lo[j] = uint32_t(counter + j), hi[j] = uint32_t((counter + j) >> 32);
    in[12] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(lo));
    in[13] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(hi));
    in[14] = in[15] = _mm_setzero_si128();
    // The input is kept in its own array because it is added back after the rounds.
    for (int i = 0; i < 16; ++i) x[i] = in[i];
    // Each pass is two rounds, four columns and then four diagonals, so six passes make the
    // twelve.
    for (int r = 0; r < 12; r += 2) {
        quarter_round(x[0], x[4], x[8], x[12]);
        quarter_round(x[1], x[5], x[9], x[13]);
        quarter_round(x[2], x[6], x[10], x[14]);
        quarter_round(x[3], x[7], x[11], x[15]);
        quarter_round(x[0], x[5], x[10], x[15]);
        quarter_round(x[1], x[6], x[11], x[12]);
        quarter_round(x[2], x[7], x[8], x[13]);
        quarter_round(x[3], x[4], x[9], x[14]);
    }
    // Transpose 4x4 groups of words so that each block's 16 words are contiguous.
    for (int g = 0; g < 4; ++g) {
        __m128i a = _mm_add_epi32(x[4 * g], in[4 * g]), b = _mm_add_epi32(x[4 * g + 1], in[4 * g + 1]);
        __m128i c = _mm_add_epi32(x[4 * g + 2], in[4 * g + 2]), d = _mm_add_epi32(x[4 * g + 3], in[4 * g + 3]);
        // With a0 meaning word a of block 0, ab_lo is a0 b0 a1 b1 and cd_lo is c0 d0 c1 d1.
        // Joining their low halves gives a0 b0 c0 d0, four neighbouring words of block 0, and
        // their high halves give those of block 1.
        __m128i ab_lo = _mm_unpacklo_epi32(a, b), ab_hi = _mm_unpackhi_epi32(a, b);
        __m128i cd_lo = _mm_unpacklo_epi32(c, d), cd_hi = _mm_unpackhi_epi32(c, d);
        __m128i rows[4] = {_mm_unpacklo_epi64(ab_lo, cd_lo), _mm_unpackhi_epi64(ab_lo, cd_lo),
                           _mm_unpacklo_epi64(ab_hi, cd_hi), _mm_unpackhi_epi64(ab_hi, cd_hi)};
        // Unaligned stores are needed because out is a plain word array with no 16-byte alignment
        // promised.
        for (int j = 0; j < 4; ++j) _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16 * j + 4 * g), rows[j]);
    }
}
#else
void chacha12_blocks4(const ChaChaKey& key, uint64_t counter, uint32_t out[64]) {
    for (int j = 0; j < 4; ++j) {
        ChaChaBlock block;
        chacha_block<12>(key, {uint32_t(counter + j), uint32_t((counter + j) >> 32), 0, 0}, block);
        for (int i = 0; i < 16; ++i) out[16 * j + i] = block[i];
    }
}
#endif

}  // namespace brenik::platform
