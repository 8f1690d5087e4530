#include "unCalcObj.h"

#include "unMessageService.h"
#include "unNumberText.h"

#include <QScopeGuard>

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <numbers>

TCalcObj *GlobalCalcObj = nullptr;

namespace {

// The kept programs are bounded by their total size: one unit per entry plus one per
// token and per recorded query, so long expressions take a larger share. The bound holds a
// few thousand programs (some twenty units each): the texts a user works on and the
// expressions that repeat across a book. A project's first calculation reads each of its
// expressions once, and a cache that kept them all would only hold memory; an evicted
// program costs a conversion, never a wrong result.
constexpr int PostfixCacheMaxCost = 1 << 16;

// Slots of the table of texts converted once: some thousands of texts a user recalculates,
// in 32 KB.
constexpr size_t SeenOnceSlots = 4096;

// A quick hash of a text for that table, four characters at a time; far cheaper than the
// library's for the long texts of a calculation book. A collision only costs a conversion.
size_t TextHash(QStringView text)
{
    constexpr quint64 multiplier = 0x9E3779B97F4A7C15ull;
    quint64 hash = multiplier ^ quint64(text.size());
    const char16_t *chars = text.utf16();
    const qsizetype size = text.size();
    qsizetype i = 0;
    for (; i + 4 <= size; i += 4) {
        quint64 word = 0;
        std::memcpy(&word, chars + i, sizeof word);
        hash = std::rotl(hash ^ word, 29) * multiplier;
    }
    for (; i < size; ++i)
        hash = std::rotl(hash ^ chars[i], 29) * multiplier;
    return size_t(hash ^ (hash >> 32));
}

bool IsAsciiDigit(QChar ch)
{
    return ch >= u'0' && ch <= u'9';
}

bool IsAsciiLetterOrDigit(QChar ch)
{
    return IsAsciiDigit(ch) || (ch >= u'a' && ch <= u'z') || (ch >= u'A' && ch <= u'Z');
}

// Names and function names are upper-cased in ASCII only: CJK and other letters stay as
// written, so scopes see the same bytes whatever the locale.
QString AsciiUpper(const QString &text)
{
    qsizetype i = 0;
    while (i < text.size() && !(text[i] >= u'a' && text[i] <= u'z'))
        ++i;
    if (i == text.size())
        return text;
    QString upper = text;
    for (QChar &ch : upper)
        if (ch >= u'a' && ch <= u'z')
            ch = QChar(ch.unicode() - u'a' + u'A');
    return upper;
}

bool IsBlankText(const QString &text)
{
    for (QChar ch : text)
        if (!ch.isSpace())
            return false;
    return true;
}

enum TBuiltin { bfMax, bfMin, bfSin, bfCos, bfTan, bfCotan, bfSqr, bfSqrt, bfCube, bfLn, bfLogN, bfExp, bfCount };

struct TBuiltinInfo
{
    QLatin1StringView Name;  // upper-cased, without "_"
    int ParamCount;
};

constexpr TBuiltinInfo Builtins[bfCount] = {
    {QLatin1StringView("MAX"), 2}, {QLatin1StringView("MIN"), 2},  {QLatin1StringView("SIN"), 1},
    {QLatin1StringView("COS"), 1}, {QLatin1StringView("TAN"), 1},  {QLatin1StringView("COTAN"), 1},
    {QLatin1StringView("SQR"), 1}, {QLatin1StringView("SQRT"), 1}, {QLatin1StringView("CUBE"), 1},
    {QLatin1StringView("LN"), 1},  {QLatin1StringView("LOGN"), 2}, {QLatin1StringView("EXP"), 1},
};

int BuiltinOf(QStringView upperName)
{
    for (int i = 0; i < bfCount; ++i)
        if (upperName == Builtins[i].Name)
            return i;
    return -1;
}

// A built-in name written as FuncParamCount asks for it ("_MAX").
int BuiltinOfCountName(QStringView upperCountName)
{
    return upperCountName.startsWith(u'_') ? BuiltinOf(upperCountName.sliced(1)) : -1;
}

// A function name as written in an expression ("_max"): "_" and ASCII letters and digits,
// whose upper-cased form names a built-in function, or -1.
int BuiltinOfWritten(QStringView funcName)
{
    // The longest built-in name has five letters.
    char upper[5];
    const qsizetype length = funcName.size() - 1;
    if (length < 1 || length > qsizetype(sizeof upper))
        return -1;
    for (qsizetype k = 0; k < length; ++k) {
        const char16_t ch = funcName[k + 1].unicode();
        upper[k] = char(ch >= u'a' && ch <= u'z' ? ch - u'a' + u'A' : ch);
    }
    const QLatin1StringView name(upper, length);
    for (int i = 0; i < bfCount; ++i)
        if (Builtins[i].Name == name)
            return i;
    return -1;
}

// The upper-cased texts of a built-in function's name, made once: "MAX" and "_MAX".
struct TBuiltinTexts
{
    QString Name;
    QString CountName;
};

const TBuiltinTexts &BuiltinTexts(int builtin)
{
    static const auto texts = [] {
        std::array<TBuiltinTexts, bfCount> made;
        for (int i = 0; i < bfCount; ++i) {
            made[size_t(i)].Name = Builtins[i].Name;
            made[size_t(i)].CountName = u'_' + made[size_t(i)].Name;
        }
        return made;
    }();
    return texts[size_t(builtin)];
}

// A number text as the postfix and the call tokens write it, "50%" meaning 0.5.
bool PercentNumber(QStringView text, double &value)
{
    const bool percent = text.endsWith(u'%');
    if (!TryStrToFloat((percent ? text.chopped(1) : text).toString(), value))
        return false;
    if (percent)
        value /= 100;
    return true;
}

// Reads the plain decimal text [first, last) as TryStrToFloat does: correctly rounded,
// and past the range of a double as the C library answers (an infinity or zero).
double ReadDecimal(char *first, char *last)
{
    double parsed = 0;
    const auto read = std::from_chars(first, last, parsed, std::chars_format::general);
    if (read.ec == std::errc::result_out_of_range) {
        const char kept = *last;
        *last = '\0';
        parsed = std::strtod(first, nullptr);
        *last = kept;
    }
    return parsed;
}

// The value of a short decimal literal: Digits as an integer of at most 15 digits, with
// Fraction of them after the point (-1 or 0 for none). Both Digits and the power of ten
// are exact doubles, so their quotient is the correctly rounded value, the same that the
// general reading gives.
double ShortDecimal(quint64 digits, int fraction, bool negative, bool percent)
{
    static constexpr double kPowers[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                         1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    double value = double(digits);
    if (fraction > 0)
        value /= kPowers[fraction];
    if (negative)
        value = -value;
    return percent ? value / 100 : value;
}

constexpr int ShortDecimalDigits = 15;

// The value of a number literal the converter read: digits with at most one point, an
// optional leading "-" and trailing "%". The same value as PercentNumber gives its text,
// without building strings.
double LiteralValue(QLatin1StringView text)
{
    const bool percent = text.endsWith(u'%');
    if (percent)
        text.chop(1);
    // The literals of an expression are short decimals ("2.85").
    {
        const bool negative = text.startsWith(u'-');
        quint64 digits = 0;
        int count = 0;
        int fraction = -1;
        bool plain = true;
        for (qsizetype i = negative ? 1 : 0; i < text.size() && plain; ++i) {
            const char ch = text[i].toLatin1();
            if (ch >= '0' && ch <= '9') {
                digits = digits * 10 + quint64(ch - '0');
                ++count;
                if (fraction >= 0)
                    ++fraction;
            } else if (ch == '.' && fraction < 0) {
                fraction = 0;
            } else {
                plain = false;
            }
        }
        if (plain && count > 0 && count <= ShortDecimalDigits)
            return ShortDecimal(digits, fraction, negative, percent);
    }
    QVarLengthArray<char, 64> buf(text.size() + 1);
    std::copy(text.begin(), text.end(), buf.begin());
    const double value = ReadDecimal(buf.data(), buf.data() + text.size());
    return percent ? value / 100 : value;
}

// An argument passes to a function through its 15-digit text: the value read back from
// FloatToStr(value), computed without building the text. Both sides round the same 15
// significant digits and read them back exactly, so the double is the same; a zero loses
// its sign and a not-a-number its payload, as the text does.
double RoundTrip15(double value)
{
    if (std::isnan(value))
        return std::numeric_limits<double>::quiet_NaN();
    if (std::isinf(value) || value == 0)
        return value == 0 ? 0.0 : value;
    // Whole numbers below 1e15 have at most 15 digits: their text reads back exactly.
    if (std::fabs(value) < 1e15 && value == std::trunc(value))
        return value;
    // So does the double nearest to a short decimal (a dimension such as 2.85): when the
    // value is m / 10^k for a whole m below 1e15, it lies within half a unit of its last
    // bit of that decimal, far closer than half a unit of the 15th digit, so its 15-digit
    // text is that decimal, which reads back as the value itself.
    if (std::fabs(value) < 1e9) {
        static constexpr double kPowers[] = {1e1, 1e2, 1e3, 1e4, 1e5, 1e6};
        for (const double power : kPowers) {
            const double digits = std::nearbyint(value * power);
            if (std::fabs(digits) < 1e15 && digits / power == value)
                return value;
        }
    }
    char buf[48];
    const auto written = std::to_chars(buf, buf + sizeof buf - 1, value, std::chars_format::scientific, 14);
    return ReadDecimal(buf, written.ptr);
}

// A floating-point failure of an operation: a not-a-number made from numbers, or an
// infinity made from finite values (overflow, a pole such as ln 0). Values that already
// were not-a-number or infinite pass through as they are.
bool MathFailed(double result, double a, double b)
{
    if (std::isnan(result))
        return !std::isnan(a) && !std::isnan(b);
    if (std::isinf(result))
        return std::isfinite(a) && std::isfinite(b);
    return false;
}

// a^b: a whole exponent within the 32-bit range by repeated squaring (a^0 is 1, also for
// a = 0, and a negative exponent takes the reciprocal); any other exponent is 0 for a = 0
// and e^(b ln a) otherwise.
double Power(double a, double b)
{
    if (b == std::trunc(b) && std::fabs(b) <= 2147483647.0) {
        const qint64 exponent = static_cast<qint64>(b);
        quint64 rest = static_cast<quint64>(exponent < 0 ? -exponent : exponent);
        double result = 1;
        double square = a;
        while (rest != 0) {
            if (rest & 1)
                result *= square;
            rest >>= 1;
            if (rest != 0)
                square *= square;
        }
        return exponent < 0 ? 1 / result : result;
    }
    if (a == 0)
        return 0;
    return std::exp(b * std::log(a));
}

// The five operators. Division by zero (or by not-a-number) is a math error. The other
// floating-point failures (overflow, a negative base under a fractional exponent, 0 to a
// negative power) are math errors as well: the calculator raises nothing, and -2 is what
// callers already mark as "not a number".
int ApplyOperator(QChar op, double a, double b, double &value)
{
    double result = 0;
    switch (op.unicode()) {
    case u'+':
        result = a + b;
        break;
    case u'-':
        result = a - b;
        break;
    case u'*':
        result = a * b;
        break;
    case u'/':
        if (b == 0 || std::isnan(b))
            return -2;
        result = a / b;
        break;
    case u'^':
        result = Power(a, b);
        break;
    default:
        return -1;
    }
    if (MathFailed(result, a, b))
        return -2;
    value = result;
    return 0;
}

// Every built-in but SQRT is guarded: a floating-point failure inside it gives 0 and -2.
int EvalBuiltin(int builtin, const TCalcParams &params, double &value)
{
    const double a = params[0];
    const double b = params[1];
    double result = 0;
    switch (builtin) {
    case bfMax:
        result = a > b ? a : b;
        break;
    case bfMin:
        result = a < b ? a : b;
        break;
    case bfSin:
        result = std::sin(a);
        break;
    case bfCos:
        result = std::cos(a);
        break;
    case bfTan:
        result = std::tan(a);
        break;
    case bfCotan:
        result = 1 / std::tan(a);
        break;
    case bfSqr:
        result = a * a;
        break;
    case bfSqrt:
        if (!(a >= 0)) {
            value = 0;
            return -2;
        }
        value = std::sqrt(a);
        return 0;
    case bfCube:
        result = a * a * a;
        break;
    case bfLn:
        result = std::log(a);
        break;
    case bfLogN:
        result = std::log(b) / std::log(a);
        break;
    case bfExp:
        result = std::exp(a);
        break;
    default:
        return -1;
    }
    if (MathFailed(result, a, Builtins[builtin].ParamCount > 1 ? b : 0)) {
        value = 0;
        return -2;
    }
    value = result;
    return 0;
}

// The scope is held only while a conversion or an evaluation runs; a run nested in another
// gives the outer run its scope back.
class TScopeHold
{
public:
    TScopeHold(IScript *&slot, IScript *script) : FSlot(slot), FOuter(slot) { FSlot = script; }
    ~TScopeHold() { FSlot = FOuter; }
    TScopeHold(const TScopeHold &) = delete;
    TScopeHold &operator=(const TScopeHold &) = delete;

private:
    IScript *&FSlot;
    IScript *FOuter;
};

} // namespace

TCalcObj::TCalcObj() : FSeparator(QStringLiteral("."))
{
    FCache.setMaxCost(PostfixCacheMaxCost);
    FSeenOnce.assign(SeenOnceSlots, 0);
}

TCalcObj::~TCalcObj() = default;

void TCalcObj::SetRecordVariables(bool on)
{
    if (on == (FRecordedVars != nullptr))
        return;
    if (on) {
        FRecordedVars = std::make_unique<QStringList>();
    } else {
        FRecordedVars.reset();
        FRecordedNames.clear();
    }
}

void TCalcObj::RecordVariable(const QString &name, double value)
{
    if (!FRecordedVars)
        return;
    QStringList &names = FRun ? FRun->Names : FRecordedNames;
    if (names.contains(name))
        return;
    names.append(name);
    const QString number = FloatToStr(value);
    QString line;
    line.reserve(name.size() + 1 + number.size());
    line.append(name).append(u'=').append(number);
    (FRun ? FRun->Vars : *FRecordedVars).append(std::move(line));
}

void TCalcObj::SetHasErrField(bool on)
{
    (FRun ? FRun->HasErrField : FHasErrField) = on;
}

// Sets up the state of one Calc and, when it ends, hands the outer run (if any) its state
// back and publishes what this run gathered.
class TCalcObj::TRunHold
{
public:
    TRunHold(TCalcObj &calc, TCalcRun &run) : FCalc(calc), FRun(run), FOuter(calc.FRun) { calc.FRun = &run; }
    ~TRunHold()
    {
        FCalc.FRun = FOuter;
        FCalc.FHasErrField = FRun.HasErrField;
        if (FCalc.FRecordedVars) {
            *FCalc.FRecordedVars = std::move(FRun.Vars);
            FCalc.FRecordedNames = std::move(FRun.Names);
        }
    }
    TRunHold(const TRunHold &) = delete;
    TRunHold &operator=(const TRunHold &) = delete;

private:
    TCalcObj &FCalc;
    TCalcRun &FRun;
    TCalcRun *FOuter;
};

void TCalcObj::ClearPostfixCache()
{
    FCache.clear();
    std::fill(FSeenOnce.begin(), FSeenOnce.end(), size_t(0));
}

namespace {

// Rows: the operator on top of the stack; columns: the incoming character.
constexpr quint8 PriorityTable[8][8] = {
    //  +  -  *  /  ^  (  _  #
    {0, 0, 1, 1, 1, 1, 1, 0}, // +
    {0, 0, 1, 1, 1, 1, 1, 0}, // -
    {0, 0, 0, 0, 1, 1, 1, 0}, // *
    {0, 0, 0, 0, 1, 1, 1, 0}, // /
    {0, 0, 0, 0, 0, 1, 1, 0}, // ^
    {1, 1, 1, 1, 1, 1, 1, 2}, // (
    {2, 2, 2, 2, 2, 1, 2, 2}, // a function name
    {1, 1, 1, 1, 1, 1, 1, 3}, // #
};

// The class of a character in the priority table; 8 for one that has none.
constexpr auto PriorityClasses = [] {
    std::array<quint8, 128> classes{};
    classes.fill(8);
    classes[u'+'] = 0;
    classes[u'-'] = 1;
    classes[u'*'] = 2;
    classes[u'/'] = 3;
    classes[u'^'] = 4;
    classes[u'('] = 5;
    classes[u'_'] = 6;
    classes[u'#'] = 7;
    return classes;
}();

int PriorityClass(QChar ch)
{
    return ch.unicode() < PriorityClasses.size() ? PriorityClasses[ch.unicode()] : 8;
}

// The table with a ninth row and column for the characters without a class: an error
// against everything, so the converter's loop looks up one cell and tests nothing.
constexpr auto FullPriorityTable = [] {
    std::array<std::array<quint8, 9>, 9> table{};
    for (auto &row : table)
        row.fill(2);
    for (int top = 0; top < 8; ++top)
        for (int incoming = 0; incoming < 8; ++incoming)
            table[size_t(top)][size_t(incoming)] = PriorityTable[top][incoming];
    return table;
}();

int Priority(int topClass, int incomingClass)
{
    return FullPriorityTable[size_t(topClass)][size_t(incomingClass)];
}

} // namespace

int TCalcObj::ComparePriority(QChar topChar, QChar incomingChar)
{
    return Priority(PriorityClass(topChar), PriorityClass(incomingChar));
}

// ---- Names and functions ----------------------------------------------------------

int TCalcObj::GetVarValue(const QString &name, int evaluate, double &value)
{
    if (evaluate == 0)
        return 0;
    value = 0;
    IScript *scope = FScope;
    if (!scope)
        return 0;
    qsizetype start = 0;
    if (!FSeparator.isEmpty()) {
        for (qsizetype pos; (pos = name.indexOf(FSeparator, start)) >= 0; start = pos + FSeparator.size()) {
            // A missing sub-scope is no error of the name: the walk just ends with 0.
            scope = scope->GetSubScript(name.mid(start, pos - start));
            if (!scope)
                return 0;
        }
    }
    double found = 0;
    if (scope->GetValue(start == 0 ? name : name.mid(start), found))
        value = found;
    else
        SetHasErrField(true);
    RecordVariable(name, value);
    return 0;
}

int TCalcObj::FieldValueOf(const QString &name, int evaluate, double &value)
{
    if (name == QLatin1StringView("PI")) {
        value = std::numbers::pi;
        return 0;
    }
    try {
        return GetVarValue(name, evaluate, value);
    } catch (...) {
        return -1; // a scope that raises while resolving
    }
}

int TCalcObj::GetFieldValue(const QString &token, int evaluate, double &value)
{
    const QStringView trimmed = QStringView(token).trimmed();
    const qsizetype close = trimmed.indexOf(u']');
    if (close < 1)
        return -1;
    return FieldValueOf(trimmed.sliced(1, close - 1).toString(), evaluate, value);
}

int TCalcObj::CheckField(const QString &token)
{
    double unused = 0;
    return GetFieldValue(token, 0, unused) != 0 ? -1 : 0;
}

int TCalcObj::LiveFieldCheck(const QString &name)
{
    double unused = 0;
    return FieldValueOf(name, 0, unused) != 0 ? -1 : 0;
}

int TCalcObj::ParamCountOf(const QString &upperCountName, int builtin)
{
    if (OnGetFuncParamCount) {
        int count = -1;
        bool handled = false;
        OnGetFuncParamCount(this, upperCountName, count, handled);
        if (handled)
            return count;
    }
    return builtin >= 0 ? Builtins[builtin].ParamCount : -1;
}

int TCalcObj::FuncParamCount(const QString &name)
{
    const QString upper = AsciiUpper(name);
    return ParamCountOf(upper, BuiltinOfCountName(upper));
}

int TCalcObj::EvalCall(const QString &upperName, const QString &upperCountName, int builtin, const double *args,
                       int argCount, double &value)
{
    const int count = ParamCountOf(upperCountName, builtin);
    // A count beyond the eight slots has nowhere to go: an expression error, not a write
    // past the slots.
    if (count < 0 || count > CalcParamSlots)
        return -1;
    // A call without arguments never passes, so a declared count of 0 is reported too.
    if (argCount != count || argCount == 0) {
        ShowWarning(QStringLiteral("参数个数应为") + QString::number(count));
        return -1;
    }
    TCalcParams params{};
    for (int i = 0; i < count; ++i)
        params[i] = args[i];
    if (OnCalcFunc) {
        double handlerValue = 0;
        bool handled = false;
        int result = 0;
        OnCalcFunc(this, upperName, params, 1, handlerValue, handled, result);
        if (handled) {
            value = handlerValue;
            return result;
        }
    }
    if (builtin < 0) {
        ShowWarning(QStringLiteral("无效的函数名:") + upperName);
        return -1;
    }
    return EvalBuiltin(builtin, params, value);
}

int TCalcObj::EvalToken(const QString &token, double &value)
{
    value = 0;
    const QString upper = AsciiUpper(token);
    if (upper.startsWith(u'<')) {
        if (upper.size() < 3 || !upper.endsWith(u'>'))
            return -1;
        return PercentNumber(QStringView(upper).sliced(1, upper.size() - 2), value) ? 0 : -1;
    }
    if (upper.startsWith(u'['))
        return GetFieldValue(upper, 1, value);
    if (!upper.startsWith(u'_') || !upper.endsWith(u'#'))
        return -1;

    // "_NAME_,last,...,first#": the argument texts stand last first.
    const QStringView call = QStringView(upper).chopped(1);
    qsizetype pos = 1;
    while (pos < call.size() && call[pos] != u'_' && call[pos] != u',')
        ++pos;
    const QString name = call.sliced(1, pos - 1).toString();
    if (pos < call.size() && call[pos] == u'_')
        ++pos;
    const QStringView rest = call.sliced(pos);
    QVarLengthArray<double, CalcParamSlots> args;
    bool firstEmpty = true;
    if (!rest.isEmpty()) {
        if (rest[0] != u',')
            return -1;
        const QList<QStringView> texts = rest.sliced(1).split(u',');
        firstEmpty = texts.first().isEmpty();
        for (const QStringView text : texts) {
            for (QChar ch : text)
                if (!IsAsciiDigit(ch) && !QStringView(u".+-%AEFIN").contains(ch))
                    return -1;
            double argument = 0;
            if (!PercentNumber(text, argument))
                argument = 0;
            args.append(argument);
        }
        std::reverse(args.begin(), args.end());
    }
    return EvalCall(name, u'_' + name, BuiltinOf(name), args.data(), firstEmpty ? 0 : int(args.size()), value);
}

// ---- Conversion ---------------------------------------------------------------------

bool TCalcObj::Fail(TConversion &c, const QString &reason)
{
    c.Reason = reason;
    return false;
}

// The operator stack is bounded like the operand stack, the end marker included; nesting
// deeper than that is an expression error.
Q_ALWAYS_INLINE bool TCalcObj::PushOperator(TConversion &c, TOperatorEntry entry)
{
    if (c.Operators.size() >= StackLimit)
        return Fail(c, QStringLiteral("运算符过多，栈溢出"));
    entry.Class = quint8(PriorityClass(entry.Kind));
    c.Operators.append(std::move(entry));
    return true;
}

// Every operand on the stack is a run of the postfix text, and each reduction or call
// joins the top operands in order and appends to them. So the postfix text is exactly what
// was emitted, in order, and only the number of pending operands needs keeping.
void TCalcObj::EmitNumber(TConversion &c, QLatin1StringView numberText)
{
    EmitNumber(c, numberText, c.Program ? LiteralValue(numberText) : 0.0);
}

void TCalcObj::AppendNumberText(TConversion &c, QLatin1StringView numberText)
{
    *c.Text += u'<' + numberText + u'>';
}

void TCalcObj::EmitVariable(TConversion &c, const QString &name)
{
    EmitVariable(c, name, name);
}

void TCalcObj::EmitVariable(TConversion &c, const QString &name, const QString &resolvedName)
{
    if (c.Text)
        *c.Text += u'[' + name + u']';
    if (c.Program) {
        TPostfixToken &token = c.Program->Tokens.emplace_back();
        token.TokenKind = TPostfixToken::Variable;
        token.Name = quint32(c.Program->Names.size());
        c.Program->Names.push_back(AsciiUpper(resolvedName));
    }
}

void TCalcObj::EmitCall(TConversion &c, QStringView funcName, int builtin, const QString &upperCountName)
{
    if (c.Text)
        c.Text->append(funcName).append(u'_');
    if (c.Program) {
        TPostfixToken &token = c.Program->Tokens.emplace_back();
        token.TokenKind = TPostfixToken::Function;
        token.Builtin = qint8(builtin);
        // A built-in function's names are the texts made once.
        if (builtin < 0) {
            token.Name = quint32(c.Program->Names.size());
            c.Program->Names.push_back(upperCountName.sliced(1));
            c.Program->Names.push_back(upperCountName);
        }
    }
}

int TCalcObj::AskField(TConversion &c, const QString &name)
{
    int answer;
    if (c.Prefetched && c.PrefetchIndex < c.Prefetched->size())
        answer = (*c.Prefetched)[c.PrefetchIndex++];
    else
        answer = LiveFieldCheck(name);
    if (c.Program)
        c.Program->Queries.push_back({TConversionQuery::Field, name, answer});
    return answer;
}

int TCalcObj::AskParamCount(TConversion &c, const QString &upperCountName, int builtin)
{
    int answer;
    if (c.Prefetched && c.PrefetchIndex < c.Prefetched->size())
        answer = (*c.Prefetched)[c.PrefetchIndex++];
    else
        answer = std::max(-1, ParamCountOf(upperCountName, builtin));
    if (c.Program)
        c.Program->Queries.push_back({TConversionQuery::ParamCount, upperCountName, answer});
    return answer;
}

Q_ALWAYS_INLINE bool TCalcObj::OperatorStep(TConversion &c, QChar incoming)
{
    const int incomingClass = PriorityClass(incoming);
    for (;;) {
        switch (Priority(c.Operators.last().Class, incomingClass)) {
        case 1:
            return PushOperator(c, TOperatorEntry{incoming});
        case 0:
            if (!ReduceOnce(c))
                return false;
            break;
        default:
            return Fail(c, QStringLiteral("表达式错"));
        }
    }
}

Q_ALWAYS_INLINE bool TCalcObj::ReduceOnce(TConversion &c)
{
    if (c.OperandCount < 2)
        return Fail(c, QStringLiteral("可能给出的函数的参数个数少了，或表达式不正确"));
    EmitOperator(c, c.Operators.last().Kind);
    c.Operators.removeLast();
    --c.OperandCount;
    return true;
}

bool TCalcObj::ReduceToParen(TConversion &c)
{
    for (;;) {
        const QChar top = c.Operators.last().Kind;
        if (top == u'(')
            return true;
        if (top == u'#' || top == u'_')
            return Fail(c, QStringLiteral("表达式错误,括号不匹配"));
        if (!ReduceOnce(c))
            return false;
    }
}

bool TCalcObj::CloseParen(TConversion &c)
{
    if (!ReduceToParen(c))
        return false;
    const TOperatorEntry paren = c.Operators.last();
    c.Operators.removeLast();
    // A "-" sign pending before "(" (after "," inside a call) negates the whole bracket,
    // binding as tightly as it binds to a number there: _MAX(1,-(2)^2) is 4 like
    // _MAX(1,-2^2). Written as "<-1>*" after the bracket's own text. A pending "+" is
    // dropped. An empty bracket has nothing to negate.
    if (paren.Negate && c.OperandCount > paren.OperandsBefore) {
        if (!CheckOperandRoom(c))
            return false;
        EmitNumber(c, QLatin1StringView("-1"));
        EmitOperator(c, u'*');
    }
    if (c.Operators.last().Kind == u'_')
        return CloseCall(c);
    return true;
}

bool TCalcObj::CloseCall(TConversion &c)
{
    const QStringView funcName = c.Operators.last().FuncName;
    // The built-in names are asked with texts made once.
    const int builtin = c.Operators.last().Builtin;
    QString madeName;
    const QString &upperCountName =
        builtin >= 0 ? BuiltinTexts(builtin).CountName : (madeName = AsciiUpper(funcName.toString()));
    const int count = AskParamCount(c, upperCountName, builtin);
    if (count < 0)
        return Fail(c, QStringLiteral("无该函数名"));
    if (c.OperandCount < count)
        return Fail(c, QStringLiteral("可能给出的函数的参数个数少了，或表达式不正确"));
    c.OperandCount -= count;
    if (!CheckOperandRoom(c)) // only a call without arguments grows the stack
        return false;
    EmitCall(c, funcName, builtin, upperCountName);
    ++c.OperandCount;
    c.Operators.removeLast();
    return true;
}

namespace {

// Reads the run of ASCII digits from Text[I] on into Digits (decimal, overflowing harmlessly
// past 19 digits); the index past the run.
Q_ALWAYS_INLINE qsizetype ReadDigitRun(const char16_t *Text, qsizetype I, qsizetype Size, quint64 &Digits)
{
    quint64 digits = Digits;
    for (; I < Size; ++I) {
        const unsigned digit = unsigned(Text[I]) - u'0';
        if (digit > 9)
            break;
        digits = digits * 10 + digit;
    }
    Digits = digits;
    return I;
}

} // namespace

int TCalcObj::Convert(QStringView infix, TConversion &c)
{
    using P = TPrevToken;
    using S = TSignState;
    const QStringView s = infix.trimmed();
    if (s.isEmpty())
        return 0;
    // The text ends with the end marker "#"; the scan stops at the first one.
    const auto at = [&](qsizetype i) { return CharAt(s, i); };
    const auto fail = [&](const QString &reason) {
        Fail(c, reason);
        return -1;
    };
    // The kinds of the previous token that the checks below test, as sets of bits.
    constexpr auto bit = [](P kind) { return 1u << unsigned(kind); };
    constexpr unsigned afterOperand = bit(P::Number) | bit(P::Variable) | bit(P::RParen);
    constexpr unsigned afterOperator = bit(P::AddSub) | bit(P::MulDivPow) | bit(P::FuncName);
    constexpr unsigned noOperandYet = afterOperator | bit(P::Start) | bit(P::Comma);
    const auto prevIn = [&](unsigned kinds) { return ((kinds >> unsigned(c.Prev)) & 1u) != 0; };
    const auto signPending = [&] { return SignPending(c); };
    const QString illegal = QStringLiteral("非法表达式");

    c.Operators.clear();
    PushOperator(c, TOperatorEntry{QChar(u'#')});
    c.OperandCount = 0;
    c.Prev = P::Start;
    c.Sign = S::OperandExpected;

    qsizetype i = 0;
    for (bool ended = false; !ended;) {
        const QChar ch = at(i);
        switch (ch.unicode()) {
        case u'#':
            ended = true;
            break;
        case u' ':
        case u'\t':
        case u'\n':
        case u'\v':
        case u'\f':
        case u'\r':
            ++i;
            break;
        case u'0':
        case u'1':
        case u'2':
        case u'3':
        case u'4':
        case u'5':
        case u'6':
        case u'7':
        case u'8':
        case u'9': {
            if (prevIn(bit(P::Variable) | bit(P::RParen) | bit(P::FuncName)))
                return fail(illegal);
            // Blanks inside a number are dropped: "2 3" reads as 23. The value of a short
            // decimal is worked out while it is read; the number's text is made only for the
            // postfix text and for a long number.
            const qsizetype start = i;
            const bool negative = c.Sign == S::PendingMinus;
            quint64 digits = 0;
            int count = 0;
            int fraction = -1;
            // The digits, a full stop and the digits after it, read in tight loops; a blank or
            // a second full stop is left to the character loop below, which goes on from the
            // state these leave.
            const char16_t *chars = s.utf16();
            const qsizetype size = s.size();
            qsizetype runEnd = ReadDigitRun(chars, i, size, digits);
            count = int(runEnd - i);
            if (runEnd < size && chars[runEnd] == u'.') {
                i = runEnd + 1;
                runEnd = ReadDigitRun(chars, i, size, digits);
                fraction = int(runEnd - i);
                count += fraction;
            }
            i = runEnd;
            for (;; ++i) {
                const QChar d = at(i);
                if (const unsigned digit = unsigned(d.unicode()) - u'0'; digit <= 9) {
                    // Past 15 digits the value is read from the text, so an overflow of
                    // Digits does no harm.
                    digits = digits * 10 + digit;
                    ++count;
                    fraction += fraction >= 0 ? 1 : 0;
                } else if (d == u'.') {
                    if (fraction >= 0)
                        return fail(QStringLiteral("数字中不能同时有多个小数点"));
                    fraction = 0;
                } else if (!d.isSpace()) {
                    break;
                }
            }
            const bool percent = at(i) == u'%';
            const qsizetype end = i;
            if (percent)
                ++i;
            if (!CheckOperandRoom(c))
                return -1;
            if (c.Text || count > ShortDecimalDigits) {
                QVarLengthArray<char, 64> number;
                if (negative)
                    number.append('-');
                for (qsizetype k = start; k < end; ++k)
                    if (!s[k].isSpace())
                        number.append(char(s[k].unicode()));
                if (percent)
                    number.append('%');
                const QLatin1StringView text(number.data(), number.size());
                if (count <= ShortDecimalDigits)
                    EmitNumber(c, text, ShortDecimal(digits, fraction, negative, percent));
                else
                    EmitNumber(c, text);
            } else {
                EmitNumber(c, QLatin1StringView(), ShortDecimal(digits, fraction, negative, percent));
            }
            ++c.OperandCount;
            c.Prev = P::Number;
            c.Sign = S::AfterOperand;
            break;
        }
        case u'(': {
            if (prevIn(afterOperand))
                return fail(illegal);
            const bool negate = c.Sign == S::PendingMinus;
            c.Sign = S::OperandExpected;
            if (!OperatorStep(c, ch))
                return -1;
            c.Operators.last().Negate = negate;
            c.Operators.last().OperandsBefore = c.OperandCount;
            c.Prev = P::LParen;
            ++i;
            break;
        }
        case u'*':
        case u'/':
        case u'^':
            if (!prevIn(afterOperand) || signPending())
                return fail(illegal);
            if (!OperatorStep(c, ch))
                return -1;
            c.Prev = P::MulDivPow;
            ++i;
            break;
        case u'+':
        case u'-':
            if (prevIn(afterOperator))
                return fail(illegal);
            if (c.Sign == S::OperandExpected) {
                // A sign, not an operator: "+" is dropped, "-" negates the next number.
                c.Sign = ch == u'+' ? S::PendingPlus : S::PendingMinus;
            } else if (signPending()) {
                return fail(QStringLiteral("表达式错，运算符不能连续 "));
            } else {
                if (!OperatorStep(c, ch))
                    return -1;
                c.Prev = P::AddSub;
            }
            ++i;
            break;
        case u')':
            if (prevIn(noOperandYet) || signPending())
                return fail(illegal);
            if (!CloseParen(c))
                return -1;
            c.Prev = P::RParen;
            ++i;
            break;
        case u',':
            if (prevIn(noOperandYet | bit(P::LParen)) || signPending())
                return fail(illegal);
            if (!ReduceToParen(c))
                return -1;
            c.Sign = S::OperandExpected;
            if (c.Operators.size() < 2 || c.Operators[c.Operators.size() - 2].Kind != u'_')
                return fail(QStringLiteral("表达式错"));
            c.Prev = P::Comma;
            ++i;
            break;
        case u'_': {
            if (prevIn(afterOperand | bit(P::FuncName)) || signPending())
                return fail(illegal);
            qsizetype end = i + 1;
            while (IsAsciiLetterOrDigit(at(end)))
                ++end;
            if (end == i + 1)
                return fail(QStringLiteral("必须给出函数名"));
            TOperatorEntry entry{QChar(u'_')};
            entry.FuncName = s.sliced(i, end - i);
            entry.Builtin = qint8(BuiltinOfWritten(entry.FuncName));
            if (!PushOperator(c, entry))
                return -1;
            c.Prev = P::FuncName;
            c.Sign = S::AfterOperand;
            i = end;
            break;
        }
        default:
            if (ch.isSpace()) {
                ++i;
            } else if (const TNameRead read = ReadName(s, i, c); read == TNameRead::Failed) {
                return -1;
            } else if (read == TNameRead::NotAName) {
                return fail(QStringLiteral("不可识别的符号"));
            }
            break;
        }
    }

    while (c.Operators.last().Kind != u'#') {
        const QChar top = c.Operators.last().Kind;
        if (top == u'(' || top == u'_')
            return fail(QStringLiteral("输入表达式不正确"));
        if (!ReduceOnce(c))
            return -1;
    }
    if (c.OperandCount != 1)
        return fail(QStringLiteral("操作数数目不正确 "));
    return 0;
}

TCalcObj::TNameRead TCalcObj::ReadName(QStringView s, qsizetype &i, TConversion &c)
{
    using P = TPrevToken;
    if (s[i] != u'[')
        return TNameRead::NotAName;
    const auto fail = [&](const QString &reason) {
        Fail(c, reason);
        return TNameRead::Failed;
    };
    if (PrevIn(c, {P::Number, P::Variable, P::RParen, P::FuncName}) || SignPending(c))
        return fail(QStringLiteral("非法表达式"));
    qsizetype close = i + 1;
    for (; CharAt(s, close) != u']'; ++close)
        if (CharAt(s, close) == u'#')
            return fail(QStringLiteral("缺少符号]"));
    const QString name = s.sliced(i + 1, close - i - 1).toString();
    if (AskField(c, name) != 0)
        return fail(QStringLiteral("[ ] 中字段不可识"));
    if (!CheckOperandRoom(c))
        return TNameRead::Failed;
    EmitVariable(c, name);
    ++c.OperandCount;
    i = close + 1;
    c.Prev = P::Variable;
    c.Sign = TSignState::AfterOperand;
    return TNameRead::Read;
}

int TCalcObj::InfixToPostfix(IScript *script, const QString &infix, QString &postfix)
{
    TScopeHold hold(FScope, script);
    postfix.clear();
    TConversion c;
    c.Text = &postfix;
    if (Convert(infix, c) == 0)
        return 0;
    postfix = QStringLiteral("错误：") + c.Reason;
    return -1;
}

// ---- Calc ---------------------------------------------------------------------------

bool TCalcObj::PrepareExpression(const QString &expr, QString &prepared) const
{
    // Most texts need none of the steps below: one pass over the characters finds out, and
    // such a text is converted as it stands.
    const QChar *chars = expr.constData();
    const bool remarks = FStripRemarks;
    // "-", "{", "}" and "√" are the only characters that may need a step; "{" and "}"
    // stand above every other ASCII character but "|" and "~".
    qsizetype i = IndexOfAnyChar<u'z'>(expr, 0, {u'-'});
    for (; i >= 0; i = IndexOfAnyChar<u'z'>(expr, i + 1, {u'-'})) {
        const char16_t ch = chars[i].unicode();
        if (ch == u'-' ? i == 0 || chars[i - 1] == u'(' : ch == u'√' || (remarks && (ch == u'{' || ch == u'}')))
            break;
    }
    if (i < 0) {
        prepared = expr;
        return true;
    }
    QString text = expr;
    if (FStripRemarks && !StripBraceComments(expr, text))
        return false;
    text = UnaryMinusToZero(text);
    if (text.contains(u'√'))
        text.replace(u'√', QStringLiteral("_SQRT"));
    prepared = std::move(text);
    return true;
}

// The converted form of each text is kept, so an unchanged expression is converted once.
// What a conversion gives depends on the text, on StripRemarks, and on the answers it got
// while it ran: the field check of every bracketed name (GetVarValue with Evaluate 0,
// which an overriding calculator may answer from its scope) and the argument count of
// every call (which OnGetFuncParamCount may answer). A kept program records those
// questions with their answers; on reuse they are asked again, in the same order, of the
// current scope and event. Equal answers mean the converter would take the same path to the
// same postfix, so the kept one is used; at the first different answer the text is
// converted again, fed the answers already obtained, so that every question is still asked
// exactly once and in order, as without the cache. Evaluation always runs live.
const TCalcObj::TPostfixProgram *TCalcObj::ProgramFor(const QString &expr,
                                                      std::shared_ptr<const TPostfixProgram> &holder)
{
    std::vector<int> prefetched;
    // Only a text met before is sought among the kept ones: the first conversion of a text
    // asks nothing of the cache.
    const size_t hash = TextHash(expr);
    const bool metBefore = FSeenOnce[hash % FSeenOnce.size()] == hash;
    // The kept program is held here, not through its cache slot: a question below may run
    // a nested Calc whose insertions evict the slot.
    const TCacheSlot *slot = metBefore ? FCache.object(expr) : nullptr;
    if (const std::shared_ptr<const TPostfixProgram> kept = slot ? slot->Program : nullptr;
        kept && kept->StripRemarks == FStripRemarks) {
        const std::vector<TConversionQuery> &queries = kept->Queries;
        size_t k = 0;
        for (; k < queries.size(); ++k) {
            const TConversionQuery &q = queries[k];
            const int answer = q.QueryKind == TConversionQuery::Field
                                   ? LiveFieldCheck(q.Name)
                                   : std::max(-1, ParamCountOf(q.Name, BuiltinOfCountName(q.Name)));
            if (answer != q.Answer) {
                for (size_t j = 0; j < k; ++j)
                    prefetched.push_back(queries[j].Answer);
                prefetched.push_back(answer);
                break;
            }
        }
        if (k == queries.size()) {
            holder = kept;
            return holder.get();
        }
    }

    // A text met before is kept; one met for the first time is converted into the working
    // program of this depth, reused from one text to the next.
    const bool keep = metBefore;
    TPostfixProgram *program = nullptr;
    if (keep) {
        auto made = std::make_shared<TPostfixProgram>();
        program = made.get();
        holder = std::move(made);
    } else {
        const size_t depth = size_t(std::max(FCalcDepth - 1, 0));
        if (FWorkPrograms.size() <= depth)
            FWorkPrograms.resize(depth + 1);
        if (!FWorkPrograms[depth])
            FWorkPrograms[depth] = std::make_unique<TPostfixProgram>();
        program = FWorkPrograms[depth].get();
        program->Converted = false;
        program->Queries.clear();
        program->Tokens.clear();
        program->Names.clear();
        FSeenOnce[hash % FSeenOnce.size()] = hash;
    }
    program->StripRemarks = FStripRemarks;
    QString prepared;
    if (PrepareExpression(expr, prepared)) {
        TConversion c;
        c.Program = program;
        c.Prefetched = &prefetched;
        // About one token for every two characters of a long expression: reserved at once,
        // the tokens are not moved again while the program grows.
        program->Tokens.reserve(size_t(std::max<qsizetype>(16, prepared.size() / 2)));
        program->Queries.reserve(8);
        program->Converted = Convert(prepared, c) == 0;
        if (!program->Converted)
            program->Tokens.clear();
    }
    const qsizetype cost = 1 + qsizetype(program->Tokens.size() + program->Queries.size());
    if (keep && cost <= PostfixCacheMaxCost)
        FCache.insert(expr, new TCacheSlot{holder}, cost);
    return program;
}

int TCalcObj::RunProgram(const TPostfixProgram &program, double &value)
{
    if (program.Tokens.empty())
        return 0; // the expression held only remarks
    double stack[StackLimit];
    int depth = 0;
    int error = 0;
    for (const TPostfixToken &token : program.Tokens) {
        // Numbers and operators, most of a program, take the short way.
        if (token.TokenKind == TPostfixToken::Number) {
            if (depth >= StackLimit)
                return -1;
            stack[depth++] = token.Value;
            continue;
        }
        if (token.TokenKind == TPostfixToken::Operator) {
            if (depth < 2)
                return -1;
            double v = 0;
            if (const int result = ApplyOperator(QChar(token.Op), stack[depth - 2], stack[depth - 1], v); result < 0)
                return result;
            stack[depth - 2] = v;
            --depth;
            continue;
        }
        double v = 0;
        int result = 0;
        switch (token.TokenKind) {
        case TPostfixToken::Number:
        case TPostfixToken::Operator:
            break;
        case TPostfixToken::Variable:
            result = EvalVariable(program.Names[token.Name], v);
            break;
        case TPostfixToken::Function: {
            const bool builtin = token.Builtin >= 0;
            const QString &name = builtin ? BuiltinTexts(token.Builtin).Name : program.Names[token.Name];
            const QString &countName = builtin ? BuiltinTexts(token.Builtin).CountName : program.Names[token.Name + 1];
            const int count = ParamCountOf(countName, token.Builtin);
            if (count < 0 || count > CalcParamSlots || count > depth) {
                result = -1;
            } else {
                double args[CalcParamSlots];
                for (int k = count - 1; k >= 0; --k)
                    args[k] = RoundTrip15(stack[--depth]);
                result = EvalCall(name, countName, token.Builtin, args, count, v);
            }
            break;
        }
        }
        if (result < 0) {
            error = result;
            break;
        }
        if (depth >= StackLimit) {
            error = -1;
            break;
        }
        stack[depth++] = v;
    }
    if (error == 0 && depth == 1) {
        value = stack[0];
        return 0;
    }
    return error != 0 ? error : -1;
}

int TCalcObj::EvalVariable(const QString &upperName, double &value)
{
    return FieldValueOf(upperName, 1, value);
}

int TCalcObj::Calc(IScript *script, const QString &expr, double &value)
{
    value = 0;
    TCalcRun run;
    TRunHold runHold(*this, run);
    if (IsBlankText(expr))
        return 0;
    TScopeHold hold(FScope, script);
    // A Calc nested in this one (through a scope or an event) works at the next depth.
    ++FCalcDepth;
    const auto leave = qScopeGuard([this] { --FCalcDepth; });
    std::shared_ptr<const TPostfixProgram> holder;
    const TPostfixProgram *program = ProgramFor(expr, holder);
    if (!program->Converted)
        return -1;
    return RunProgram(*program, value);
}

// ---- Unit text functions ----------------------------------------------------------

void SplitText(const QString &text, const QString &separator, QStringList &list)
{
    if (text.isEmpty() || separator.isEmpty())
        return;
    list.clear();
    qsizetype start = 0;
    for (qsizetype pos; (pos = text.indexOf(separator, start)) >= 0; start = pos + separator.size())
        list.append(text.mid(start, pos - start));
    if (start < text.size())
        list.append(text.mid(start));
}

void ExtractBracketNames(const QString &text, QStringList &list)
{
    list.clear();
    qsizetype open = -1;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == u'[') {
            open = i;
        } else if (text[i] == u']') {
            if (open >= 0)
                list.append(text.mid(open + 1, i - open - 1));
            open = -1;
        }
    }
}

bool StripBraceComments(const QString &text, QString &stripped)
{
    return StripRemarkText(text, u"{", u"}", stripped);
}

bool StripRemarkText(const QString &text, QStringView open, QStringView close, QString &stripped)
{
    if (open.isEmpty() || close.isEmpty()) {
        stripped = text;
        return true;
    }
    if (open.size() == 1 && close.size() == 1) {
        // The remark marks of every style are single characters: one pass over the text,
        // the marks sought eight characters at a time and the text between them copied whole.
        const char16_t marks[] = {open[0].unicode(), close[0].unicode()};
        return StripOneCharRemarks(
            text, open[0], close[0], [&](qsizetype from) { return IndexOfAnyChar(text, from, marks); },
            [](QChar ch) { return ch; }, stripped);
    }
    if (!text.contains(open) && !text.contains(close)) {
        stripped = text;
        return true;
    }
    stripped.clear();
    stripped.reserve(text.size());
    bool inRemark = false;
    const QStringView rest(text);
    for (qsizetype i = 0; i < rest.size();) {
        if (rest.sliced(i).startsWith(open)) {
            inRemark = true;
            i += open.size();
        } else if (rest.sliced(i).startsWith(close)) {
            if (!inRemark)
                return false;
            inRemark = false;
            i += close.size();
        } else {
            if (!inRemark)
                stripped += rest[i];
            ++i;
        }
    }
    return !inRemark;
}

QString UnaryMinusToZero(const QString &text)
{
    const QChar *chars = text.constData();
    const qsizetype size = text.size();
    qsizetype first = 0;
    if (size == 0 || chars[0] != u'-') {
        // The first "(-": a plain pass over the characters, as most texts have none.
        first = 1;
        while (first < size && !(chars[first] == u'-' && chars[first - 1] == u'('))
            ++first;
        if (first >= size)
            return text;
    }
    const auto leading = [&](qsizetype i) { return text[i] == u'-' && (i == 0 || text[i - 1] == u'('); };
    QString result = text.left(first);
    for (qsizetype i = first; i < text.size(); ++i) {
        if (leading(i))
            result += u'0';
        result += text[i];
    }
    return result;
}

// ---- Unit start-up and shut-down ----------------------------------------------------

void InitCalcObjUnit()
{
    if (!GlobalCalcObj)
        GlobalCalcObj = new TCalcObj;
}

void FreeCalcObjUnit()
{
    delete GlobalCalcObj;
    GlobalCalcObj = nullptr;
}
