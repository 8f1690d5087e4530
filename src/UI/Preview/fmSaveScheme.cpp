/*
 * Asks for a folder of the scheme library and a scheme name, and closes with OK only when both can
 * become a path. The key filter sits on both text boxes and drops forbidden characters as they are
 * typed; sbYesClick checks the finished texts again and is the one place that calls accept(). The
 * caller fills the folder list through SetFolders and reads FolderName and SchemeName after the
 * dialog was accepted.
 */
#include "fmSaveScheme.h"

#include "unMessageService.h"
#include "unQsInputService.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// True when Text holds at least one of the characters listed below, so a true result means that
// the key press must be dropped.
bool IsFileNameChar(const QString &Text)
{
    static const QString forbidden = QStringLiteral("\"*/:<>?\\|");
    for (QChar ch : Text)
        if (forbidden.contains(ch))
            return true;
    return false;
}

} // namespace

TfrmSaveScheme::TfrmSaveScheme(QWidget *Parent) : QDialog(Parent)
{
    setObjectName(QStringLiteral("frmSaveScheme"));
    setWindowTitle(QStringLiteral("保存打印方案"));
    cbbDirName = new QComboBox(this);
    cbbDirName->setObjectName(QStringLiteral("cbbDirName"));
    cbbDirName->setEditable(true);
    edtFileName = new QLineEdit(this);
    edtFileName->setObjectName(QStringLiteral("edtFileName"));
    // The combo box has a line edit only once it is editable, so setEditable(true) has to come
    // before this call.
    cbbDirName->lineEdit()->installEventFilter(this);
    edtFileName->installEventFilter(this);
    sbYes = new QPushButton(QStringLiteral("确定"), this);
    sbYes->setObjectName(QStringLiteral("sbYes"));
    sbYes->setDefault(true);
    sbNo = new QPushButton(QStringLiteral("取消"), this);
    sbNo->setObjectName(QStringLiteral("sbNo"));
    connect(sbYes, &QPushButton::clicked, this, [this] { sbYesClick(); });
    connect(sbNo, &QPushButton::clicked, this, &QDialog::reject);
    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("存放位置："), cbbDirName);
    form->addRow(QStringLiteral("方案名称："), edtFileName);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(sbYes);
    buttons->addWidget(sbNo);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(buttons);
    resize(360, 130);
    edtFileName->setFocus();
}

void TfrmSaveScheme::SetFolders(const QStringList &Folders)
{
    cbbDirName->clear();
    cbbDirName->addItems(Folders);
    // Without folders no entry is selected, but the box stays editable and a folder name can still
    // be typed.
    cbbDirName->setCurrentIndex(Folders.isEmpty() ? -1 : 0);
}

QString TfrmSaveScheme::FolderName() const
{
    return cbbDirName->currentText().trimmed();
}

QString TfrmSaveScheme::SchemeName() const
{
    return edtFileName->text().trimmed();
}

void TfrmSaveScheme::sbYesClick()
{
    // Both boxes are tested before the message is built, so one message names both when both are
    // empty. Texts made of spaces count as empty, because the getters trim them.
    const bool noFolder = FolderName().isEmpty();
    const bool noName = SchemeName().isEmpty();
    if (noFolder || noName) {
        const QString boxes = noFolder && noName ? QStringLiteral("存放位置和方案名")
                              : noFolder         ? QStringLiteral("存放位置")
                                                 : QStringLiteral("方案名");
        TMessageRequest request;
        request.Kind = TMsgKind::Error;
        request.Text = boxes + QStringLiteral("：不能为空");
        request.Buttons = TMsgButtons::Ok;
        ShowMessage(request);
        return;
    }
    // What was pasted is checked here: both names become a path in the scheme library.
    if (!IsSafeNameForPath(FolderName()) || !IsSafeNameForPath(SchemeName())) {
        // The focus goes to the folder box if its name fails, otherwise to the name box; with two
        // bad names the folder is therefore corrected first.
        ShowWarning(QString::fromUtf16(SFileNameCharacters));
        (IsSafeNameForPath(FolderName()) ? static_cast<QWidget *>(edtFileName) : cbbDirName)->setFocus();
        return;
    }
    accept();
}

bool TfrmSaveScheme::eventFilter(QObject *Watched, QEvent *Event)
{
    if (Event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(Event);
        // Keys without text, such as the arrows, pass through.
        if (!key->text().isEmpty() && IsFileNameChar(key->text()))
            return true;
        // Enter in the name box confirms directly. The event is consumed, since it would otherwise
        // reach the dialog and press the default button, running the check a second time.
        if (Watched == edtFileName && (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)) {
            sbYesClick();
            return true;
        }
    }
    return QDialog::eventFilter(Watched, Event);
}
