#include "unQsExcelExprTransMaker.h"
#include "unQsExprTransMaker.h"

#include "tstQsBusiFixture.h"
#include "unEnCryption.h"
#include "unGbkCodec.h"
#include "unQsExcelFuncTranslate.h"

#include <QHash>

#include <gtest/gtest.h>

namespace {

// A work-sheet row: the display form of each column, the column index that gives its
// Excel address, and sub-scopes by name. It notes the mode of every question.
class TTestRow : public TObject, public IScript, public IQsExprTransHandler, public IQsExcelExprTransHandler
{
public:
    QHash<QString, QString> Display;
    QHash<QString, int> Columns;
    QHash<QString, IScript *> Scopes;
    QList<int> Modes;

    bool GetValue(const QString &, double &) override { return false; }
    IScript *GetSubScript(const QString &name) override { return Scopes.value(name); }

    void TranslateRef(const QString &RefName, quint8 Kind, QString &Text, int Mode) override
    {
        Modes << Mode;
        Text = Kind == QsColumnRefKind ? Display.value(RefName, QStringLiteral("0")) : RefName;
    }
    void GetExcelRef(const QString &RefName, quint8, QString &Text, int A, int B, int Mode) override
    {
        Modes << Mode;
        Text = QChar(u'A' + Columns.value(RefName) + A) + QString::number(B + 1);
    }
};

// A scope that offers no translation.
class TPlainScope : public IScript
{
public:
    bool GetValue(const QString &, double &) override { return false; }
    IScript *GetSubScript(const QString &) override { return nullptr; }
};

// A column root that sets the translation mode.
class TModeRoot : public TTestNode, public IQsExprTransControl
{
public:
    int GetTransMode() override { return 5; }
};

// Installs a program-wide function table for one test and puts the previous one back.
class TScopedFuncTable
{
public:
    TScopedFuncTable() : FPrevious(GlobalExcelFuncTranslate)
    {
        FTable.Add(QStringLiteral("SQRT"), QStringLiteral("_SQRT"));
        FTable.Add(QStringLiteral("MAX"), QStringLiteral("_MAX"));
        GlobalExcelFuncTranslate = &FTable;
    }
    ~TScopedFuncTable() { GlobalExcelFuncTranslate = FPrevious; }

private:
    TQsExcelFuncTranslate FTable{QString()};
    TQsExcelFuncTranslate *FPrevious;
};

class ExprTranslate : public ::testing::Test
{
protected:
    void SetUp() override
    {
        FRow.Display = {{"a", "1+1"}, {"b", "3"}, {"长", "2"}, {"L", "2"}};
        FRow.Columns = {{"a", 0}, {"b", 1}, {"长", 2}};
        FScope.Display = {{"c", "4-1"}};
        FScope.Columns = {{"c", 5}};
        FRow.Scopes = {{"s", &FScope}, {"p", &FPlain}};
    }

    TTestRow FRow;
    TTestRow FScope;
    TPlainScope FPlain;
    TScopedFuncTable FTable;
};

} // namespace

TEST(ExprSigns, DisplayAndBack)
{
    EXPECT_EQ(ExprSignsToDisplay(QStringLiteral("2*3-1/4+5")), QStringLiteral("2×3－1÷4＋5"));
    EXPECT_EQ(ExprSignsToAscii(QStringLiteral("2×3－1÷4＋5")), QStringLiteral("2*3-1/4+5"));
    EXPECT_EQ(ExprSignsToAscii(ExprSignsToDisplay(QStringLiteral("[长]*2{备注-1}"))), QStringLiteral("[长]*2{备注-1}"));
}

TEST(FormulaTokens, KindsAndSigns)
{
    const struct
    {
        const char *text;
        const char *tokens;  // kind:token, joined by "|"; "-1" ends the list at an error
    } rows[] = {
        {"-2*3", "0:-2|1:*|0:3"},
        {"3-2", "0:3|1:-|0:2"},
        {"(-2,+3)", "2:(|0:-2|6:,|0:+3|3:)"},
        {"a - 2", "7:a|6: |1:-|6: |0:2"},
        {"-a", "1:-|7:a"},
        {"1.5%^2", "0:1.5%|1:^|0:2"},
        {"1.2.3", "-1"},
        {"_LOG10(x)", "5:_LOG10|2:(|7:x|3:)"},
        {"_NOCALL", "5:_NOCALL"},
        {"[a[1]]b", "4:[a[1]]|7:b"},
        {"[a[1]", "-1"},
        {"x1y2/长", "7:x1y2|1:/|-1"},
        {".5", "-1"},
        {"\t1", "-1"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.text);
        const QString text = QString::fromUtf8(row.text);
        QStringList tokens;
        int pos = 0;
        QString token;
        while (pos < text.size()) {
            const int kind = NextFormulaToken(text, pos, token);
            if (kind == ftError) {
                tokens << QStringLiteral("-1");
                break;
            }
            tokens << QString::number(kind) + u':' + token;
        }
        EXPECT_EQ(tokens.join(u'|'), QString::fromUtf8(row.tokens));
    }
    int pos = 3;
    QString token;
    EXPECT_EQ(NextFormulaToken(QStringLiteral("1+2"), pos, token), ftError);
}

TEST(FormulaTokens, TopLevelSigns)
{
    const struct
    {
        const char *text;
        bool sign;
    } rows[] = {{"1+1", true},   {"-2", true},     {"(1+1)", false}, {"2*(3-1)", false},
                {"2×3", false},  {"(1)-(2)", true}, {"", false},      {"1－1", false}};
    for (const auto &row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(HasTopLevelSign(QString::fromUtf8(row.text)), row.sign);
    }
}

TEST_F(ExprTranslate, DisplayAndExcelForms)
{
    const struct
    {
        const char *expr;
        const char *display;  // nullptr: the formula unchanged
        const char *excel;    // nullptr: the formula unchanged
    } rows[] = {
        {"[a]*2", "(1+1)×2", "=A1*2"},
        {"[a]", "1+1", "=A1"},
        {"([a])*2", "(1+1)×2", "=(A1)*2"},
        {"[b]/[a]", "3÷(1+1)", "=B1/A1"},
        {"-2+[a]^2", "-2+(1+1)^2", "=-2+A1^2"},
        {"[长]*2", "2×2", "=C1*2"},
        {"[未知]*2", "0×2", "=A1*2"},
        {"长*2", nullptr, nullptr},
        {"[a]*2.5.1", nullptr, nullptr},
        {"[a*2", nullptr, nullptr},
        {"[a]\t*2", nullptr, nullptr},
        {"[s.c]*2", "(4-1)×2", "=F1*2"},
        {"[s.c]", "4-1", "=F1"},
        {"[x.c]*2", "[x.c]×2", "=[x.c]*2"},
        {"[p.c]+1", "[p.c]+1", "=[p.c]+1"},
        {"_SQRT([a])", "_SQRT(1+1)", "=SQRT(A1)"},
        {"_sqrt([b])", "_sqrt(3)", "=SQRT(B1)"},
        {"_MAX([a], [b])", "_MAX((1+1), 3)", "=MAX(A1, B1)"},
        {"_CUBE([b])+1", "_CUBE(3)+1", "=_CUBE(B1)+1"},
        {"50%*[b]", "50%×3", "=50%*B1"},
        {"L*3", "L×3", "=L*3"},
        {"2*3", "2×3", "=2*3"},
        {"", "", ""},
    };
    TQsExprTransMakerEx display;
    TQsExcelExprTransMakerEx excel;
    for (const auto &row : rows) {
        SCOPED_TRACE(row.expr);
        const QString expr = QString::fromUtf8(row.expr);
        QString text = QStringLiteral("before");
        display.Translate(&FRow, expr, text);
        EXPECT_EQ(text, row.display ? QString::fromUtf8(row.display) : expr);
        text = QStringLiteral("before");
        excel.Translate(&FRow, expr, text, 0, 0);
        EXPECT_EQ(text, row.excel ? QString::fromUtf8(row.excel) : expr);
    }

    // The sheet's offsets reach the row; a missing row leaves the formula as it is.
    QString text;
    excel.Translate(&FRow, QStringLiteral("[a]+[s.c]"), text, 1, 4);
    EXPECT_EQ(text, QStringLiteral("=B5+G5"));
    excel.Translate(nullptr, QStringLiteral("[a]+1"), text, 0, 0);
    EXPECT_EQ(text, QStringLiteral("[a]+1"));
    display.Translate(nullptr, QStringLiteral("[a]*2"), text);
    EXPECT_EQ(text, QStringLiteral("[a]*2"));
}

TEST_F(ExprTranslate, PrintedFormWithRemarks)
{
    const struct
    {
        const char *expr;
        quint8 style;
        const char *printed;
    } rows[] = {
        {"[长]*3", 0, "2{长}×3"},
        {"[长]*3", 1, "2｛长｝×3"},
        {"[长]*3", 2, "2[长]×3"},
        {"L*3", 0, "L{2}×3"},
        {"[a]*2", 0, "(1+1){a}×2"},
        {"[a]", 0, "1+1{a}"},
        {"[s.c]/2", 2, "(4-1)[c]÷2"},
        {"_SQRT([b])", 0, "_SQRT(3{b})"},
        {"长*3", 0, "长*3"},
    };
    TQsExprTransMaker maker;
    for (const auto &row : rows) {
        SCOPED_TRACE(row.expr);
        QString text;
        maker.TranslateExpr(&FRow, QString::fromUtf8(row.expr), text, row.style);
        EXPECT_EQ(text, QString::fromUtf8(row.printed));
    }
    QString text;
    maker.TranslateExpr(nullptr, QStringLiteral("[a]"), text, 0);
    EXPECT_EQ(text, QStringLiteral("[a]"));
}

// An item's expression printed: its remarks, in the brackets of its project's style, stand
// as typed; a symbol is followed by its value in those brackets; outside the remarks the
// expression prints as TranslateExpr has it.
TEST_F(ExprTranslate, AnItemsRemarksPrintAsTypedAndItsSymbolsWithTheirValues)
{
    FRow.Display.insert(QStringLiteral("BW"), QStringLiteral("16"));
    FRow.Display.insert(QStringLiteral("GD"), QStringLiteral("120"));
    const struct
    {
        const char *expr;
        quint8 style;
        const char *printed;
    } rows[] = {
        {"486.5[K0+000~K0+486.5]", 2, "486.5[K0+000~K0+486.5]"},
        {"L*(BW+0.25*2)[底基层每侧加宽0.25]", 2, "L[2]×(BW[16]+0.25×2)[底基层每侧加宽0.25]"},
        {"GD*1.8*2.2[槽宽1.8 平均深2.2]", 2, "GD[120]×1.8×2.2[槽宽1.8 平均深2.2]"},
        // The terms a work book writes: the row's figure, its formula as the remark.
        {"3.457[2.5×1.383]+12[(2+1)×4]", 2, "3.457[2.5×1.383]+12[(2+1)×4]"},
        {"486.5{K0+000~K0+486.5}", 0, "486.5{K0+000~K0+486.5}"},
        {"BW*2｛每侧.5｝", 1, "BW｛16｝×2｛每侧.5｝"},
        // An opening bracket inside a remark changes nothing; the remark ends at the close.
        {"2[a[b]*3", 2, "2[a[b]×3"},
        // Where "[" is not the remark's it still names what it refers to.
        {"[长]*BW{宽}", 0, "2{长}×BW{16}{宽}"},
        // What does not read is given back unchanged.
        {"{L+1}*2[长]", 2, "{L+1}*2[长]"},
        {"2*3[未完", 2, "2*3[未完"},
        {"2*3]", 2, "2*3]"},
        {"长*3[备注]", 2, "长*3[备注]"},
        {"", 2, ""},
    };
    TQsExprTransMaker maker;
    for (const auto &row : rows) {
        SCOPED_TRACE(row.expr);
        QString text;
        maker.TranslateItemExpr(&FRow, QString::fromUtf8(row.expr), text, row.style);
        EXPECT_EQ(text, QString::fromUtf8(row.printed));
    }
    QString text;
    maker.TranslateItemExpr(nullptr, QStringLiteral("L*2[长]"), text, 2);
    EXPECT_EQ(text, QStringLiteral("L*2[长]"));
}

TEST_F(ExprTranslate, ModeComesFromTheColumnsRoot)
{
    TModeRoot root;
    TTestNode *column = root.AddNode(QStringLiteral("C1"));
    TTestNode plainRoot;
    TTestNode *plainColumn = plainRoot.AddNode(QStringLiteral("C2"));

    const struct
    {
        const char *name;
        TQsExprTransMaker *maker;
        TQsBaseItem *column;
        int mode;
    } rows[] = {
        {"base translator", new TQsExprTransMaker, column, 0},
        {"no column", new TQsExprTransMakerEx, nullptr, 0},
        {"root without control", new TQsExprTransMakerEx, plainColumn, 0},
        {"root with control", new TQsExprTransMakerEx, column, 5},
        {"Excel translator", new TQsExcelExprTransMakerEx, column, 5},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        std::unique_ptr<TQsExprTransMaker> maker(row.maker);
        maker->SetColumn(row.column);
        EXPECT_EQ(maker->GetColumn(), row.column);
        EXPECT_EQ(maker->GetMode(), row.mode);
        FRow.Modes.clear();
        QString text;
        maker->Translate(&FRow, QStringLiteral("[a]+[b]"), text);
        EXPECT_EQ(FRow.Modes, QList<int>({row.mode, row.mode}));
    }
}

TEST(DisplayText, DeciphersWhatTheDisplayKeyEnciphered)
{
    const bool hadCiphers = DisplayTextCipher != nullptr;
    if (!hadCiphers)
        CreateTextCiphers();
    TEnCryption cipher;
    cipher.InitKey(TCipherKeyKind::ckDisplayText);
    const QByteArray plain = ToGbk(QStringLiteral("工程量计算书 V2.13"));
    const QString stored = cipher.EncodeString(plain);
    EXPECT_NE(stored.toLatin1(), plain);
    EXPECT_EQ(DecipherDisplayText(stored), plain);
    EXPECT_EQ(FromGbk(DecipherDisplayText(stored)), QStringLiteral("工程量计算书 V2.13"));
    // A text that is no cipher text is reported, not deciphered into something.
    EXPECT_NE(RaisedMessage([&] { DecipherDisplayText(QStringLiteral("启动中…")); }), QStringLiteral("no failure"));
    if (!hadCiphers)
        FreeTextCiphers();
}
