#include "unQsExpr.h"

#include "gloQsConst.h"
#include "unCalcObj.h"
#include "unCharScan.h"
#include "unQsEnhancedCalcObj.h"
#include "unQsSAXHandler.h"
#include "unQsXmlElement.h"
#include "unQsXmlFunc.h"

#include <algorithm>
#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

bool IsNumberChar(QChar ch)
{
    return (ch >= u'0' && ch <= u'9') || ch == u'.';
}

// The first "." that starts a run of digits and full stops longer than one character, -1
// when there is none. Most numbers of an expression have a fraction, so the full stops are
// judged eight at a time, each with the characters on either side.
qsizetype FirstBareFraction(QStringView text)
{
    const char16_t *p = text.utf16();
    const qsizetype size = text.size();
    const auto bare = [&](qsizetype i) {
        return p[i] == u'.' && i + 1 < size && IsNumberChar(p[i + 1]) && (i == 0 || !IsNumberChar(p[i - 1]));
    };
    if (size < 2)
        return -1;
    if (bare(0))
        return 0;
    qsizetype i = 1;
#if defined(__SSE2__)
    const __m128i dot = _mm_set1_epi16(u'.');
    const __m128i zeroChar = _mm_set1_epi16(u'0');
    const __m128i nine = _mm_set1_epi16(9);
    const __m128i zero = _mm_setzero_si128();
    const auto numberChars = [&](__m128i v) {
        // A digit: v - '0' is 0..9 (below '0' the difference wraps far above 9).
        const __m128i digit = _mm_cmpeq_epi16(_mm_subs_epu16(_mm_sub_epi16(v, zeroChar), nine), zero);
        return _mm_or_si128(digit, _mm_cmpeq_epi16(v, dot));
    };
    for (; i + 9 <= size; i += 8) {
        const __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + i));
        const __m128i dots = _mm_cmpeq_epi16(here, dot);
        if (_mm_movemask_epi8(dots) == 0)
            continue;
        const __m128i before = numberChars(_mm_loadu_si128(reinterpret_cast<const __m128i *>(p + i - 1)));
        const __m128i after = numberChars(_mm_loadu_si128(reinterpret_cast<const __m128i *>(p + i + 1)));
        if (const int mask = _mm_movemask_epi8(_mm_andnot_si128(before, _mm_and_si128(dots, after))))
            return i + (__builtin_ctz(unsigned(mask)) >> 1);
    }
#endif
    for (; i < size; ++i)
        if (bare(i))
            return i;
    return -1;
}

// Every run of digits and full stops that begins with "." and is longer than one character
// gets a "0" in front, wherever it stands (x.25 -> x0.25); a lone "." stays.
QString NormalizeNumbers(const QString &text)
{
    // Most texts have no such run: they are handed back as they are, sharing the caller's
    // copy, so a row keeps one copy of its expression text, not two.
    const QChar *chars = text.constData();
    const qsizetype size = text.size();
    const qsizetype first = FirstBareFraction(text);
    if (first < 0)
        return text;
    QString result;
    result.reserve(size + 4);
    result.append(chars, first);
    for (qsizetype i = first; i < size;) {
        if (!IsNumberChar(text[i])) {
            result += text[i++];
            continue;
        }
        qsizetype end = i + 1;
        while (end < text.size() && IsNumberChar(text[end]))
            ++end;
        if (text[i] == u'.' && end - i > 1)
            result += u'0';
        result += QStringView(text).sliced(i, end - i);
        i = end;
    }
    return result;
}

// A bracket of any kind, full-width or not, as the round one of its side; any other
// character as it is.
QChar RoundBracketOf(QChar ch)
{
    switch (ch.unicode()) {
    case u'｛':
    case u'（':
    case u'{':
    case u'[':
        return u'(';
    case u'｝':
    case u'）':
    case u'}':
    case u']':
        return u')';
    default:
        return ch;
    }
}

// What is left after the remarks: every other bracket, full-width or not, is a round one.
void MakeBracketsRound(QString &text)
{
    // Read first: a text without such brackets stays shared with the row's own text. The
    // full-width ones stand above U+FF07.
    const qsizetype first = IndexOfAnyChar<u'\uFF07'>(text, 0, {u'[', u']', u'{', u'}'});
    if (first < 0)
        return;
    for (qsizetype i = first; i < text.size(); ++i)
        text[i] = RoundBracketOf(text[i]);
}

// A character the remark pass must look at: an ASCII square bracket or brace, or one above
// U+FF07 (the full-width brackets and braces are there).
bool IsBracketOrWide(char16_t ch)
{
    return (ch | 0x20) == u'{' || (ch | 0x20) == u'}' || ch > u'\uFF07';
}

// The index of the first such character at or after From, -1 when there is none. "[" and
// "]" differ from "{" and "}" by one bit, so two comparisons find all four.
qsizetype NextBracketOrWide(QStringView text, qsizetype from)
{
    const char16_t *p = text.utf16();
    const qsizetype size = text.size();
    qsizetype i = from;
#if defined(__SSE2__)
    const __m128i bit = _mm_set1_epi16(0x20);
    const __m128i openBrace = _mm_set1_epi16(u'{');
    const __m128i closeBrace = _mm_set1_epi16(u'}');
    const __m128i wide = _mm_set1_epi16(short(0xFF07));
    const __m128i zero = _mm_setzero_si128();
    const auto hits = [&](__m128i v) {
        const __m128i folded = _mm_or_si128(v, bit);
        const __m128i brackets = _mm_or_si128(_mm_cmpeq_epi16(folded, openBrace), _mm_cmpeq_epi16(folded, closeBrace));
        // Units not above U+FF07 leave nothing after the saturating subtraction.
        const __m128i notWide = _mm_cmpeq_epi16(_mm_subs_epu16(v, wide), zero);
        return _mm_or_si128(_mm_andnot_si128(notWide, _mm_cmpeq_epi16(zero, zero)), brackets);
    };
    for (; i + 16 <= size; i += 16) {
        const __m128i a = hits(_mm_loadu_si128(reinterpret_cast<const __m128i *>(p + i)));
        const __m128i b = hits(_mm_loadu_si128(reinterpret_cast<const __m128i *>(p + i + 8)));
        if (const unsigned mask = unsigned(_mm_movemask_epi8(_mm_packs_epi16(a, b))))
            return i + __builtin_ctz(mask);
    }
#endif
    for (; i < size; ++i)
        if (IsBracketOrWide(p[i]))
            return i;
    return -1;
}

// The remarks between the one-character marks Open and Close taken out and the other
// brackets made round, in one pass: StripRemarkText and then MakeBracketsRound. Each mark
// is a bracket or a character above U+FF07 (every remark style's are).
bool StripRemarksRoundBrackets(const QString &text, QChar open, QChar close, QString &kept)
{
    return StripOneCharRemarks(
        text, open, close, [&](qsizetype from) { return NextBracketOrWide(text, from); }, RoundBracketOf, kept);
}

bool IsExprEndTag(const QString &TagName)
{
    for (const QStringView tag : QsExprXml::EndTags)
        if (IsTag(TagName, tag))
            return true;
    return false;
}

} // namespace

void TQsExpr::SetText(const QString &S)
{
    // The text may also have been replaced by reading or copying since.
    if (S == FGivenText && !FGivenText.isNull() && FText == FGivenBecame)
        return;
    FGivenText = S;
    TExpr::SetText(NormalizeNumbers(S));
    FGivenBecame = FText;
}

TRemarkSymbol RemarkSymbolOf(int Style)
{
    switch (Style) {
    case 0:
        return {QStringLiteral("{"), QStringLiteral("}")};
    case 1:
        return {QStringLiteral("｛"), QStringLiteral("｝")};
    case 2:
        return {QStringLiteral("["), QStringLiteral("]")};
    default:
        return {};
    }
}

bool CarryRemarks(const QString &Text, int From, int To, QString &Carried)
{
    const TRemarkSymbol from = RemarkSymbolOf(From);
    const TRemarkSymbol to = RemarkSymbolOf(To);
    if (from == to) {
        Carried = Text;
        return true;
    }
    // Without brackets of its own the new style could not hold the remarks.
    if (to.Open.isEmpty())
        return false;
    const QChar open = from.Open.isEmpty() ? QChar() : from.Open[0];
    const QChar close = from.Close.isEmpty() ? QChar() : from.Close[0];
    const QChar newOpen = to.Open[0];
    const QChar newClose = to.Close[0];
    QString out;
    out.reserve(Text.size());
    for (qsizetype i = 0; i < Text.size(); ++i) {
        const QChar ch = Text[i];
        if (!open.isNull() && ch == open) {
            // A remark runs to the next closing bracket, or to the end where none follows
            // (an error, which stays one).
            const qsizetype end = Text.indexOf(close, i + 1);
            const QStringView remark = QStringView(Text).mid(i + 1, (end < 0 ? Text.size() : end) - i - 1);
            if (remark.contains(newClose))
                return false;
            out += newOpen;
            out += remark;
            if (end < 0)
                break;
            out += newClose;
            i = end;
        } else if (!close.isNull() && ch == close) {
            // A closing bracket outside a remark is an error, and the new one is too.
            out += newClose;
        } else if (ch == newOpen) {
            out += u'(';
        } else if (ch == newClose) {
            out += u')';
        } else {
            out += ch;
        }
    }
    Carried = out;
    return true;
}

void TQsExpr::SetRemarkType(quint8 Style)
{
    // Any other style leaves the pair as it is.
    if (const TRemarkSymbol symbol = RemarkSymbolOf(Style); !symbol.Open.isEmpty())
        FRemarkSymbol = symbol;
}

TCalcObj *TQsExpr::Calculator() const
{
    TCalcObj *calc = FIsVarList ? GlobalEnhancedCalcObj : FHasNameValueList ? NameValueCalcObj : GlobalCalcObj;
    QS_ASSERT(calc, QStringLiteral("表达式计算器尚未创建"), "BusiModel/unQsExpr");
    return calc;
}

int TQsExpr::Calculate(IScript *Script)
{
    // The text without its remarks is made for each calculation, never kept: every row of a
    // project would otherwise hold a second copy of its expression.
    QString prepared;
    const QString &open = FRemarkSymbol.Open;
    const QString &close = FRemarkSymbol.Close;
    if (open.size() == 1 && close.size() == 1 && IsBracketOrWide(open[0].unicode()) &&
        IsBracketOrWide(close[0].unicode())) {
        if (!StripRemarksRoundBrackets(FText, open[0], close[0], prepared))
            return Finish(-1, false, 0);
        return Evaluate(Script, prepared);
    }
    if (!StripRemarkText(FText, open, close, prepared))
        return Finish(-1, false, 0);
    MakeBracketsRound(prepared);
    return Evaluate(Script, prepared);
}

int TQsExpr::CalculateRaw(IScript *Script)
{
    return Evaluate(Script, FText);
}

int TQsExpr::Evaluate(IScript *Script, const QString &Text)
{
    TCalcObj *calc = Calculator();
    double value = 0;
    const int result = calc->Calc(Script, Text, value);
    // Read right after this evaluation: the calculator's flag describes the Calc that
    // ended last, which a later evaluation of any other expression replaces.
    return Finish(result, calc->HasErrField(), value);
}

int TQsExpr::Finish(int Result, bool HasErrField, double Value)
{
    switch (Result) {
    case 0:
        FCalcError = ceCorrect;
        break;
    case -1:
        FCalcError = ceExprError;
        break;
    case -2:
        FCalcError = ceNAN;
        break;
    default:
        break;
    }
    FHasErrField = HasErrField;
    FCalculated = Result == 0 && !HasErrField;
    FValue = FCalculated ? Value : 0;
    return Result;
}

bool TQsExpr::RoundValue(qint8 Digit)
{
    if (TryRoundByDigits(Digit, FValue, FValue))
        return true;
    FCalcError = ceNAN;
    return false;
}

int TQsExpr::SaveToStream(QIODevice *Stream)
{
    WriteStep(this, u": Write Attribute Error!", [&] {
        WriteXmlAttrText(Stream, QsExprXml::Text, FText);
        WriteXmlAttrFloat(Stream, QsExprXml::Value, FValue);
        WriteXmlAttrBool(Stream, QsExprXml::Calculated, FCalculated);
        WriteXmlText(Stream, u">");
    });
    return 0;
}

int TQsExpr::SaxStartElement(const QString &TagName, const TSaxAttributes &Attributes, TObject *&Child)
{
    Child = nullptr;
    if (!TagName.isEmpty())
        return saOk;
    // The stored text is taken as it stands, without the number normalisation of SetText.
    QString text = SaxAttrText(Attributes, QsExprXml::Text);
    const double value = XmlTextToFloat(SaxAttrText(Attributes, QsExprXml::Value));
    const bool calculated = IsTrueText(SaxAttrText(Attributes, QsExprXml::Calculated));
    FText = std::move(text);
    FValue = value;
    FCalculated = calculated;
    return saOk;
}

int TQsExpr::SaxEndElement(const QString &TagName, int &Action)
{
    if (IsExprEndTag(TagName))
        Action = eaPop;
    return 0;
}

// ---- Rounding ---------------------------------------------------------------------------

bool TryRoundByDigits(qint8 Digit, double X, double &Result)
{
    if (!std::isfinite(X))
        return false;
    if (std::fabs(X) <= 1e-10) {
        Result = 0;
        return true;
    }
    const double p = std::pow(10.0, -Digit);
    const double c = X * p;
    if (!std::isfinite(c) || p == 0)
        return false;
    // Whole units as an integer has them: no negative zero (-0.001 rounds to 0, not -0).
    const double t = std::trunc(c) + 0.0;
    // The fraction counted in steps of 1e-7, ties to even.
    const double f = std::nearbyint(std::fabs(c - t) * 1e7);
    if (f < 5000000)
        Result = t / p;
    else
        Result = (c >= 0 ? t + 1 : t - 1) / p;
    return true;
}

double RoundByDigits(qint8 Digit, double X)
{
    double result = 0;
    if (!TryRoundByDigits(Digit, X, result))
        throw EInvalidOp();
    return result;
}
