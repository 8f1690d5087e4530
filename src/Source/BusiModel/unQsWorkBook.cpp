#include "unQsWorkBook.h"

#include "unCommaText.h"
#include "unQsProject.h"
#include "unQsSAXHandler.h"
#include "unQsSubItem.h"
#include "unQsWorkBookXml.h"
#include "unQsWorkRowXml.h"
#include "unQsWorkColList.h"
#include "unQsWorkRowList.h"
#include "unQsWorkSheet.h"
#include "unQsWorkSheetList.h"
#include "unQsXmlFunc.h"

#include <memory>

using namespace WorkBookXml;
using WorkRowXml::ID;

namespace {

void AppendDefaultColumn(TQsWorkColList *Cols, const QString &Code, TQsColType ColType, int Digits)
{
    auto col = std::make_unique<TQsWorkCol>();
    col->SetOwner(Cols);
    col->SetCode(Code);
    col->SetColType(ColType);
    if (Digits == QsNoRoundingDigits)
        col->SetNoRounding();
    else
        col->SetDigits(Digits);
    Cols->Add(col.release());
}

} // namespace

TQsWorkBook::TQsWorkBook() : FSheets(new TQsWorkSheetList())
{
    FSheets->SetOwner(this);
}

TQsWorkBook::~TQsWorkBook()
{
    delete FSheets;
}

TQsWorkSheet *TQsWorkBook::GetFirstSheet()
{
    return FSheets->GetFirstSheet();
}

int TQsWorkBook::AddLinkedItem(TObject *Item)
{
    FLinkedItems.append(Item);
    return int(FLinkedItems.size()) - 1;
}

void TQsWorkBook::LinkItem(TObject *Item)
{
    AddLinkedItem(Item);
    if (auto *row = dynamic_cast<TQsSubItem *>(Item)) {
        row->SetWorkBook(this);
        row->SetWorkBookIDPath(GetIDPath());
    }
}

int TQsWorkBook::IndexOfLinkedItem(const TObject *Item) const
{
    return int(FLinkedItems.indexOf(Item));
}

bool TQsWorkBook::UnlinkItem(TObject *Item)
{
    if (!Item)
        return false;
    const int index = IndexOfLinkedItem(Item);
    if (index < 0)
        return false;
    FLinkedItems.removeAt(index);
    if (!FLinkedItems.isEmpty())
        return false;
    auto *owner = dynamic_cast<IList *>(GetOwner());
    if (!owner || owner->IndexOf(this) < 0)
        return false;
    // Frees this book when the list owns it (the project's list does): nothing of the
    // book may be used after this line.
    owner->Remove(this);
    return true;
}

void TQsWorkBook::ClearLinkedItems()
{
    FLinkedItems.clear();
    FLinkedItemPaths.clear();
}

QString TQsWorkBook::LinkedItemIDPaths() const
{
    QStringList paths;
    for (TObject *item : FLinkedItems)
        if (const auto *id = dynamic_cast<const IQsItemID *>(item))
            paths.append(id->GetIDPath().trimmed());
    return ListToCommaText(paths);
}

void TQsWorkBook::ResolveLinks(const std::function<TObject *(const QString &Path)> &Find)
{
    if (FLinkedItemPaths.isEmpty())
        return;
    auto *root = Find ? nullptr : dynamic_cast<IQsItemID *>(GetRoot());
    if (!Find && !root)
        return;
    for (const QString &path : FLinkedItemPaths) {
        const QString trimmed = path.trimmed();
        if (trimmed.isEmpty())
            continue;
        // A path of an item deleted since is skipped without a word.
        // The row keeps its side of the link too: deleting it must unlink it from the
        // book, or the book would keep a pointer to a freed row.
        if (TObject *item = Find ? Find(trimmed) : root->FindByIDPath(trimmed))
            LinkItem(item);
    }
}

void TQsWorkBook::InitDefaultBook()
{
    TQsWorkSheet *sheet = GetFirstSheet();
    sheet->SetName(QString());
    sheet->GetWorkRowList()->Clear();
    TQsWorkColList *cols = sheet->GetWorkColList();
    cols->Clear();
    AppendDefaultColumn(cols, QStringLiteral("注释1"), ctNotes, 2);
    for (int i = 1; i <= 3; ++i)
        AppendDefaultColumn(cols, QStringLiteral("参数%1").arg(i), ctParam, QsNoRoundingDigits);
    for (int i = 1; i <= 3; ++i)
        AppendDefaultColumn(cols, QStringLiteral("结果%1").arg(i), ctResult, 2);
    sheet->AppendRow();
    sheet->AppendRow();
}

int TQsWorkBook::CountColumnsOfType(TQsColType ColType)
{
    return GetFirstSheet()->CountOfType(ColType);
}

double TQsWorkBook::GetColumnSum(const QString &Code)
{
    return GetFirstSheet()->GetColumnSum(Code);
}

QString TQsWorkBook::GetExcelSumFormula(const QString &Code, int ColumnOffset, int RowOffset)
{
    return GetFirstSheet()->GetExcelSumFormula(Code, ColumnOffset, RowOffset);
}

int TQsWorkBook::Calculate()
{
    FSheets->Calculate();
    return 0;
}

TObject *TQsWorkBook::FindByIDPath(const QString &Path)
{
    if (Path == GetID())
        return this;
    QString rest;
    return IDPathBelow(Path, GetID(), rest) ? FSheets->FindByIDPath(rest) : nullptr;
}

TObject *TQsWorkBook::FindChildByID(const QString &ID)
{
    Q_UNUSED(ID);
    return nullptr;
}

TObject *TQsWorkBook::FindByID(const QString &ID)
{
    Q_UNUSED(ID);
    return nullptr;
}

void TQsWorkBook::Assign(const TObject *Source)
{
    TQsBaseItem::Assign(Source);
    const auto *source = dynamic_cast<const TQsWorkBook *>(Source);
    if (!source || source == this)
        return;
    FSheets->Assign(source->FSheets);
    FLinkedItems = source->FLinkedItems;
    FLinkedItemPaths = source->FLinkedItemPaths;
}

void TQsWorkBook::SetOwner(TObject *Item)
{
    TQsBaseItem::SetOwner(Item);
    FSheets->SetOwner(this);
}

void TQsWorkBook::NotifyChange(TObject *Sender, quint8 Direction)
{
    Q_UNUSED(Sender);
    if (Direction == ndDown)
        FSheets->NotifyChange(this, ndDown);
}

int TQsWorkBook::SaveToStream(QIODevice *Stream)
{
    WriteStep(this, u": Write Attribute Error!", [&] {
        WriteXmlAttrText(Stream, Name, GetName());
        WriteXmlAttrText(Stream, ID, IDText(GetIDValue()));
        WriteXmlAttrText(Stream, SubItemList, LinkedItemIDPaths());
        WriteXmlText(Stream, u">");
    });
    WriteChildElement(Stream, this, u": Write WorkSheetList Error!", WorkSheetList, FSheets);
    return 0;
}

int TQsWorkBook::SaxStartElement(const QString &TagName, const TSaxAttributes &Attributes, TObject *&Child)
{
    Child = nullptr;
    if (TagName.isEmpty()) {
        quint32 id = 0;
        if (ReadOptionalID(Attributes, id))
            SetID(id);
        QString text;
        SaxFindAttr(Attributes, Name, text);
        SetName(text);
        text.clear();
        FLinkedItemPaths.clear();
        if (SaxFindAttr(Attributes, SubItemList, text) && !text.trimmed().isEmpty())
            FLinkedItemPaths = CommaTextToList(text);
        return saOk;
    }
    if (IsTag(TagName, WorkSheetList)) {
        TObject *ignored = nullptr;
        FSheets->SaxStartElement(QString(), Attributes, ignored);
        Child = FSheets;
        return saOk;
    }
    return saOk;
}

int TQsWorkBook::SaxEndElement(const QString &TagName, int &Action)
{
    Action = eaKeep;
    if (IsTag(TagName, WorkBook)) {
        Action = eaPop;
        // A project being read links all its books at its end, through one index.
        const TQsProject *project = GetOwner() ? RootProject() : nullptr;
        if (!project || !project->IsLoading())
            ResolveLinks();
    }
    return 0;
}
