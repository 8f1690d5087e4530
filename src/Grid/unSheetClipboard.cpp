#include "unSheetClipboard.h"

#include "CorvexGrid.h"
#include "unMessageService.h"
#include "unNumberText.h"

#include <QClipboard>
#include <QContextMenuEvent>
#include <QDropEvent>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QRegularExpression>
#include <QXmlStreamReader>

#include <libxml/HTMLparser.h>

#include <algorithm>
#include <limits>
#include <utility>
#include <vector>

namespace {

QString DecodeFormat(const QByteArray &Bytes)
{
    // A Windows clipboard block ends in a zero byte; what follows it is no text.
    const qsizetype zero = Bytes.indexOf('\0');
    return QString::fromUtf8(zero < 0 ? Bytes : Bytes.left(zero));
}

} // namespace

namespace {

// The first table of an HTML text as a browser lays it out: every row of the table by the
// columns it occupies, a cell spanning rows or columns in its first place and the places it
// covers empty. Texts are what the cells show; Raw the value a spreadsheet keeps beside the
// shown text ("sdval", or "x:num" with a value), a null text for a cell without one.
struct THtmlTable
{
    QList<QStringList> Texts;
    QList<QStringList> Raw;
};

// Reads the table by libxml2's HTML parser, which closes what HTML lets a writer leave open
// (</td>, </th>, </tr>) and reads character references; the parser streams, so no document
// is held, and the table is given up at a bound of places.
class THtmlTableReader
{
public:
    static THtmlTable Read(const QString &Html)
    {
        THtmlTableReader reader;
        const QByteArray bytes = Html.toUtf8();
        xmlInitParser();
        htmlSAXHandler sax{};
        sax.startElement = &THtmlTableReader::StartElement;
        sax.endElement = &THtmlTableReader::EndElement;
        sax.characters = &THtmlTableReader::Characters;
        // The content of script and style elements is no cell text.
        sax.cdataBlock = [](void *, const xmlChar *, int) {};
        sax.initialized = XML_SAX2_MAGIC;
        sax.ignorableWhitespace = &THtmlTableReader::Characters;
        sax.serror = [](void *, auto) {};
        htmlParserCtxtPtr context = htmlCreatePushParserCtxt(&sax, &reader, nullptr, 0, nullptr, XML_CHAR_ENCODING_UTF8);
        if (!context)
            return {};
        reader.FContext = context;
        htmlCtxtUseOptions(context, HTML_PARSE_RECOVER | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_NONET
                                        | HTML_PARSE_IGNORE_ENC);
        // In pieces: a stop asked for by a callback ends the read at the next one.
        constexpr qsizetype piece = 1 << 16;
        for (qsizetype at = 0; at < bytes.size() && !reader.FDone; at += piece) {
            const int size = int(std::min<qsizetype>(piece, bytes.size() - at));
            htmlParseChunk(context, bytes.constData() + at, size, 0);
        }
        if (!reader.FDone)
            htmlParseChunk(context, nullptr, 0, 1);
        htmlFreeParserCtxt(context);
        reader.FContext = nullptr;
        reader.EndRow();
        return std::move(reader.FTable);
    }

private:
    // Only as many places in a row as a row of a text table can hold, and in all a block
    // well above the size a paste asks about.
    static constexpr int MostPlacesInRow = int(QsSheetPaste::AskAboveCols) * 64;
    static constexpr qsizetype MostPlaces = qsizetype(1) << 22;
    // HTML's own bounds of a span.
    static constexpr int MostColSpan = 1000;
    static constexpr int MostRowSpan = 65534;

    static QString Name(const xmlChar *Text) { return QString::fromUtf8(reinterpret_cast<const char *>(Text)); }

    static int SpanOf(const QString &Value, int Most, int WhenZero)
    {
        bool ok = false;
        // "3", " 3", "3px": the leading digits, as a browser reads them.
        static const QRegularExpression digits(QStringLiteral(R"re(^\s*\+?(\d{1,6}))re"));
        const int span = digits.match(Value).captured(1).toInt(&ok);
        if (!ok)
            return 1;
        return span == 0 ? WhenZero : std::min(span, Most);
    }

    static void StartElement(void *Self, const xmlChar *Tag, const xmlChar **Attributes)
    {
        static_cast<THtmlTableReader *>(Self)->Start(Name(Tag).toLower(), Attributes);
    }
    static void EndElement(void *Self, const xmlChar *Tag)
    {
        static_cast<THtmlTableReader *>(Self)->End(Name(Tag).toLower());
    }
    static void Characters(void *Self, const xmlChar *Text, int Length)
    {
        auto *reader = static_cast<THtmlTableReader *>(Self);
        if (reader->FInCell)
            reader->Put(QString::fromUtf8(reinterpret_cast<const char *>(Text), Length));
    }

    void Stop()
    {
        FDone = true;
        if (FContext)
            xmlStopParser(FContext);
    }

    void Start(const QString &Tag, const xmlChar **Attributes)
    {
        if (FDone)
            return;
        if (Tag == u"table") {
            ++FTables;
            return;
        }
        if (FTables != 1) {
            // Text in a table inside a cell is the cell's.
            if (FInCell && (Tag == u"br" || Tag == u"p" || Tag == u"td" || Tag == u"th"))
                Put(QStringLiteral(" "));
            return;
        }
        if (Tag == u"tr") {
            EndRow();
            FInRow = true;
            FRow = int(FTable.Texts.size());
            FTable.Texts.append(QStringList());
            FTable.Raw.append(QStringList());
            FColumn = 0;
        } else if (Tag == u"td" || Tag == u"th") {
            EndCell();
            if (!FInRow)
                Start(QStringLiteral("tr"), nullptr);
            if (FDone)
                return;
            StartCell(Attributes);
        } else if (Tag == u"thead" || Tag == u"tbody" || Tag == u"tfoot") {
            // A cell spans rows only as far as its row group goes.
            EndRow();
            FBusyUntil.clear();
            FSpanning.clear();
        } else if (FInCell && (Tag == u"br" || Tag == u"p")) {
            Put(QStringLiteral(" "));
        }
    }

    void End(const QString &Tag)
    {
        if (FDone)
            return;
        if (Tag == u"table") {
            if (--FTables == 0) {
                EndRow();
                Stop();
            }
            return;
        }
        if (FTables != 1)
            return;
        if (Tag == u"td" || Tag == u"th")
            EndCell();
        else if (Tag == u"tr")
            EndRow();
    }

    void StartCell(const xmlChar **Attributes)
    {
        int colSpan = 1;
        int rowSpan = 1;
        QString raw;
        for (const xmlChar **a = Attributes; a && a[0]; a += 2) {
            const QString name = Name(a[0]).toLower();
            const QString value = a[1] ? Name(a[1]) : QString();
            if (name == u"colspan")
                colSpan = SpanOf(value, MostColSpan, 1);
            else if (name == u"rowspan")
                rowSpan = SpanOf(value, MostRowSpan, MostRowSpan);
            else if ((name == u"sdval" || name == u"x:num") && !value.trimmed().isEmpty())
                raw = value.trimmed();
        }
        // The first place that no cell of a row above covers.
        while (size_t(FColumn) < FBusyUntil.size() && FBusyUntil[size_t(FColumn)] > FRow)
            ++FColumn;
        if (FColumn >= MostPlacesInRow)
            return;
        colSpan = std::min(colSpan, MostPlacesInRow - FColumn);
        if (!Reserve(FColumn + colSpan))
            return;
        FTable.Raw[FRow][FColumn] = raw;
        if (FBusyUntil.size() < size_t(FColumn + colSpan))
            FBusyUntil.resize(size_t(FColumn + colSpan), 0);
        for (int k = FColumn; k < FColumn + colSpan; ++k)
            FBusyUntil[size_t(k)] = rowSpan > 1 ? qint64(FRow) + rowSpan : 0;
        if (rowSpan > 1)
            FSpanning.push_back({FRow + rowSpan, FColumn + colSpan});
        FCellColumn = FColumn;
        FColumn += colSpan;
        FInCell = true;
        FText.clear();
        FBlank = false;
    }

    void EndCell()
    {
        if (!FInCell)
            return;
        FInCell = false;
        FTable.Texts[FRow][FCellColumn] = FText;
        FText.clear();
    }

    // The places of the current row up to Width, empty; false, with the read given up, past
    // the bound of places.
    bool Reserve(int Width)
    {
        QStringList &texts = FTable.Texts[FRow];
        if (texts.size() >= Width)
            return true;
        FPlaces += Width - texts.size();
        if (FPlaces > MostPlaces) {
            Stop();
            return false;
        }
        while (texts.size() < Width) {
            texts.append(QString());
            FTable.Raw[FRow].append(QString());
        }
        return true;
    }

    // The row takes the places that cells of rows above still cover after its own cells.
    void EndRow()
    {
        EndCell();
        if (!FInRow)
            return;
        FInRow = false;
        int width = 0;
        std::erase_if(FSpanning, [this](const std::pair<qint64, int> &Span) { return Span.first <= FRow; });
        for (const auto &span : FSpanning)
            width = std::max(width, span.second);
        Reserve(width);
    }

    // What a cell shows: every run of blanks one blank, none at either end.
    void Put(const QString &Piece)
    {
        for (const QChar c : Piece) {
            if (c.isSpace()) {
                FBlank = !FText.isEmpty();
                continue;
            }
            if (FBlank)
                FText += u' ';
            FBlank = false;
            FText += c;
        }
    }

    htmlParserCtxtPtr FContext = nullptr;
    THtmlTable FTable;
    bool FDone = false;
    int FTables = 0;
    bool FInRow = false;
    bool FInCell = false;
    int FRow = -1;
    int FColumn = 0;
    int FCellColumn = 0;
    qsizetype FPlaces = 0;
    // For each column, the first row no longer covered by a cell of a row above.
    std::vector<qint64> FBusyUntil;
    // The cells spanning rows: the first row they no longer cover, the column after them.
    std::vector<std::pair<qint64, int>> FSpanning;
    QString FText;
    bool FBlank = false;
};

THtmlTable ReadHtmlTable(const QString &Html)
{
    // No table, nothing to parse.
    if (!Html.contains(u"<table", Qt::CaseInsensitive))
        return {};
    return THtmlTableReader::Read(Html);
}

} // namespace

namespace QsSheetPaste {

QString WindowsFormatName(const QString &MimeFormat)
{
    static const QRegularExpression name(QStringLiteral(R"re((?:^application/x-qt-windows-mime;value|windows_formatname)="([^"]*)")re"));
    const QRegularExpressionMatch match = name.match(MimeFormat);
    return match.hasMatch() ? match.captured(1) : QString();
}

namespace {

bool IsBiffName(const QString &Name)
{
    static const QStringList names{QStringLiteral("Biff"),  QStringLiteral("Biff8"), QStringLiteral("Biff5"),
                                   QStringLiteral("Biff4"), QStringLiteral("Biff3"), QStringLiteral("Biff12")};
    return std::any_of(names.begin(), names.end(),
                       [&](const QString &biff) { return Name.compare(biff, Qt::CaseInsensitive) == 0; });
}

QStringList FormatsNamed(const QMimeData *Data, QStringView WindowsName)
{
    QStringList formats;
    for (const QString &format : Data->formats())
        if (WindowsFormatName(format) == WindowsName)
            formats.append(format);
    return formats;
}

// The HTML forms in clipboard order: the Windows "HTML Format" blocks, then text/html.
QStringList HtmlTexts(const QMimeData *Data)
{
    QStringList texts;
    for (const QString &format : FormatsNamed(Data, u"HTML Format"))
        texts.append(DecodeFormat(Data->data(format)));
    if (Data->hasHtml())
        texts.append(Data->html());
    return texts;
}

} // namespace

bool OffersSheetBlock(const QMimeData *Data)
{
    if (!Data)
        return false;
    for (const QString &format : Data->formats()) {
        const QString name = WindowsFormatName(format);
        if (IsBiffName(name) || name == u"XML Spreadsheet")
            return true;
    }
    for (const QString &html : HtmlTexts(Data))
        if (html.contains(u"<table", Qt::CaseInsensitive))
            return true;
    return false;
}

void XmlSpreadsheetSize(const QByteArray &Xml, int &Rows, int &Cols)
{
    Rows = 0;
    Cols = 0;
    // Read only as far as the table's start: the rest of the document is never held.
    const QString text = DecodeFormat(Xml);
    QXmlStreamReader xml(text);
    xml.setNamespaceProcessing(false);
    int depth = 0;
    bool inSheet = false;
    while (!xml.atEnd()) {
        const QXmlStreamReader::TokenType token = xml.readNext();
        if (token == QXmlStreamReader::EndElement) {
            --depth;
            if (inSheet && depth < 2)
                return;
            continue;
        }
        if (token != QXmlStreamReader::StartElement)
            continue;
        ++depth;
        if (depth == 2 && xml.qualifiedName() == u"Worksheet") {
            inSheet = true;
        } else if (depth == 3 && inSheet && xml.qualifiedName() != u"Table") {
            xml.skipCurrentElement();
            --depth;
        } else if (depth == 3 && inSheet) {
            const QXmlStreamAttributes attributes = xml.attributes();
            const QString rows = attributes.value(QStringLiteral("ss:ExpandedRowCount")).toString();
            const QString cols = attributes.value(QStringLiteral("ss:ExpandedColumnCount")).toString();
            int value = 0;
            if (!rows.isEmpty() && TryStrToInt(rows, value) && value > 0)
                Rows = value;
            if (!cols.isEmpty() && TryStrToInt(cols, value) && value > 0)
                Cols = value;
            return;
        } else if (depth == 2 && !inSheet) {
            xml.skipCurrentElement();
            --depth;
        }
    }
}

void HtmlTableSize(const QString &Html, int &Rows, int &Cols)
{
    const THtmlTable table = ReadHtmlTable(Html);
    Rows = int(table.Texts.size());
    Cols = 0;
    for (const QStringList &row : table.Texts)
        Cols = std::max(Cols, int(row.size()));
}

void BlockSize(const QMimeData *Data, int &Rows, int &Cols)
{
    Rows = 0;
    Cols = 0;
    if (!Data)
        return;
    const QStringList xml = FormatsNamed(Data, u"XML Spreadsheet");
    if (!xml.isEmpty()) {
        XmlSpreadsheetSize(Data->data(xml.first()), Rows, Cols);
        return;
    }
    for (const QString &html : HtmlTexts(Data)) {
        HtmlTableSize(html, Rows, Cols);
        if (Rows != 0 || Cols != 0)
            return;
    }
}

bool OffersText(const QMimeData *Data)
{
    return Data && Data->hasText() && !Data->text().isEmpty();
}

QList<QStringList> HtmlRawValues(const QString &Html)
{
    return ReadHtmlTable(Html).Raw;
}

QList<QStringList> HtmlCellTexts(const QString &Html)
{
    return ReadHtmlTable(Html).Texts;
}

namespace {

// The clipboard's first HTML form that holds a table; a null text without one.
QString FirstHtmlTable(const QMimeData *Data)
{
    if (Data)
        for (const QString &html : HtmlTexts(Data))
            if (html.contains(u"<table", Qt::CaseInsensitive))
                return html;
    return {};
}

} // namespace

QList<QStringList> RawValuesFor(const QMimeData *Data, const QList<QStringList> &Shown)
{
    const QString html = FirstHtmlTable(Data);
    if (html.isNull())
        return {};
    THtmlTable table = ReadHtmlTable(html);
    if (table.Texts.size() != Shown.size())
        return {};
    for (qsizetype r = 0; r < Shown.size(); ++r) {
        QStringList &raw = table.Raw[r];
        const QStringList &texts = table.Texts[r];
        raw.resize(std::min(raw.size(), Shown[r].size()));
        for (qsizetype c = 0; c < raw.size(); ++c)
            if (texts[c].simplified() != Shown[r][c].simplified())
                raw[c] = QString();
    }
    return table.Raw;
}

QString PastedNumber(const QString &Shown, const QString &Raw)
{
    const QString number = PastedExpr(Shown);
    return number.isEmpty() && !Raw.isEmpty() ? PastedExpr(Raw) : number;
}

QList<QStringList> ShownValues(const QMimeData *Data)
{
    if (!Data)
        return {};
    if (const QString text = Data->text(); !text.isEmpty())
        return TextValues(text);
    const QString html = FirstHtmlTable(Data);
    return html.isNull() ? QList<QStringList>() : HtmlCellTexts(html);
}

QStringList SplitText(const QString &Text, const QString &Separator)
{
    if (Text.isEmpty())
        return {};
    QString rest = Text;
    if (rest.endsWith(Separator))
        rest.chop(Separator.size());
    return rest.split(Separator);
}

QList<QStringList> TextValues(const QString &Text)
{
    const QString lineEnd = Text.contains(u"\r\n") ? QStringLiteral("\r\n") : QStringLiteral("\n");
    QList<QStringList> lines;
    for (const QString &line : SplitText(Text, lineEnd))
        lines.append(SplitText(line, QStringLiteral("\t")));
    return lines;
}

void TextCapacity(const QString &Text, qint64 &Rows, qint64 &Cols)
{
    Rows = 0;
    Cols = 0;
    if (Text.isEmpty())
        return;
    const QStringView lineEnd = Text.contains(u"\r\n") ? QStringView(u"\r\n") : QStringView(u"\n");
    QStringView rest(Text);
    if (rest.endsWith(lineEnd))
        rest.chop(lineEnd.size());
    qsizetype from = 0;
    while (true) {
        const qsizetype end = rest.indexOf(lineEnd, from);
        const QStringView line = rest.sliced(from, (end < 0 ? rest.size() : end) - from);
        ++Rows;
        Cols = std::max<qint64>(Cols, line.count(u'\t') + 1);
        if (end < 0)
            break;
        from = end + lineEnd.size();
    }
}

QString PastedExpr(const QString &Value)
{
    double number = 0;
    if (TryStrToFloat(Value, number))
        return FloatToPlainStr(number);
    // Thousands separators as a spreadsheet shows them: groups of three digits after the
    // first one to three.
    static const QRegularExpression grouped(QStringLiteral(R"re(^\s*([+-]?)(\d{1,3}(?:,\d{3})+)(\.\d*)?\s*$)re"));
    const QRegularExpressionMatch match = grouped.match(Value);
    if (match.hasMatch()
        && TryStrToFloat(match.captured(1) + match.captured(2).remove(u',') + match.captured(3), number))
        return FloatToPlainStr(number);
    return QString();
}

} // namespace QsSheetPaste
// ---- A box of one value ------------------------------------------------------------------

namespace QsSheetPaste {

QString SeveralCellsMessage()
{
    return QStringLiteral("剪贴板中的内容有多个单元格（含制表符或换行），不能粘贴到一个单元格中。内容未粘贴。");
}

bool OneValuePasteText(const QMimeData *Data, QString &Text)
{
    Text.clear();
    if (!Data || Data->formats().isEmpty())
        return false;
    QString text = Data->hasText() ? Data->text() : QString();
    if (text.isEmpty()) {
        // Another program's table copied without a text form: one cell is its text.
        qsizetype cells = 0;
        for (const QStringList &row : ShownValues(Data))
            for (const QString &cell : row) {
                ++cells;
                if (cells == 1)
                    text = cell;
            }
        if (cells > 1) {
            ShowInformation(SeveralCellsMessage());
            return false;
        }
    }
    if (IsSeveralCellsText(text)) {
        ShowInformation(SeveralCellsMessage());
        return false;
    }
    if (text.endsWith(u"\r\n"))
        text.chop(2);
    else if (text.endsWith(u'\n') || text.endsWith(u'\r'))
        text.chop(1);
    if (text.isEmpty()) {
        ShowInformation(QStringLiteral("剪贴板中没有可以粘贴的文字。内容未粘贴。"));
        return false;
    }
    Text = text;
    return true;
}

namespace {

// Every way a line edit pastes, through the one-value rule.
class TOneValuePaste : public QObject
{
public:
    explicit TOneValuePaste(QLineEdit *Edit) : QObject(Edit), FEdit(Edit) {}

protected:
    bool eventFilter(QObject *Watched, QEvent *Event) override
    {
        if (Watched != FEdit)
            return false;
        switch (Event->type()) {
        case QEvent::KeyPress:
            if (static_cast<QKeyEvent *>(Event)->matches(QKeySequence::Paste)) {
                Paste(QGuiApplication::clipboard()->mimeData());
                return true;
            }
            return false;
        case QEvent::ContextMenu:
            ShowMenu(static_cast<QContextMenuEvent *>(Event)->globalPos());
            return true;
        case QEvent::MouseButtonRelease: {
            const auto *mouse = static_cast<QMouseEvent *>(Event);
            if (mouse->button() != Qt::MiddleButton || !QGuiApplication::clipboard()->supportsSelection())
                return false;
            FEdit->setCursorPosition(FEdit->cursorPositionAt(mouse->position().toPoint()));
            Paste(QGuiApplication::clipboard()->mimeData(QClipboard::Selection));
            return true;
        }
        case QEvent::Drop: {
            auto *drop = static_cast<QDropEvent *>(Event);
            const QMimeData *data = drop->mimeData();
            // A plain value (a move of the box's own text among them) drops as the box drops it.
            if (data && data->hasText() && !data->text().contains(u'\t') && !data->text().contains(u'\n')
                && !data->text().contains(u'\r'))
                return false;
            FEdit->setCursorPosition(FEdit->cursorPositionAt(drop->position().toPoint()));
            Paste(data);
            drop->acceptProposedAction();
            return true;
        }
        default:
            return false;
        }
    }

private:
    void Paste(const QMimeData *Data)
    {
        if (FEdit->isReadOnly())
            return;
        QString text;
        if (OneValuePasteText(Data, text))
            FEdit->insert(text);
    }

    // The box's own menu, its 粘贴 going by the rule (and offered for a table without text).
    void ShowMenu(const QPoint &At)
    {
        std::unique_ptr<QMenu> menu(FEdit->createStandardContextMenu());
        // The menu's paste is the action Qt names with its own (translated) caption.
        const QString paste = QLineEdit::tr("&Paste");
        for (QAction *action : menu->actions())
            if (action->objectName() == u"edit-paste" || (!paste.isEmpty() && action->text().startsWith(paste))) {
                QObject::disconnect(action, &QAction::triggered, FEdit, nullptr);
                const QMimeData *data = QGuiApplication::clipboard()->mimeData();
                action->setEnabled(!FEdit->isReadOnly() && data && !data->formats().isEmpty());
                QObject::connect(action, &QAction::triggered, this,
                                 [this] { Paste(QGuiApplication::clipboard()->mimeData()); });
            }
        menu->exec(At);
    }

    QLineEdit *FEdit;
};

} // namespace

void PasteOneValueInto(QLineEdit *Edit)
{
    if (Edit)
        Edit->installEventFilter(new TOneValuePaste(Edit));
}

} // namespace QsSheetPaste
