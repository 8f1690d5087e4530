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

// The format's attributes in the order they are written; any other attribute (a file
// edited by hand) follows them, ordered by name.
const QStringView AttributeOrder[] = {GridLayoutXml::FieldName, GridLayoutXml::Width, GridLayoutXml::Visible,
                                      GridLayoutXml::MouseDownEnterEditorMode};

int AttributeRank(const QString &Name)
{
    const auto found = std::find(std::begin(AttributeOrder), std::end(AttributeOrder), Name);
    return int(found - std::begin(AttributeOrder));
}

QStringList OrderedAttributeNames(const QDomElement &Element)
{
    const QDomNamedNodeMap attributes = Element.attributes();
    QStringList names;
    for (int i = 0; i < attributes.count(); ++i)
        names << attributes.item(i).nodeName();
    std::sort(names.begin(), names.end(), [](const QString &a, const QString &b) {
        const int rankA = AttributeRank(a);
        const int rankB = AttributeRank(b);
        return rankA != rankB ? rankA < rankB : a < b;
    });
    return names;
}

// The document written by hand rather than by the document object, which keeps attributes in
// a hash whose order changes from one run of the program to the next: this way a layout file
// that did not change is written byte for byte the same. One element a line, indented by one
// blank a level; an element holding text is written on one line as it stands.
void AppendNode(QString &Text, const QDomNode &Node, int Depth, bool Indented)
{
    const QString indent = Indented ? QString(Depth, u' ') : QString();
    const QString lineEnd = Indented ? QStringLiteral("\n") : QString();
    if (Node.isText() || Node.isCDATASection()) {
        Text += XmlEscapeText(Node.nodeValue());
        return;
    }
    if (Node.isComment()) {
        Text += indent + QStringLiteral("<!--") + Node.nodeValue() + QStringLiteral("-->") + lineEnd;
        return;
    }
    if (Node.isProcessingInstruction()) {
        Text += indent + QStringLiteral("<?") + Node.nodeName() + u' ' + Node.nodeValue() + QStringLiteral("?>") + lineEnd;
        return;
    }
    if (!Node.isElement())
        return;
    const QDomElement element = Node.toElement();
    Text += indent + u'<' + element.nodeName();
    for (const QString &name : OrderedAttributeNames(element))
        Text += u' ' + name + QStringLiteral("=\"") + XmlEscapeText(element.attribute(name)) + u'"';
    if (!element.hasChildNodes()) {
        Text += QStringLiteral("/>") + lineEnd;
        return;
    }
    bool holdsText = false;
    for (QDomNode child = element.firstChild(); !child.isNull() && !holdsText; child = child.nextSibling())
        holdsText = child.isText() || child.isCDATASection();
    Text += u'>';
    if (Indented && !holdsText)
        Text += lineEnd;
    for (QDomNode child = element.firstChild(); !child.isNull(); child = child.nextSibling())
        AppendNode(Text, child, Depth + 1, Indented && !holdsText);
    if (Indented && !holdsText)
        Text += indent;
    Text += QStringLiteral("</") + element.nodeName() + u'>' + lineEnd;
}

QString LayoutDocumentText(const QDomDocument &Doc)
{
    QString text;
    for (QDomNode node = Doc.firstChild(); !node.isNull(); node = node.nextSibling()) {
        // The declaration is the settings writer's.
        if (node.isProcessingInstruction() && node.nodeName().compare(u"xml", Qt::CaseInsensitive) == 0)
            continue;
        AppendNode(text, node, 0, true);
    }
    return text;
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
    // The GB2312 declaration is the settings writer's business (SaveSettingsText).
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

    // The named columns come first, in file order; the others follow in their old order.
    std::vector<TCorvexColumn *> order;
    order.reserve(size_t(columns.Count()));
    for (const TLayoutEntry &entry : entries)
        order.push_back(entry.Column);
    for (int i = 0; i < columns.Count(); ++i)
        if (!taken.count(columns.GetColumn(i)))
            order.push_back(columns.GetColumn(i));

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
    if (!SaveSettingsText(FileName, LayoutDocumentText(document), error)) {
        ShowWarning(SLayoutNotSaved.arg(error));
        return -1;
    }
    return 0;
}
