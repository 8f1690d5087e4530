/*
 * Exercises a DES text cipher from its primitives up to the program's shared instances, checking
 * each layer against fixed vectors, another library or a plain rebuild of the same rule. A key
 * text is digested with RIPEMD-256, the first 8 digest bytes key DES, the payload is chained block
 * by block, and the result is written as Base64; decoding walks the same path backwards. The
 * helpers at the top supply keyed ciphers, test bytes and error texts to the tests below. Chaining
 * state lives in the cipher object, so the raw DES tests call Done between messages, while the
 * string calls are expected to start afresh by themselves. The last tests work on process-wide key
 * texts and cipher pointers, which their fixture puts back after each test.
 */
#include "unCipher.h"
#include "unCipherKeys.h"
#include "unEnCryption.h"
#include "unGbkCodec.h"
#include "unHash.h"
#include "unQsError.h"
#include "unStringFormat.h"

#include <QCryptographicHash>
#include <QSettings>
#include <QTemporaryDir>

#include <cryptopp/des.h>
#include <cryptopp/ripemd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

namespace {

QByteArray Hex(const char *hex)
{
    return QByteArray::fromHex(hex);
}

// Feeds the message to the hash in slices of at most `piece` bytes. `piece` must be at least 1,
// because a zero step would never advance the loop. An empty message makes no Calc call at all, so
// its digest comes from Init and Done alone.
QByteArray RipeMD256(const QByteArray &message, qsizetype piece)
{
    THash_RipeMD256 hash;
    hash.Init();
    for (qsizetype at = 0; at < message.size(); at += piece)
        hash.Calc(message.constData() + at, qMin(piece, message.size() - at));
    hash.Done();
    return hash.DigestKey();
}

// Turns a thrown EQsError into its message so that a test can compare the exact wording. An action
// that doesn't throw gives "(no error)", which then shows up in the failed comparison. Exceptions
// of other types are not caught here and fail the test.
QString ErrorOf(const std::function<void()> &action)
{
    try {
        action();
    } catch (const EQsError &e) {
        return e.Message();
    }
    return QStringLiteral("(no error)");
}

// Takes a key text of any length, including none, and not a raw DES key: the text is digested
// first, so an empty one still gives a usable key. The caller owns the cipher.
std::unique_ptr<TEnCryption> Keyed(const QByteArray &key)
{
    auto cipher = std::make_unique<TEnCryption>();
    cipher->InitKey(key, QStringLiteral("TCipher_1DES"));
    return cipher;
}

// Bytes 0, 1, 2, ... of the given length, wrapping at 256.
QByteArray Counting(qsizetype length)
{
    QByteArray bytes(length, '\0');
    for (qsizetype i = 0; i < length; ++i)
        bytes[i] = char(i & 0xFF);
    return bytes;
}

// Compared in full with thrown messages, so a change of wording in the cipher classes has to be
// repeated here.
const QString kNotKeyed = QStringLiteral("TCipher_1DES is not initialized call Init() or InitKey() before.");
const QString kNotBase64 = QStringLiteral("Input is not an valid MIME Base 64 Format.");

} // namespace

// --- the primitives ------------------------------------------------------------------------

TEST(RipeMD256, PublishedVectors)
{
    struct Row
    {
        const char *name;
        QByteArray message;
        const char *digest;
    };
    // The lengths matter for the padding. 56 and 62 bytes leave no room in a 64-byte block for the
    // end marker and the 8-byte length, so a second block is needed; a million bytes are exactly
    // 15625 blocks, so the padding fills one of its own.
    const Row rows[] = {
        {"empty", "", "02ba4c4e5f8ecd1877fc52d64d30e37a2d9774fb1e5d026380ae0168e3c5522d"},
        {"a", "a", "f9333e45d857f5d90a91bab70a1eba0cfb1be4b0783c9acfcd883a9134692925"},
        {"abc", "abc", "afbd6e228b9d8cbbcef5ca2d03e6dba10ac0bc7dcbe4680e1e42d2e975459b65"},
        {"message digest", "message digest", "87e971759a1ce47a514d5c914c392c9018c7c46bc14465554afcdf54a5070c0e"},
        {"alphabet", "abcdefghijklmnopqrstuvwxyz",
         "649d3034751ea216776bf9a18acc81bc7896118a5197968782dd1fd97d8d5133"},
        {"56 letters", "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "3843045583aac6c8c8d9128573e7a9809afb2a0f34ccc36ea9e72f16f6368e3f"},
        {"62 letters", "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
         "5740a408ac16b720b84424ae931cbb1fe363d1d0bf4017f1a89f7ea6de77a0b8"},
        {"million a", QByteArray(1000000, 'a'), "ac953744e10e31514c150d4d8d7b677342e33399788296e43ae4850ce4f97978"},
    };
    // The whole-message call uses its size as the piece, raised to 1 for the empty row to keep the
    // step positive.
    for (const Row &row : rows) {
        // Whole, and fed in pieces that straddle the 64-byte blocks.
        EXPECT_EQ(RipeMD256(row.message, qMax<qsizetype>(1, row.message.size())).toHex(), QByteArray(row.digest))
            << row.name;
        // Nine pieces of 7 bytes make 63, so the tenth gives one byte to the first block and six
        // to the second. That checks the carry-over of buffered bytes between Calc calls.
        EXPECT_EQ(RipeMD256(row.message, 7).toHex(), QByteArray(row.digest)) << row.name << " in pieces";
    }
}

TEST(RipeMD256, InitStartsAFreshMessage)
{
    THash_RipeMD256 hash;
    hash.Init();
    hash.Calc("xyz", 3);
    hash.Done();
    // The second Init has to drop the state, the buffered bytes and the length counted for "xyz";
    // anything left over would change the digest of "abc".
    hash.Init();
    hash.Calc("abc", 3);
    hash.Done();
    EXPECT_EQ(hash.DigestKey().toHex(), QByteArray("afbd6e228b9d8cbbcef5ca2d03e6dba10ac0bc7dcbe4680e1e42d2e975459b65"));
}

// With a zero initial vector the first whole block of mode cmCTS is E(P) itself, which
// puts the published DES vectors through the cipher class.
TEST(Des, PublishedVectorsThroughTheCipherClass)
{
    struct Row
    {
        const char *name;
        const char *key;
        const char *plain;
        const char *cipher;
    };
    // The second row is the first with the lowest bit of each key byte cleared, for example 0x23
    // to 0x22. DES ignores those parity bits, so both rows must give the same cipher block.
    const Row rows[] = {
        {"FIPS 81 example", "0123456789abcdef", "4e6f772069732074", "3fa40e8a984d4815"},
        {"parity bits cleared", "0022446688aaccee", "4e6f772069732074", "3fa40e8a984d4815"},
        {"textbook example", "133457799bbcdff1", "0123456789abcdef", "85e813540f0ab405"},
        {"zero key and block", "0000000000000000", "0000000000000000", "8ca64de9c1b123a7"},
        {"NBS key test", "10316e028c8f3b4a", "0000000000000000", "82dcbafbdeab6602"},
    };
    const QByteArray zeroVector(8, '\0');
    for (const Row &row : rows) {
        const QByteArray key = Hex(row.key);
        TCipher_1DES des;
        des.Init(key.constData(), key.size(), &zeroVector);
        QByteArray block = Hex(row.plain);
        des.EncodeBuffer(block.constData(), block.data(), block.size());
        EXPECT_EQ(block.toHex(), QByteArray(row.cipher)) << row.name;

        // Done puts the feedback back to the initial vector. After one block the feedback is 0 xor
        // C = C, so deciphering without this call would give P xor C instead of P.
        des.Done();
        des.DecodeBuffer(block.constData(), block.data(), block.size());
        EXPECT_EQ(block.toHex(), QByteArray(row.plain)) << row.name;
    }
}

// The cipher class against a separate DES library, block by block in both directions,
// over keys and blocks that reach every S-box entry many times, and the whole chaining over
// a payload of many blocks and a last part.
TEST(Des, SameBlocksAsASeparateLibrary)
{
    // A fixed seed makes each run use the same keys and blocks, so a failure can be repeated. The
    // state must not be zero, because the shifts and xors below would then yield zeros forever.
    quint64 state = 0x9E3779B97F4A7C15ull;
    const auto next = [&state] {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return state;
    };
    const auto bytes = [&](int n) {
        QByteArray b(n, '\0');
        for (int i = 0; i < n; ++i)
            b[i] = char(next() >> 56);
        return b;
    };
    const QByteArray zeroVector(8, '\0');
    for (int k = 0; k < 64; ++k) {
        const QByteArray key = bytes(8);
        CryptoPP::DES::Encryption encryption(reinterpret_cast<const CryptoPP::byte *>(key.constData()), 8);
        CryptoPP::DES::Decryption decryption(reinterpret_cast<const CryptoPP::byte *>(key.constData()), 8);
        TCipher_1DES des;
        des.Init(key.constData(), key.size(), &zeroVector);
        // The schedule set up by Init is used for 64 blocks in both directions; only the feedback
        // is reset in between, by Done.
        for (int b = 0; b < 64; ++b) {
            const QByteArray block = bytes(8);
            QByteArray expected(8, '\0');
            encryption.ProcessBlock(reinterpret_cast<const CryptoPP::byte *>(block.constData()),
                                    reinterpret_cast<CryptoPP::byte *>(expected.data()));
            // With a zero feedback the first whole block is E(P), and D(C) on the way back.
            QByteArray coded = block;
            des.Done();
            des.EncodeBuffer(coded.constData(), coded.data(), 8);
            ASSERT_EQ(coded.toHex(), expected.toHex()) << "key " << key.toHex().constData();
            // The random block itself is deciphered here, not the result of the enciphering above.
            // Any 8 bytes are a valid cipher block, so the two directions are checked
            // independently and an error in one can't cancel an error in the other.
            decryption.ProcessBlock(reinterpret_cast<const CryptoPP::byte *>(block.constData()),
                                    reinterpret_cast<CryptoPP::byte *>(expected.data()));
            coded = block;
            des.Done();
            des.DecodeBuffer(coded.constData(), coded.data(), 8);
            ASSERT_EQ(coded.toHex(), expected.toHex()) << "key " << key.toHex().constData();
        }
    }

    // The chaining of a payload: C = E(P xor F), F = F xor C; a last part xored with E(F).
    const QByteArray key = Hex("3b3898371520f75e");
    CryptoPP::DES::Encryption encryption(reinterpret_cast<const CryptoPP::byte *>(key.constData()), 8);
    TCipher_1DES des;
    // Without a third argument the initial vector is the enciphered block of eight 0xFF bytes
    // under the same key, which the lines below compute with the other library.
    des.Init(key.constData(), key.size());
    quint8 feedback[8];
    const quint8 ones[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    encryption.ProcessBlock(ones, feedback);
    // Keeps the starting value, since `feedback` changes with each block and has to be restored
    // for each payload size.
    quint8 vector[8];
    encryption.ProcessBlock(ones, vector);
    // Deciphering takes the blocks in groups, several side by side: lengths that end a
    // group, and the side-by-side blocks, at every place.
    for (const int size : {8 * 1000 + 5, 8 * 67 + 3, 8 * 3, 8 * 129, 8 * 64, 6}) {
        std::memcpy(feedback, vector, 8);
        const QByteArray payload = bytes(size);
        QByteArray expected = payload;
        auto *e = reinterpret_cast<quint8 *>(expected.data());
        qsizetype at = 0;
        // Leaves `at` at the start of the last part. For 8005 bytes that is 8000, with 5 bytes
        // remaining; for 6 bytes the body never runs and the feedback is still the initial vector.
        for (; at + 8 <= expected.size(); at += 8) {
            quint8 in[8];
            for (int i = 0; i < 8; ++i)
                in[i] = e[at + i] ^ feedback[i];
            encryption.ProcessBlock(in, e + at);
            // The cipher block is xored into the old feedback and doesn't replace it as in plain
            // CBC, so each block depends on the running xor of all earlier cipher blocks and the
            // vector.
            for (int i = 0; i < 8; ++i)
                feedback[i] ^= e[at + i];
        }
        // Only as many bytes of E(F) are used as the last part has, so the output is as long as
        // the input and needs no padding. When the size is a multiple of 8 the loop below does
        // nothing.
        quint8 last[8];
        encryption.ProcessBlock(feedback, last);
        for (int i = 0; at + i < expected.size(); ++i)
            e[at + i] ^= last[i];
        QByteArray coded = payload;
        des.Done();
        des.EncodeBuffer(coded.constData(), coded.data(), coded.size());
        EXPECT_EQ(coded, expected) << size;
        des.Done();
        // Deciphers into a separate buffer first, because the in-place run below destroys `coded`.
        // In place, each cipher block is still needed for the feedback after its bytes are
        // overwritten, so the two runs can fail separately.
        QByteArray decoded(size, '\0');
        des.DecodeBuffer(coded.constData(), decoded.data(), coded.size());
        EXPECT_EQ(decoded, payload) << size;
        des.Done();
        des.DecodeBuffer(coded.constData(), coded.data(), coded.size());
        EXPECT_EQ(coded, payload) << size << " in place";
    }
}

TEST(Des, KeyBytesBeyondTheKeySizeAreCut)
{
    const QByteArray key = Hex("0123456789abcdef");
    // The digest of a key text has 32 bytes while DES takes 8, so the surplus must be cut rather
    // than refused or mixed in.
    const QByteArray longKey = key + Hex("ffeeddccbbaa9988");
    TCipher_1DES shortDes;
    TCipher_1DES longDes;
    shortDes.Init(key.constData(), key.size());
    longDes.Init(longKey.constData(), longKey.size());
    // Twenty bytes are two whole blocks and a last part of four, so both branches of the chaining
    // are compared.
    QByteArray a = Counting(20);
    QByteArray b = a;
    shortDes.EncodeBuffer(a.constData(), a.data(), a.size());
    longDes.EncodeBuffer(b.constData(), b.data(), b.size());
    EXPECT_EQ(a, b);
}

// --- the chaining -----------------------------------------------------------------------------

// Expected texts from a separate implementation of the chaining over another DES library,
// keyed with the published digests of "" and "abc".
TEST(EnCryption, KnownCipherTexts)
{
    struct Row
    {
        const char *name;
        QByteArray key;
        QByteArray plain;
        const char *text;
    };
    // Cipher bytes are as many as plain bytes, so the text length follows from the input: 1 byte
    // gives 4 letters, 8 bytes give 12, and the 43-byte sentence gives 60. The Chinese rows are
    // converted to GBK first because the cipher works on bytes, and another encoding would give
    // another text.
    const Row rows[] = {
        {"one byte", "", "A", "cg=="},
        {"short last part only", "", "1234567", "An5IofPKaA=="},
        {"one whole block", "", "12345678", "8FwQMvTxZp4="},
        {"blocks and a last part", "", "The quick brown fox jumps over the lazy dog",
         "8xnjbJc7lGDbNzzlzK7J81MkpJpCPKIcfZXgRr0t8mWFPMrVvCH2gFQ5xA=="},
        {"GBK text", "", ToGbk(QStringLiteral("工程量计算书")), "sAk5ywxjiQuMSikl"},
        {"abc: one byte", "abc", "A", "Hw=="},
        {"abc: short last part only", "abc", "1234567", "b/jlAs1fyg=="},
        {"abc: one whole block", "abc", "12345678", "kWTXggKYKQk="},
        {"abc: blocks and a last part", "abc", "The quick brown fox jumps over the lazy dog",
         "3giOepeA/Gph7CX8hkzuJP7Hy32QFB0tO13dCafh21iePnj8KtYgKQhJ1Q=="},
        {"abc: GBK text", "abc", ToGbk(QStringLiteral("工程量计算书")), "SvV/0oGetDHJD9zg"},
    };
    for (const Row &row : rows) {
        auto cipher = Keyed(row.key);
        EXPECT_EQ(cipher->EncodeString(row.plain), QString::fromLatin1(row.text)) << row.name;
        EXPECT_EQ(cipher->DecodeString(QString::fromLatin1(row.text)), row.plain) << row.name;
    }
}

// 4099 bytes: a whole 4096-byte piece, then a piece of three bytes that is only a last part.
TEST(EnCryption, KnownCipherTextAcrossThePieces)
{
    struct Row
    {
        QByteArray key;
        const char *sha256;
    };
    const Row rows[] = {
        {"", "bd3c032f6e8c78e22804a9df7d248c69fb2646511b3fab688478d764e8078d5a"},
        {"abc", "040ce42410bcc064b99b638e3c59e7ac7fc6dd0fdcc07351d8389992a8fa8342"},
    };
    const QByteArray plain = Counting(4099);
    for (const Row &row : rows) {
        auto cipher = Keyed(row.key);
        const QString text = cipher->EncodeString(plain);
        // 4099 bytes are 1366 groups of three and one byte more, so the Base64 text has 1367 * 4 =
        // 5468 letters. The text is too long to list, so its SHA-256 stands in for it below.
        ASSERT_EQ(text.size(), 5468);
        EXPECT_EQ(QCryptographicHash::hash(text.toLatin1(), QCryptographicHash::Sha256).toHex(),
                  QByteArray(row.sha256));
        EXPECT_EQ(cipher->DecodeString(text), plain);
    }
}

// The text of a long source handed out in pieces, as a save writes it to its file: the
// pieces make up the text EncodeString gives, and a sink that refuses one stops the rest.
TEST(EnCryption, TextInPiecesIsTheWholeTextAndStopsWhenRefused)
{
    auto cipher = Keyed("abc");
    // 6144 divides by both 3 and 8, so it ends on a whole Base64 group and a whole cipher block,
    // giving 8192 letters; 6145 goes one byte past that. Zero bytes must still count as success
    // and give an empty text.
    for (const int size : {0, 5, 6144, 6145, 100000}) {
        const QByteArray plain = Counting(size);
        QByteArray pieces;
        int count = 0;
        // The sink's return value steers the loop: true asks for the next piece, and the call as a
        // whole returns true only if no piece was refused.
        EXPECT_TRUE(cipher->EncodeTextInPieces(plain, [&](QByteArrayView piece) {
            pieces.append(piece);
            ++count;
            return true;
        }));
        EXPECT_EQ(pieces, cipher->EncodeString(plain).toLatin1()) << size;
        EXPECT_EQ(pieces.size(), TEnCryption::TextSize(size)) << size;
        // The refusal check needs a text of at least three pieces, so that there is something left
        // to stop; the short sizes need not have that many.
        if (size < 20000)
            continue;
        ASSERT_GT(count, 2) << size;
        int offered = 0;
        // The first piece is taken because 1 < 2, the second refused because 2 < 2 is false. The
        // count would reach 3 if a piece were offered after the refusal.
        EXPECT_FALSE(cipher->EncodeTextInPieces(plain, [&](QByteArrayView) { return ++offered < 2; }));
        EXPECT_EQ(offered, 2);
        // The cipher starts from its initial vector again.
        EXPECT_EQ(cipher->EncodeString(plain).toLatin1(), pieces);
    }
    TEnCryption unkeyed;
    // A missing key is reported by an exception, not by the false that means a refused piece.
    EXPECT_EQ(ErrorOf([&] { unkeyed.EncodeTextInPieces("abc", [](QByteArrayView) { return true; }); }), kNotKeyed);
}

// A source shorter than a block is xored with E(initial vector), and the initial vector is
// E(eight 0xFF bytes) under the first 8 bytes of the key text's digest. Rebuilt here from
// the bare primitives for the program's default exchange key.
TEST(EnCryption, ShortSourceIsXoredWithTheEncipheredVector)
{
    const std::string keyText = "QWV7316";
    CryptoPP::byte digest[32];
    CryptoPP::RIPEMD256().CalculateDigest(digest, reinterpret_cast<const CryptoPP::byte *>(keyText.data()),
                                          keyText.size());
    // Only the first 8 of the 32 digest bytes are read as the key.
    CryptoPP::DES::Encryption des(digest, 8);
    CryptoPP::byte vector[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    // Enciphers the 0xFF bytes in place, so `vector` now holds the initial vector; enciphering it
    // once more gives the pad that covers a short source.
    des.ProcessBlock(vector);
    CryptoPP::byte pad[8];
    des.ProcessBlock(vector, pad);

    auto cipher = Keyed(QByteArray::fromStdString(keyText));
    // Lengths 1 to 7 stay below the 8-byte block, so each is handled only as a last part and each
    // byte i is plain[i] xor pad[i].
    for (int length = 1; length < 8; ++length) {
        const QByteArray plain = QByteArray("ABCDEFG").left(length);
        QByteArray expected = plain;
        for (int i = 0; i < length; ++i)
            expected[i] = char(plain[i] ^ pad[i]);
        EXPECT_EQ(cipher->DecodeString(cipher->EncodeString(plain)), plain) << length;
        // StrTo removes only the Base64 layer and so exposes the raw cipher bytes for comparison.
        EXPECT_EQ(StringFormat(fmtMIME64).StrTo(cipher->EncodeString(plain).toLatin1()), expected) << length;
    }
}

TEST(EnCryption, RoundTripsEveryLengthUpToFortyBytes)
{
    for (const QByteArray &key : {QByteArray(), QByteArray("QWV7316"), QByteArray("LAKE7391VOX")}) {
        auto cipher = Keyed(key);
        for (int length = 0; length <= 40; ++length) {
            const QByteArray plain = Counting(length);
            const QString text = cipher->EncodeString(plain);
            // Integer division rounds up to whole groups: 4 bytes give (4 + 2) / 3 * 4 = 8
            // letters, and 0 bytes give 0.
            EXPECT_EQ(text.size(), (length + 2) / 3 * 4) << length;
            EXPECT_EQ(cipher->DecodeString(text), plain) << length;
            // Empty input has nothing to change, so it is left out. For one byte the check means
            // that the first pad byte is not zero, which is settled by the fixed keys and doesn't
            // vary between runs.
            if (length > 0) {
                EXPECT_NE(StringFormat(fmtMIME64).StrTo(text.toLatin1()), plain) << length;
            }
        }
    }
}

TEST(EnCryption, RoundTripsChineseTexts)
{
    auto cipher = Keyed("");
    for (const QString &text : {QStringLiteral("工程量计算书"), QStringLiteral("分部：土石方工程 [备注] 3.5×2.4"),
                                QStringLiteral("清单定额数据库，m²、m³")}) {
        // The same text has different lengths in the two encodings: six of these characters take
        // 12 bytes in GBK and 18 in UTF-8, which leaves last parts of 4 and 2 bytes.
        for (const QByteArray &bytes : {ToGbk(text), text.toUtf8()}) {
            EXPECT_EQ(cipher->DecodeString(cipher->EncodeString(bytes)), bytes);
        }
    }
}

TEST(EnCryption, CallsAreIndependentAndKeyingIsRepeatable)
{
    const QByteArray plain = "The quick brown fox jumps over the lazy dog";
    auto first = Keyed("QWV7316");
    auto second = Keyed("QWV7316");
    const QString text = first->EncodeString(plain);
    // Only passes if EncodeString ends by restoring the initial vector; otherwise the second text
    // would carry on from the feedback of the first.
    EXPECT_EQ(first->EncodeString(plain), text) << "same instance, second call";
    EXPECT_EQ(second->EncodeString(plain), text) << "second instance";
    EXPECT_EQ(second->DecodeString(text), plain);

    first->InitKey("QWV7316", QStringLiteral("TCipher_1DES"));
    EXPECT_EQ(first->EncodeString(plain), text) << "keyed again with the same text";
    // A key text differing in one character has an unrelated digest, and keying again must replace
    // the old schedule and vector completely.
    first->InitKey("QWV7317", QStringLiteral("TCipher_1DES"));
    EXPECT_NE(first->EncodeString(plain), text) << "another key";
}

// The cipher text holds no check value, so a wrong key shows only in the bytes. The length still
// matches, because it depends on the text alone; callers have to recognise a wrong key from the
// content.
TEST(EnCryption, WrongKeyGivesWrongBytesWithoutAnError)
{
    const QByteArray plain = "enciphered payload";
    const QString text = Keyed("QWV7316")->EncodeString(plain);
    QByteArray deciphered;
    EXPECT_NO_THROW(deciphered = Keyed("")->DecodeString(text));
    EXPECT_EQ(deciphered.size(), plain.size());
    EXPECT_NE(deciphered, plain);
}

TEST(EnCryption, UnkeyedCipherFailsButEmptyTextsPassUntouched)
{
    TEnCryption cipher;
    // Empty input returns before the key is looked at, so an unkeyed cipher accepts it. One byte
    // is enough to require a key.
    EXPECT_EQ(cipher.EncodeString(QByteArray()), QString());
    EXPECT_EQ(cipher.DecodeString(QString()), QByteArray());
    EXPECT_EQ(ErrorOf([&] { cipher.EncodeString("x"); }), kNotKeyed);
    EXPECT_EQ(ErrorOf([&] { cipher.DecodeString(QStringLiteral("QQ==")); }), kNotKeyed);
}

TEST(EnCryption, DecodingRefusesCharactersOutsideBase64)
{
    auto cipher = Keyed("");
    const QString good = cipher->EncodeString("The quick brown fox");
    // The bad character is tried at the end, at the start and in the middle. The Chinese one is
    // U+4E2D, whose low byte 0x2D is "-", an ignored separator: narrowing characters to a byte
    // before the check would let it through. U+00E9 fits into one byte but is no Base64 letter.
    for (const QString &bad : {good + QLatin1Char('!'), QStringLiteral("中") + good, good.left(4) + QChar(0xE9),
                               good.left(8) + QLatin1Char('.') + good.mid(8)}) {
        EXPECT_EQ(ErrorOf([&] { cipher->DecodeString(bad); }), kNotBase64) << qPrintable(bad);
    }
    // The text form is checked before the cipher, so an unkeyed cipher reports the text.
    TEnCryption unkeyed;
    EXPECT_EQ(ErrorOf([&] { unkeyed.DecodeString(QStringLiteral("ab!c")); }), kNotBase64);
}

TEST(EnCryption, SeparatorsBetweenTheLettersAreIgnored)
{
    auto cipher = Keyed("");
    const QByteArray plain = "The quick brown fox jumps over the lazy dog";
    const QString text = cipher->EncodeString(plain);
    const QString separators = QStringLiteral(" $()[]{},;:-_\\*\"'\t\n\r");
    // A separator after every fifth letter falls at a different place in the four-letter groups
    // each time: after the first, second and third letter of a group, then on a border.
    for (const QChar separator : separators) {
        QString spread;
        for (qsizetype i = 0; i < text.size(); ++i)
            spread += text.at(i) + (i % 5 == 4 ? QString(separator) : QString());
        EXPECT_EQ(cipher->DecodeString(spread), plain) << int(separator.unicode());
    }
    QString wrapped = text;
    // Position 30 is in the middle of a group (30 = 7 * 4 + 2), so the line break splits letters
    // that decode together.
    wrapped.insert(30, QStringLiteral("\r\n"));
    EXPECT_EQ(cipher->DecodeString(QLatin1Char(' ') + wrapped + QLatin1Char('\n')), plain);
}

TEST(EnCryption, TextDecipheredInPlaceIsTheTextDeciphered)
{
    auto cipher = Keyed("");
    for (const int size : {1, 8, 9, 5000, 70001}) {
        QByteArray plain;
        for (int i = 0; i < size; ++i)
            plain += char(i * 31 + i / 3);
        QByteArray text = cipher->EncodeText(plain);
        // Has to come before the in-place call, which writes the plain bytes over the letters in
        // `text`, so that they can't be read a second time.
        const QByteArray copy = cipher->DecodeText(text);
        EXPECT_EQ(copy, plain) << size;
        EXPECT_EQ(cipher->DecodeTextInPlace(text.data(), text.size()).toByteArray(), plain) << size;
    }
    // A null pointer is accepted together with length 0 and gives an empty result.
    EXPECT_TRUE(cipher->DecodeTextInPlace(nullptr, 0).isEmpty());
}

// A long text deciphered piece by piece gives what DecodeString gives for it at once.
TEST(EnCryption, TextReaderGivesTheBytesOfDecodeStringPieceByPiece)
{
    auto cipher = Keyed("");
    QStringList texts;
    for (const int size : {1, 7, 8, 9, 23, 24, 100, 5000, 70001}) {
        QByteArray plain;
        for (int i = 0; i < size; ++i)
            plain.append(char((i * 37 + size) & 0xFF));
        const QString text = cipher->EncodeString(plain);
        texts << text;
        QString spread;
        // Line breaks after every fifth letter keep the groups from lining up with the text, so
        // the reader has to collect a group across separators.
        for (qsizetype i = 0; i < text.size(); ++i)
            spread += text.at(i) + (i % 5 == 4 ? QStringLiteral("\r\n") : QString());
        texts << spread;
    }
    // Odd paddings: the short last group, "=" inside the text, nothing but "=".
    texts << QStringLiteral("QQ") << QStringLiteral("QUI") << QStringLiteral("QQ==QQ==") << QStringLiteral("====")
          << QStringLiteral(" \r\n ");
    for (const QString &text : texts) {
        const QByteArray expected = cipher->DecodeString(text);
        const QByteArray latin1 = text.toLatin1();
        // Each size is a multiple of the 8-byte cipher block; 24 is also a multiple of the three
        // bytes in a Base64 group. The largest takes the short texts in a single read.
        for (const qsizetype piece : {qsizetype(8), qsizetype(24), qsizetype(49152)}) {
            TCipherTextReader reader(*cipher, latin1);
            // The size has to be exact before anything is read, with separators and paddings
            // already accounted for.
            EXPECT_EQ(reader.Size(), expected.size());
            QByteArray read;
            QByteArray buffer(piece, '\0');
            // Read returns the number of bytes delivered, which may be less than the buffer at the
            // end, and 0 once nothing is left. A text such as "====" gives 0 on the first call.
            for (qsizetype n; (n = reader.Read(buffer.data(), piece)) > 0;)
                read.append(buffer.constData(), n);
            EXPECT_EQ(read, expected) << text.left(40).toStdString() << " in pieces of " << piece;
        }
        EXPECT_EQ(cipher->DecodeText(latin1), expected) << text.left(40).toStdString();
    }
    // The lambda only constructs the reader, so both a bad character and a missing key must be
    // reported by the constructor, before any bytes are handed out.
    EXPECT_EQ(ErrorOf([&] { TCipherTextReader reader(*cipher, "QUJD!"); }), kNotBase64);
    TEnCryption unkeyed;
    EXPECT_EQ(ErrorOf([&] { TCipherTextReader reader(unkeyed, "QUJD"); }), kNotKeyed);
    // An empty text needs no key here either, in line with EncodeString and DecodeString.
    TCipherTextReader empty(unkeyed, "");
    EXPECT_EQ(empty.Size(), 0);
    EXPECT_EQ(ErrorOf([&] { cipher->DecodeText("QUJDRE!F"); }), kNotBase64);
    EXPECT_EQ(ErrorOf([&] { unkeyed.DecodeText("QUJD"); }), kNotKeyed);
    EXPECT_TRUE(unkeyed.DecodeText("").isEmpty());
}

// --- the text form ------------------------------------------------------------------------

TEST(Mime64, EncodesTheRfc4648Vectors)
{
    // The last row reaches the two letters that are not alphanumeric: the bits of FB FF split into
    // 62, 63 and 60, which are "+", "/" and "8".
    const std::pair<QByteArray, const char *> rows[] = {
        {"", ""},          {"f", "Zg=="},         {"fo", "Zm8="},         {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"}, {Hex("fbff"), "+/8="},
    };
    // The default format must resolve to Base64, which the name check pins down; the other tests
    // ask for fmtMIME64 directly.
    const TStringFormat &format = StringFormat(fmtDEFAULT);
    EXPECT_EQ(format.Name(), QStringLiteral("MIME Base 64"));
    for (const auto &[bytes, text] : rows) {
        EXPECT_EQ(format.ToStr(bytes), QByteArray(text)) << text;
        EXPECT_EQ(format.StrTo(text), bytes) << text;
    }
}

TEST(Mime64, DecodesShortAndOddlyPaddedTexts)
{
    struct Row
    {
        const char *text;
        QByteArray bytes;
    };
    // Each "=" stands for zero bits and takes one byte off the end. "QQ==QQ==" decodes to the six
    // bytes A 0 0 A 0 0 and loses four, which leaves A and a zero byte; the explicit length of 2
    // keeps that zero in the expected value.
    const Row rows[] = {
        {"QQ", "A"},          // padded to "QQ=="
        {"QUI", "AB"},        // padded to "QUI="
        {"Q", ""},            // one letter holds no whole byte
        {"====", ""},         // more "=" than bytes gives nothing, not a negative length
        {"=", ""},
        {"QQ==QQ==", QByteArray("A\0", 2)}, // each "=" shortens the end, wherever it stands
        {" \r\n ", ""},
    };
    const TStringFormat &format = StringFormat(fmtMIME64);
    for (const Row &row : rows)
        EXPECT_EQ(format.StrTo(row.text), row.bytes) << row.text;
}

// The reading rule itself, step by step: separators dropped, "=" added up to whole
// groups, three bytes a group ("=" as zero bits), one byte off the end per "=".
QByteArray CarefulMime64(const QByteArray &text)
{
    // A letter's position in this string is its 6-bit value, from 0 for "A" to 63 for "/".
    static const QByteArray alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    QByteArray kept;
    // Drops everything that is neither a letter nor "=", including characters that StrTo refuses,
    // so this reader is a valid reference only for texts made of letters, "=" and separators.
    for (const char c : text)
        if (c == '=' || alphabet.contains(c))
            kept.append(c);
    // The "=" added here are counted again by the chop below, so filling up a short group also
    // takes bytes off.
    while (kept.size() % 4 != 0)
        kept.append('=');
    QByteArray bytes;
    for (qsizetype i = 0; i < kept.size(); i += 4) {
        // Four 6-bit values make 24 bits, split into three bytes. "UA70" is 20, 0, 59, 52 and
        // gives 50 0E F4. For "=" indexOf returns -1, which qMax turns into zero bits.
        quint32 group = 0;
        for (int k = 0; k < 4; ++k)
            group = (group << 6) | quint32(qMax<qsizetype>(0, alphabet.indexOf(kept[i + k])));
        bytes.append(char(group >> 16)).append(char(group >> 8)).append(char(group));
    }
    // There can be more "=" than bytes, as in "====" with 3 bytes and 4 signs, so the cut is
    // limited to what is there.
    bytes.chop(qMin(bytes.size(), kept.count('=')));
    return bytes;
}

TEST(Mime64, FastPathGivesWhatTheCarefulReaderGives)
{
    // Whole groups of letters followed by "=" or separators: the fast path decodes the
    // groups, the rest of the text takes bytes off the whole output.
    QList<QByteArray> texts = {"UA70=", "UA70==", "UA70===", "UA70====", "UA70=====", "QUJDREVG=",
                               "QUJD=RVG", "QUJD REVG", "QUJD\r\nREVG=", "QUJDREVGR", "QUJD-=", "=QUJD",
                               "QUJD==QQ", "QUJDREVG========="};
    // Every cut of a longer text, with one to five "=" after it.
    const QByteArray base = "SGVsbG8sIHdvcmxkIQ";
    // The base has 18 letters, so the cuts leave groups with 0, 1, 2 and 3 letters over, each
    // combined with none to five "=". Cut 0 without padding is the empty text.
    for (qsizetype cut = 0; cut <= base.size(); ++cut)
        for (int pads = 0; pads <= 5; ++pads)
            texts << base.left(cut) + QByteArray(pads, '=');
    const TStringFormat &format = StringFormat(fmtMIME64);
    for (const QByteArray &text : texts) {
        const QByteArray careful = CarefulMime64(text);
        EXPECT_EQ(format.StrTo(text), careful) << text.constData();
        // The reader is checked against the same reference as StrTo, with a buffer of exactly the
        // announced size, so one Read must deliver everything.
        TMime64Reader reader(text);
        EXPECT_EQ(reader.Size(), careful.size()) << text.constData();
        QByteArray read(reader.Size(), '\0');
        EXPECT_EQ(reader.Read(read.data(), read.size()), careful.size()) << text.constData();
        EXPECT_EQ(read, careful) << text.constData();
    }
    // Fixes one result by value, without relying on the reference reader. "UA70=" is filled up to
    // "UA70====", which gives 50 0E F4 00 00 00; four "=" remove four bytes and leave 50 0E.
    EXPECT_EQ(format.StrTo("UA70="), QByteArray("P\x0e", 2));
}

// Decoded over the text itself, the bytes are those of the text read as a copy: where the
// careful reader takes over in the middle of a long text (a separator, an "=" inside), its
// bytes must not overtake the letters it has still to read.
TEST(Mime64, DecodingInPlaceGivesWhatTheCarefulReaderGives)
{
    QList<QByteArray> texts = {"", "UA70=", "QUJD=RVG", "QUJD REVG", "QUJD\r\nREVG=", "QUJDREVGR", "=QUJD",
                               "QUJD==QQ", "QUJDREVG========="};
    QByteArray letters;
    for (int i = 0; i < 3000; ++i)
        letters += "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/"[(i * 37 + i / 7) % 64];
    // The places cover the very start, the inside of a group (1 and 401), a group border (4 and
    // 1500) and the spot before the last letter.
    for (const qsizetype at : {0, 1, 4, 401, 1500, 2999}) {
        texts << letters.left(at) + ' ' + letters.mid(at);
        texts << letters.left(at) + "\r\n" + letters.mid(at, 77) + "\r\n" + letters.mid(at + 77);
        // An inner "=" also shifts the grouping of the letters after it. The 3001 characters are
        // filled up with three more "=" to 751 groups, or 2253 bytes, and the four signs leave
        // 2249.
        texts << letters.left(at) + '=' + letters.mid(at);
    }
    for (const QByteArray &text : texts) {
        // Calling data() on the copy detaches it, so `text` keeps its letters for the reference
        // reader while `spoilt` is overwritten.
        QByteArray spoilt = text;
        // The return value is the decoded length. The buffer keeps its old size, and what lies
        // beyond that length is left over, so only the first `size` bytes are compared.
        const qsizetype size = Mime64DecodeInPlace(spoilt.data(), spoilt.size());
        EXPECT_EQ(spoilt.first(size), CarefulMime64(text)) << text.left(40).constData();
    }
    // A hundred letters are 25 complete groups, so the bad character comes after a long valid
    // stretch. The test expects the exception only and makes no claim about the buffer afterwards.
    QByteArray refused = letters.left(100) + '!';
    EXPECT_THROW(Mime64DecodeInPlace(refused.data(), refused.size()), EQsError);
}

// --- manager and algorithm ---------------------------------------------------------------

TEST(CipherManager, AlgorithmIsChosenByClassName)
{
    TEnCryption cipher;
    // Algorithm and mode have their defaults from construction on, before any key is set.
    EXPECT_EQ(cipher.Manager().Algorithm(), QStringLiteral("TCipher_1DES"));
    EXPECT_EQ(cipher.Manager().Mode(), cmCTS);

    // The class name is looked up without regard to case.
    cipher.InitKey("", QStringLiteral("tcipher_1des"));
    EXPECT_EQ(cipher.EncodeString("12345678"), QStringLiteral("8FwQMvTxZp4="));
    // Choosing the class it already has keeps the keyed cipher.
    cipher.Manager().SetAlgorithm(QStringLiteral("TCipher_1DES"));
    EXPECT_EQ(cipher.EncodeString("12345678"), QStringLiteral("8FwQMvTxZp4="));

    // The unknown name must be refused before the current cipher is given up, so that the old key
    // still works afterwards.
    EXPECT_EQ(ErrorOf([&] { cipher.InitKey("", QStringLiteral("TCipher_Blowfish")); }),
              QStringLiteral("Cipher class TCipher_Blowfish is not registered."));
    EXPECT_EQ(cipher.EncodeString("12345678"), QStringLiteral("8FwQMvTxZp4=")) << "a refused name changes nothing";
}

TEST(CipherManager, ModesOtherThanCtsAreRefusedNotMiscoded)
{
    TCipherManager manager;
    manager.SetAlgorithm(QStringLiteral("TCipher_1DES"));
    // SetMode itself accepts the value and the refusal comes from InitKey. This call stands
    // outside ErrorOf, so an exception here would fail the test.
    manager.SetMode(cmCBC);
    EXPECT_EQ(ErrorOf([&] { manager.InitKey(""); }), QStringLiteral("TCipher_1DES: cipher mode 1 is not supported."));
}

// --- key settings and the global ciphers -------------------------------------------------

class CipherKeys : public ::testing::Test
{
protected:
    // The key texts and global ciphers outlive a test, so a changed key would leak into the next
    // one. This also runs when an ASSERT has left the test body early.
    void TearDown() override
    {
        FreeTextCiphers();
        FreeGlobalEnCryption();
        ResetCipherKeyTexts();
    }
};

TEST_F(CipherKeys, GlobalCiphersUseTheDefaultKeys)
{
    const QByteArray plain = "exchange payload";
    CreateGlobalEnCryption();
    CreateTextCiphers();
    // These are ASSERTs because the pointers are used right below; with a null pointer the test
    // has to end here.
    ASSERT_NE(GlobalEnCryption, nullptr);
    ASSERT_NE(DisplayTextCipher, nullptr);
    ASSERT_NE(TenderListCipher, nullptr);
    // Files of other installations were written under these values.
    EXPECT_EQ(GlobalEnCryption->EncodeString(plain), Keyed("QWV7316")->EncodeString(plain));
    EXPECT_EQ(DisplayTextCipher->EncodeString(plain), Keyed("LAKE7391VOX")->EncodeString(plain));
    EXPECT_EQ(TenderListCipher->EncodeString(plain), Keyed("KW7MB")->EncodeString(plain));
    // Project files have no global instance in this test. Their cipher is keyed by kind, and the
    // default key text for that kind is empty.
    TEnCryption projectFile;
    projectFile.InitKey(TCipherKeyKind::ckProjectFile);
    EXPECT_EQ(projectFile.EncodeString(plain), Keyed("")->EncodeString(plain));

    TEnCryption *const created = GlobalEnCryption;
    // Code that already holds the pointer relies on it staying valid, so a repeated call must not
    // replace the object.
    CreateGlobalEnCryption();
    EXPECT_EQ(GlobalEnCryption, created) << "a second start-up call keeps the instance";

    FreeTextCiphers();
    FreeGlobalEnCryption();
    EXPECT_EQ(GlobalEnCryption, nullptr);
    EXPECT_EQ(DisplayTextCipher, nullptr);
    EXPECT_EQ(TenderListCipher, nullptr);
    // Freeing again when the pointer is already null has to do nothing, since TearDown calls it
    // once more as well.
    FreeGlobalEnCryption();
}

TEST_F(CipherKeys, SettingsReplaceTheDefaults)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    {
        // The inner scope ends before the file is opened again: QSettings writes its pending
        // values to disk when it is destroyed.
        QSettings settings(folder.filePath(QStringLiteral("keys.ini")), QSettings::IniFormat);
        settings.setValue(CipherKeySettingName(TCipherKeyKind::ckExchangeFile), QStringLiteral("OTHER1"));
        // An entry that belongs to no key kind must be passed over by the loading.
        settings.setValue(QStringLiteral("Cipher/Unrelated"), QStringLiteral("x"));
    }
    QSettings settings(folder.filePath(QStringLiteral("keys.ini")), QSettings::IniFormat);
    LoadCipherKeySettings(settings);
    EXPECT_EQ(CipherKeyText(TCipherKeyKind::ckExchangeFile), QByteArray("OTHER1"));
    EXPECT_EQ(CipherKeyText(TCipherKeyKind::ckTenderList), QByteArray("KW7MB")) << "absent keys keep the default";

    // Key texts are set before the ciphers are created, because creation keys them. The empty
    // string has to replace the default and not be taken as "not set".
    SetCipherKeyText(TCipherKeyKind::ckDisplayText, QString());
    CreateGlobalEnCryption();
    CreateTextCiphers();
    const QByteArray plain = "payload";
    EXPECT_EQ(GlobalEnCryption->EncodeString(plain), Keyed("OTHER1")->EncodeString(plain));
    EXPECT_EQ(DisplayTextCipher->EncodeString(plain), Keyed("")->EncodeString(plain))
        << "an empty key text is a key like any other";

    ResetCipherKeyTexts();
    EXPECT_EQ(CipherKeyText(TCipherKeyKind::ckExchangeFile), QByteArray("QWV7316"));
}

TEST_F(CipherKeys, KeyTextsAreTakenInTheSystemCodePage)
{
    // The digest is taken over bytes, so the encoding is part of the key: these two characters are
    // 4 bytes in GBK and 6 in UTF-8, and would give different cipher keys.
    SetCipherKeyText(TCipherKeyKind::ckTenderList, QStringLiteral("钥匙"));
    EXPECT_EQ(CipherKeyText(TCipherKeyKind::ckTenderList), ToGbk(QStringLiteral("钥匙")));
}
