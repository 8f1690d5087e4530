#include "unStringFormat.h"

#include "unQsError.h"

namespace {

const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Six-bit value of a Base64 letter, -1 for "=", -2 for a separator, -3 for anything else.
int LetterValue(char c)
{
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    switch (c) {
    case '+':
        return 62;
    case '/':
        return 63;
    case '=':
        return -1;
    case ' ': case '$': case '(': case ')': case '[': case ']': case '{': case '}':
    case ',': case ';': case ':': case '-': case '_': case '\\': case '*': case '"':
    case '\'': case '\t': case '\n': case '\r':
        return -2;
    default:
        return -3;
    }
}

} // namespace

QByteArray TStringFormat_MIME64::ToStr(const QByteArray &bytes) const
{
    QByteArray text;
    text.reserve((bytes.size() + 2) / 3 * 4);
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.constData());
    const qsizetype n = bytes.size();
    qsizetype i = 0;
    for (; i + 3 <= n; i += 3) {
        const quint32 group = (quint32(p[i]) << 16) | (quint32(p[i + 1]) << 8) | p[i + 2];
        text.append(kAlphabet[(group >> 18) & 63]);
        text.append(kAlphabet[(group >> 12) & 63]);
        text.append(kAlphabet[(group >> 6) & 63]);
        text.append(kAlphabet[group & 63]);
    }
    if (n - i == 1) {
        const quint32 group = quint32(p[i]) << 16;
        text.append(kAlphabet[(group >> 18) & 63]);
        text.append(kAlphabet[(group >> 12) & 63]);
        text.append("==");
    } else if (n - i == 2) {
        const quint32 group = (quint32(p[i]) << 16) | (quint32(p[i + 1]) << 8);
        text.append(kAlphabet[(group >> 18) & 63]);
        text.append(kAlphabet[(group >> 12) & 63]);
        text.append(kAlphabet[(group >> 6) & 63]);
        text.append('=');
    }
    return text;
}

bool TStringFormat_MIME64::IsValid(const QByteArray &text) const
{
    for (const char c : text)
        if (LetterValue(c) == -3)
            return false;
    return true;
}

QByteArray TStringFormat_MIME64::StrTo(const QByteArray &text) const
{
    if (!IsValid(text))
        throw EQsError(QStringLiteral("Input is not an valid %1 Format.").arg(Name()));

    QByteArray letters;
    letters.reserve(text.size() + 3);
    for (const char c : text)
        if (LetterValue(c) != -2)
            letters.append(c);
    while (letters.size() % 4 != 0)
        letters.append('=');

    // Every "=" takes one byte off the end of the output, wherever it stands: a text with
    // "=" inside loses bytes at the end, not at the "=". More "=" than bytes gives nothing.
    QByteArray bytes;
    bytes.reserve(letters.size() / 4 * 3);
    qsizetype padding = 0;
    for (qsizetype i = 0; i < letters.size(); i += 4) {
        quint32 group = 0;
        for (qsizetype j = 0; j < 4; ++j) {
            const int value = LetterValue(letters.at(i + j));
            group <<= 6;
            if (value >= 0)
                group |= quint32(value);
            else
                ++padding;
        }
        bytes.append(char((group >> 16) & 0xFF));
        bytes.append(char((group >> 8) & 0xFF));
        bytes.append(char(group & 0xFF));
    }
    bytes.truncate(qMax<qsizetype>(0, bytes.size() - padding));
    return bytes;
}

const TStringFormat &StringFormat(int format)
{
    static const TStringFormat_MIME64 mime64;
    if (format == fmtDEFAULT || format == fmtMIME64)
        return mime64;
    throw EQsError(QStringLiteral("String format %1 is not registered.").arg(format));
}
