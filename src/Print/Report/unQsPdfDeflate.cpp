#include "unQsPdfDeflate.h"

#include <libdeflate.h>
#include <zlib.h>

#include <dlfcn.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

// How this works: the definitions of deflateInit_, deflate and deflateEnd below stand in
// front of zlib's, because a program's own symbols are looked up before those of its
// libraries, Qt's libraries' calls included (the linker exports them from the program for
// that reason: Qt's library refers to them), and zlib's own compress. Outside a scope each
// passes its call on to zlib's own function unchanged. A stream started in a scope at the
// default level is entered in this thread's list; deflate gathers its input, and on Z_FINISH
// packs it with libdeflate and hands the packed bytes out as the caller makes room;
// deflateEnd removes it.

namespace {

// The level libdeflate packs at: its fastest. A page's content comes out about a third
// larger than at zlib's default level, in a tenth of the time; its higher levels pack
// tighter at up to three times the cost, which on a book of thousands of pages is more of
// the writing time than a smaller file is worth.
constexpr int PackLevel = 1;

struct TPacking
{
    z_streamp Stream = nullptr;
    TPacking *Next = nullptr;
    std::vector<unsigned char> In, Out;
    size_t Sent = 0;
    bool Finished = false;
};

// This thread's scopes and the streams packed in them; plain values, so that nothing is
// left to destroy when the thread ends. The outermost scope frees what is left.
thread_local int tScopes = 0;
thread_local long long tPacked = 0;
thread_local TPacking *tStreams = nullptr;
thread_local libdeflate_compressor *tCompressor = nullptr;

TPacking *Find(z_streamp Stream)
{
    for (TPacking *p = tStreams; p; p = p->Next)
        if (p->Stream == Stream)
            return p;
    return nullptr;
}

void Remove(z_streamp Stream)
{
    for (TPacking **link = &tStreams; *link; link = &(*link)->Next)
        if ((*link)->Stream == Stream) {
            TPacking *p = *link;
            *link = p->Next;
            delete p;
            return;
        }
}

// zlib's own function of that name: the definition after this program's.
template <class TFunction>
TFunction ZlibOwn(const char *Name)
{
    return reinterpret_cast<TFunction>(dlsym(RTLD_NEXT, Name));
}

int ZlibDeflate(z_streamp Stream, int Flush)
{
    static const auto own = ZlibOwn<int (*)(z_streamp, int)>("deflate");
    return own ? own(Stream, Flush) : Z_STREAM_ERROR;
}

int ZlibDeflateEnd(z_streamp Stream)
{
    static const auto own = ZlibOwn<int (*)(z_streamp)>("deflateEnd");
    return own ? own(Stream) : Z_STREAM_ERROR;
}

// deflate for a stream packed by libdeflate, with zlib's results.
int PackedDeflate(TPacking &P, z_streamp S, int Flush)
{
    if ((Flush != Z_NO_FLUSH && Flush != Z_FINISH) || (P.Finished && Flush != Z_FINISH))
        return Z_STREAM_ERROR;
    if (S->avail_in > 0) {
        if (P.Finished)
            return Z_STREAM_ERROR;
        P.In.insert(P.In.end(), S->next_in, S->next_in + S->avail_in);
        S->next_in += S->avail_in;
        S->total_in += S->avail_in;
        S->avail_in = 0;
    } else if (Flush == Z_NO_FLUSH) {
        return Z_BUF_ERROR; // no progress possible, as zlib says
    }
    if (Flush == Z_NO_FLUSH)
        return Z_OK;
    if (!P.Finished) {
        if (!tCompressor && !(tCompressor = libdeflate_alloc_compressor(PackLevel)))
            return Z_MEM_ERROR;
        P.Out.resize(libdeflate_zlib_compress_bound(tCompressor, P.In.size()));
        const size_t made = libdeflate_zlib_compress(tCompressor, P.In.data(), P.In.size(), P.Out.data(), P.Out.size());
        if (made == 0)
            return Z_STREAM_ERROR;
        P.Out.resize(made);
        S->adler = libdeflate_adler32(1, P.In.data(), P.In.size());
        std::vector<unsigned char>().swap(P.In);
        P.Finished = true;
        ++tPacked;
    }
    if (S->avail_out == 0)
        return Z_BUF_ERROR;
    const size_t n = std::min<size_t>(S->avail_out, P.Out.size() - P.Sent);
    std::memcpy(S->next_out, P.Out.data() + P.Sent, n);
    P.Sent += n;
    S->next_out += n;
    S->avail_out -= uInt(n);
    S->total_out += n;
    return P.Sent == P.Out.size() ? Z_STREAM_END : Z_OK;
}

} // namespace

TQsPdfDeflateScope::TQsPdfDeflateScope() { ++tScopes; }

TQsPdfDeflateScope::~TQsPdfDeflateScope()
{
    if (--tScopes > 0)
        return;
    while (tStreams)
        Remove(tStreams->Stream);
    if (tCompressor) {
        libdeflate_free_compressor(tCompressor);
        tCompressor = nullptr;
    }
}

bool TQsPdfDeflateScope::Active() { return tScopes > 0; }
long long TQsPdfDeflateScope::Packed() { return tPacked; }

// zlib's deflateInit is a macro for deflateInit_, which zlib defines as deflateInit2_ with
// the method, window and memory level below.
extern "C" __attribute__((visibility("default"))) int deflateInit_(z_streamp Stream, int Level, const char *Version,
                                                                   int StreamSize)
{
    TPacking *packing = nullptr;
    if (Level == Z_DEFAULT_COMPRESSION && tScopes > 0) {
        Remove(Stream); // a stream left unended before, at the same address
        packing = new (std::nothrow) TPacking; // none: zlib packs it
    }
    // A stream packed by libdeflate still gets zlib's state, so that anything else asked of
    // it finds a valid stream, but the smallest one: zlib packs nothing in it.
    const int rc = packing ? deflateInit2_(Stream, Level, Z_DEFLATED, 9, 1, Z_DEFAULT_STRATEGY, Version, StreamSize)
                           : deflateInit2_(Stream, Level, Z_DEFLATED, MAX_WBITS, 8, Z_DEFAULT_STRATEGY, Version, StreamSize);
    if (rc != Z_OK) {
        delete packing;
        return rc;
    }
    if (packing) {
        packing->Stream = Stream;
        packing->Next = tStreams;
        tStreams = packing;
    }
    return rc;
}

extern "C" __attribute__((visibility("default"))) int deflate(z_streamp Stream, int Flush)
{
    if (tStreams)
        if (TPacking *p = Find(Stream)) {
            try {
                return PackedDeflate(*p, Stream, Flush);
            } catch (const std::bad_alloc &) {
                return Z_MEM_ERROR;
            }
        }
    return ZlibDeflate(Stream, Flush);
}

extern "C" __attribute__((visibility("default"))) int deflateEnd(z_streamp Stream)
{
    if (tStreams)
        Remove(Stream);
    return ZlibDeflateEnd(Stream);
}
