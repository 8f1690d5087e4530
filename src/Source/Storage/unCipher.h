#pragma once

#include "unHash.h"
#include "unObject.h"
#include "unStringFormat.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

// Chaining modes of the block ciphers. Only cmCTS is used by the program's files; the
// other values are kept so that the numbering stays as stored settings know it.
enum TCipherMode { cmCTS, cmCBC, cmCFB, cmOFB, cmECB, cmCTSMAC, cmCBCMAC, cmCFBMAC };

enum TPAction { paEncode, paDecode };

// What every coder shares: the string operation over its buffer operation.
class TProtection : public TObject
{
    Q_GADGET
    QS_GADGET_META
public:
    // Encode: the text form of the coded bytes. Decode: Source is a text form, the result
    // the decoded bytes. An empty source gives an empty result without touching the coder.
    // Every call starts from the coder's initial state, so calls are independent.
    QByteArray CodeString(const QByteArray &source, TPAction action, int format = fmtDEFAULT);
    // CodeString(source, paEncode) with the text handed to Sink in pieces of a few
    // kilobytes, in order, instead of being held whole. Stops at the first piece Sink
    // answers false for, and answers whether Sink took every piece.
    bool EncodeInPieces(const QByteArray &source, const std::function<bool(QByteArrayView)> &sink,
                        int format = fmtDEFAULT);

protected:
    virtual void CodeInit(TPAction action) = 0;
    virtual void CodeBuffer(char *buffer, qsizetype size, TPAction action) = 0;
    virtual void CodeDone(TPAction action) = 0;
};

// A block cipher with its work areas (initial vector, feedback, one scratch block) and
// the hash through which key texts become keys.
class TCipher : public TProtection
{
    Q_GADGET
    QS_GADGET_META
public:
    ~TCipher() override;
    TCipher(const TCipher &) = delete;
    TCipher &operator=(const TCipher &) = delete;

    int BlockSize() const { return FBlockSize; }
    int KeySize() const { return FKeySize; }
    TCipherMode Mode() const { return FMode; }
    void SetMode(TCipherMode mode) { FMode = mode; }
    bool Initialized() const { return FInitialized; }

    // Keys the cipher with the RIPEMD-256 digest of the key text, cut to the key size.
    // Without iVector the initial vector is eight 0xFF bytes enciphered under the new key.
    void InitKey(const QByteArray &key, const QByteArray *iVector = nullptr);
    // Keys the cipher with raw key bytes; more than KeySize() bytes are cut.
    void Init(const void *key, int size, const QByteArray *iVector = nullptr);

    // Source and dest may be the same area; the output has the length of the input.
    void EncodeBuffer(const void *source, void *dest, qsizetype size);
    void DecodeBuffer(const void *source, void *dest, qsizetype size);
    // Puts the feedback back to the initial vector.
    void Done();

    THash_MD4 &Hash();

protected:
    TCipher(int blockSize, int keySize);

    // Builds the key schedules from KeySize() bytes.
    virtual void DoInitKey(const quint8 *key) = 0;
    // Drops the key schedules; the cipher cannot code until keyed again.
    virtual void DoWipeKey() = 0;
    virtual void DoEncode(const quint8 *source, quint8 *dest) = 0;
    virtual void DoDecode(const quint8 *source, quint8 *dest) = 0;
    // Count blocks one after another, each on its own (source and dest do not overlap).
    virtual void DoDecodeBlocks(const quint8 *source, quint8 *dest, qsizetype count);

    void CodeInit(TPAction action) override;
    void CodeBuffer(char *buffer, qsizetype size, TPAction action) override;
    void CodeDone(TPAction action) override;

private:
    void Protect();
    void InitEnd(const QByteArray *iVector);
    void CodeLastPart(const quint8 *in, quint8 *out, qsizetype size);
    void CheckInitialized() const;
    void CheckMode() const;

    int FBlockSize;
    int FKeySize;
    TCipherMode FMode = cmCTS;
    bool FInitialized = false;
    std::vector<quint8> FVector;
    std::vector<quint8> FFeedback;
    std::vector<quint8> FBuffer;
    std::unique_ptr<THash_MD4> FHash;
};

// DES as FIPS 46-3 defines it: 8-byte blocks and keys, the key's parity bits ignored.
class TCipher_1DES : public TCipher
{
    Q_GADGET
    QS_GADGET_META
public:
    TCipher_1DES();
    ~TCipher_1DES() override;

protected:
    void DoInitKey(const quint8 *key) override;
    void DoWipeKey() override;
    void DoEncode(const quint8 *source, quint8 *dest) override;
    void DoDecode(const quint8 *source, quint8 *dest) override;
    void DoDecodeBlocks(const quint8 *source, quint8 *dest, qsizetype count) override;

private:
    struct TSchedule;
    std::unique_ptr<TSchedule> FSchedule;
};

// A cipher chosen by its class name, created on first use.
class TCipherManager : public TObject
{
    Q_GADGET
    QS_GADGET_META
public:
    TCipherManager();
    ~TCipherManager() override;
    TCipherManager(const TCipherManager &) = delete;
    TCipherManager &operator=(const TCipherManager &) = delete;

    // The cipher's class name, empty until one is chosen.
    const QString &Algorithm() const { return FAlgorithm; }
    // Choosing another class than the current one drops the current cipher, so the next
    // use creates a new, unkeyed one. A name no cipher class has raises EQsError.
    void SetAlgorithm(const QString &className);
    TCipherMode Mode() const { return FMode; }
    void SetMode(TCipherMode mode);

    TCipher &Cipher();
    void InitKey(const QByteArray &key, const QByteArray *iVector = nullptr);

private:
    QString FAlgorithm;
    TCipherMode FMode = cmCTS;
    std::unique_ptr<TCipher> FCipher;
};
