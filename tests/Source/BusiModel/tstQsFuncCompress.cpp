#include "unQsFuncCompress.h"

#include "tstQsDocumentSupport.h"
#include "unEnCryption.h"
#include "unQsError.h"

#include <QBuffer>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <zlib.h>

#include <string>

using namespace DocTest;

namespace {

// A zlib stream made by zlib itself, independent of the code under test.
QByteArray ZlibStream(const QByteArray &plain)
{
    uLongf size = compressBound(uLong(plain.size()));
    QByteArray out(qsizetype(size), Qt::Uninitialized);
    compress2(reinterpret_cast<Bytef *>(out.data()), &size, reinterpret_cast<const Bytef *>(plain.constData()),
              uLong(plain.size()), Z_DEFAULT_COMPRESSION);
    out.resize(qsizetype(size));
    return out;
}

QByteArray Flipped(QByteArray bytes, qsizetype at)
{
    bytes[at] = char(bytes.at(at) ^ 0x5A);
    return bytes;
}

QByteArray Repetitive(qsizetype size)
{
    QByteArray bytes;
    bytes.reserve(size);
    while (bytes.size() < size)
        bytes.append(QByteArray::number(bytes.size() % 977)).append(' ');
    bytes.resize(size);
    return bytes;
}

// The plain bytes of a block fed to the inflater in pieces of Piece bytes (the whole block
// at once for 0), after the bytes Out already holds.
QByteArray InflateInPieces(const QByteArray &Block, qsizetype Piece, QByteArray Out = QByteArray())
{
    TPayloadInflater inflater(Out, Block.size());
    const qsizetype step = Piece > 0 ? Piece : qMax<qsizetype>(1, Block.size());
    for (qsizetype at = 0; at < Block.size(); at += step)
        inflater.Feed(Block.constData() + at, qMin(step, Block.size() - at));
    inflater.Finish();
    return Out;
}

// The reason a block is refused for, read at once or a byte at a time.
QString ErrorOf(const QByteArray &block, qsizetype Piece = -1)
{
    try {
        if (Piece < 0)
            DecompressString(block);
        else
            InflateInPieces(block, Piece);
    } catch (const EQsError &e) {
        return e.Message();
    }
    return QString();
}

// What zlib itself makes of a block's stream: any zlib reader, an older program's too,
// must take what is written.
QByteArray ZlibInflate(const QByteArray &block, qsizetype plainSize)
{
    uLongf size = uLongf(plainSize);
    QByteArray inflated(qMax<qsizetype>(1, plainSize), Qt::Uninitialized);
    const int code = uncompress(reinterpret_cast<Bytef *>(inflated.data()), &size,
                                reinterpret_cast<const Bytef *>(block.constData() + 4), uLong(block.size() - 4));
    EXPECT_EQ(code, Z_OK);
    inflated.resize(qsizetype(size));
    return inflated;
}

TEST(QsFuncCompress, BlockIsLittleEndianLengthThenZlibStreamAndSourcePositionIsKept)
{
    QByteArray plain = QStringLiteral("<PROJECT NM=\"工程\"></PROJECT>").toUtf8();
    QBuffer source(&plain);
    source.open(QIODevice::ReadOnly);
    source.seek(5);

    const QByteArray block = CompressToString(&source);
    EXPECT_EQ(source.pos(), 5);
    ASSERT_GT(block.size(), 6);
    EXPECT_EQ(block.left(4), LengthField(quint32(plain.size())));
    // RFC 1950 header of the default level.
    EXPECT_EQ(quint8(block.at(4)), 0x78);
    EXPECT_EQ(quint8(block.at(5)), 0x9C);
    EXPECT_EQ(ZlibInflate(block, plain.size()), plain);
}

TEST(QsFuncCompress, EveryLevelWritesAStreamThatZlibInflates)
{
    struct Case {
        const char *name;
        int level;
        quint8 header; // the second byte of the RFC 1950 header, as zlib writes it
    };
    const Case cases[] = {
        {"the project file's level", ProjectPayloadLevel, 0x01},
        {"the exports' level", DefaultPayloadLevel, 0x9C},
        {"the best", 9, 0xDA},
    };
    const QByteArray sources[] = {QByteArray(), QByteArray("x"), Repetitive(300 * 1024),
                                  QStringLiteral("计算式 2*3.5+[备注]").toUtf8().repeated(5000)};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        for (const QByteArray &plain : sources) {
            const QByteArray block = CompressToString(plain, c.level);
            ASSERT_GE(block.size(), 6) << plain.size();
            EXPECT_EQ(quint8(block.at(4)), 0x78);
            EXPECT_EQ(quint8(block.at(5)), c.header);
            EXPECT_EQ(ZlibInflate(block, plain.size()), plain) << plain.size();
            EXPECT_EQ(DecompressString(block), plain) << plain.size();
        }
    }
    EXPECT_THROW(CompressToString(QByteArray("x"), 10), EQsError);
}

TEST(QsFuncCompress, RoundTripsAnySource)
{
    struct Case {
        const char *name;
        QByteArray plain;
    };
    const Case cases[] = {
        {"empty", QByteArray()},
        {"one byte", QByteArray("x")},
        {"UTF-8 text", QStringLiteral("计算式 2*3.5+[备注]").toUtf8()},
        {"larger than one inflate chunk", Repetitive(300 * 1024)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray block = CompressToString(c.plain);
        EXPECT_EQ(block.left(4), LengthField(quint32(c.plain.size())));
        EXPECT_EQ(DecompressString(block), c.plain);
    }
}

TEST(QsFuncCompress, DamagedBlocksAreRefusedWithTheirReason)
{
    const QByteArray plain = Repetitive(4000);
    const QByteArray stream = ZlibStream(plain);
    struct Case {
        const char *name;
        QByteArray block;
        const char *reason;
    };
    const Case cases[] = {
        {"no room for the length", QByteArray("\x05\x00", 2), "压缩数据不完整"},
        {"length beyond any project", LengthField(0xFFFFFFFFu) + stream, "不合理"},
        {"length the stream cannot hold", LengthField(quint32(stream.size()) * 2000) + stream, "不合理"},
        {"stated longer than the stream", LengthField(quint32(plain.size()) + 1) + stream, "只有"},
        {"stated shorter than the stream", LengthField(quint32(plain.size()) - 1) + stream, "长于"},
        {"stream cut short", LengthField(quint32(plain.size())) + stream.left(stream.size() / 2), "只有"},
        {"not a zlib stream", LengthField(10) + QByteArray("not deflate data"), "解压失败"},
        {"empty stream", LengthField(0), "只有"},
        {"checksum changed", LengthField(quint32(plain.size())) + Flipped(stream, stream.size() - 1), "解压失败"},
        {"deflate data changed", LengthField(quint32(plain.size())) + Flipped(stream, stream.size() / 2), "解压失败"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        for (const qsizetype piece : {qsizetype(-1), qsizetype(1), qsizetype(3)}) {
            const QString reason = ErrorOf(c.block, piece);
            EXPECT_TRUE(reason.contains(QString::fromUtf8(c.reason))) << reason.toStdString() << " piece " << piece;
        }
    }
}

TEST(QsFuncCompress, PiecesInflateAsTheWholeBlockAfterWhatTheOutputHolds)
{
    const QByteArray plain = Repetitive(300000);
    const QByteArray block = CompressToString(plain);
    for (const qsizetype piece : {qsizetype(0), qsizetype(1), qsizetype(5), qsizetype(4096)})
        EXPECT_EQ(InflateInPieces(block, piece, "head"), "head" + plain) << piece;

    TEnCryption cipher;
    cipher.InitKey(TCipherKeyKind::ckProjectFile);
    const QByteArray text = cipher.EncodeString(block).toLatin1();
    QByteArray out = "<HEADER>";
    DecipherInflateText(cipher, text, out, 100);
    EXPECT_EQ(out, "<HEADER>" + plain);
    EXPECT_GE(out.capacity(), out.size() + 100);
    // A payload that does not inflate is refused, whatever the cipher gave.
    QByteArray damaged = text;
    damaged[damaged.size() / 2] = damaged[damaged.size() / 2] == 'A' ? 'B' : 'A';
    QByteArray ignored;
    EXPECT_THROW(DecipherInflateText(cipher, damaged, ignored), EQsError);
}

class QsDecipherInflateTail : public ::testing::Test
{
protected:
    void SetUp() override { FCipher.InitKey(TCipherKeyKind::ckProjectFile); }

    QByteArray Payload(const QByteArray &plain) { return FCipher.EncodeString(CompressToString(plain)).toLatin1(); }

    TEnCryption FCipher;
};

TEST_F(QsDecipherInflateTail, ReplacesTheTailByThePlainBytesInAFileAndABuffer)
{
    const QByteArray head = "<TABULUMDOC><HEADER>";
    const QByteArray plain = QStringLiteral("<PROJECT NM=\"一\"></PROJECT>").toUtf8();

    QByteArray bytes = head + Payload(plain);
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadWrite);
    buffer.seek(head.size());
    DecipherInflateTail(FCipher, &buffer);
    EXPECT_EQ(buffer.pos(), head.size());
    EXPECT_EQ(bytes, head + plain);

    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("tail.sax")));
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    file.write(head + Payload(plain));
    file.seek(head.size());
    DecipherInflateTail(FCipher, &file);
    EXPECT_EQ(file.pos(), head.size());
    file.seek(0);
    EXPECT_EQ(file.readAll(), head + plain);
}

TEST_F(QsDecipherInflateTail, AFailureLeavesTheDeviceAsItWas)
{
    const QByteArray head = "<HEAD>";
    const QByteArray cases[] = {
        head + "not!base64",
        head + FCipher.EncodeString(LengthField(3) + "xyz").toLatin1(),
    };
    for (const QByteArray &original : cases) {
        QByteArray bytes = original;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadWrite);
        buffer.seek(head.size());
        EXPECT_THROW(DecipherInflateTail(FCipher, &buffer), EQsError);
        EXPECT_EQ(bytes, original);
    }
}

} // namespace
