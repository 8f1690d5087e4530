/*
 * Runs a two-page export dialog: the first page picks the output form, the second the reports,
 * folder and file name, with a live list of the files to be written. Init must run before the
 * dialog is shown, as it loads the print list, default name and folder history. Going forward
 * fixes the kind code and extension that the option handlers and ExportFiles then read. Changes to
 * the path, name or options end in actGenFilenameExecute, which refills the list. The dialog
 * exports nothing itself: it closes as accepted once name and folder pass their checks, and the
 * caller reads the choices from its accessors.
 */
#include "fmExportRpt.h"

#include "gloQsConst.h"
#include "unMessageService.h"
#include "unPlatformPaths.h"
#include "unQsAllPrintDataView.h"
#include "unQsHistoryFile.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFocusEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The order is a contract: SetOptions uses each position as the button id, and ExportFiles takes 0
// as the shown report, 1 as the checked entries and 2 as the whole list.
const QStringList AllOptions = {QStringLiteral("导出当前显示的报表"), QStringLiteral("导出当前选中的报表"),
                                QStringLiteral("导出列表中所有报表")};
// The same set stands in the validator's pattern in the constructor and in the message of
// CheckFileName, so a change here has to be made in all three.
const QString ForbiddenCharacters = QStringLiteral("\\/:*?\"<>|.[]");

// Path of the history section, outermost name first. Init reads and the destructor writes through
// it, so both meet the same place.
const QStringList &HistorySection()
{
    static const QStringList section = {QsHistoryXml::Preview.toString(), QsHistoryXml::ExportPath.toString()};
    return section;
}

} // namespace

TfrmExportRpt::TfrmExportRpt(QWidget *Parent) : QDialog(Parent)
{
    setWindowTitle(QStringLiteral("导出报表选项"));
    setObjectName(QStringLiteral("frmExportRpt"));
    auto *layout = new QVBoxLayout(this);
    pgcStep = new QStackedWidget(this);
    layout->addWidget(pgcStep, 1);

    // First page: the form.
    auto *first = new QWidget(pgcStep);
    auto *firstLayout = new QVBoxLayout(first);
    auto *formBox = new QGroupBox(QStringLiteral("请选择导出的格式(&L)"), first);
    auto *formLayout = new QVBoxLayout(formBox);
    lvExportList = new QListWidget(formBox);
    lvExportList->setObjectName(QStringLiteral("lvExportList"));
    QFont font(QStringLiteral("宋体"));
    font.setPixelSize(21);
    font.setBold(true);
    lvExportList->setFont(font);
    lvExportList->setIconSize(QSize(32, 32));
    lvExportList->setSpacing(6);
    const QIcon excel = style()->standardIcon(QStyle::SP_FileDialogDetailedView);
    const QIcon report = style()->standardIcon(QStyle::SP_FileIcon);
    // The row order matters: sbNextClick takes row 0 as Excel and any other row as the report
    // file.
    lvExportList->addItem(new QListWidgetItem(excel, QStringLiteral("快速精细导出模式(*.xlsx)")));
    lvExportList->addItem(new QListWidgetItem(report, QStringLiteral("启衡算量报表文件(*.vpx)")));
    formLayout->addWidget(lvExportList);
    firstLayout->addWidget(formBox);
    pgcStep->addWidget(first);
    lvExportList->installEventFilter(this);
    connect(lvExportList, &QListWidget::itemDoubleClicked, this, [this] { sbNextClick(); });

    // Second page: options, folder, name, the files.
    auto *second = new QWidget(pgcStep);
    auto *secondLayout = new QVBoxLayout(second);
    FOptionsBox = new QGroupBox(QStringLiteral("导出选项(&O)"), second);
    FOptionsLayout = new QVBoxLayout(FOptionsBox);
    rgOptions = new QButtonGroup(this);
    secondLayout->addWidget(FOptionsBox);
    auto *pathBox = new QGroupBox(QStringLiteral("导出路径(&D)"), second);
    auto *grid = new QGridLayout(pathBox);
    auto *pathLabel = new QLabel(QStringLiteral("导出到(&P):"), pathBox);
    cbPath = new QComboBox(pathBox);
    cbPath->setObjectName(QStringLiteral("cbPath"));
    cbPath->setEditable(true);
    // Enter in the box adds nothing to the list. Only sbNextClick inserts a folder, after checking
    // that it exists, so mistyped paths don't reach the history.
    cbPath->setInsertPolicy(QComboBox::NoInsert);
    cbPath->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    pathLabel->setBuddy(cbPath);
    sbPath = new QToolButton(pathBox);
    sbPath->setText(QStringLiteral("..."));
    sbPath->setToolTip(QStringLiteral("选择导出路径"));
    auto *nameLabel = new QLabel(QStringLiteral("重命名(&N):"), pathBox);
    edtName = new QLineEdit(pathBox);
    edtName->setObjectName(QStringLiteral("edtName"));
    nameLabel->setBuddy(edtName);
    // The characters a file name may not hold are ignored when typed.
    edtName->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[^\\\\/:*?\"<>|.\\[\\]]*")), edtName));
    edtName->installEventFilter(this);
    chkOverwrite = new QCheckBox(QStringLiteral("有同名文件存在时自动覆盖"), pathBox);
    chkExportOption = new QCheckBox(QStringLiteral("导出到同一份xlsx文件"), pathBox);
    chkExportOption->setChecked(true);
    chkNewPage = new QCheckBox(QStringLiteral("一个页签只保存一个分部"), pathBox);
    chkNewPage->setChecked(true);
    grid->addWidget(pathLabel, 0, 0);
    grid->addWidget(cbPath, 0, 1);
    grid->addWidget(sbPath, 0, 2);
    grid->addWidget(nameLabel, 1, 0);
    grid->addWidget(edtName, 1, 1, 1, 2);
    grid->addWidget(chkOverwrite, 2, 1, 1, 2);
    grid->addWidget(chkExportOption, 3, 1, 1, 2);
    grid->addWidget(chkNewPage, 4, 1, 1, 2);
    secondLayout->addWidget(pathBox);
    mmExportList = new QPlainTextEdit(second);
    mmExportList->setObjectName(QStringLiteral("mmExportList"));
    mmExportList->setReadOnly(true);
    mmExportList->setLineWrapMode(QPlainTextEdit::NoWrap);
    mmExportList->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    mmExportList->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    secondLayout->addWidget(mmExportList, 1);
    pgcStep->addWidget(second);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    sbPrev = new QPushButton(QStringLiteral("上一步(&B)"), this);
    sbNext = new QPushButton(QStringLiteral("下一步(&N)"), this);
    sbCancel = new QPushButton(QStringLiteral("取消(&X)"), this);
    // Clicking a button leaves the focus where it is (the name box checks itself when it
    // is left); Tab still reaches them.
    for (QPushButton *button : {sbPrev, sbNext, sbCancel}) {
        button->setFocusPolicy(Qt::TabFocus);
        // Without auto-default, Enter pressed in a field doesn't click one of these buttons.
        button->setAutoDefault(false);
        buttons->addWidget(button);
    }
    sbPrev->setEnabled(false);
    layout->addLayout(buttons);

    connect(sbNext, &QPushButton::clicked, this, &TfrmExportRpt::sbNextClick);
    connect(sbPrev, &QPushButton::clicked, this, &TfrmExportRpt::sbPrevClick);
    connect(sbCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(sbPath, &QToolButton::clicked, this, &TfrmExportRpt::sbPathClick);
    // The check boxes and radio buttons use click signals, which setChecked from code doesn't
    // emit, so code that sets them must call the handlers itself. The two text signals below fire
    // for changes made by code as well.
    connect(chkExportOption, &QCheckBox::clicked, this, &TfrmExportRpt::chkExportOptionClick);
    connect(chkOverwrite, &QCheckBox::clicked, this, &TfrmExportRpt::actGenFilenameExecute);
    connect(cbPath, &QComboBox::editTextChanged, this, &TfrmExportRpt::actGenFilenameExecute);
    connect(edtName, &QLineEdit::textChanged, this, &TfrmExportRpt::actGenFilenameExecute);
    connect(rgOptions, &QButtonGroup::idClicked, this, &TfrmExportRpt::rgOptionsClick);
    resize(520, 440);
}

// The folder box is still alive here, since child widgets are deleted later by the base class. The
// list is written whether the dialog was accepted or cancelled, in its current order, so a folder
// put on top is the one preselected next time.
TfrmExportRpt::~TfrmExportRpt()
{
    QStringList folders;
    for (int i = 0; i < cbPath->count(); ++i)
        folders << cbPath->itemText(i);
    QString error;
    if (!WriteHistorySection(FHistoryFile.isEmpty() ? HistoryFilePath() : FHistoryFile, HistorySection(),
                             QsHistoryXml::Item.toString(), folders, &error))
        ShowWarning(error);
}

QString TfrmExportRpt::DefaultFileName(const QString &Entry, const QString &ProjectName)
{
    // An entry without the closing bracket, including the empty one Init passes for a selection
    // out of range, gets the general name. With the project name "A" that gives "报表【A】".
    QString name = Entry.contains(QStringLiteral("】")) ? GetReportDisplayName(Entry) : QStringLiteral("报表");
    if (!ProjectName.isEmpty())
        name += QStringLiteral("【") + ProjectName + QStringLiteral("】");
    return name;
}

bool TfrmExportRpt::Init(const QList<TExportListEntry> &PrintList, int Selected, const QString &ProjectName,
                         const QString &HistoryFile)
{
    // Option 1, the checked reports, is preselected for Excel until the user picks another one.
    FRememberedOption = 1;
    FPrintList = PrintList;
    FSelected = Selected;
    FHistoryFile = HistoryFile;
    FDefaultName = DefaultFileName(Selected >= 0 && Selected < PrintList.size() ? PrintList[Selected].Entry : QString(), ProjectName);
    edtName->setText(FDefaultName);
    ShowPage(0);
    QStringList folders;
    QString error;
    // A failed read is reported but doesn't stop the dialog; it goes on with the folders it got,
    // if there are any.
    if (!ReadHistorySection(FHistoryFile.isEmpty() ? HistoryFilePath() : FHistoryFile, HistorySection(), folders, &error))
        ShowWarning(error);
    cbPath->clear();
    cbPath->addItems(folders);
    if (cbPath->count() > 0)
        cbPath->setCurrentIndex(0);
    if (lvExportList->count() > 0)
        lvExportList->setCurrentRow(0);
    return true;
}

bool TfrmExportRpt::CheckFileName(const QString &Name)
{
    // A name of nothing but blanks counts as empty.
    if (Name.trimmed().isEmpty()) {
        ShowInformation(QStringLiteral("文件名不能为空！"));
        return false;
    }
    // The length counts UTF-16 units of the name without folder or extension: 100 pass, 101 fail.
    if (Name.size() > 100) {
        ShowInformation(QStringLiteral("文件名不能超出100个字符！"));
        return false;
    }
    // This test is needed besides the validator, which filters typing but not text set by code,
    // such as a default name whose project part holds a dot.
    for (QChar ch : Name)
        if (ForbiddenCharacters.contains(ch)) {
            QString listed;
            for (QChar forbidden : QStringLiteral("\\/:*?\"<>|.[]"))
                listed += QLatin1Char(' ') + forbidden;
            ShowInformation(QStringLiteral("文件名不能包含下列任何字符：") + listed);
            return false;
        }
    return true;
}

int TfrmExportRpt::GetExcelOptions() const
{
    // Exactly one of the two workbook bits is set; the sheet bit is added independently of them.
    int bits = chkExportOption->isChecked() ? ExcelOneWorkbook : ExcelOwnWorkbook;
    if (chkNewPage->isChecked())
        bits |= ExcelSheetPerGroup;
    return bits;
}

QString TfrmExportRpt::Folder() const
{
    return cbPath->currentText();
}

QString TfrmExportRpt::FileName() const
{
    return edtName->text();
}

bool TfrmExportRpt::AutoOverwrite() const
{
    return chkOverwrite->isChecked();
}

// Keeps the buttons in step with the page: going back is possible only from page 1, where the next
// button becomes the export button.
void TfrmExportRpt::ShowPage(int Page)
{
    pgcStep->setCurrentIndex(Page);
    sbPrev->setEnabled(Page == 1);
    sbNext->setText(Page == 1 ? QStringLiteral("导出(&E)") : QStringLiteral("下一步(&N)"));
    if (Page == 0)
        lvExportList->setFocus();
    else
        cbPath->setFocus();
}

void TfrmExportRpt::showEvent(QShowEvent *Event)
{
    QDialog::showEvent(Event);
    // The check for an empty name starts with the first showing, so focus changes while the dialog
    // is being set up raise no message.
    FCheckEmptyName = true;
    if (pgcStep->currentIndex() == 0)
        lvExportList->setFocus();
    else
        cbPath->setFocus();
}

bool TfrmExportRpt::eventFilter(QObject *Watched, QEvent *Event)
{
    // Enter in the list acts like the next button. Returning true ends the key's handling here, so
    // neither the list nor the dialog sees it.
    if (Watched == lvExportList && Event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(Event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            sbNextClick();
            return true;
        }
    }
    if (Watched == edtName && Event->type() == QEvent::FocusOut && FCheckEmptyName && pgcStep->currentIndex() == 1
        && isVisible()) {
        if (edtName->text().trimmed().isEmpty()) {
            ShowError(QStringLiteral("文件名不能为空，请重新输入。"));
            // The focus is still moving while this event is delivered, so taking it back waits for
            // the next turn of the event loop.
            QTimer::singleShot(0, edtName, [this] { edtName->setFocus(); });
        } else {
            actGenFilenameExecute();
        }
    }
    return QDialog::eventFilter(Watched, Event);
}

// Rebuilds the radio buttons with their index in Captions as id. Captions must not be empty,
// because std::clamp needs an upper bound of at least 0. An out-of-range Selected goes to the
// nearest end: 5 with three captions checks button 2.
void TfrmExportRpt::SetOptions(const QStringList &Captions, int Selected)
{
    for (QAbstractButton *button : rgOptions->buttons()) {
        rgOptions->removeButton(button);
        delete button;
    }
    for (int i = 0; i < Captions.size(); ++i) {
        auto *radio = new QRadioButton(Captions[i], FOptionsBox);
        rgOptions->addButton(radio, i);
        FOptionsLayout->addWidget(radio);
    }
    if (QAbstractButton *button = rgOptions->button(std::clamp(Selected, 0, int(Captions.size()) - 1)))
        button->setChecked(true);
}

// Serves both pages: on the first it sets up the second for the chosen form, on the second it
// checks the input and accepts the dialog.
void TfrmExportRpt::sbNextClick()
{
    if (pgcStep->currentIndex() == 0) {
        const int form = lvExportList->currentRow();
        if (form < 0 || !lvExportList->currentItem() || !lvExportList->currentItem()->isSelected()) {
            ShowWarning(QStringLiteral("请先选中一个导出类型。"));
            return;
        }
        if (form == 0) {
            // The extension and kind code come first, because rgOptionsClick reads the kind code
            // to remember the option and both feed the file list.
            FExtension = TReportExporter::WorkbookExtension();
            FKindCode = 6;
            SetOptions(AllOptions, FRememberedOption);
            // Checking a button from code emits no click, so the handler is called here to set the
            // name box and check box for the option.
            rgOptionsClick();
            chkExportOption->setVisible(true);
            chkNewPage->setVisible(true);
            chkNewPage->setEnabled(true);
        } else {
            FExtension = QStringLiteral(".vpx");
            FKindCode = 5;
            SetOptions({AllOptions.front()}, 0);
            // An earlier pass through the Excel form may have left the name box disabled or its
            // text changed, and rgOptionsClick isn't called on this branch.
            edtName->setText(FDefaultName);
            edtName->setEnabled(true);
            chkExportOption->setVisible(false);
            chkNewPage->setVisible(false);
        }
        ShowPage(1);
        // A new extension alone emits no signal, so the list is refreshed explicitly.
        actGenFilenameExecute();
        return;
    }

    if (!CheckFileName(edtName->text())) {
        edtName->setFocus();
        return;
    }
    // A relative folder is taken relative to the program folder.
    const QString text = cbPath->currentText();
    const QString folder = QDir(ProgramFolder).absoluteFilePath(text);
    // The empty test is separate because an empty text resolves to the program folder itself,
    // which would pass as an existing folder.
    if (text.trimmed().isEmpty() || !QFileInfo(folder).isDir() || !IsLocalPath(text)) {
        ShowError(QStringLiteral("路径\"") + text + QStringLiteral("\"不存在。\r请输入正确的导出路径。"));
        cbPath->setFocus();
        return;
    }
    // A new folder goes on top: with A and B listed, C gives C, A, B. One already listed, compared
    // with case, keeps its place.
    if (cbPath->findText(text, Qt::MatchFixedString | Qt::MatchCaseSensitive) < 0) {
        cbPath->insertItem(0, text);
        cbPath->setCurrentIndex(0);
    }
    // checkedId is -1 when no button is checked, which counts as option 0.
    FOption = std::max(0, rgOptions->checkedId());
    accept();
}

void TfrmExportRpt::sbPrevClick()
{
    // Leaving the page takes the focus from the name box. With the check off, the user can go back
    // even with an empty name.
    FCheckEmptyName = false;
    ShowPage(0);
    FCheckEmptyName = true;
}

void TfrmExportRpt::sbPathClick()
{
    const QString folder = QFileDialog::getExistingDirectory(this, QStringLiteral("选择导出路径"), cbPath->currentText());
    if (folder.isEmpty())
        return;
    // Only the edit text changes; the folder joins the list when sbNextClick accepts it.
    cbPath->setEditText(IncludeTrailingSlash(folder));
    actGenFilenameExecute();
}

// Changing the option puts the default name back and drops what was typed. A single report always
// uses the name box; for several, chkExportOptionClick decides.
void TfrmExportRpt::rgOptionsClick()
{
    edtName->setText(FDefaultName);
    const int option = std::max(0, rgOptions->checkedId());
    if (option == 0) {
        chkExportOption->setEnabled(false);
        edtName->setEnabled(true);
    } else {
        chkExportOption->setEnabled(true);
        chkExportOptionClick();
    }
    actGenFilenameExecute();
    // Only the Excel choice is remembered, so a visit to the report file form, which offers option
    // 0 alone, doesn't overwrite it.
    if (FKindCode == 6)
        FRememberedOption = option;
}

void TfrmExportRpt::chkExportOptionClick()
{
    // Separate workbooks are named after their reports, so a name typed here would have no effect
    // on them.
    edtName->setEnabled(chkExportOption->isChecked());
    actGenFilenameExecute();
}

// Builds the names from the controls' present state. With folder "D:/out", name "X" and the
// single-workbook box checked, option 1 gives just "D:/out/X.xlsx"; unchecked, it gives one file
// per checked entry, named after the report. An empty folder gives bare names.
QStringList TfrmExportRpt::ExportFiles() const
{
    QString folder = cbPath->currentText();
    if (!folder.isEmpty() && !folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    const QString name = edtName->text();
    const int option = std::max(0, rgOptions->checkedId());
    if (FKindCode == 6 && chkExportOption->isChecked() && option != 0)
        return {folder + name + TReportExporter::WorkbookExtension()};
    if (FKindCode == 6 && option == 0)
        return {folder + name + TReportExporter::WorkbookExtension()};
    if (option == 0)
        return {folder + name + FExtension};
    // Reached for several reports in separate workbooks. The names must follow the same rule as
    // TReportExporter::ExportExcelByTemplates, or the list would show other files than those
    // written.
    QStringList files;
    for (const TExportListEntry &entry : FPrintList)
        if (option == 2 || entry.Checked)
            files << folder + GetReportDisplayName(entry.Entry) + FExtension;
    return files;
}

void TfrmExportRpt::actGenFilenameExecute()
{
    mmExportList->setPlainText(ExportFiles().join(QLatin1Char('\n')));
}
