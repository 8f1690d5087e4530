/*
 * Turns passwords into salted digests and checks typed passwords against stored text. Making and
 * checking share DeriveHash, and ParseDigest alone decides whether a stored text counts as a
 * digest or as a plain password. CheckPassword derives again with the salt and iteration count
 * read from the digest itself, so digests made with another accepted count still match.
 */
#include "unQsPasswordDigest.h"

#include <QByteArray>
#include <QStringList>

#include <crypto++/misc.h>
#include <crypto++/osrng.h>
#include <crypto++/pwdbased.h>
#include <crypto++/sha.h>

namespace {

constexpr QStringView DigestPrefix = u"pbkdf2-sha256";
constexpr int SaltSize = 16;
// ParseDigest demands exactly this hash length, so changing it makes stored digests read as plain
// passwords.
constexpr int HashSize = 32;
constexpr int MinSaltSize = 8;
constexpr int MaxSaltSize = 64;
// A digest of a damaged file must not make a check run for hours.
constexpr int MinIterations = 1000;
// QsPasswordIterations (120000) must stay between these bounds, or ParseDigest would refuse the
// digests made here.
constexpr int MaxIterations = 10000000;

const CryptoPP::byte *Bytes(const QByteArray &data)
{
    return reinterpret_cast<const CryptoPP::byte *>(data.constData());
}

// The plain password's bytes do not stay in memory after use.
struct TSecretBytes
{
    explicit TSecretBytes(const QString &text) : Data(text.toUtf8()) {}
    ~TSecretBytes() { CryptoPP::SecureWipeBuffer(reinterpret_cast<CryptoPP::byte *>(Data.data()), size_t(Data.size())); }
    // A copy would share the byte buffer, and the non-const data() in the destructor would then
    // detach and wipe a duplicate instead of the bytes in use.
    TSecretBytes(const TSecretBytes &) = delete;
    TSecretBytes &operator=(const TSecretBytes &) = delete;
    QByteArray Data;
};

QByteArray DeriveHash(const QString &Password, const QByteArray &Salt, int Iterations)
{
    const TSecretBytes secret(Password);
    QByteArray hash(HashSize, '\0');
    CryptoPP::PKCS5_PBKDF2_HMAC<CryptoPP::SHA256> kdf;
    // The 0 is the purpose byte of the library's interface, which PBKDF2 does not use.
    kdf.DeriveKey(reinterpret_cast<CryptoPP::byte *>(hash.data()), size_t(hash.size()), 0, Bytes(secret.Data),
                  size_t(secret.Data.size()), Bytes(Salt), size_t(Salt.size()), unsigned(Iterations));
    return hash;
}

// Canonical Base64 only: the text must be what encoding its bytes gives back.
bool DecodeBase64(const QString &Text, QByteArray &Bytes)
{
    const QByteArray latin = Text.toLatin1();
    auto decoded = QByteArray::fromBase64Encoding(latin, QByteArray::AbortOnBase64DecodingErrors);
    // Encoding back refuses "QQ" without padding, since its byte encodes as "QQ==". Empty text
    // passes here and is stopped by the size checks in ParseDigest.
    if (!decoded || decoded.decoded.toBase64() != latin)
        return false;
    Bytes = decoded.decoded;
    return true;
}

struct TDigestParts
{
    int Iterations = 0;
    QByteArray Salt;
    QByteArray Hash;
};

bool ParseDigest(const QString &Stored, TDigestParts &Parts)
{
    // The Base64 alphabet has no "$", so a well-formed digest splits into exactly four fields.
    const QStringList fields = Stored.split(u'$');
    if (fields.size() != 4 || fields.at(0) != DigestPrefix)
        return false;
    // Digits only: no sign, blank or leading zero.
    const QString &count = fields.at(1);
    if (count.isEmpty() || count.at(0) == u'0')
        return false;
    for (QChar c : count)
        if (c < u'0' || c > u'9')
            return false;
    bool ok = false;
    // A digit string too long for an int clears ok and is refused.
    const int iterations = count.toInt(&ok);
    if (!ok || iterations < MinIterations || iterations > MaxIterations)
        return false;
    QByteArray salt, hash;
    if (!DecodeBase64(fields.at(2), salt) || !DecodeBase64(fields.at(3), hash))
        return false;
    if (salt.size() < MinSaltSize || salt.size() > MaxSaltSize || hash.size() != HashSize)
        return false;
    // Filled only after every check has passed; a refused text leaves Parts untouched.
    Parts.Iterations = iterations;
    Parts.Salt = salt;
    Parts.Hash = hash;
    return true;
}

bool SameBytes(const QByteArray &A, const QByteArray &B)
{
    // VerifyBufsEqual takes one length for both buffers, so unequal sizes must be answered first.
    if (A.size() != B.size())
        return false;
    return CryptoPP::VerifyBufsEqual(Bytes(A), Bytes(B), size_t(A.size()));
}

} // namespace

QString MakePasswordDigest(const QString &Password)
{
    if (Password.isEmpty())
        return QString();
    // Each call draws a new salt, so the same password gives a different digest every time;
    // compare through CheckPassword, never digest with digest.
    QByteArray salt(SaltSize, '\0');
    CryptoPP::AutoSeededRandomPool random;
    random.GenerateBlock(reinterpret_cast<CryptoPP::byte *>(salt.data()), size_t(salt.size()));
    const QByteArray hash = DeriveHash(Password, salt, QsPasswordIterations);
    return DigestPrefix.toString() + u'$' + QString::number(QsPasswordIterations) + u'$'
           + QString::fromLatin1(salt.toBase64()) + u'$' + QString::fromLatin1(hash.toBase64());
}

bool IsPasswordDigest(const QString &Stored)
{
    TDigestParts parts;
    return ParseDigest(Stored, parts);
}

QString PasswordToStoredForm(const QString &Value)
{
    // Makes repeated calls harmless: a digest hashed again would no longer match its password.
    if (Value.isEmpty() || IsPasswordDigest(Value))
        return Value;
    return MakePasswordDigest(Value);
}

bool CheckPassword(const QString &Password, const QString &Stored)
{
    if (Stored.isEmpty())
        return Password.isEmpty();
    TDigestParts parts;
    if (ParseDigest(Stored, parts))
        return SameBytes(DeriveHash(Password, parts.Salt, parts.Iterations), parts.Hash);
    const TSecretBytes given(Password);
    const TSecretBytes plain(Stored);
    return SameBytes(given.Data, plain.Data);
}
