#pragma once

#include "unObject.h"

#include <QByteArray>

#include <memory>

// Base of the MD4 family of hashes (64-byte blocks, the 0x80 / zero bytes / 64-bit
// little-endian bit count padding). The ciphers derive their keys through it.
class THash_MD4 : public TObject
{
    Q_GADGET
    QS_GADGET_META
public:
    ~THash_MD4() override;

    // Starts a new message; whatever was fed before is forgotten.
    virtual void Init() = 0;
    virtual void Calc(const void *data, qsizetype size) = 0;
    // Finishes the message; the digest is then in DigestKey().
    virtual void Done() = 0;
    virtual int DigestKeySize() const = 0;

    // The digest of the last finished message. Writable, because the cipher overwrites it
    // in place once the key is built, so the plain digest does not stay in memory.
    QByteArray &DigestKey() { return FDigest; }

protected:
    QByteArray FDigest;
};

// RIPEMD-256 as published by its authors: 32-byte digest of eight little-endian words.
class THash_RipeMD256 : public THash_MD4
{
    Q_GADGET
    QS_GADGET_META
public:
    THash_RipeMD256();
    ~THash_RipeMD256() override;
    THash_RipeMD256(const THash_RipeMD256 &) = delete;
    THash_RipeMD256 &operator=(const THash_RipeMD256 &) = delete;

    void Init() override;
    void Calc(const void *data, qsizetype size) override;
    void Done() override;
    int DigestKeySize() const override { return 32; }

private:
    struct TState;
    std::unique_ptr<TState> FState;
};
