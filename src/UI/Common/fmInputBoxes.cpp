/*
 * Small modal boxes that ask for one line of text or one choice out of several. TQsPromptDialog
 * builds the text box and leaves the OK button to the OkClicked of the concrete box, which checks
 * the input and accepts only when it is good. TfrmInputBox adds a key filter and the one-call
 * Execute, while TfrmRadio stands apart and keeps its choices in a button group whose ids are the
 * item indexes.
 */
#include "fmInputBoxes.h"

#include "unMessageService.h"
#include "unQsInputService.h"
#include "unSheetClipboard.h"

#include <QApplication>
#include <QButtonGroup>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

// The row has no parent yet; the caller must add it to a layout, which then takes it over. The
// leading stretch pushes both buttons to the right.
QHBoxLayout *ButtonRow(QPushButton *Ok, QPushButton *Cancel)
{
    auto *row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(Ok);
    row->addWidget(Cancel);
    return row;
}

} // namespace

// ---- TQsPromptDialog ----------------------------------------------------------------------

TQsPromptDialog::TQsPromptDialog(QWidget *Parent, const QString &Name, const QString &Caption,
                                 const QString &Prompt, QSize Size)
    : QDialog(Parent)
{
    setObjectName(Name);
    setWindowTitle(Caption);
    lblPrompt = new QLabel(Prompt, this);
    // A prompt may contain text such as "<b>", which is then shown literally and not taken as
    // markup.
    lblPrompt->setTextFormat(Qt::PlainText);
    edtInput = new QLineEdit(this);
    edtInput->setObjectName(QStringLiteral("edtInput"));
    // One value: several pasted cells are refused, never joined.
    QsSheetPaste::PasteOneValueInto(edtInput);
    lblPrompt->setBuddy(edtInput);
    btnOK = new QPushButton(QStringLiteral("确定"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("取消"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(lblPrompt);
    layout->addWidget(edtInput);
    layout->addStretch(1);
    layout->addLayout(ButtonRow(btnOK, btnCancel));
    resize(Size);

    // OK is not wired to accept directly, so the box stays open until OkClicked has found the
    // input good.
    connect(btnOK, &QPushButton::clicked, this, [this] { OkClicked(); });
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

// The preset text is selected after it is set, since setText drops a selection; the first key
// typed then replaces it.
void TQsPromptDialog::Setup(const QString &Caption, const QString &Prompt, const QString &Text)
{
    setWindowTitle(Caption);
    lblPrompt->setText(Prompt);
    edtInput->setText(Text);
    edtInput->selectAll();
    edtInput->setFocus();
}

// ---- TfrmInputFrm -------------------------------------------------------------------------

TfrmInputFrm::TfrmInputFrm(QWidget *Parent)
    : TQsPromptDialog(Parent, QStringLiteral("frmInputFrm"), QStringLiteral("输入框"), QString(), QSize(271, 125))
{
}

// The text is tested and stored untrimmed, unlike in TfrmInputBox. FText changes only on success,
// so a cancelled box leaves its earlier value.
void TfrmInputFrm::OkClicked()
{
    if (edtInput->text().isEmpty()) {
        ShowInformation(QStringLiteral("分部名称不能为空！"));
        edtInput->setFocus();
        return;
    }
    FText = edtInput->text();
    accept();
}

// ---- TfrmInputBox -------------------------------------------------------------------------

TfrmInputBox::TfrmInputBox(QWidget *Parent)
    : TQsPromptDialog(Parent, QStringLiteral("frmInputBox"), QStringLiteral("通用输入框"), QStringLiteral("提示信息："),
                      QSize(315, 111))
{
    // The filter sees key presses before the line edit does, so an unwanted character never
    // appears in it.
    edtInput->installEventFilter(this);
}

QString TfrmInputBox::Text() const
{
    return edtInput->text();
}

bool TfrmInputBox::eventFilter(QObject *Watched, QEvent *Event)
{
    if (Watched == edtInput && KeyFilter == kfFileName && Event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(Event);
        const QString typed = key->text();
        // Keys that produce no text, such as the arrows, go through to the edit.
        if (!typed.isEmpty() && HasFileNameCharacters(typed))
            return true;   // swallowed; a pasted text is still checked on OK
    }
    return QDialog::eventFilter(Watched, Event);
}

// The character test runs whatever KeyFilter is. Outside kfFileName such characters can be typed,
// but OK still refuses them; the stricter path test is for file names only.
void TfrmInputBox::OkClicked()
{
    const QString text = edtInput->text().trimmed();
    if (text.isEmpty()) {
        ShowWarning(QString::fromUtf16(SInputEmpty));
        edtInput->setFocus();
        return;
    }
    // A file name (pasted texts included) must also stay in its folder: no "..", no
    // control characters.
    if (HasFileNameCharacters(text) || (KeyFilter == kfFileName && !IsSafeNameForPath(text))) {
        ShowWarning(QString::fromUtf16(SFileNameCharacters));
        edtInput->setFocus();
        return;
    }
    // Text() reads the edit itself, so the trimmed text is written back before the box closes.
    edtInput->setText(text);
    accept();
}

// Text carries the preset in and the answer out, and is left alone on cancel. Without a Parent the
// box belongs to the active window. The parameter hides the member of the same name, hence
// box.KeyFilter.
bool TfrmInputBox::Execute(const QString &Caption, const QString &Prompt, QString &Text, int KeyFilter,
                           QWidget *Parent)
{
    TfrmInputBox box(Parent ? Parent : QApplication::activeWindow());
    box.KeyFilter = KeyFilter;
    box.Setup(Caption, Prompt, Text);
    if (box.exec() != QDialog::Accepted)
        return false;
    Text = box.Text();
    return true;
}

// ---- TfrmRadio ----------------------------------------------------------------------------

TfrmRadio::TfrmRadio(QWidget *Parent) : QDialog(Parent)
{
    setObjectName(QStringLiteral("frmRadio"));
    setWindowTitle(QStringLiteral("选项"));
    rgItems = new QGroupBox(QStringLiteral("选项"), this);
    rgItems->setObjectName(QStringLiteral("rgItems"));
    FItemsLayout = new QVBoxLayout(rgItems);
    FButtons = new QButtonGroup(this);
    FButtons->setExclusive(true);
    btnYes = new QPushButton(QStringLiteral("确定(&Y)"), this);
    btnYes->setObjectName(QStringLiteral("btnYes"));
    btnYes->setDefault(true);
    btnNo = new QPushButton(QStringLiteral("取消(N)"), this);
    btnNo->setObjectName(QStringLiteral("btnNo"));

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(rgItems, 1);
    layout->addLayout(ButtonRow(btnYes, btnNo));
    resize(294, 136);

    // Sample choices, so that the box is never empty; a later SetItems replaces them.
    SetItems({QStringLiteral("选项1"), QStringLiteral("选项2"), QStringLiteral("选项3")});
    SetItemIndex(0);
    connect(btnYes, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnNo, &QPushButton::clicked, this, &QDialog::reject);
}

void TfrmRadio::SetGroupCaption(const QString &Caption)
{
    rgItems->setTitle(Caption);
}

// Replaces all choices and leaves none checked, so ItemIndex gives -1 until SetItemIndex or the
// user picks one.
void TfrmRadio::SetItems(const QStringList &Items)
{
    // buttons() returns a list of its own, so taking buttons out of the group does not disturb the
    // loop.
    for (QAbstractButton *button : FButtons->buttons()) {
        FButtons->removeButton(button);
        delete button;
    }
    for (int i = 0; i < Items.size(); ++i) {
        auto *button = new QRadioButton(Items.at(i), rgItems);
        FItemsLayout->addWidget(button);
        // The explicit id ties each button to its place in Items: "A", "B" get 0 and 1. Without it
        // the group would hand out negative ids and the index lookups would fail.
        FButtons->addButton(button, i);
    }
}

QStringList TfrmRadio::Items() const
{
    QStringList items;
    for (QAbstractButton *button : FButtons->buttons())
        items << button->text();
    return items;
}

// The id of the checked button is its item index; -1 means that none is checked.
int TfrmRadio::ItemIndex() const
{
    return FButtons->checkedId();
}

// An Index without a button, such as -1, or 3 with three items, clears the choice.
void TfrmRadio::SetItemIndex(int Index)
{
    if (QAbstractButton *button = FButtons->button(Index)) {
        button->setChecked(true);
        button->setFocus();
        return;
    }
    // An exclusive group keeps one button down; lift it to choose nothing.
    FButtons->setExclusive(false);
    for (QAbstractButton *button : FButtons->buttons())
        button->setChecked(false);
    // Turned on again at once, or the user could check several buttons together.
    FButtons->setExclusive(true);
}

// Null when Index has no button, as the cast passes a null pointer through.
QRadioButton *TfrmRadio::Button(int Index) const
{
    return qobject_cast<QRadioButton *>(FButtons->button(Index));
}
