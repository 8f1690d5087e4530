#include "unQsEnhancedCalcObj.h"

#include "unGbkCodec.h"

TEnhancedCalcObj *GlobalEnhancedCalcObj = nullptr;

namespace {

// Full-width punctuation that no name may start or be followed by.
bool IsForbiddenPunctuation(QChar ch)
{
    switch (ch.unicode()) {
    case u'，':
    case u'。':
    case u'；':
    case u'：':
    case u'？':
        return true;
    default:
        return false;
    }
}

bool IsNameStart(QChar ch)
{
    const char16_t code = ch.unicode();
    if ((code >= u'a' && code <= u'z') || (code >= u'A' && code <= u'Z') || code == u'[')
        return true;
    if (code < 0x80 || ch.isSurrogate())
        return false;
    if (code >= 0x4E00 && code <= 0x9FA5)
        return true;
    return GbkLength(QString(ch)) == 2;
}

bool EndsName(QChar ch)
{
    switch (ch.unicode()) {
    case u'#':
    case u'(':
    case u')':
    case u'*':
    case u'+':
    case u',':
    case u'-':
    case u'/':
    case u'^':
    case u'_':
    case u'{':
        return true;
    default:
        return IsForbiddenPunctuation(ch);
    }
}

// The name a bracketed token stands for; false when the token has no "]".
bool TokenName(QStringView token, QString &name)
{
    const QStringView trimmed = token.trimmed();
    const qsizetype close = trimmed.indexOf(u']');
    if (close < 1)
        return false;
    name = trimmed.sliced(1, close - 1).toString();
    if (name.startsWith(u'['))
        name += u']';
    return true;
}

} // namespace

int TEnhancedCalcObj::ResolveName(const QString &token, int evaluate, double &value)
{
    QString name;
    if (!TokenName(token, name))
        return -1;
    return FieldValueOf(name, evaluate, value);
}

TCalcObj::TNameRead TEnhancedCalcObj::ReadName(QStringView s, qsizetype &i, TConversion &c)
{
    using P = TPrevToken;
    const auto fail = [&](const QString &reason) {
        Fail(c, reason);
        return TNameRead::Failed;
    };
    const QChar first = s[i];
    if (IsForbiddenPunctuation(first))
        return fail(QStringLiteral("非法表达式"));
    if (!IsNameStart(first))
        return TNameRead::NotAName;
    if (PrevIn(c, {P::Number, P::RParen, P::FuncName}))
        return fail(QStringLiteral("非法表达式"));

    qsizetype end = i + 1;
    while (!EndsName(CharAt(s, end)))
        ++end;
    const QChar next = CharAt(s, end);
    if (next == u'_' || IsForbiddenPunctuation(next))
        return fail(QStringLiteral("表达式有误"));
    // Blanks around an operator ("长 * 宽") are no part of the name before it.
    qsizetype last = end;
    while (s[last - 1].isSpace())
        --last;
    const QString name = s.sliced(i, last - i).toString();

    const QString operand = u'[' + name + u']';
    QString resolved;
    TokenName(VariableToken(operand), resolved);
    if (AskField(c, resolved) != 0)
        return fail(QStringLiteral("变量名不可识"));
    // A name with a "]" inside leaves a rest of the operand that the evaluation cannot read:
    // converted for evaluation it is an expression error at once.
    if (c.Program && VariableToken(operand).size() != operand.size())
        return fail(QStringLiteral("变量名不可识"));
    if (c.OperandCount >= StackLimit)
        return fail(QStringLiteral("操作数过多,栈溢出"));
    EmitVariable(c, name, resolved);
    ++c.OperandCount;
    // After "," a "-" sign negates the name as it negates a number there (binding as
    // tightly: _MAX(1,-a^2) squares -a); a "+" sign is dropped.
    if (c.Sign == TSignState::PendingMinus) {
        if (!CheckOperandRoom(c))
            return TNameRead::Failed;
        EmitNumber(c, QLatin1StringView("-1"));
        EmitOperator(c, u'*');
    }
    i = end;
    c.Prev = P::Variable;
    c.Sign = TSignState::AfterOperand;
    return TNameRead::Read;
}

void InitQsEnhancedCalcObjUnit()
{
    if (!GlobalEnhancedCalcObj) {
        GlobalEnhancedCalcObj = new TEnhancedCalcObj;
        // The rows learn from the recorded variables which symbols they read; the project
        // tells exactly those rows when a symbol's value changes.
        GlobalEnhancedCalcObj->SetRecordVariables(true);
    }
}

void FreeQsEnhancedCalcObjUnit()
{
    delete GlobalEnhancedCalcObj;
    GlobalEnhancedCalcObj = nullptr;
}
