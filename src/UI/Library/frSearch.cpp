#include "frSearch.h"

#include "gloQsErrMsg.h"
#include "unBaseDB.h"
#include "unLibraryDataSet.h"
#include "unMessageService.h"
#include "unUniDACDB.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStyle>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// Every library table tells its rows apart by specialty in this column.
const char kSpecColumn[] = "\"Spec\"";
const int kCodeRole = Qt::UserRole + 1;

QString Quoted(const QString &name)
{
    return QuoteDBIdentifier(name);
}

QString ContainsPredicate(const QString &column)
{
    return column + QStringLiteral(" LIKE ? ESCAPE '\\'");
}

QVariant ContainsPattern(const QString &text)
{
    return QString(QLatin1Char('%') + EscapeLikePattern(text) + QLatin1Char('%'));
}

QGroupBox *MatchGroup(const QStringList &captions, int checked, QButtonGroup *&buttons, QWidget *parent)
{
    auto *group = new QGroupBox(QStringLiteral("匹配条件"), parent);
    auto *layout = new QVBoxLayout(group);
    layout->setContentsMargins(6, 4, 6, 4);
    layout->setSpacing(2);
    buttons = new QButtonGroup(group);
    for (int i = 0; i < captions.size(); ++i) {
        auto *button = new QRadioButton(captions.at(i), group);
        buttons->addButton(button, i);
        layout->addWidget(button);
        button->setChecked(i == checked);
    }
    return group;
}

} // namespace

TSearchFieldKind SearchFieldKindOf(QMetaType::Type FieldType)
{
    switch (FieldType) {
    case QMetaType::QString:
    case QMetaType::QByteArray:
    case QMetaType::QChar:
        return TSearchFieldKind::Text;
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Float:
    case QMetaType::Double:
        return TSearchFieldKind::Number;
    case QMetaType::Bool:
        return TSearchFieldKind::Boolean;
    default:
        return TSearchFieldKind::Other;
    }
}

TSearchCondition TSearchCondition::And(const TSearchCondition &Other) const
{
    if (IsEmpty())
        return Other;
    if (Other.IsEmpty())
        return *this;
    return {QLatin1Char('(') + Sql + QStringLiteral(") AND (") + Other.Sql + QLatin1Char(')'), Params + Other.Params};
}

TSearchCondition TextCondition(const QString &Column, TTextMatch Match, const QString &Text)
{
    switch (Match) {
    case TTextMatch::Exact:
        return {Column + QStringLiteral(" = ?"), {Text}};
    case TTextMatch::StartsWith:
        return {Column + QStringLiteral(" STARTING WITH ?"), {Text}};
    case TTextMatch::Contains:
        break;
    }
    // Several words, each somewhere in the column.
    TSearchCondition condition;
    QStringList predicates;
    for (const QString &word : Text.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        predicates << ContainsPredicate(Column);
        condition.Params << ContainsPattern(word);
    }
    condition.Sql = predicates.join(QStringLiteral(" AND "));
    return condition;
}

TSearchCondition NumberCondition(const QString &Column, TNumberMatch Match, const QString &Text)
{
    bool ok = false;
    const double value = QLocale::c().toDouble(Text.trimmed(), &ok);
    if (!ok)
        return {};
    static const char *const operators[] = {" = ", " <> ", " > ", " >= ", " < ", " <= "};
    // The marker is typed as a double: bound to an integer column it would be cut to a
    // whole number first.
    return {Column + QLatin1String(operators[int(Match)]) + QStringLiteral("CAST(? AS DOUBLE PRECISION)"), {value}};
}

TSearchCondition BooleanCondition(const QString &Column, bool Value)
{
    return {Column + QStringLiteral(" = ?"), {Value}};
}

// ---------------------------------------------------------------------------- TframSearch

TframSearch::TframSearch(QWidget *parent) : QWidget(parent), FSearch(new TLibraryDataSet(this))
{
    setObjectName(QStringLiteral("framSearch"));
    BuildPages();
}

TframSearch::~TframSearch()
{
    ClearTree();
}

void TframSearch::BuildPages()
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    pgcQuota = new QTabWidget(this);
    pgcQuota->setObjectName(QStringLiteral("pgcQuota"));
    layout->addWidget(pgcQuota);

    tbsType = new QWidget;
    auto *typeLayout = new QVBoxLayout(tbsType);
    typeLayout->setContentsMargins(2, 2, 2, 2);
    ptvSearch = new QTreeWidget(tbsType);
    ptvSearch->setObjectName(QStringLiteral("ptvSearch"));
    ptvSearch->setHeaderHidden(true);
    ptvSearch->setColumnCount(1);
    ptvSearch->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ptvSearch->setUniformRowHeights(true);
    typeLayout->addWidget(ptvSearch);
    pgcQuota->addTab(tbsType, QStringLiteral("目录"));

    tbsIndex = new QWidget;
    auto *indexLayout = new QVBoxLayout(tbsIndex);
    indexLayout->setContentsMargins(4, 4, 4, 4);
    auto *indexLabel = new QLabel(QStringLiteral("拼音索引:"), tbsIndex);
    edtIdx = new QLineEdit(tbsIndex);
    edtIdx->setObjectName(QStringLiteral("edtIdx"));
    indexLabel->setBuddy(edtIdx);
    auto *resultLabel = new QLabel(QStringLiteral("搜索结果:"), tbsIndex);
    lbIdx = new QListWidget(tbsIndex);
    lbIdx->setObjectName(QStringLiteral("lbIdx"));
    lbIdx->setUniformItemSizes(true);
    resultLabel->setBuddy(lbIdx);
    indexLayout->addWidget(indexLabel);
    indexLayout->addWidget(edtIdx);
    indexLayout->addWidget(resultLabel);
    indexLayout->addWidget(lbIdx, 1);
    pgcQuota->addTab(tbsIndex, QStringLiteral("索引"));

    tbsSearch = new QWidget;
    auto *searchLayout = new QGridLayout(tbsSearch);
    searchLayout->setContentsMargins(4, 4, 4, 4);
    searchLayout->setVerticalSpacing(4);
    auto *fieldLabel = new QLabel(QStringLiteral("查找范围:"), tbsSearch);
    cmbField = new QComboBox(tbsSearch);
    cmbField->setObjectName(QStringLiteral("cmbField"));
    fieldLabel->setBuddy(cmbField);
    lblFilter = new QLabel(QStringLiteral("查找内容:"), tbsSearch);
    edtFilter = new QLineEdit(tbsSearch);
    edtFilter->setObjectName(QStringLiteral("edtFilter"));
    edtFilter->setToolTip(QStringLiteral("任意部分匹配时支持多关键字查找，请用空格隔开"));
    edtFilter->setPlaceholderText(QStringLiteral("多个关键字请用空格隔开"));
    lblFilter->setBuddy(edtFilter);
    grpStr = MatchGroup({QStringLiteral("完全匹配"), QStringLiteral("开头匹配"), QStringLiteral("任意部分匹配")}, 2,
                        FStrButtons, tbsSearch);
    grpInt = MatchGroup({QStringLiteral("等于"), QStringLiteral("不等于"), QStringLiteral("大于"),
                         QStringLiteral("大于等于"), QStringLiteral("小于"), QStringLiteral("小于等于")},
                        0, FIntButtons, tbsSearch);
    grpBool = MatchGroup({QStringLiteral("是 (True)"), QStringLiteral("否 (False)")}, 0, FBoolButtons, tbsSearch);
    grpStr->setObjectName(QStringLiteral("grpStr"));
    grpInt->setObjectName(QStringLiteral("grpInt"));
    grpBool->setObjectName(QStringLiteral("grpBool"));
    grpInt->hide();
    grpBool->hide();
    chkSub = new QCheckBox(QStringLiteral("在上一次结果中搜索"), tbsSearch);
    chkSub->setObjectName(QStringLiteral("chkSub"));
    chkSub->setEnabled(false);
    btnSearch = new QPushButton(QStringLiteral("搜索(&S)"), tbsSearch);
    btnSearch->setObjectName(QStringLiteral("btnSearch"));
    lblResult = new QLabel(tbsSearch);
    lblResult->setObjectName(QStringLiteral("lblResult"));
    lblResult->setWordWrap(true);

    searchLayout->addWidget(fieldLabel, 0, 0);
    searchLayout->addWidget(cmbField, 1, 0);
    searchLayout->addWidget(lblFilter, 2, 0);
    searchLayout->addWidget(edtFilter, 3, 0);
    // The three groups share one place; only the one of the chosen field shows.
    searchLayout->addWidget(grpStr, 4, 0);
    searchLayout->addWidget(grpInt, 4, 0);
    searchLayout->addWidget(grpBool, 4, 0);
    searchLayout->addWidget(chkSub, 5, 0);
    searchLayout->addWidget(btnSearch, 6, 0, Qt::AlignRight);
    searchLayout->addWidget(lblResult, 7, 0);
    searchLayout->setRowStretch(8, 1);
    pgcQuota->addTab(tbsSearch, QStringLiteral("搜索"));

    connect(ptvSearch, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem *current, QTreeWidgetItem *) { ptvSearchChange(current); });
    // Opening a node selects it, which loads its items.
    connect(ptvSearch, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem *node) {
        if (!FExpanding)
            ptvSearch->setCurrentItem(node);
    });
    connect(edtIdx, &QLineEdit::textChanged, this, [this] { edtIdxChange(); });
    connect(lbIdx, &QListWidget::currentItemChanged, this,
            [this](QListWidgetItem *current, QListWidgetItem *) { lbIdxClick(current); });
    connect(lbIdx, &QListWidget::itemClicked, this, &TframSearch::lbIdxClick);
    connect(cmbField, &QComboBox::currentIndexChanged, this, &TframSearch::cmbFieldChange);
    connect(btnSearch, &QPushButton::clicked, this, &TframSearch::btnSearchClick);
    connect(pgcQuota, &QTabWidget::currentChanged, this, [this](int page) {
        if (FLastPage == pgcQuota->indexOf(tbsIndex) && page != FLastPage)
            IndexPageLeft();
        FLastPage = page;
    });
    edtIdx->installEventFilter(this);
    edtFilter->installEventFilter(this);
}

void TframSearch::SetConnection(TUniDACDB *Database)
{
    FSearch->SetDatabase(Database);
}

TUniDACDB *TframSearch::Connection() const
{
    return FSearch->Database();
}

void TframSearch::ClearTree()
{
    const QSignalBlocker blocker(ptvSearch);
    ptvSearch->clear();
    FCodeIndex.clear();
    FCodePositions.clear();
}

void TframSearch::LoadCatalogue(const QString &Table, const QString &CodeColumn, const QString &Specialty,
                                const QString &NameColumn)
{
    FTypeTable = Table;
    FTypeCodeColumn = CodeColumn;
    FSpecialty = Specialty;
    FTypeNameColumn = NameColumn;
    ptvSearch->setUpdatesEnabled(false);
    ClearTree();
    const QString sql = QStringLiteral("SELECT * FROM ") + Quoted(Table) + QStringLiteral(" WHERE ")
                        + QLatin1String(kSpecColumn) + QStringLiteral(" = ? ORDER BY ") + Quoted(CodeColumn);
    QSqlQuery reader;
    QString error;
    if (!RunLibraryQuery(Connection(), sql, {Specialty}, reader, &error)) {
        ptvSearch->setUpdatesEnabled(true);
        ReportLibraryQueryFailure(sql, error);
        return;
    }
    const QSqlRecord record = reader.record();
    int codeField = -1;
    int nameField = -1;
    for (int i = 0; i < record.count(); ++i) {
        if (record.fieldName(i).compare(CodeColumn, Qt::CaseInsensitive) == 0)
            codeField = i;
        if (record.fieldName(i).compare(NameColumn, Qt::CaseInsensitive) == 0)
            nameField = i;
    }
    QIcon icon;
    icon.addPixmap(style()->standardPixmap(QStyle::SP_DirClosedIcon), QIcon::Normal);
    icon.addPixmap(style()->standardPixmap(QStyle::SP_DirOpenIcon), QIcon::Selected);
    const QSignalBlocker blocker(ptvSearch);
    while (codeField >= 0 && nameField >= 0 && reader.next()) {
        const QString name = reader.value(nameField).toString();
        if (name.trimmed().isEmpty())
            continue;
        const QString code = reader.value(codeField).toString().trimmed();
        // A chapter has a code of two characters; every other node hangs under the code
        // without its last two. A node whose parent the catalogue lacks stands at the top.
        QTreeWidgetItem *parentNode = nullptr;
        if (code.size() > 2) {
            const int parent = IndexOfCode(code.left(code.size() - 2));
            if (parent >= 0)
                parentNode = FCodeIndex[parent].Node;
        }
        auto *node = parentNode ? new QTreeWidgetItem(parentNode) : new QTreeWidgetItem(ptvSearch);
        node->setText(0, name);
        node->setData(0, kCodeRole, code);
        node->setIcon(0, icon);
        FCodePositions.insert(code, int(FCodeIndex.size()));
        FCodeIndex.push_back({code, node});
    }
    reader.finish();
    ptvSearch->setUpdatesEnabled(true);
}

void TframSearch::ShowNode(QTreeWidgetItem *Node)
{
    if (!Node)
        return;
    ptvSearch->setFocus();
    // Nodes opened here are not chosen by the user: only Node is selected.
    FExpanding = true;
    if (QTreeWidgetItem *parent = Node->parent()) {
        for (QTreeWidgetItem *above = parent; above; above = above->parent())
            above->setExpanded(true);
        const std::function<void(QTreeWidgetItem *)> expandBelow = [&](QTreeWidgetItem *item) {
            for (int i = 0; i < item->childCount(); ++i) {
                item->child(i)->setExpanded(true);
                expandBelow(item->child(i));
            }
        };
        expandBelow(parent);
    }
    if (ptvSearch->currentItem() == Node)
        ptvSearchChange(Node);
    else
        ptvSearch->setCurrentItem(Node);
    FExpanding = false;
}

QString TframSearch::CodeAt(int Index) const
{
    return Index >= 0 && Index < CodeCount() ? FCodeIndex[Index].Code : QString();
}

QTreeWidgetItem *TframSearch::NodeAt(int Index) const
{
    return Index >= 0 && Index < CodeCount() ? FCodeIndex[Index].Node : nullptr;
}

int TframSearch::IndexOfCode(const QString &Code) const
{
    return FCodePositions.value(Code, -1);
}

int TframSearch::CodeInsertionPoint(const QString &Code) const
{
    // The index stands in the catalogue statement's order, by the code column; Firebird
    // orders UTF8 text without a collation by code points, which is QString's ordinal
    // comparison, so the index is searched with that and no other ordering.
    const auto at = std::lower_bound(FCodeIndex.begin(), FCodeIndex.end(), Code,
                                     [](const TCodeEntry &entry, const QString &code) {
                                         return QString::compare(entry.Code, code, Qt::CaseSensitive) < 0;
                                     });
    return int(at - FCodeIndex.begin());
}

bool TframSearch::OpenSearch(const QString &Table, const QString &CodeColumn, const QString &Statement,
                             const QVariantList &Params, const QString &NameColumn, const QString &SpellColumn,
                             const QString &OrderColumn)
{
    FItemTable = Table;
    FItemCodeColumn = CodeColumn;
    FItemNameColumn = NameColumn;
    FItemSpellColumn = SpellColumn;
    FItemOrderColumn = OrderColumn;
    FSearch->Close();
    FSearch->DisableControls();
    QString error;
    const bool opened = FSearch->Open(Statement, Params, &error);
    FSearch->EnableControls();
    if (!opened)
        ReportLibraryQueryFailure(Statement, error);
    return opened;
}

void TframSearch::AddSearchField(const QString &ColumnName, const QString &Caption, QMetaType::Type FieldType)
{
    FFields.push_back({ColumnName, Caption, FieldType});
    cmbField->addItem(Caption);
}

void TframSearch::ClearSearchFields()
{
    const QSignalBlocker blocker(cmbField);
    cmbField->clear();
    FFields.clear();
}

void TframSearch::ClearSearch()
{
    ClearTree();
    {
        const QSignalBlocker blocker(edtIdx);
        edtIdx->clear();
    }
    lbIdx->clear();
    edtFilter->clear();
    ClearSearchFields();
    chkSub->setChecked(false);
    chkSub->setEnabled(false);
    FTypeTable.clear();
    FTypeCodeColumn.clear();
    FTypeNameColumn.clear();
    FSpecialty.clear();
    FItemTable.clear();
    FItemCodeColumn.clear();
    FItemOrderColumn.clear();
    FItemSpellColumn.clear();
    FItemNameColumn.clear();
    FLastCondition = {};
    FSearch->Close();
}

QString TframSearch::ItemStatement(const TSearchCondition &Condition, const QString &OrderColumn) const
{
    QString sql = QStringLiteral("SELECT * FROM ") + Quoted(FItemTable) + QStringLiteral(" WHERE ");
    if (!Condition.IsEmpty())
        sql += QLatin1Char('(') + Condition.Sql + QStringLiteral(") AND ");
    sql += QLatin1String(kSpecColumn) + QStringLiteral(" = ?");
    if (!OrderColumn.isEmpty())
        sql += QStringLiteral(" ORDER BY ") + Quoted(OrderColumn);
    return sql;
}

bool TframSearch::OpenItems(const TSearchCondition &Condition, const QString &OrderColumn, QString *Error)
{
    return FSearch->Open(ItemStatement(Condition, OrderColumn), Condition.Params + QVariantList{FSpecialty}, Error);
}

void TframSearch::ptvSearchChange(QTreeWidgetItem *Node)
{
    const QString code = Node ? Node->data(0, kCodeRole).toString() : QString();
    FChapterCode = code.left(2);
    if (code.isEmpty() || FItemTable.isEmpty())
        return;
    const TSearchCondition condition{Quoted(FItemCodeColumn) + QStringLiteral(" STARTING WITH ?"), {code}};
    QString error;
    FSearch->DisableControls();
    const bool opened = OpenItems(condition, FItemOrderColumn, &error);
    FSearch->EnableControls();
    if (!opened)
        ReportLibraryQueryFailure(ItemStatement(condition, FItemOrderColumn), error);
}

void TframSearch::edtIdxChange()
{
    // Clearing the edit on leaving its page reads nothing.
    if (!edtIdx->isVisible() || FItemTable.isEmpty())
        return;
    FSearch->DisableControls();
    lbIdx->clear();
    const TSearchCondition condition{ContainsPredicate(Quoted(FItemSpellColumn)), {ContainsPattern(edtIdx->text())}};
    QString error;
    if (OpenItems(condition, QString(), &error)) {
        FSearch->FetchAll();
        QStringList names;
        names.reserve(FSearch->FetchedCount());
        for (int row = 0; row < FSearch->FetchedCount(); ++row)
            names << FSearch->FieldValue(row, FItemNameColumn).toString();
        const QSignalBlocker blocker(lbIdx);
        lbIdx->addItems(names);
    } else {
        FSearch->EnableControls();
        RaiseErr(QStringLiteral("ErrQuery"),
                 QStringLiteral("在数据表") + FItemTable + QStringLiteral("中找不到") + FItemSpellColumn + QStringLiteral("字段。"));
        return;
    }
    FSearch->EnableControls();
}

void TframSearch::lbIdxClick(QListWidgetItem *Item)
{
    if (Item)
        FSearch->Locate(FItemNameColumn, Item->text(), Qt::CaseInsensitive);
}

void TframSearch::IndexPageLeft()
{
    const QSignalBlocker blocker(edtIdx);
    edtIdx->clear();
    lbIdx->clear();
}

const TDBFieldInfo *TframSearch::CurrentField() const
{
    const int index = cmbField->currentIndex();
    return index >= 0 && index < int(FFields.size()) ? &FFields[index] : nullptr;
}

void TframSearch::cmbFieldChange(int Index)
{
    Q_UNUSED(Index);
    grpStr->hide();
    grpInt->hide();
    grpBool->hide();
    edtFilter->show();
    lblFilter->show();
    edtFilter->clear();
    btnSearch->setEnabled(true);
    const TDBFieldInfo *field = CurrentField();
    switch (field ? field->Kind() : TSearchFieldKind::Other) {
    case TSearchFieldKind::Text:
        grpStr->show();
        break;
    case TSearchFieldKind::Number:
        grpInt->show();
        break;
    case TSearchFieldKind::Boolean:
        grpBool->show();
        edtFilter->hide();
        lblFilter->hide();
        break;
    case TSearchFieldKind::Other:
        edtFilter->hide();
        lblFilter->hide();
        btnSearch->setEnabled(false);
        break;
    }
}

void TframSearch::SetTextMatch(TTextMatch Match)
{
    FStrButtons->button(int(Match))->setChecked(true);
}

void TframSearch::SetNumberMatch(TNumberMatch Match)
{
    FIntButtons->button(int(Match))->setChecked(true);
}

void TframSearch::SetBooleanMatch(bool Value)
{
    FBoolButtons->button(Value ? 0 : 1)->setChecked(true);
}

TSearchCondition TframSearch::BuildCondition(const TDBFieldInfo &Field) const
{
    const QString column = Quoted(Field.ColumnName);
    switch (Field.Kind()) {
    case TSearchFieldKind::Text:
        return TextCondition(column, TTextMatch(FStrButtons->checkedId()), edtFilter->text());
    case TSearchFieldKind::Number:
        return NumberCondition(column, TNumberMatch(FIntButtons->checkedId()), edtFilter->text());
    case TSearchFieldKind::Boolean:
        return BooleanCondition(column, FBoolButtons->checkedId() == 0);
    case TSearchFieldKind::Other:
        break;
    }
    return {};
}

void TframSearch::btnSearchClick()
{
    const TDBFieldInfo *field = CurrentField();
    if (!field || (!edtFilter->isHidden() && edtFilter->text().isEmpty()))
        return;
    const TSearchCondition built = BuildCondition(*field);
    if (built.IsEmpty()) {
        ShowError(QStringLiteral("查找错误：请重新设定匹配条件"));
        return;
    }
    const TSearchCondition condition =
        chkSub->isEnabled() && chkSub->isChecked() ? FLastCondition.And(built) : built;

    FSearch->DisableControls();
    QString error;
    const bool opened = OpenItems(condition, QString(), &error);
    int count = 0;
    if (opened) {
        // Only a search that ran is the one the next search can narrow.
        FLastCondition = condition;
        count = FSearch->RecordCount();
        lblResult->setText(QStringLiteral("本次查询共查询到%1条记录。").arg(count));
    }
    chkSub->setEnabled(count > 0);
    FSearch->EnableControls();
    if (!opened) {
        ReportLibraryQueryFailure(ItemStatement(condition, QString()), error);
        return;
    }
    FSearch->First();
}

bool TframSearch::FilterAccepts(QChar Key) const
{
    const TDBFieldInfo *field = CurrentField();
    switch (field ? field->Kind() : TSearchFieldKind::Other) {
    case TSearchFieldKind::Text:
        return true;
    case TSearchFieldKind::Number:
        return Key.isDigit() || Key == QLatin1Char('.') || Key == QLatin1Char('\b') || Key == QLatin1Char('\r');
    case TSearchFieldKind::Boolean:
    case TSearchFieldKind::Other:
        break;
    }
    return false;
}

bool TframSearch::eventFilter(QObject *Watched, QEvent *Event)
{
    if (Event->type() != QEvent::KeyPress)
        return QWidget::eventFilter(Watched, Event);
    auto *key = static_cast<QKeyEvent *>(Event);
    if (Watched == edtIdx) {
        // The index holds the initials in capitals.
        const QString text = key->text();
        if (text.size() == 1 && text.at(0) >= QLatin1Char('a') && text.at(0) <= QLatin1Char('z')
            && !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
            edtIdx->insert(text.toUpper());
            return true;
        }
    } else if (Watched == edtFilter) {
        QChar typed;
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)
            typed = QLatin1Char('\r');
        else if (key->key() == Qt::Key_Backspace)
            typed = QLatin1Char('\b');
        else if (!key->text().isEmpty() && key->text().at(0).isPrint()
                 && !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier)))
            typed = key->text().at(0);
        if (typed.isNull())
            return QWidget::eventFilter(Watched, Event);
        if (!FilterAccepts(typed))
            return true;
        if (typed == QLatin1Char('\r')) {
            btnSearchClick();
            return true;
        }
    }
    return QWidget::eventFilter(Watched, Event);
}
