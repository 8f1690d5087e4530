#include "unCipher.h"

#include "unQsError.h"
#include "unTextUtils.h"

#include <cryptopp/des.h>

#include <algorithm>
#include <cstring>

namespace {

// The string operation codes in pieces of this size; every piece but the last is a whole
// number of blocks, so the pieces chain exactly as one buffer would.
constexpr qsizetype kCodePiece = 4096;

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
    QByteArray data = action == paDecode ? textForm.StrTo(source) : source;

    CodeInit(action);
    char *piece = data.data();
    for (qsizetype left = data.size(); left > 0;) {
        const qsizetype size = qMin(left, kCodePiece);
        CodeBuffer(piece, size, action);
        piece += size;
        left -= size;
    }
    CodeDone(action);

    return action == paEncode ? textForm.ToStr(data) : data;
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
        quint64 feedback = 0;
        std::memcpy(&feedback, FFeedback.data(), 8);
        for (; size >= 8; size -= 8, in += 8, out += 8) {
            quint64 cipherWord = 0;
            quint64 plainWord = 0;
            std::memcpy(&cipherWord, in, 8);
            DoDecode(in, plain.data());
            std::memcpy(&plainWord, plain.data(), 8);
            plainWord ^= feedback;
            feedback ^= cipherWord;
            std::memcpy(out, &plainWord, 8);
        }
        std::memcpy(FFeedback.data(), &feedback, 8);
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

struct TCipher_1DES::TSchedule
{
    CryptoPP::DES::Encryption Encryption;
    CryptoPP::DES::Decryption Decryption;
};

TCipher_1DES::TCipher_1DES() : TCipher(CryptoPP::DES::BLOCKSIZE, CryptoPP::DES::DEFAULT_KEYLENGTH) {}

TCipher_1DES::~TCipher_1DES() = default;

void TCipher_1DES::DoInitKey(const quint8 *key)
{
    FSchedule = std::make_unique<TSchedule>();
    FSchedule->Encryption.SetKey(key, CryptoPP::DES::DEFAULT_KEYLENGTH);
    FSchedule->Decryption.SetKey(key, CryptoPP::DES::DEFAULT_KEYLENGTH);
}

void TCipher_1DES::DoWipeKey()
{
    // The primitive's key schedules wipe themselves when freed.
    FSchedule.reset();
}

void TCipher_1DES::DoEncode(const quint8 *source, quint8 *dest)
{
    FSchedule->Encryption.ProcessBlock(source, dest);
}

void TCipher_1DES::DoDecode(const quint8 *source, quint8 *dest)
{
    FSchedule->Decryption.ProcessBlock(source, dest);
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
