/*
 * Parses one fixed spelling of the report's XML straight from a byte buffer and gives up at the
 * first departure from it, leaving a resume point from which the general reader can go on.
 * ReadHead comes first, since it sets the position and line that ReadPages continues from, one
 * ReadPage at a time. A tag is brought whole into the buffer, split by Attributes, and its raw
 * values are converted before the next search. Drawing in more bytes can move the buffer, so
 * places are kept as offsets from FPos and pointers are taken afresh.
 */
#include "unQsVpxFastReader.h"

#include "unQsVpxReader.h"

#include <QBuffer>

#include <zlib.h>

#include <algorithm>
#include <cmath>

// Tells whether Adler is the check of the payload before the resume point, without needing those
// bytes: the buffered bytes from that point on are summed, joined to Adler and compared with the
// check of all the stream has served. With FBase 1000, a resume offset of 1200 and 500 bytes
// buffered, 300 bytes are summed.
bool TQsVpxFastReader::SameBefore(quint32 Adler) const
{
    // The sum can only be formed while the resume point is still buffered and the buffer ends
    // exactly where the served bytes do; otherwise the answer is no.
    const qsizetype from = qsizetype(FResumeOffset - FBase);
    if (!FStream || from < 0 || FBase + FBuf.size() != FStream->Served())
        return false;
    const qsizetype rest = FBuf.size() - from;
    const uLong restAdler = adler32_z(1, reinterpret_cast<const Bytef *>(FBuf.constData() + from), size_t(rest));
    return adler32_combine(Adler, restAdler, z_off_t(rest)) == FStream->ServedAdler();
}

// Turns UTF-8 into UTF-16 units at Out and returns their number, or -1 for anything left to the
// general reader. Out is not checked for room: the caller provides one unit for each input byte,
// which is enough because no sequence or reference gives more units than it has bytes. Content
// admits line breaks, tabs, bare quotes and "&#13;", which a value may not have. Lines is added
// to, and may have grown even when the result is -1.
qsizetype TQsVpxFastReader::Decode(const char *P, const char *End, char16_t *Out, bool Content, qint64 &Lines)
{
    char16_t *o = Out;
    const auto done = [&](bool Ok) { return Ok ? qsizetype(o - Out) : qsizetype(-1); };
    // Eight bytes at a time while they are plain ASCII: none below a blank or above 0x7F,
    // no '&', '<', '>' (nor '"' in a value). Most of a text is so.
    constexpr quint64 ones = 0x0101010101010101ull, highs = 0x8080808080808080ull;
    // Nonzero exactly when some byte of X is zero: 0x00 less 0x01 borrows into the high bit, which
    // was clear before. Xoring with a repeated character first turns the search for zero into a
    // search for that character.
    const auto zeroIn = [](quint64 X) { return (X - ones) & ~X & highs; };
    const auto byteIn = [&](quint64 X, uchar C) { return zeroIn(X ^ (ones * C)); };
    while (P < End) {
        while (End - P >= 8) {
            quint64 x;
            // Copied rather than read through a cast, since P can have any alignment.
            std::memcpy(&x, P, sizeof x);
            // (with no high bit set, a byte below a blank borrows from its own high bit)
            if ((x & highs) || ((x - ones * 0x20) & ~x & highs) || byteIn(x, '&') || byteIn(x, '<') || byteIn(x, '>')
                || (!Content && byteIn(x, '"')))
                break;
            for (int k = 0; k < 8; ++k)
                o[k] = char16_t(uchar(P[k]));
            P += 8;
            o += 8;
        }
        if (P == End)
            break;
        // One character is handled singly, then the eight-byte loop is tried again from wherever P
        // has come to.
        const uchar c = uchar(*P);
        if (c < 0x80) {
            if (c >= 0x20 && c != '&' && c != '<' && c != '>' && (Content || c != '"')) {
                *o++ = char16_t(c);
                ++P;
                continue;
            }
            if (c == '&') {
                // Only these references are decoded; another one, such as "&apos;" or "&#10;",
                // makes the whole text fail.
                static const struct { const char *Ref; int Length; char16_t Char; bool Content; } refs[] = {
                    {"&amp;", 5, u'&', false}, {"&lt;", 4, u'<', false}, {"&gt;", 4, u'>', false},
                    {"&quot;", 6, u'"', false}, {"&#13;", 5, u'\r', true}};
                bool found = false;
                for (const auto &r : refs) {
                    if ((!r.Content || Content) && End - P >= r.Length && std::memcmp(P, r.Ref, size_t(r.Length)) == 0) {
                        *o++ = r.Char;
                        P += r.Length;
                        found = true;
                        break;
                    }
                }
                if (!found)
                    return done(false);
                continue;
            }
            if (Content && (c == '\n' || c == '\t')) {
                Lines += c == '\n';
                *o++ = char16_t(c);
                ++P;
                continue;
            }
            // A raw carriage return ends here, since XML would turn it into a line break, along
            // with other control characters, a bare '<' or '>', and a quote, tab or line break in
            // a value.
            return done(false);
        }
        char32_t u;
        int n;
        // 0xC0 and 0xC1 could only begin overlong forms, and bytes from 0xF5 on only values past
        // 0x10FFFF, so they are no lead bytes. n is the number of bytes that must follow.
        if (c >= 0xC2 && c <= 0xDF) {
            u = c & 0x1F;
            n = 1;
        } else if (c >= 0xE0 && c <= 0xEF) {
            u = c & 0x0F;
            n = 2;
        } else if (c >= 0xF0 && c <= 0xF4) {
            u = c & 0x07;
            n = 3;
        } else {
            return done(false);
        }
        if (End - P <= n)
            return done(false);
        for (int k = 1; k <= n; ++k) {
            const uchar d = uchar(P[k]);
            if ((d & 0xC0) != 0x80)
                return done(false);
            // Six bits come from each following byte: E4 B8 AD goes from 0x4 to 0x138 to 0x4E2D.
            u = u << 6 | (d & 0x3F);
        }
        // Refuses overlong forms, values past Unicode's end, encoded surrogates and the two
        // noncharacters XML excludes. Two-byte forms need no length test, as their lead starts at
        // 0xC2.
        if ((n == 2 && u < 0x800) || (n == 3 && (u < 0x10000 || u > 0x10FFFF)) || (u >= 0xD800 && u <= 0xDFFF)
            || u == 0xFFFE || u == 0xFFFF)
            return done(false);
        // 0x1F600 less 0x10000 is 0xF600, which gives the pair 0xD83D 0xDE00.
        if (u >= 0x10000) { // four bytes give two units
            *o++ = char16_t(0xD800 + ((u - 0x10000) >> 10));
            *o++ = char16_t(0xDC00 + ((u - 0x10000) & 0x3FF));
        } else {
            *o++ = char16_t(u);
        }
        P += n + 1;
    }
    return done(true);
}

// Accepts the attributes only in the order of Names, each as one space, the name, '=' and a value
// in double quotes. Values needs a place for each name and receives pointers into the buffer, not
// decoded text. P ends just after the last closing quote, and the caller must check what follows
// it; after a failure P may stand midway.
bool TQsVpxFastReader::Attributes(const char *&P, const char *End, std::initializer_list<std::string_view> Names, TValue *Values)
{
    int k = 0;
    for (const std::string_view name : Names) {
        const size_t n = name.size();
        // An attribute with an empty value takes n + 4 bytes, so this length test also covers the
        // reads up to P[n + 2].
        if (End - P < qsizetype(n) + 4 || P[0] != ' ' || P[n + 1] != '=' || P[n + 2] != '"')
            return false;
        // (names are a letter or a few: compared here rather than by a call for each)
        for (size_t c = 0; c < n; ++c)
            if (P[1 + c] != name[c])
                return false;
        P += n + 3;
        // Values are short: a loop of its own is quicker than a call for each.
        const char *close = P;
        while (close < End && *close != '"')
            ++close;
        if (close == End)
            return false;
        Values[k] = {P, close, k};
        ++k;
        P = close + 1;
    }
    return true;
}

// Plain decimals are gathered as a whole number and divided once: "-12.50" becomes 1250 with two
// decimals, then -12.5. Fifteen digits and the powers up to 1e15 are exact in a double, so only
// the division rounds. Other spellings are decoded and left to VpxParseNumber. Out may be written
// even when the result is false.
bool TQsVpxFastReader::Num(const TValue &V, double &Out, double Min, double Max)
{
    // As ParseNumber has it: a sign, at most 15 digits, decimal places after a point.
    const char *p = V.Begin;
    const bool negative = p < V.End && *p == '-';
    p += negative;
    qint64 whole = 0;
    int digits = 0, decimals = 0;
    bool point = false;
    for (; p < V.End; ++p) {
        const char c = *p;
        if (c >= '0' && c <= '9') {
            if (++digits > 15)
                break;
            whole = whole * 10 + (c - '0');
            decimals += point;
        } else if (c == '.' && !point) {
            point = true;
        } else {
            break;
        }
    }
    bool ok = false;
    // An empty value, a point with no digits after it, as in "5.", or a sixteenth digit takes the
    // slower way; ".5" passes here.
    if (p == V.End && digits > 0 && (!point || decimals > 0)) {
        static constexpr double kPowers[] = {1, 10, 100, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
        const double v = double(whole) / kPowers[decimals];
        Out = negative ? -v : v;
        ok = true;
    } else {
        QStringView text;
        if (!Text(V, text))
            return false;
        Out = VpxParseNumber(text, ok);
    }
    return ok && std::isfinite(Out) && Out >= Min && Out <= Max;
}

// Up to nine digits are summed directly, as 999999999 still fits an int; a sign, any other
// character or a longer value goes to VpxParseInt. Both ways end in the same range check, and Out
// may be written even when that fails.
bool TQsVpxFastReader::Whole(const TValue &V, int &Out, int Min, int Max)
{
    const qsizetype n = V.End - V.Begin;
    bool ok = n > 0 && n <= 9;
    int v = 0;
    for (const char *p = V.Begin; ok && p < V.End; ++p) {
        ok = *p >= '0' && *p <= '9';
        v = v * 10 + (*p - '0');
    }
    if (ok) {
        Out = v;
    } else {
        QStringView text;
        if (!Text(V, text))
            return false;
        Out = VpxParseInt(text, ok);
    }
    return ok && Out >= Min && Out <= Max;
}

// Reads '#' and eight hex digits in QRgb's order, alpha first: "#FF102030" gives 0xFF102030. An
// empty value gives 0, but only where AllowEmpty permits it.
bool TQsVpxFastReader::Color(const TValue &V, QRgb &Out, bool AllowEmpty)
{
    if (V.Begin == V.End && AllowEmpty) {
        Out = 0;
        return true;
    }
    if (V.End - V.Begin == 9 && *V.Begin == '#') {
        quint32 c = 0;
        const char *p = V.Begin + 1;
        for (; p < V.End; ++p) {
            const char d = *p;
            const int x = d >= '0' && d <= '9' ? d - '0' : d >= 'a' && d <= 'f' ? d - 'a' + 10 : d >= 'A' && d <= 'F' ? d - 'A' + 10 : -1;
            if (x < 0)
                break;
            c = c << 4 | quint32(x);
        }
        if (p == V.End) {
            Out = QRgb(c);
            return true;
        }
    }
    // What does not match in its raw form is decoded first, and the length and the '#' are then
    // asked of the decoded characters.
    QStringView text;
    if (!Text(V, text) || text.size() != 9 || text[0] != u'#')
        return false;
    bool ok = false;
    Out = QRgb(text.mid(1).toUInt(&ok, 16));
    return ok;
}

// The opening tag must match byte for byte. Fonts, FLine and FPos are set only once the general
// reader has accepted the table, so Stopped leaves them as they were.
TQsVpxFastReader::TResult TQsVpxFastReader::ReadHead(QList<TQsFontSpec> &Fonts)
{
    static const char lead[] = "<vpx version=\"1\">";
    const qsizetype leadLength = qsizetype(sizeof lead - 1);
    while (Avail() < leadLength && More()) {
    }
    if (Avail() < leadLength || std::memcmp(FBuf.constData(), lead, size_t(leadLength)) != 0)
        return Stopped;
    // The font table goes to the general reader on its own, as a document closed after it.
    static const QByteArrayView close("</fonts>");
    qsizetype at = -1;
    for (qsizetype from = 0;;) {
        at = QByteArrayView(FBuf).indexOf(close, from);
        if (at >= 0 || FBuf.size() >= kHeadBytes)
            break;
        // The tag may be split between two chunks, so the search steps back by its length: after
        // 1000 bytes it resumes at 992.
        from = std::max<qsizetype>(0, FBuf.size() - close.size());
        if (!More())
            break;
    }
    if (at < 0)
        return Stopped;
    const qsizetype end = at + close.size();
    QByteArray head = FBuf.left(end);
    // A comment, CDATA section or processing instruction could hold a "</fonts>" that closes
    // nothing, and a lone carriage return is a line end that counting '\n' would miss.
    if (head.contains("<!") || head.contains("<?") || head.contains('\r'))
        return Stopped;
    head += "</vpx>";
    QBuffer buffer(&head);
    buffer.open(QIODevice::ReadOnly);
    TQsVpxReader reader(&buffer, nullptr);
    QList<TQsFontSpec> fonts;
    if (!reader.ReadHead(fonts))
        return Stopped;
    Fonts = fonts;
    FLine = 1 + qint64(std::count(FBuf.constData(), FBuf.constData() + end, '\n'));
    FPos = end;
    return Read;
}

// Appends up to MaxPages whole pages; Read with Done false means that the batch is full and the
// next call can go on. On Stopped, Pages keeps the finished pages and the resume point lies just
// after them. PagesSoFar carries the total from call to call, so QsVpxMaxPages bounds the document
// and not the batch.
TQsVpxFastReader::TResult TQsVpxFastReader::ReadPages(std::vector<TQsPreparedPage> &Pages, int MaxPages, int FontCount,
                                                  int &PagesSoFar, bool &Done)
{
    Done = false;
    for (int n = 0; n < MaxPages; ++n) {
        // Taken before the blanks are skipped, so that offset and line belong to the same byte and
        // a stop anywhere in the next page falls back to here.
        FResumeOffset = FBase + FPos;
        FResumeLine = FLine;
        FSkipped = 0;
        if (!SkipSpace(kElementBytes))
            return Stopped;
        // Blanks and tag share one allowance: after 300 skipped bytes the '>' must come within
        // kElementBytes - 300.
        if (Find('>', 0, kElementBytes - FSkipped) < 0)
            return Stopped;
        const char *p = FBuf.constData() + FPos;
        if (Avail() >= 6 && std::memcmp(p, "</vpx>", 6) == 0) {
            // Nothing but line breaks and spaces may follow, to the end the header gave.
            const qint64 line = FLine;
            FPos += 6;
            FSkipped = 0;
            const bool more = SkipSpace(kElementBytes);
            FLine = line;
            // The end counts only if the blanks reach the end of both buffer and input and the
            // stream, if there is one, completed; a truncated stream is thus not taken for a
            // finished document.
            if (more || FPos != FBuf.size() || FSkipped >= kElementBytes || !FEof || (FStream && !FStream->Complete()))
                return Stopped;
            Done = true;
            return Read;
        }
        if (Avail() < 6 || std::memcmp(p, "<page ", 6) != 0 || PagesSoFar >= QsVpxMaxPages)
            return Stopped;
        TQsPreparedPage page;
        // A page that fails partway is dropped whole, to be read again from the resume point.
        if (!ReadPage(page, FontCount))
            return Stopped;
        Pages.push_back(std::move(page));
        ++PagesSoFar;
    }
    return Read;
}

// Reads one page up to and including its end tag. FPos moves on only when an item has been
// accepted, so within an item offsets count from its '<'. On false, Page may be partly filled and
// FPos may stand inside the page; the caller falls back on its resume point.
bool TQsVpxFastReader::ReadPage(TQsPreparedPage &Page, int FontCount)
{
    // The longest list below, a text item's, has twelve attributes.
    TValue v[16];
    QStringView view;
    const auto num = [this](const TValue &V, double &Out, double Min = -QsVpxMaxCoord, double Max = QsVpxMaxCoord) {
        return Num(V, Out, Min, Max);
    };
    const auto whole = [this](const TValue &V, int &Out, int Min, int Max) { return Whole(V, Out, Min, Max); };
    const auto color = [this](const TValue &V, QRgb &Out, bool AllowEmpty) { return Color(V, Out, AllowEmpty); };
    // The page's start tag: the caller found its '>'.
    {
        const qsizetype close = Find('>', 0, kElementBytes);
        // Steps over "<page" to the space that Attributes expects before the first name.
        const char *p = FBuf.constData() + FPos + 5;
        const char *const end = FBuf.constData() + FPos + close;
        int orient = 0;
        if (!Attributes(p, end, {"w", "h", "paper", "orient"}, v) || p != end || !num(v[0], Page.Width, 1)
            || !num(v[1], Page.Height, 1) || !whole(v[3], orient, 0, 1))
            return false;
        if (!Text(v[2], view))
            return false;
        Page.Paper = view.toString();
        Page.Orientation = quint8(orient);
        FPos += close + 1;
    }
    // Running totals of the page: UTF-16 units of text and decoded bytes of images.
    qint64 text = 0;
    qint64 images = 0;
    for (;;) {
        FSkipped = 0;
        if (!SkipSpace(kElementBytes))
            return false;
        const qsizetype close = Find('>', 0, kElementBytes - FSkipped);
        // At least two characters must precede the '>', so that p[0] to p[2] can be read below.
        if (close < 2)
            return false;
        const char *p = FBuf.constData() + FPos;
        const char *const tagEnd = p + close;
        if (close == 6 && std::memcmp(p, "</page", 6) == 0) {
            // Checked here as well as before each item, since the last item may be the one that
            // passed a limit.
            if (text > QsVpxMaxPageText || images > QsVpxMaxPageImageBytes)
                return false;
            FPos += close + 1;
            return true;
        }
        if (int(Page.Items.size()) >= QsVpxMaxItemsPerPage || text > QsVpxMaxPageText || images > QsVpxMaxPageImageBytes)
            return false;
        if (p[0] != '<' || p[2] != ' ')
            return false;
        const char kind = p[1];
        // Leaves p on the space after the kind letter, where Attributes starts.
        p += 2;
        TQsDisplayItem it;
        double x, y, w, h, pen;
        if (kind == 't') {
            // The font index must be below FontCount, so with no fonts no text item is accepted.
            int f = 0, ha = 0, va = 0, wrap = 0, frame = 0;
            if (!Attributes(p, tagEnd, {"x", "y", "w", "h", "f", "ha", "va", "wrap", "fc", "bg", "frame", "fw"}, v)
                || p != tagEnd || !num(v[0], x) || !num(v[1], y) || !num(v[2], w, 0) || !num(v[3], h, 0)
                || !whole(v[4], f, 0, FontCount - 1) || !whole(v[5], ha, 0, 2) || !whole(v[6], va, 0, 2)
                || !whole(v[7], wrap, 0, 1) || !color(v[8], it.Color, false) || !color(v[9], it.Background, true)
                || !whole(v[10], frame, 0, 15) || !num(v[11], pen, 0, 100))
                return false;
            // The text runs to the next '<', which must close the item.
            const qsizetype lt = Find('<', close + 1, kElementBytes - FSkipped);
            if (lt < 0)
                return false;
            // Find only promises the '<'; the closing tag's four bytes may still have to be drawn
            // in.
            while (Avail() < lt + 4 && More()) {
            }
            if (Avail() < lt + 4 || lt + 4 > kElementBytes - FSkipped)
                return false;
            // Taken again because the search may have moved the buffer; p and tagEnd are not used
            // after this.
            const char *b = FBuf.constData() + FPos;
            if (std::memcmp(b + lt, "</t>", 4) != 0)
                return false;
            qint64 lines = 0;
            // Without the '>' and the '<' themselves: with them at 90 and 95, the text has four
            // bytes.
            const qsizetype bytes = lt - close - 1;
            if (bytes > kLongText) {
                // A long text is decoded into the item's own, which a text of one byte a
                // character fills, rather than copied there after.
                it.Text = QString(bytes, Qt::Uninitialized);
                const qsizetype n = Decode(b + close + 1, b + lt, reinterpret_cast<char16_t *>(it.Text.data()), true, lines);
                if (n < 0 || n > QsVpxMaxTextLength)
                    return false;
                it.Text.truncate(n);
                // Text of three-byte characters fills a third of the room: 30000 bytes give 10000
                // units, and the spare memory is given back.
                if (n < it.Text.capacity() / 2)
                    it.Text.squeeze();
            } else if (bytes > 0) {
                // A scratch buffer kept between items, with one unit of room for each byte, as
                // Decode requires.
                FText.resize(size_t(bytes));
                const qsizetype n = Decode(b + close + 1, b + lt, FText.data(), true, lines);
                if (n < 0)
                    return false;
                it.Text = QString(reinterpret_cast<const QChar *>(FText.data()), n);
            }
            it.Rect = QRectF(x, y, w, h);
            VpxSetTextFields(it, f, ha, va, wrap, frame, pen);
            text += it.Text.size();
            // Added only now that the item is accepted, so breaks in a refused text are not
            // counted.
            FLine += lines;
            FPos += lt + 4;
        } else if (kind == 'l') {
            double x2, y2;
            // Between the last value and the '>' only the '/' of an empty element may stand.
            if (!Attributes(p, tagEnd, {"x1", "y1", "x2", "y2", "w", "c"}, v) || p + 1 != tagEnd || *p != '/'
                || !num(v[0], x) || !num(v[1], y) || !num(v[2], x2) || !num(v[3], y2) || !num(v[4], pen, 0, 100)
                || !color(v[5], it.Color, false))
                return false;
            it.Kind = TQsItemKind::Line;
            // The end points keep their order, so a line from x 10 to x 4 has a width of -6.
            it.Rect = QRectF(QPointF(x, y), QPointF(x2, y2));
            it.PenWidth = float(pen);
            FPos += close + 1;
        } else if (kind == 'r') {
            if (!Attributes(p, tagEnd, {"x", "y", "w", "h", "lw", "c", "fill"}, v) || p + 1 != tagEnd || *p != '/'
                || !num(v[0], x) || !num(v[1], y) || !num(v[2], w, 0) || !num(v[3], h, 0) || !num(v[4], pen, 0, 100)
                || !color(v[5], it.Color, false) || !color(v[6], it.Background, true))
                return false;
            it.Kind = TQsItemKind::Rect;
            it.Rect = QRectF(x, y, w, h);
            it.PenWidth = float(pen);
            FPos += close + 1;
        } else if (kind == 'i') {
            if (!Attributes(p, tagEnd, {"type", "x", "y", "w", "h"}, v) || p != tagEnd || !num(v[1], x)
                || !num(v[2], y) || !num(v[3], w, 0) || !num(v[4], h, 0) || !Text(v[0], view) || (view != u"png" && view != u"jpeg"))
                return false;
            it.Kind = TQsItemKind::Image;
            it.Rect = QRectF(x, y, w, h);
            // For an image, Text carries the format's name and Data the decoded bytes.
            it.Text = view.toString();
            const qsizetype lt = Find('<', close + 1, close + 1 + kImageBytes);
            if (lt < 0)
                return false;
            while (Avail() < lt + 4 && More()) {
            }
            // Base64 takes four characters for every three bytes begun, so ten bytes need (10 + 2)
            // / 3 * 4 = 16. With 1024 characters to spare, longer data is refused before it is
            // decoded.
            if (Avail() < lt + 4 || lt - close - 1 > (QsVpxMaxImageBytes + 2) / 3 * 4 + 1024)
                return false;
            const char *b = FBuf.constData() + FPos;
            if (std::memcmp(b + lt, "</i>", 4) != 0)
                return false;
            // Decoded where it stands: anything but Base64 (a reference, a break) fails here
            // and is left to the general reader, which decodes the same way.
            auto decoded = QByteArray::fromBase64Encoding(QByteArray::fromRawData(b + close + 1, lt - close - 1),
                                                          QByteArray::AbortOnBase64DecodingErrors);
            if (!decoded)
                return false;
            it.Data = *decoded;
            images += it.Data.size();
            FPos += lt + 4;
        } else {
            return false;
        }
        // Each accepted kind has by now moved FPos past its item, so the next round starts on what
        // follows it.
        Page.Items.push_back(std::move(it));
    }
}
