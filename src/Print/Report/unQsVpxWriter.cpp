#include "unQsVpxWriter.h"

#include "unQsPageStore.h"
#include "unQsVpxFormat.h"
#include "unQsVpxPieceDeflater.h"
#include "unSafeWrite.h"

#include <QFile>

#include <zlib.h>

#include <array>
#include <charconv>
#include <cmath>
#include <deque>
#include <memory>
#include <new>
#include <vector>

namespace {

// The most one number, a whole number or a colour takes with its attribute's name.
constexpr size_t kAttrBytes = 48;
// What an item takes beyond its escaped text and its Base64.
constexpr size_t kItemBytes = 16 * kAttrBytes;

inline char *Put(char *P, std::string_view S)
{
    std::memcpy(P, S.data(), S.size());
    return P + S.size();
}

// The most characters a whole number of 64 bits takes, its sign included.
constexpr size_t kIntChars = 20;

char *PutInt(char *P, qint64 V)
{
    return std::to_chars(P, P + kIntChars, V).ptr;
}

// std::llround without the library call: the whole part and the exact remainder beside it
// (below 2^52 a double's fraction is kept whole by the subtraction); past that, the call.
inline qint64 RoundHalfAway(double V)
{
    if (!(std::fabs(V) < 4503599627370496.0))
        return qint64(std::llround(V));
    const qint64 n = qint64(V); // toward zero
    const double rest = V - double(n);
    return rest >= 0.5 ? n + 1 : rest <= -0.5 ? n - 1 : n;
}

// A number rounded to hundredths, without a trailing zero or point: "-12.5", "3", "0.07".
char *PutNumber(char *P, double V)
{
    if (!std::isfinite(V))
        V = 0;
    const qint64 cents = RoundHalfAway(V * 100);
    quint64 u = quint64(cents);
    if (cents < 0) {
        *P++ = '-';
        u = 0 - u;
    }
    P = std::to_chars(P, P + kIntChars, u / 100).ptr;
    const unsigned frac = unsigned(u % 100);
    if (frac) {
        *P++ = '.';
        *P++ = char('0' + frac / 10);
        if (frac % 10)
            *P++ = char('0' + frac % 10);
    }
    return P;
}

char *PutColor(char *P, QRgb C)
{
    static const char hex[] = "0123456789abcdef";
    *P++ = '#';
    for (int shift = 28; shift >= 0; shift -= 4)
        *P++ = hex[(C >> shift) & 0xf];
    return P;
}

// ' Name="value"': Lead is ' Name="'.
inline char *NumAttr(char *P, std::string_view Lead, double V)
{
    P = PutNumber(Put(P, Lead), V);
    *P++ = '"';
    return P;
}

inline char *IntAttr(char *P, std::string_view Lead, qint64 V)
{
    P = PutInt(Put(P, Lead), V);
    *P++ = '"';
    return P;
}

inline char *ColorAttr(char *P, std::string_view Lead, QRgb C)
{
    P = PutColor(Put(P, Lead), C);
    *P++ = '"';
    return P;
}

// The most a text of Units UTF-16 code units takes escaped: "&quot;" for one unit.
constexpr size_t EscapedBound(size_t Units)
{
    return Units * 6;
}

// The ASCII characters that stand as they are in text content (0) and in an attribute (1).
constexpr auto kPlainAscii = [] {
    std::array<std::array<bool, 128>, 2> plain{};
    for (int c = 0x20; c < 0x80; ++c) {
        const bool markup = c == '&' || c == '<' || c == '>';
        plain[0][size_t(c)] = !markup;
        plain[1][size_t(c)] = !markup && c != '"';
    }
    return plain;
}();

// Text escaped for XML. A character that XML 1.0 cannot carry in any form (a control
// character other than tab, line feed and carriage return, U+FFFE, U+FFFF, half of a
// surrogate pair) is written as U+FFFD, so that what the file holds reads back as it
// stands; Replaced counts them. A carriage return is kept as a character reference, and in
// an attribute line feeds and tabs too. Room for EscapedBound(N) bytes is made by the caller.
char *PutEscaped(char *P, const char16_t *U, qsizetype N, bool Attribute, qsizetype *Replaced)
{
    const std::array<bool, 128> &plain = kPlainAscii[Attribute ? 1 : 0];
    static constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
    for (qsizetype i = 0; i < N;) {
        // A run of characters that stand as they are.
        while (i < N && U[i] < 0x80 && plain[U[i]])
            *P++ = char(U[i++]);
        if (i == N)
            break;
        const char16_t c = U[i++];
        if (c < 0x80) {
            switch (c) {
            case u'&': P = Put(P, "&amp;"); break;
            case u'<': P = Put(P, "&lt;"); break;
            case u'>': P = Put(P, "&gt;"); break;
            case u'"': P = Put(P, "&quot;"); break; // in an attribute: in text it is plain
            case u'\r': P = Put(P, "&#13;"); break;
            case u'\n': P = Attribute ? Put(P, "&#10;") : Put(P, "\n"); break;
            case u'\t': P = Attribute ? Put(P, "&#9;") : Put(P, "\t"); break;
            default:
                P = Put(P, kReplacement);
                if (Replaced)
                    ++*Replaced;
            }
        } else if (c < 0x800) {
            *P++ = char(0xC0 | (c >> 6));
            *P++ = char(0x80 | (c & 0x3F));
        } else if (c < 0xD800 || (c >= 0xE000 && c < 0xFFFE)) {
            *P++ = char(0xE0 | (c >> 12));
            *P++ = char(0x80 | ((c >> 6) & 0x3F));
            *P++ = char(0x80 | (c & 0x3F));
        } else if (QChar::isHighSurrogate(c) && i < N && QChar::isLowSurrogate(U[i])) {
            const char32_t code = QChar::surrogateToUcs4(c, U[i++]);
            *P++ = char(0xF0 | (code >> 18));
            *P++ = char(0x80 | ((code >> 12) & 0x3F));
            *P++ = char(0x80 | ((code >> 6) & 0x3F));
            *P++ = char(0x80 | (code & 0x3F));
        } else {
            P = Put(P, kReplacement);
            if (Replaced)
                ++*Replaced;
        }
    }
    return P;
}

inline const char16_t *Units(const QString &Text)
{
    return reinterpret_cast<const char16_t *>(Text.constData());
}

// ' Name="text"', with room made for it.
char *TextAttr(char *P, std::string_view Lead, const char16_t *U, qsizetype N, qsizetype *Replaced)
{
    P = PutEscaped(Put(P, Lead), U, N, true, Replaced);
    *P++ = '"';
    return P;
}

// ' x="" y="" w="" h=""' of an item's rectangle.
char *RectAttrs(char *P, const TQsPackedItem &F)
{
    P = NumAttr(P, " x=\"", F.X);
    P = NumAttr(P, " y=\"", F.Y);
    P = NumAttr(P, " w=\"", F.W);
    return NumAttr(P, " h=\"", F.H);
}

// One item of a page: its fields, its text (Text, of F.TextLength units) and its image bytes
// (Data, of F.DataLength). An item of a kind the payload has no element for writes nothing.
void PutItem(TQsVpxXmlOut &Out, const TQsPackedItem &F, const char16_t *Text, const char *Data, qsizetype *Replaced)
{
    const auto kind = TQsItemKind(F.Kind);
    const size_t base64 = kind == TQsItemKind::Image ? (size_t(F.DataLength) + 2) / 3 * 4 : 0;
    char *p = Out.Room(kItemBytes + EscapedBound(F.TextLength) + base64);
    switch (kind) {
    case TQsItemKind::Text:
        p = Put(p, "<t");
        p = RectAttrs(p, F);
        p = IntAttr(p, " f=\"", F.Font);
        p = IntAttr(p, " ha=\"", F.HAlign);
        p = IntAttr(p, " va=\"", F.VAlign);
        p = Put(p, F.Wrap ? " wrap=\"1\"" : " wrap=\"0\"");
        p = ColorAttr(p, " fc=\"", F.Color);
        p = qAlpha(F.Background) ? ColorAttr(p, " bg=\"", F.Background) : Put(p, " bg=\"\"");
        p = IntAttr(p, " frame=\"", F.Frame);
        p = NumAttr(p, " fw=\"", F.PenWidth);
        *p++ = '>';
        p = PutEscaped(p, Text, qsizetype(F.TextLength), false, Replaced);
        p = Put(p, "</t>\n");
        break;
    case TQsItemKind::Line:
        // From the top-left to the bottom-right, as QRectF has them.
        p = Put(p, "<l");
        p = NumAttr(p, " x1=\"", F.X);
        p = NumAttr(p, " y1=\"", F.Y);
        p = NumAttr(p, " x2=\"", F.X + F.W);
        p = NumAttr(p, " y2=\"", F.Y + F.H);
        p = NumAttr(p, " w=\"", F.PenWidth);
        p = ColorAttr(p, " c=\"", F.Color);
        p = Put(p, "/>\n");
        break;
    case TQsItemKind::Rect:
        p = Put(p, "<r");
        p = RectAttrs(p, F);
        p = NumAttr(p, " lw=\"", F.PenWidth);
        p = ColorAttr(p, " c=\"", F.Color);
        p = qAlpha(F.Background) ? ColorAttr(p, " fill=\"", F.Background) : Put(p, " fill=\"\"");
        p = Put(p, "/>\n");
        break;
    case TQsItemKind::Image: {
        p = Put(p, "<i");
        p = TextAttr(p, " type=\"", Text, qsizetype(F.TextLength), nullptr);
        p = RectAttrs(p, F);
        *p++ = '>';
        const QByteArray encoded = QByteArray::fromRawData(Data, qsizetype(F.DataLength)).toBase64();
        p = Put(p, std::string_view(encoded.constData(), size_t(encoded.size())));
        p = Put(p, "</i>\n");
        break;
    }
    }
    Out.Done(p);
}

void PutPageHead(TQsVpxXmlOut &Out, const TQsPreparedPage &P, qsizetype *Replaced)
{
    char *p = Out.Room(8 * kAttrBytes + EscapedBound(size_t(P.Paper.size())));
    p = Put(p, "<page");
    p = NumAttr(p, " w=\"", P.Width);
    p = NumAttr(p, " h=\"", P.Height);
    p = TextAttr(p, " paper=\"", Units(P.Paper), P.Paper.size(), Replaced);
    p = IntAttr(p, " orient=\"", P.Orientation);
    p = Put(p, ">\n");
    Out.Done(p);
}

// A page in memory.
void PutPage(TQsVpxXmlOut &Out, const TQsPreparedPage &P, qsizetype *Replaced = nullptr)
{
    PutPageHead(Out, P, Replaced);
    for (const TQsDisplayItem &it : P.Items)
        PutItem(Out, PackedItemFields(it), Units(it.Text), it.Data.constData(), Replaced);
    Out.Append("</page>\n");
}

void PutFonts(TQsVpxXmlOut &Out, const QList<TQsFontSpec> &Fonts, qsizetype *Replaced)
{
    Out.Append("<vpx version=\"1\">\n<fonts>\n");
    for (int i = 0; i < Fonts.size(); ++i) {
        const QString &name = Fonts[i].Name;
        char *p = Out.Room(8 * kAttrBytes + EscapedBound(size_t(name.size())));
        p = Put(p, "<f");
        p = IntAttr(p, " id=\"", i);
        p = TextAttr(p, " name=\"", Units(name), name.size(), Replaced);
        p = NumAttr(p, " size=\"", Fonts[i].Size);
        p = IntAttr(p, " style=\"", Fonts[i].Style);
        p = Put(p, "/>\n");
        Out.Done(p);
    }
    Out.Append("</fonts>\n");
}

QByteArray FontsXml(const QList<TQsFontSpec> &Fonts, qsizetype *Replaced = nullptr)
{
    TQsVpxXmlOut out;
    PutFonts(out, Fonts, Replaced);
    return out.Take();
}

// The most room made for the file ahead of its bytes.
constexpr qsizetype kMaxFileRoom = 256 * 1024 * 1024;
// zlib's stream head: deflate with a 32 KB window, the level's class as zlib writes it
// (0 fastest, 1 fast, 2 default, 3 best) and the check bits.
constexpr char kZlibHead[2] = {char(0x78), [] {
                                   const int flags = (QsVpxFileLevel < 2 ? 0 : QsVpxFileLevel < 6 ? 1 : QsVpxFileLevel == 6 ? 2 : 3) << 6;
                                   return char(flags + 31 - (0x78 * 256 + flags) % 31);
                               }()};
static_assert((0x78 * 256 + quint8(kZlibHead[1])) % 31 == 0);

} // namespace

void VpxPutPage(TQsVpxXmlOut &Out, const TQsPreparedPage &P)
{
    PutPage(Out, P);
}

QByteArray VpxFontsXml(const QList<TQsFontSpec> &Fonts)
{
    return FontsXml(Fonts);
}

void TQsVpxPayloadWriter::Page(TQsVpxXmlOut &Out, int Index)
{
    const TQsPreparedPage &page = FReport.FPages[size_t(Index)];
    TQsPageStore *store = FReport.FStore.get();
    if (!store || store->Resident(Index)) {
        PutPage(Out, page, FReplaced);
        return;
    }
    const bool marked = store->Marked(Index);
    const QChar mark = store->Mark();
    const QString &markText = store->MarkText();
    PutPageHead(Out, page, FReplaced);
    const size_t items = Out.Size();
    const QByteArray *raw = store->StoredRaw(Index, FPacked);
    const auto put = [&](TQsPackedItem f, const char *Text, const char *Data) {
        std::u16string_view text;
        if (f.Narrow) {
            FAligned.resize(f.TextLength);
            for (quint32 k = 0; k < f.TextLength; ++k)
                FAligned[k] = char16_t(uchar(Text[k]));
            text = FAligned;
            f.Narrow = 0;
        } else if (reinterpret_cast<quintptr>(Text) % alignof(char16_t) == 0) {
            text = std::u16string_view(reinterpret_cast<const char16_t *>(Text), f.TextLength);
        } else {
            FAligned.resize(f.TextLength);
            std::memcpy(FAligned.data(), Text, size_t(f.TextLength) * sizeof(char16_t));
            text = FAligned;
        }
        if (marked && TQsItemKind(f.Kind) == TQsItemKind::Text && text.find(mark.unicode()) != text.npos) {
            FMarked.clear();
            for (const char16_t c : text) {
                if (c == mark.unicode())
                    FMarked.append(Units(markText), size_t(markText.size()));
                else
                    FMarked.push_back(c);
            }
            text = FMarked;
            f.TextLength = quint32(text.size());
        }
        PutItem(Out, f, text.data(), Data, FReplaced);
        return true;
    };
    if (!raw || !ForEachPackedItem(raw->constData(), raw->constData() + raw->size(), put)) {
        Out.Truncate(items);
        store->Lose();
    }
    Out.Append("</page>\n");
}

QByteArray VpxReportXml(const TQsPreparedReport &Report)
{
    TQsVpxXmlOut out;
    PutFonts(out, Report.Fonts(), nullptr);
    TQsVpxPayloadWriter writer(Report);
    for (int i = 0; i < Report.PageCount(); ++i)
        writer.Page(out, i);
    out.Append("</vpx>\n");
    return out.Take();
}

namespace {

// The pages' XML is made here a piece at a time and deflated on the workers meanwhile, so
// that the payload is never held whole; the compressed file, small beside it, is made in
// memory, so that its length goes into the header before a byte reaches the disk.
QByteArray MakeFile(const TQsPreparedReport &Report, QString &Error, bool Check, qsizetype *Replaced)
{
    QByteArray file(QsVpxMagic, 6);
    file.append(char(QsVpxVersion));
    file.append(4, '\0');
    file.append(kZlibHead, 2);
    TQsVpxXmlOut head;
    PutFonts(head, Report.Fonts(), Replaced);
    const std::string_view headBytes(head.Data(), head.Size());

    const int threads = TQsVpxPieceDeflater::ThreadCount();
    // Enough pieces to keep every worker busy while the next ones are made.
    std::vector<std::unique_ptr<TQsVpxPiece>> pieces;
    std::vector<TQsVpxPiece *> unused;
    for (int i = 0; i < 2 * threads + 1; ++i)
        unused.push_back(pieces.emplace_back(std::make_unique<TQsVpxPiece>()).get());
    std::deque<TQsVpxPiece *> working;
    TQsVpxPieceDeflater deflater(threads, Report.Fonts(), Check);
    quint64 total = 0;
    size_t pagesIn = 0; // in the pieces collected
    uLong adler = adler32(0, nullptr, 0);
    QString failure;

    const auto collect = [&] {
        TQsVpxPiece *p = working.front();
        working.pop_front();
        deflater.Wait(p);
        if (failure.isEmpty() && !p->Ok)
            failure = p->Why.isEmpty() ? QStringLiteral("压缩失败") : p->Why;
        if (failure.isEmpty()) {
            // The room for the whole file is made once, from how the first piece came out:
            // growing it by doubling would copy it and touch fresh memory each time.
            pagesIn += p->PageEnds.size();
            if (pagesIn == p->PageEnds.size() && pagesIn < size_t(Report.PageCount())) {
                const double guess = double(file.size() + qsizetype(p->Stream.Size)) * Report.PageCount() / double(pagesIn) * 1.25;
                try {
                    file.reserve(qsizetype(std::min(guess, double(kMaxFileRoom))));
                } catch (const std::bad_alloc &) {
                    // Then it grows as it goes.
                }
            }
            file.append(p->Stream.Bytes.constData(), qsizetype(p->Stream.Size));
            adler = adler32_combine(adler, p->Stream.Adler, z_off_t(p->Length));
        }
        unused.push_back(p);
    };
    const auto begin = [&](int FirstPage) {
        if (unused.empty())
            collect();
        TQsVpxPiece *p = unused.back();
        unused.pop_back();
        p->Xml.Truncate(0);
        p->Xml.Reserve(QsVpxPieceBytes + QsVpxPieceBytes / 2);
        p->Xml.Append(headBytes);
        p->From = FirstPage == 0 ? 0 : head.Size();
        p->PagesFrom = head.Size();
        p->PageEnds.clear();
        p->FirstPage = FirstPage;
        p->CheckFonts = FirstPage == 0;
        p->Last = false;
        return p;
    };
    const auto send = [&](TQsVpxPiece *P) {
        total += quint64(P->Xml.Size() - P->From);
        working.push_back(P);
        deflater.Add(P);
    };

    TQsVpxPayloadWriter writer(Report, Replaced);
    TQsVpxPiece *piece = begin(0);
    bool tooLarge = false;
    for (int i = 0; i < Report.PageCount() && failure.isEmpty(); ++i) {
        writer.Page(piece->Xml, i);
        piece->PageEnds.push_back(piece->Xml.Size());
        if (total + (piece->Xml.Size() - piece->From) > QsVpxMaxPayload) {
            tooLarge = true;
            break;
        }
        if (piece->Xml.Size() - piece->From >= QsVpxPieceBytes && i + 1 < Report.PageCount()) {
            send(piece);
            piece = begin(i + 1);
        }
    }
    piece->Xml.Append("</vpx>\n");
    piece->Last = true;
    if (!tooLarge && failure.isEmpty())
        send(piece);
    while (!working.empty())
        collect();
    if (Report.PagesLost()) {
        Error = Report.StoreError();
        return QByteArray();
    }
    if (tooLarge || total > QsVpxMaxPayload) {
        Error = QStringLiteral("报表过大，无法保存为报表文件（内容超过 %1 MB）。").arg(QsVpxMaxPayload >> 20);
        return QByteArray();
    }
    if (!failure.isEmpty()) {
        Error = Check ? QStringLiteral("要写出的内容无法再读出（%1）").arg(failure) : failure;
        return QByteArray();
    }
    for (int shift = 24; shift >= 0; shift -= 8)
        file.append(char(adler >> shift & 0xff));
    // What the guess made beyond the file is given back (in place: nothing is copied).
    file.squeeze();
    const quint32 len = quint32(total);
    for (int i = 0; i < 4; ++i)
        file[7 + i] = char(len >> (8 * i) & 0xff);
    // And the reader takes the file's header for what it holds.
    if (const QString fault = VpxHeaderFault(file, file.size() - QsVpxHeaderSize); Check && !fault.isEmpty()) {
        Error = QStringLiteral("要写出的内容无法再读出（%1）").arg(fault);
        return QByteArray();
    }
    return file;
}

} // namespace

QByteArray VpxReportFile(const TQsPreparedReport &Report, QString &Error, bool Check, qsizetype *Replaced)
{
    QString why;
    if (!Report.WithinFileBounds(why)) {
        Error = QStringLiteral("报表过大，无法保存为报表文件（%1）。").arg(why);
        return QByteArray();
    }
    try {
        return MakeFile(Report, Error, Check, Replaced);
    } catch (const std::bad_alloc &) {
        Error = QStringLiteral("内存不足");
        return QByteArray();
    }
}

QString VpxReplacedNotice(qsizetype Count)
{
    return QStringLiteral("报表中有 %1 个字符无法写入报表文件，已换成“\uFFFD”。").arg(Count);
}

bool VpxSaveReport(const TQsPreparedReport &Report, const QString &FileName, QString &Error, bool OverwriteReadOnly)
{
    QString err;
    qsizetype replaced = 0;
    // The bytes are read back as they are made, before they replace anything: every page
    // must come back as it was written.
    const QByteArray bytes = VpxReportFile(Report, err, true, &replaced);
    if (bytes.isEmpty()) {
        Error = QStringLiteral("无法保存报表文件“%1”：%2").arg(FileName, err);
        return false;
    }
    TSafeFileWriter writer(FileName, {.OverwriteReadOnly = OverwriteReadOnly});
    if (!writer.Open(bytes.size()) || !writer.Write(bytes) || !writer.Commit()) {
        writer.Abort();
        // A full disk, a read-only file or missing rights are said as the project save says
        // them, naming the file once; any other failure names the step that failed after it.
        Error = writer.Failure() != TWriteFailure::Other
                    ? writer.ErrorString()
                    : QStringLiteral("无法保存报表文件“%1”：%2").arg(FileName, writer.ErrorString());
        return false;
    }
    // And what reached the disk is what was read back, compared a piece at a time.
    QFile written(writer.FilePath());
    bool same = written.open(QIODevice::ReadOnly) && written.size() == bytes.size();
    QByteArray piece(qsizetype(QsVpxPieceBytes), Qt::Uninitialized);
    for (qint64 at = 0; same && at < bytes.size();) {
        const qint64 got = written.read(piece.data(), std::min<qint64>(piece.size(), bytes.size() - at));
        same = got > 0 && std::memcmp(piece.constData(), bytes.constData() + at, size_t(got)) == 0;
        at += got;
    }
    if (!same) {
        Error = QStringLiteral("无法保存报表文件“%1”：写出的文件读回时与写出的内容不同").arg(FileName);
        return false;
    }
    Error = replaced > 0 ? VpxReplacedNotice(replaced) : QString();
    return true;
}
