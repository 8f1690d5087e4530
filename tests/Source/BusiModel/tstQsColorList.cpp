/*
 * Checks how a grid cell gets its colours and font. Facts about the cell choose a rule code, the
 * code finds a rule in a TQsColorList, the rule decides a text of name=value pairs, and that text
 * is laid over the style the cell already has. The tests take these stages one by one, then
 * together on the colour file from the program data, and finish with saving, reloading and damaged
 * files. Tests that touch files or messages share a fixture holding a temporary folder and a
 * scripted message service, so written copies stay apart from the shipped file and reported errors
 * can be read back.
 */
#include "tstQsRuleSupport.h"

#include "UnQsColorList.h"
#include "gloQsConst.h"
#include "qsTestSupport.h"
#include "unGbkCodec.h"
#include "unMessageService.h"
#include "unQsError.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace RuleTest;

namespace {

// Only the opening of each message is fixed here. The tests compare it with startsWith, because a
// read error must also carry the path and a detail in the same text.
const QString kReadError = QStringLiteral("读取颜色定义文件出错！");
const QString kSaveError = QStringLiteral("保存颜色定义文件出错！");

// The tests only read this file; whatever they save goes to the temporary folder.
QString ShippedColorFile()
{
    return QsTest::ProgramDataPath(SystemDataFolder.toString() + ColorDefineFileName.toString());
}

// What a grid starts from before the colour rules speak.
TQsCellStyle GridStyle()
{
    // Colours, font name and size all differ from the defaults of Style(), so a field that a rule
    // did not write shows up when two styles are compared.
    return TQsCellStyle{0x123456, 0x654321, 0, QStringLiteral("微软雅黑"), 11};
}

// Size comes before name here, while the aggregate takes the name first. In FontStyle 1 is bold, 2
// italic and 3 both, so Style(65280, 255, 3, 12, 黑体) stands for [fsBold,fsItalic] at size 12.
TQsCellStyle Style(int Background, int FontColor, int FontStyle, int FontSize = 9,
                   const QString &FontName = QStringLiteral("宋体"))
{
    return TQsCellStyle{Background, FontColor, FontStyle, FontName, FontSize};
}

// Value and default value get the same text, and the name is made from the code: "caption" becomes
// "caption颜色". A code that is already in the list is not refused, which the duplicate test relies
// on.
TQsColorItem *AddColor(TQsColorList &List, const QString &Code, const QString &Value)
{
    TQsColorItem *item = List.AddItem();
    item->SetCode(Code);
    item->SetName(Code + QStringLiteral("颜色"));
    item->GetRule()->SetValue(Value);
    item->GetRule()->SetDefValue(Value);
    return item;
}

// A file that cannot be opened gives the same empty array as an empty file, so compare the result
// with bytes that are known not to be empty.
QByteArray ReadBytes(const QString &Path)
{
    QFile file(Path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// GoogleTest builds a new fixture object for each test, so each one starts with its own messages
// and an empty folder, and the folder is removed when the object is destroyed.
class ColorListTest : public ::testing::Test
{
protected:
    QString TempPath(const QString &Name) const { return FDir.path() + u'/' + Name; }
    // A failed ASSERT leaves only this helper, not the calling test, and it needs the void return
    // type. The bytes reach the disk when the local QFile is destroyed, so the file is complete
    // once the call returns.
    void WriteFile(const QString &Path, const QByteArray &Bytes) const
    {
        QFile file(Path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(Bytes);
    }
    // The texts shown so far are added to the failure output, because the return code alone does
    // not say why a load failed. A failure here is recorded but does not stop the calling test.
    void LoadShipped(TQsColorList &List)
    {
        ASSERT_EQ(List.LoadDefineFile(ShippedColorFile()), 0) << qPrintable(FMessages.Texts().join(u'\n'));
    }

    TScriptedMessageService FMessages;
    QTemporaryDir FDir;
};

} // namespace

// ---- Which rule colours a cell ----------------------------------------------------------

TEST(CellColorKind, TheFirstFactThatAppliesChoosesTheRule)
{
    using K = TQsCellRowKind;
    // Builds the facts for a cell of a calculation row. Whatever is not passed in keeps the
    // default of TQsCellFacts, so each case differs from a plain cell only in what it names.
    const auto expr = [](const char *Field, const char *Item, TQsCalcError Error, bool Checked = false) {
        TQsCellFacts facts;
        facts.RowKind = K::ExprRow;
        facts.FieldName = QString::fromUtf8(Field);
        facts.ItemKind = QString::fromUtf8(Item);
        facts.CalcError = Error;
        facts.Checked = Checked;
        return facts;
    };
    // Takes the facts by value, so the change works on a copy and can be stacked on the result of
    // expr() within one table entry.
    const auto with = [](TQsCellFacts Facts, auto Change) {
        Change(Facts);
        return Facts;
    };
    // Several cases set more than one fact to pin down which wins. The current cell beats the
    // check mark and the error, the Index column beats both as well, and the check mark beats the
    // error. An error or a value that is not a number recolours only the expression cell: Quantity
    // on a ceNAN row still gives the item's own Quota rule.
    const struct
    {
        const char *name;
        TQsCellFacts facts;
        QStringView kind;
    } rows[] = {
        {"title row", with(TQsCellFacts{}, [](auto &f) { f.TitleRow = true; f.CurrentCell = true; }), ColorKind::Caption},
        {"current cell of a checked row in error",
         with(expr("ExprNotain", "Listing", ceExprError, true), [](auto &f) { f.CurrentCell = true; }),
         ColorKind::CurCell},
        {"row without object", with(TQsCellFacts{}, [](auto &f) { f.HasRowObject = false; }), ColorKind::Default},
        {"survey caption", with(TQsCellFacts{}, [](auto &f) { f.FieldName = QStringLiteral("Caption"); }),
         ColorKind::PrjSurveyCaption},
        {"survey value", with(TQsCellFacts{}, [](auto &f) { f.FieldName = QStringLiteral("PropValue"); }),
         ColorKind::PrjSurveyValue},
        {"index of a checked row in error", expr("Index", "Listing", ceExprError, true), ColorKind::Index},
        {"list code", expr("ListingCode", "Listing", ceCorrect), ColorKind::ListingCode},
        {"expression of a correct list item", expr("ExprNotain", "Listing", ceCorrect), ColorKind::Listing},
        {"expression in error", expr("ExprNotain", "Quota", ceExprError), ColorKind::ExprWrong},
        {"expression not a number", expr("ExprNotain", "Listing", ceNAN), ColorKind::CalcNAN},
        {"other cell of a row not a number", expr("Quantity", "Quota", ceNAN), ColorKind::Quota},
        {"sub-spec row in error, other cell", expr("Quantity", "TQsSubSpec", ceExprError),
         ColorKind::SubSpec},
        {"checked expression in error", expr("ExprNotain", "Listing", ceExprError, true), ColorKind::Selected},
        {"notation row", with(TQsCellFacts{}, [](auto &f) { f.RowKind = K::NotationRow; }), ColorKind::Notation},
        {"notation row of a checked item",
         with(TQsCellFacts{}, [](auto &f) { f.RowKind = K::NotationRow; f.Checked = true; }), ColorKind::Selected},
        {"blank row for items",
         with(TQsCellFacts{}, [](auto &f) { f.RowKind = K::ItemCreator; f.CreatorClass = QStringLiteral("TQsSubItem"); }),
         ColorKind::SubItemBlank},
        {"blank row for sub-specs",
         with(TQsCellFacts{}, [](auto &f) { f.RowKind = K::ItemCreator; f.CreatorClass = QStringLiteral("TQsSubSpec"); }),
         ColorKind::SubSpecBlank},
        {"checked blank row", with(TQsCellFacts{}, [](auto &f) {
             f.RowKind = K::ItemCreator;
             f.CreatorClass = QStringLiteral("TQsSubItem");
             // The check mark is decided before the creator class, so this row gives Selected and
             // not SubItemBlank.
             f.Checked = true;
         }),
         ColorKind::Selected},
        {"cell that cannot be edited", with(TQsCellFacts{}, [](auto &f) { f.CanEdit = false; }), ColorKind::NoEdit},
        {"editable cell of another row", TQsCellFacts{}, u""},
    };
    // The last case expects an empty kind, meaning that no rule applies and the grid keeps its own
    // colours. QString treats null and empty as equal here, so either form of "no kind" passes.
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(CellColorKind(row.facts), row.kind.toString());
    }
}

// Compares the two ways to a colour: the expression editor asks by calculation state, a grid cell
// by its facts. Both have to end at the same style, or the editor and the grid would show one
// expression differently.
TEST_F(ColorListTest, CalculationStatesTakeTheirColoursFromTheShippedRules)
{
    TQsColorList list;
    LoadShipped(list);
    const struct
    {
        const char *name;
        TQsCalcError state;
        QStringView kind;
        // Background first, then font colour, both with blue in the high byte and red in the low
        // one. 0xC8C8FF is therefore red FF, green C8, blue C8, a light red, and 0x0000C0 is a
        // dark red.
        TQsCellStyle style;
    } rows[] = {
        // White on black for a sound expression; shaded red for an error, amber for a value
        // that is not a number.
        {"correct", ceCorrect, ColorKind::ExprCorrect, Style(0xFFFFFF, 0, 0)},
        {"expression error", ceExprError, ColorKind::ExprWrong, Style(0xC8C8FF, 0x0000C0, 0)},
        {"not a number", ceNAN, ColorKind::CalcNAN, Style(0x9CEBFF, 0x00579C, 0)},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(ExprStateColorKind(row.state), row.kind.toString());
        // Starting from the grid's style means that the comparison below also fails if the shipped
        // rule leaves out a colour, the font name or the size.
        TQsCellStyle editor = GridStyle();
        ASSERT_TRUE(list.ApplyCellColors(ExprStateColorKind(row.state), editor));
        EXPECT_EQ(editor, row.style);

        // The expression cell of a calculation-book row agrees with the editor; the other
        // cells of the row keep the item's colours.
        TQsCellFacts facts;
        facts.RowKind = TQsCellRowKind::ExprRow;
        facts.ItemKind = ColorKind::Quota.toString();
        facts.CalcError = row.state;
        facts.FieldName = ExprFieldName.toString();
        TQsCellStyle cell = GridStyle();
        ASSERT_TRUE(list.ApplyCellColors(facts, cell));
        // For a correct expression the facts lead to the item's own rule and not to ExprCorrect,
        // as the Listing case in the table above shows. The style is spelled out here because it
        // now comes from the Quota rule.
        EXPECT_EQ(cell, row.state == ceCorrect ? Style(0xFFFFFF, 0, 0) : row.style);
        facts.FieldName = QStringLiteral("Quantity");
        // Reset before the second use, since a field the rule did not write would otherwise keep
        // the value from the expression cell.
        cell = GridStyle();
        ASSERT_TRUE(list.ApplyCellColors(facts, cell));
        EXPECT_EQ(cell, Style(0xFFFFFF, 0, 0));
    }
    // A state no table knows (a damaged value) leaves the editor's own colours.
    TQsCellStyle editor = GridStyle();
    EXPECT_FALSE(list.ApplyCellColors(ExprStateColorKind(TQsCalcError(7)), editor));
    EXPECT_EQ(editor, GridStyle());
    EXPECT_TRUE(FMessages.Texts().isEmpty());
}

// ---- Deciding -----------------------------------------------------------------------------

TEST(ColorRule, TheEmptyConditionSetTakesTheDefaultBranch)
{
    // The same tree as a colour rule and as a precision-style rule: 结构 框架 -> red,
    // ELSECONDVAL -> white.
    TQsColorItem item;
    // A bare TQsRule, not wrapped in a colour item, stands in for the precision rules. It gets the
    // same branches, so any difference below comes from the way of deciding and not from the data.
    TQsRule precision;
    // The casts give both pointers one type, without which the braced list could not be deduced.
    for (IRuleBranch *rule : {static_cast<IRuleBranch *>(item.GetRule()), static_cast<IRuleBranch *>(&precision)}) {
        AddLeaf(*rule, QStringLiteral("结构"), QStringLiteral("框架"), QStringLiteral("BGC=255;"));
        AddLeaf(*rule, QStringLiteral("结构"), QStringLiteral("ELSECONDVAL"), QStringLiteral("BGC=16777215;"));
    }
    QString value;
    // With no conditions given, a colour item falls to the ELSECONDVAL branch. Decide(nullptr,
    // ...) has to act the same way, so callers without any conditions need no special case.
    EXPECT_TRUE(item.DecideDefault(value));
    EXPECT_EQ(value, QStringLiteral("BGC=16777215;"));
    EXPECT_TRUE(item.Decide(nullptr, value));
    EXPECT_EQ(value, QStringLiteral("BGC=16777215;"));
    // Asked through the rule with a condition value, the exact match 框架 wins, and an unlisted
    // value such as 砖混 falls to ELSECONDVAL.
    EXPECT_EQ(Decided(*item.GetRule(), {{QStringLiteral("结构"), QStringLiteral("框架")}}), QStringLiteral("BGC=255;"));
    EXPECT_EQ(Decided(*item.GetRule(), {{QStringLiteral("结构"), QStringLiteral("砖混")}}),
              QStringLiteral("BGC=16777215;"));
    // The precision rules keep their stricter fallback.
    EXPECT_EQ(Decided(precision, {}), std::nullopt);
    // ELSECONDVAL still works for a plain rule, but only once the condition has been given some
    // value; the empty set above decided nothing.
    EXPECT_EQ(Decided(precision, {{QStringLiteral("结构"), QStringLiteral("砖混")}}), QStringLiteral("BGC=16777215;"));

    // A level without a match and without a fallback decides nothing.
    TQsColorItem strict;
    AddLeaf(*strict.GetRule(), QStringLiteral("结构"), QStringLiteral("框架"), QStringLiteral("BGC=255;"));
    // Filled beforehand to show that a failed decision clears the output, so a caller cannot carry
    // on with the text of an earlier one.
    value = QStringLiteral("stale");
    EXPECT_FALSE(strict.DecideDefault(value));
    EXPECT_TRUE(value.isEmpty());
}

// Code and name set on the item must be readable from its rule, so the two can never disagree
// about which rule this is.
TEST(ColorRule, CodeAndNameAreTheRulesToo)
{
    TQsColorItem item;
    item.SetCode(QStringLiteral("CurCell"));
    item.SetName(QStringLiteral("当前单元格"));
    EXPECT_EQ(item.GetRule()->GetCode(), QStringLiteral("CurCell"));
    EXPECT_EQ(item.GetRule()->GetName(), QStringLiteral("当前单元格"));
}

// ---- Colour-and-font texts --------------------------------------------------------------

TEST(ColorValueText, EachEntryIsAppliedOrSkippedOnItsOwn)
{
    const TQsCellStyle grid = GridStyle();
    const struct
    {
        const char *name;
        const char *text;
        // True as soon as one pair could be used. False means that the style was left exactly as
        // it was.
        bool applied;
        // Fields taken from grid mark the pairs that must be skipped. In "damaged background" 红色
        // is not an integer, so 0x123456 stays, while font colour 255, italic and size 10 are
        // still applied. Numbers have to be whole decimals: 0x00FF and 9.5 are refused.
        TQsCellStyle style;
    } rows[] = {
        {"bold black on white", "BGC=16777215;FGC=0;FtStyle=[fsBold];FtName=宋体;FtSize=9;", true,
         Style(16777215, 0, 1)},
        {"pairs in any order, names in any case", "ftsize=12;FtName=黑体;fgc=255;FtStyle=[fsBold,fsItalic];BGC=65280;",
         true, Style(65280, 255, 3, 12, QStringLiteral("黑体"))},
        {"system colours are kept for the grid", "BGC=-16777201;FGC=-16777208;FtStyle=[];FtName=宋体;FtSize=9;", true,
         Style(-16777201, -16777208, 0)},
        {"damaged background", "BGC=红色;FGC=255;FtStyle=[fsItalic];FtName=宋体;FtSize=10;", true,
         Style(grid.Background, 255, 2, 10)},
        {"damaged font colour and size", "BGC=0;FGC=0x00FF;FtStyle=[];FtName=宋体;FtSize=9.5;", true,
         Style(0, grid.FontColor, 0, grid.FontSize)},
        {"size below one", "BGC=0;FGC=0;FtStyle=[];FtName=宋体;FtSize=0;", true, Style(0, 0, 0, grid.FontSize)},
        {"colour beyond the integers", "BGC=99999999999;FGC=1;FtName=宋体;FtSize=9;", true,
         Style(grid.Background, 1, 0)},
        {"blank font name", "BGC=1;FGC=2;FtStyle=[fsBold];FtName= ;FtSize=9;", true,
         Style(1, 2, 1, 9, grid.FontName)},
        {"missing style means none", "BGC=1;FGC=2;FtName=宋体;FtSize=9;", true, Style(1, 2, 0)},
        {"the first of a repeated pair counts", "BGC=1;BGC=2;FGC=3;FtStyle=[];FtName=宋体;FtSize=9;", true,
         Style(1, 3, 0)},
        {"no separator at the end", "BGC=1;FGC=2;FtStyle=[];FtName=宋体;FtSize=8", true, Style(1, 2, 0, 8)},
        {"empty text", "", false, grid},
        {"no pair at all", "红底黑字;=5;BGC", false, grid},
        {"only damaged pairs", "BGC=;FGC=abc;FtSize=-4;FtName=;", false, grid},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        // Each case works on its own copy, so nothing painted by an earlier text can hide a
        // skipped pair.
        TQsCellStyle style = grid;
        EXPECT_EQ(ApplyColorValue(QString::fromUtf8(row.text), style), row.applied);
        EXPECT_EQ(style, row.style);
    }
}

TEST(ColorValueText, WrittenInTheFixedOrderAndReadBack)
{
    const TQsCellStyle style = Style(16777215, 0, 0, 9);
    // All five pairs are written even when they hold plain values: style 0 becomes FtStyle=[] and
    // is not left out.
    EXPECT_EQ(MakeColorValue(style), QStringLiteral("BGC=16777215;FGC=0;FtStyle=[];FtName=宋体;FtSize=9;"));
    const TQsCellStyle bold = Style(8388608, 16777215, 3, 14, QStringLiteral("楷体"));
    // Starts as a default style instead of a copy of bold, so the values compared below have to
    // come through the text.
    TQsCellStyle read;
    ASSERT_TRUE(ApplyColorValue(MakeColorValue(bold), read));
    EXPECT_EQ(read, bold);
}

// The Windows value keeps red in the low byte, the RGB value is 0xAARRGGBB with alpha FF. Red 255
// becomes 0xFFFF0000, and 8388608, which is 0x800000, has only blue 80 and becomes 0xFF000080. The
// way back drops the alpha again.
TEST(ColorValueText, WindowsColourValuesConvertToRgb)
{
    const struct
    {
        int win;
        quint32 rgb;
    } rows[] = {{255, 0xFFFF0000u}, {0xFF0000, 0xFF0000FFu}, {0x00FF00, 0xFF00FF00u}, {8388608, 0xFF000080u},
                {0, 0xFF000000u},   {16777215, 0xFFFFFFFFu}};
    for (const auto &row : rows) {
        SCOPED_TRACE(row.win);
        quint32 rgb = 0;
        ASSERT_TRUE(WinColorToRgb(row.win, rgb));
        EXPECT_EQ(rgb, row.rgb);
        EXPECT_EQ(RgbToWinColor(rgb), row.win);
    }
    // System colours are negative and have no fixed red, green and blue. The conversion refuses
    // them and leaves the output alone, so a caller has to check the result before using the
    // colour.
    quint32 untouched = 7;
    EXPECT_FALSE(WinColorToRgb(-16777201, untouched));
    EXPECT_EQ(untouched, 7u);
}

// ---- The list -----------------------------------------------------------------------------

TEST_F(ColorListTest, CellsKeepTheGridsColoursWithoutAUsableRule)
{
    TQsColorList list;
    AddColor(list, QStringLiteral("caption"), QStringLiteral("BGC=16777215;FGC=0;FtStyle=[fsBold];FtName=宋体;FtSize=9;"));
    // Neither 灰 nor 大 is a number, so background and size have to stay the grid's own while the
    // font colour, style and name are applied.
    AddColor(list, QStringLiteral("NoEdit"), QStringLiteral("BGC=灰;FGC=8421504;FtStyle=[];FtName=宋体;FtSize=大;"));
    AddColor(list, QStringLiteral("Notation"), QStringLiteral("全坏了"));
    // A second rule under a code already in use. Lookup returns the first match, so BGC=0 must
    // never reach a cell.
    AddColor(list, QStringLiteral("caption"), QStringLiteral("BGC=0;"));

    // Codes are matched without regard to case; the file writes "caption" while the code asks for
    // "Caption".
    EXPECT_EQ(list.FindByName(u"CAPTION"), list.GetItem(0));
    // An index outside the list, on either side, gives nullptr instead of an error.
    EXPECT_EQ(list.GetItem(-1), nullptr);
    EXPECT_EQ(list.GetItem(list.Count()), nullptr);

    TQsCellStyle style = GridStyle();
    ASSERT_TRUE(list.ApplyCellColors(u"Caption", style));
    EXPECT_EQ(style, Style(16777215, 0, 1));

    // The damaged entries are skipped, the sound ones still paint.
    style = GridStyle();
    ASSERT_TRUE(list.ApplyCellColors(u"noedit", style));
    EXPECT_EQ(style, Style(GridStyle().Background, 8421504, 0, GridStyle().FontSize));

    // Three ways to end up without colours: a rule whose text holds no usable pair, a code that no
    // rule has, and the empty kind of an ordinary cell. All of them return false and change
    // nothing.
    for (QStringView kind : {u"Notation", u"ExprWrong", u""}) {
        SCOPED_TRACE(kind.toString().toStdString());
        style = GridStyle();
        EXPECT_FALSE(list.ApplyCellColors(kind, style));
        EXPECT_EQ(style, GridStyle());
    }
}

TEST_F(ColorListTest, ShippedFileDefinesEveryKindTheGridsAskFor)
{
    TQsColorList list;
    LoadShipped(list);
    for (QStringView kind :
         {ColorKind::Caption, ColorKind::NoEdit, ColorKind::CurCell, ColorKind::Default, ColorKind::Index,
          ColorKind::ListingCode, ColorKind::PrjSurveyCaption, ColorKind::PrjSurveyValue, ColorKind::SubItemBlank,
          ColorKind::SubSpecBlank, ColorKind::Selected, ColorKind::Listing, ColorKind::Quota, ColorKind::SubSpec,
          ColorKind::Notation, ColorKind::ExprCorrect, ColorKind::ExprWrong, ColorKind::CalcNAN, ColorKind::SumRow,
          ColorKind::ParamCol, ColorKind::ResultCol}) {
        SCOPED_TRACE(kind.toString().toStdString());
        const TQsColorItem *item = list.FindByName(kind);
        ASSERT_NE(item, nullptr);
        EXPECT_FALSE(item->GetName().isEmpty());
        // Every value is complete: applied over two different starting styles, it gives
        // the same cell.
        TQsCellStyle first = GridStyle();
        // A default style against the grid's style: a pair missing from the shipped text would
        // leave the two starting values standing and make the results differ.
        TQsCellStyle second;
        ASSERT_TRUE(list.ApplyCellColors(kind, first));
        ASSERT_TRUE(list.ApplyCellColors(kind, second));
        EXPECT_EQ(first, second);
        EXPECT_EQ(first.FontName, QStringLiteral("宋体"));
    }
    // The current cell is white on navy; the error rule answers its default branch.
    TQsCellStyle style;
    ASSERT_TRUE(list.ApplyCellColors(ColorKind::CurCell, style));
    quint32 rgb = 0;
    ASSERT_TRUE(WinColorToRgb(style.Background, rgb));
    EXPECT_EQ(rgb, 0xFF000080u);
    // ExprWrong has branches, so the colours it gave above without any condition came from its
    // ELSECONDVAL branch.
    EXPECT_GT(list.FindByName(ColorKind::ExprWrong)->GetRule()->BranchCount(), 0);

    // What the program writes of it reads back as the same rules.
    const QString copy = TempPath(QStringLiteral("ColorDefine.xml"));
    ASSERT_EQ(list.SaveToFile(copy), 0);
    TQsColorList reread;
    ASSERT_EQ(reread.LoadDefineFile(copy), 0);
    ASSERT_EQ(reread.Count(), list.Count());
    for (int i = 0; i < list.Count(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(reread.GetItem(i)->GetCode(), list.GetItem(i)->GetCode());
        EXPECT_EQ(reread.GetItem(i)->GetName(), list.GetItem(i)->GetName());
        EXPECT_TRUE(reread.GetItem(i)->GetRule()->Equals(list.GetItem(i)->GetRule()));
        // The value is compared on its own, so the check does not depend on whether Equals looks
        // at it.
        EXPECT_EQ(reread.GetItem(i)->GetRule()->GetValue(), list.GetItem(i)->GetRule()->GetValue());
    }
    EXPECT_TRUE(FMessages.Texts().isEmpty());
}

// Loading replaces the contents of the list instead of adding to them.
TEST_F(ColorListTest, LoadingTwiceGivesEachRuleOnce)
{
    TQsColorList list;
    LoadShipped(list);
    const int count = list.Count();
    ASSERT_GT(count, 0);
    LoadShipped(list);
    EXPECT_EQ(list.Count(), count);
    // Lookup returns the first rule with a code, so if a code were in the list twice, the second
    // one would find the wrong item here.
    for (int i = 0; i < list.Count(); ++i)
        EXPECT_EQ(list.FindByName(list.GetItem(i)->GetCode()), list.GetItem(i));
}

TEST_F(ColorListTest, FileWrittenAndReadBack)
{
    // Three shapes of rule go through the file: a single value, a tree of two levels, and an item
    // that has nothing but a code.
    TQsColorList saved;
    AddColor(saved, QStringLiteral("caption"), MakeColorValue(Style(15790320, 0, 1)));
    TQsColorItem *wrong = saved.AddItem();
    wrong->SetCode(QStringLiteral("ExprWrong"));
    // The angle brackets, ampersand and quotes all need escaping in XML, and the Chinese text has
    // to survive the GB2312 encoding.
    wrong->SetName(QStringLiteral("计算式 <错误> & \"提示\""));
    BuildTwoLevelRule(*wrong->GetRule());
    // Item and rule share code and name, so both are set again after the helper has worked on the
    // rule; the expected values then hold whatever the helper leaves there.
    wrong->SetCode(QStringLiteral("ExprWrong"));
    wrong->SetName(QStringLiteral("计算式 <错误> & \"提示\""));
    TQsColorItem *empty = saved.AddItem();
    empty->SetCode(QStringLiteral("SumRow"));

    const QString path = TempPath(QStringLiteral("ColorDefine.xml"));
    ASSERT_EQ(saved.SaveToFile(path), 0);
    const QByteArray bytes = ReadBytes(path);
    EXPECT_TRUE(bytes.startsWith("<?xml version=\"1.0\" encoding=\"GB2312\"?>")) << bytes.left(60).constData();
    // The bytes are decoded first because the document is stored in its declared encoding and not
    // as UTF-8.
    EXPECT_TRUE(DecodeXmlDocument(bytes).contains(QStringLiteral("<TLSTRULE>")));

    TQsColorList loaded;
    // This item must be gone after the load, which is checked by its code further down.
    AddColor(loaded, QStringLiteral("Earlier"), QStringLiteral("BGC=1;"));
    ASSERT_EQ(loaded.LoadDefineFile(path), 0);
    ASSERT_EQ(loaded.Count(), saved.Count());
    // Comparing by index also proves that the order of the rules is kept.
    for (int i = 0; i < saved.Count(); ++i) {
        SCOPED_TRACE(i);
        const TQsColorItem *a = loaded.GetItem(i);
        const TQsColorItem *b = saved.GetItem(i);
        EXPECT_EQ(a->GetCode(), b->GetCode());
        EXPECT_EQ(a->GetName(), b->GetName());
        EXPECT_TRUE(a->GetRule()->Equals(b->GetRule()));
        EXPECT_EQ(a->GetRule()->GetValue(), b->GetRule()->GetValue());
        EXPECT_EQ(a->GetRule()->GetDefValue(), b->GetRule()->GetDefValue());
    }
    EXPECT_TRUE(loaded.GetItem(1)->GetRule()->GetLX());
    EXPECT_EQ(loaded.FindByName(u"Earlier"), nullptr);

    // Has to come before the failing save, which adds a message of its own and expects to find
    // exactly one.
    EXPECT_TRUE(FMessages.Texts().isEmpty()) << qPrintable(FMessages.Texts().join(u'\n'));

    // A failed save says so and writes nothing.
    const QString nowhere = TempPath(QStringLiteral("无此文件夹/ColorDefine.xml"));
    EXPECT_EQ(saved.SaveToFile(nowhere), 1);
    ASSERT_EQ(FMessages.Texts().size(), 1);
    EXPECT_TRUE(FMessages.Texts().first().startsWith(kSaveError)) << qPrintable(FMessages.Texts().first());
    EXPECT_FALSE(QFile::exists(nowhere));
}

TEST_F(ColorListTest, DamagedFileIsReportedAndLeavesTheListAsItWas)
{
    const QByteArray head = "<?xml version=\"1.0\" encoding=\"GB2312\"?>\n";
    const struct
    {
        const char *name;
        QByteArray bytes;
        const char *detail;
    } rows[] = {
        {"broken XML", head + "<TLSTRULE>\n <RULE CODE=\"caption\">\n</TLSTRULE>\n", "第4行"},
        {"another document", head + "<Settings><RULE CODE=\"caption\"/></Settings>\n", "TLSTRULE"},
        {"one level, two conditions",
         head + "<TLSTRULE>\n <RULE CODE=\"caption\">\n  <DECIDE CONDNAME=\"A\">\n   <CONDVAL VAL=\"1\"/>\n  </DECIDE>\n"
                "  <DECIDE CONDNAME=\"B\">\n   <CONDVAL VAL=\"2\"/>\n  </DECIDE>\n </RULE>\n</TLSTRULE>\n",
         "第8行"},
        {"missing file", QByteArray(), "不存在"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        TQsColorList list;
        AddColor(list, QStringLiteral("CurCell"), QStringLiteral("BGC=8388608;"));
        // The case name serves as file name, so each case has a path of its own and the "missing
        // file" one has never been created.
        const QString path = TempPath(QString::fromUtf8(row.name) + QStringLiteral(".xml"));
        // Empty bytes mean that no file is written, which makes the "missing file" case.
        if (!row.bytes.isEmpty())
            WriteFile(path, row.bytes);
        // All cases share one message service; without this the count of one below would fail from
        // the second case on.
        FMessages.Clear();
        EXPECT_EQ(list.LoadDefineFile(path), 1);
        ASSERT_EQ(FMessages.Texts().size(), 1);
        const QString message = FMessages.Texts().first();
        EXPECT_TRUE(message.startsWith(kReadError)) << qPrintable(message);
        EXPECT_TRUE(message.contains(path)) << qPrintable(message);
        EXPECT_TRUE(message.contains(QString::fromUtf8(row.detail))) << qPrintable(message);
        // The earlier item has to survive: a load may replace the list only once the whole file
        // has proved readable.
        ASSERT_EQ(list.Count(), 1);
        EXPECT_EQ(list.GetItem(0)->GetCode(), QStringLiteral("CurCell"));
        if (!row.bytes.isEmpty()) {
            // A failed load must not rewrite the file either, so its contents can still be
            // repaired by hand.
            EXPECT_EQ(ReadBytes(path), row.bytes);
        }
        // The list says so, and the colour window asks before it writes over the file.
        EXPECT_TRUE(list.LoadFailed());
        // A later successful load clears the mark again, so one bad file does not block the list
        // for good.
        ASSERT_EQ(list.LoadDefineFile(ShippedColorFile()), 0);
        EXPECT_FALSE(list.LoadFailed());
    }
}

// LoadFromFile has to raise instead of loading. Definitions come in through LoadDefineFile, which
// answers with a return code and a message.
TEST(ColorList, LoadFromFileIsNotTheWayIn)
{
    TQsColorList list;
    EXPECT_EQ(RaisedMessage([&] { list.LoadFromFile(QStringLiteral("ColorDefine.xml")); }),
              QStringLiteral("TQsColorList.LoadFromFile未实现"));
}
