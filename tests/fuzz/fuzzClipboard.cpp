// The paste's clipboard parsers: the "XML Spreadsheet" form, HTML tables and tab-separated
// text, each given the same bytes.

#include "fmWorkBook.h"
#include "qsFuzzSupport.h"

QS_FUZZ_START(false)

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size)
{
    using namespace QsSheetPaste;
    const QByteArray bytes = QsFuzz::Bytes(Data, Size);
    int rows = -1;
    int cols = -1;
    XmlSpreadsheetSize(bytes, rows, cols);
    QsFuzz::Check(rows >= 0 && cols >= 0, "the XML form's size is never negative");
    const QString text = QString::fromUtf8(bytes);
    HtmlTableSize(text, rows, cols);
    QsFuzz::Check(rows >= 0 && cols >= 0, "the HTML table's size is never negative");
    for (const QStringList &line : TextValues(text))
        for (const QString &value : line)
            (void)PastedExpr(value);
    // The cells' shown texts and raw values come from one walk of the table: as many rows,
    // and a row's texts never fewer places than its values.
    const QList<QStringList> shown = HtmlCellTexts(text);
    const QList<QStringList> raw = HtmlRawValues(text);
    QsFuzz::Check(shown.size() == raw.size(), "shown texts and raw values have the same rows");
    for (qsizetype r = 0; r < shown.size() && r < raw.size(); ++r)
        QsFuzz::Check(shown[r].size() == raw[r].size(), "shown texts and raw values have the same places");
    for (const QStringList &line : shown)
        for (const QString &value : line)
            QsFuzz::Check(value == value.trimmed(), "a shown text has no blank at either end");
    return 0;
}
