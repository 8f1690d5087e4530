#include "unNumberText.h"

#include "unQsError.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>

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

    // %.*e rounds to the requested digits once; both notations are then laid out from
    // the same digits, so the choice of notation never rounds a second time.
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*e", significantDigits - 1, value);
    const char *p = buf;
    bool negative = false;
    if (*p == '-') {
        negative = true;
        ++p;
    }
    std::string digits;
    for (; *p && *p != 'e'; ++p)
        if (*p >= '0' && *p <= '9')
            digits.push_back(*p);
    const int exp10 = std::atoi(p + 1); // value = d.ddd * 10^exp10
    while (digits.size() > 1 && digits.back() == '0')
        digits.pop_back();

    std::string out;
    if (negative)
        out.push_back('-');
    // Fixed while the integer part fits the digits and the magnitude is at least 1e-5.
    if (exp10 < significantDigits && exp10 >= -5) {
        if (exp10 < 0) {
            out += "0.";
            out.append(static_cast<size_t>(-exp10 - 1), '0');
            out += digits;
        } else {
            const size_t intLen = static_cast<size_t>(exp10) + 1;
            if (digits.size() <= intLen) {
                out += digits;
                out.append(intLen - digits.size(), '0');
            } else {
                out.append(digits, 0, intLen);
                out.push_back('.');
                out.append(digits, intLen, std::string::npos);
            }
        }
    } else {
        out.push_back(digits[0]);
        if (digits.size() > 1) {
            out.push_back('.');
            out.append(digits, 1, std::string::npos);
        }
        out.push_back('E');
        out += std::to_string(exp10);
    }
    return QString::fromLatin1(out.c_str());
}

QString FloatToStr(double value)
{
    return FloatToStrG(value, 15);
}

bool TryStrToFloat(const QString &text, double &value)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return false;
    const QString upper = t.toUpper();
    if (upper == QLatin1String("NAN")) {
        value = std::numeric_limits<double>::quiet_NaN();
        return true;
    }
    if (upper == QLatin1String("INF") || upper == QLatin1String("+INF")) {
        value = std::numeric_limits<double>::infinity();
        return true;
    }
    if (upper == QLatin1String("-INF")) {
        value = -std::numeric_limits<double>::infinity();
        return true;
    }
    const QByteArray latin = t.toLatin1();
    const char *first = latin.constData();
    const char *last = first + latin.size();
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

bool TryStrToInt(const QString &text, int &value)
{
    const QByteArray latin = text.trimmed().toLatin1();
    const char *first = latin.constData();
    const char *last = first + latin.size();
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
