#include "unCipher.h"

#include "unCipherSliced.h"

#include "unQsError.h"
#include "unTextUtils.h"

#include <algorithm>
#include <cstring>

namespace {

// The string operation codes in pieces of this size; every piece but the last is a whole
// number of blocks, so the pieces chain exactly as one buffer would.
constexpr qsizetype kCodePiece = 4096;
// Enciphered pieces go straight to their text form: a whole number of Base64 groups, too.
constexpr qsizetype kEncodePiece = 3 * 2048;

void Wipe(std::vector<quint8> &area, quint8 value)
{
    std::fill(area.begin(), area.end(), value);
}

} // namespace

// --- TProtection -------------------------------------------------------------------------

QByteArray TProtection::CodeString(const QByteArray &source, TPAction action, int format)
{
    if (source.isEmpty())
        return {};
    const TStringFormat &textForm = StringFormat(format);
    if (action == paEncode) {
        QByteArray text;
        text.reserve(textForm.StrSize(source.size()));
        EncodeInPieces(source, [&text](QByteArrayView piece) {
            text.append(piece);
            return true;
        }, format);
        return text;
    }
    QByteArray data = textForm.StrTo(source);

    CodeInit(action);
    char *piece = data.data();
    for (qsizetype left = data.size(); left > 0;) {
        const qsizetype size = qMin(left, kCodePiece);
        CodeBuffer(piece, size, action);
        piece += size;
        left -= size;
    }
    CodeDone(action);
    return data;
}

bool TProtection::EncodeInPieces(const QByteArray &source, const std::function<bool(QByteArrayView)> &sink, int format)
{
    if (source.isEmpty())
        return true;
    const TStringFormat &textForm = StringFormat(format);
    // Each piece is coded in a scratch block and put straight into its text form: neither
    // the coded bytes nor their text are held whole.
    char piece[kEncodePiece];
    char text[kEncodePiece / 3 * 4];
    static_assert(kEncodePiece % 3 == 0);
    Q_ASSERT(kEncodePiece % textForm.PieceUnit() == 0 && textForm.StrSize(kEncodePiece) <= qsizetype(sizeof text));
    CodeInit(paEncode);
    bool taken = true;
    const char *from = source.constData();
    for (qsizetype left = source.size(); left > 0 && taken;) {
        const qsizetype size = qMin(left, kEncodePiece);
        std::memcpy(piece, from, size_t(size));
        CodeBuffer(piece, size, paEncode);
        const char *end = textForm.WriteStr(piece, size, text);
        taken = sink(QByteArrayView(text, end - text));
        from += size;
        left -= size;
    }
    CodeDone(paEncode);
    std::memset(piece, 0, sizeof piece);
    return taken;
}

// --- TCipher -----------------------------------------------------------------------------

TCipher::TCipher(int blockSize, int keySize)
    : FBlockSize(blockSize), FKeySize(keySize), FVector(blockSize), FFeedback(blockSize), FBuffer(blockSize)
{
}

TCipher::~TCipher()
{
    Wipe(FVector, 0);
    Wipe(FFeedback, 0);
    Wipe(FBuffer, 0);
}

THash_MD4 &TCipher::Hash()
{
    if (!FHash)
        FHash = std::make_unique<THash_RipeMD256>();
    return *FHash;
}

void TCipher::Protect()
{
    FInitialized = false;
    for (const quint8 pass : {quint8(0xAA), quint8(0x55)}) {
        Wipe(FVector, pass);
        Wipe(FFeedback, pass);
        Wipe(FBuffer, pass);
    }
    // The all-ones vector left here is what an unspecified initial vector is made from.
    Wipe(FVector, 0xFF);
    Wipe(FFeedback, 0xFF);
    Wipe(FBuffer, 0x00);
    DoWipeKey();
}

void TCipher::InitKey(const QByteArray &key, const QByteArray *iVector)
{
    THash_MD4 &hash = Hash();
    hash.Init();
    hash.Calc(key.constData(), key.size());
    hash.Done();
    QByteArray &digest = hash.DigestKey();
    Init(digest.data(), qMin(FKeySize, int(digest.size())), iVector);
    // The digest is overwritten by its own cipher text; Done() then undoes the feedback
    // this moved, so only the scratch block and the digest differ from a plain Init().
    EncodeBuffer(digest.data(), digest.data(), digest.size());
    Done();
}

void TCipher::Init(const void *key, int size, const QByteArray *iVector)
{
    Protect();
    size = std::clamp(size, 0, FKeySize);
    std::vector<quint8> area(FKeySize, 0);
    if (size > 0)
        std::memcpy(area.data(), key, size_t(size));
    DoInitKey(area.data());
    Wipe(area, 0);
    InitEnd(iVector);
}

void TCipher::InitEnd(const QByteArray *iVector)
{
    if (iVector) {
        Wipe(FVector, 0);
        std::memcpy(FVector.data(), iVector->constData(), size_t(qMin<qsizetype>(iVector->size(), FBlockSize)));
    } else {
        DoEncode(FVector.data(), FVector.data());
    }
    FFeedback = FVector;
    FInitialized = true;
}

void TCipher::Done()
{
    if (FFeedback != FVector) {
        FBuffer = FFeedback;
        FFeedback = FVector;
    }
}

void TCipher::CheckInitialized() const
{
    if (!FInitialized)
        throw EQsError(QStringLiteral("%1 is not initialized call Init() or InitKey() before.").arg(ClassName()));
}

// A last part of fewer than a block's bytes, the same in both directions: the part is
// xored with E(F), and F = F xor E(F).
void TCipher::CodeLastPart(const quint8 *in, quint8 *out, qsizetype size)
{
    if (size <= 0)
        return;
    DoEncode(FFeedback.data(), FBuffer.data());
    for (qsizetype i = 0; i < size; ++i)
        out[i] = in[i] ^ FBuffer[i];
    for (int i = 0; i < FBlockSize; ++i)
        FFeedback[i] ^= FBuffer[i];
}

void TCipher::CheckMode() const
{
    if (FMode != cmCTS)
        throw EQsError(QStringLiteral("%1: cipher mode %2 is not supported.").arg(ClassName()).arg(int(FMode)));
}

// Mode cmCTS. Whole blocks: C = E(P xor F), F = F xor C; then the last part. Nothing is
// padded.
void TCipher::EncodeBuffer(const void *source, void *dest, qsizetype size)
{
    CheckInitialized();
    CheckMode();
    const auto *in = static_cast<const quint8 *>(source);
    auto *out = static_cast<quint8 *>(dest);
    const int b = FBlockSize;
    std::vector<quint8> block(b);
    if (b == 8) {
        quint64 feedback = 0;
        std::memcpy(&feedback, FFeedback.data(), 8);
        for (; size >= 8; size -= 8, in += 8, out += 8) {
            quint64 word = 0;
            std::memcpy(&word, in, 8);
            word ^= feedback;
            std::memcpy(block.data(), &word, 8);
            DoEncode(block.data(), out);
            std::memcpy(&word, out, 8);
            feedback ^= word;
        }
        std::memcpy(FFeedback.data(), &feedback, 8);
    }
    for (; size >= b; size -= b, in += b, out += b) {
        for (int i = 0; i < b; ++i)
            block[i] = in[i] ^ FFeedback[i];
        DoEncode(block.data(), out);
        for (int i = 0; i < b; ++i)
            FFeedback[i] ^= out[i];
    }
    CodeLastPart(in, out, size);
    Wipe(block, 0);
}

// Whole blocks: P = D(C) xor F, F = F xor C; then the last part.
void TCipher::DecodeBuffer(const void *source, void *dest, qsizetype size)
{
    CheckInitialized();
    CheckMode();
    const auto *in = static_cast<const quint8 *>(source);
    auto *out = static_cast<quint8 *>(dest);
    const int b = FBlockSize;
    std::vector<quint8> cipherBlock(b);
    std::vector<quint8> plain(b);
    if (b == 8) {
        // The blocks of DES as whole words: a project file's payload is megabytes of them.
        // In this mode no block's deciphering waits for another's, so a group of them is
        // deciphered at once; the cipher bytes are kept for the feedback, since source and
        // dest may be the same area.
        constexpr qsizetype kGroup = 256;
        quint8 group[8 * kGroup];
        quint64 feedback = 0;
        std::memcpy(&feedback, FFeedback.data(), 8);
        while (size >= 8) {
            const qsizetype blocks = qMin<qsizetype>(size / 8, kGroup);
            std::memcpy(group, in, size_t(8 * blocks));
            DoDecodeBlocks(group, out, blocks);
            for (qsizetype k = 0; k < blocks; ++k, out += 8) {
                quint64 cipherWord = 0;
                quint64 plainWord = 0;
                std::memcpy(&cipherWord, group + 8 * k, 8);
                std::memcpy(&plainWord, out, 8);
                plainWord ^= feedback;
                feedback ^= cipherWord;
                std::memcpy(out, &plainWord, 8);
            }
            in += 8 * blocks;
            size -= 8 * blocks;
        }
        std::memcpy(FFeedback.data(), &feedback, 8);
        std::memset(group, 0, sizeof group);
    }
    for (; size >= b; size -= b, in += b, out += b) {
        std::memcpy(cipherBlock.data(), in, size_t(b));
        DoDecode(cipherBlock.data(), plain.data());
        for (int i = 0; i < b; ++i) {
            out[i] = plain[i] ^ FFeedback[i];
            FFeedback[i] ^= cipherBlock[i];
        }
    }
    CodeLastPart(in, out, size);
    Wipe(plain, 0);
}

void TCipher::DoDecodeBlocks(const quint8 *source, quint8 *dest, qsizetype count)
{
    for (; count > 0; --count, source += FBlockSize, dest += FBlockSize)
        DoDecode(source, dest);
}

void TCipher::CodeInit(TPAction)
{
    CheckInitialized();
    Done();
}

void TCipher::CodeBuffer(char *buffer, qsizetype size, TPAction action)
{
    if (action == paEncode)
        EncodeBuffer(buffer, buffer, size);
    else
        DecodeBuffer(buffer, buffer, size);
}

void TCipher::CodeDone(TPAction)
{
    Done();
}

// --- TCipher_1DES ------------------------------------------------------------------------
//
// DES with its S-boxes and the P permutation folded into eight tables of 256 words, so
// that a round is eight look-ups, each by one byte. The halves are kept rotated left by one bit through the
// rounds: then the six bits that enter each S-box stand in one byte of the half, or of the
// half rotated by four, and the round keys are stored in the same layout. The initial and
// final permutations are done as five exchanges of bit groups between the halves.

namespace {

// kSBox and kP, the tables of the standard, are in unCipherSliced.h.
constexpr quint8 kPC1[56] = {57, 49, 41, 33, 25, 17, 9,  1,  58, 50, 42, 34, 26, 18, 10, 2,  59, 51, 43,
                             35, 27, 19, 11, 3,  60, 52, 44, 36, 63, 55, 47, 39, 31, 23, 15, 7,  62, 54,
                             46, 38, 30, 22, 14, 6,  61, 53, 45, 37, 29, 21, 13, 5,  28, 20, 12, 4};
constexpr quint8 kPC2[48] = {14, 17, 11, 24, 1,  5,  3,  28, 15, 6,  21, 10, 23, 19, 12, 4,
                             26, 8,  16, 7,  27, 20, 13, 2,  41, 52, 31, 37, 47, 55, 30, 40,
                             51, 45, 33, 48, 44, 49, 39, 56, 34, 53, 46, 42, 50, 36, 29, 32};
constexpr quint8 kShifts[16] = {1, 1, 2, 2, 2, 2, 2, 2, 1, 2, 2, 2, 2, 2, 2, 1};

constexpr quint32 RotL(quint32 x, int n)
{
    return (x << n) | (x >> (32 - n));
}

constexpr quint32 RotR(quint32 x, int n)
{
    return (x >> n) | (x << (32 - n));
}

// SP[j][x]: S-box j + 1 of the low six bits of x (the first of them the most significant),
// its four bits at their place in the round's output, through P, rotated left by one. The
// two bits above the six are not looked at, so that a whole byte indexes the table.
struct TSpTables
{
    quint32 SP[8][256] {};
};

constexpr TSpTables MakeSpTables()
{
    TSpTables t;
    for (int j = 0; j < 8; ++j) {
        for (int x = 0; x < 256; ++x) {
            const int row = ((x >> 4) & 2) | (x & 1);
            const int column = (x >> 1) & 15;
            const quint32 nibble = quint32(kSBox[j][row * 16 + column]) << (28 - 4 * j);
            quint32 out = 0;
            for (int i = 0; i < 32; ++i)
                if (nibble & (quint32(1) << (32 - kP[i])))
                    out |= quint32(1) << (31 - i);
            t.SP[j][x] = RotL(out, 1);
        }
    }
    return t;
}

constexpr TSpTables kSp = MakeSpTables();

// Which S-box reads which byte: in the half H (rotated left by one), S-boxes 2, 4, 6 and 8
// read bytes 3, 2, 1 and 0 of H; S-boxes 1, 3, 5 and 7 those of H rotated right by four.
inline quint32 RoundFunction(quint32 r, const quint32 *key)
{
    const quint32 odd = RotR(r, 4) ^ key[0];
    const quint32 even = r ^ key[1];
    return kSp.SP[6][odd & 0xFF] ^ kSp.SP[4][(odd >> 8) & 0xFF] ^ kSp.SP[2][(odd >> 16) & 0xFF]
           ^ kSp.SP[0][odd >> 24] ^ kSp.SP[7][even & 0xFF] ^ kSp.SP[5][(even >> 8) & 0xFF]
           ^ kSp.SP[3][(even >> 16) & 0xFF] ^ kSp.SP[1][even >> 24];
}

// N independent blocks under 16 round keys of two words each (in the order they are
// applied), side by side: each round's look-ups of one block do not wait for another's, so
// the processor works on several blocks at once.
template <int N>
void DesBlocks(const quint32 *keys, const quint8 *source, quint8 *dest)
{
    quint32 l[N];
    quint32 r[N];
    for (int k = 0; k < N; ++k) {
        quint32 a = SlicedLoadBigEndian(source + 8 * k);
        quint32 b = SlicedLoadBigEndian(source + 8 * k + 4);
        quint32 t;
        // The initial permutation.
        t = ((a >> 4) ^ b) & 0x0F0F0F0F, b ^= t, a ^= t << 4;
        t = ((a >> 16) ^ b) & 0x0000FFFF, b ^= t, a ^= t << 16;
        t = ((b >> 2) ^ a) & 0x33333333, a ^= t, b ^= t << 2;
        t = ((b >> 8) ^ a) & 0x00FF00FF, a ^= t, b ^= t << 8;
        t = ((a >> 1) ^ b) & 0x55555555, b ^= t, a ^= t << 1;
        l[k] = RotL(a, 1);
        r[k] = RotL(b, 1);
    }
    for (int round = 0; round < 16; round += 2, keys += 4) {
        for (int k = 0; k < N; ++k)
            l[k] ^= RoundFunction(r[k], keys);
        for (int k = 0; k < N; ++k)
            r[k] ^= RoundFunction(l[k], keys + 2);
    }
    for (int k = 0; k < N; ++k) {
        // The halves change places after the last round; then the final permutation.
        quint32 a = RotR(r[k], 1);
        quint32 b = RotR(l[k], 1);
        quint32 t;
        t = ((a >> 1) ^ b) & 0x55555555, b ^= t, a ^= t << 1;
        t = ((b >> 8) ^ a) & 0x00FF00FF, a ^= t, b ^= t << 8;
        t = ((b >> 2) ^ a) & 0x33333333, a ^= t, b ^= t << 2;
        t = ((a >> 16) ^ b) & 0x0000FFFF, b ^= t, a ^= t << 16;
        t = ((a >> 4) ^ b) & 0x0F0F0F0F, b ^= t, a ^= t << 4;
        SlicedStoreBigEndian(a, dest + 8 * k);
        SlicedStoreBigEndian(b, dest + 8 * k + 4);
    }
}

} // namespace

bool SlicedWideAvailable()
{
#if defined(__x86_64__) && defined(__GNUC__)
    return __builtin_cpu_supports("avx2");
#else
    return false;
#endif
}

void SlicedDecipher128(const quint64 *Keys, const quint8 *Source, quint8 *Dest)
{
    using TPlane = quint64 __attribute__((vector_size(16)));
    SlicedDes<TPlane, 2>(Keys, Source, Dest);
}

struct TCipher_1DES::TSchedule
{
    quint32 Encryption[32];
    quint32 Decryption[32];
    // The deciphering round keys a bit a plane: all ones for a bit that is set.
    quint64 SlicedDecryption[16 * 48][kSlicedKeyWords];
};

TCipher_1DES::TCipher_1DES() : TCipher(8, 8) {}

TCipher_1DES::~TCipher_1DES()
{
    DoWipeKey();
}

void TCipher_1DES::DoInitKey(const quint8 *key)
{
    auto bit = [key](int n) { return (key[(n - 1) / 8] >> (7 - (n - 1) % 8)) & 1; };
    // C and D, the two 28-bit halves chosen by PC-1 (the parity bits are not among them).
    quint32 c = 0;
    quint32 d = 0;
    for (int i = 0; i < 28; ++i) {
        c = (c << 1) | quint32(bit(kPC1[i]));
        d = (d << 1) | quint32(bit(kPC1[i + 28]));
    }
    FSchedule = std::make_unique<TSchedule>();
    for (int round = 0; round < 16; ++round) {
        const int n = kShifts[round];
        c = ((c << n) | (c >> (28 - n))) & 0x0FFFFFFF;
        d = ((d << n) | (d >> (28 - n))) & 0x0FFFFFFF;
        const quint64 cd = (quint64(c) << 28) | d;
        // The 48 bits of the round key, six for each S-box.
        quint32 six[8] = {};
        for (int i = 0; i < 48; ++i)
            six[i / 6] = (six[i / 6] << 1) | quint32((cd >> (56 - kPC2[i])) & 1);
        const quint32 odd = (six[0] << 24) | (six[2] << 16) | (six[4] << 8) | six[6];
        const quint32 even = (six[1] << 24) | (six[3] << 16) | (six[5] << 8) | six[7];
        FSchedule->Encryption[2 * round] = odd;
        FSchedule->Encryption[2 * round + 1] = even;
        FSchedule->Decryption[2 * (15 - round)] = odd;
        FSchedule->Decryption[2 * (15 - round) + 1] = even;
        for (int i = 0; i < 48; ++i) {
            const quint64 bit = (six[i / 6] >> (5 - i % 6)) & 1;
            for (quint64 &word : FSchedule->SlicedDecryption[48 * (15 - round) + i])
                word = 0 - bit;
        }
    }
    c = d = 0;
}

void TCipher_1DES::DoWipeKey()
{
    if (!FSchedule)
        return;
    for (quint32 *keys : {FSchedule->Encryption, FSchedule->Decryption}) {
        volatile quint32 *words = keys;
        for (int i = 0; i < 32; ++i)
            words[i] = 0;
    }
    volatile quint64 *planes = FSchedule->SlicedDecryption[0];
    for (int i = 0; i < 16 * 48 * kSlicedKeyWords; ++i)
        planes[i] = 0;
    FSchedule.reset();
}

void TCipher_1DES::DoEncode(const quint8 *source, quint8 *dest)
{
    DesBlocks<1>(FSchedule->Encryption, source, dest);
}

void TCipher_1DES::DoDecode(const quint8 *source, quint8 *dest)
{
    DesBlocks<1>(FSchedule->Decryption, source, dest);
}

void TCipher_1DES::DoDecodeBlocks(const quint8 *source, quint8 *dest, qsizetype count)
{
    static const bool wide = SlicedWideAvailable();
    const quint64 *keys = FSchedule->SlicedDecryption[0];
    if (wide)
        for (; count >= 256; count -= 256, source += 8 * 256, dest += 8 * 256)
            SlicedDecipher256(keys, source, dest);
    for (; count >= 128; count -= 128, source += 8 * 128, dest += 8 * 128)
        SlicedDecipher128(keys, source, dest);
    constexpr int kSide = 4;
    for (; count >= kSide; count -= kSide, source += 8 * kSide, dest += 8 * kSide)
        DesBlocks<kSide>(FSchedule->Decryption, source, dest);
    for (; count > 0; --count, source += 8, dest += 8)
        DesBlocks<1>(FSchedule->Decryption, source, dest);
}

// --- TCipherManager ----------------------------------------------------------------------

namespace {

// The cipher classes that can be chosen by name.
struct TCipherClass
{
    const char *Name;
    std::unique_ptr<TCipher> (*Create)();
};

const TCipherClass kCipherClasses[] = {
    {"TCipher_1DES", []() -> std::unique_ptr<TCipher> { return std::make_unique<TCipher_1DES>(); }},
};

const TCipherClass *FindCipherClass(const QString &className)
{
    for (const TCipherClass &cipherClass : kCipherClasses)
        if (SameText(className, QLatin1String(cipherClass.Name)))
            return &cipherClass;
    return nullptr;
}

} // namespace

TCipherManager::TCipherManager() = default;

TCipherManager::~TCipherManager() = default;

void TCipherManager::SetAlgorithm(const QString &className)
{
    const TCipherClass *cipherClass = FindCipherClass(className);
    if (!cipherClass)
        throw EQsError(QStringLiteral("Cipher class %1 is not registered.").arg(className));
    const QString name = QLatin1String(cipherClass->Name);
    if (name == FAlgorithm)
        return;
    FCipher.reset();
    FAlgorithm = name;
}

void TCipherManager::SetMode(TCipherMode mode)
{
    FMode = mode;
    if (FCipher)
        FCipher->SetMode(mode);
}

TCipher &TCipherManager::Cipher()
{
    if (!FCipher) {
        if (FAlgorithm.isEmpty())
            throw EQsError(QStringLiteral("No cipher class is chosen."));
        FCipher = FindCipherClass(FAlgorithm)->Create();
        FCipher->SetMode(FMode);
    }
    return *FCipher;
}

void TCipherManager::InitKey(const QByteArray &key, const QByteArray *iVector)
{
    Cipher().InitKey(key, iVector);
}
