/*
 * Checks the text rules behind typing into a calculation row, with plain values and no window:
 * what a key does to the text, how signs are shown and weighed, how a caret maps to a byte offset
 * and back, and which cell values pass. Most tests run a table or a list of direct comparisons.
 * They share no state, so their order does not matter.
 */
#include "unQsLiveEntry.h"

#include <gtest/gtest.h>

namespace {

// One key press and its outcome. With Acts false no edit comes back, so NewText and NewCaret are
// fillers that are not compared. The selection defaults stand for no selection.
struct TKeyCase
{
    const char *Name;
    QString Text;
    int Caret;
    QChar Key;
    bool Signs;
    bool Acts;
    QString NewText;
    int NewCaret;
    int SelectionStart = -1;
    int SelectionLength = 0;
};

TEST(LiveEntryKeys, BracketsPairAndSignsTurnFullWidthOnlyOnExpressionRows)
{
    // Without a selection the caret ends between the brackets: 9 in "ab" is taken as 2, giving
    // "ab[]" and 3. Around a selection it ends behind the closing bracket: start 2 and length 3 in
    // "3*DMJ" give 2 + 3 + 2 = 7.
    const TKeyCase Cases[] = {
        {"star on an expression row", "3×4", 1, u'*', true, true, "3××4", 2},
        {"plus at the end", "12", 2, u'+', true, true, "12＋", 3},
        {"minus at the start", "5", 0, u'-', true, true, "－5", 1},
        {"slash", "8", 1, u'/', true, true, "8÷", 2},
        {"plus on a notation row passes", "a", 1, u'+', false, false, "", 0},
        {"brace pair", "3", 1, u'{', false, true, "3{}", 2},
        {"full-width brace pair", "3", 1, u'｛', true, true, "3｛｝", 2},
        {"square bracket pair in the middle", "2*3", 2, u'[', true, true, "2*[]3", 3},
        {"caret past the end is clamped", "ab", 9, u'[', true, true, "ab[]", 3},
        {"a digit passes", "1", 1, u'2', true, false, "", 0},
        // A selection keeps its text inside the pair; a sign takes its place.
        {"bracket around a selection", "3*DMJ", 5, u'[', true, true, "3*[DMJ]", 7, 2, 3},
        {"brace around a selection selected leftwards", "12外墙", 2, u'{', true, true, "12{外墙}", 6, 2, 2},
        {"full-width brace around the whole text", "ab", 2, u'｛', false, true, "｛ab｝", 4, 0, 2},
        {"sign over a selected sign", "3×4", 2, u'+', true, true, "3＋4", 2, 1, 1},
        {"sign over a selection on a notation row passes", "a+b", 2, u'-', false, false, "", 0, 1, 1},
        {"closing bracket over a selection passes", "[a]", 2, u']', true, false, "", 0, 1, 1},
    };
    for (const TKeyCase &Case : Cases) {
        SCOPED_TRACE(Case.Name);
        const auto Edit = ExprEditorKey(Case.Text, Case.Caret, Case.Key, Case.Signs, Case.SelectionStart,
                                        Case.SelectionLength);
        ASSERT_EQ(Edit.has_value(), Case.Acts);
        if (!Edit)
            continue;
        EXPECT_EQ(Edit->Text, Case.NewText);
        EXPECT_EQ(Edit->Caret, Case.NewCaret);
    }
}

// The filter returns the character to enter, which may differ from the one typed, or a null QChar
// when the key is refused.
TEST(LiveEntryKeys, GridKeyFilterByField)
{
    struct TCase
    {
        const char *Field;
        QChar Key;
        QString Text;
        int Caret;
        // Length of the selected text. In "-12" with caret 0 and length 1 the old minus is about
        // to be replaced, so a new one is accepted; with length 0 it would be a second sign.
        int Selection;
        QChar Expected;
    } Cases[] = {
        {"PreQuantity", u'5', "", 0, 0, u'5'},
        {"PreQuantity", u'.', "1", 1, 0, u'.'},
        {"PreQuantity", QChar(8), "1", 1, 0, QChar(8)},
        {"PreQuantity", u'a', "", 0, 0, QChar()},
        {"PreQuantity", u'中', "", 0, 0, QChar()},
        // A leading sign is accepted, once, and only in front.
        {"PreQuantity", u'-', "12", 0, 0, u'-'},
        {"PreQuantity", u'-', "12", 1, 0, QChar()},
        {"PreQuantity", u'-', "-12", 0, 0, QChar()},
        {"PreQuantity", u'-', "-12", 0, 1, u'-'},
        {"ItemCode", u' ', "", 0, 0, QChar()},
        {"ItemCode", u'A', "", 0, 0, u'A'},
        {"ExprNotain", u'【', "", 0, 0, u'['},
        {"ExprNotain", u'［', "", 0, 0, u'['},
        {"ExprNotain", u'】', "", 0, 0, u']'},
        {"ExprNotain", u'］', "", 0, 0, u']'},
        {"ItemName", u'【', "", 0, 0, u'【'},
    };
    for (const TCase &Case : Cases) {
        SCOPED_TRACE(std::string(Case.Field) + " " + QString(Case.Key).toStdString());
        EXPECT_EQ(CalcBookKeyFilter(Case.Field, Case.Key, Case.Text, Case.Caret, Case.Selection), Case.Expected);
    }
    EXPECT_TRUE(SymbolKeyAccepted(u'a'));
    EXPECT_TRUE(SymbolKeyAccepted(u'Z'));
    EXPECT_TRUE(SymbolKeyAccepted(u'7'));
    EXPECT_FALSE(SymbolKeyAccepted(u'_'));
    EXPECT_FALSE(SymbolKeyAccepted(u'中'));
    EXPECT_FALSE(SymbolKeyAccepted(u'ａ'));
}

TEST(LiveEntryText, DisplaySignsAndWeightedLength)
{
    EXPECT_EQ(ToDisplaySigns("3*4+{a*b}-2/1"), "3×4＋{a*b}－2÷1");
    // The conversion runs both ways: inside braces × turns back into *, while outside them it
    // stays.
    EXPECT_EQ(ToDisplaySigns("1｛×｝×2"), "1｛*｝×2");
    EXPECT_EQ(WeightedLength("3×4"), 4);
    EXPECT_EQ(WeightedLength("3*4"), 3);
    EXPECT_EQ(WeightedLength("＋－×÷"), 8);
    // This weight is no byte count: the signs weigh two, but this character weighs one, where
    // CaretToBytePos counts two for it.
    EXPECT_EQ(WeightedLength("长"), 1);
}

TEST(LiveEntryCaret, CharacterCaretBecomesGbkBytesAndBack)
{
    // A full-width sign counts two bytes, on an expression row even when typed as ASCII.
    EXPECT_EQ(CaretToBytePos("3*4", 2, true), 3);
    EXPECT_EQ(CaretToBytePos("3*4", 2, false), 2);
    EXPECT_EQ(CaretToBytePos("长度3", 2, false), 4);
    // A caret past the end stops there, at 2 + 2 + 1 = 5, and a negative one stops at 0.
    EXPECT_EQ(CaretToBytePos("长度3", 9, false), 5);
    EXPECT_EQ(CaretToBytePos("ab", -1, false), 0);
    EXPECT_EQ(BytePosToCaret("长度3", 4), 2);
    EXPECT_EQ(BytePosToCaret("长度3", 5), 3);
    // A caret inside a double-byte character goes after it.
    EXPECT_EQ(BytePosToCaret("长度3", 3), 2);
    EXPECT_EQ(BytePosToCaret("ab", 0), 0);
    // A character outside the basic plane is one "?" byte and never split.
    const QString Wide = QString::fromUcs4(U"a\U00020000b");
    // The wide character takes two QChars, so caret 2 falls between its halves. It counts as
    // passed, giving 1 + 1 = 2 bytes, and the way back lands behind both halves at 3.
    EXPECT_EQ(CaretToBytePos(Wide, 2, false), 2);
    EXPECT_EQ(BytePosToCaret(Wide, 2), 3);
}

TEST(LiveEntryCaret, LocateCaretRowWalksTheRowsOfOneKind)
{
    const std::vector<TCaretRow> Rows = {
        {false, "注释"},    // 1: notation, 4 bytes
        {true, "1×2×3"},    // 2: 7 bytes
        {false, ""},        // 3
        {true, "＋4"},      // 4: 3 bytes
    };
    // Row counts from 1 over both kinds, but only rows of the wanted kind use up Bytes. For 8 on
    // expression rows, row 2 takes 7 and the remaining 1 falls inside the ＋ of row 4, so the caret
    // goes behind it. An offset of 11 exceeds the 10 bytes there and falls back to the start of
    // the first expression row.
    struct TCase
    {
        int Bytes;
        bool Expr;
        int Row;
        int Caret;
    } Cases[] = {
        {0, true, 2, 0}, {3, true, 2, 2}, {7, true, 2, 5}, {8, true, 4, 1},
        {9, true, 4, 1}, {10, true, 4, 2}, {11, true, 2, 0}, {2, false, 1, 1},
        {4, false, 1, 2},
    };
    for (const TCase &Case : Cases) {
        SCOPED_TRACE(Case.Bytes);
        const TCaretPlace Place = LocateCaretRow(Rows, Case.Bytes, Case.Expr);
        EXPECT_EQ(Place.RowIndex, Case.Row);
        EXPECT_EQ(Place.Caret, Case.Caret);
    }
    // Typing at the end of a full line: the offset past it lands on the next line.
    const std::vector<TCaretRow> Wrapped = {{false, ""}, {true, "123"}, {false, ""}, {true, "4"}};
    const TCaretPlace Place = LocateCaretRow(Wrapped, 4, true);
    EXPECT_EQ(Place.RowIndex, 4);
    EXPECT_EQ(Place.Caret, 1);
}

TEST(LiveEntryChecks, FieldsCheckedWhenTheirCellIsLeft)
{
    EXPECT_TRUE(IsPreQuantityInRange("12.5"));
    EXPECT_TRUE(IsPreQuantityInRange("-999999999999"));
    EXPECT_TRUE(IsPreQuantityInRange("999999999999"));
    EXPECT_FALSE(IsPreQuantityInRange("1000000000000"));
    EXPECT_FALSE(IsPreQuantityInRange("-1000000000000"));
    EXPECT_FALSE(IsPreQuantityInRange("abc"));
    EXPECT_FALSE(IsPreQuantityInRange(""));
    EXPECT_EQ(PreQuantityRangeMessage(), "审前工程量的值为[-999999999999, 999999999999]间的数值！");
    EXPECT_EQ(SymbolTakenMessage("L1"), "变量名 L1 已被定义，请重新指定变量名！");
    EXPECT_EQ(ImpTypeFromDisplay("定额"), "Quota");
    EXPECT_EQ(ImpTypeFromDisplay("清单"), "Listing");
    EXPECT_EQ(ImpTypeFromDisplay("x"), "x");
    EXPECT_EQ(ImpTypeToDisplay("Quota"), "定额");
    EXPECT_EQ(ImpTypeToDisplay("Manual"), "");
    EXPECT_EQ(ItemCodeWithoutBlanks(" 01 02 "), "0102");
    EXPECT_EQ(ColorTextForeground("BGC=16777215;FGC=255;FtStyle=[];"), 255);
    // A missing colour and one that is not a number both give no value, which keeps them apart
    // from colour 0.
    EXPECT_FALSE(ColorTextForeground("BGC=16777215;").has_value());
    EXPECT_FALSE(ColorTextForeground("FGC=red;").has_value());
}

} // namespace
