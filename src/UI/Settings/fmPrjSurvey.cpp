/*
 * Shows a project's survey as rows of an editable grid and guards some of them with a password.
 * TSurveyDataView turns survey properties into rows, the provider formats values for display and
 * checks them before they are written, and the grid's handlers choose which cells open and with
 * which button. Typing in a protected row passes through EditorChanged, which takes the typed text
 * out of the editor, asks for the password and puts the text back if it was right. Bind connects
 * view, provider and grid, so SetDocument has to run before there is anything to show.
 */
#include "fmPrjSurvey.h"

#include "CorvexGrid.h"
#include "fmPassword.h"
#include "gloQsConst.h"
#include "unCorvexDataProvider.h"
#include "unGridCellColors.h"
#include "unMessageService.h"
#include "unObjPropDataView.h"
#include "unQsDocument.h"
#include "unQsPrjSurvey.h"
#include "unQsProject.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

constexpr int kMaxNameLength = 60;
// The program's short date, as the grid's calendar writes it too.
const QString ShortDateFormat = QStringLiteral("yyyy-MM-dd");

// These names tie the grid columns, the provider's fields and the handlers together, since a
// handler recognises its column by comparing FieldName with them.
const QString IndexField = QStringLiteral("Index");
const QString CaptionField = QStringLiteral("Caption");
const QString ValueField = QStringLiteral("PropValue");

// These must match the names in SurveyRows exactly; a row whose name differs loses its special
// handling without any error.
const QString PrjNameProp = QStringLiteral("PrjName");
const QString BzTypeProp = QStringLiteral("BzType");
const QString BzDateProp = QStringLiteral("BzDate");
const QString QDDEYearProp = QStringLiteral("QDDEYear");

// The rows of the survey, in their order.
const std::pair<const char *, const char16_t *> SurveyRows[] = {
    {"PrjName", u"项目名称"}, {"JsCorp", u"建设单位"}, {"BzCorp", u"编制单位"},   {"BzMan", u"编制人"},
    {"BzNo", u"编制人证号"},  {"SHMan", u"审核人"},    {"SHNo", u"审核人证号"},   {"BzType", u"编制类型"},
    {"BzDate", u"编制时间"},  {"QDDEYear", u"清单定额库"},
};

// The survey's chosen properties, made again at every rebuild of the rows.
class TSurveyDataView : public TObjPropDataView
{
public:
    // Clears first, so rows of an earlier data object never remain: without a data object the view
    // ends up empty and returns -1.
    int Rebuild() override
    {
        Clear();
        if (!GetDataObject())
            return -1;
        for (const auto &[prop, caption] : SurveyRows)
            AddProperty(QString::fromLatin1(prop), QString::fromUtf16(caption), -1);
        return 0;
    }
};

// The survey grid tells the dialog of every change typed into its editor.
class TSurveyGrid : public TCorvexGrid
{
public:
    explicit TSurveyGrid(QWidget *Parent)
        : TCorvexGrid(Parent)
    {
        // The base may have made its editor already, before this class could make it.
        if (TCorvexInplaceEdit *edit = InplaceEditor())
            Hook(edit);
    }
    std::function<void()> OnEditorChanged;

protected:
    // A virtual call from the base constructor would reach the base version of this method, which
    // is why the constructor above hooks an existing editor itself. An editor made later is hooked
    // here.
    TCorvexInplaceEdit *CreateEditor() override
    {
        TCorvexInplaceEdit *edit = TCorvexGrid::CreateEditor();
        Hook(edit);
        return edit;
    }

private:
    void Hook(TCorvexInplaceEdit *Edit)
    {
        Edit->OnChange = [this](QObject *) {
            if (OnEditorChanged)
                OnEditorChanged();
        };
    }
};

} // namespace

TfrmPrjSurvey::TfrmPrjSurvey(QWidget *Parent)
    : QDialog(Parent),
      FProvider(std::make_unique<TCorvexDataProvider>(this)),
      FDataView(std::make_unique<TSurveyDataView>())
{
    setObjectName(QStringLiteral("frmPrjSurvey"));
    setWindowTitle(QStringLiteral("工程概况"));
    BuildGrid();
    btnExit = new QPushButton(QStringLiteral("退出"), this);
    btnExit->setObjectName(QStringLiteral("btnExit"));
    // A push button in a dialog is autoDefault unless told otherwise, so Enter pressed while
    // editing could trigger it and close the window.
    btnExit->setAutoDefault(false);
    // There is no cancelling: closing copies nothing back, because the edits pass through the
    // provider while the dialog is open.
    connect(btnExit, &QPushButton::clicked, this, &QDialog::accept);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btnExit);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(cvgPrjSurvey, 1);
    layout->addLayout(buttons);
    resize(500, 330);
}

TfrmPrjSurvey::~TfrmPrjSurvey()
{
    // The grid goes before the provider and the view it refers to.
    delete cvgPrjSurvey;
    // Deleting the grid has already removed it from the dialog's children, so the QDialog
    // destructor does not delete it a second time.
    cvgPrjSurvey = nullptr;
    FProvider.reset();
    FDataView.reset();
}

void TfrmPrjSurvey::BuildGrid()
{
    auto *grid = new TSurveyGrid(this);
    cvgPrjSurvey = grid;
    grid->setObjectName(QStringLiteral("cvgPrjSurvey"));
    grid->SetFixedCols(0);
    grid->SetOptions(grid->Options() + goEditing);
    const struct
    {
        const QString &Field;
        const char16_t *Caption;
        int Width;
    } columns[] = {{IndexField, u"序号", 50}, {CaptionField, u"名称", 137}, {ValueField, u"内容", 266}};
    for (const auto &spec : columns) {
        TCorvexColumn *column = grid->Columns()->Add();
        column->SetFieldName(spec.Field);
        column->Title()->SetCaption(QString::fromUtf16(spec.Caption));
        column->SetWidth(spec.Width);
        column->SetButtonStyle(cgbsNone);
        column->SetAlignment(spec.Field == ValueField ? taLeftJustify : taCenter);
    }
    TCorvexProvFields *fields = FProvider->Fields();
    // The row number has no source property, hence the empty name; OnGetProviderText computes it.
    fields->AddField(IndexField, cdpInteger, QString());
    fields->AddField(CaptionField, cdpString, CaptionField);
    fields->AddField(ValueField, cdpString, ValueField);

    // The provider's handlers receive zero-based data rows, while the grid's handlers below
    // receive grid rows and must go through PropertyOfRow. Mixing the two would shift the rules to
    // the wrong rows.
    const auto propOfDataRow = [this](int ARow) {
        const auto *row = ARow >= 0 && ARow < FProvider->GetRowCount()
                              ? dynamic_cast<TPropRowItem *>(FProvider->GetRowDataObj(ARow))
                              : nullptr;
        return row ? row->GetPropName() : QString();
    };
    FProvider->OnGetProviderText = [this, propOfDataRow](QObject *, int ARow, const QString &FieldName, QString &Value,
                                                   int &HRValue) {
        if (FieldName == IndexField) {
            // Data row 0 shows 1, and HRValue is set to 0 to report the text as valid although no
            // property stands behind it.
            Value = QString::number(ARow + 1);
            HRValue = 0;
            return;
        }
        if (FieldName != ValueField || HRValue != 0)
            return;
        const QString prop = propOfDataRow(ARow);
        if (prop == BzDateProp) {
            if (const TQsPrjSurvey *survey = Survey())
                Value = survey->GetBzDate().date().toString(ShortDateFormat);
        } else if (prop == QDDEYearProp) {
            // The suffix is added for display only: a stored "2013" reads "2013清单定额库".
            Value += QStringLiteral("清单定额库");
        }
    };
    FProvider->OnGetProviderEditText = [this, propOfDataRow](QObject *, int ARow, const QString &FieldName,
                                                             QString &Value, int &HRValue) {
        // The date is edited as the full date and time, so that a change keeps the time.
        if (FieldName == ValueField && HRValue == 0 && propOfDataRow(ARow) == BzDateProp)
            if (const TQsPrjSurvey *survey = Survey())
                Value = SurveyDateToText(survey->GetBzDate());
    };
    // Runs before a value is written; setting HRValue to 1 refuses it. The library row is refused
    // here as well, although its cell does not open for editing.
    FProvider->OnBeforeSetProviderEidtText = [this, propOfDataRow](QObject *, int ARow, const QString &FieldName,
                                                                   QVariant &Value, int &HRValue) {
        if (HRValue != 0 || FieldName != ValueField)
            return;
        const QString prop = propOfDataRow(ARow);
        if (prop == QDDEYearProp)
            HRValue = 1;
        else if (prop == PrjNameProp && !AcceptProjectName(Value.toString()))
            HRValue = 1;
        else if (prop == BzDateProp) {
            // The parsed date serves only as a test; the text itself is left as typed in Value.
            QDateTime date;
            if (!TryTextToSurveyDate(Value.toString().trimmed(), date))
                HRValue = 1;
        }
    };

    const auto propOfGridRow = [this](int ARow) { return PropertyOfRow(ARow); };
    grid->OnGetCellCanEdit = [propOfGridRow](QObject *, int, int ARow, const QString &FieldName, bool &NewCanEdit) {
        // This can only narrow the grid's own decision: a cell the grid has already closed stays
        // closed.
        NewCanEdit = NewCanEdit && FieldName == ValueField && propOfGridRow(ARow) != QDDEYearProp;
    };
    grid->OnGetCellButtonStyle = [propOfGridRow](QObject *, int, int ARow, const QString &FieldName,
                                                 TCorvexButtonStyle &Style) {
        if (FieldName != ValueField)
            return;
        const QString prop = propOfGridRow(ARow);
        if (prop == BzDateProp)
            Style = cgbsDateTime;
        else if (prop == BzTypeProp)
            Style = cgbsDropDown;
        else if (TQsPrjSurvey::IsPasswordField(prop))
            Style = cgbsEllipsis;
    };
    // The cell need not be checked, because only the BzType row is given the drop-down style
    // above.
    grid->OnPickListGetOption = [](QObject *, int, int, const QString &, QStringList &List, quint32 &) {
        List << QStringLiteral("结算") << QStringLiteral("预算") << QStringLiteral("概算") << QStringLiteral("标底");
    };
    // Works out FEditable again for each selected row until the password is given; after that it
    // stays true, as EditorChanged set it.
    grid->OnSelectCell = [this, propOfGridRow](QObject *, int, int ARow, bool &) {
        if (!FUnlocked) {
            const TQsPrjSurvey *survey = Survey();
            FEditable = !(survey && survey->IsProtectedField(propOfGridRow(ARow)));
        }
    };
    grid->OnEditButtonClick = [this](QObject *, int, int, const QString &, QString &, bool &) { PasswordButtonClick(); };
    grid->OnAfterChanged = [this](QObject *, int, int, const QString &, const QString &OldValue,
                                  const QString &NewValue) {
        // Leaving a cell with the same text does not mark the project as modified.
        if (OldValue != NewValue)
            MarkModified();
    };
    UseCellColors(*grid);
    grid->OnEditorChanged = [this] { EditorChanged(); };
}

// Keeps only a pointer, so the document must outlive its use here. With null, Survey() returns
// null and the view gets no data object.
void TfrmPrjSurvey::SetDocument(TQsDocument *Document)
{
    FDocument = Document;
    Bind();
}

void TfrmPrjSurvey::Bind()
{
    FProvider->SetDataView(FDataView.get());
    FDataView->SetProvider(FProvider.get());
    FDataView->SetDataObject(Survey());
    cvgPrjSurvey->SetDataProvider(FProvider.get());
    FProvider->SetComponentView(cvgPrjSurvey);
    FProvider->DataBind();
    // There are no fixed columns, so 0 is the number, 1 the caption and 2 the value; the selection
    // starts on the first value cell.
    cvgPrjSurvey->SetCol(2);
    cvgPrjSurvey->SetRow(cvgPrjSurvey->FixedRows());
}

// Looks the survey up on each call instead of keeping it, and returns null when the document, its
// project or the survey is absent.
TQsPrjSurvey *TfrmPrjSurvey::Survey() const
{
    TQsProject *project = FDocument ? FDocument->GetProject() : nullptr;
    return project ? project->GetPrjSurvey() : nullptr;
}

QString TfrmPrjSurvey::PropertyOfRow(int ARow) const
{
    const int dataRow = cvgPrjSurvey->RowToDataRow(ARow);
    // An empty name matches none of the special properties, so callers need no range check of
    // their own.
    if (dataRow < 0 || dataRow >= FProvider->GetRowCount())
        return QString();
    const auto *row = dynamic_cast<TPropRowItem *>(FProvider->GetRowDataObj(dataRow));
    return row ? row->GetPropName() : QString();
}

void TfrmPrjSurvey::MarkModified()
{
    if (FDocument)
        if (TQsProject *project = FDocument->GetProject())
            project->SetModified(true);
}

bool TfrmPrjSurvey::AcceptProjectName(const QString &Name)
{
    const auto refuse = [](const QString &Text) {
        ShowInformation(Text);
        return false;
    };
    // The project's name names its file, so it follows the new project dialog's rules.
    if (Name.trimmed().isEmpty())
        return refuse(QStringLiteral("工程名称不能为空！"));
    // Counts the name untrimmed, so outer spaces count too: 60 passes and 61 is refused.
    // QString::size() counts UTF-16 units, so a character outside the basic plane takes two.
    if (Name.size() > kMaxNameLength)
        return refuse(QStringLiteral("工程名称太长！请输入60个字符以内的名称！"));
    if (!IsValidFileName(Name))
        return refuse(QStringLiteral("工程名称不能含有非法字符，请重新输入！"));
    return true;
}

void TfrmPrjSurvey::EditorChanged()
{
    const TQsPrjSurvey *survey = Survey();
    TCorvexGrid *grid = cvgPrjSurvey;
    const int col = grid->Col();
    const int row = grid->Row();
    if (FUnlocked || FAsking || !survey || !survey->IsProtectedField(PropertyOfRow(row)))
        return;
    // The password dialog takes the focus, and a grid that loses it writes its editor's
    // text: the editor holds the stored text while the dialog asks, and gets the typed text
    // back only after the right password.
    TCorvexGridInplaceEdit *editor = grid->InplaceEditor();
    // The text and caret are saved before the editor is reset, since the first keystroke that
    // caused the question would otherwise be lost.
    const QString typed = editor ? editor->text() : QString();
    const int caret = editor ? editor->cursorPosition() : 0;
    if (editor)
        editor->setText(grid->GetCellEditText(col, row));
    // The dialog runs its own event loop; while it does, the check at the top returns at once, so
    // a change in the editor cannot open a second password dialog.
    FAsking = true;
    TfrmPassword dialog([survey](const QString &Password) { return survey->CheckEditPassword(Password); }, this);
    const bool given = dialog.exec() == QDialog::Accepted;
    FAsking = false;
    if (!given) {
        FEditable = false;
        // The editor is fetched again and given the stored text before it closes, so the refused
        // typing is not what gets written.
        if ((editor = grid->InplaceEditor()))
            editor->setText(grid->GetCellEditText(col, row));
        grid->SetEditorMode(false);
        grid->setFocus();
        return;
    }
    // Set before the typed text goes back, so that a change reported by setText does not ask
    // again.
    FUnlocked = true;
    FEditable = true;
    grid->setFocus();
    grid->SetEditorMode(true);
    editor = grid->InplaceEditor();
    // The typed text belongs to one cell; if the reopened editor stands elsewhere, it is dropped
    // rather than put into another field.
    if (editor && grid->InplaceCol() == col && grid->InplaceRow() == row) {
        editor->setText(typed);
        editor->setCursorPosition(caret);
        editor->setFocus();
    }
}

void TfrmPrjSurvey::PasswordButtonClick()
{
    TQsPrjSurvey *survey = Survey();
    // The row is checked again here because the button handler passes on no cell; the grid's
    // current row decides.
    if (!survey || !TQsPrjSurvey::IsPasswordField(PropertyOfRow(cvgPrjSurvey->Row())))
        return;
    QString password;
    // An existing password must be confirmed before it is replaced; without one there is nothing
    // to check, so only the new password is asked for.
    if (survey->HasEditPassword()) {
        TfrmPasswordEdit dialog([survey](const QString &Password) { return survey->CheckEditPassword(Password); },
                                this);
        if (dialog.exec() != QDialog::Accepted)
            return;
        password = dialog.NewPassword();
    } else {
        TfrmPasswordNew dialog(this);
        if (dialog.exec() != QDialog::Accepted)
            return;
        password = dialog.NewPassword();
    }
    // Reached only after OK, so cancelling either dialog leaves both the password and the modified
    // mark alone.
    survey->SetEditPassword(password);
    MarkModified();
    cvgPrjSurvey->Repaint();
}
