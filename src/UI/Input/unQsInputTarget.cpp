/*
 * Finds the grid editor that a docked panel should write into, and gives the panels their
 * scrolling area and dock width. Text takes the path from the window in front to its last focused
 * grid, then to that grid's editor, which ReadyEditor shows again if needed before InsertIntoGrid
 * writes at the caret. Each step answers null or false when its target is missing.
 */
#include "unQsInputTarget.h"

#include "CorvexGrid.h"
#include "fmProject.h"
#include "unMainServicesIntf.h"

#include <QDockWidget>
#include <QMainWindow>
#include <QScrollArea>
#include <QVBoxLayout>

TfrmProject *ActiveProjectForm()
{
    const IQsMainServices *services = MainServices();
    return services ? qobject_cast<TfrmProject *>(services->ActiveProjectWindow()) : nullptr;
}

TCorvexGrid *FocusedGridOf(const TfrmProject *Window)
{
    if (!Window)
        return nullptr;
    // The search starts at the focused widget itself and climbs through its parents, so a grid is
    // found directly or from its editor; it stops below the window.
    QWidget *focused = Window->LastFocusedEditor();
    for (QWidget *widget = focused; widget && widget != Window; widget = widget->parentWidget())
        if (auto *grid = qobject_cast<TCorvexGrid *>(widget))
            return grid;
    return nullptr;
}

TCorvexInplaceEdit *ReadyEditor(TCorvexGrid *Grid)
{
    if (!Grid || !Grid->isVisible())
        return nullptr;
    TCorvexInplaceEdit *edit = Grid->InplaceEditor();
    if (!Grid->EditorMode() || !edit || !edit->isVisible()) {
        // A hidden editor keeps the text and caret it had; the grid loads the cell anew.
        const QString kept = edit ? edit->text() : QString();
        // -1 marks that there was no editor, so no caret is put back below.
        const int caret = edit ? edit->cursorPosition() : -1;
        // The grid shows its editor only while it has the focus.
        Grid->setFocus(Qt::OtherFocusReason);
        Grid->SetEditorMode(true);
        edit = Grid->InplaceEditor();
        // Asking for editor mode may be refused, so the result is checked rather than assumed.
        if (!edit || !edit->isVisible())
            return nullptr;
        // With "12+3" and the caret at 2, the caret returns to 2 only if the cell still reads
        // "12+3"; in another text that position would mean nothing.
        if (caret >= 0 && edit->text() == kept)
            edit->SetSelStart(caret);
    }
    edit->SetFocus();
    return edit;
}

bool InsertIntoGrid(TCorvexGrid *Grid, const QString &Text)
{
    TCorvexInplaceEdit *edit = ReadyEditor(Grid);
    if (!edit)
        return false;
    const bool inserted = edit->InsertAtCaret(Text);
    // The change event may have made the rows again and moved the editor.
    if (TCorvexInplaceEdit *now = Grid->InplaceEditor())
        now->SetFocus();
    return inserted;
}

void WidenDockToFit(QWidget *Panel, int Width)
{
    // The panel has to be the dock's own widget and the dock a child of the main window; otherwise
    // nothing is resized.
    auto *dock = Panel ? qobject_cast<QDockWidget *>(Panel->parentWidget()) : nullptr;
    auto *window = dock ? qobject_cast<QMainWindow *>(dock->parentWidget()) : nullptr;
    if (!window || dock->isFloating() || dock->width() >= Width)
        return;
    window->resizeDocks({dock}, {Width}, Qt::Horizontal);
}

// The panel must not have a layout yet, because this call installs one. The scroll area owns the
// returned widget, and the caller puts its own layout on that.
QWidget *ScrollingContent(QWidget *Panel)
{
    auto *scroll = new QScrollArea(Panel);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    auto *content = new QWidget(scroll);
    scroll->setWidget(content);
    auto *layout = new QVBoxLayout(Panel);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scroll);
    return content;
}
