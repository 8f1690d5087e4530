#pragma once

// Deleting list or quota items of the same kind as the items the user picked: list items
// with the same nine-character list number, quota items with the same code. The marks are
// the items' DelQDDESelected flags; the dialog "删除清单/定额" shows them and lets the user
// untick what must stay.

#include <QList>
#include <QString>

#include <vector>

class TQsSubItem;
class TQsSubSection;

enum class TQsSameKindMode { Listing, Quota };

// A against B: false when A has no code; against a list item B, the first nine characters
// of the codes are equal, against a quota item B the whole codes, ignoring case.
bool IsSameType(const TQsSubItem *A, const TQsSubItem *B);
// C against the reference R: false when C is picked or has no code; else both list items
// with equal list numbers, or both quota items with equal codes (ignoring case).
bool IsRelatedItem(const TQsSubItem *C, const TQsSubItem *R, const QList<TQsSubItem *> &Picked);
// A list or quota item, not a sub-spec.
bool IsPlainSubItem(const TQsSubItem *Item);

// The marking behind the dialog, without widgets.
class TQsSameKindDeletion
{
public:
    // Clears the marks of the whole sub-section first, so that marks left by an earlier run
    // (a cancelled one, or one whose items stayed) never delete an item the user did not
    // pick; then marks the picked items and their kind, chooses the mode and the reference.
    void Prepare(const QList<TQsSubItem *> &Items, TQsSubSection *Section);

    TQsSameKindMode Mode() const { return FMode; }
    // Both kinds were picked, so the user may switch.
    bool CanSwitchMode() const { return FBothKinds; }
    void SetMode(TQsSameKindMode Mode);

    // The picked list or quota items of the mode, in the given order.
    QList<TQsSubItem *> PickedOfMode() const;
    int ReferenceIndex() const { return FRefIndex; }
    TQsSubItem *Reference() const;
    // Chooses an entry of PickedOfMode and remembers it for that mode.
    void SetReferenceIndex(int Index);

    // The sub-section's items related to the reference, in sub-section order.
    QList<TQsSubItem *> RelatedItems() const;
    // True when every related item is marked (the tree's root is then ticked).
    bool AllRelatedMarked() const;

    // OK: the marks of the other kind are lifted (in list mode each quota takes the mark of
    // the list item it stands under), then every marked item of the sub-section is removed
    // and freed. Answers the number removed.
    int Finish();
    // Cancel: the sub-section keeps no marks.
    void Cancel();

    TQsSubSection *Section() const { return FSection; }
    const QList<TQsSubItem *> &Picked() const { return FItems; }

private:
    void ChooseReference();
    // IsSameType of Item against one of the picked items.
    bool OfPickedKind(const TQsSubItem *Item) const;

    // The picked items' codes and kinds, read once for the passes over the sub-section.
    struct TPickedCode
    {
        QString Code;
        bool Listing = false;
    };
    std::vector<TPickedCode> FPickedCodes;

    QList<TQsSubItem *> FItems;
    // The sub-section's items of a picked kind (IsSameType with one of FItems), in order.
    QList<TQsSubItem *> FSameKind;
    TQsSubSection *FSection = nullptr;
    TQsSameKindMode FMode = TQsSameKindMode::Listing;
    bool FBothKinds = false;
    int FRefIndex = -1;
    int FLastListing = -1;
    int FLastQuota = -1;
};

// Clears DelQDDESelected on every item of Section.
void ClearDeleteMarks(TQsSubSection *Section);
// Removes and frees every marked item of Section, from the last to the first.
int DeleteMarkedItems(TQsSubSection *Section);
