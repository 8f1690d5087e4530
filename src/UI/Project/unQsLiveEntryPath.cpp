#include "unQsLiveEntryPath.h"

#include "UnQsColorList.h"
#include "fmQuotietyInputBox.h"
#include "unMessageService.h"
#include "unNumberText.h"
#include "unQsSymbolTable.h"
#include "unQsSymbolTableItem.h"
#include "unGridCellColors.h"
#include "unQsCalcBookGrid.h"
#include "unQsItemCreator.h"
#include "unQsProject.h"
#include "unQsProjectCommands.h"
#include "unQsSubItem.h"
#include "unQsSubSection.h"
#include "unQsSubSpec.h"

#include <QPalette>

namespace {

bool IsNotLiveField(const QString &Field)
{
    return Field == u"Quantity" || Field == u"Index" || Field == u"WorkBook" || Field == u"Symbol" ||
           Field == u"Differential";
}

// The fields of a new item that a blank row takes as typed and writes when the cell is
// left, after their look-up or check.
bool IsCheckedOnLeave(const QString &Field)
{
    return Field == u"Quota" || Field == u"ItemCode" || Field == u"Symbol";
}

bool IsWrittenOnLeave(const QString &Field)
{
    return Field == u"Quota" || Field == u"ItemCode" || Field == u"Symbol" || Field == u"ItemName" ||
           Field == u"PreQuantity";
}

// A new name for Row's symbol leaves the rows that read the old one without it: they are
// named first, and the user goes on or keeps the old name.
bool ConfirmSymbolChange(TQsProject *Project, TQsSubItem *Row, const QString &Name)
{
    const QString Old = Row->GetSymbol();
    if (Old.isEmpty() || TQsSymbolTable::SymbolKey(Old) == TQsSymbolTable::SymbolKey(Name))
        return true;
    const QList<TQsSubItem *> Users = SymbolUsers(Project, {Old}, {Row});
    return Users.isEmpty() || ConfirmYesNo(SymbolRenameQuestion(Old, Name, Users), false);
}

} // namespace

TQsLiveEntryPath::TQsLiveEntryPath(TQsCalcBookGrid *Grid, ICalcBookLiveRows *Rows,
                                   std::function<TQsProject *()> Project)
    : FGrid(Grid)
    , FRows(Rows)
    , FProject(std::move(Project))
{
}

void TQsLiveEntryPath::EditorChange()
{
    // Moving the editor to another row fills it anew; that is no change of the user's.
    if (FBusy || !FGrid || !FRows)
        return;
    const int Row = FGrid->Row();
    const int Col = FGrid->Col();
    const QString Field = FGrid->CurrentField();
    TCorvexInplaceEdit *Edit = FGrid->InplaceEditor();
    if (Row < 0 || Col < 0 || !Edit)
        return;
    TQsItemCreator *Creator = FRows->CreatorOfRow(Row);
    // A name typed into a blank row makes its item at once, as a code does.
    if (IsNotLiveField(Field) && !(Creator && Field == u"Symbol"))
        return;
    const QString New = Edit->text();
    int Pos = Edit->cursorPosition();
    TObject *Item = FRows->ItemOfRow(Row);
    // The caret as GBK bytes of the display text before it (input-method text included).
    if (Item)
        Pos = CaretToBytePos(New, Pos, FRows->IsExprRow(Row));
    TQsProject *Project = FProject ? FProject() : nullptr;
    // Any change of the text marks the project modified, not only one of its length.
    if (Project && FRows->EditText(Row, Field) != New)
        Project->SetModified(true);
    if (Field != u"Selected" && Creator) {
        CreateItemFromBlankRow(Edit->cursorPosition(), New, Creator, Field);
        return;
    }
    if (!Item || IsWrittenOnLeave(Field))
        return;
    if (Field == u"Section" && dynamic_cast<TQsSubSpec *>(Item))
        return;
    WriteCellLive(Row, New, Field, Pos);
}

void TQsLiveEntryPath::WriteCellLive(int GridRow, const QString &Text, const QString &FieldName, int BytePos)
{
    const bool Expr = FieldName == u"ExprNotain";
    TObject *Item = FRows->ItemOfRow(GridRow);
    const bool Kind = FRows->IsExprRow(GridRow);
    const int Offset = Expr ? FRows->ByteOffsetOfRow(GridRow) + BytePos : 0;
    // While the keystroke is written, calculated and the rows made again, the item's text
    // is the user's as typed, even empty: no rule of the item puts a text of its own in
    // (an empty bill expression would show the quota's quantity).
    auto *Edited = Expr ? dynamic_cast<TQsSubItem *>(Item) : nullptr;
    if (Edited)
        Edited->SetEditing(true);
    FRows->WriteRow(GridRow, FieldName, Text);
    if (TQsProject *Project = FProject ? FProject() : nullptr)
        Project->Calculate();
    FRows->Refresh(Item);
    if (Expr)
        PlaceCaret(Item, Offset, Kind);
    if (Edited) {
        Edited->SetEditing(false);
        // What the item calculates without the flag is calculated when the cell is left.
        Edited->NotifyChange(Edited, ndUp);
    }
    ColorEditor();
}

void TQsLiveEntryPath::PlaceCaret(const TObject *Item, int BytePos, bool IsExprKind)
{
    const int First = FRows->FirstGridRowOf(Item);
    if (First < 0)
        return;
    const TCaretPlace Place = LocateCaretRow(FRows->RowsOf(Item), BytePos, IsExprKind);
    FBusy = true;
    FGrid->SetEditorMode(false);
    if (Place.RowIndex > 0)
        FGrid->SetRow(First + Place.RowIndex - 1);
    FGrid->SetEditorMode(true);
    if (TCorvexInplaceEdit *Edit = FGrid->InplaceEditor())
        Edit->setCursorPosition(Place.Caret);
    FBusy = false;
}

void TQsLiveEntryPath::CreateItemFromBlankRow(int CaretPos, const QString &Text, TQsItemCreator *Creator,
                                              const QString &FieldName)
{
    TObject *Owner = Creator->GetOwner();
    const QString Field = FieldName == u"ExprNotain" ? QStringLiteral("CalcExpression") : FieldName;
    const QString ClassName = Creator->GetItemClass().ClassName();
    TQsProject *Project = FProject ? FProject() : nullptr;
    TObject *Made = nullptr;
    if (ClassName == u"TQsSubSpec") {
        auto *Item = dynamic_cast<TQsSubItem *>(Owner);
        if (!Item)
            return;
        if (!Item->GetExpanded())
            Item->Expand(false);
        auto *Spec = new TQsSubSpec();
        Spec->SetOwner(Item);
        Item->Add(Spec);
        // A name is checked when the cell is left.
        if (Field != u"Symbol")
            Spec->SetPropValue(Field, Text);
        Made = Spec;
    } else {
        auto *Section = dynamic_cast<TQsSubSection *>(Owner);
        if (!Section)
            return;
        auto *Item = new TQsSubItem();
        Item->SetOwner(Section);
        Section->Add(Item);
        // A code or a name typed into the blank row stays in the editor and is looked up
        // or checked on leaving.
        if (!IsCheckedOnLeave(Field))
            Item->SetPropValue(Field, Text);
        Made = Item;
    }
    if (Project) {
        Project->NotifyChange(nullptr, 1);
        Project->Calculate();
    }
    FRows->Refresh(nullptr);
    const int First = FRows->FirstGridRowOf(Made);
    if (Field == u"CalcExpression") {
        const int Bytes = CaretToBytePos(Text, CaretPos, true);
        PlaceCaret(Made, Bytes, true);
    } else if (const int Head = RowOfKind(FRows->RowsOf(Made), true, 0); First >= 0 && Head >= 0) {
        // The field's own row of the new item: its head row, the item's first expression
        // row, below its notation row only where notation rows are shown.
        FBusy = true;
        FGrid->SetEditorMode(false);
        FGrid->SetRow(First + Head);
        FGrid->SetEditorMode(true);
        if (TCorvexInplaceEdit *Edit = FGrid->InplaceEditor()) {
            Edit->setText(Text);
            Edit->setCursorPosition(CaretPos);
        }
        FBusy = false;
    }
    ColorEditor();
}

void TQsLiveEntryPath::BeforeSetEditText(int GridRow, int &HRValue, QVariant &Value, const QString &FieldName)
{
    TObject *Item = FRows ? FRows->ItemOfRow(GridRow) : nullptr;
    TQsProject *Project = FProject ? FProject() : nullptr;
    if (FieldName == u"ExprNotain") {
        // The live path has written it already.
        HRValue = -1;
    } else if (FieldName == u"ImpType") {
        Value = ImpTypeFromDisplay(Value.toString());
    } else if (FieldName == u"Selected") {
        if (!Item)
            Value = false;
    } else if (FieldName == u"ItemCode" || FieldName == u"Quota") {
        const QString Code = ItemCodeWithoutBlanks(Value.toString());
        if (FieldName == u"ItemCode")
            Value = Code;
        auto *Row = dynamic_cast<TQsSubItem *>(Item);
        if (TQsSubItem *Found = Row && ApplyItemCode ? ApplyItemCode(Row, Code) : nullptr) {
            Value = FieldName == u"ItemCode" ? Found->GetItemCode() : Found->GetQuota();
            if (TCorvexInplaceEdit *Edit = FGrid->InplaceEditor())
                Edit->setText(FieldName == u"ItemCode" ? Value.toString() : QString());
        }
    } else if (FieldName == u"PreQuantity") {
        if (!IsPreQuantityInRange(Value.toString())) {
            ShowInformation(PreQuantityRangeMessage());
            double Old = 0;
            if (TryStrToFloat(FRows ? FRows->EditText(GridRow, FieldName) : QString(), Old))
                HRValue = -1;
            else
                Value = QString();
        }
    } else if (FieldName == u"Symbol") {
        const QString Name = Value.toString();
        TQsSymbolTable *Table = Project ? Project->GetSymbolTable() : nullptr;
        const TQsSymbolTableItem *Taken = Table && !Name.isEmpty() ? Table->FindBySymbol(Name) : nullptr;
        if (!Name.isEmpty() && Name.at(0).isDigit()) {
            ShowInformation(SymbolLeadingDigitMessage());
            HRValue = -1;
        } else if (Taken && Item && Taken->LinkedItem() != Item) {
            ShowInformation(SymbolTakenMessage(Name));
            HRValue = -1;
        } else if (auto *Row = dynamic_cast<TQsSubItem *>(Item); Row && !ConfirmSymbolChange(Project, Row, Name)) {
            HRValue = -1;
        }
    }
}

void TQsLiveEntryPath::AfterSetEditText(int GridRow, const QString &FieldName)
{
    if (FieldName == u"ExprNotain")
        return;
    auto *Item = dynamic_cast<TQsSubItem *>(FRows ? FRows->ItemOfRow(GridRow) : nullptr);
    const bool ListItem = Item && !dynamic_cast<TQsSubSpec *>(Item) && Item->IsListing();
    const bool TreeShows = (ListItem && (FieldName == u"Quota" || FieldName == u"ItemCode" || FieldName == u"ItemName"))
                           || (Item && FieldName == u"ImpType");
    TQsProject *Project = FProject ? FProject() : nullptr;
    if (Project) {
        Project->SetModified(true);
        Project->Calculate();
    }
    if (FRows)
        FRows->Refresh(nullptr);
    if (TreeShows && RebuildTree)
        RebuildTree();
}

bool TQsLiveEntryPath::EditCoefficient(int GridRow, TfrmQuotietyInputBox &Box, const std::function<int()> &Exec)
{
    auto *Item = dynamic_cast<TQsSubItem *>(FRows ? FRows->ItemOfRow(GridRow) : nullptr);
    if (!Item || dynamic_cast<TQsSubSpec *>(Item) || Item->Count() == 0)
        return false;
    const QString Old = Item->GetQuotiety().isEmpty() ? QStringLiteral("1") : Item->GetQuotiety();
    Box.Setup(QStringLiteral("子目系数"), QStringLiteral("请输入系数："), Old);
    if ((Exec ? Exec() : Box.exec()) != QDialog::Accepted)
        return false;
    Item->SetQuotiety(Box.Text());
    if (TQsProject *Project = FProject ? FProject() : nullptr) {
        Project->SetModified(true);
        Project->Calculate();
    }
    FGrid->SetEditorMode(false);
    FRows->Refresh(Item);
    return true;
}

void TQsLiveEntryPath::ColorEditor()
{
    if (!FGrid || FGrid->Row() < 0 || FGrid->Col() < 0)
        return;
    TCorvexInplaceEdit *Edit = FGrid->InplaceEditor();
    if (!Edit)
        return;
    QString Kind = ColorKind::ExprCorrect.toString();
    const int Row = FGrid->Row();
    auto *Item = dynamic_cast<TQsSubItem *>(FRows->ItemOfRow(Row));
    if (Item && FRows->IsExprRow(Row) && FGrid->CurrentField() == u"ExprNotain")
        Kind = ExprStateColorKind(Item->ReadCalcError());
    TQsCellStyle Style;
    Style.FontColor = -1;
    if (!GlobalColorList || !GlobalColorList->ApplyCellColors(Kind, Style) || Style.FontColor < 0)
        return;
    quint32 Rgb = 0;
    if (!WinColorToRgb(Style.FontColor, Rgb))
        return;
    QPalette Palette = Edit->palette();
    Palette.setColor(QPalette::Text, QColor::fromRgb(Rgb));
    Edit->setPalette(Palette);
}
