#pragma once

// The packing of PDF page streams. Qt's PDF writer deflates every page's content through
// zlib at its default level and lets no program choose; on a book of thousands of pages that
// is the larger part of the writing time. While a TQsPdfDeflateScope lives, the zlib streams
// that the calling thread starts at the default level through deflateInit (the entry point
// Qt's writer starts its page streams with; zlib's compress starts its own so too) are
// packed by libdeflate at its fastest level instead: the same zlib stream format, inflating
// to the same bytes, in a tenth of the time. Such a stream takes its input in any number of
// pieces with no flush and is then finished (Qt's writer does no other); it is packed as one
// buffer when finished. Every other stream (other threads, outside a scope, an explicit
// level, deflateInit2) is zlib's own, untouched.
class TQsPdfDeflateScope
{
public:
    TQsPdfDeflateScope();
    ~TQsPdfDeflateScope();
    TQsPdfDeflateScope(const TQsPdfDeflateScope &) = delete;
    TQsPdfDeflateScope &operator=(const TQsPdfDeflateScope &) = delete;

    // True while a scope is open on the calling thread.
    static bool Active();
    // Streams the calling thread has had packed by libdeflate so far.
    static long long Packed();
};
