#include "unCorvexGridLayout.h"

#include "CorvexGrid.h"
#include "gloQsConst.h"
#include "unMessageService.h"
#include "unQsXmlDocFile.h"
#include "unQsXmlFunc.h"

#include <QFileInfo>
#include <QMetaObject>

#include <algorithm>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace {

const QString SLayoutNotLoaded = QStringLiteral("用户自定义Grid格式未能读入，表格保持原有格式。\n%1");
const QString SLayoutNotSaved = QStringLiteral("用户自定义Grid格式未能保存。\n%1");
const QString SGridWithoutKey = QStringLiteral("表格“%1”没有所属窗体或名称，无法保存其格式。");

QString Name(QStringView Text)
{
    return Text.toString();
}

// Letters, digits and "._-", starting with a letter or "_"; no colon, which would make the
// name a qualified one.
bool IsXmlElementName(const QString &Text)
{
    if (Text.isEmpty() || !(Text.front().isLetter() || Text.front() == u'_'))
        return false;
    return std::all_of(Text.begin(), Text.end(), [](QChar c) {
        return c.isLetterOrNumber() || c == u'.' || c == u'-' || c == u'_';
    });
}

QString OwnerClassName(const TCorvexGrid *Grid)
{
    const QWidget *top = nullptr;
    for (const QWidget *w = Grid->parentWidget(); w; w = w->parentWidget()) {
        const char *className = w->metaObject()->className();
        if (className[0] != 'Q')
            return QString::fromLatin1(className);
        top = w;
    }
    return top ? QString::fromLatin1(top->metaObject()->className()) : QString();
}

QDomElement FindChildElement(const QDomNode &Parent, const QString &Name)
{
    QDomNode child;
    FindXmlChildNode(Parent, Name, child);
    return child.toElement();
}

// One level-4 entry of a layout, matched to a grid column.
struct TLayoutEntry
{
    TCorvexColumn *Column = nullptr;
    QDomElement Node;
};

// The first column named FieldName that no earlier entry took.
TCorvexColumn *FindFreeColumn(const TCorvexGridColumns &Columns, const QString &FieldName,
                              const std::unordered_set<const TCorvexColumn *> &Taken)
{
    for (int i = 0; i < Columns.Count(); ++i) {
        TCorvexColumn *column = Columns.GetColumn(i);
        if (column->FieldName() == FieldName && !Taken.count(column))
            return column;
    }
    return nullptr;
}

// The width an entry gives its column: -1 (a hidden column's width) and a width that is no
// number keep the column's own.
int EntryWidth(const TLayoutEntry &Entry)
{
    int width = 0;
    if (GetXmlAttrInt(Entry.Node, Name(GridLayoutXml::Width), width) != 0 || width == -1)
        return Entry.Column->StoredWidth();
    return std::clamp(width, GridLayoutMinWidth, GridLayoutMaxWidth);
}

} // namespace

QString GridLayoutKey(const TCorvexGrid *Grid)
{
    if (!Grid)
        return {};
    const QString owner = OwnerClassName(Grid);
    const QString name = Grid->objectName();
    if (owner.isEmpty() || name.isEmpty())
        return {};
    const QString key = owner + u'.' + name;
    return IsXmlElementName(key) ? key : QString();
}

int SaveGridLayout(TCorvexGrid *Grid, QDomDocument &Doc)
{
    const QString key = GridLayoutKey(Grid);
    if (key.isEmpty())
        return -1;
    // The GB2312 declaration is the settings writer's business (SaveSettingsDocument).
    QDomElement root = Doc.documentElement();
    if (root.isNull())
        root = Doc.appendChild(Doc.createElement(Name(GridLayoutXml::Root))).toElement();

    QDomElement gridNode = FindChildElement(root, key);
    if (gridNode.isNull())
        gridNode = root.appendChild(Doc.createElement(key)).toElement();
    SetXmlAttrBool(gridNode, Name(GridLayoutXml::MouseDownEnterEditorMode), Grid->MouseDownEnterEditorMode());

    QDomElement columnsNode = FindChildElement(gridNode, Name(GridLayoutXml::Columns));
    if (columnsNode.isNull())
        columnsNode = gridNode.appendChild(Doc.createElement(Name(GridLayoutXml::Columns))).toElement();
    while (columnsNode.hasChildNodes())
        columnsNode.removeChild(columnsNode.firstChild());

    const TCorvexGridColumns &columns = *Grid->Columns();
    for (int i = 0; i < columns.Count(); ++i) {
        const TCorvexColumn *column = columns.GetColumn(i);
        QDomElement node = columnsNode.appendChild(Doc.createElement(Name(GridLayoutXml::Column))).toElement();
        SetXmlAttrText(node, Name(GridLayoutXml::FieldName), column->FieldName());
        SetXmlAttrInt(node, Name(GridLayoutXml::Width), column->Width());
        SetXmlAttrBool(node, Name(GridLayoutXml::Visible), column->Visible());
    }
    return 0;
}

int LoadGridLayout(TCorvexGrid *Grid, const QDomDocument &Doc)
{
    const QDomElement root = Doc.documentElement();
    if (root.isNull())
        return -1;
    const QString key = GridLayoutKey(Grid);
    if (key.isEmpty())
        return 0;
    const QDomElement gridNode = FindChildElement(root, key);
    if (gridNode.isNull())
        return 0;

    bool mouseDownMode = false;
    if (GetXmlAttrBool(gridNode, Name(GridLayoutXml::MouseDownEnterEditorMode), mouseDownMode) == 0)
        Grid->SetMouseDownEnterEditorMode(mouseDownMode);

    const QDomElement columnsNode = FindChildElement(gridNode, Name(GridLayoutXml::Columns));
    if (columnsNode.isNull())
        return 0;

    TCorvexGridColumns &columns = *Grid->Columns();
    std::vector<TLayoutEntry> entries;
    std::unordered_set<const TCorvexColumn *> taken;
    // The element names of the entries are not looked at: only "Column" is ever written.
    for (QDomElement node = columnsNode.firstChildElement(); !node.isNull(); node = node.nextSiblingElement()) {
        QString fieldName;
        if (GetXmlAttrText(node, Name(GridLayoutXml::FieldName), fieldName) != 0)
            continue;
        TCorvexColumn *column = FindFreeColumn(columns, fieldName, taken);
        if (!column)
            continue;
        taken.insert(column);
        entries.push_back({column, node});
    }
    if (entries.empty())
        return 0;

    // The named columns share out the places they held among themselves, in file order;
    // every other column stays where it is, so a column added to the grid after the layout
    // was saved keeps its designed place.
    std::vector<TCorvexColumn *> order;
    order.reserve(size_t(columns.Count()));
    for (int i = 0; i < columns.Count(); ++i)
        order.push_back(columns.GetColumn(i));
    std::vector<int> places;
    places.reserve(entries.size());
    for (const TLayoutEntry &entry : entries)
        places.push_back(columns.IndexOf(entry.Column));
    std::sort(places.begin(), places.end());
    for (size_t k = 0; k < entries.size(); ++k)
        order[size_t(places[k])] = entries[k].Column;

    std::unordered_map<const TCorvexColumn *, int> widths;
    for (const TCorvexColumn *column : order)
        widths[column] = column->StoredWidth();
    for (const TLayoutEntry &entry : entries)
        widths[entry.Column] = EntryWidth(entry);

    columns.BeginUpdate();
    for (int target = 0; target < int(order.size()); ++target) {
        const int current = columns.IndexOf(order[size_t(target)]);
        if (current != target)
            columns.Move(current, target);
    }
    for (const TLayoutEntry &entry : entries) {
        bool visible = true;
        if (GetXmlAttrBool(entry.Node, Name(GridLayoutXml::Visible), visible) == 0)
            entry.Column->SetVisible(visible);
    }
    columns.EndUpdate();
    columns.Update(nullptr);
    // Laying the grid out anew can hand the columns the widths their places had before the
    // moves (the grid's widths flow back into its columns), so every width is set once more,
    // left to right, after the layout.
    for (TCorvexColumn *column : order)
        column->SetWidth(widths[column]);
    return 0;
}

QString GridLayoutFilePath()
{
    return SystemDataFilePath(GridLayoutFileName);
}

int LoadGridLayoutFile(TCorvexGrid *Grid, const QString &FileName)
{
    if (!QFileInfo::exists(FileName))
        return 0;
    QDomDocument document;
    QString error;
    if (!LoadSettingsDocument(FileName, document, error)) {
        ShowWarning(SLayoutNotLoaded.arg(error));
        return -1;
    }
    return LoadGridLayout(Grid, document);
}

int SaveGridLayoutFile(TCorvexGrid *Grid, const QString &FileName)
{
    QDomDocument document;
    QString error;
    if (QFileInfo::exists(FileName) && !LoadSettingsDocument(FileName, document, error)) {
        ShowWarning(SLayoutNotSaved.arg(error));
        return -1;
    }
    if (SaveGridLayout(Grid, document) != 0) {
        ShowWarning(SLayoutNotSaved.arg(SGridWithoutKey.arg(Grid ? Grid->objectName() : QString())));
        return -1;
    }
    if (!SaveSettingsDocument(FileName, document, error)) {
        ShowWarning(SLayoutNotSaved.arg(error));
        return -1;
    }
    return 0;
}
