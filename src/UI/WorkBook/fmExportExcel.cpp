/*
 * Lets the user choose the folder and name of an Excel export and remembers the folders used. The
 * constructor fills the folder list from the history file, and each edit of folder or name
 * refreshes a preview of the target. OK checks the name and then the folder, puts a new folder on
 * top of the list and accepts the dialog. The combo box's items are the history itself:
 * SaveHistory writes them back from done or, failing that, from the destructor.
 */
#include "fmExportExcel.h"

#include "gloQsConst.h"
#include "unMessageService.h"
#include "unQsHistoryFile.h"

#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStandardPaths>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

const QString IllegalNameCharacters = QStringLiteral("/:<>?[\\]|\"");
const QString Extension = QStringLiteral(".xlsx");

// Reading and writing both take the section from here, so the list is read from the place it was
// written to.
const QStringList &HistorySection()
{
    static const QStringList section = {QsHistoryXml::ExportExcel.toString(), QsHistoryXml::ExportPath.toString()};
    return section;
}

// An empty folder stays empty, since a lone "/" would turn it into the root. "D:/out" becomes
// "D:/out/", while a folder ending in a backslash is left as it is.
QString WithTrailingSlash(const QString &Folder)
{
    if (Folder.isEmpty() || Folder.endsWith(u'/') || Folder.endsWith(u'\\'))
        return Folder;
    return Folder + u'/';
}

} // namespace

TfmExportExcel::TfmExportExcel(QWidget *Parent, const QString &HistoryFile) : QDialog(Parent), FHistoryFile(HistoryFile)
{
    setObjectName(QStringLiteral("fmExportExcel"));
    setWindowTitle(QStringLiteral("导出excel选项"));

    auto *pathBox = new QGroupBox(QStringLiteral(" 导出路径(&E) "), this);
    auto *grid = new QGridLayout(pathBox);
    auto *pathLabel = new QLabel(QStringLiteral("导出到(&P):"), pathBox);
    cbbPath = new QComboBox(pathBox);
    cbbPath->setObjectName(QStringLiteral("cbbPath"));
    cbbPath->setEditable(true);
    // Pressing Enter in the field adds nothing to the list; a typed folder joins it in btnOKClick,
    // once it has been checked.
    cbbPath->setInsertPolicy(QComboBox::NoInsert);
    cbbPath->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    pathLabel->setBuddy(cbbPath);
    btnPath = new QToolButton(pathBox);
    btnPath->setObjectName(QStringLiteral("btnPath"));
    btnPath->setText(QStringLiteral("..."));
    btnPath->setToolTip(QStringLiteral("选择导出路径"));
    auto *nameLabel = new QLabel(QStringLiteral("文件名(&N):"), pathBox);
    edtName = new QLineEdit(pathBox);
    edtName->setObjectName(QStringLiteral("edtName"));
    nameLabel->setBuddy(edtName);
    grid->addWidget(pathLabel, 0, 0);
    grid->addWidget(cbbPath, 0, 1);
    grid->addWidget(btnPath, 0, 2);
    grid->addWidget(nameLabel, 1, 0);
    grid->addWidget(edtName, 1, 1, 1, 2);

    mmExportList = new QPlainTextEdit(this);
    mmExportList->setObjectName(QStringLiteral("mmExportList"));
    mmExportList->setReadOnly(true);
    // Tab moves on to the next control instead of being kept by the read-only text.
    mmExportList->setTabChangesFocus(true);

    btnOK = new QPushButton(QStringLiteral("确定"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("取消"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(pathBox);
    layout->addWidget(mmExportList, 1);
    layout->addLayout(buttons);
    resize(410, 272);

    QStringList folders;
    QString error;
    // A history that cannot be read is reported and the dialog still opens, with whatever folders
    // were obtained.
    if (!ReadHistorySection(FHistoryFile.isEmpty() ? HistoryFilePath() : FHistoryFile, HistorySection(), folders, &error))
        ShowWarning(error);
    cbbPath->addItems(folders);
    if (cbbPath->count() > 0) {
        cbbPath->setCurrentIndex(0);
    } else {
        // Nothing remembered yet: the user's documents folder is proposed (it joins the
        // list only when an export goes there).
        QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        if (documents.isEmpty() || !QFileInfo(documents).isDir())
            documents = QDir::homePath();
        cbbPath->setEditText(WithTrailingSlash(documents));
    }

    // The signals are connected after the fields are filled, so the first preview needs the
    // explicit UpdateExportList below.
    connect(cbbPath, &QComboBox::editTextChanged, this, &TfmExportExcel::UpdateExportList);
    connect(edtName, &QLineEdit::textChanged, this, &TfmExportExcel::UpdateExportList);
    connect(btnPath, &QToolButton::clicked, this, &TfmExportExcel::btnPathClick);
    connect(btnOK, &QPushButton::clicked, this, &TfmExportExcel::btnOKClick);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    UpdateExportList();
    edtName->setFocus();
}

// Covers a dialog destroyed without passing through done. The combo box is a child widget and
// still exists while this body runs.
TfmExportExcel::~TfmExportExcel()
{
    SaveHistory();
}

QString TfmExportExcel::Folder() const
{
    return WithTrailingSlash(cbbPath->currentText());
}

QString TfmExportExcel::FileName() const
{
    // A relative folder is taken from the program folder.
    return QDir(ProgramFolder).absoluteFilePath(Folder() + edtName->text().trimmed() + Extension);
}

// Shows the folder as entered: a relative one is made absolute in FileName, not in this preview.
void TfmExportExcel::UpdateExportList()
{
    mmExportList->setPlainText(Folder() + edtName->text() + Extension);
}

void TfmExportExcel::btnPathClick()
{
    const QString folder = QFileDialog::getExistingDirectory(this, QStringLiteral("选择导出路径"), cbbPath->currentText());
    // An empty result means the choice was cancelled and the old folder stays. Setting the edit
    // text refreshes the preview but does not add a list item.
    if (!folder.isEmpty())
        cbbPath->setEditText(WithTrailingSlash(folder));
}

void TfmExportExcel::btnOKClick()
{
    const QString name = edtName->text().trimmed();
    if (name.isEmpty()) {
        ShowInformation(QStringLiteral("文件名不能为空！"));
        edtName->setFocus();
        return;
    }
    for (QChar c : name)
        if (IllegalNameCharacters.contains(c)) {
            ShowInformation(QStringLiteral("Excel文件名不能含有非法字符，请重新输入！"));
            edtName->setFocus();
            return;
        }
    const QString text = cbbPath->currentText();
    const QString folder = QDir(ProgramFolder).absoluteFilePath(text);
    // The blank test is needed because an empty text resolves to the program folder itself, which
    // would pass as an existing folder.
    if (text.trimmed().isEmpty() || !QFileInfo(folder).isDir() || !IsLocalPath(text)) {
        ShowError(QStringLiteral("路径\"") + text + QStringLiteral("\"不存在。\r请输入正确的导出路径。"));
        cbbPath->setFocus();
        return;
    }
    // The folder must be in the list before accept, because accept leads to done and done saves
    // the items. A folder already listed keeps its place; the search is exact, so another spelling
    // of it counts as new.
    if (cbbPath->findText(text) < 0) {
        cbbPath->insertItem(0, text);
        cbbPath->setCurrentIndex(0);
    }
    accept();
}

// Accepting and rejecting both pass through here, so the list is saved after Cancel as well.
void TfmExportExcel::done(int Result)
{
    SaveHistory();
    QDialog::done(Result);
}

void TfmExportExcel::SaveHistory()
{
    // Once per dialog: after OK or Cancel, or when it goes without either.
    if (FSaved)
        return;
    // Set before the write, so that a failed write is reported once and not tried again by the
    // destructor.
    FSaved = true;
    QStringList folders;
    for (int i = 0; i < cbbPath->count(); ++i)
        folders << cbbPath->itemText(i);
    QString error;
    if (!WriteHistorySection(FHistoryFile.isEmpty() ? HistoryFilePath() : FHistoryFile, HistorySection(),
                             QsHistoryXml::Item.toString(), folders, &error))
        ShowWarning(error);
}
