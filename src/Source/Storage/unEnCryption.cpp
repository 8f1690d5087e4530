#include "unEnCryption.h"

namespace {

constexpr QLatin1String kDefaultAlgorithm("TCipher_1DES");

void CreateKeyed(TEnCryption *&cipher, TCipherKeyKind kind)
{
    if (cipher)
        return;
    auto created = std::make_unique<TEnCryption>();
    created->InitKey(kind);
    cipher = created.release();
}

void Free(TEnCryption *&cipher)
{
    delete cipher;
    cipher = nullptr;
}

} // namespace

TEnCryption *GlobalEnCryption = nullptr;
TEnCryption *DisplayTextCipher = nullptr;
TEnCryption *TenderListCipher = nullptr;

TEnCryption::TEnCryption() : FManager(std::make_unique<TCipherManager>())
{
    FManager->SetAlgorithm(kDefaultAlgorithm);
}

TEnCryption::~TEnCryption() = default;

void TEnCryption::InitKey(const QByteArray &key, const QString &algorithmName)
{
    FManager->SetAlgorithm(algorithmName);
    FManager->InitKey(key);
}

void TEnCryption::InitKey(TCipherKeyKind kind)
{
    QByteArray key = CipherKeyText(kind);
    InitKey(key, kDefaultAlgorithm);
    key.fill('\0');
}

QString TEnCryption::EncodeString(const QByteArray &source)
{
    if (source.isEmpty())
        return {};
    return QString::fromLatin1(FManager->Cipher().CodeString(source, paEncode));
}

QByteArray TEnCryption::DecodeString(const QString &source)
{
    if (source.isEmpty())
        return {};
    // Any character beyond ASCII becomes a byte that the Base64 check refuses.
    return FManager->Cipher().CodeString(source.toLatin1(), paDecode);
}

void CreateGlobalEnCryption()
{
    CreateKeyed(GlobalEnCryption, TCipherKeyKind::ckExchangeFile);
}

void CreateTextCiphers()
{
    CreateKeyed(DisplayTextCipher, TCipherKeyKind::ckDisplayText);
    CreateKeyed(TenderListCipher, TCipherKeyKind::ckTenderList);
}

void FreeTextCiphers()
{
    Free(TenderListCipher);
    Free(DisplayTextCipher);
}

void FreeGlobalEnCryption()
{
    Free(GlobalEnCryption);
}
