/*
 * Tests a table that pairs Excel function names with the program's own underscore names and
 * rewrites formula text with it. The tests fill the table from the shipped XML file, by hand
 * through Add, or from small XML files in a temporary folder. They check both directions: whole
 * formulas going to program names, and single names going back to Excel names. The last test
 * drives the program-wide table, which sits in a global pointer and finds its file through the
 * global ProgramFolder, so it sets both before creating the table and restores both at its end.
 */
#include "unQsExcelFuncTranslate.h"

#include "gloQsConst.h"
#include "qsTestSupport.h"
#include "unCalcObj.h"
#include "unMessageService.h"
#include "unPlatformPaths.h"
#include "unQsError.h"
#include "unQsFuncExprCalcObj.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// The path comes back even if the file could not be opened, so a failed write shows only in the
// checks that read the file. Any folder within Name must exist already, since opening a QFile
// creates none.
QString WriteFile(const QTemporaryDir &Dir, const QString &Name, const QByteArray &Content)
{
    const QString path = Dir.filePath(Name);
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(Content);
    return path;
}

QString ShippedTable()
{
    return QsTest::ProgramDataPath(QStringLiteral("系统数据/ExcelFuncTrans.xml"));
}

} // namespace

TEST(ExcelFuncTable, ShippedTableMapsKnownFunctions)
{
    const TQsExcelFuncTranslate table(ShippedTable());
    // An empty table would let the loop below pass without checking a single pair.
    ASSERT_GT(table.Count(), 0);

    // Every program name of the table is a function the work-sheet calculator knows.
    TCalcObj calc;
    // Hooked before the loop, because the lookups ask this calculator for its built-in and its
    // hooked functions alike.
    HookExtraExprFunctions(&calc);
    for (int i = 0; i < table.Count(); ++i) {
        SCOPED_TRACE(qPrintable(table.Item(i).ExcelFunc));
        EXPECT_GE(calc.FuncParamCount(table.Item(i).ProgramFunc), 0);
        // Also fails if two pairs share a program name, since the way back gives the Excel name of
        // the first such pair.
        EXPECT_EQ(table.ProgramToExcel(table.Item(i).ProgramFunc), table.Item(i).ExcelFunc);
    }

    // Names that contain one another are the hard case: ATAN2 holds both ATAN and TAN, so a plain
    // text replacement of TAN would turn ATAN2( into A_TAN2(.
    const struct
    {
        const char *excel;
        const char *program;
    } rows[] = {
        {"SQRT(A1)*2", "_SQRT(A1)*2"},
        {"ATAN2(A1,B1)+ATAN(C1)-TAN(D1)", "_ARCTAN2(A1,B1)+_ATAN(C1)-_TAN(D1)"},
        {"ACOS(A1)+COS(B1)", "_ARCCOS(A1)+_COS(B1)"},
        {"LOG10(A1)+LN(B1)", "_LOG10(A1)+_LN(B1)"},
        {"MAX(MIN(A1,2),B1)", "_MAX(_MIN(A1,2),B1)"},
        {"INT(A1)+POINT(B1)", "_INT(A1)+POINT(B1)"},
        // Cells whose column letters spell a function name stay cells.
        {"TAN1+SIN2*COS(C1)", "TAN1+SIN2*_COS(C1)"},
        {"SUM(A1:A3)+ROUND(B1,2)", "SUM(A1:A3)+ROUND(B1,2)"},
        {"sqrt(A1)", "sqrt(A1)"},
        // Each name once, where it stands, and only as a call.
        {"ATAN(A1)+TAN(B1)", "_ATAN(A1)+_TAN(B1)"},
        {"TAN(A1)+ATAN(B1)+ATAN2(A1,B1)", "_TAN(A1)+_ATAN(B1)+_ARCTAN2(A1,B1)"},
        {"SQRT+1", "SQRT+1"},
        // Column codes in brackets and texts in quotation marks are no function names.
        {"[SQRT]*SQRT([MAX])", "[SQRT]*_SQRT([MAX])"},
        {"\"MAX(\"&MAX(A1,B1)", "\"MAX(\"&_MAX(A1,B1)"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.excel);
        EXPECT_EQ(table.ExcelToProgram(QString::fromLatin1(row.excel)), QString::fromLatin1(row.program));
    }
    // The way back ignores case, unlike the way from Excel, where sqrt( stays as it is. It
    // compares whole names, so _SQR is not taken for the start of _SQRT, and an unknown name is
    // returned unchanged.
    EXPECT_EQ(table.ProgramToExcel(QStringLiteral("_ArcTan2")), QStringLiteral("ATAN2"));
    EXPECT_EQ(table.ProgramToExcel(QStringLiteral("_CUBE")), QStringLiteral("_CUBE"));
    EXPECT_EQ(table.ProgramToExcel(QStringLiteral("_SQR")), QStringLiteral("_SQR"));
}

TEST(ExcelFuncTable, NamesStandingOnTheirOwnOnly)
{
    // The braces matter: table(QString()) in parentheses would declare a function.
    TQsExcelFuncTranslate table{QString()};
    table.Add(QStringLiteral("SUM"), QStringLiteral("_SUM"));
    table.Add(QStringLiteral("SUMIF"), QStringLiteral("_SUMIF"));
    // A pair without an Excel name must match nowhere; otherwise _EMPTY would turn up in the
    // results below.
    table.Add(QString(), QStringLiteral("_EMPTY"));
    // SUM and SUMX now both lead to _SUM, and the way back must choose SUM, the pair added first.
    table.Add(QStringLiteral("SUMX"), QStringLiteral("_SUM"));
    table.Add(QStringLiteral("_SUM"), QStringLiteral("_WRONG"));
    const struct
    {
        const char *excel;
        const char *program;
    } rows[] = {
        {"SUM(A1)", "_SUM(A1)"},
        {"SUMIF(A1)", "_SUMIF(A1)"},
        {"SUMIF(A1)+SUM(B1)", "_SUMIF(A1)+_SUM(B1)"},
        {"SUM(A1)+SUM(B1)", "_SUM(A1)+_SUM(B1)"},
        {"ISUM(A1)+SUM2", "ISUM(A1)+SUM2"},
        {"Sum(A1)", "Sum(A1)"},
        {"", ""},
        // A program name that is the Excel name of a later pair is not mapped again.
        {"SUMX(A1)", "_SUM(A1)"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.excel);
        EXPECT_EQ(table.ExcelToProgram(QString::fromLatin1(row.excel)), QString::fromLatin1(row.program));
    }
    EXPECT_EQ(table.ProgramToExcel(QStringLiteral("_sum")), QStringLiteral("SUM"));
    EXPECT_EQ(table.ProgramToExcel(QStringLiteral("_SUMX")), QStringLiteral("_SUMX"));
}

TEST(ExcelFuncTable, FileForms)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());

    // The child's own name does not count, a missing attribute is empty, order is kept.
    const QString any = WriteFile(dir, QStringLiteral("any.xml"),
                                  R"(<?xml version="1.0" encoding="GB2312"?><T><A ExcelFunc="SQRT" ProgramFunc="_SQRT"/>)"
                                  R"(<B ProgramFunc="_NONE"/><C ExcelFunc="MAX" ProgramFunc="_MAX">x</C></T>)");
    const TQsExcelFuncTranslate table(any);
    // Asserted because the Item calls below index up to 2.
    ASSERT_EQ(table.Count(), 3);
    EXPECT_EQ(table.Item(0).ExcelFunc, QStringLiteral("SQRT"));
    EXPECT_TRUE(table.Item(1).ExcelFunc.isEmpty());
    EXPECT_EQ(table.Item(1).ProgramFunc, QStringLiteral("_NONE"));
    EXPECT_EQ(table.Item(2).ProgramFunc, QStringLiteral("_MAX"));

    // A missing file gives an empty table, which gives every text back.
    const TQsExcelFuncTranslate missing(dir.filePath(QStringLiteral("none.xml")));
    EXPECT_EQ(missing.Count(), 0);
    EXPECT_EQ(missing.ExcelToProgram(QStringLiteral("SQRT(A1)")), QStringLiteral("SQRT(A1)"));
    EXPECT_EQ(missing.ProgramToExcel(QStringLiteral("_SQRT")), QStringLiteral("_SQRT"));

    // A damaged file is named in the failure, with the place of the fault.
    const QString damaged = WriteFile(dir, QStringLiteral("damaged.xml"), "<T>\n<A ExcelFunc=\"SQRT\" </T>");
    // A constructor that returns normally would skip the checks in the handler, so that path
    // reports a failure itself.
    try {
        TQsExcelFuncTranslate broken(damaged);
        ADD_FAILURE() << "a damaged table was read";
    } catch (const EQsError &e) {
        EXPECT_TRUE(e.Message().contains(damaged)) << qPrintable(e.Message());
        // The content has one line break, and the fault follows it: the "<" of "</T>" comes where
        // the tag A should continue or close.
        EXPECT_TRUE(e.Message().contains(QStringLiteral("第2行"))) << qPrintable(e.Message());
    }
}

TEST(ExcelFuncTable, ProgramWideTableStartsEvenFromADamagedFile)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString savedFolder = ProgramFolder;
    TQsExcelFuncTranslate *const savedTable = GlobalExcelFuncTranslate;
    // Cleared so that the create and free calls below work on this test's own table and leave the
    // saved one alone.
    GlobalExcelFuncTranslate = nullptr;
    ProgramFolder = dir.path() + u'/';
    ASSERT_TRUE(QDir(dir.path()).mkdir(SystemDataFolder.toString()));
    // The two names are joined without a separator, so SystemDataFolder must bring its own
    // trailing slash for the file to land in the folder just made.
    WriteFile(dir, SystemDataFolder.toString() + ExcelFuncFileName.toString(), "<ExcelFuncTrans><FuncItem");

    // Must exist before the table is created, so that the warning about the damaged file is
    // recorded here.
    TScriptedMessageService messages;
    CreateExcelFuncTable();
    ASSERT_NE(GlobalExcelFuncTranslate, nullptr);
    EXPECT_EQ(GlobalExcelFuncTranslate->Count(), 0);
    ASSERT_EQ(messages.Shown().size(), 1);
    EXPECT_EQ(messages.Shown().at(0).Kind, TMsgKind::Warning);
    EXPECT_TRUE(messages.Texts().at(0).contains(QStringLiteral("ExcelFuncTrans.xml")));
    // The damaged file left an empty table, so the name comes back unchanged.
    EXPECT_EQ(ExcelFuncNameOf(QStringLiteral("_SQRT")), QStringLiteral("_SQRT"));
    FreeExcelFuncTable();
    EXPECT_EQ(GlobalExcelFuncTranslate, nullptr);

    // The shipped table through the program folder.
    ProgramFolder = IncludeTrailingSlash(QFileInfo(ShippedTable()).absolutePath() + QStringLiteral("/.."));
    CreateExcelFuncTable();
    ASSERT_NE(GlobalExcelFuncTranslate, nullptr);
    EXPECT_EQ(ExcelFuncNameOf(QStringLiteral("_SQRT")), QStringLiteral("SQRT"));
    FreeExcelFuncTable();
    // Here the pointer is null again, and the lookup must still return the name it was given.
    EXPECT_EQ(ExcelFuncNameOf(QStringLiteral("_SQRT")), QStringLiteral("_SQRT"));
    // Still the one warning from the damaged file: loading the shipped table added none.
    EXPECT_EQ(messages.Shown().size(), 1);

    GlobalExcelFuncTranslate = savedTable;
    ProgramFolder = savedFolder;
}
