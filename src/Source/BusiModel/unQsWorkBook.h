#pragma once

// A work book (计算稿): sheets in which a quantity is worked out row by row, and the list
// and quota items that take their quantity from it. A book lives in the project's book
// list and goes when its last linked item is unlinked.
//
// Whoever keeps a book beyond one call (an editor window, an item) holds it through
// TGuardedPtr<TQsWorkBook>: UnlinkItem may free the book.

#include "unQsBaseItem.h"
#include "unQsWorkCol.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

class TQsWorkSheet;
class TQsWorkSheetList;

class TQsWorkBook : public TQsBaseItem, public IQsChangeNotify, public IQsXmlStorable
{
    Q_GADGET
    QS_GADGET_META

public:
    TQsWorkBook();
    ~TQsWorkBook() override;

    TQsWorkSheetList *GetSheets() const { return FSheets; }
    // The first sheet, made when the book has none.
    TQsWorkSheet *GetFirstSheet();

    // Appends Item (not owned; no test for duplicates); its index.
    int AddLinkedItem(TObject *Item);
    // Links a row both ways: the book names it, and the row knows its book (deleting it
    // then unlinks it); other items only as AddLinkedItem does.
    void LinkItem(TObject *Item);
    int IndexOfLinkedItem(const TObject *Item) const;
    bool HasLinkedItems() const { return !FLinkedItems.isEmpty(); }
    int LinkedItemCount() const { return int(FLinkedItems.size()); }
    TObject *GetLinkedItem(int Index) const { return FLinkedItems.value(Index); }
    // Removes Item from the linked items. When none is left, the book removes itself from
    // its owner's list, which frees it; true then, and the caller must not touch the book
    // again. False when Item was not linked or the book stays.
    bool UnlinkItem(TObject *Item);
    // Forgets every linked item without the book leaving its list: the editor replaces
    // the items a book made, and freeing them afterwards must not free the book.
    void ClearLinkedItems();
    // The trimmed ID paths of the linked items in comma-text form.
    QString LinkedItemIDPaths() const;
    const QStringList &LinkedItemPaths() const { return FLinkedItemPaths; }
    // Appends the items the paths read from a file find from the root; the paths stay.
    // Find, when given, answers for the root (the project passes its look-up of a file
    // just read).
    void ResolveLinks(const std::function<TObject *(const QString &Path)> &Find = {});

    // One sheet with no name, the columns 注释1, 参数1-3 (no rounding), 结果1-3 (two
    // digits) and two rows of blank cells.
    void InitDefaultBook();

    // The first sheet's (a book without sheets first gets one).
    int CountColumnsOfType(TQsColType ColType);
    double GetColumnSum(const QString &Code);
    QString GetExcelSumFormula(const QString &Code, int ColumnOffset, int RowOffset);
    int Calculate();

    // TQsBaseItem
    TObject *FindByIDPath(const QString &Path) override;
    TObject *FindChildByID(const QString &ID) override;
    TObject *FindByID(const QString &ID) override;
    // Copies the sheets, the linked items (the same objects) and the paths.
    void Assign(const TObject *Source) override;
    void SetOwner(TObject *Item) override;

    // IQsChangeNotify: only the downward notice does anything.
    void NotifyChange(TObject *Sender, quint8 Direction) override;

    // IQsXmlStorable: attributes NM, ID, SubItemLst, then "WorkSheetList". Reading ends at
    // the book's end tag with ResolveLinks, so the linked items must be read before; a
    // project being read resolves the links of all its books itself once it is complete.
    int SaveToStream(QIODevice *Stream) override;
    int SaxStartElement(const QString &TagName, const TSaxAttributes &Attributes, TObject *&Child) override;
    int SaxEndElement(const QString &TagName, int &Action) override;

private:
    TQsWorkSheetList *FSheets = nullptr;
    QList<TObject *> FLinkedItems;
    QStringList FLinkedItemPaths;
};
