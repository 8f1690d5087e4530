#pragma once

// DES deciphering many blocks at once, bit-sliced, for the cipher's own use: each bit of 64
// times Lanes blocks is a "plane" of Lanes machine words that holds that bit of every
// block. The permutations are then only a choice of planes, and each S-box is a circuit of
// logical operations that works on all the blocks at once. The code is included by two
// files, one of them compiled for the wider vector instructions; everything here has
// internal linkage, so that neither file's code takes the place of the other's.

#include <QtGlobal>

// The round keys as the sliced code takes them: 16 rounds of 48 planes in the order they
// are applied, each plane kSlicedKeyWords words of all ones (a set bit) or zeros.
inline constexpr int kSlicedKeyWords = 4;

// 128 and 256 blocks from Source to Dest (which may be the same area).
void SlicedDecipher128(const quint64 *Keys, const quint8 *Source, quint8 *Dest);
void SlicedDecipher256(const quint64 *Keys, const quint8 *Source, quint8 *Dest);
// Whether the processor runs SlicedDecipher256.
bool SlicedWideAvailable();

namespace {

// The tables of the standard, numbered from 1 at the most significant bit.
constexpr quint8 kSBox[8][64] = {
    {14, 4,  13, 1, 2,  15, 11, 8,  3,  10, 6,  12, 5,  9,  0, 7,  0, 15, 7,  4,  14, 2,
     13, 1,  10, 6, 12, 11, 9,  5,  3,  8,  4,  1,  14, 8,  13, 6, 2,  11, 15, 12, 9, 7,
     3,  10, 5,  0, 15, 12, 8,  2,  4,  9,  1,  7,  5,  11, 3,  14, 10, 0,  6,  13},
    {15, 1,  8,  14, 6,  11, 3, 4,  9,  7,  2,  13, 12, 0, 5,  10, 3, 13, 4,  7,  15, 2,
     8,  14, 12, 0,  1,  10, 6, 9,  11, 5,  0,  14, 7,  11, 10, 4,  13, 1, 5,  8,  12, 6,
     9,  3,  2,  15, 13, 8,  10, 1, 3,  15, 4,  2,  11, 6,  7,  12, 0,  5,  14, 9},
    {10, 0,  9,  14, 6, 3,  15, 5,  1,  13, 12, 7,  11, 4,  2,  8,  13, 7,  0,  9,  3,  4,
     6,  10, 2,  8,  5, 14, 12, 11, 15, 1,  13, 6,  4,  9,  8,  15, 3,  0,  11, 1,  2,  12,
     5,  10, 14, 7,  1, 10, 13, 0,  6,  9,  8,  7,  4,  15, 14, 3,  11, 5,  2,  12},
    {7,  13, 14, 3, 0,  6,  9,  10, 1,  2, 8,  5, 11, 12, 4,  15, 13, 8,  11, 5, 6,  15,
     0,  3,  4,  7, 2,  12, 1,  10, 14, 9, 10, 6, 9,  0,  12, 11, 7,  13, 15, 1, 3,  14,
     5,  2,  8,  4, 3,  15, 0,  6,  10, 1, 13, 8, 9,  4,  5,  11, 12, 7,  2,  14},
    {2,  12, 4,  1,  7,  10, 11, 6,  8,  5,  3,  15, 13, 0, 14, 9,  14, 11, 2,  12, 4,  7,
     13, 1,  5,  0,  15, 10, 3,  9,  8,  6,  4,  2,  1,  11, 10, 13, 7, 8,  15, 9,  12, 5,
     6,  3,  0,  14, 11, 8,  12, 7,  1,  14, 2,  13, 6,  15, 0,  9, 10, 4,  5,  3},
    {12, 1,  10, 15, 9, 2,  6,  8,  0,  13, 3,  4,  14, 7,  5,  11, 10, 15, 4,  2,  7,  12,
     9,  5,  6,  1,  13, 14, 0, 11, 3,  8,  9,  14, 15, 5,  2,  8,  12, 3,  7,  0,  4,  10,
     1,  13, 11, 6,  4,  3,  2, 12, 9,  5,  15, 10, 11, 14, 1,  7,  6,  0,  8,  13},
    {4,  11, 2,  14, 15, 0,  8,  13, 3,  12, 9,  7,  5,  10, 6, 1,  13, 0,  11, 7,  4,  9,
     1,  10, 14, 3,  5,  12, 2,  15, 8,  6,  1,  4,  11, 13, 12, 3,  7,  14, 10, 15, 6, 8,
     0,  5,  9,  2,  6,  11, 13, 8,  1,  4,  10, 7,  9,  5,  0,  15, 14, 2,  3,  12},
    {13, 2,  8,  4,  6,  15, 11, 1,  10, 9,  3,  14, 5,  0,  12, 7,  1,  15, 13, 8,  10, 3,
     7,  4,  12, 5,  6,  11, 0,  14, 9,  2,  7,  11, 4,  1,  9,  12, 14, 2,  0,  6,  10, 13,
     15, 3,  5,  8,  2,  1,  14, 7,  4,  10, 8,  13, 15, 12, 9,  0,  3,  5,  6,  11},
};
constexpr quint8 kP[32] = {16, 7, 20, 21, 29, 12, 28, 17, 1,  15, 23, 26, 5,  18, 31, 10,
                           2,  8, 24, 14, 32, 27, 3,  9,  19, 13, 30, 6,  22, 11, 4,  25};
// The 32-bit words of a block, most significant byte first (the table cipher uses them too).
inline quint32 SlicedLoadBigEndian(const quint8 *p)
{
    return (quint32(p[0]) << 24) | (quint32(p[1]) << 16) | (quint32(p[2]) << 8) | quint32(p[3]);
}

inline void SlicedStoreBigEndian(quint32 v, quint8 *p)
{
    p[0] = quint8(v >> 24);
    p[1] = quint8(v >> 16);
    p[2] = quint8(v >> 8);
    p[3] = quint8(v);
}

// ---- Many blocks at once, bit by bit -----------------------------------------------------
//
// Deciphering a payload, no block waits for another: 64 times Lanes blocks are deciphered
// together. Each S-box is a choice among the functions of its last two input bits, made by
// the other four, about two hundred logical operations for all the blocks.

constexpr quint8 kIP[64] = {58, 50, 42, 34, 26, 18, 10, 2, 60, 52, 44, 36, 28, 20, 12, 4,
                            62, 54, 46, 38, 30, 22, 14, 6, 64, 56, 48, 40, 32, 24, 16, 8,
                            57, 49, 41, 33, 25, 17, 9,  1, 59, 51, 43, 35, 27, 19, 11, 3,
                            61, 53, 45, 37, 29, 21, 13, 5, 63, 55, 47, 39, 31, 23, 15, 7};

// Where P puts each output bit of the S-boxes (numbered from 0).
struct TPInverse
{
    quint8 To[32] {};
};

constexpr TPInverse MakePInverse()
{
    TPInverse t;
    for (int i = 0; i < 32; ++i)
        t.To[kP[i] - 1] = quint8(i);
    return t;
}

constexpr TPInverse kPInverse = MakePInverse();

// Output bit Bit (0 the most significant) of S-box Box in row Row, over the 16 columns.
constexpr quint16 SBoxTruth(int Box, int Row, int Bit)
{
    quint16 t = 0;
    for (int column = 0; column < 16; ++column)
        if ((kSBox[Box][Row * 16 + column] >> (3 - Bit)) & 1)
            t |= quint16(1u << column);
    return t;
}

struct TSBoxTruths
{
    quint16 T[8][4][4] {};
};

constexpr TSBoxTruths MakeSBoxTruths()
{
    TSBoxTruths t;
    for (int box = 0; box < 8; ++box)
        for (int row = 0; row < 4; ++row)
            for (int bit = 0; bit < 4; ++bit)
                t.T[box][row][bit] = SBoxTruth(box, row, bit);
    return t;
}

constexpr TSBoxTruths kTruths = MakeSBoxTruths();

// S ? B : A, plane by plane.
template <typename TPlane>
[[gnu::always_inline]] inline TPlane Mux(TPlane S, TPlane A, TPlane B)
{
    return A ^ ((A ^ B) & S);
}

// S-box Box on the six planes In (the first the most significant input bit); the four
// output planes are xored into L where P puts them.
template <int Box, typename TPlane>
[[gnu::always_inline]] inline void SlicedSBox(const TPlane *In, TPlane *L)
{
    // Every function of the last two input bits (which, with the two before, choose the
    // column): a truth table of four bits names each.
    const TPlane a = In[3];
    const TPlane b = In[4];
    TPlane f[16];
    f[0] = a ^ a;
    f[1] = ~(a | b);
    f[2] = ~a & b;
    f[4] = a & ~b;
    f[8] = a & b;
    f[3] = ~a;
    f[5] = ~b;
    f[6] = a ^ b;
    f[9] = ~f[6];
    f[10] = b;
    f[12] = a;
    f[7] = ~f[8];
    f[11] = ~f[4];
    f[13] = ~f[2];
    f[14] = ~f[1];
    f[15] = ~f[0];
#pragma GCC unroll 4
    for (int bit = 0; bit < 4; ++bit) {
        TPlane rows[4];
#pragma GCC unroll 4
        for (int row = 0; row < 4; ++row) {
            const quint16 t = kTruths.T[Box][row][bit];
            const int n0 = t & 15, n1 = (t >> 4) & 15, n2 = (t >> 8) & 15, n3 = (t >> 12) & 15;
            const TPlane g0 = n0 == n1 ? f[n0] : Mux(In[2], f[n0], f[n1]);
            const TPlane g1 = n2 == n3 ? f[n2] : Mux(In[2], f[n2], f[n3]);
            rows[row] = Mux(In[1], g0, g1);
        }
        L[kPInverse.To[4 * Box + bit]] ^= Mux(In[0], Mux(In[5], rows[0], rows[1]), Mux(In[5], rows[2], rows[3]));
    }
}

// L ^= f(R, the round key's 48 planes).
template <typename TPlane>
[[gnu::always_inline]] inline void SlicedRound(TPlane *L, const TPlane *R, const quint64 *Key)
{
    TPlane in[8][6];
#pragma GCC unroll 8
    for (int box = 0; box < 8; ++box)
#pragma GCC unroll 6
        for (int t = 0; t < 6; ++t) {
            TPlane key;
            __builtin_memcpy(&key, Key + kSlicedKeyWords * (6 * box + t), sizeof key);
            in[box][t] = R[(4 * box + t + 31) % 32] ^ key;
        }
    SlicedSBox<0>(in[0], L);
    SlicedSBox<1>(in[1], L);
    SlicedSBox<2>(in[2], L);
    SlicedSBox<3>(in[3], L);
    SlicedSBox<4>(in[4], L);
    SlicedSBox<5>(in[5], L);
    SlicedSBox<6>(in[6], L);
    SlicedSBox<7>(in[7], L);
}

// Rows to columns in each half of the planes: bit 63 - c of word r goes to bit 63 - r of
// word c. It undoes itself.
template <typename TPlane>
[[gnu::always_inline]] inline void TransposePlanes(TPlane *a)
{
    quint64 m = 0x00000000FFFFFFFFull;
    for (int j = 32; j != 0; j >>= 1, m ^= m << j) {
        const TPlane mask = TPlane{} + m;
        for (int k = 0; k < 64; k = (k + j + 1) & ~j) {
            const TPlane t = (a[k] ^ (a[k + j] >> j)) & mask;
            a[k] ^= t;
            a[k + j] ^= t << j;
        }
    }
}

// 64 times Lanes blocks from Source to Dest (which may be the same area): block 64 k + j
// is row j of lane k.
template <typename TPlane, int Lanes>
[[gnu::always_inline]] inline void SlicedDes(const quint64 *Keys, const quint8 *Source, quint8 *Dest)
{
    TPlane planes[64];
    for (int j = 0; j < 64; ++j)
        for (int k = 0; k < Lanes; ++k) {
            const quint8 *block = Source + 8 * (64 * k + j);
            planes[j][k] = (quint64(SlicedLoadBigEndian(block)) << 32) | SlicedLoadBigEndian(block + 4);
        }
    TransposePlanes(planes);
    // The initial permutation chooses the planes of the halves.
    TPlane l[32];
    TPlane r[32];
    for (int i = 0; i < 32; ++i) {
        l[i] = planes[kIP[i] - 1];
        r[i] = planes[kIP[32 + i] - 1];
    }
    for (int round = 0; round < 16; round += 2, Keys += 2 * 48 * kSlicedKeyWords) {
        SlicedRound(l, r, Keys);
        SlicedRound(r, l, Keys + 48 * kSlicedKeyWords);
    }
    // The halves change places after the last round; the final permutation undoes the first.
    for (int i = 0; i < 32; ++i) {
        planes[kIP[i] - 1] = r[i];
        planes[kIP[32 + i] - 1] = l[i];
    }
    TransposePlanes(planes);
    for (int j = 0; j < 64; ++j)
        for (int k = 0; k < Lanes; ++k) {
            quint8 *block = Dest + 8 * (64 * k + j);
            SlicedStoreBigEndian(quint32(planes[j][k] >> 32), block);
            SlicedStoreBigEndian(quint32(planes[j][k]), block + 4);
        }
    volatile TPlane *wipe = planes;
    for (int j = 0; j < 64; ++j)
        wipe[j] = TPlane{};
}

} // namespace
