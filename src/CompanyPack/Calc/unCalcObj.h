#pragma once

#include "unCharScan.h"
#include "unObject.h"

#include <QCache>
#include <QString>
#include <QStringList>
#include <QVarLengthArray>

#include <algorithm>
#include <array>
#include <functional>
#include <initializer_list>
#include <memory>
#include <vector>

// A variable scope of the calculator. Names arrive upper-cased (ASCII letters only), so a
// scope looks them up without regard to case.
class IScript
{
public:
    virtual ~IScript() = default;
    // True and the value when the scope knows the name.
    virtual bool GetValue(const QString &name, double &value) = 0;
    // The scope named by one segment of a dotted name, or nullptr.
    virtual IScript *GetSubScript(const QString &name) = 0;
};

class TCalcObj;

// Argument slots of a function call: slot 0 holds the first argument as written, slots
// past the function's argument count hold 0.
constexpr int CalcParamSlots = 8;
using TCalcParams = std::array<double, CalcParamSlots>;

// Asked first for the argument count of a function: FuncName is upper-cased and keeps its
// "_" ("_LOG2"); Handled comes in false.
using TGetFuncParamCountEvent =
    std::function<void(TCalcObj *sender, const QString &funcName, int &count, bool &handled)>;
// Asked first to evaluate a function: FuncName is upper-cased without the "_" ("LOG2");
// Index is always 1; Result (0, -1 or -2) comes in 0 and Handled in false.
using TCalcFuncEvent = std::function<void(TCalcObj *sender, const QString &funcName, const TCalcParams &params,
                                          int index, double &value, bool &handled, int &result)>;

// The arithmetic calculator: an infix text is converted into a postfix text by operator
// precedence, and the postfix text is evaluated on a value stack. Names in square brackets
// are variables of the scope handed to Calc ("[a.b.c]" walks sub-scopes); functions are
// written with a leading "_". Results: 0 correct, -1 expression error, -2 math error; the
// value is 0 unless the result is 0. Nothing is raised for a bad expression.
//
// A Calc may run inside another on the same calculator (a scope that calculates the item
// behind a name): each run keeps its own scope, missing-name flag and recorded variables,
// and HasErrField and RecordedVars describe the run that ended last.
class TCalcObj : public TObject
{
    Q_GADGET
    QS_GADGET_META
public:
    TCalcObj();
    ~TCalcObj() override;
    TCalcObj(const TCalcObj &) = delete;
    TCalcObj &operator=(const TCalcObj &) = delete;

    TGetFuncParamCountEvent OnGetFuncParamCount;
    TCalcFuncEvent OnCalcFunc;

    int Calc(IScript *script, const QString &expr, double &value);

    // Set when the last Calc read a variable that its scope did not have.
    bool HasErrField() const { return FHasErrField; }
    // The variables read by the last Calc ("NAME=value", each name once), or nullptr
    // while recording is off.
    const QStringList *RecordedVars() const { return FRecordedVars.get(); }
    // The names of RecordedVars, in the same order (as upper-cased as the lines have them).
    const QStringList *RecordedNames() const { return FRecordedVars ? &FRecordedNames : nullptr; }
    void SetRecordVariables(bool on);
    bool StripRemarks() const { return FStripRemarks; }
    void SetStripRemarks(bool on) { FStripRemarks = on; }
    const QString &Separator() const { return FSeparator; }
    void SetSeparator(const QString &text) { FSeparator = text; }
    void SetScript(IScript *script) { FScope = script; }

    // 0 and the postfix text (empty for an empty infix), or -1 and "错误：" with the reason.
    int InfixToPostfix(IScript *script, const QString &infix, QString &postfix);
    // The value of one postfix token ("<2.5>", "[a]", or a call "_MAX_,3,2#" whose
    // arguments stand last first).
    int EvalToken(const QString &token, double &value);
    // The argument count of "_NAME", -1 for a name no table knows.
    int FuncParamCount(const QString &name);
    int CheckField(const QString &token);
    // Resolves a bracketed token ("[a.b]"); EvalToken and CheckField ask it.
    virtual int GetFieldValue(const QString &token, int evaluate, double &value);
    // Resolves one variable name. Evaluate 0 is the converter's check and only asks
    // whether the name is acceptable.
    virtual int GetVarValue(const QString &name, int evaluate, double &value);
    // 0 reduce the operator on top first, 1 push the incoming one, 2 error, 3 accept.
    static int ComparePriority(QChar topChar, QChar incomingChar);

    // Forgets every converted expression (the next Calc of each text converts it again).
    void ClearPostfixCache();

protected:
    // Building blocks of the conversion and the evaluation, for calculators that read
    // names their own way.

    enum class TPrevToken { Start, Number, Variable, AddSub, MulDivPow, LParen, RParen, Comma, FuncName };
    enum class TSignState { OperandExpected, AfterOperand, PendingPlus, PendingMinus };
    // What ReadName made of the character it was offered.
    enum class TNameRead { NotAName, Read, Failed };

    // One postfix token, with everything evaluation needs worked out once. Names are kept
    // beside the tokens, so a token is a small value and a program a few plain arrays.
    struct TPostfixToken
    {
        enum Kind : quint8 { Number, Variable, Operator, Function };
        Kind TokenKind = Number;
        qint8 Builtin = -1;  // Function: the built-in function of that name, or -1
        char16_t Op = 0;     // Operator
        // Variable: the index of its upper-cased name in the program's Names; Function other
        // than a built-in one: the index of its upper-cased name without "_", followed by the
        // name as FuncParamCount asks it ("_" and the upper-cased name).
        quint32 Name = 0;
        double Value = 0;    // Number
    };

    // A question the conversion asked of the scope or of the count event, with its answer.
    struct TConversionQuery
    {
        enum Kind : quint8 { Field, ParamCount };
        Kind QueryKind = Field;
        QString Name;  // Field: the name as written; ParamCount: "_NAME" upper-cased
        int Answer = 0;
    };

    // What converting one expression text gave, and what it depended on.
    struct TPostfixProgram
    {
        bool StripRemarks = true;
        bool Converted = false;
        std::vector<TConversionQuery> Queries;
        std::vector<TPostfixToken> Tokens;
        std::vector<QString> Names;
    };

    struct TOperatorEntry
    {
        explicit TOperatorEntry(QChar kind = QChar()) : Kind(kind) {}
        QChar Kind;               // '#', '(', an operator, or '_' for a function name
        bool Negate = false;      // '(' read while a "-" sign was pending
        int OperandsBefore = 0;   // '(': operands pending when it was read
        qint8 Builtin = -1;       // '_': the built-in function of that name, or -1
        QStringView FuncName;     // '_': the name as written, with its "_" (in the text converted)
        quint8 Class = 8;         // Kind's class in the priority table, set when it is pushed
    };

    struct TConversion
    {
        QString *Text = nullptr;                  // the postfix text, when wanted
        TPostfixProgram *Program = nullptr;       // the tokens and queries, when wanted
        const std::vector<int> *Prefetched = nullptr;  // answers already asked, in order
        size_t PrefetchIndex = 0;
        QVarLengthArray<TOperatorEntry, 64> Operators;
        int OperandCount = 0;
        TPrevToken Prev = TPrevToken::Start;
        TSignState Sign = TSignState::OperandExpected;
        QString Reason;                           // empty while no error
    };

    static constexpr int StackLimit = 1000;

    IScript *Script() const { return FScope; }
    // The missing-name flag of the running Calc (of the last one outside a Calc).
    void SetHasErrField(bool on);
    // Adds "NAME=value" to RecordedVars when recording is on and the name is not there yet.
    void RecordVariable(const QString &name, double value);

    // The text Calc converts: remarks removed, leading minus signs made binary, "√" spelt
    // as the function. False when the remarks do not close.
    bool PrepareExpression(const QString &expr, QString &prepared) const;
    // Runs the converter over Infix; the scope must be set. 0, or -1 with c.Reason.
    int Convert(QStringView infix, TConversion &c);
    // Reads the variable that starts at Text[Pos], if one does: Read leaves Pos past it with
    // the operand emitted, Failed leaves the reason in c. The converter offers it every
    // character that starts none of its own tokens (a blank, a digit, one of ( ) + - * / ^ ,
    // and "_") before it rejects the character; this one reads "[name]".
    virtual TNameRead ReadName(QStringView text, qsizetype &pos, TConversion &c);
    // The converter's character at I of the trimmed text: the end marker "#" past its end.
    static QChar CharAt(QStringView text, qsizetype i) { return i < text.size() ? text[i] : QChar(u'#'); }
    static bool PrevIn(const TConversion &c, std::initializer_list<TPrevToken> kinds)
    {
        unsigned mask = 0;
        for (const TPrevToken kind : kinds)
            mask |= 1u << unsigned(kind);
        return (mask >> unsigned(c.Prev)) & 1u;
    }
    static bool SignPending(const TConversion &c)
    {
        return c.Sign == TSignState::PendingPlus || c.Sign == TSignState::PendingMinus;
    }
    bool Fail(TConversion &c, const QString &reason);
    bool PushOperator(TConversion &c, TOperatorEntry entry);
    bool OperatorStep(TConversion &c, QChar incoming);
    bool ReduceOnce(TConversion &c);
    bool ReduceToParen(TConversion &c);
    bool CloseParen(TConversion &c);
    bool CloseCall(TConversion &c);
    bool CheckOperandRoom(TConversion &c)
    {
        return c.OperandCount < StackLimit || Fail(c, QStringLiteral("操作数过多，栈溢出"));
    }
    void EmitNumber(TConversion &c, QLatin1StringView numberText);
    // The same with the value of the number text already worked out.
    void EmitNumber(TConversion &c, QLatin1StringView numberText, double value)
    {
        if (c.Text)
            AppendNumberText(c, numberText);
        if (c.Program)
            c.Program->Tokens.push_back({TPostfixToken::Number, -1, 0, 0, value});
    }
    void EmitVariable(TConversion &c, const QString &name);
    // Name stands in the postfix text; the scope is asked for ResolvedName.
    void EmitVariable(TConversion &c, const QString &name, const QString &resolvedName);
    void EmitOperator(TConversion &c, QChar op)
    {
        if (c.Text)
            c.Text->append(op);
        if (c.Program)
            c.Program->Tokens.push_back({TPostfixToken::Operator, -1, op.unicode(), 0, 0});
    }
    // FuncName as written; Builtin and UpperCountName as CloseCall found them.
    void EmitCall(TConversion &c, QStringView funcName, int builtin, const QString &upperCountName);
    static void AppendNumberText(TConversion &c, QLatin1StringView numberText);
    int AskField(TConversion &c, const QString &name);
    // Builtin: the built-in function UpperCountName names, or -1.
    int AskParamCount(TConversion &c, const QString &upperCountName, int builtin);

    // The postfix program of an expression: kept from its second conversion on (Holder then
    // holds it), converted into a working program of this Calc's depth the first time.
    const TPostfixProgram *ProgramFor(const QString &expr, std::shared_ptr<const TPostfixProgram> &holder);
    // Evaluates a converted program with the scope set.
    int RunProgram(const TPostfixProgram &program, double &value);
    int EvalVariable(const QString &upperName, double &value);
    // Evaluates a call with its arguments in written order, after the count check.
    int EvalCall(const QString &upperName, const QString &upperCountName, int builtin, const double *args,
                 int argCount, double &value);
    // A bracketed name: PI, or the virtual GetVarValue with failures raised turned into -1.
    int FieldValueOf(const QString &name, int evaluate, double &value);

private:
    // What one Calc gathers while it runs; it becomes HasErrField and RecordedVars when the
    // run ends, so a run nested inside it cannot disturb it.
    struct TCalcRun
    {
        bool HasErrField = false;
        QStringList Vars;
        QStringList Names;
    };
    class TRunHold;

    int LiveFieldCheck(const QString &name);
    int ParamCountOf(const QString &upperCountName, int builtin);

    IScript *FScope = nullptr;
    TCalcRun *FRun = nullptr;
    bool FHasErrField = false;
    std::unique_ptr<QStringList> FRecordedVars;
    QStringList FRecordedNames;
    bool FStripRemarks = true;
    QString FSeparator;

    struct TCacheSlot
    {
        std::shared_ptr<const TPostfixProgram> Program;
    };
    QCache<QString, TCacheSlot> FCache;
    // The hashes of the texts converted, one slot for each hash value modulo the size: a
    // text is kept when it comes again, and only such a text is sought among the kept ones.
    // A project's first calculation, where nearly every text comes once, so keeps nothing
    // and churns no kept program.
    std::vector<size_t> FSeenOnce;
    // The working programs of texts converted once, one for each depth of nested Calcs.
    std::vector<std::unique_ptr<TPostfixProgram>> FWorkPrograms;
    int FCalcDepth = 0;
};

// Splits Text at every Separator; empty pieces are kept except a last one. Nothing happens
// (List is not cleared) when Text or Separator is empty.
void SplitText(const QString &text, const QString &separator, QStringList &list);
// The names between "[" and "]" in order of appearance, duplicates kept.
void ExtractBracketNames(const QString &text, QStringList &list);
// Removes "{...}" remarks. False when a "}" has no open remark (reading stops there) or a
// remark is still open at the end; Stripped holds the characters kept.
bool StripBraceComments(const QString &text, QString &stripped);
// The same reading for any remark pair: Open starts a remark (also inside one, where it
// changes nothing), Close ends it. With an empty Open or Close nothing is a remark.
bool StripRemarkText(const QString &text, QStringView open, QStringView close, QString &stripped);
// StripRemarkText's reading for one-character marks, for passes that also change what they
// keep: Next(From) answers the index of the next character at or after From that is a mark
// or is to be changed (-1 when none is left), and a character it stops at that is no mark
// is kept as Change makes it. Every other character is copied as it is; a text Next finds
// nothing in is handed back shared.
template <class TNext, class TChange>
bool StripOneCharRemarks(const QString &text, QChar open, QChar close, TNext &&Next, TChange &&Change,
                         QString &stripped)
{
    qsizetype at = Next(0);
    if (at < 0) {
        stripped = text;
        return true;
    }
    stripped.resize(text.size());
    QChar *const begin = stripped.data();
    QChar *out = begin;
    const QChar *const all = text.constData();
    qsizetype from = 0;
    bool ok = true;
    for (; at >= 0; at = Next(from)) {
        out = std::copy(all + from, all + at, out);
        if (all[at] == close) {
            ok = false; // a closing mark outside a remark
            break;
        }
        if (all[at] == open) {
            // Inside a remark an opening mark changes nothing; it ends at the next close.
            const qsizetype end = IndexOfAnyChar(text, at + 1, {close.unicode()});
            if (end < 0) {
                ok = false;
                break;
            }
            from = end + 1;
            continue;
        }
        *out++ = Change(all[at]);
        from = at + 1;
    }
    if (ok)
        out = std::copy(all + from, all + text.size(), out);
    stripped.truncate(out - begin);
    return ok;
}

// Puts "0" before every "-" that starts the text or follows "(": "-5*(-2)" -> "0-5*(0-2)".
QString UnaryMinusToZero(const QString &text);

// The program's calculator for work sheets and dialogs; exists between InitCalcObjUnit and
// FreeCalcObjUnit, which start-up and shut-down call first and last of the calculators.
extern TCalcObj *GlobalCalcObj;
void InitCalcObjUnit();
void FreeCalcObjUnit();
