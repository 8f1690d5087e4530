#include "tstQsVpxFixture.h"

#include "unQsStreamPieces.h"

#include <gtest/gtest.h>

#include <zlib.h>

#include <iterator>
#include <string>
#include <vector>

using namespace QsReportTest;

namespace {

// Pieces made apart and joined, with the stream's head before them and the adler32 combined
// from theirs after, inflate through zlib to exactly the bytes they were made of, at once
// and a few bytes at a time: whatever the kind of the pieces' last blocks (stored, of the
// fixed codes, of codes of their own), wherever in its last byte a piece's last block ends,
// a piece of one block or of many whose last refers back into the blocks before it, an
// empty piece.
struct TPieceCase
{
    const char *Name;
    int Level;
    std::vector<int> Sizes;
    char Kind; // 'r' random bytes, 'w' random words, 'l' random letters
};

class StreamPieces : public ::testing::TestWithParam<TPieceCase>
{
};

TEST_P(StreamPieces, JoinIntoOneZlibStream)
{
    const TPieceCase &c = GetParam();
    quint32 seed = 5;
    const auto next = [&] {
        seed = seed * 1103515245u + 12345u;
        return seed >> 16;
    };
    static const char *const words[] = {"工程量", "计算式", "<t x=\"", "\" y=\"", "</t>", "0.5", "C30", "m3", "砼"};
    QByteArray whole;
    std::vector<std::pair<qsizetype, qsizetype>> parts;
    for (const int size : c.Sizes) {
        const qsizetype from = whole.size();
        while (whole.size() - from < size) {
            if (c.Kind == 'r')
                whole += char(next() >> 7);
            else if (c.Kind == 'l')
                whole += char('a' + next() % 26);
            else
                whole += words[next() % std::size(words)];
        }
        whole.resize(from + size);
        parts.emplace_back(from, size);
    }
    TQsStreamPieceMaker maker(c.Level);
    QByteArray stream("\x78\x9c", 2);
    uLong adler = adler32(0, nullptr, 0);
    TQsStreamPiece piece;
    for (size_t i = 0; i < parts.size(); ++i) {
        SCOPED_TRACE(i);
        QString why;
        ASSERT_TRUE(maker.Make(whole.constData() + parts[i].first, size_t(parts[i].second), i + 1 == parts.size(), piece, why))
            << why.toStdString();
        EXPECT_EQ(piece.Adler, adler32_z(1, reinterpret_cast<const Bytef *>(whole.constData() + parts[i].first), size_t(parts[i].second)));
        stream.append(piece.Bytes.constData(), qsizetype(piece.Size));
        adler = adler32_combine(adler, piece.Adler, z_off_t(parts[i].second));
    }
    for (int shift = 24; shift >= 0; shift -= 8)
        stream.append(char(adler >> shift & 0xff));
    QByteArray inflated(whole.size() + 16, '\0');
    uLongf length = uLongf(inflated.size());
    uLong consumed = uLong(stream.size());
    ASSERT_EQ(uncompress2(reinterpret_cast<Bytef *>(inflated.data()), &length,
                          reinterpret_cast<const Bytef *>(stream.constData()), &consumed),
              Z_OK);
    EXPECT_EQ(consumed, uLong(stream.size()));
    inflated.resize(qsizetype(length));
    EXPECT_TRUE(inflated == whole);
    EXPECT_TRUE(InflateInSmallSteps(stream, whole.size()) == whole);
}

// Pieces of 1 to 64 bytes of letters end their last block at every bit of a byte and are of
// every kind: stored below a few dozen bytes, then of the fixed codes, then codes of their own.
std::vector<int> OneToSixtyFour()
{
    std::vector<int> sizes;
    for (int n = 1; n <= 64; ++n)
        sizes.push_back(n);
    return sizes;
}

INSTANTIATE_TEST_SUITE_P(
    Blocks, StreamPieces,
    ::testing::Values(TPieceCase{"random_bytes_in_stored_blocks", 6, {100000, 65535, 3, 200000}, 'r'},
                      TPieceCase{"stored_only", 0, {70000, 1, 65536, 5}, 'w'},
                      TPieceCase{"small_pieces_of_every_kind_and_end", 6, OneToSixtyFour(), 'l'},
                      TPieceCase{"one_block_each", 6, {5000, 7000, 3000}, 'w'},
                      TPieceCase{"many_blocks_each", 6, {1 << 20, 700000, 1 << 20}, 'w'},
                      TPieceCase{"fastest", 1, {300000, 300000}, 'w'},
                      TPieceCase{"best", 12, {300000, 1000}, 'w'},
                      TPieceCase{"an_empty_piece_between", 6, {1000, 0, 1000, 0}, 'w'}),
    [](const auto &Info) { return std::string(Info.param.Name); });

// The pages out of memory are written from the store as they stand there, without being
// brought back, and give the XML of the same pages in memory: every kind of character,
// texts that lie at odd offsets there (after an image of an odd length), the page count

} // namespace
