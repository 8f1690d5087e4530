/*
 * Wraps a cipher manager as a text cipher and holds the program-wide instances. Encoding hands the
 * bytes to the manager's current cipher; decoding either leaves the whole job to CodeString or
 * undoes the Base64 first and deciphers the bytes where they lie. A TCipherTextReader works on its
 * TEnCryption's own cipher object, so other coding calls on that object must wait until the reader
 * is finished.
 */
#include "unEnCryption.h"

namespace {

constexpr QLatin1String kDefaultAlgorithm("TCipher_1DES");

void CreateKeyed(TEnCryption *&cipher, TCipherKeyKind kind)
{
    if (cipher)
        return;
    // Held by a unique_ptr until keyed: if InitKey throws, the object is freed and the global
    // stays null, so a later call can try again.
    auto created = std::make_unique<TEnCryption>();
    created->InitKey(kind);
    cipher = created.release();
}

void Free(TEnCryption *&cipher)
{
    delete cipher;
    // Null again, so that a second Free is harmless and CreateKeyed can make a new cipher, which
    // then takes the key text current at that time.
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
    return QString::fromLatin1(EncodeText(source));
}

QByteArray TEnCryption::EncodeText(const QByteArray &source)
{
    if (source.isEmpty())
        return {};
    return FManager->Cipher().CodeString(source, paEncode);
}

bool TEnCryption::EncodeTextInPieces(const QByteArray &source, const std::function<bool(QByteArrayView)> &sink)
{
    return FManager->Cipher().EncodeInPieces(source, sink);
}

qsizetype TEnCryption::TextSize(qsizetype sourceSize)
{
    return StringFormat(fmtDEFAULT).StrSize(sourceSize);
}

QByteArray TEnCryption::DecodeString(const QString &source)
{
    if (source.isEmpty())
        return {};
    // Any character beyond ASCII becomes a byte that the Base64 check refuses.
    return FManager->Cipher().CodeString(source.toLatin1(), paDecode);
}

QByteArray TEnCryption::DecodeText(QByteArrayView text)
{
    if (text.isEmpty())
        return {};
    QByteArray bytes = Mime64Decode(text);
    DecipherInPlace(bytes.data(), bytes.size());
    return bytes;
}

QByteArrayView TEnCryption::DecodeTextInPlace(char *text, qsizetype size)
{
    if (size <= 0)
        return {};
    // Base64 turns four characters into at most three bytes, so the result fits over its own text:
    // 8 characters give up to 6 bytes. The view points into the caller's buffer and lives no
    // longer than it.
    const qsizetype bytes = Mime64DecodeInPlace(text, size);
    DecipherInPlace(text, bytes);
    return QByteArrayView(text, bytes);
}

void TEnCryption::DecipherInPlace(char *bytes, qsizetype size)
{
    // As every coding call: a keyed cipher, starting from its initial vector.
    TCipher &cipher = FManager->Cipher();
    cipher.DecodeBuffer(nullptr, nullptr, 0);
    cipher.Done();
    cipher.DecodeBuffer(bytes, bytes, size);
    cipher.Done();
}

TCipherTextReader::TCipherTextReader(TEnCryption &Cipher, QByteArrayView Text)
    : FCipher(Cipher.Manager().Cipher()), FText(Text)
{
    // As every coding call: a keyed cipher, starting from its initial vector.
    if (!Text.isEmpty()) {
        FCipher.DecodeBuffer(nullptr, nullptr, 0);
        FCipher.Done();
    }
}

TCipherTextReader::~TCipherTextReader()
{
    // A reader made on an empty text, or abandoned halfway, also ends here; Done is called only
    // while the cipher is initialized.
    if (FCipher.Initialized())
        FCipher.Done();
}

qsizetype TCipherTextReader::Read(char *Out, qsizetype Max)
{
    // With DES blocks of 8 bytes, a Max of 4096 ends on a block boundary, while 4100 would split a
    // block between two calls.
    Q_ASSERT(Max % FCipher.BlockSize() == 0);
    const qsizetype size = FText.Read(Out, Max);
    // Every piece but the last is a whole number of blocks, so the pieces chain as the
    // whole text would.
    if (size > 0)
        FCipher.DecodeBuffer(Out, Out, size);
    return size;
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
