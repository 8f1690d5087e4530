/*
 * Lets tests drive the grid core without a window and then look up what it wrote, moved and asked
 * for. TRecordingGrid answers cell texts from a map and notes writes and moves, and TFakeGrid puts
 * it on TCorvexGridCore, opens protected methods to the tests and stubs the window services.
 * AttachEditor makes a TFakeEditor, whose UpdateContents loads the text of the current cell. A
 * value passed to SetEditText lands in the same map, so the next load shows it.
 */
#pragma once

#include "CorvexGridCore.h"

#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <utility>
#include <vector>

// A grid core without a window: the window's services answer from fields, the editor
// is a plain object, and every write-back and hook call is recorded.
class TFakeGrid;

class TFakeEditor : public IInplaceControls
{
public:
    explicit TFakeEditor(TFakeGrid *grid) : Grid(grid) {}
    QString GetText() const override { return Text; }
    // Defined below TFakeGrid, because the body needs the complete class.
    void UpdateContents() override;
    void Hide() override
    {
        ++Hides;
        Visible = false;
    }

    // Not owned; the grid owns the editor through its Editor pointer.
    TFakeGrid *Grid;
    QString Text;
    bool Visible = false;
    int Loads = 0;
    int Hides = 0;
    // Taken over from the grid's EditLimit at each load, so a changed limit shows here after the
    // next UpdateContents.
    int MaxLength = 0;
};

struct TWrite
{
    int Col;
    int Row;
    QString Value;
    friend bool operator==(const TWrite &, const TWrite &) = default;
};

// The cells of a test grid and a record of what the grid wrote and moved; a mixin over
// the core (TFakeGrid) or the widget (the widget tests' grid).
template <typename TBase>
class TRecordingGrid : public TBase
{
public:
    using TBase::TBase;

    QString TextOf(int ACol, int ARow) const
    {
        // An entry with an empty text counts as found, so a cell cleared by a write does not fall
        // back to DefaultText.
        const auto found = Cells.find({ACol, ARow});
        return found != Cells.end() ? found->second : DefaultText(ACol, ARow);
    }

    std::map<std::pair<int, int>, QString> Cells;
    std::function<QString(int, int)> DefaultText = [](int, int) { return QString(); };
    std::vector<TWrite> Writes;
    std::vector<std::pair<int, int>> ColumnMoves;
    std::vector<std::pair<int, int>> RowMoves;
    std::function<bool(int, int)> CanEdit = [](int, int) { return true; };
    std::function<void(int, int, const QString &)> OnWrite;
    int EditTextReads = 0;
    int EditLimit = 0;

protected:
    bool GetCellCanEdit(int ACol, int ARow) override { return CanEdit(ACol, ARow); }
    QString GetEditText(int ACol, int ARow) override
    {
        // Counts calls of this hook; the fake editor reads TextOf directly and is not counted.
        ++EditTextReads;
        return TextOf(ACol, ARow);
    }
    void SetEditText(int ACol, int ARow, const QString &Value) override
    {
        // The order matters to OnWrite: the write is already recorded, but TextOf still gives the
        // old text. If OnWrite raises, the record stays and the cell keeps its old value.
        Writes.push_back({ACol, ARow, Value});
        if (OnWrite)
            OnWrite(ACol, ARow, Value);
        Cells[{ACol, ARow}] = Value;
    }
    int GetEditLimit() override { return EditLimit; }
    // Just notes the move. Cells is keyed by position and is not shifted, so texts stay where they
    // were.
    void ColumnMoved(int FromIndex, int ToIndex) override { ColumnMoves.emplace_back(FromIndex, ToIndex); }
    void RowMoved(int FromIndex, int ToIndex) override { RowMoves.emplace_back(FromIndex, ToIndex); }
};

class TFakeGrid : public TRecordingGrid<TCorvexGridCore>
{
public:
    TFakeGrid() { SetClientSize(300, 200); }

    // The row heights read since the counter was last cleared.
    int GetRowHeights(int index) const override
    {
        ++HeightReads;
        return TCorvexGridCore::GetRowHeights(index);
    }

    using TCorvexGridCore::AdjustSize;
    using TCorvexGridCore::CalcSizingState;
    using TCorvexGridCore::CanEditModify;
    using TCorvexGridCore::DeleteColumn;
    using TCorvexGridCore::DeleteRow;
    using TCorvexGridCore::HideEdit;
    using TCorvexGridCore::HideEditor;
    using TCorvexGridCore::MoveColRow;
    using TCorvexGridCore::MoveColumn;
    using TCorvexGridCore::MoveRow;
    using TCorvexGridCore::ShowEditor;
    using TCorvexGridCore::UpdateEdit;
    using TCorvexGridCore::UpdateText;

    std::unique_ptr<TFakeEditor> Editor;
    // Mutable because GetRowHeights is const.
    mutable int HeightReads = 0;
    int Clicks = 0;
    int DblClicks = 0;
    int ColWidthChanges = 0;
    int RowHeightChanges = 0;
    bool Active = true;
    bool CanFocus = true;

protected:
    void ColWidthsChanged() override
    {
        // The counting overrides go on to the core's method, so its own reaction still takes
        // place.
        ++ColWidthChanges;
        TCorvexGridCore::ColWidthsChanged();
    }
    void RowHeightsChanged() override
    {
        ++RowHeightChanges;
        TCorvexGridCore::RowHeightsChanged();
    }
    void Click() override
    {
        ++Clicks;
        TCorvexGridCore::Click();
    }
    void DblClick() override
    {
        ++DblClicks;
        TCorvexGridCore::DblClick();
    }

    void InvalidateGrid() override {}
    void InvalidatePixels(const QRect &) override {}
    void SyncScrollBars() override {}
    bool IsActiveControl() const override { return Active; }
    bool GridFocused() const override { return Active; }
    bool TakeFocus() override { return CanFocus; }
    void ReleaseMouseCapture() override {}
    void StartScrollTimer() override {}
    void StopScrollTimer() override {}
    // Null until AttachEditor has run.
    IInplaceControls *InplaceControls() const override { return Editor.get(); }
    IInplaceControls *AttachEditor() override
    {
        // A second call destroys the earlier editor, so pointers to it must not be kept, and the
        // counters start again from zero.
        Editor = std::make_unique<TFakeEditor>(this);
        return Editor.get();
    }
    int InplaceMaxLength() const override { return Editor ? Editor->MaxLength : 0; }
    void DeselectInplaceEditor() override {}
    void PlaceInplaceEditor() override {}
    void ForwardCharToEditor(QChar Key) override
    {
        // Typed characters are appended without regard to MaxLength, and dropped if there is no
        // editor.
        if (Editor)
            Editor->Text += Key;
    }
    QObject *EventSender() const override { return nullptr; }

    friend class TFakeEditor;
};

inline void TFakeEditor::UpdateContents()
{
    ++Loads;
    Visible = true;
    Text = Grid->TextOf(Grid->Col(), Grid->Row());
    MaxLength = Grid->EditLimit;
}
