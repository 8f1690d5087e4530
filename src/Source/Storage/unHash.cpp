/*
 * Feeds messages to Crypto++'s RIPEMD256 through Init, Calc and Done, in that order, and leaves
 * the digest in the buffer that DigestKey() hands out.
 */
#include "unHash.h"

#include <cryptopp/ripemd.h>

THash_MD4::~THash_MD4()
{
    FDigest.fill('\0');
}

struct THash_RipeMD256::TState
{
    CryptoPP::RIPEMD256 Primitive;
};

THash_RipeMD256::THash_RipeMD256() : FState(std::make_unique<TState>()) {}

THash_RipeMD256::~THash_RipeMD256() = default;

void THash_RipeMD256::Init()
{
    FState->Primitive.Restart();
    FDigest.fill('\0');
}

void THash_RipeMD256::Calc(const void *data, qsizetype size)
{
    if (size > 0)
        FState->Primitive.Update(static_cast<const CryptoPP::byte *>(data), static_cast<size_t>(size));
}

void THash_RipeMD256::Done()
{
    // Sized first, because Final writes its 32 bytes straight into the buffer.
    FDigest.resize(DigestKeySize());
    FState->Primitive.Final(reinterpret_cast<CryptoPP::byte *>(FDigest.data()));
}
