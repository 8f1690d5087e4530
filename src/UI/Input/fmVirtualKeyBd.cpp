/*
 * Turns clicks on a table of keypad buttons into key presses for the project window in front. The
 * table drives everything: the constructor builds and places the buttons from it, and a click
 * carries the button's name back to it to find the virtual key code, which is then translated into
 * a Qt key and its text. Both lookups answer 0 for something unknown, and the click handler drops
 * such a key.
 */
#include "fmVirtualKeyBd.h"

#include "CorvexGrid.h"
#include "fmProject.h"
#include "unQsInputTarget.h"

#include <QGridLayout>
#include <QToolButton>

namespace {

// One button of the panel. Row, column and spans are grid cells: "+" at row 1 with a row span of 2
// covers rows 1 and 2.
struct TKeyButton
{
    // Serves as the object name and as the lookup key, so it has to be unique in the table.
    const char *Name;
    const char *Caption;
    int Code;      // the virtual key code sent
    int Row, Col, RowSpan, ColSpan;
};

// A keypad on the left, the cursor block on the right.
const TKeyButton kButtons[] = {
    {"btnESC", "ESC", 27, 0, 0, 1, 1},
    {"btnDivide", "÷", 111, 0, 1, 1, 1},
    {"btnMultiply", "×", 106, 0, 2, 1, 1},
    {"btnSub", "-", 109, 0, 3, 1, 1},
    {"btnNumSeven", "7", 103, 1, 0, 1, 1},
    {"btnNumEight", "8", 104, 1, 1, 1, 1},
    {"btnNumNine", "9", 105, 1, 2, 1, 1},
    {"btnADD", "+", 107, 1, 3, 2, 1},
    {"btnNumFour", "4", 100, 2, 0, 1, 1},
    {"btnNumFive", "5", 101, 2, 1, 1, 1},
    {"btnNumSix", "6", 102, 2, 2, 1, 1},
    {"btnNumOne", "1", 97, 3, 0, 1, 1},
    {"btnNumTwo", "2", 98, 3, 1, 1, 1},
    {"btnNumThree", "3", 99, 3, 2, 1, 1},
    {"btnEnter", "Enter", 13, 3, 3, 2, 1},
    {"btnNumZero", "0", 96, 4, 0, 1, 2},
    {"btnDecimal", ".", 110, 4, 2, 1, 1},
    {"btnHome", "Home", 36, 0, 5, 1, 1},
    {"btnUp", "↑", 38, 0, 6, 1, 1},
    {"btnPgUp", "PgUp", 33, 0, 7, 1, 1},
    {"btnLeft", "←", 37, 1, 5, 1, 1},
    {"btnDown", "↓", 40, 1, 6, 1, 1},
    {"btnRight", "→", 39, 1, 7, 1, 1},
    {"btnEND", "END", 35, 2, 5, 1, 1},
    {"btnPgDown", "PgDown", 34, 2, 7, 1, 1},
    {"btnBack", "<=", 8, 3, 5, 1, 1},
    {"btnDelete", "Delete", 46, 3, 6, 1, 2},
};

} // namespace

// A linear search; the table is short. The name is compared exactly, with its case.
int VirtualKeyOfButton(const QString &Name)
{
    for (const TKeyButton &button : kButtons)
        if (Name == QLatin1String(button.Name))
            return button.Code;
    return 0;
}

// Codes 96 to 105 are computed and the others listed one by one. Code 103 gives 103 - 96 = 7, thus
// Qt::Key_7 with the text "7".
TQsPressedKey PressedKeyOf(int VirtualKey)
{
    // The keypad's digits (96 to 105) type their digit.
    if (VirtualKey >= 96 && VirtualKey <= 105)
        return {Qt::Key_0 + (VirtualKey - 96), QString(QChar(u'0' + (VirtualKey - 96)))};
    switch (VirtualKey) {
    case 27: return {Qt::Key_Escape, {}};
    // The caption differs from what is typed: the button shows "÷" and types "/", just as "×"
    // types "*".
    case 111: return {Qt::Key_Slash, QStringLiteral("/")};
    case 106: return {Qt::Key_Asterisk, QStringLiteral("*")};
    case 109: return {Qt::Key_Minus, QStringLiteral("-")};
    case 107: return {Qt::Key_Plus, QStringLiteral("+")};
    case 110: return {Qt::Key_Period, QStringLiteral(".")};
    case 13: return {Qt::Key_Return, QStringLiteral("\r")};
    case 8: return {Qt::Key_Backspace, QStringLiteral("\b")};
    case 46: return {Qt::Key_Delete, {}};
    case 38: return {Qt::Key_Up, {}};
    case 39: return {Qt::Key_Right, {}};
    case 37: return {Qt::Key_Left, {}};
    case 40: return {Qt::Key_Down, {}};
    case 36: return {Qt::Key_Home, {}};
    case 35: return {Qt::Key_End, {}};
    case 33: return {Qt::Key_PageUp, {}};
    case 34: return {Qt::Key_PageDown, {}};
    // Key stays 0 here, which AClick takes as nothing to press.
    default: return {};
    }
}

TfrmVirtualKeyBd::TfrmVirtualKeyBd(QWidget *Parent) : QWidget(Parent)
{
    setObjectName(QStringLiteral("frmVirtualKeyBd"));
    QWidget *keys = ScrollingContent(this);
    FKeys = keys;
    auto *grid = new QGridLayout(keys);
    grid->setContentsMargins(4, 4, 4, 4);
    grid->setSpacing(3);
    // Column 4 is left free by the table as the gap between the two blocks.
    for (const TKeyButton &key : kButtons) {
        auto *button = new QToolButton(keys);
        const QString name = QString::fromLatin1(key.Name);
        button->setObjectName(name);
        button->setText(QString::fromUtf8(key.Caption));
        button->setMinimumSize(44, 30);
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        // The editor keeps the focus while the keys are clicked.
        button->setFocusPolicy(Qt::NoFocus);
        // The name is captured by value, because the loop variable is gone by the time of the
        // click.
        connect(button, &QToolButton::clicked, this, [this, name] { AClick(name); });
        grid->addWidget(button, key.Row, key.Col, key.RowSpan, key.ColSpan);
    }
    // A gap between the keypad and the cursor block.
    grid->setColumnMinimumWidth(4, 10);
    // Row 5 and column 8 hold no button; they take up the spare space, so the keys stay together
    // at the top left.
    grid->setRowStretch(5, 1);
    grid->setColumnStretch(8, 1);
}

QToolButton *TfrmVirtualKeyBd::Button(const QString &Name) const
{
    return findChild<QToolButton *>(Name);
}

// Works in three steps: find the window and the key, bring a hidden cell editor back through
// ReadyEditor, then press the key in the window. The key is sent even if the editor could not be
// shown again.
void TfrmVirtualKeyBd::AClick(const QString &Name)
{
    TfrmProject *window = ActiveProjectForm();
    const TQsPressedKey key = PressedKeyOf(VirtualKeyOfButton(Name));
    if (!window || key.Key == 0)
        return;
    // An editor that a click elsewhere hid opens again on its cell first, so that the key
    // goes where the user left off rather than into a hidden editor.
    if (auto *edit = qobject_cast<TCorvexInplaceEdit *>(window->LastFocusedEditor()); edit && !edit->isVisible())
        if (auto *grid = qobject_cast<TCorvexGrid *>(edit->Grid()))
            ReadyEditor(grid);
    window->PressKey(key.Key, key.Text);
}

// The extra 4 pixels are added to the width the button grid asks for, before the dock is compared
// with it.
void TfrmVirtualKeyBd::showEvent(QShowEvent *Event)
{
    QWidget::showEvent(Event);
    WidenDockToFit(this, FKeys->sizeHint().width() + 4);
}
