// Files the layer writes, read by readers that share nothing with it.

#include "qsTestSupport.h"
#include "unWorkbook.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

void FillBook(TWorkbook &Book)
{
    TWorksheet *sheet = Book.AddSheet(QStringLiteral("计算书"));
    TCellStyleSpec title;
    title.Bold = true;
    title.FontSize = 16;
    sheet->SetText(1, 2, QStringLiteral("工程量计算书"));
    sheet->SetStyle(1, 2, Book.Styles().AddStyle(title));
    sheet->Merge(ParseRange(u"B1:D1"));
    TCellStyleSpec number;
    number.NumberFormat = QStringLiteral("0.000");
    sheet->SetNumber(2, 3, 12.5);
    sheet->SetStyle(2, 3, Book.Styles().AddStyle(number));
    sheet->SetText(2, 2, QStringLiteral("墙 <&> 体"));
    sheet->SetValue(2, 4, true);
    for (int r = 3; r <= 5; ++r) {
        sheet->SetNumber(r, 2, r);
        sheet->SetFormula(r, 3, QStringLiteral("B%1*2").arg(r), 2.0 * r);
    }
    sheet->SetFormula(6, 3, QStringLiteral("SUM(C3:C5)"), 24);
    sheet->Merge(ParseRange(u"B7:B9"));
    sheet->SetText(7, 2, QStringLiteral("合并"));
    sheet->SetColumnWidth(2, 30);
    sheet->SetColumnHidden(1, true);
    sheet->SetRowHeight(1, 32);
    sheet->AddRowBreak(4);
    TPageSetup &page = sheet->PageSetup();
    page.PaperSize = 9;
    page.Orientation = TPageSetup::Landscape;
    page.SetMargins(0.394, 0.394, 0.394, 0.394, 0.9, 0);
    page.SetRightHeader(QStringLiteral("第&P页 共&N页"));
    page.PrintArea = QStringLiteral("B1:D9");
    page.PrintTitleRows = QStringLiteral("$1:$3");
    // The first rows go out as a stream, as a long report's do: their texts inline, their
    // formulas written plain; the rest is saved from memory.
    EXPECT_TRUE(sheet->StreamRowsBefore(7));
    Book.AddSheet(QStringLiteral("分部_2"));
}

TEST(WorkbookReaders, OpenpyxlReadsValuesFormulasMergesAndPageSetupBack)
{
    // Debian's own python3 first: that is where python3-openpyxl goes.
    QString python = QStandardPaths::findExecutable(QStringLiteral("python3"), {QStringLiteral("/usr/bin")});
    if (python.isEmpty())
        python = QStandardPaths::findExecutable(QStringLiteral("python3"));
    if (python.isEmpty())
        GTEST_SKIP() << "python3 is not installed";
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("读回.xlsx"));
    TWorkbook book;
    FillBook(book);
    QString error;
    ASSERT_TRUE(book.Save(file, &error)) << error.toStdString();

    QProcess process;
    process.start(python, {QStringLiteral(QS_OPENPYXL_SCRIPT), file});
    ASSERT_TRUE(process.waitForFinished(60000));
    ASSERT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString()
                                     << "\n(python3-openpyxl is installed by scripts/setup)";
    const QJsonObject out = QJsonDocument::fromJson(process.readAllStandardOutput()).object();
    ASSERT_FALSE(out.isEmpty());
    EXPECT_EQ(out[u"sheets"].toArray(), (QJsonArray{QStringLiteral("计算书"), QStringLiteral("分部_2")}));
    const QJsonObject cells = out[u"cells"].toObject();
    EXPECT_EQ(cells[u"B1"].toString(), QStringLiteral("工程量计算书"));
    EXPECT_EQ(cells[u"B2"].toString(), QStringLiteral("墙 <&> 体"));
    EXPECT_DOUBLE_EQ(cells[u"C2"].toDouble(), 12.5);
    EXPECT_TRUE(cells[u"D2"].toObject()[u"bool"].toBool());
    // openpyxl gives a formula cell's formula; the shared ones as their own cell's text.
    EXPECT_EQ(cells[u"C3"].toString(), QStringLiteral("=B3*2"));
    EXPECT_EQ(cells[u"C6"].toString(), QStringLiteral("=SUM(C3:C5)"));
    EXPECT_DOUBLE_EQ(cells[u"B5"].toDouble(), 5);
    EXPECT_EQ(out[u"merges"].toArray(), (QJsonArray{QStringLiteral("B1:D1"), QStringLiteral("B7:B9")}));
    EXPECT_TRUE(out[u"bold"].toBool());
    EXPECT_DOUBLE_EQ(out[u"size"].toDouble(), 16);
    EXPECT_EQ(out[u"number_format"].toString(), QStringLiteral("0.000"));
    EXPECT_DOUBLE_EQ(out[u"width_B"].toDouble(), 30);
    EXPECT_TRUE(out[u"hidden_A"].toBool());
    EXPECT_DOUBLE_EQ(out[u"height_1"].toDouble(), 32);
    EXPECT_DOUBLE_EQ(out[u"default_height"].toDouble(), 14.25);
    EXPECT_EQ(out[u"paper"].toInt(), 9);
    EXPECT_EQ(out[u"orientation"].toString(), QStringLiteral("landscape"));
    EXPECT_EQ(out[u"margins"].toArray(), (QJsonArray{0.394, 0.394, 0.394, 0.394, 0.9, 0}));
    EXPECT_FALSE(out[u"gridlines"].toBool());
    EXPECT_EQ(out[u"right_header"].toString(), QStringLiteral("第&P页 共&N页"));
    EXPECT_TRUE(out[u"print_area"].toString().endsWith(QStringLiteral("$B$1:$D$9"))) << out[u"print_area"].toString().toStdString();
    EXPECT_EQ(out[u"print_title_rows"].toString(), QStringLiteral("$1:$3"));
    EXPECT_EQ(out[u"row_breaks"].toArray(), QJsonArray{3});
}

TEST(WorkbookReaders, LibreOfficeReadsEverySheetWithItsChineseText)
{
    if (QsTest::LibreOffice().isEmpty()) {
        if (QsTest::ReadersRequired())
            FAIL() << "LibreOffice is not installed (scripts/setup installs libreoffice-calc-nogui)";
        GTEST_SKIP() << "LibreOffice is not installed";
    }
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("book.xlsx"));
    TWorkbook book;
    FillBook(book);
    ASSERT_TRUE(book.Save(file));
    QString error;
    ASSERT_TRUE(QsTest::ConvertWithLibreOffice({file}, QStringLiteral("csv"), dir.path(), &error,
                                               {QStringLiteral("book-计算书.csv"), QStringLiteral("book-分部_2.csv")}))
        << error.toStdString();
    QFile csv(dir.filePath(QStringLiteral("book-计算书.csv")));
    ASSERT_TRUE(csv.open(QIODevice::ReadOnly)) << QDir(dir.path()).entryList().join(u' ').toStdString();
    const QString text = QString::fromUtf8(csv.readAll());
    EXPECT_TRUE(text.contains(QStringLiteral("工程量计算书"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("墙 <&> 体")));
    EXPECT_FALSE(text.contains(u'?'));
    EXPECT_TRUE(text.contains(QStringLiteral("12.500"))); // as its number format shows it
    EXPECT_TRUE(text.contains(QStringLiteral(",24")));     // the formula's value
    EXPECT_TRUE(QFileInfo::exists(dir.filePath(QStringLiteral("book-分部_2.csv"))));

    // A start that exits as if it went well but leaves a sheet out is no success: it is
    // tried once more with a new profile, and then fails with what LibreOffice said.
    QTemporaryDir other;
    EXPECT_FALSE(QsTest::ConvertWithLibreOffice({file}, QStringLiteral("csv"), other.path(), &error,
                                                {QStringLiteral("book-计算书.csv"), QStringLiteral("book-没有的表.csv")}));
    EXPECT_TRUE(error.contains(QStringLiteral("start 2")) && error.contains(QStringLiteral("book-没有的表.csv")))
        << error.toStdString();
    EXPECT_TRUE(QFileInfo(other.filePath(QStringLiteral("book-计算书.csv"))).size() > 0);
}

QString FromCodePoints(const QJsonArray &Codes)
{
    QString text;
    for (const QJsonValue &code : Codes) {
        const char32_t c = char32_t(code.toInt());
        if (c > 0xFFFF) {
            text += QChar(QChar::highSurrogate(c));
            text += QChar(QChar::lowSurrogate(c));
        } else {
            text += QChar(char16_t(c));
        }
    }
    return text;
}

// The first field of each record of a CSV text (fields in double quotes may hold breaks).
QStringList FirstFields(const QString &Csv)
{
    QStringList fields;
    QString field;
    bool quoted = false;
    bool first = true;
    for (qsizetype i = 0; i < Csv.size(); ++i) {
        const QChar ch = Csv[i];
        if (quoted) {
            if (ch == u'"' && i + 1 < Csv.size() && Csv[i + 1] == u'"')
                field += ch, ++i;
            else if (ch == u'"')
                quoted = false;
            else
                field += ch;
        } else if (ch == u'"') {
            quoted = true;
        } else if (ch == u',') {
            first = false;
        } else if (ch == u'\n') {
            fields.append(field);
            field.clear();
            first = true;
        } else if (first) {
            field += ch;
        }
    }
    if (!field.isEmpty())
        fields.append(field);
    return fields;
}

// The characters a text holds that go as the workbook format's "_xHHHH_" escapes: the
// controls but tab and line feed, the two non-characters and halves of surrogate pairs.
QStringList EscapedCharacters()
{
    QStringList chars;
    for (char16_t c = 1; c < 0x20; ++c)
        if (c != u'\t' && c != u'\n')
            chars << QString(QChar(c));
    for (char16_t c : {char16_t(0xFFFE), char16_t(0xFFFF), char16_t(0xD800), char16_t(0xDC00)})
        chars << QString(QChar(c));
    return chars;
}

// Text as openpyxl gives a shared string: it drops every "x005F_" and resolves no other
// escape, so each escaped character stands as its escape.
QString AsOpenpyxlSharedString(const QString &Text)
{
    QString out;
    for (qsizetype i = 0; i < Text.size(); ++i) {
        const char16_t u = Text[i].unicode();
        const bool pair = Text[i].isHighSurrogate() && i + 1 < Text.size() && Text[i + 1].isLowSurrogate();
        const bool lowOfPair = Text[i].isLowSurrogate() && i > 0 && Text[i - 1].isHighSurrogate();
        if ((u < 0x20 && u != u'\t' && u != u'\n') || u == 0xFFFE || u == 0xFFFF || (QChar::isSurrogate(u) && !pair && !lowOfPair))
            out += QStringLiteral("_x") + QString::number(Text[i].unicode(), 16).toUpper().rightJustified(4, u'0') + u'_';
        else
            out += Text[i];
    }
    return out.remove(QStringLiteral("x005F_"));
}

// Sheet names and texts as written read back as they were: in our own reader, in openpyxl
// and in LibreOffice. Names with "%" and a digit are kept as they are; a name that loses
// characters no name may hold stays apart from the others, and a sheet that asked for the
// clean name keeps it whichever came first. Texts hold every kind of character, a literal
// "_x0041_" or "_x0041" next to each character that goes as an escape (the escape written
// next to it must neither close nor open it) and "%" with digits. The first sheet goes out
// as a stream (inline texts), the second from memory (the shared strings).
TEST(WorkbookReaders, EveryCharacterOfNamesAndTextsReadsBackAsWritten)
{
    QStringList texts = QsTest::EveryCharacterClass();
    for (const QString &c : EscapedCharacters())
        texts << QStringLiteral("_x0041") + c << c + QStringLiteral("x0041_") << QStringLiteral("_x0041_") + c + QStringLiteral("_x0041_");
    for (int d = 0; d <= 9; ++d)
        texts << QStringLiteral("第%") + QString::number(d) + QStringLiteral("项");
    texts << QStringLiteral("100%") << QStringLiteral("%1%2%3") << QStringLiteral("S%1 _x0041");

    struct TName
    {
        QString Asked;
        QString Name;     // as the book names it, and every reader reads it
        QString Openpyxl; // where openpyxl differs: it resolves no escape in a sheet's name
    };
    std::vector<TName> sheetNames = {
        {QStringLiteral("表\x01名"), QStringLiteral("表名(2)"), {}}, // the cleaned name first,
        {QStringLiteral("表名"), QStringLiteral("表名"), {}},         // then the clean one
        {QStringLiteral("图名"), QStringLiteral("图名"), {}},         // and the other way round
        {QStringLiteral("图\x02名"), QStringLiteral("图名(2)"), {}},
        {QStringLiteral("名") + QChar(char16_t(0xDC00)), QStringLiteral("名"), {}},
        {QStringLiteral("S1"), QStringLiteral("S1"), {}},
        {QStringLiteral("a%1"), QStringLiteral("a%1"), {}},
        {QStringLiteral("b%2x"), QStringLiteral("b%2x"), {}},
        {QStringLiteral("100%"), QStringLiteral("100%"), {}},
        {QStringLiteral("_x0041_"), QStringLiteral("_x0041_"), QStringLiteral("_x005F_x0041_")},
        {QStringLiteral("%1_x0041"), QStringLiteral("%1_x0041"), {}},
    };
    for (int d = 0; d <= 9; ++d)
        sheetNames.push_back({QStringLiteral("%") + QString::number(d), QStringLiteral("%") + QString::number(d), {}});
    QStringList names;
    QStringList expectedNames;
    for (const TName &name : sheetNames) {
        names << name.Asked;
        expectedNames << name.Name;
    }
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("chars.xlsx"));
    {
        TWorkbook book;
        for (int s = 0; s < names.size(); ++s) {
            TWorksheet *sheet = book.AddSheet(names[s]);
            if (s < 2)
                for (int r = 0; r < texts.size(); ++r)
                    sheet->SetText(r + 1, 1, texts[r]);
        }
        // A print area is a defined name that holds the sheet's name.
        book.Sheet(6)->SetText(1, 1, QStringLiteral("区"));
        book.Sheet(6)->PageSetup().PrintArea = QStringLiteral("A1:B2");
        ASSERT_TRUE(book.Sheet(0)->StreamRowsBefore(int(texts.size()) + 1));
        QString error;
        ASSERT_TRUE(book.Save(file, &error)) << error.toStdString();
    }

    {
        SCOPED_TRACE("our reader");
        TWorkbook back;
        QString error;
        ASSERT_TRUE(back.Load(file, &error)) << error.toStdString();
        ASSERT_EQ(back.SheetCount(), names.size());
        for (int s = 0; s < names.size(); ++s)
            EXPECT_EQ(back.Sheet(s)->Name(), expectedNames[s]);
        for (int s = 0; s < 2; ++s)
            for (int r = 0; r < texts.size(); ++r)
                EXPECT_EQ(back.Sheet(s)->Value(r + 1, 1).toString(), texts[r]) << "sheet " << s << " case " << r;
        EXPECT_EQ(back.Sheet(6)->PageSetup().PrintArea, QStringLiteral("A1:B2"));
    }

    const QString python = QsTest::Python3();
    if (!python.isEmpty()) {
        SCOPED_TRACE("openpyxl");
        QProcess process;
        process.start(python, {QStringLiteral(QS_OPENPYXL_TEXTS_SCRIPT), file});
        ASSERT_TRUE(process.waitForFinished(60000));
        ASSERT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
        const QJsonArray sheets = QJsonDocument::fromJson(process.readAllStandardOutput()).array();
        ASSERT_EQ(sheets.size(), names.size());
        for (int s = 0; s < names.size(); ++s) {
            const QJsonObject sheet = sheets[s].toObject();
            const TName &name = sheetNames[size_t(s)];
            EXPECT_EQ(FromCodePoints(sheet[u"name"].toArray()), name.Openpyxl.isEmpty() ? name.Name : name.Openpyxl);
            if (s >= 2)
                continue;
            const QJsonArray read = sheet[u"texts"].toArray();
            ASSERT_EQ(read.size(), texts.size());
            for (int r = 0; r < texts.size(); ++r) {
                const QJsonObject text = read[r].toObject();
                // Inline texts openpyxl gives as written, and its own helper resolves their
                // escapes; its way with shared strings cannot give back an escape at all.
                if (s == 0)
                    EXPECT_EQ(FromCodePoints(text[u"resolved"].toArray()), texts[r]) << "case " << r;
                else
                    EXPECT_EQ(FromCodePoints(text[u"raw"].toArray()), AsOpenpyxlSharedString(texts[r])) << "case " << r;
            }
        }
    } else if (QsTest::ReadersRequired()) {
        ADD_FAILURE() << "python3 is not installed";
    }

    if (QsTest::LibreOffice().isEmpty()) {
        if (QsTest::ReadersRequired())
            FAIL() << "LibreOffice is not installed (scripts/setup installs libreoffice-calc-nogui)";
        return;
    }
    SCOPED_TRACE("LibreOffice");
    QString error;
    ASSERT_TRUE(QsTest::ConvertWithLibreOffice({file}, QStringLiteral("csv"), dir.path(), &error)) << error.toStdString();
    for (int s = 0; s < names.size(); ++s)
        EXPECT_TRUE(QFileInfo::exists(dir.filePath(QStringLiteral("chars-%1.csv").arg(expectedNames[s]))))
            << expectedNames[s].toStdString() << " among " << QDir(dir.path()).entryList().join(u' ').toStdString();
    for (int s = 0; s < 2; ++s) {
        QFile csv(dir.filePath(QStringLiteral("chars-%1.csv").arg(expectedNames[s])));
        ASSERT_TRUE(csv.open(QIODevice::ReadOnly)) << QDir(dir.path()).entryList().join(u' ').toStdString();
        const QStringList read = FirstFields(QString::fromUtf8(csv.readAll()));
        ASSERT_EQ(read.size(), texts.size()) << read.join(u'|').toStdString();
        for (int r = 0; r < texts.size(); ++r) {
            // LibreOffice's cells hold paragraphs: a carriage return before a line feed is one
            // break there; and UTF-8 cannot carry half of a surrogate pair to the CSV file.
            bool lone = false;
            for (qsizetype i = 0; i < texts[r].size(); ++i)
                if (texts[r][i].isSurrogate()
                    && !(texts[r][i].isHighSurrogate() && i + 1 < texts[r].size() && texts[r][i + 1].isLowSurrogate())
                    && !(texts[r][i].isLowSurrogate() && i > 0 && texts[r][i - 1].isHighSurrogate()))
                    lone = true;
            if (lone)
                continue;
            QString expected = texts[r];
            expected.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
            EXPECT_EQ(read[r], expected) << "sheet " << s << " case " << r;
        }
    }
}

} // namespace
