/*
 * Sets up a new project in a dialog that owns the TQsProject from the start. The constructor gives
 * it a name and two sections, builds the window and fills the library list; the first showEvent
 * binds the section list to the grid through the provider and the data view. Section changes go
 * straight into the project's list, whereas the other fields stay in their controls until
 * actOKExecute has passed every check and calls CopyFieldsToProject. FCurrentRow carries the
 * selected grid row from the grid's event to the add and delete actions, which refresh the grid
 * after changing the list.
 */
#include "fmNewGc.h"

#include "CorvexGrid.h"
#include "fmPrjSelQuotaListing.h"
#include "gloQsConst.h"
#include "unBusiEnvInitial.h"
#include "unCorvexDataProvider.h"
#include "unMainServicesIntf.h"
#include "unMessageService.h"
#include "unOption.h"
#include "unOptionList.h"
#include "unPlainDataView.h"
#include "unPlainToolTip.h"
#include "unQsPrjSurvey.h"
#include "unQsProject.h"
#include "unQsSubSection.h"
#include "unQsSubSectionList.h"

#include <QComboBox>
#include <QDateTimeEdit>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <iterator>

namespace {

// Counted by QString::size, that is in UTF-16 units and not in bytes: a Chinese character of the
// basic plane counts one.
constexpr int kMaxNameLength = 60;
constexpr char16_t kLibraryOption[] = u"清单定额库";
// These names tie a grid column to the provider field of the same name; the handlers compare
// against them too, so all uses must agree.
constexpr char16_t kIndexField[] = u"Index";
constexpr char16_t kNameField[] = u"Name";

QString S(const char16_t *Text)
{
    return QString::fromUtf16(Text);
}

// Null for a missing project as well as for a list of another type, so callers test the result
// before using it.
TQsSubSectionList *SectionsOf(const TQsProject *Project)
{
    return Project ? dynamic_cast<TQsSubSectionList *>(Project->GetSubSectionList()) : nullptr;
}

// The unique_ptr holds the section until it is complete; release then hands it to the list, which
// must be the only owner from there on.
void AppendSection(TQsSubSectionList *List, const QString &Name)
{
    auto section = std::make_unique<TQsSubSection>();
    section->SetOwner(List);
    section->SetName(Name);
    List->Add(section.release());
}

// The option the library list fills, made when the global list has none.
TOption *LibraryOption()
{
    // Without a global list there is nowhere to keep the option, and the caller skips that step.
    if (!GlobalOptionList)
        return nullptr;
    TOption *option = GlobalOptionList->FindOption(S(kLibraryOption));
    return option ? option : GlobalOptionList->CreateOption(S(kLibraryOption));
}

} // namespace

// Takes the first two characters as the year within the century: "13" at the start gives "2013",
// "08" gives "2008". A name that is too short or does not start with two ASCII digits gives an
// empty text, which FillLibraryList uses as its filter. The length is tested first because at(1)
// needs two characters.
QString LibraryYearOfEdition(const QString &Edition)
{
    const auto digit = [](QChar c) { return c >= u'0' && c <= u'9'; };
    if (Edition.size() < 2 || !digit(Edition.at(0)) || !digit(Edition.at(1)))
        return QString();
    return QStringLiteral("20") + Edition.left(2);
}

// The project and its sections come first because the window shows them later; FillLibraryList
// must follow BuildWindow, which creates the combo box it fills.
TfrmNewGC::TfrmNewGC(QWidget *Parent)
    : QDialog(Parent),
      FProject(std::make_unique<TQsProject>()),
      FProvider(std::make_unique<TCorvexDataProvider>(this)),
      FDataView(std::make_unique<TPlainDataView>())
{
    setObjectName(QStringLiteral("frmNewGC"));
    setWindowTitle(QStringLiteral("新建工程"));
    FProject->GetPrjSurvey()->SetPrjName(QStringLiteral("新建工程"));
    FProject->SetName(QStringLiteral("新建工程"));
    if (TQsSubSectionList *sections = SectionsOf(FProject.get())) {
        AppendSection(sections, QStringLiteral("土建分部"));
        AppendSection(sections, QStringLiteral("安装分部"));
    }
    BuildWindow();
    FillLibraryList();
}

// Qt would delete the grid as a child widget only in the base class destructor, after the
// unique_ptr members are gone. It is therefore deleted by hand here, while the objects it refers
// to still exist.
TfrmNewGC::~TfrmNewGC()
{
    // The grid goes before the provider and the view it refers to, and they before the
    // project whose list they show.
    delete cvgSection;
    cvgSection = nullptr;
    FProvider.reset();
    FDataView.reset();
}

void TfrmNewGC::BuildWindow()
{
    const auto edit = [this](const char *Name) {
        auto *line = new QLineEdit(this);
        line->setObjectName(QString::fromLatin1(Name));
        return line;
    };
    edtPrjName = edit("edtPrjName");
    // Longer than kMaxNameLength on purpose of the check: a name of 61 to 200 characters can be
    // typed or pasted and is then refused with a message by actOKExecute, not cut to 60 unnoticed.
    edtPrjName->setMaxLength(200);
    edtBZDW = edit("edtBZDW");
    edtJSCorp = edit("edtJSCorp");
    edtBZR = edit("edtBZR");
    edtBZRID = edit("edtBZRID");
    edtSHR = edit("edtSHR");
    edtSHRID = edit("edtSHRID");
    cbb1 = new QComboBox(this);
    cbb1->setObjectName(QStringLiteral("cbb1"));
    // The chosen text itself is stored as "BzType", so changing a caption here changes what new
    // projects contain.
    cbb1->addItems({QStringLiteral("预算"), QStringLiteral("结算"), QStringLiteral("概算"), QStringLiteral("标底")});
    cbb1->setCurrentIndex(0);
    // Kept apart because the field displays only a date; CopyFieldsToProject joins the two again.
    FCompileTime = QTime::currentTime();
    dtpdate = new QDateTimeEdit(QDateTime(QDate::currentDate(), FCompileTime), this);
    dtpdate->setObjectName(QStringLiteral("dtpdate"));
    dtpdate->setCalendarPopup(true);
    dtpdate->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    cmbQDDE = new QComboBox(this);
    cmbQDDE->setObjectName(QStringLiteral("cmbQDDE"));
    rBtnQD = new QRadioButton(QStringLiteral("清单计价"), this);
    rBtnQD->setObjectName(QStringLiteral("rBtnQD"));
    // Both radio buttons end up under the same parent, where Qt makes them exclusive. One is
    // checked from the start, so testing rBtnQD alone is enough later.
    rBtnQD->setChecked(true);
    rBtnDE = new QRadioButton(QStringLiteral("定额计价"), this);
    rBtnDE->setObjectName(QStringLiteral("rBtnDE"));

    auto *survey = new QGroupBox(QStringLiteral("工程信息"), this);
    auto *form = new QGridLayout(survey);
    // Column counts pairs of label and field: 0 uses grid columns 0 and 1, 1 uses columns 2 and 3.
    // The buddy makes the label's "&" shortcut reach the field.
    const auto row = [form, this](int Row, int Column, const QString &Label, QWidget *Field) {
        auto *label = new QLabel(Label, this);
        label->setBuddy(Field);
        form->addWidget(label, Row, Column * 2);
        form->addWidget(Field, Row, Column * 2 + 1);
    };
    row(0, 0, QStringLiteral("工程名称(&N)"), edtPrjName);
    // Adding the field again replaces the one-column place row() gave it with one across columns 1
    // to 3.
    form->addWidget(edtPrjName, 0, 1, 1, 3);
    row(1, 0, QStringLiteral("编制单位"), edtBZDW);
    row(1, 1, QStringLiteral("建设单位"), edtJSCorp);
    row(2, 0, QStringLiteral("编制类别"), cbb1);
    row(2, 1, QStringLiteral("编制时间"), dtpdate);
    row(3, 0, QStringLiteral("编制人"), edtBZR);
    row(3, 1, QStringLiteral("证号"), edtBZRID);
    row(4, 0, QStringLiteral("审核人"), edtSHR);
    row(4, 1, QStringLiteral("证号"), edtSHRID);
    row(5, 0, QStringLiteral("清单定额库(&L)"), cmbQDDE);
    auto *pricing = new QHBoxLayout;
    pricing->addWidget(rBtnQD);
    pricing->addWidget(rBtnDE);
    pricing->addStretch(1);
    form->addLayout(pricing, 5, 2, 1, 2);
    form->setColumnStretch(1, 1);
    form->setColumnStretch(3, 1);

    auto *sectionsBox = new QGroupBox(QStringLiteral("默认分部"), this);
    cvgSection = new TCorvexGrid(sectionsBox);
    cvgSection->setObjectName(QStringLiteral("cvgSection"));
    cvgSection->SetFixedCols(0);
    // Switches editing on for the grid as a whole; OnGetCellCanEdit below narrows it to the name
    // column.
    cvgSection->SetOptions(cvgSection->Options() + goEditing);
    // The name column has to stay last: actAddSectionExecute selects it as ColCount() - 1.
    const struct
    {
        const char16_t *Field;
        const char16_t *Caption;
        int Width;
        CorvexGridTypes::TAlignment Alignment;
    } columns[] = {{kIndexField, u"序号", 44, CorvexGridTypes::taCenter}, {kNameField, u"名称", 144, CorvexGridTypes::taLeftJustify}};
    for (const auto &spec : columns) {
        TCorvexColumn *column = cvgSection->Columns()->Add();
        column->SetFieldName(S(spec.Field));
        column->Title()->SetCaption(S(spec.Caption));
        column->SetWidth(spec.Width);
        column->SetAlignment(spec.Alignment);
    }
    TCorvexProvFields *fields = FProvider->Fields();
    fields->AddField(S(kIndexField), cdpInteger, QString());
    fields->AddField(S(kNameField), cdpString, S(kNameField));
    // The number is not stored in a section but made from the row, 0 giving "1", so the numbering
    // closes up by itself after a deletion. Other fields are left as the provider supplies them.
    FProvider->OnGetProviderText = [](QObject *, int ARow, const QString &FieldName, QString &Value, int &HRValue) {
        if (FieldName == S(kIndexField)) {
            Value = QString::number(ARow + 1);
            HRValue = 0;
        }
    };
    // ARow is a grid row that includes the fixed rows; actDeleteSectionExecute converts it to a
    // data row before use.
    cvgSection->OnSelectCell = [this](QObject *, int, int ARow, bool &) { FCurrentRow = ARow; };
    cvgSection->OnGetCellCanEdit = [](QObject *, int, int, const QString &FieldName, bool &NewCanEdit) {
        NewCanEdit = FieldName == S(kNameField);
    };
    btnAddSection = new QPushButton(QStringLiteral("增加分部(&A)"), sectionsBox);
    btnAddSection->setObjectName(QStringLiteral("btnAddSection"));
    // An auto-default button would take over Enter when focused; with this off, btnOK stays the
    // dialog's default button.
    btnAddSection->setAutoDefault(false);
    btnDeleteSection = new QPushButton(QStringLiteral("删除分部(&D)"), sectionsBox);
    btnDeleteSection->setObjectName(QStringLiteral("btnDeleteSection"));
    btnDeleteSection->setAutoDefault(false);
    auto *sectionButtons = new QVBoxLayout;
    sectionButtons->addWidget(btnAddSection);
    sectionButtons->addWidget(btnDeleteSection);
    sectionButtons->addStretch(1);
    auto *sectionsLayout = new QHBoxLayout(sectionsBox);
    sectionsLayout->addWidget(cvgSection, 1);
    sectionsLayout->addLayout(sectionButtons);

    btnOK = new QPushButton(QStringLiteral("确定"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("取消"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnCancel->setAutoDefault(false);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(survey);
    layout->addWidget(sectionsBox, 1);
    layout->addLayout(buttons);
    resize(560, 460);

    // Tab walks the fields as they stand: row by row, left to right, then the sections, their
    // buttons and the dialog's buttons.
    QWidget *order[] = {edtPrjName, edtBZDW,   edtJSCorp, cbb1,          dtpdate,          edtBZR,
                        edtBZRID,   edtSHR,    edtSHRID,  cmbQDDE,       rBtnQD,           rBtnDE,
                        cvgSection, btnAddSection, btnDeleteSection, btnOK, btnCancel};
    // Each call links one neighbour to the next, so the loop starts at 1 and the 17 widgets take
    // 16 calls. All of them must exist by now.
    for (size_t i = 1; i < std::size(order); ++i)
        setTabOrder(order[i - 1], order[i]);

    connect(btnAddSection, &QPushButton::clicked, this, &TfrmNewGC::actAddSectionExecute);
    connect(btnDeleteSection, &QPushButton::clicked, this, &TfrmNewGC::actDeleteSectionExecute);
    connect(btnOK, &QPushButton::clicked, this, &TfrmNewGC::actOKExecute);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(cmbQDDE, &QComboBox::currentTextChanged, cmbQDDE, &QComboBox::setToolTip);
}

void TfrmNewGC::FillLibraryList()
{
    // An edition is named by its year: a folder whose name does not start with two digits
    // would give the project a year that no library answers, so it is not offered.
    QStringList names;
    for (const QString &name : ListLibraryFolders(ProgramFolder + LibraryFolder.toString()))
        if (!LibraryYearOfEdition(name).isEmpty())
            names << name;
    // Only names the option lacks are added, so opening the dialog again makes no duplicates. The
    // combo box is filled from the folders found, not from the option, which may hold further
    // items.
    if (TOption *option = LibraryOption())
        for (const QString &name : names)
            if (option->IndexOfCode(name) < 0)
                option->AddItem(name, name);
    cmbQDDE->clear();
    cmbQDDE->addItems(names);
    QString preferred;
    GetSysDefSetting(QStringLiteral("DefQDDE"), preferred);
    // Matches the whole text with case; a setting that names no listed library gives -1.
    const int index = cmbQDDE->findText(preferred, Qt::MatchFixedString | Qt::MatchCaseSensitive);
    // Falls back to the first library. With no library at all the index is -1, the current text is
    // empty and so is the year stored in the project.
    cmbQDDE->setCurrentIndex(index >= 0 ? index : (names.isEmpty() ? -1 : 0));
    cmbQDDE->setToolTip(PlainToolTip(cmbQDDE->currentText()));
}

QString TfrmNewGC::LibraryName() const
{
    return cmbQDDE->currentText();
}

// Binding is done once, at the first showing; later showings keep the typed name and only refresh
// the grid.
void TfrmNewGC::showEvent(QShowEvent *Event)
{
    if (!FBound) {
        FBound = true;
        // Provider and view learn of each other and the view gets its list before the grid is
        // attached, so the grid finds a complete chain.
        FProvider->SetDataView(FDataView.get());
        FDataView->SetProvider(FProvider.get());
        FDataView->SetDataObject(SectionsOf(FProject.get()));
        cvgSection->SetDataProvider(FProvider.get());
        FProvider->SetComponentView(cvgSection);
        edtPrjName->setText(FProject->GetPrjSurvey()->GetPrjName());
        // With the proposed name selected, typing replaces it.
        edtPrjName->selectAll();
        edtPrjName->setFocus();
    }
    RefreshGrid();
    QDialog::showEvent(Event);
}

void TfrmNewGC::RefreshGrid()
{
    // Before the first showing the provider has no view and the grid no provider, so there is
    // nothing to refresh.
    if (!FBound)
        return;
    FProvider->RefreshView();
    FProvider->DataBind();
}

void TfrmNewGC::FocusGrid()
{
    cvgSection->setFocus();
}

void TfrmNewGC::actAddSectionExecute()
{
    TQsSubSectionList *sections = SectionsOf(FProject.get());
    if (!sections)
        return;
    // Closes an open editor before the rows change, so a name being typed is written to the
    // section it belongs to.
    cvgSection->SetEditorMode(false);
    AppendSection(sections, QStringLiteral("未命名分部"));
    // Must come before the row is selected, since the grid has to know the new row first.
    RefreshGrid();
    // The new section's name is what the user types next: its cell becomes the current one.
    const int row = cvgSection->FixedRows() + sections->Count() - 1;
    if (row < cvgSection->RowCount()) {
        cvgSection->SetCol(cvgSection->ColCount() - 1);
        cvgSection->SetRow(row);
        // Set here as well, so that a delete right after this acts on the new section without
        // relying on SetRow to raise OnSelectCell.
        FCurrentRow = row;
    }
    FocusGrid();
}

void TfrmNewGC::actDeleteSectionExecute()
{
    TQsSubSectionList *sections = SectionsOf(FProject.get());
    if (!sections || !FBound)
        return;
    cvgSection->SetEditorMode(false);
    // The row may be a fixed one or lie outside the data; the range check and the cast then leave
    // section null and nothing is deleted.
    const int dataRow = cvgSection->RowToDataRow(FCurrentRow);
    auto *section = dataRow >= 0 && dataRow < FProvider->GetRowCount()
                        ? dynamic_cast<TQsSubSection *>(FProvider->GetRowDataObj(dataRow))
                        : nullptr;
    if (!section)
        return;
    // Keeps the rule that a project has at least one section; actOKExecute does not check the
    // count itself.
    if (sections->Count() <= 1) {
        ShowInformation(QStringLiteral("不能删除，工程至少要有一个分部！"));
        return;
    }
    // The grid lets the row go before the section is freed.
    const int index = sections->IndexOf(section);
    FDataView->SetDataObject(nullptr);
    FProvider->RefreshView();
    if (index >= 0)
        sections->Delete(index);
    // Attaches the list again after the detour through null, so the view reads it without the
    // deleted section.
    FDataView->SetDataObject(sections);
    // Needed when the last row was deleted: with one fixed row and three sections, row 3 becomes
    // min(3, 1 + 2 - 1) = 2. Otherwise the row number stays and now means the section that
    // followed.
    FCurrentRow = qMin(FCurrentRow, cvgSection->FixedRows() + sections->Count() - 1);
    RefreshGrid();
    FocusGrid();
}

// The checks run in order and the first failure shows its message, moves the focus to the field
// concerned and keeps the dialog open. None of the survey fields has been copied at that point.
void TfrmNewGC::actOKExecute()
{
    // A name typed into the grid is written when the editor closes.
    cvgSection->SetEditorMode(false);
    // Used as typed: blanks around the name count towards its length and are stored with it.
    const QString name = edtPrjName->text();
    const auto refuse = [](QWidget *Field, const QString &Text) {
        ShowInformation(Text);
        Field->setFocus();
    };
    // A name of blanks would name a file of blanks: it counts as empty.
    if (name.trimmed().isEmpty())
        return refuse(edtPrjName, QStringLiteral("工程名称不能为空！"));
    if (name.size() > kMaxNameLength)
        return refuse(edtPrjName, QStringLiteral("工程名称太长！请输入60个字符以内的名称！"));
    if (!IsValidFileName(name))
        return refuse(edtPrjName, QStringLiteral("工程名称不能含有非法字符，请重新输入！"));
    // When no main services are available, the test for an open project of the same name is
    // skipped.
    if (IQsMainServices *services = MainServices()) {
        if (services->IsFileOpen(name) || services->IsProjectNameOpen(name))
            return refuse(edtPrjName, QStringLiteral("该工程名称已经打开，请重新命名！"));
    }
    if (TQsSubSectionList *sections = SectionsOf(FProject.get()))
        for (int i = 0; i < sections->Count(); ++i)
            if (sections->Section(i) && sections->Section(i)->GetName().trimmed().isEmpty())
                return refuse(cvgSection, QStringLiteral("默认分部的名称不能为空，请输入分部名称！"));
    // Copied before accept, so the project is complete by the time the caller sees the dialog
    // accepted.
    CopyFieldsToProject();
    accept();
}

void TfrmNewGC::CopyFieldsToProject()
{
    TQsPrjSurvey *survey = FProject->GetPrjSurvey();
    const QString name = edtPrjName->text();
    // The survey and the project each hold the name; both are set, as in the constructor, so they
    // stay equal.
    survey->SetPrjName(name);
    FProject->SetName(name);
    // Pairs each survey property with its text. The library goes in as a year only: an edition
    // starting with "13" is stored as "2013".
    const std::pair<const char *, QString> fields[] = {
        {"BzCorp", edtBZDW->text()}, {"JsCorp", edtJSCorp->text()}, {"BzType", cbb1->currentText()},
        {"BzMan", edtBZR->text()},   {"BzNo", edtBZRID->text()},    {"SHMan", edtSHR->text()},
        {"SHNo", edtSHRID->text()},  {"QDDEYear", LibraryYearOfEdition(cmbQDDE->currentText())},
    };
    for (const auto &[field, value] : fields)
        survey->SetPropValue(QString::fromLatin1(field), value);
    // The field shows the day; the time of day is the one the dialog was opened at.
    survey->SetBzDate(QDateTime(dtpdate->date(), FCompileTime));
    // One of two fixed texts, chosen by rBtnQD alone; the stored value is not the button's
    // caption.
    FProject->SetPropValue(QStringLiteral("CostPattern"), rBtnQD->isChecked() ? QStringLiteral("清单") : QStringLiteral("定额"));
}
