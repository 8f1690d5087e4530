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

#include <algorithm>

namespace {

// The pieces of a text between Open..Close pairs, in order, each searched after the end of
// the previous pair.
QList<QStringView> Pairs(QStringView Text, QStringView Open, QStringView Close)
{
    QList<QStringView> found;
    qsizetype from = 0;
    while (true) {
        const qsizetype start = Text.indexOf(Open, from, Qt::CaseInsensitive);
        if (start < 0)
            break;
        const qsizetype end = Text.indexOf(Close, start + Open.size(), Qt::CaseInsensitive);
        if (end < 0)
            break;
        found.append(Text.mid(start, end + Close.size() - start));
        from = end + Close.size();
    }
    return found;
}

QString DecodeFormat(const QByteArray &Bytes)
{
    // A Windows clipboard block ends in a zero byte; what follows it is no text.
    const qsizetype zero = Bytes.indexOf('\0');
    return QString::fromUtf8(zero < 0 ? Bytes : Bytes.left(zero));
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
    Rows = 0;
    Cols = 0;
    const qsizetype start = Html.indexOf(u"<table", 0, Qt::CaseInsensitive);
    if (start < 0)
        return;
    const qsizetype end = Html.indexOf(u"</table>", start, Qt::CaseInsensitive);
    const QStringView table = QStringView(Html).mid(start, end < 0 ? -1 : end - start);
    for (QStringView row : Pairs(table, u"<tr", u"</tr>")) {
        ++Rows;
        Cols = std::max(Cols, int(Pairs(row, u"<td", u"</td>").size()));
    }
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

namespace {

// One cell of an HTML table: its start tag's attributes, what it holds, and how many
// columns it spans.
struct THtmlCell
{
    QStringView Tag;
    QStringView Content;
    int Span = 1;
};

// The cells of the first table of an HTML text, row by row: every "<tr" … "</tr>" pair a
// row, every "<td" … "</td>" pair in it a cell, as the block's size counts them.
QList<QList<THtmlCell>> HtmlTableCells(QStringView Html)
{
    QList<QList<THtmlCell>> rows;
    const qsizetype start = Html.indexOf(u"<table", 0, Qt::CaseInsensitive);
    if (start < 0)
        return rows;
    const qsizetype end = Html.indexOf(u"</table>", start, Qt::CaseInsensitive);
    const QStringView table = Html.mid(start, end < 0 ? -1 : end - start);
    static const QRegularExpression span(QStringLiteral(R"re(\scolspan\s*=\s*["']?(\d+))re"),
                                         QRegularExpression::CaseInsensitiveOption);
    // Only as many places in a row as a row of a text table can hold.
    constexpr int mostPlaces = int(AskAboveCols) * 64;
    for (QStringView row : Pairs(table, u"<tr", u"</tr>")) {
        QList<THtmlCell> cells;
        int places = 0;
        for (QStringView cell : Pairs(row, u"<td", u"</td>")) {
            if (places >= mostPlaces)
                break;
            const qsizetype close = cell.indexOf(u'>');
            THtmlCell found;
            found.Tag = cell.left(close < 0 ? cell.size() : close);
            // The pair ends in "</td>": what lies between the start tag and it.
            const qsizetype from = close < 0 ? cell.size() - 5 : close + 1;
            found.Content = cell.mid(from, std::max<qsizetype>(0, cell.size() - 5 - from));
            found.Span = std::clamp(span.match(found.Tag).captured(1).toInt(), 1, mostPlaces - places);
            places += found.Span;
            cells.append(found);
        }
        rows.append(cells);
    }
    return rows;
}

// A character reference at the start of Text ("&amp;", "&#8212;", "&#x4e00;"): the character
// and the reference's length; a null text for none.
QString CharacterReference(QStringView Text, qsizetype &Length)
{
    const qsizetype semicolon = Text.left(12).indexOf(u';');
    if (semicolon < 2)
        return {};
    const QStringView name = Text.mid(1, semicolon - 1);
    Length = semicolon + 1;
    if (name.startsWith(u'#')) {
        bool ok = false;
        const uint code = name.size() > 1 && (name.at(1) == u'x' || name.at(1) == u'X') ? name.mid(2).toUInt(&ok, 16)
                                                                                      : name.mid(1).toUInt(&ok, 10);
        if (!ok || code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            return {};
        const char32_t character = code;
        return QString::fromUcs4(&character, 1);
    }
    static const QList<std::pair<QStringView, QStringView>> names{
        {u"amp", u"&"}, {u"lt", u"<"}, {u"gt", u">"}, {u"quot", u"\""}, {u"apos", u"'"}, {u"nbsp", u" "}};
    for (const auto &[known, character] : names)
        if (name.compare(known, Qt::CaseInsensitive) == 0)
            return character.toString();
    return {};
}

// What a cell shows: the tags dropped (a line break kept as a blank), character references
// read, every run of blanks one blank, none at either end.
QString HtmlCellText(QStringView Content)
{
    QString text;
    text.reserve(Content.size());
    bool blank = false;
    const auto put = [&](QStringView piece) {
        for (const QChar c : piece) {
            if (c.isSpace()) {
                blank = !text.isEmpty();
                continue;
            }
            if (blank)
                text += u' ';
            blank = false;
            text += c;
        }
    };
    for (qsizetype i = 0; i < Content.size();) {
        const QChar c = Content.at(i);
        if (c == u'<') {
            const qsizetype close = Content.indexOf(u'>', i);
            const QStringView tag = Content.mid(i, close < 0 ? -1 : close - i);
            if (tag.startsWith(u"<br", Qt::CaseInsensitive) || tag.startsWith(u"<p", Qt::CaseInsensitive))
                put(u" ");
            i = close < 0 ? Content.size() : close + 1;
            continue;
        }
        qsizetype length = 1;
        const QString character = c == u'&' ? CharacterReference(Content.mid(i), length) : QString();
        if (character.isNull()) {
            length = 1;
            put(Content.mid(i, 1));
        } else {
            put(character);
        }
        i += length;
    }
    return text;
}

} // namespace

QList<QStringList> HtmlRawValues(const QString &Html)
{
    // sdval="1234.5" (quoted or not), x:num="1234.5"; an x:num without a value says the
    // shown text is the number itself.
    static const QRegularExpression raw(QStringLiteral(R"re(\s(?:sdval|x:num)\s*=\s*(?:"([^"]*)"|'([^']*)'|([^\s>"']+)))re"),
                                        QRegularExpression::CaseInsensitiveOption);
    QList<QStringList> rows;
    for (const QList<THtmlCell> &cells : HtmlTableCells(Html)) {
        QStringList values;
        for (const THtmlCell &cell : cells) {
            const QRegularExpressionMatch match = raw.match(cell.Tag);
            QString value;
            if (match.hasMatch())
                for (int g = 1; g <= 3 && value.isNull(); ++g)
                    if (match.capturedLength(g) > 0)
                        value = match.captured(g);
            values.append(value);
            for (int k = 1; k < cell.Span; ++k)
                values.append(QString());
        }
        rows.append(values);
    }
    return rows;
}

QList<QStringList> HtmlCellTexts(const QString &Html)
{
    QList<QStringList> rows;
    for (const QList<THtmlCell> &cells : HtmlTableCells(Html)) {
        QStringList texts;
        for (const THtmlCell &cell : cells) {
            texts.append(HtmlCellText(cell.Content));
            for (int k = 1; k < cell.Span; ++k)
                texts.append(QString());
        }
        rows.append(texts);
    }
    return rows;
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

QList<QStringList> RawValues(const QMimeData *Data)
{
    const QString html = FirstHtmlTable(Data);
    return html.isNull() ? QList<QStringList>() : HtmlRawValues(html);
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
