/*
 * Builds a three-page panel that finds library items by catalogue node, by index text or by a
 * condition on one field, and opens the matches in one shared data set, FSearch. A connection has
 * to be set before the catalogue is loaded or OpenSearch is called; the handlers then build
 * statements from the table and column names those calls keep. A TSearchCondition carries a
 * predicate in two forms, SQL with parameters and row tests. The index and field pages try the
 * tests on cached rows first and fall back to the statement, while the tree page goes straight to
 * the statement.
 */
#include "frSearch.h"

#include "gloQsErrMsg.h"
#include "unBaseDB.h"
#include "unLibraryDataSet.h"
#include "unMessageService.h"
#include "unProgressService.h"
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
#include <QScrollArea>
#include <QSignalBlocker>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStyle>
#include <QTabWidget>
#include <QTreeWidget>
#include <QResizeEvent>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Every library table tells its rows apart by specialty in this column.
const char kSpecColumn[] = "\"Spec\"";
// LoadCatalogue stores a node's trimmed code under this role and ptvSearchChange reads it back, so
// the visible text can be the bare name.
const int kCodeRole = Qt::UserRole + 1;

// Conditions carry column names already quoted by this function, and OpenItemsInMemory finds a
// field by quoting its name the same way and comparing. Quoting a column differently in one place
// would make that lookup miss.
QString Quoted(const QString &name)
{
    return QuoteDBIdentifier(name);
}

// The C++ literal yields a single backslash in the SQL, so the pattern bound to the marker has to
// be escaped with that same character.
QString ContainsPredicate(const QString &column)
{
    return column + QStringLiteral(" LIKE ? ESCAPE '\\'");
}

QVariant ContainsPattern(const QString &text)
{
    return QString(QLatin1Char('%') + EscapeLikePattern(text) + QLatin1Char('%'));
}

// The text of a value read from a text column; null for a null value.
const QString *TextOf(const QVariant &value)
{
    // The exact type is checked because the cast below reads the variant's storage as a QString
    // without converting it. The returned pointer looks into the variant, so it holds only while
    // that variant lives unchanged.
    if (value.isNull() || value.typeId() != QMetaType::QString)
        return nullptr;
    return static_cast<const QString *>(value.constData());
}

// Firebird compares texts with "=" as if the shorter had blanks after it.
QStringView WithoutTrailingBlanks(QStringView text)
{
    // Only blanks at the end go: "ab  " becomes "ab", while " ab" keeps its leading blank. The
    // result is a view into the caller's text, so whoever keeps it longer must copy it, as
    // TextCondition does with toString.
    qsizetype size = text.size();
    while (size > 0 && text.at(size - 1) == QLatin1Char(' '))
        --size;
    return text.first(size);
}

// LIKE '%text%' with the text escaped: the text literally, letter case counting.
TRowTest ContainsTest(const QString &column, const QString &text)
{
    // The text is captured by value because the test outlives this call inside the condition. A
    // null value fails the test, just as LIKE on a null does not select the row.
    return {column, TSearchFieldKind::Text, [text](const QVariant &value) {
                const QString *held = TextOf(value);
                return held && held->contains(text, Qt::CaseSensitive);
            }};
}

TSearchCondition ContainsCondition(const QString &column, const QString &text)
{
    return {ContainsPredicate(column), {ContainsPattern(text)}, {ContainsTest(column, text)}};
}

// The buttons are created here but not placed; ArrangeChoices puts them in the grid and can do so
// again for another width. The button group comes back through the reference and belongs to the
// box.
QGroupBox *MatchGroup(const QStringList &captions, int checked, QButtonGroup *&buttons, QWidget *parent)
{
    auto *group = new QGroupBox(QStringLiteral("匹配条件"), parent);
    auto *layout = new QGridLayout(group);
    layout->setContentsMargins(6, 2, 6, 2);
    layout->setHorizontalSpacing(6);
    layout->setVerticalSpacing(0);
    buttons = new QButtonGroup(group);
    for (int i = 0; i < captions.size(); ++i) {
        auto *button = new QRadioButton(captions.at(i), group);
        // The id is the caption's position, and BuildCondition casts the checked id to the match
        // enumeration. The captions must therefore stand in the order of that enumeration's
        // values.
        buttons->addButton(button, i);
        button->setChecked(i == checked);
    }
    return group;
}

// The choices of a match group, Columns to a row.
void ArrangeChoices(QButtonGroup *buttons, int columns)
{
    // The cast relies on MatchGroup having given the box a QGridLayout, and first() needs at least
    // one button in the group.
    auto *layout = static_cast<QGridLayout *>(buttons->buttons().first()->parentWidget()->layout());
    const QList<QAbstractButton *> choices = buttons->buttons();
    for (QAbstractButton *choice : choices)
        layout->removeWidget(choice);
    // The stretch column moves with the number of columns. Going from one column to two, column 1
    // would otherwise keep its stretch while now holding choices.
    for (int c = 0; c < layout->columnCount(); ++c)
        layout->setColumnStretch(c, 0);
    // With six choices in three columns, choice 4 lands in row 4 / 3 = 1 and column 4 % 3 = 1. The
    // empty column after the last one takes the spare width, which keeps the choices together at
    // the left.
    for (int i = 0; i < choices.size(); ++i)
        layout->addWidget(choices.at(i), i / columns, i % columns);
    layout->setColumnStretch(columns, 1);
}

} // namespace

// The kind decides which match group cmbFieldChange shows, which condition BuildCondition makes
// and whether a row test may run in memory. Types not listed, dates among them, become Other, for
// which the search button is disabled.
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

// Joins two conditions so that both must hold; an empty side leaves the other as it is. "A = ?"
// with 1 and "B = ?" with 2 give "(A = ?) AND (B = ?)" with 1, 2. The parameters must be appended
// in the same order as the SQL, since the markers are matched by position.
TSearchCondition TSearchCondition::And(const TSearchCondition &Other) const
{
    if (IsEmpty())
        return Other;
    if (Other.IsEmpty())
        return *this;
    TSearchCondition both{QLatin1Char('(') + Sql + QStringLiteral(") AND (") + Other.Sql + QLatin1Char(')'),
                          Params + Other.Params, Tests};
    // The joined tests must cover both sides. If one side had SQL but no tests, the in-memory
    // search would see a non-empty list and check just the other half.
    both.Tests.insert(both.Tests.end(), Other.Tests.begin(), Other.Tests.end());
    return both;
}

TSearchCondition TextCondition(const QString &Column, TTextMatch Match, const QString &Text)
{
    switch (Match) {
    case TTextMatch::Exact:
        // The marker gets the text as typed, while the row test compares both sides without their
        // trailing blanks, so "ab" matches a held "ab  " in memory as it does in the engine.
        return {Column + QStringLiteral(" = ?"),
                {Text},
                {{Column, TSearchFieldKind::Text, [wanted = WithoutTrailingBlanks(Text).toString()](const QVariant &value) {
                      const QString *held = TextOf(value);
                      return held && WithoutTrailingBlanks(*held) == wanted;
                  }}}};
    case TTextMatch::StartsWith:
        return {Column + QStringLiteral(" STARTING WITH ?"),
                {Text},
                {{Column, TSearchFieldKind::Text, [Text](const QVariant &value) {
                      const QString *held = TextOf(value);
                      return held && held->startsWith(Text, Qt::CaseSensitive);
                  }}}};
    case TTextMatch::Contains:
        break;
    }
    // Several words, each somewhere in the column.
    TSearchCondition condition;
    // "ab  cd" gives two LIKE predicates joined by AND, with the parameters %ab% and %cd%; the
    // words may occur in either order. A text of blanks alone yields no words and so an empty
    // condition, which btnSearchClick answers with an error message.
    for (const QString &word : Text.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const TSearchCondition one = ContainsCondition(Column, word);
        condition.Sql += (condition.Sql.isEmpty() ? QString() : QStringLiteral(" AND ")) + one.Sql;
        condition.Params += one.Params;
        condition.Tests.insert(condition.Tests.end(), one.Tests.begin(), one.Tests.end());
    }
    return condition;
}

TSearchCondition NumberCondition(const QString &Column, TNumberMatch Match, const QString &Text)
{
    bool ok = false;
    // The C locale makes the point the decimal sign whatever the user's settings are. Text that is
    // not a number gives an empty condition instead of a comparison with zero.
    const double value = QLocale::c().toDouble(Text.trimmed(), &ok);
    if (!ok)
        return {};
    // Indexed by the value of Match below, so the operators must keep the order of TNumberMatch.
    static const char *const operators[] = {" = ", " <> ", " > ", " >= ", " < ", " <= "};
    // The marker is typed as a double: bound to an integer column it would be cut to a
    // whole number first. The column is compared as a double all the same in memory.
    const auto holds = [Match, value](const QVariant &held) {
        bool number = false;
        // A null leaves number false and the row is refused, even for NotEqual, because in SQL a
        // comparison with null is not true either.
        const double have = held.isNull() ? 0 : held.toDouble(&number);
        if (!number)
            return false;
        switch (Match) {
        case TNumberMatch::Equal:
            return have == value;
        case TNumberMatch::NotEqual:
            return have != value;
        case TNumberMatch::Greater:
            return have > value;
        case TNumberMatch::GreaterOrEqual:
            return have >= value;
        case TNumberMatch::Less:
            return have < value;
        case TNumberMatch::LessOrEqual:
            return have <= value;
        }
        return false;
    };
    // With "3.5" and Greater the condition reads column > CAST(? AS DOUBLE PRECISION) with 3.5
    // bound, so an integer column accepts 4 and refuses 3.
    return {Column + QLatin1String(operators[int(Match)]) + QStringLiteral("CAST(? AS DOUBLE PRECISION)"),
            {value},
            {{Column, TSearchFieldKind::Number, holds}}};
}

TSearchCondition BooleanCondition(const QString &Column, bool Value)
{
    // A Boolean column, or a number column holding 1 and 0.
    return {Column + QStringLiteral(" = ?"),
            {Value},
            {{Column, TSearchFieldKind::Boolean, [Value](const QVariant &held) {
                  if (held.isNull())
                      return false;
                  if (held.typeId() == QMetaType::Bool)
                      return held.toBool() == Value;
                  bool number = false;
                  // A number column has to hold exactly 1 for true or 0 for false; a held 2
                  // matches neither choice, and neither does a value that does not convert to a
                  // number.
                  const double have = held.toDouble(&number);
                  return number && have == (Value ? 1.0 : 0.0);
              }}}};
}

// ---------------------------------------------------------------------------- TframSearch

TframSearch::TframSearch(QWidget *parent) : QWidget(parent), FSearch(new TLibraryDataSet(this))
{
    setObjectName(QStringLiteral("framSearch"));
    BuildPages();
}

TframSearch::~TframSearch()
{
    // The tree widget still exists here, since child widgets are deleted later by the base class.
    // Clearing it now, with signals blocked, keeps its handlers from running while the panel is
    // being taken down.
    ClearTree();
}

// Creates the widgets first and connects them last. ArrangeSearchForm needs the layout, the labels
// and the three button groups, so it is called once those are set.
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
    // Made here, so that Tab goes from the text to the button beside it.
    btnSearch = new QPushButton(QStringLiteral("搜索(&S)"), tbsSearch);
    btnSearch->setObjectName(QStringLiteral("btnSearch"));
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
    // Starts disabled because there is no earlier result to narrow; btnSearchClick enables it
    // after a search that found something.
    chkSub = new QCheckBox(QStringLiteral("在上一次结果中搜索"), tbsSearch);
    chkSub->setObjectName(QStringLiteral("chkSub"));
    chkSub->setEnabled(false);
    lblResult = new QLabel(tbsSearch);
    lblResult->setObjectName(QStringLiteral("lblResult"));
    lblResult->setWordWrap(true);

    FSearchLayout = searchLayout;
    FFieldLabel = fieldLabel;
    ArrangeSearchForm(true);
    // The search form scrolls when the panel is docked short, so that the panel's height is
    // the user's choice and not the form's.
    auto *searchScroll = new QScrollArea;
    searchScroll->setObjectName(QStringLiteral("scrSearch"));
    searchScroll->setFrameShape(QFrame::NoFrame);
    searchScroll->setWidgetResizable(true);
    searchScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    searchScroll->setWidget(tbsSearch);
    FSearchScroll = searchScroll;
    // The viewport is watched rather than the panel because its width is what the form really has,
    // after the scroll bar has taken its share.
    searchScroll->viewport()->installEventFilter(this);
    pgcQuota->addTab(searchScroll, QStringLiteral("搜索"));

    // Connected after the pages are added, so that the first page becoming current does not run
    // the handlers during construction.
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
    // Clicking the item that is already current does not change the current item, so without this
    // connection such a click would not bring the data set back to that row.
    connect(lbIdx, &QListWidget::itemClicked, this, &TframSearch::lbIdxClick);
    connect(cmbField, &QComboBox::currentIndexChanged, this, &TframSearch::cmbFieldChange);
    connect(btnSearch, &QPushButton::clicked, this, &TframSearch::btnSearchClick);
    // The previous page is remembered in FLastPage because the signal gives just the new one;
    // leaving the index page is what empties its edit and list.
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
    // The cached rows belong to the old connection and are dropped before the data set gets the
    // new one. Connection() reads the data set's own pointer, so the comparison has to come first.
    if (Database != Connection())
        DropSearchRows();
    FSearch->SetDatabase(Database);
}

// Forgets the cached items together with their key and the failure mark, so the next search in
// memory reads the table anew.
void TframSearch::DropSearchRows()
{
    FSearchRows.reset();
    FSearchRowsDatabase = nullptr;
    FSearchRowsTable.clear();
    FSearchRowsSpecialty.clear();
    FSearchRowsFailed = false;
}

// Returns the items of the current table and specialty, reading them at the first request and
// keeping them for later searches. Null means that there is no open connection or that the read
// failed, and the caller then uses a statement. The copy is not refreshed while its key stays the
// same; DropSearchRows is what discards it.
const TLibraryRows *TframSearch::SearchRows()
{
    TUniDACDB *database = Connection();
    if (!database || !database->Connected())
        return nullptr;
    // Database, table and specialty together form the key of the copy. A change in one of them
    // makes the held rows answers to another question.
    if (FSearchRowsDatabase.Get() != database || FSearchRowsTable != FItemTable || FSearchRowsSpecialty != FSpecialty) {
        DropSearchRows();
        FSearchRowsDatabase = database;
        FSearchRowsTable = FItemTable;
        FSearchRowsSpecialty = FSpecialty;
    }
    // A failed read is remembered, so typing in the index edit does not repeat a long failing read
    // at every key.
    if (!FSearchRows && !FSearchRowsFailed) {
        // Every item of the specialty, in the order a search statement gives them.
        const TProgressScope progress(QStringLiteral("正在读取库中的条目..."));
        auto rows = std::make_unique<TLibraryRows>();
        const QString sql = ItemStatement({}, QString());
        if (ReadLibraryRows(database, sql, {FSpecialty}, *rows, nullptr))
            FSearchRows = std::move(rows);
        else
            FSearchRowsFailed = true;   // the statements report why
    }
    return FSearchRows.get();
}

// Opens the matches from the cached rows and tells whether it could. False means that nothing was
// opened and the caller has to run the statement, which is why the callers write this call before
// OpenItems with ||.
bool TframSearch::OpenItemsInMemory(const TSearchCondition &Condition)
{
    // A condition without tests cannot be judged here; std::all_of over no tests would accept
    // every row.
    if (Condition.Tests.empty())
        return false;
    const TLibraryRows *rows = SearchRows();
    if (!rows)
        return false;
    // Each test with the field it reads; a field missing or of another kind is left to
    // the statement, which fails or compares as the engine does.
    std::vector<std::pair<int, const TRowTest *>> tests;
    for (const TRowTest &test : Condition.Tests) {
        int field = -1;
        for (int i = 0; i < rows->FieldNames.size() && field < 0; ++i) {
            if (Quoted(rows->FieldNames.at(i)) == test.Column)
                field = i;
        }
        if (field < 0)
            return false;
        const TSearchFieldKind kind = SearchFieldKindOf(QMetaType::Type(rows->FieldTypes.at(field).id()));
        // Text demands a real QString field: a byte array also counts as the Text kind, but TextOf
        // gives null for it and every row would be refused. A Boolean test may also read a number
        // field, as BooleanCondition handles 1 and 0 itself.
        const bool exact = test.Kind == TSearchFieldKind::Text
                               ? rows->FieldTypes.at(field).id() == QMetaType::QString
                               : kind == test.Kind || (test.Kind == TSearchFieldKind::Boolean && kind == TSearchFieldKind::Number);
        if (!exact)
            return false;
        // Points into Condition.Tests, which stays alive and unchanged for the whole call.
        tests.emplace_back(field, &test);
    }
    std::vector<QVariantList> found;
    for (const QVariantList &row : rows->Rows) {
        if (std::all_of(tests.begin(), tests.end(), [&row](const auto &test) { return test.second->Holds(row.at(test.first)); }))
            found.push_back(row);
    }
    FSearch->OpenRows(ItemStatement(Condition, QString()), rows->FieldNames, rows->FieldTypes, std::move(found));
    return true;
}

TUniDACDB *TframSearch::Connection() const
{
    return FSearch->Database();
}

// FCodeIndex holds bare pointers to nodes the tree owns, so the tree and both indexes must be
// emptied together. Blocking the signals keeps the removal from loading items.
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
    if (Specialty != FSpecialty)
        DropSearchRows();
    FTypeTable = Table;
    FTypeCodeColumn = CodeColumn;
    FSpecialty = Specialty;
    FTypeNameColumn = NameColumn;
    // Painting is held back while the tree is refilled; both the failure return and the normal end
    // must switch it on again.
    ptvSearch->setUpdatesEnabled(false);
    ClearTree();
    // The order by code is needed for building the tree, not just for display: "01" comes before
    // "0101", so a parent is already in the index when its children look for it.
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
    // If the code or the name column is missing from the result, the loop does not start and the
    // tree stays empty.
    while (codeField >= 0 && nameField >= 0 && reader.next()) {
        const QString name = reader.value(nameField).toString();
        // A row with a blank name gets neither a node nor an index entry, so rows below its code
        // find no parent and stand at the top.
        if (name.trimmed().isEmpty())
            continue;
        const QString code = reader.value(codeField).toString().trimmed();
        // A chapter has a code of two characters; every other node hangs under the code
        // without its last two. A node whose parent the catalogue lacks stands at the top.
        QTreeWidgetItem *parentNode = nullptr;
        // "010203" looks for "0102", and "0102" for "01". Codes of two characters or fewer go
        // straight to the top.
        if (code.size() > 2) {
            const int parent = IndexOfCode(code.left(code.size() - 2));
            if (parent >= 0)
                parentNode = FCodeIndex[parent].Node;
        }
        auto *node = parentNode ? new QTreeWidgetItem(parentNode) : new QTreeWidgetItem(ptvSearch);
        node->setText(0, name);
        node->setData(0, kCodeRole, code);
        node->setIcon(0, icon);
        // Inserted before the entry is appended, so the size is the position the entry is about to
        // take. For a repeated code the later position replaces the earlier one in the lookup,
        // while both entries stay in FCodeIndex.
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
    // Opens the ancestors and then everything below the parent, so the node appears among its
    // opened siblings. A top node has no parent and is just selected.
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
    // Setting the current item again emits no signal, so the handler is called directly to reload
    // the items of a node that is already selected.
    if (ptvSearch->currentItem() == Node)
        ptvSearchChange(Node);
    else
        ptvSearch->setCurrentItem(Node);
    FExpanding = false;
}

// An index outside the range gives an empty code here and a null node from NodeAt, so callers can
// probe the neighbours of a position without checking the bounds.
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
                                         // The result is the first entry not less than Code. In
                                         // 01, 0101, 02 the code 0102 gives 2, and 03 gives 3, the
                                         // end; a code that is present gives the position of its
                                         // first entry.
                                         return QString::compare(entry.Code, code, Qt::CaseSensitive) < 0;
                                     });
    return int(at - FCodeIndex.begin());
}

bool TframSearch::OpenSearch(const QString &Table, const QString &CodeColumn, const QString &Statement,
                             const QVariantList &Params, const QString &NameColumn, const QString &SpellColumn,
                             const QString &OrderColumn)
{
    // The names are stored before the statement runs and remain even if it fails, because the
    // tree, index and field searches build their own statements from them.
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
    // The field must be stored before its caption is added: the first caption in an empty box
    // becomes current at once and runs cmbFieldChange, which looks the field up by the same index.
    FFields.push_back({ColumnName, Caption, FieldType});
    cmbField->addItem(Caption);
}

void TframSearch::ClearSearchFields()
{
    // Blocked so that cmbFieldChange does not run while captions and fields are out of step.
    const QSignalBlocker blocker(cmbField);
    cmbField->clear();
    FFields.clear();
}

void TframSearch::ClearSearch()
{
    ClearTree();
    {
        // Without the blocker, emptying the edit on a visible index page would start a search on a
        // table that is about to be forgotten.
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
    // The last condition names columns of the table being left, so it must not be there to narrow
    // a search in the next one.
    FLastCondition = {};
    DropSearchRows();
    FSearch->Close();
}

// The condition's markers come before that of the specialty, so the parameters must be bound in
// that order: the condition's own first, FSpecialty last. For a condition A = ? the statement ends
// in WHERE (A = ?) AND "Spec" = ?.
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
    // The chapter is the first two characters, "01" for "010203". It is set before the early
    // return, so it follows the selection even while no item table is open.
    FChapterCode = code.left(2);
    if (code.isEmpty() || FItemTable.isEmpty())
        return;
    // STARTING WITH brings the items of the node and of the nodes below it: "0102" also selects
    // "010201". The test list is empty since this condition goes directly to OpenItems.
    const TSearchCondition condition{Quoted(FItemCodeColumn) + QStringLiteral(" STARTING WITH ?"), {code}, {}};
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
    const TSearchCondition condition = ContainsCondition(Quoted(FItemSpellColumn), edtIdx->text());
    QString error;
    if (OpenItemsInMemory(condition) || OpenItems(condition, QString(), &error)) {
        // The list needs the names of the whole result, and the loop runs over fetched rows, so
        // the remaining ones are read first.
        FSearch->FetchAll();
        QStringList names;
        names.reserve(FSearch->FetchedCount());
        for (int row = 0; row < FSearch->FetchedCount(); ++row)
            names << FSearch->FieldValue(row, FItemNameColumn).toString();
        const QSignalBlocker blocker(lbIdx);
        lbIdx->addItems(names);
    } else {
        // The controls are switched on before RaiseErr, so the pairing with DisableControls holds
        // even if that call does not return normally.
        FSearch->EnableControls();
        RaiseErr(QStringLiteral("ErrQuery"),
                 QStringLiteral("在数据表") + FItemTable + QStringLiteral("中找不到") + FItemSpellColumn + QStringLiteral("字段。"));
        return;
    }
    FSearch->EnableControls();
}

void TframSearch::lbIdxClick(QListWidgetItem *Item)
{
    // The current item can change to none, which arrives here as null. Otherwise the item's name
    // is the key by which the row is found again in FSearch.
    if (Item)
        FSearch->Locate(FItemNameColumn, Item->text(), Qt::CaseInsensitive);
}

// Empties the page without touching FSearch, so the rows found there stay open after the user
// turns to another page.
void TframSearch::IndexPageLeft()
{
    const QSignalBlocker blocker(edtIdx);
    edtIdx->clear();
    lbIdx->clear();
}

const TDBFieldInfo *TframSearch::CurrentField() const
{
    const int index = cmbField->currentIndex();
    // The combo box and FFields run in parallel, one index for both. The pointer looks into
    // FFields, so it must not be kept across a call that adds or clears fields.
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
    // The text typed for one field is not carried to the next, where it might be of the wrong
    // kind.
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
    // The groups differ in width and a layout ignores hidden widgets, so showing another group can
    // change which arrangement fits.
    FitSearchForm(FSearchScroll->viewport()->width());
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
    // The first button stands for true, so true is id 0; BuildCondition reads it back with the
    // same rule.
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
    // isHidden tells whether the edit itself was hidden, regardless of whether its page is
    // showing. For a Boolean field it is hidden, so an empty text does not stop the search.
    if (!field || (!edtFilter->isHidden() && edtFilter->text().isEmpty()))
        return;
    const TSearchCondition built = BuildCondition(*field);
    if (built.IsEmpty()) {
        ShowError(QStringLiteral("查找错误：请重新设定匹配条件"));
        return;
    }
    // Narrowing joins the previous condition with the new one and searches the table's items
    // again, so it does not depend on what FSearch shows by now. After A and then B the last
    // condition is (A) AND (B), and a third search narrows that. The box must be enabled as well
    // as checked, since it keeps its check mark while disabled.
    const TSearchCondition condition =
        chkSub->isEnabled() && chkSub->isChecked() ? FLastCondition.And(built) : built;

    FSearch->DisableControls();
    QString error;
    const bool opened = OpenItemsInMemory(condition) || OpenItems(condition, QString(), &error);
    int count = 0;
    if (opened) {
        // Only a search that ran is the one the next search can narrow.
        FLastCondition = condition;
        count = FSearch->RecordCount();
        lblResult->setText(QStringLiteral("本次查询共查询到%1条记录。").arg(count));
    }
    // A search that failed or found nothing leaves count at 0, and there is then nothing to
    // narrow.
    chkSub->setEnabled(count > 0);
    FSearch->EnableControls();
    if (!opened) {
        ReportLibraryQueryFailure(ItemStatement(condition, QString()), error);
        return;
    }
    FSearch->First();
}

// Backspace and Return arrive here as the control characters eventFilter puts in their place, and
// so must be accepted by name for a number field. With no field chosen the key is refused.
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

// Takes the parts out of the grid before placing them, so the same widgets can be laid out again
// in either form. The current form is kept in FWideSearchForm for FitSearchForm.
void TframSearch::ArrangeSearchForm(bool Wide)
{
    FWideSearchForm = Wide;
    QGridLayout *grid = FSearchLayout;
    for (QWidget *part : {static_cast<QWidget *>(FFieldLabel), static_cast<QWidget *>(cmbField),
                          static_cast<QWidget *>(lblFilter), static_cast<QWidget *>(edtFilter),
                          static_cast<QWidget *>(btnSearch), static_cast<QWidget *>(grpStr), static_cast<QWidget *>(grpInt),
                          static_cast<QWidget *>(grpBool), static_cast<QWidget *>(chkSub), static_cast<QWidget *>(lblResult)})
        grid->removeWidget(part);
    // Both forms use three columns. The lowest row with a stretch is 5 + 3 = 8 in the narrow form
    // and 2 + 3 = 5 in the wide one, so nine rows cover what an earlier arrangement may have left.
    for (int c = 0; c < 3; ++c)
        grid->setColumnStretch(c, 0);
    for (int r = 0; r < 9; ++r)
        grid->setRowStretch(r, 0);
    int row = 0;
    if (Wide) {
        // Each label beside its box and the button beside the text, so that what a search
        // needs stands in the first two rows of a short panel; the options follow.
        grid->addWidget(FFieldLabel, 0, 0);
        grid->addWidget(cmbField, 0, 1, 1, 2);
        grid->addWidget(lblFilter, 1, 0);
        grid->addWidget(edtFilter, 1, 1);
        grid->addWidget(btnSearch, 1, 2);
        grid->setColumnStretch(1, 1);
        row = 2;
    } else {
        // Too narrow for that: each label over its box, the button under the text.
        grid->addWidget(FFieldLabel, 0, 0, 1, 3);
        grid->addWidget(cmbField, 1, 0, 1, 3);
        grid->addWidget(lblFilter, 2, 0, 1, 3);
        grid->addWidget(edtFilter, 3, 0, 1, 3);
        grid->addWidget(btnSearch, 4, 0, 1, 3, Qt::AlignRight);
        grid->setColumnStretch(0, 1);
        row = 5;
    }
    // The three groups share one place; only the one of the chosen field shows.
    for (QGroupBox *group : {grpStr, grpInt, grpBool})
        grid->addWidget(group, row, 0, 1, 3);
    ArrangeChoices(FStrButtons, Wide ? 2 : 1);
    ArrangeChoices(FIntButtons, Wide ? 3 : 2);
    ArrangeChoices(FBoolButtons, 2);
    grid->addWidget(chkSub, row + 1, 0, 1, 3);
    grid->addWidget(lblResult, row + 2, 0, 1, 3);
    // The empty row below the result label takes the spare height and keeps the form at the top.
    grid->setRowStretch(row + 3, 1);
}

void TframSearch::FitSearchForm(int Width)
{
    // Wide when its rows, the shown match group's among them, stand in the width.
    if (!FWideSearchForm)
        ArrangeSearchForm(true);
    FSearchLayout->invalidate();
    if (FSearchLayout->minimumSize().width() > Width)
        ArrangeSearchForm(false);
}

bool TframSearch::eventFilter(QObject *Watched, QEvent *Event)
{
    // The search form takes the arrangement its width allows.
    if (FSearchScroll && Watched == FSearchScroll->viewport() && Event->type() == QEvent::Resize) {
        FitSearchForm(static_cast<QResizeEvent *>(Event)->size().width());
        return QWidget::eventFilter(Watched, Event);
    }
    if (Event->type() != QEvent::KeyPress)
        return QWidget::eventFilter(Watched, Event);
    auto *key = static_cast<QKeyEvent *>(Event);
    if (Watched == edtIdx) {
        // The index holds the initials in capitals.
        const QString text = key->text();
        if (text.size() == 1 && text.at(0) >= QLatin1Char('a') && text.at(0) <= QLatin1Char('z')
            && !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
            // The capital is inserted in place of the typed letter and the event is swallowed, or
            // the small letter would follow it. The insertion emits textChanged and so runs the
            // index search.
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
        // Keys without a printable character, such as arrows, and combinations with Ctrl or Alt go
        // on to the edit unfiltered. Text entered that way is judged later, when NumberCondition
        // parses it.
        if (typed.isNull())
            return QWidget::eventFilter(Watched, Event);
        if (!FilterAccepts(typed))
            return true;
        // Return starts the search from the text edit, but only after FilterAccepts has let it
        // through, so it does nothing for a field that cannot be searched by text.
        if (typed == QLatin1Char('\r')) {
            btnSearchClick();
            return true;
        }
    }
    return QWidget::eventFilter(Watched, Event);
}
