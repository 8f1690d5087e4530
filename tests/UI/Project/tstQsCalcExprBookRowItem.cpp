/*
 * Checks how an item's notation and calculation expression are laid out as rows, and how those
 * rows read and write the item behind them. A test builds items under Section, calls Rebuild and
 * compares Column(), the text of the rows from top to bottom, with the expected list. Text rows
 * come in pairs, a notation line above an expression line, and blank rows for creators can follow
 * them. A new layout, and a change of the fixture's display switches, shows up after the next
 * Rebuild, so rows are fetched with RowAt() again after it.
 */
#include "tstCalcBookFixture.h"

#include "unGbkCodec.h"
#include "unNumberText.h"

namespace {

using QsItemTree::AddListing;
using QsItemTree::AddQuota;
using QsItemTree::AddSubSpec;

// Column() gives this text for a row that holds a creator. A text row with nothing to show gives
// an empty string instead, so the two can be told apart.
const QString kBlank = QStringLiteral("<blank>");

// Expected text of a notation row whose item has no notation. A space is one byte in GBK, so Count
// is both the number of characters and the padded length in bytes.
QString Blanks(int Count)
{
    return QString(Count, u' ');
}

TEST_F(CalcBookTest, AnItemWithoutNotationTakesANotationRowAndItsHeadRow)
{
    TQsSubItem *item = AddQuota(Section, QStringLiteral("土方"), QStringLiteral("2*3"));
    // Zero means success here, as it does for the property reads and writes. The sign × takes two
    // bytes in GBK, so "2×3" is 1 + 2 + 1 = 4 bytes long.
    ASSERT_EQ(Rebuild(), 0);
    // The notation is padded to the expression's bytes: "2×3" is 4 of them.
    EXPECT_EQ(Column(), (QStringList{Blanks(4), QStringLiteral("2×3"), kBlank, kBlank}));

    // The notation row comes first, so the head row, which is the first expression row, has index
    // 1 and not 0.
    TQsCalcExprBookRowItem *notation = RowAt(0);
    TQsCalcExprBookRowItem *head = RowAt(1);
    ASSERT_TRUE(notation && head);
    EXPECT_FALSE(notation->GetIsExpr());
    EXPECT_FALSE(notation->IsHeadRow());
    EXPECT_TRUE(head->GetIsExpr());
    EXPECT_TRUE(head->IsHeadRow());
    EXPECT_EQ(head->GetSubItem(), item);
    EXPECT_EQ(head->GetItemClassName(), QStringLiteral("TQsSubItem"));
    EXPECT_TRUE(head->IsLastRow());
    EXPECT_EQ(head->GetItemIndex(), 1);
    EXPECT_EQ(Read(head, "ItemName").toString(), QStringLiteral("土方"));
    EXPECT_EQ(Read(head, "Quantity").toDouble(), 6);
    EXPECT_EQ(Read(head, "ImportType").toString(), QStringLiteral("Manual"));
    EXPECT_EQ(Read(head, "ImpType").toString(), QStringLiteral("Quota"));   // the item's own field
    EXPECT_EQ(Read(head, "CalcExpr").toString(), QStringLiteral("2×3"));
    // The blank rows: new sub-specs of the item, then new items of the sub-section.
    EXPECT_EQ(View.GetRowObject(2), item->GetCreator());
    EXPECT_EQ(View.GetRowObject(3), Section->GetCreator());
}

TEST_F(CalcBookTest, QuotaSplitsIntoCodeAndName)
{
    struct Case
    {
        const char *Quota;
        const char *Code;
        const char *Name;
    };
    // The text is split at its first bar only: "01001|土方|外运" gives the code "01001" and the name
    // "土方|外运". Without a bar the whole text is the name and the code is empty.
    const Case cases[] = {
        {"01001|土方", "01001", "土方"},
        {"土方", "", "土方"},
        {"|土方", "", "土方"},
        {"01001|土方|外运", "01001", "土方|外运"},
        {"", "", ""},
    };
    TQsSubItem *item = AddQuota(Section, QStringLiteral("土方"), QStringLiteral("1"));
    for (const Case &c : cases) {
        item->SetQuota(QString::fromUtf8(c.Quota));
        // The rows are rebuilt for each case and the head row is fetched anew, so no row pointer
        // is carried from one case to the next.
        ASSERT_EQ(Rebuild(), 0);
        const TQsCalcExprBookRowItem *head = RowAt(1);
        EXPECT_EQ(Read(head, "Quota").toString(), QString::fromUtf8(c.Quota));
        EXPECT_EQ(Read(head, "QuotaCode").toString(), QString::fromUtf8(c.Code)) << c.Quota;
        EXPECT_EQ(Read(head, "QuotaName").toString(), QString::fromUtf8(c.Name)) << c.Quota;
    }
}

TEST_F(CalcBookTest, OnlyTheHeadRowAnswersAndWritesItemFields)
{
    TQsSubItem *item = AddQuota(Section, QStringLiteral("土方"), QStringLiteral("2*3"));
    item->SetSymbol(QStringLiteral("TF"));
    ASSERT_EQ(Rebuild(), 0);
    TQsCalcExprBookRowItem *notation = RowAt(0);
    TQsCalcExprBookRowItem *head = RowAt(1);

    QVariant value;
    // A nonzero result is a refusal. The notation row refuses the item's name for showing, editing
    // and writing, but still answers ExprNotain, its own text.
    EXPECT_NE(notation->GetPropValue(QStringLiteral("ItemName"), value), 0);
    EXPECT_NE(notation->GetPropEditValue(QStringLiteral("ItemName"), value), 0);
    EXPECT_EQ(notation->GetPropEditValue(QStringLiteral("ExprNotain"), value), 0);
    EXPECT_NE(notation->SetPropValue(QStringLiteral("ItemName"), QStringLiteral("改")), 0);
    EXPECT_EQ(item->GetItemName(), QStringLiteral("土方"));
    // A field the row does not have comes from the item.
    EXPECT_EQ(Read(head, "Symbol").toString(), QStringLiteral("TF"));
    EXPECT_EQ(head->GetPropEditValue(QStringLiteral("ItemName"), value), 0);
    EXPECT_EQ(value.toString(), QStringLiteral("土方"));

    // A text written on the head row reaches the item, which the row shows.
    Project.SetModified(false);
    EXPECT_EQ(head->SetPropValue(QStringLiteral("ItemName"), QStringLiteral("挖土方")), 0);
    EXPECT_EQ(item->GetItemName(), QStringLiteral("挖土方"));
    EXPECT_TRUE(Project.GetModified());
    EXPECT_EQ(Read(head, "ItemName").toString(), QStringLiteral("挖土方"));
    // The notation row belongs to the same item, yet its name stays empty even after the item was
    // renamed.
    EXPECT_TRUE(notation->GetItemName().isEmpty());

    // A check mark is the row's own Boolean, which is the item's.
    EXPECT_EQ(RowAt(1)->SetPropValue(QStringLiteral("Selected"), true), 0);
    EXPECT_TRUE(item->GetSelected());
    // Unlike the item's fields, the check mark is answered by both rows: ticking the head row is
    // seen on the notation row without a Rebuild.
    EXPECT_TRUE(RowAt(0)->GetSelected());
    // A name that neither the row nor the item knows is refused.
    EXPECT_NE(RowAt(1)->SetPropValue(QStringLiteral("NoSuchField"), 1), 0);
}

TEST_F(CalcBookTest, WithoutBlankRowsNoCreatorIsListed)
{
    AddQuota(Section, QStringLiteral("土方"), QStringLiteral("2*3"));
    ShowCreatorRows = false;
    ASSERT_EQ(Rebuild(), 0);
    EXPECT_EQ(Column(), (QStringList{Blanks(4), QStringLiteral("2×3")}));

    // The blank rows are still switched off here, so a single row is left and the head row moves
    // up to index 0.
    ShowNotationRows = false;
    ASSERT_EQ(Rebuild(), 0);
    EXPECT_EQ(Column(), QStringList{QStringLiteral("2×3")});
    EXPECT_TRUE(RowAt(0)->IsHeadRow());
}

TEST_F(CalcBookTest, ExpressionsShowFullWidthSignsOutsideAnnotations)
{
    struct Case
    {
        const char *Stored;
        const char *Shown;
    };
    // Signs inside a pair of braces or brackets, ASCII or full-width, stay as stored; those
    // outside are replaced. In "2*3｛a-b｝/2" the minus is kept, while * becomes × and / becomes ÷.
    const Case cases[] = {
        {"2*3{a+b}", "2×3{a+b}"},
        {"2*3｛a-b｝/2", "2×3｛a-b｝÷2"},
        {"2*3［a*b］-1", "2×3［a*b］－1"},
        {"[a]*2", "[a]×2"},
    };
    // No expression is given here, since each case sets its own before the Rebuild.
    TQsSubItem *item = AddQuota(Section, QStringLiteral("门"));
    for (const Case &c : cases) {
        item->SetCalcExpression(QString::fromUtf8(c.Stored));
        ASSERT_EQ(Rebuild(), 0);
        EXPECT_EQ(Read(RowAt(1), "ExprNotain").toString(), QString::fromUtf8(c.Shown)) << c.Stored;
    }

    // Written back, the display form is stored with ASCII signs.
    EXPECT_EQ(RowAt(1)->SetPropValue(QStringLiteral("ExprNotain"), QStringLiteral("2×3")), 0);
    EXPECT_EQ(item->StoredCalcExpression(), QStringLiteral("2*3"));
    // The field name of a write is exact.
    EXPECT_NE(RowAt(1)->SetPropValue(QStringLiteral("exprnotain"), QStringLiteral("4")), 0);
    EXPECT_EQ(item->StoredCalcExpression(), QStringLiteral("2*3"));
    // A notation row writes the notation, without the blanks it was padded with.
    EXPECT_EQ(RowAt(0)->SetPropValue(QStringLiteral("ExprNotain"), QStringLiteral("门洞 ")), 0);
    EXPECT_EQ(item->GetNotation(), QStringLiteral("门洞"));
}

// 24 bytes a line at 150 pixels: the full-width sign at byte 24 moves to the second line.
TEST_F(CalcBookTest, WrappedLinesKeepTheirPlaceInTheItemsText)
{
    // Shown with full-width signs this is 38 bytes. The first 23 end at "5.2"; the next × needs
    // two bytes and only one is left of 24, so it opens the second line, which has 15.
    TQsSubItem *item = AddQuota(Section, QStringLiteral("梁"), QStringLiteral("1.5*2.4+3.6*4.8+5.2*6.4+7.1*8.3"));
    ASSERT_EQ(Rebuild(150), 0);
    EXPECT_EQ(View.CharsPerLine(), 24);
    // The two kinds of text wrap separately. The empty notation is padded to the expression's 38
    // bytes and, being plain blanks, breaks at exactly 24, which leaves 14 for its second line.
    EXPECT_EQ(Column(), (QStringList{Blanks(24), QStringLiteral("1.5×2.4＋3.6×4.8＋5.2"), Blanks(14),
                                     QStringLiteral("×6.4＋7.1×8.3"), kBlank, kBlank}));
    const TQsCalcExprBookRowItemList *list = View.FindRowList(item);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->CharsPerLine(), 24);
    EXPECT_EQ(list->FirstExprRow(), RowAt(1));
    EXPECT_EQ(View.FirstExprRowIndex(item), 1);
    // Offsets count bytes within the row's own text. The second expression line starts at 23,
    // because the first stopped a byte short, but the second notation line starts at 24. A null
    // row gives -1.
    EXPECT_EQ(list->ByteOffsetOf(RowAt(1)), 0);
    EXPECT_EQ(list->ByteOffsetOf(RowAt(3)), 23);
    EXPECT_EQ(list->ByteOffsetOf(RowAt(2)), 24);
    EXPECT_EQ(list->ByteOffsetOf(nullptr), -1);
    // Only the head row answers the item's fields and its sub-spec count.
    EXPECT_FALSE(RowAt(3)->ShowsItemFields());
    EXPECT_EQ(RowAt(3)->GetQuantity(), 0);

    // A line written back is joined with the others into the item's expression.
    EXPECT_EQ(RowAt(3)->SetPropValue(QStringLiteral("ExprNotain"), QStringLiteral("×6.4＋7.1×8.30")), 0);
    EXPECT_EQ(item->StoredCalcExpression(), QStringLiteral("1.5*2.4+3.6*4.8+5.2*6.4+7.1*8.30"));
}

TEST_F(CalcBookTest, ANotationLongerThanTheExpressionLeavesRowsWithoutText)
{
    TQsSubItem *item = AddQuota(Section, QStringLiteral("墙"), QStringLiteral("2*3"));
    // Each of these characters is two bytes in GBK, so the notation has 60 bytes and wraps into
    // lines of 12, 12 and 6 characters, against a single line of expression.
    item->SetNotation(QStringLiteral("注").repeated(30));
    ASSERT_EQ(Rebuild(150), 0);
    const QString twelve = QStringLiteral("注").repeated(12);
    // Rows still alternate, so the expression rows 3 and 5 exist only to keep the pairs complete
    // and have an empty text, not kBlank.
    EXPECT_EQ(Column(), (QStringList{twelve, QStringLiteral("2×3"), twelve, QString(), QStringLiteral("注").repeated(6),
                                     QString(), kBlank, kBlank}));
    // The rows past the last expression line are neither: no text, no expression row.
    EXPECT_FALSE(RowAt(3)->GetIsExpr());
    EXPECT_TRUE(RowAt(3)->NotationText().isEmpty());
    // Row 4 is the third notation line, so two full lines of 24 bytes come before it.
    EXPECT_EQ(View.FindRowList(item)->ByteOffsetOf(RowAt(4)), 48);

    // Writing the middle line replaces its 12 characters alone; the lines before and after it are
    // joined around the new text.
    EXPECT_EQ(RowAt(2)->SetPropValue(QStringLiteral("ExprNotain"), QStringLiteral("新")), 0);
    EXPECT_EQ(item->GetNotation(), twelve + QStringLiteral("新") + QStringLiteral("注").repeated(6));
}

TEST_F(CalcBookTest, ACollapsedItemShowsItsQuantityAndKeepsItsExpression)
{
    TQsSubItem *item = AddQuota(Section, QStringLiteral("梁"), QStringLiteral("1.5*2.4+3.6*4.8+5.2*6.4+7.1*8.3"));
    item->Collapse(false);
    ASSERT_EQ(Rebuild(150), 0);
    const QString quantity = FloatToStr(item->GetQuantity());
    // Collapsed, the item keeps one pair of rows, and the quantity takes the place of the wrapped
    // expression.
    EXPECT_EQ(Column(), (QStringList{Blanks(24), quantity, kBlank, kBlank}));
    TQsCalcExprBookRowItem *head = RowAt(1);
    // Only the row that shows the quantity is read-only; the notation above it stays editable.
    EXPECT_TRUE(head->IsExprReadOnly());
    EXPECT_FALSE(RowAt(0)->IsExprReadOnly());

    // The quantity shown is no expression: it is never written into the stored one.
    EXPECT_NE(head->SetPropValue(QStringLiteral("ExprNotain"), quantity + QStringLiteral("1")), 0);
    EXPECT_EQ(item->StoredCalcExpression(), QStringLiteral("1.5*2.4+3.6*4.8+5.2*6.4+7.1*8.3"));
    // Its notation line can still be written.
    EXPECT_EQ(RowAt(0)->SetPropValue(QStringLiteral("ExprNotain"), QStringLiteral("梁一")), 0);
    EXPECT_EQ(item->GetNotation(), QStringLiteral("梁一"));

    // Expanded through its row, it shows every line again.
    head->Expand(false);
    EXPECT_TRUE(item->GetExpanded());
    ASSERT_EQ(Rebuild(150), 0);
    // Two notation lines, two expression lines and two blank rows. The new notation is short, but
    // it is still padded to the 38 bytes of the expression.
    EXPECT_EQ(View.GetRowCount(), 6);
}

TEST_F(CalcBookTest, ASummedItemShowsItsQuantityUnlessTheSumIsShown)
{
    TQsSubItem *item = AddQuota(Section, QStringLiteral("混凝土"));
    // With sub-specs the item's quantity is their sum: 1+2 gives 3 and 3*4 gives 12, which makes
    // the 15 expected below.
    AddSubSpec(item, QStringLiteral("1+2"));
    AddSubSpec(item, QStringLiteral("3*4"));
    ASSERT_TRUE(item->IsSummed());
    ASSERT_EQ(Rebuild(), 0);
    const QString quantity = FloatToStr(item->GetQuantity());
    EXPECT_EQ(quantity, QStringLiteral("15"));
    // The item's notation row is padded to its summed expression.
    const QString sum = ToDisplaySigns(item->GetCalcExpression());
    const QString padding = Blanks(GbkLength(sum));
    // The item's pair comes first, then one pair for each sub-spec, then the blank rows. "1＋2" is
    // 4 bytes, as ＋ takes two, so its notation row has 4 blanks.
    EXPECT_EQ(Column(), (QStringList{padding, quantity, Blanks(4), QStringLiteral("1＋2"), Blanks(4),
                                     QStringLiteral("3×4"), kBlank, kBlank}));
    TQsCalcExprBookRowItem *head = RowAt(1);
    EXPECT_TRUE(head->IsExprReadOnly());
    // The head row counts the item's sub-specs. A sub-spec's own row has none below it and counts
    // 0.
    EXPECT_EQ(head->Count(), 2);
    EXPECT_EQ(RowAt(3)->Count(), 0);
    EXPECT_EQ(RowAt(3)->GetItemClassName(), QStringLiteral("TQsSubSpec"));
    EXPECT_EQ(View.FirstExprRowIndex(item->SubSpec(1)), 5);

    // With this switch on, the head row shows the summed expression instead of its result and can
    // be edited again.
    DispSubSpecSumExpr = true;
    ASSERT_EQ(Rebuild(), 0);
    EXPECT_EQ(RowAt(1)->GetExprNotain(), sum);
    EXPECT_FALSE(RowAt(1)->IsExprReadOnly());

    // Collapsed, the sub-specs are not listed; the blank row still follows.
    item->Collapse(false);
    ASSERT_EQ(Rebuild(), 0);
    // The switch is still on, yet a collapsed item shows its quantity: being collapsed takes
    // precedence over showing the sum.
    EXPECT_EQ(Column(), (QStringList{padding, quantity, kBlank, kBlank}));
    // A sub-spec that has no rows in the list is reported as -1, not as the row of its item.
    EXPECT_EQ(View.FirstExprRowIndex(item->SubSpec(0)), -1);
}

TEST_F(CalcBookTest, AWidthOfNoPixelsGivesOneLineWithoutText)
{
    AddQuota(Section, QStringLiteral("土方"), QStringLiteral("2*3"));
    ASSERT_EQ(Rebuild(0), 0);
    // The pair of rows is still made when no character fits, so the item keeps a head row; both
    // texts are merely empty.
    EXPECT_EQ(Column(), (QStringList{QString(), QString(), kBlank, kBlank}));
    EXPECT_TRUE(RowAt(1)->IsHeadRow());
    EXPECT_EQ(View.CharsPerLine(), 0);
}

TEST_F(CalcBookTest, RowsColourThemselvesByKindStateAndCheckMark)
{
    TQsSubItem *listing = AddListing(Section, QStringLiteral("清单"), QStringLiteral("2*3"));
    // The expression breaks off after its sign, so calculating it fails with ceExprError, the
    // state the rows must report.
    TQsSubItem *wrong = AddQuota(Section, QStringLiteral("错"), QStringLiteral("1+"));
    TQsSubSpec *spec = AddSubSpec(listing, QStringLiteral("1"));
    ASSERT_EQ(Rebuild(), 0);
    ASSERT_EQ(wrong->CalcError(), ceExprError);

    // Fetches the row at each call and lets it fill in a fresh record, so every check sees the
    // row's present state.
    const auto facts = [this](int Row) {
        TQsCellFacts result;
        RowAt(Row)->GetCellColorFacts(result);
        return result;
    };
    // listing: rows 0, 1; its sub-spec: 2, 3; its blank row 4; wrong: 5, 6.
    EXPECT_EQ(facts(1).RowKind, TQsCellRowKind::ExprRow);
    EXPECT_EQ(facts(1).ItemKind, QStringLiteral("Listing"));
    EXPECT_EQ(facts(0).RowKind, TQsCellRowKind::NotationRow);
    EXPECT_EQ(facts(3).ItemKind, QStringLiteral("TQsSubSpec"));
    EXPECT_EQ(RowAt(3)->GetSubItem(), spec);
    EXPECT_EQ(facts(6).ItemKind, QStringLiteral("Quota"));
    EXPECT_EQ(facts(6).CalcError, ceExprError);
    EXPECT_FALSE(RowAt(6)->GetIsCalcCorrect());
    EXPECT_EQ(Read(RowAt(6), "CalcError").toInt(), int(ceExprError));
    // No Rebuild follows: the row takes the check mark from the item at the time it is asked. Row
    // 5 is the notation row, so the mark is reported there too.
    wrong->SetSelected(true);
    EXPECT_TRUE(facts(5).Checked);
}

} // namespace
