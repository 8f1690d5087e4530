// Sheet templates: a sheet's column layout written to a ".wbt" file and read back into a
// sheet, the names a template may bear, and damaged files.

#include "tstQsBusiFixture.h"

#include "gloQsConst.h"
#include "qsTestSupport.h"
#include "unMessageService.h"
#include "unQsWorkBook.h"
#include "unQsWorkSheet.h"
#include "unQsWorkTemplate.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QDirIterator>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

namespace {

// A file that cannot be opened gives an empty array, just as an empty file does, so a missing file
// shows up in the caller's comparison of contents.
QByteArray ReadAll(const QString &FileName)
{
    QFile file(FileName);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// ASSERT_TRUE needs a function returning void and leaves only this helper, so the calling test
// runs on after a failure. The file is closed on return, so the bytes are there for the next
// reader.
void WriteAll(const QString &FileName, const QByteArray &Bytes)
{
    QFile file(FileName);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(Bytes);
}

// Every element of an XML text with its attributes, in document order; the columns' IDs
// are left out: a sheet takes a template's columns under IDs of its own (none outside a
// project).
QStringList ElementsOf(const QByteArray &Xml)
{
    QStringList elements;
    QXmlStreamReader reader(Xml);
    // A syntax error also makes atEnd() true, so damaged XML ends the loop early and is reported
    // by the check after it.
    while (!reader.atEnd())
        if (reader.readNext() == QXmlStreamReader::StartElement) {
            QString line = reader.name().toString();
            for (const QXmlStreamAttribute &attribute : reader.attributes())
                if (attribute.name() != u"ID")
                    line += QStringLiteral(" %1=%2").arg(attribute.name(), attribute.value());
            elements.append(line);
        }
    EXPECT_FALSE(reader.hasError()) << reader.errorString().toStdString();
    return elements;
}

} // namespace

// Messages is declared before Book, so it is constructed first and destroyed last, and is there
// for the whole life of the book. Sheet points into Book and is not deleted here.
class WorkTemplateTest : public ::testing::Test
{
protected:
    // The tests count on the default sheet having seven columns and two rows. A failed assertion
    // here keeps the test body from running.
    void SetUp() override
    {
        ASSERT_TRUE(Dir.isValid());
        Book.InitDefaultBook();
        Sheet = Book.GetFirstSheet();
    }
    QString PathOf(const QString &Name) const { return Dir.path() + QLatin1Char('/') + Name; }

    TScriptedMessageService Messages;
    QTemporaryDir Dir;
    TQsWorkBook Book;
    TQsWorkSheet *Sheet = nullptr;
};

TEST_F(WorkTemplateTest, SheetLayoutSurvivesATemplate)
{
    // The ampersand must be escaped in the file and come back as a single character.
    Sheet->SetName(QStringLiteral("A&B"));
    TQsWorkColList *cols = Sheet->GetWorkColList();
    // The default layout must hold the codes 结果1 and 结果2, since the column found is used at once.
    cols->FindByCode(QStringLiteral("结果1"))->SetExpr(QStringLiteral("[参数1]*[参数2]"));
    cols->FindByCode(QStringLiteral("结果1"))->SetUnits(QStringLiteral("m²"));
    cols->FindByCode(QStringLiteral("结果2"))->SetDigits(0);
    // A third row makes this sheet differ from a freshly loaded one, which has two.
    Sheet->AppendRow();
    const QString file = PathOf(QStringLiteral("墙体.wbt"));
    Sheet->SaveTemplate(file);
    // The sheet keeps its own columns and rows.
    EXPECT_EQ(cols->Count(), 7);
    EXPECT_EQ(Sheet->GetWorkRowList()->Count(), 3);

    const QByteArray text = ReadAll(file);
    // Pins the exact opening bytes: no XML declaration, the escaped name, a space before the
    // bracket, and the first column straight after it.
    EXPECT_TRUE(text.startsWith("<Template Name=\"A&amp;B\" ><WorkCol")) << text.toStdString();
    EXPECT_TRUE(text.endsWith("</WorkCol></Template>"));

    TQsWorkBook other;
    TQsWorkSheet *target = other.GetFirstSheet();
    ASSERT_EQ(target->LoadTemplate(file), 0);
    EXPECT_EQ(target->GetName(), QStringLiteral("A&B"));
    TQsWorkColList *read = target->GetWorkColList();
    // Fatal on a mismatch, because the loop below indexes seven columns.
    ASSERT_EQ(read->Count(), 7);
    for (int i = 0; i < 7; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(read->Column(i)->GetCode(), cols->Column(i)->GetCode());
        EXPECT_EQ(read->Column(i)->GetColType(), cols->Column(i)->GetColType());
        EXPECT_EQ(read->Column(i)->GetDigits(), cols->Column(i)->GetDigits());
        EXPECT_EQ(read->Column(i)->GetUnits(), cols->Column(i)->GetUnits());
        EXPECT_EQ(read->Column(i)->GetExpr(), cols->Column(i)->GetExpr());
    }
    // Rows are not part of a template: three were there at saving, yet the loaded sheet has two.
    ASSERT_EQ(target->GetWorkRowList()->Count(), 2);
    for (int r = 0; r < 2; ++r) {
        const TQsWorkCellList *cells = target->GetWorkRowList()->Row(r)->GetWorkCellList();
        ASSERT_EQ(cells->Count(), 7);
        // Compares identity, not content: each cell must refer to the column now at its position
        // in the loaded sheet, not to an equal one elsewhere.
        for (int c = 0; c < 7; ++c)
            EXPECT_EQ(cells->Cell(c)->GetWorkCol(), read->Column(c));
    }
}

// Every template shipped with the program reads whole: a sheet that took it writes every
// element and attribute the file holds, with the same values.
TEST_F(WorkTemplateTest, EveryShippedTemplateReadsBackWhole)
{
    QStringList files;
    QDirIterator found(QsTest::ProgramDataPath(QString()), {QStringLiteral("*") + TQsWorkTemplate::GetTemplateExt()},
                       QDir::Files, QDirIterator::Subdirectories);
    while (found.hasNext())
        files.append(found.next());
    // With no files found the loop would check nothing and the test would still pass.
    ASSERT_FALSE(files.isEmpty());
    for (const QString &path : files) {
        SCOPED_TRACE(path.toStdString());
        // A new book for each file, so columns left from one template cannot hide a loss in the
        // next.
        TQsWorkBook book;
        book.InitDefaultBook();
        TQsWorkSheet *sheet = book.GetFirstSheet();
        ASSERT_EQ(sheet->LoadTemplate(path), 0);
        const QString again = PathOf(QStringLiteral("again.wbt"));
        sheet->SaveTemplate(again);
        EXPECT_EQ(ElementsOf(ReadAll(again)).join(u'\n').toStdString(), ElementsOf(ReadAll(path)).join(u'\n').toStdString());
        // Two templates without columns would also compare equal, so the count is checked on its
        // own.
        EXPECT_GT(sheet->GetWorkColList()->Count(), 0);
    }
    EXPECT_TRUE(Messages.Shown().isEmpty()) << Messages.Texts().join(u'\n').toStdString();
}

TEST_F(WorkTemplateTest, TemplateWithoutColumnsGivesRowsWithoutCells)
{
    Sheet->SetName(QStringLiteral("空"));
    // Clearing the rows first leaves no cell referring to a removed column.
    Sheet->GetWorkRowList()->Clear();
    Sheet->GetWorkColList()->Clear();
    const QString file = PathOf(QStringLiteral("空.wbt"));
    Sheet->SaveTemplate(file);
    EXPECT_EQ(ReadAll(file), QStringLiteral("<Template Name=\"空\" ></Template>").toUtf8());

    TQsWorkBook other;
    TQsWorkSheet *target = other.GetFirstSheet();
    target->LoadTemplate(file);
    EXPECT_EQ(target->GetWorkColList()->Count(), 0);
    // The two starting rows are made even when there are no columns to give them cells.
    ASSERT_EQ(target->GetWorkRowList()->Count(), 2);
    EXPECT_EQ(target->GetWorkRowList()->Row(0)->GetWorkCellList()->Count(), 0);
}

TEST_F(WorkTemplateTest, SavingReplacesAReadOnlyFileAndLeavesNoTemporary)
{
    const QString file = PathOf(QStringLiteral("只读.wbt"));
    WriteAll(file, "old");
    // Without write permission an ordinary user cannot rewrite the file in place; on Unix,
    // replacing it by a rename depends on the rights of the folder instead.
    QFile::setPermissions(file, QFileDevice::ReadOwner);
    Sheet->SetName(QStringLiteral("新"));
    Sheet->SaveTemplate(file);
    EXPECT_TRUE(ReadAll(file).startsWith("<Template Name=\"新\" >"));
    EXPECT_FALSE(QFile::exists(file + QLatin1Char('~')));
}

TEST_F(WorkTemplateTest, AFailedSaveKeepsThePreviousFile)
{
    // A folder where the file should go: the rename at the end cannot replace it.
    const QString blocked = PathOf(QStringLiteral("目录.wbt"));
    // The inner folder keeps the blocking one from being empty, and its survival shows that the
    // failed save removed nothing.
    ASSERT_TRUE(QDir().mkpath(blocked + QStringLiteral("/内")));
    EXPECT_TRUE(RaisedMessage([&] { Sheet->SaveTemplate(blocked); }).startsWith(QStringLiteral("无法保存表格模板文件")));
    EXPECT_TRUE(QDir(blocked + QStringLiteral("/内")).exists());
    EXPECT_FALSE(QFile::exists(blocked + QLatin1Char('~')));
    EXPECT_EQ(Sheet->GetWorkColList()->Count(), 7);
}

TEST_F(WorkTemplateTest, TemplateNamesThatWouldLeaveTheFolderAreRefused)
{
    // Empty and blank names, both kinds of path separator, the parent folder, a control character,
    // and the colon and question mark. The hex escape stops before "y", which is no hex digit.
    const char *bad[] = {"", "a/b", "..", "..\\x", "a\\b", "x\x01y", "a:b", "a?b", "   "};
    for (const char *name : bad) {
        SCOPED_TRACE(name);
        const QString text = QString::fromUtf8(name);
        EXPECT_FALSE(TQsWorkTemplate::IsValidTemplateName(text));
        // The path builder must refuse the name itself, so a caller that skips IsValidTemplateName
        // still gets no path.
        EXPECT_TRUE(RaisedMessage([&] { TQsWorkTemplate::TemplateFilePath(Dir.path(), text); })
                        .startsWith(QStringLiteral("表格模板名称")));
    }
    // Inner spaces and brackets are allowed; the separator and the extension are added to the
    // name.
    EXPECT_EQ(TQsWorkTemplate::TemplateFilePath(Dir.path(), QStringLiteral("砖墙 (外)")),
              Dir.path() + QStringLiteral("/砖墙 (外).wbt"));
}

TEST_F(WorkTemplateTest, DamagedTemplateRaisesAClearMessageAndLeavesTheSheet)
{
    struct Case {
        const char *Name;
        QByteArray Text;
        const char *Says;
    };
    // The second and third texts are well-formed XML, so their refusal has to come from checking
    // the content, not from the parser.
    const Case cases[] = {
        {"not XML", "<Template Name=\"x\" ><WorkCol", "读取表格模板出错"},
        {"column without ID", "<Template Name=\"x\" ><WorkCol Code=\"a\" ColType=\"2\"></WorkCol></Template>", "ID"},
        {"another document", "<TLSTRULE></TLSTRULE>", "不是表格模板"},
        {"empty file", "", "读取表格模板出错"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        const QString file = PathOf(QStringLiteral("坏.wbt"));
        WriteAll(file, c.Text);
        // The damaged texts that carry a name use "x", so a load applied halfway would show in the
        // name or in the counts below.
        Sheet->SetName(QStringLiteral("原"));
        const QString message = RaisedMessage([&] { Sheet->LoadTemplate(file); });
        EXPECT_TRUE(message.contains(QString::fromUtf8(c.Says))) << message.toStdString();
        EXPECT_TRUE(message.contains(file)) << message.toStdString();
        EXPECT_EQ(Sheet->GetName(), QStringLiteral("原"));
        EXPECT_EQ(Sheet->GetWorkColList()->Count(), 7);
        EXPECT_EQ(Sheet->GetWorkRowList()->Count(), 2);
    }
    // A missing file fails at opening and has a message of its own, apart from the reading errors
    // above.
    EXPECT_TRUE(RaisedMessage([&] { Sheet->LoadTemplate(PathOf(QStringLiteral("无.wbt"))); })
                    .startsWith(QStringLiteral("无法打开表格模板文件")));
}

// Codes that differ only in letter case are one code to the formulas: the template reader
// renames the repeat as the project-file reader does, so the template opens and gives the
// columns a project file with the same columns gives.
TEST_F(WorkTemplateTest, CodesThatDifferOnlyInCaseAreRenamedAsInAProjectFile)
{
    const QString file = PathOf(QStringLiteral("大小写.wbt"));
    WriteAll(file, "<Template Name=\"大小写\" >"
                   "<WorkCol Code=\"a\" ID=\"6\" ColType=\"2\"><Expr EX=\"\" VL=\"0\" CA=\"F\"/></WorkCol>"
                   "<WorkCol Code=\"A\" ID=\"7\" ColType=\"3\"><Expr EX=\"[a]*2\" VL=\"0\" CA=\"F\"/></WorkCol>"
                   "<WorkCol Code=\"a_重复\" ID=\"8\" ColType=\"2\"/>"
                   "</Template>");
    // RaisedMessage gives "no failure" when nothing is raised; comparing with it prints the actual
    // message if the load fails.
    ASSERT_EQ(RaisedMessage([&] { Sheet->LoadTemplate(file); }), QStringLiteral("no failure"));
    const TQsWorkColList *cols = Sheet->GetWorkColList();
    ASSERT_EQ(cols->Count(), 3);
    EXPECT_EQ(cols->Column(0)->GetCode(), QStringLiteral("a"));
    EXPECT_EQ(cols->Column(1)->GetCode(), QStringLiteral("A_重复"));
    EXPECT_EQ(cols->Column(1)->GetExpr(), QStringLiteral("[a]*2"));
    // The third code meets the already renamed "A_重复", which it equals but for case, so it takes
    // the suffix a second time.
    EXPECT_EQ(cols->Column(2)->GetCode(), QStringLiteral("a_重复_重复"));
}

TEST_F(WorkTemplateTest, LibraryFoldersAreMadeOnAFreshInstallation)
{
    // ProgramFolder is global, so it is put back before the checks and later tests see the old
    // value.
    const QString saved = ProgramFolder;
    ProgramFolder = Dir.path() + QStringLiteral("/程序/");
    // Not even 程序 exists yet, so the whole chain of folders has to be made.
    const QString user = TQsWorkTemplate::GetUserTemplateFolder();
    const QString library = TQsWorkTemplate::GetTemplateFolder();
    ProgramFolder = saved;
    EXPECT_EQ(user, Dir.path() + QStringLiteral("/程序/表格模板/自定义模板/"));
    EXPECT_EQ(library, Dir.path() + QStringLiteral("/程序/表格模板/"));
    EXPECT_TRUE(QDir(user).exists());
    EXPECT_EQ(TQsWorkTemplate::GetTemplateExt(), QStringLiteral(".wbt"));
}
