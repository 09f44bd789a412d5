/*
 * Derives PBKDF2-HMAC-SHA256 keys, running the long iteration loop on AVX-512, on the SHA
 * instructions or in portable code. hmacKey prepares two saved states per password, firstU
 * computes U1 from them, and iterateMany does the remaining iterations for many keys, leaving in
 * acc the XOR that becomes the key block. The processor is examined during static initialisation
 * to choose g_kernel, which setKernel can change later. All three paths work on digests as 32-bit
 * words in host order, so bytes are converted only at the two ends.
 */
#include "pbkdf2_sha256.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <stdexcept>

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#define KIV_SHA_X86 1
#include <cpuid.h>
#include <immintrin.h>
#endif

namespace kiv {

namespace {

using u32 = std::uint32_t;
using u8 = std::uint8_t;

// KIV_K reads four of these at a time with an aligned load, which needs the 16-byte alignment.
alignas(16) constexpr u32 K[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

constexpr u32 kInitialState[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                  0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};

// In every iteration the message is one 32-byte digest after a 64-byte key block: the rest of
// the SHA-256 block is fixed padding (0x80, zeros, the length 768 bits).
constexpr u32 kPadWord = 0x80000000;
// The 64-byte key block counts towards the length although hmacKey has already compressed it.
constexpr u32 kLengthBits = (64 + 32) * 8;

// Keys derived side by side on one core: with the SHA instructions, and per 512-bit group.
constexpr int kShaLanes = 8;
constexpr int kAvxLanes = 16;

// n must lie between 1 and 31: with 0 the left shift would be by 32, which is undefined.
inline u32 rotr(u32 x, int n) { return (x >> n) | (x << (32 - n)); }

// The bytes are widened to u32 before shifting, so a first byte of 0x80 or more does not overflow
// a signed int. Bytes 12 34 56 78 (hex) give 0x12345678 on any host.
inline u32 loadBe(const u8* p) { return (u32(p[0]) << 24) | (u32(p[1]) << 16) | (u32(p[2]) << 8) | u32(p[3]); }

inline void storeBe(u8* p, u32 v)
{
    p[0] = u8(v >> 24);
    p[1] = u8(v >> 16);
    p[2] = u8(v >> 8);
    p[3] = u8(v);
}

// Updates state in place. Whoever wants to use a saved state again, as the HMAC code does, has to
// pass a copy.
void compressWords(u32 state[8], const u32 message[16])
{
    u32 w[64];
    for (int i = 0; i < 16; ++i)
        w[i] = message[i];
    // Each further word mixes four earlier ones: w[16] comes from w[0], w[1], w[9] and w[14].
    for (int i = 16; i < 64; ++i) {
        const u32 s0 = rotr(w[i - 15], 7) ^ rotr(w[i - 15], 18) ^ (w[i - 15] >> 3);
        const u32 s1 = rotr(w[i - 2], 17) ^ rotr(w[i - 2], 19) ^ (w[i - 2] >> 10);
        w[i] = w[i - 16] + s0 + w[i - 7] + s1;
    }
    u32 a = state[0], b = state[1], c = state[2], d = state[3];
    u32 e = state[4], f = state[5], g = state[6], h = state[7];
#pragma GCC unroll 8
    for (int i = 0; i < 64; ++i) {
        const u32 t1 = h + (rotr(e, 6) ^ rotr(e, 11) ^ rotr(e, 25)) + ((e & f) ^ (~e & g)) + K[i] + w[i];
        const u32 t2 = (rotr(a, 2) ^ rotr(a, 13) ^ rotr(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
        h = g;
        g = f;
        f = e;
        e = d + t1;
        d = c;
        c = b;
        b = a;
        a = t1 + t2;
    }
    // Adding the starting state back is part of SHA-256; without it the rounds could be run
    // backwards.
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
    state[4] += e;
    state[5] += f;
    state[6] += g;
    state[7] += h;
}

void compressBytes(u32 state[8], const u8 block[64])
{
    u32 m[16];
    for (int i = 0; i < 16; ++i)
        m[i] = loadBe(block + 4 * i);
    compressWords(state, m);
}

// Hashes data after `prefixLength` bytes already compressed into state; the digest as words.
void finishHash(u32 state[8], const u8* data, std::size_t length, std::uint64_t prefixLength, u32 digest[8])
{
    // The prefix was hashed earlier but still belongs to the message length. For a 16-byte salt,
    // firstU passes 20 bytes after a prefix of 64, which gives (64 + 20) * 8 = 672 bits.
    const std::uint64_t totalBits = (prefixLength + length) * 8;
    while (length >= 64) {
        compressBytes(state, data);
        data += 64;
        length -= 64;
    }
    // At most 63 bytes are left here. The zeroed buffer supplies the padding between the 0x80 byte
    // and the length.
    u8 block[128] = {};
    std::memcpy(block, data, length);
    block[length] = 0x80;
    // The 9 is the 0x80 byte plus the eight length bytes: 55 remaining bytes still fit in one
    // block, 56 need a second.
    const std::size_t blocks = length + 9 <= 64 ? 1 : 2;
    // The length is stored big-endian, so the lowest byte goes last in the final block.
    for (int i = 0; i < 8; ++i)
        block[blocks * 64 - 1 - i] = u8(totalBits >> (8 * i));
    for (std::size_t i = 0; i < blocks; ++i)
        compressBytes(state, block + 64 * i);
    std::memcpy(digest, state, 32);
}

// The SHA-256 states after the key block XORed with the inner and the outer pad. They depend on
// the password alone, so keeping them cuts each later HMAC from four compressions to two.
struct HmacKey {
    u32 inner[8];
    u32 outer[8];
};

HmacKey hmacKey(const QByteArray& password)
{
    u8 key[64] = {};
    // A password longer than a block is replaced by its 32-byte digest; one of exactly 64 bytes is
    // used as it is. Shorter keys are filled up with the zeros already in the array.
    if (password.size() > 64) {
        u32 state[8], digest[8];
        std::memcpy(state, kInitialState, sizeof state);
        finishHash(state, reinterpret_cast<const u8*>(password.constData()), std::size_t(password.size()), 0,
                   digest);
        for (int i = 0; i < 8; ++i)
            storeBe(key + 4 * i, digest[i]);
    } else {
        std::memcpy(key, password.constData(), std::size_t(password.size()));
    }
    HmacKey k;
    u8 pad[64];
    std::memcpy(k.inner, kInitialState, sizeof k.inner);
    for (int i = 0; i < 64; ++i)
        pad[i] = key[i] ^ 0x36;
    compressBytes(k.inner, pad);
    std::memcpy(k.outer, kInitialState, sizeof k.outer);
    for (int i = 0; i < 64; ++i)
        pad[i] = key[i] ^ 0x5c;
    compressBytes(k.outer, pad);
    return k;
}

// U1 = HMAC(password, salt || INT(block)).
void firstU(const HmacKey& k, const QByteArray& salt, u32 blockIndex, u32 u[8])
{
    // The block number follows the salt as four big-endian bytes; PBKDF2 counts blocks from 1.
    QByteArray message = salt;
    u8 index[4];
    storeBe(index, blockIndex);
    message.append(reinterpret_cast<const char*>(index), 4);
    u32 state[8], innerDigest[8];
    std::memcpy(state, k.inner, sizeof state);
    // Prefix 64 stands for the key block that k.inner has already absorbed; the outer hash below
    // does the same with k.outer.
    finishHash(state, reinterpret_cast<const u8*>(message.constData()), std::size_t(message.size()), 64,
               innerDigest);
    u8 innerBytes[32];
    for (int i = 0; i < 8; ++i)
        storeBe(innerBytes + 4 * i, innerDigest[i]);
    std::memcpy(state, k.outer, sizeof state);
    finishHash(state, innerBytes, 32, 64, u);
}

// Iterations 2..c on the digest words: u becomes U_c, acc the XOR of U_1..U_c.
void iteratePortable(const HmacKey& k, u32 u[8], u32 acc[8], int iterations)
{
    // Words 8 to 15 are set once and hold for each message, since the copies in the loop overwrite
    // just words 0 to 7.
    u32 m[16] = {};
    m[8] = kPadWord;
    m[15] = kLengthBits;
    // Starts at 1 because firstU has done the first iteration: 100,000 iterations mean 99,999
    // passes here, and with 1 acc stays U1.
    for (int it = 1; it < iterations; ++it) {
        u32 s[8];
        std::memcpy(m, u, 32);
        std::memcpy(s, k.inner, sizeof s);
        compressWords(s, m);
        // The inner digest is the outer hash's message. Both are words already, so no byte
        // swapping is needed in the loop.
        std::memcpy(m, s, 32);
        std::memcpy(s, k.outer, sizeof s);
        compressWords(s, m);
        for (int i = 0; i < 8; ++i) {
            u[i] = s[i];
            acc[i] ^= s[i];
        }
    }
}

#ifdef KIV_SHA_X86

// SSSE3 and SSE4.1 are required along with the SHA extensions because the kernel uses shuffles and
// blends from them. A leaf that the processor does not offer counts as no support.
bool cpuHasShaExtensions()
{
    unsigned a = 0, b = 0, c = 0, d = 0;
    if (!__get_cpuid(1, &a, &b, &c, &d))
        return false;
    const bool ssse3 = c & (1u << 9), sse41 = c & (1u << 19);
    if (!__get_cpuid_count(7, 0, &a, &b, &c, &d))
        return false;
    const bool sha = b & (1u << 29);
    return ssse3 && sse41 && sha;
}

// Enables the instructions for single functions, so the rest can still run on a processor without
// them. Functions marked this way may be called only after the matching check has passed.
#define KIV_SHA_TARGET __attribute__((target("sha,sse4.1,ssse3")))
// Repeats a step for each of N independent keys. Interleaving them keeps the processor busy while
// one key's rounds wait for their results.
#define KIV_LANES _Pragma("GCC unroll 16") for (int l = 0; l < N; ++l)

// Four rounds with message words w (+K); sha256rnds2 does two rounds per call.
#define KIV_ROUNDS(kv, w)                                                                        \
    KIV_LANES                                                                                    \
    {                                                                                            \
        __m128i msg = _mm_add_epi32(w[l], kv);                                                   \
        s1[l] = _mm_sha256rnds2_epu32(s1[l], s0[l], msg);                                        \
        msg = _mm_shuffle_epi32(msg, 0x0E);                                                      \
        s0[l] = _mm_sha256rnds2_epu32(s0[l], s1[l], msg);                                        \
    }
// Four rounds whose message words (+K) are the same for every lane.
#define KIV_ROUNDS_CONST(kw)                                                                     \
    KIV_LANES                                                                                    \
    {                                                                                            \
        s1[l] = _mm_sha256rnds2_epu32(s1[l], s0[l], kw);                                         \
        s0[l] = _mm_sha256rnds2_epu32(s0[l], s1[l], _mm_shuffle_epi32(kw, 0x0E));                \
    }
// The next four schedule words into wa, from the sixteen before them (wa wb wc wd in order).
#define KIV_SCHEDULE(wa, wb, wc, wd)                                                             \
    KIV_LANES                                                                                    \
    {                                                                                            \
        __m128i t = _mm_sha256msg1_epu32(wa[l], wb[l]);                                          \
        t = _mm_add_epi32(t, _mm_alignr_epi8(wd[l], wc[l], 4));                                  \
        wa[l] = _mm_sha256msg2_epu32(t, wd[l]);                                                  \
    }
#define KIV_K(g) _mm_load_si128(reinterpret_cast<const __m128i*>(&K[4 * (g)]))

// One compression per lane from the saved state (a0, a1 in the ABEF/CDGH order of the SHA
// instructions) over the message (x0, x1 = digest words, then the fixed padding).
template <int N>
KIV_SHA_TARGET inline void compressFixedPad(__m128i s0[N], __m128i s1[N], const __m128i a0[N],
                                            const __m128i a1[N], __m128i x0[N], __m128i x1[N])
{
    // _mm_set_epi32 lists the highest lane first: the pad word lands in the lowest lane, message
    // word 8, and the bit length in the highest, word 15.
    const __m128i pad2 = _mm_set_epi32(0, 0, 0, int(kPadWord));
    const __m128i pad3 = _mm_set_epi32(int(kLengthBits), 0, 0, 0);
    // Words 8 to 15 are the same for each lane, so their sums with the round constants are formed
    // once instead of per key.
    const __m128i k2 = _mm_add_epi32(KIV_K(2), pad2);
    const __m128i k3 = _mm_add_epi32(KIV_K(3), pad3);
    __m128i x2[N], x3[N];
    KIV_LANES
    {
        s0[l] = a0[l];
        s1[l] = a1[l];
        x2[l] = pad2;
        x3[l] = pad3;
    }
    // Sixteen groups of four rounds. The four word registers form a ring: group 4 replaces words 0
    // to 3 in x0 by words 16 to 19, group 5 does so in x1, and so on. The caller's x0 and x1 are
    // therefore destroyed and must be refilled before the next call.
    KIV_ROUNDS(KIV_K(0), x0)
    KIV_ROUNDS(KIV_K(1), x1)
    KIV_ROUNDS_CONST(k2)
    KIV_ROUNDS_CONST(k3)
    KIV_SCHEDULE(x0, x1, x2, x3) KIV_ROUNDS(KIV_K(4), x0)
    KIV_SCHEDULE(x1, x2, x3, x0) KIV_ROUNDS(KIV_K(5), x1)
    KIV_SCHEDULE(x2, x3, x0, x1) KIV_ROUNDS(KIV_K(6), x2)
    KIV_SCHEDULE(x3, x0, x1, x2) KIV_ROUNDS(KIV_K(7), x3)
    KIV_SCHEDULE(x0, x1, x2, x3) KIV_ROUNDS(KIV_K(8), x0)
    KIV_SCHEDULE(x1, x2, x3, x0) KIV_ROUNDS(KIV_K(9), x1)
    KIV_SCHEDULE(x2, x3, x0, x1) KIV_ROUNDS(KIV_K(10), x2)
    KIV_SCHEDULE(x3, x0, x1, x2) KIV_ROUNDS(KIV_K(11), x3)
    KIV_SCHEDULE(x0, x1, x2, x3) KIV_ROUNDS(KIV_K(12), x0)
    KIV_SCHEDULE(x1, x2, x3, x0) KIV_ROUNDS(KIV_K(13), x1)
    KIV_SCHEDULE(x2, x3, x0, x1) KIV_ROUNDS(KIV_K(14), x2)
    KIV_SCHEDULE(x3, x0, x1, x2) KIV_ROUNDS(KIV_K(15), x3)
    KIV_LANES
    {
        s0[l] = _mm_add_epi32(s0[l], a0[l]);
        s1[l] = _mm_add_epi32(s1[l], a1[l]);
    }
}

// State words h0..h7 to the ABEF/CDGH register pair.
KIV_SHA_TARGET inline void stateToRegisters(const u32 h[8], __m128i& s0, __m128i& s1)
{
    // From the lowest lane up, lo becomes b a d c and hi becomes h g f e. That gives s0 = f e b a
    // and s1 = h g d c, which read from the top are ABEF and CDGH.
    __m128i lo = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(h)), 0xB1);
    __m128i hi = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(h + 4)), 0x1B);
    s0 = _mm_alignr_epi8(lo, hi, 8);
    s1 = _mm_blend_epi16(hi, lo, 0xF0);
}

// The register pair back to words (h0..h3, h4..h7): the digest as the next message's words.
KIV_SHA_TARGET inline void registersToWords(__m128i s0, __m128i s1, __m128i& w0, __m128i& w1)
{
    // Undoes stateToRegisters: t is a b e f and s1 becomes g h c d, so w0 = a b c d and w1 = e f g
    // h from the lowest lane up.
    const __m128i t = _mm_shuffle_epi32(s0, 0x1B);
    s1 = _mm_shuffle_epi32(s1, 0xB1);
    w0 = _mm_blend_epi16(t, s1, 0xF0);
    w1 = _mm_alignr_epi8(s1, t, 8);
}

// Loads the states, digests and sums once and keeps them in vector variables for the whole loop.
// The rows of u and acc are written back only at the end.
template <int N>
KIV_SHA_TARGET void iterateSha(const HmacKey* const keys[N], u32 (*u)[8], u32 (*acc)[8], int iterations)
{
    __m128i in0[N], in1[N], out0[N], out1[N], m0[N], m1[N], s0[N], s1[N], acc0[N], acc1[N];
    KIV_LANES
    {
        stateToRegisters(keys[l]->inner, in0[l], in1[l]);
        stateToRegisters(keys[l]->outer, out0[l], out1[l]);
        m0[l] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(u[l]));
        m1[l] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(u[l] + 4));
        acc0[l] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(acc[l]));
        acc1[l] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(acc[l] + 4));
    }
    for (int it = 1; it < iterations; ++it) {
        // The inner pass uses up m0 and m1, and the next line refills them with its digest as the
        // outer message. The outer digest is then both the next U to add into the sum and the next
        // inner message.
        compressFixedPad<N>(s0, s1, in0, in1, m0, m1);
        KIV_LANES registersToWords(s0[l], s1[l], m0[l], m1[l]);
        compressFixedPad<N>(s0, s1, out0, out1, m0, m1);
        KIV_LANES
        {
            registersToWords(s0[l], s1[l], m0[l], m1[l]);
            acc0[l] = _mm_xor_si128(acc0[l], m0[l]);
            acc1[l] = _mm_xor_si128(acc1[l], m1[l]);
        }
    }
    KIV_LANES
    {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(u[l]), m0[l]);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(u[l] + 4), m1[l]);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(acc[l]), acc0[l]);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(acc[l] + 4), acc1[l]);
    }
}

const bool g_cpuHasSha = cpuHasShaExtensions();

// Sixteen keys side by side in the 32-bit lanes of the 512-bit registers: on processors with
// AVX-512 this beats the SHA instructions per key, two groups at once hiding the round latency.
#define KIV_AVX512_TARGET __attribute__((target("avx512f")))
// Repeats a step for each of G groups of sixteen keys; G is a template parameter, so the compiler
// can unroll it fully.
#define KIV_GROUPS _Pragma("GCC unroll 4") for (int g = 0; g < G; ++g)

KIV_AVX512_TARGET inline __m512i splat(u32 v) { return _mm512_set1_epi32(int(v)); }

// The rotate instruction takes its distance as an immediate, so N has to be a compile-time
// constant.
template <int N>
KIV_AVX512_TARGET inline __m512i ror(__m512i x)
{
    return _mm512_ror_epi32(x, N);
}

// Words 9..14 of the padded message are zero.
constexpr bool zeroWord(int k) { return k >= 9 && k <= 14; }

// Message word k: the digest's words 0..7 and the schedule from 16 on live in w (mod 16); 8 and 15
// are the fixed padding.
KIV_AVX512_TARGET inline __m512i wordAt(const __m512i* w, int k)
{
    // The schedule is a ring of sixteen slots: word 16 replaces word 0, word 17 replaces word 1.
    // Slots 8 to 15 are unset until round 24 fills them, which is why words 8 to 15 must come from
    // the constants below.
    if (k < 8 || k >= 16)
        return w[k & 15];
    return splat(k == 8 ? kPadWord : k == 15 ? kLengthBits : 0);
}

KIV_AVX512_TARGET inline __m512i sigma0(__m512i x)
{
    // 0x96 is the truth table of a three-way XOR, so one instruction does the work of two. The
    // compression uses 0xCA in the same way for "e picks f or g" and 0xE8 for the majority of a, b
    // and c.
    return _mm512_ternarylogic_epi32(ror<7>(x), ror<18>(x), _mm512_srli_epi32(x, 3), 0x96);
}

KIV_AVX512_TARGET inline __m512i sigma1(__m512i x)
{
    return _mm512_ternarylogic_epi32(ror<17>(x), ror<19>(x), _mm512_srli_epi32(x, 10), 0x96);
}

// One compression per lane of G groups from the saved states over the digest words m and the
// fixed padding. The eight state registers rotate roles each round instead of being moved.
template <int G>
KIV_AVX512_TARGET inline void compressFixedPadAvx(__m512i out[][8], const __m512i saved[][8], const __m512i m[][8])
{
    __m512i w[G][16], s[G][8];
    KIV_GROUPS
    {
        for (int j = 0; j < 8; ++j) {
            w[g][j] = m[g][j];
            s[g][j] = saved[g][j];
        }
    }
#pragma GCC unroll 64
    // In round 0, a is s[0] and h is s[7]. The new a is written into h's register, so in round 1 a
    // is s[7] and b is s[0]. After 64 rounds, a multiple of eight, the roles are back at their
    // start and s[j] again matches saved[j]. With the loop unrolled, these indices and the tests
    // on i become constants.
    for (int i = 0; i < 64; ++i) {
        KIV_GROUPS
        {
            __m512i wk;
            if (i < 8) {
                wk = _mm512_add_epi32(w[g][i], splat(K[i]));
            } else if (i < 16) {
                // These eight message words are fixed, so the whole addend is a constant and no
                // schedule is read.
                wk = splat(K[i] + (i == 8 ? kPadWord : i == 15 ? kLengthBits : 0));
            } else {
                // Terms known to be zero are left out. Round 16 needs just words 0 and 1, because
                // words 9 and 14 are zero; round 18 needs words 2, 3 and 16.
                __m512i x = zeroWord(i - 16) ? _mm512_setzero_si512() : wordAt(w[g], i - 16);
                if (!zeroWord(i - 15))
                    x = _mm512_add_epi32(x, sigma0(wordAt(w[g], i - 15)));
                if (!zeroWord(i - 7))
                    x = _mm512_add_epi32(x, wordAt(w[g], i - 7));
                if (!zeroWord(i - 2))
                    x = _mm512_add_epi32(x, sigma1(wordAt(w[g], i - 2)));
                // The slot held word i - 16, which was read above and is not needed by later
                // rounds.
                w[g][i & 15] = x;
                wk = _mm512_add_epi32(x, splat(K[i]));
            }
            const int r = i % 8;
            __m512i& a = s[g][(8 - r) % 8];
            const __m512i& b = s[g][(9 - r) % 8];
            const __m512i& c = s[g][(10 - r) % 8];
            __m512i& d = s[g][(11 - r) % 8];
            const __m512i& e = s[g][(12 - r) % 8];
            const __m512i& f = s[g][(13 - r) % 8];
            const __m512i& gg = s[g][(14 - r) % 8];
            __m512i& h = s[g][(15 - r) % 8];
            const __m512i bigSigma1 = _mm512_ternarylogic_epi32(ror<6>(e), ror<11>(e), ror<25>(e), 0x96);
            const __m512i choose = _mm512_ternarylogic_epi32(e, f, gg, 0xCA);
            const __m512i t1 = _mm512_add_epi32(_mm512_add_epi32(h, wk), _mm512_add_epi32(bigSigma1, choose));
            const __m512i bigSigma0 = _mm512_ternarylogic_epi32(ror<2>(a), ror<13>(a), ror<22>(a), 0x96);
            const __m512i majority = _mm512_ternarylogic_epi32(a, b, c, 0xE8);
            d = _mm512_add_epi32(d, t1);  // the next e
            h = _mm512_add_epi32(t1, _mm512_add_epi32(bigSigma0, majority));  // the next a
        }
    }
    KIV_GROUPS
    {
        for (int j = 0; j < 8; ++j)
            out[g][j] = _mm512_add_epi32(s[g][j], saved[g][j]);
    }
}

// Iterations 2..c for up to 16 * G keys; lanes past count run a copy of the first key and are
// dropped.
template <int G>
KIV_AVX512_TARGET void iterateAvx(const HmacKey* const* keys, u32 (*u)[8], u32 (*acc)[8], int count, int iterations)
{
    __m512i inner[G][8], outer[G][8], m[G][8], sum[G][8];
    // Scratch for turning rows into columns: a register holds the same word j of sixteen keys. The
    // aligned 512-bit loads and stores need the 64-byte alignment.
    alignas(64) u32 column[4][kAvxLanes];
    for (int g = 0; g < G; ++g) {
        for (int j = 0; j < 8; ++j) {
            for (int l = 0; l < kAvxLanes; ++l) {
                const int lane = g * kAvxLanes + l;
                // With 20 keys and G = 2, lanes 20 to 31 repeat key 0, so no row past the caller's
                // arrays is read. The final loop stops at count and writes nothing for them.
                const int from = lane < count ? lane : 0;
                column[0][l] = keys[from]->inner[j];
                column[1][l] = keys[from]->outer[j];
                column[2][l] = u[from][j];
                column[3][l] = acc[from][j];
            }
            inner[g][j] = _mm512_load_si512(column[0]);
            outer[g][j] = _mm512_load_si512(column[1]);
            m[g][j] = _mm512_load_si512(column[2]);
            sum[g][j] = _mm512_load_si512(column[3]);
        }
    }
    for (int it = 1; it < iterations; ++it) {
        __m512i innerDigest[G][8];
        compressFixedPadAvx<G>(innerDigest, inner, m);
        // The outer digest lands in m, where it serves as this iteration's U and as the next inner
        // message.
        compressFixedPadAvx<G>(m, outer, innerDigest);
        KIV_GROUPS
        {
            for (int j = 0; j < 8; ++j)
                sum[g][j] = _mm512_xor_si512(sum[g][j], m[g][j]);
        }
    }
    for (int g = 0; g < G; ++g) {
        for (int j = 0; j < 8; ++j) {
            _mm512_store_si512(column[0], m[g][j]);
            _mm512_store_si512(column[1], sum[g][j]);
            for (int l = 0; l < kAvxLanes && g * kAvxLanes + l < count; ++l) {
                u[g * kAvxLanes + l][j] = column[0][l];
                acc[g * kAvxLanes + l][j] = column[1][l];
            }
        }
    }
}

bool cpuHasAvx512()
{
    __builtin_cpu_init();  // may run before the library's own start-up
    return __builtin_cpu_supports("avx512f");  // also asks whether the system saves the registers
}

const bool g_cpuHasAvx512 = cpuHasAvx512();

#else
const bool g_cpuHasSha = false;
const bool g_cpuHasAvx512 = false;
#endif

// Must stay below the two flags: objects in one source file are initialised in order of
// definition, and above them it would see false and choose Portable.
std::atomic<Pbkdf2Sha256::Kernel> g_kernel{g_cpuHasAvx512 ? Pbkdf2Sha256::Kernel::Avx512
                                            : g_cpuHasSha  ? Pbkdf2Sha256::Kernel::ShaExtensions
                                                           : Pbkdf2Sha256::Kernel::Portable};

// Runs iterations 2..c for `count` keys side by side.
void iterateMany(const HmacKey* const* keys, u32 (*u)[8], u32 (*acc)[8], int count, int iterations)
{
    // Read once, so a setKernel call on another thread cannot change the path halfway through a
    // batch.
    const Pbkdf2Sha256::Kernel kernel = g_kernel.load(std::memory_order_relaxed);
#ifdef KIV_SHA_X86
    // The next key not yet done. With 40 keys on AVX-512, one double group takes 32 and a single
    // group the other 8. With 20 keys one double group takes them all and i becomes 32, beyond
    // count, so the later tests find nothing left.
    int i = 0;
    if (kernel == Pbkdf2Sha256::Kernel::Avx512) {
        // Two groups of sixteen at a time; a short rest costs a whole group, so one or two keys
        // go one by one.
        for (; count - i > kAvxLanes; i += 2 * kAvxLanes)
            iterateAvx<2>(keys + i, u + i, acc + i, std::min(count - i, 2 * kAvxLanes), iterations);
        if (count - i > 2) {
            iterateAvx<1>(keys + i, u + i, acc + i, count - i, iterations);
            return;
        }
    } else if (kernel == Pbkdf2Sha256::Kernel::ShaExtensions) {
        // Full batches of eight only: 20 keys make two batches, and the remaining four run one at
        // a time below.
        for (; i + kShaLanes <= count; i += kShaLanes)
            iterateSha<kShaLanes>(keys + i, u + i, acc + i, iterations);
    }
    // Also serves the one or two keys left over by the AVX-512 path; if the processor lacks the
    // SHA instructions, they fall to the portable loop.
    if (kernel != Pbkdf2Sha256::Kernel::Portable && g_cpuHasSha) {
        for (; i < count; ++i)
            iterateSha<1>(keys + i, u + i, acc + i, iterations);
        return;
    }
    for (; i < count; ++i)
        iteratePortable(*keys[i], u[i], acc[i], iterations);
#else
    for (int i = 0; i < count; ++i)
        iteratePortable(*keys[i], u[i], acc[i], iterations);
#endif
}

// The iteration loops start at 1, so without this check a count of zero or less would quietly give
// the result of one iteration.
void checkIterations(int iterations)
{
    if (iterations < 1)
        throw std::invalid_argument("PBKDF2 needs at least one iteration");
}

QByteArray wordsToBytes(const u32 words[8])
{
    QByteArray out(32, Qt::Uninitialized);
    for (int i = 0; i < 8; ++i)
        storeBe(reinterpret_cast<u8*>(out.data()) + 4 * i, words[i]);
    return out;
}

}  // namespace

QByteArray Pbkdf2Sha256::derive(const QByteArray& password, const QByteArray& salt, int iterations,
                                int keyLength)
{
    checkIterations(iterations);
    if (keyLength < 0)
        throw std::invalid_argument("PBKDF2 key length is negative");
    const HmacKey key = hmacKey(password);
    const HmacKey* keys[1] = {&key};
    QByteArray out;
    // Each pass adds 32 bytes: a key of 40 bytes takes blocks 1 and 2, and the 64 bytes are then
    // cut to 40. Length 0 runs no pass and returns an empty array.
    for (u32 block = 1; out.size() < keyLength; ++block) {
        u32 u[1][8], acc[1][8];
        firstU(key, salt, block, u[0]);
        // The sum starts as U1, because the kernels add only the iterations from the second on.
        std::memcpy(acc[0], u[0], 32);
        iterateMany(keys, u, acc, 1, iterations);
        out += wordsToBytes(acc[0]);
    }
    out.truncate(keyLength);
    return out;
}

// Computes block 1 alone for each job, so each key is exactly 32 bytes long, in the order of the
// jobs. An empty list gives an empty result.
std::vector<QByteArray> Pbkdf2Sha256::deriveBlocks(const std::vector<Job>& jobs, int iterations)
{
    checkIterations(iterations);
    const int n = int(jobs.size());
    // Sized in full here and not resized afterwards, since keyRefs points into it.
    std::vector<HmacKey> keys(jobs.size());
    std::vector<const HmacKey*> keyRefs(jobs.size());
    std::vector<u32> u(jobs.size() * 8), acc(jobs.size() * 8);
    // Views the flat vectors as rows of eight words per key, the shape the kernels take.
    auto* uRows = reinterpret_cast<u32(*)[8]>(u.data());
    auto* accRows = reinterpret_cast<u32(*)[8]>(acc.data());
    for (int i = 0; i < n; ++i) {
        keys[i] = hmacKey(jobs[i].password);
        keyRefs[i] = &keys[i];
        firstU(keys[i], jobs[i].salt, 1, uRows[i]);
        std::memcpy(accRows[i], uRows[i], 32);
    }
    iterateMany(keyRefs.data(), uRows, accRows, n, iterations);
    std::vector<QByteArray> out;
    out.reserve(jobs.size());
    for (int i = 0; i < n; ++i)
        out.push_back(wordsToBytes(accRows[i]));
    return out;
}

// The batch size that fills the chosen kernel's widest step: 32 for two AVX-512 groups, 8 for the
// SHA instructions, 1 for portable code. Other batch sizes give the same keys, only with less done
// side by side.
int Pbkdf2Sha256::lanesPerCore()
{
    switch (kernel()) {
    case Kernel::Avx512:
        return 2 * kAvxLanes;
    case Kernel::ShaExtensions:
        return kShaLanes;
    case Kernel::Portable:
        break;
    }
    return 1;
}

Pbkdf2Sha256::Kernel Pbkdf2Sha256::kernel()
{
    // Relaxed order is enough, because no other data is published through this variable.
    return g_kernel.load(std::memory_order_relaxed);
}

// Portable is listed on any processor; the others appear only when their check succeeded at
// start-up.
std::vector<Pbkdf2Sha256::Kernel> Pbkdf2Sha256::availableKernels()
{
    std::vector<Kernel> kernels{Kernel::Portable};
    if (g_cpuHasSha)
        kernels.push_back(Kernel::ShaExtensions);
    if (g_cpuHasAvx512)
        kernels.push_back(Kernel::Avx512);
    return kernels;
}

void Pbkdf2Sha256::setKernel(Kernel kernel)
{
    // Refusing an unavailable kernel leaves the current one in force. If it were stored, the next
    // derivation could execute an instruction that the processor does not know, which ends the
    // process.
    const std::vector<Kernel> available = availableKernels();
    if (std::find(available.begin(), available.end(), kernel) == available.end())
        throw std::invalid_argument("This processor cannot run the requested PBKDF2 code path");
    g_kernel.store(kernel);
}

QString Pbkdf2Sha256::kernelName(Kernel kernel)
{
    switch (kernel) {
    case Kernel::Avx512:
        return QStringLiteral("avx512");
    case Kernel::ShaExtensions:
        return QStringLiteral("sha");
    case Kernel::Portable:
        break;
    }
    return QStringLiteral("portable");
}

}  // namespace kiv
