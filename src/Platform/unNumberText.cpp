#include "unNumberText.h"

#include "unQsError.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>

namespace {

// The text without the blanks around it, one byte a character: what is not ASCII becomes
// '?', which no number holds. Numbers are short; a longer text goes to the heap.
class TNumberBytes
{
public:
    explicit TNumberBytes(QStringView Text)
    {
        const QStringView t = Text.trimmed();
        char *out = FBuffer;
        if (t.size() > qsizetype(sizeof FBuffer)) {
            FLong.resize(t.size());
            out = FLong.data();
        }
        for (qsizetype i = 0; i < t.size(); ++i) {
            const char16_t c = t[i].unicode();
            out[i] = c < 0x80 ? char(c) : '?';
        }
        FFirst = out;
        FLast = out + t.size();
    }
    const char *First() const { return FFirst; }
    const char *Last() const { return FLast; }

private:
    char FBuffer[64];
    QByteArray FLong;
    const char *FFirst = nullptr;
    const char *FLast = nullptr;
};

// Quantities are mostly short decimals ("12.5", "0.375"): when value is exactly the double
// nearest to a decimal of at most six places below 1e9 (at most 15 digits), that decimal is
// also what rounding value to 15 digits gives, and it is written without the general
// conversion. Anything else answers false.
bool QuickDecimalText(double value, QString &text)
{
    constexpr double Scale = 1e6;
    const double magnitude = std::fabs(value);
    if (!(magnitude < 1e9) || magnitude < 1e-5)
        return false;
    const long long scaled = std::llround(magnitude * Scale);
    if (double(scaled) / Scale != magnitude)
        return false;
    char digits[24];
    const int count = int(std::to_chars(digits, digits + sizeof digits, scaled).ptr - digits);
    char out[32];
    int len = 0;
    if (value < 0)
        out[len++] = '-';
    const int intLen = count - 6;
    if (intLen > 0) {
        for (int i = 0; i < intLen; ++i)
            out[len++] = digits[i];
    } else {
        out[len++] = '0';
    }
    // Below 1 the digits are all fraction, led by the zeros that six places need.
    const int fracStart = std::max(intLen, 0);
    int fracEnd = count;
    while (fracEnd > fracStart && digits[fracEnd - 1] == '0')
        --fracEnd;
    if (fracEnd > fracStart) {
        out[len++] = '.';
        for (int i = intLen; i < 0; ++i)
            out[len++] = '0';
        for (int i = fracStart; i < fracEnd; ++i)
            out[len++] = digits[i];
    }
    text = QString::fromLatin1(out, len);
    return true;
}

} // namespace

QString FloatToStrG(double value, int significantDigits)
{
    if (std::isnan(value))
        return QStringLiteral("NAN");
    if (std::isinf(value))
        return value > 0 ? QStringLiteral("INF") : QStringLiteral("-INF");
    if (significantDigits < 1)
        significantDigits = 1;
    if (significantDigits > 17)
        significantDigits = 17;
    if (value == 0)
        return QStringLiteral("0");
    if (QString quick; significantDigits == 15 && QuickDecimalText(value, quick))
        return quick;

    // The value rounded once to the requested digits in scientific form (the shortest
    // digits that read back, when they are no more than the requested ones: for up to 15
    // digits of a normal number they are the same digits); both notations are then laid out from those
    // digits, so the choice of notation never rounds a second time.
    char sci[48];
    std::to_chars_result written = std::to_chars(sci, sci + sizeof sci, value, std::chars_format::scientific);
    const auto digitCount = [&](const char *end) {
        int n = 0;
        for (const char *p = sci; p < end && *p != 'e'; ++p)
            n += *p >= '0' && *p <= '9';
        return n;
    };
    if (significantDigits > 15 || std::fabs(value) < std::numeric_limits<double>::min() ||
        digitCount(written.ptr) > significantDigits)
        written = std::to_chars(sci, sci + sizeof sci, value, std::chars_format::scientific, significantDigits - 1);
    const char *p = sci;
    const char *const sciEnd = written.ptr;
    bool negative = false;
    if (*p == '-') {
        negative = true;
        ++p;
    }
    char digits[24];
    int digitLen = 0;
    for (; p < sciEnd && *p != 'e'; ++p)
        if (*p >= '0' && *p <= '9')
            digits[digitLen++] = *p;
    int exp10 = 0; // value = d.ddd * 10^exp10
    std::from_chars(p + 1 + (p[1] == '+'), sciEnd, exp10);
    while (digitLen > 1 && digits[digitLen - 1] == '0')
        --digitLen;

    char out[64];
    int len = 0;
    const auto put = [&](char ch) { out[len++] = ch; };
    const auto putRun = [&](const char *from, int count) {
        for (int i = 0; i < count; ++i)
            out[len++] = from[i];
    };
    if (negative)
        put('-');
    // Fixed while the integer part fits the digits and the magnitude is at least 1e-5.
    if (exp10 < significantDigits && exp10 >= -5) {
        if (exp10 < 0) {
            put('0');
            put('.');
            for (int i = 0; i < -exp10 - 1; ++i)
                put('0');
            putRun(digits, digitLen);
        } else {
            const int intLen = exp10 + 1;
            if (digitLen <= intLen) {
                putRun(digits, digitLen);
                for (int i = digitLen; i < intLen; ++i)
                    put('0');
            } else {
                putRun(digits, intLen);
                put('.');
                putRun(digits + intLen, digitLen - intLen);
            }
        }
    } else {
        put(digits[0]);
        if (digitLen > 1) {
            put('.');
            putRun(digits + 1, digitLen - 1);
        }
        put('E');
        len = int(std::to_chars(out + len, out + sizeof out, exp10).ptr - out);
    }
    return QString::fromLatin1(out, len);
}

QString FloatToStr(double value)
{
    return FloatToStrG(value, 15);
}

bool TryStrToFloat(QStringView text, double &value)
{
    const QStringView t = text.trimmed();
    if (t.isEmpty())
        return false;
    // The words end in a letter, which no number does: a number is not compared with them.
    const char16_t tail = t.back().unicode() | 0x20;
    if (tail == u'n' || tail == u'f') {
        const auto is = [&t](QLatin1StringView word) { return t.compare(word, Qt::CaseInsensitive) == 0; };
        if (is(QLatin1StringView("NAN"))) {
            value = std::numeric_limits<double>::quiet_NaN();
            return true;
        }
        if (is(QLatin1StringView("INF")) || is(QLatin1StringView("+INF"))) {
            value = std::numeric_limits<double>::infinity();
            return true;
        }
        if (is(QLatin1StringView("-INF"))) {
            value = -std::numeric_limits<double>::infinity();
            return true;
        }
    }
    TNumberBytes bytes(text);
    const char *first = bytes.First();
    const char *last = bytes.Last();
    bool negative = false;
    if (*first == '+' || *first == '-') {
        negative = *first == '-';
        ++first;
    }
    // from_chars would accept "inf"/"nan" spellings and hex; only plain decimals pass here.
    if (first == last || !((*first >= '0' && *first <= '9') || *first == '.'))
        return false;
    bool sawDigit = false;
    for (const char *c = first; c < last; ++c) {
        const char ch = *c;
        if (ch >= '0' && ch <= '9')
            sawDigit = true;
        else if (ch != '.' && ch != 'e' && ch != 'E' && ch != '+' && ch != '-')
            return false;
    }
    if (!sawDigit)
        return false;
    double parsed = 0;
    const auto res = std::from_chars(first, last, parsed, std::chars_format::general);
    if (res.ec == std::errc::result_out_of_range) {
        // Keep the C library's answer for values beyond the range (infinity or zero).
        parsed = std::strtod(std::string(first, last).c_str(), nullptr);
    } else if (res.ec != std::errc() || res.ptr != last) {
        return false;
    }
    value = negative ? -parsed : parsed;
    return true;
}

double StrToFloatDef(const QString &text, double fallback)
{
    double v;
    return TryStrToFloat(text, v) ? v : fallback;
}

double StrToFloat(const QString &text)
{
    double v;
    if (!TryStrToFloat(text, v))
        throw EConvertError(QStringLiteral("'%1' is not a valid floating point value").arg(text));
    return v;
}

bool TryStrToInt(QStringView text, int &value)
{
    TNumberBytes bytes(text);
    const char *first = bytes.First();
    const char *last = bytes.Last();
    if (first != last && *first == '+')
        ++first;
    if (first == last)
        return false;
    int parsed = 0;
    const auto res = std::from_chars(first, last, parsed, 10);
    if (res.ec != std::errc() || res.ptr != last)
        return false;
    value = parsed;
    return true;
}

int StrToIntDef(const QString &text, int fallback)
{
    int v;
    return TryStrToInt(text, v) ? v : fallback;
}

QString FloatToPlainStr(double Value)
{
    const QString text = FloatToStr(Value);
    const qsizetype e = text.indexOf(QLatin1Char('E'));
    int exponent = 0;
    if (e < 0 || !TryStrToInt(text.mid(e + 1), exponent))
        return text;
    QString mantissa = text.left(e);
    const bool negative = mantissa.startsWith(QLatin1Char('-'));
    if (negative)
        mantissa.remove(0, 1);
    qsizetype point = mantissa.indexOf(QLatin1Char('.'));
    if (point < 0)
        point = mantissa.size();
    const QString digits = QString(mantissa).remove(QLatin1Char('.'));
    const qsizetype shifted = point + exponent;
    QString plain;
    if (shifted <= 0)
        plain = QStringLiteral("0.") + QString(-shifted, QLatin1Char('0')) + digits;
    else if (shifted >= digits.size())
        plain = digits + QString(shifted - digits.size(), QLatin1Char('0'));
    else
        plain = digits.left(shifted) + QLatin1Char('.') + digits.mid(shifted);
    return negative ? QLatin1Char('-') + plain : plain;
}
