#pragma once

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <memory>

// One zlib stream made of pieces deflated apart, each on whichever thread has it. Each piece
// is raw deflate of its own (nothing in it refers to the bytes before it), which ends in a
// final block. Every piece but the last is then left open: its final block is made an
// ordinary one and followed by an empty stored block, the marker a sync flush writes, which
// ends the piece at a byte boundary. The pieces joined read as one stream, which the last
// ends; the caller writes the stream's head before them and its adler32 (combined from the
// pieces') after.
//
// A piece is inflated again as it is made and must give exactly its bytes: that is how its
// last block is found. Its end, once changed, is inflated once more after the bytes before
// it and must give the same bytes and leave the stream open.

// A piece as made: its first Size bytes of Bytes, whose room is kept from piece to piece.
struct TQsStreamPiece
{
    QByteArray Bytes;
    size_t Size = 0;
    quint32 Adler = 1; // of the bytes deflated
};

// One thread's compressor and inflater, kept from piece to piece.
class TQsStreamPieceMaker
{
public:
    // At libdeflate's Level (0, stored blocks only, to 12).
    explicit TQsStreamPieceMaker(int Level);
    ~TQsStreamPieceMaker();
    TQsStreamPieceMaker(const TQsStreamPieceMaker &) = delete;
    TQsStreamPieceMaker &operator=(const TQsStreamPieceMaker &) = delete;

    // Deflates Length bytes at Data into Piece; false, with the reason in Why, when the
    // piece cannot be made or does not inflate back to them.
    bool Make(const char *Data, size_t Length, bool Last, TQsStreamPiece &Piece, QString &Why);

private:
    struct TImpl;
    std::unique_ptr<TImpl> F;
};
