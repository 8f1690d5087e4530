#include "unQnWorkDirReader.h"
#include "unQsHistoryFile.h"

#include "unGbkCodec.h"
#include "unMessageService.h"

#include "qsTestSupport.h"

#include <QDir>
#include <QFile>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <vector>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

QByteArray ReadBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void WriteBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

class RecentProjects : public ::testing::Test
{
protected:
    QString Path(const QString &name) const { return FDir.path() + u'/' + name; }
    QString History() const { return Path(QStringLiteral("History.xml")); }
    // An existing project file of that name.
    QString Project(const QString &name) const
    {
        const QString path = Path(name);
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        return path;
    }
    QStringList Stored() const
    {
        QStringList values;
        EXPECT_TRUE(ReadHistorySection(History(), {QStringLiteral("HISPRJLIST")}, values));
        return values;
    }

    QTemporaryDir FDir;
    TScriptedMessageService FMessages;
};

} // namespace

TEST_F(RecentProjects, TheListKeepsNineMostRecentFirstAndWritesThrough)
{
    TQnWorkDirReader reader(History());
    EXPECT_EQ(reader.Count(), 0);
    const QString missing = Path(QStringLiteral("未保存.qsf"));

    // Each row: what is opened, and the list afterwards (by the number of each file).
    const struct
    {
        const char *Name;
        int Open;            // file number; 0 for the missing file
        std::vector<int> List;
    } rows[] = {
        {"first file", 1, {1}},
        {"a second one goes on top", 2, {2, 1}},
        {"a missing file is not listed", 0, {2, 1}},
        {"another one on top", 9, {9, 2, 1}},
        {"the listed one moves to the top", 1, {1, 9, 2}},
    };
    std::vector<QString> files(12);
    for (int i = 1; i < 12; ++i)
        files[i] = Project(QStringLiteral("工程%1.qsf").arg(i));
    const auto expected = [&](const std::vector<int> &numbers) {
        QStringList list;
        for (int n : numbers)
            list.append(files[n]);
        return list;
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.Name);
        reader.Add(row.Open ? files[row.Open] : missing);
        EXPECT_EQ(reader.Paths(), expected(row.List));
        EXPECT_EQ(Stored(), reader.Paths());
    }

    // Up to nine; the tenth distinct file drops the oldest.
    for (int n : {3, 4, 5, 6, 7, 8})
        reader.Add(files[n]);
    EXPECT_EQ(reader.Paths(), expected({8, 7, 6, 5, 4, 3, 1, 9, 2}));
    reader.Add(files[10]);
    EXPECT_EQ(reader.Paths(), expected({10, 8, 7, 6, 5, 4, 3, 1, 9}));
    EXPECT_EQ(Stored(), reader.Paths());

    // A new reader finds the same list; Remove writes through too.
    TQnWorkDirReader again(History());
    EXPECT_EQ(again.Paths(), reader.Paths());
    again.Remove(files[7]);
    again.Remove(missing);
    EXPECT_EQ(again.Count(), 8);
    EXPECT_EQ(again.IndexOf(files[7]), -1);
    EXPECT_EQ(Stored(), again.Paths());
}

TEST_F(RecentProjects, PathsCompareAsTheFileSystemDoes)
{
    TQnWorkDirReader reader(History());
    const QString file = Project(QStringLiteral("楼/综合楼.qsf"));
    const QString otherCase = Project(QStringLiteral("楼/综合楼.QSF"));
    reader.Add(file);
    ASSERT_TRUE(QFile::link(file, Path(QStringLiteral("链接.qsf"))));

    // Another spelling of the same file moves the entry and keeps its first spelling; a name
    // that differs in case is another file.
    reader.Add(Path(QStringLiteral("楼/../楼/./综合楼.qsf")));
    reader.Add(Path(QStringLiteral("链接.qsf")));
    EXPECT_EQ(reader.Paths(), QStringList{file});
    reader.Add(otherCase);
    EXPECT_EQ(reader.Paths(), (QStringList{otherCase, file}));
    EXPECT_EQ(reader.IndexOf(Path(QStringLiteral("楼//综合楼.qsf"))), 1);
}

TEST_F(RecentProjects, OtherSectionsStayByteForByte)
{
    // A GB2312 file as the program ships it, laid out by hand, with a comment, attributes
    // and the sections of the print list and the exports.
    const QString head = QStringLiteral(
        "<?xml version=\"1.0\" encoding=\"GB2312\"?>\r\n<历史 版本='1'>\r\n\t<!-- 共用文件 -->\r\n"
        "\t<PREVIEW>\r\n\t\t<PRNLIST><ITEM>【清单】分部分项</ITEM><ITEM>&amp;其他</ITEM></PRNLIST>\r\n"
        "\t\t<EXPORTPATH><ITEM>/home/报表</ITEM></EXPORTPATH>\r\n\t</PREVIEW>\r\n\t<HISPRJLIST>");
    const QString tail = QStringLiteral(
        "</HISPRJLIST>\r\n\t<EXPORTEXCEL><EXPORTPATH><ITEM>/tmp/表</ITEM></EXPORTPATH></EXPORTEXCEL>\r\n</历史>\r\n");
    const QByteArray original = ToGbk(head + QStringLiteral("<PATH>/旧/工程.qsf</PATH>") + tail);
    WriteBytes(History(), original);

    TQnWorkDirReader reader(History());
    EXPECT_EQ(reader.Paths(), QStringList{QStringLiteral("/旧/工程.qsf")});
    const QString file = Project(QStringLiteral("新工程 & <一>.qsf"));
    reader.Add(file);
    const QByteArray written = ReadBytes(History());
    ASSERT_TRUE(written.startsWith(ToGbk(head))) << written.toStdString();
    ASSERT_TRUE(written.endsWith(ToGbk(tail))) << written.toStdString();
    EXPECT_EQ(Stored(), (QStringList{file, QStringLiteral("/旧/工程.qsf")}));

    // The print list reads as before, and a path the code page lacks survives as a reference.
    QStringList printList;
    ASSERT_TRUE(ReadHistorySection(History(), {QStringLiteral("PREVIEW"), QStringLiteral("PRNLIST")}, printList));
    EXPECT_EQ(printList, (QStringList{QStringLiteral("【清单】分部分项"), QStringLiteral("&其他")}));
    ASSERT_TRUE(WriteHistorySection(History(), {QStringLiteral("HISPRJLIST")}, QStringLiteral("PATH"),
                                    {QStringLiteral("/𠀀/€.qsf")}));
    EXPECT_EQ(Stored(), QStringList{QStringLiteral("/𠀀/€.qsf")});
    EXPECT_TRUE(ReadBytes(History()).endsWith(ToGbk(tail)));
    EXPECT_TRUE(FMessages.Shown().isEmpty()) << FMessages.Texts().join(u'\n').toStdString();
}

TEST_F(RecentProjects, MissingFilesAndSectionsAreMade)
{
    const QString file = Project(QStringLiteral("a.qsf"));
    {
        // No file: it is made with all four sections.
        TQnWorkDirReader reader(History());
        reader.Add(file);
        EXPECT_EQ(Stored(), QStringList{file});
        for (const QStringList &section : {QStringList{QStringLiteral("PREVIEW"), QStringLiteral("PRNLIST")},
                                           QStringList{QStringLiteral("PREVIEW"), QStringLiteral("EXPORTPATH")},
                                           QStringList{QStringLiteral("EXPORTEXCEL"), QStringLiteral("EXPORTPATH")}}) {
            ASSERT_TRUE(WriteHistorySection(History(), section, QStringLiteral("ITEM"), {section.join(u'/')}));
            QStringList values;
            ASSERT_TRUE(ReadHistorySection(History(), section, values));
            EXPECT_EQ(values, QStringList{section.join(u'/')});
        }
        EXPECT_EQ(Stored(), QStringList{file}) << "the other sections leave the list alone";
    }

    // Sections missing from a file, an empty-element section and a one-line file.
    const struct
    {
        const char *Name;
        const char *Text;
    } rows[] = {
        {"no list section", "<?xml version=\"1.0\"?>\n<H>\n <PREVIEW/>\n</H>\n"},
        {"an empty-element section", "<H>\n <HISPRJLIST/>\n</H>"},
        {"an empty-element root", "<H/>"},
        {"all on one line", "<H><PREVIEW><PRNLIST/></PREVIEW></H>"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.Name);
        WriteBytes(History(), row.Text);
        TQnWorkDirReader reader(History());
        reader.Add(file);
        EXPECT_EQ(Stored(), QStringList{file}) << ReadBytes(History()).toStdString();
        ASSERT_TRUE(WriteHistorySection(History(), {QStringLiteral("EXPORTEXCEL"), QStringLiteral("EXPORTPATH")},
                                        QStringLiteral("ITEM"), {QStringLiteral("x")}));
        EXPECT_EQ(Stored(), QStringList{file}) << ReadBytes(History()).toStdString();
        EXPECT_TRUE(ReadBytes(History()).contains("<PREVIEW") == QByteArray(row.Text).contains("<PREVIEW"));
    }
}

TEST_F(RecentProjects, DamagedFileIsReportedAndNeverWrittenOver)
{
    const QByteArray damaged = "<H>\n <HISPRJLIST><PATH>/a.qsf</PATH>\n <PREVIEW>\n";
    WriteBytes(History(), damaged);
    TQnWorkDirReader reader(History());
    ASSERT_EQ(FMessages.Shown().size(), 1);
    EXPECT_TRUE(FMessages.Texts().first().contains(History()));
    EXPECT_EQ(reader.Count(), 0);
    const QString file = Project(QStringLiteral("b.qsf"));
    reader.Add(file);
    EXPECT_EQ(reader.Paths(), QStringList{file}) << "the list works in memory";
    EXPECT_EQ(ReadBytes(History()), damaged);
    EXPECT_FALSE(WriteHistorySection(History(), {QStringLiteral("HISPRJLIST")}, QStringLiteral("PATH"), {file}));
    EXPECT_EQ(ReadBytes(History()), damaged);
    EXPECT_EQ(FMessages.Shown().size(), 1);
}

// A file that declares an encoding other than UTF-8 is written in it, or, when that
// encoding is unknown here or lacks a character of the file, as UTF-8 with a declaration
// that says so; every section reads back as it was written.
TEST_F(RecentProjects, TheFileIsWrittenInTheEncodingItDeclaresOrInUtf8ThatSaysSo)
{
    const struct
    {
        const char *Name;
        const char *Declared;     // in the file before
        const char *Codec;        // how its bytes are made
        QString Other;            // the print list's one entry
        QString Path;             // written into the list
        const char *Written;      // the declaration after
        const char *WrittenCodec;
        bool Bom = false;
    } rows[] = {
        {"CP936, Chinese", "CP936", "GBK", QStringLiteral("【清单】分部分项"), QStringLiteral("/工程/综合楼.qsf"), "CP936", "GBK"},
        {"GB18030", "GB18030", "GB18030", QStringLiteral("报表𠀀"), QStringLiteral("/工程/楼.qsf"), "GB18030", "GB18030"},
        {"Latin-1 that holds the text", "ISO-8859-1", "ISO-8859-1", QStringLiteral("café"), QStringLiteral("/home/a.qsf"),
         "ISO-8859-1", "ISO-8859-1"},
        {"Latin-1 that lacks Chinese", "ISO-8859-1", "ISO-8859-1", QStringLiteral("café"), QStringLiteral("/工程/楼.qsf"),
         "UTF-8", "UTF-8"},
        {"windows-1252", "windows-1252", "windows-1252", QStringLiteral("€uro"), QStringLiteral("/home/b.qsf"),
         "WINDOWS-1252", "windows-1252"},
        {"an encoding nobody knows", "X-NOBODY-KNOWS", "UTF-8", QStringLiteral("报表"), QStringLiteral("/工程/楼.qsf"),
         "UTF-8", "UTF-8"},
        {"UTF-8 behind a byte-order mark", "UTF-8", "UTF-8", QStringLiteral("报表"), QStringLiteral("/工程/楼.qsf"), "UTF-8",
         "UTF-8", true},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.Name);
        const QString text = QStringLiteral("<?xml version=\"1.0\" encoding=\"%1\"?>\n<HISTORY>\n <HISPRJLIST/>\n"
                                            " <PREVIEW>\n  <PRNLIST><ITEM>%2</ITEM></PRNLIST>\n </PREVIEW>\n</HISTORY>\n")
                                 .arg(QString::fromLatin1(row.Declared), row.Other);
        QStringEncoder encoder(row.Codec);
        ASSERT_TRUE(encoder.isValid());
        QByteArray bytes = encoder.encode(text);
        if (row.Bom)
            bytes.prepend("\xEF\xBB\xBF");
        WriteBytes(History(), bytes);
        ASSERT_TRUE(WriteHistorySection(History(), {QStringLiteral("HISPRJLIST")}, QStringLiteral("PATH"), {row.Path}));
        const QByteArray written = ReadBytes(History());
        EXPECT_EQ(DeclaredXmlEncoding(written), QByteArray(row.Written));
        EXPECT_EQ(written.startsWith("\xEF\xBB\xBF"), row.Bom);
        // The bytes are what the declaration says: decoded with that codec they give the
        // text, and the program's own reader gives every section back.
        QStringDecoder decoder(row.WrittenCodec);
        const QString decoded = decoder.decode(row.Bom ? written.mid(3) : written);
        EXPECT_FALSE(decoder.hasError());
        EXPECT_TRUE(decoded.contains(row.Other)) << decoded.toStdString();
        EXPECT_TRUE(decoded.contains(QStringLiteral("<PATH>") + row.Path + QStringLiteral("</PATH>"))) << decoded.toStdString();
        EXPECT_EQ(Stored(), QStringList{row.Path});
        QStringList printList;
        ASSERT_TRUE(ReadHistorySection(History(), {QStringLiteral("PREVIEW"), QStringLiteral("PRNLIST")}, printList));
        EXPECT_EQ(printList, QStringList{row.Other});
    }
}

// A file whose first line the GBK writer would damage: bytes the code page lacks there (in
// a processing instruction and a comment), a declaration whose encoding stands past what
// the reader looks at, an instruction whose target ends in a control character. After a
// section write every section reads back as written, the declaration is the program's own,
// and writing again changes nothing: the first line never grows.
TEST_F(RecentProjects, ADamagedFirstLineIsNeverCopiedOn)
{
    const QByteArray body = ToGbk(QStringLiteral("<HISTORY>\n <HISPRJLIST><PATH>/旧/工程.qsf</PATH></HISPRJLIST>\n"
                                                 " <PREVIEW><PRNLIST><ITEM>【清单】分部分项</ITEM></PRNLIST></PREVIEW>\n</HISTORY>\n"));
    const struct
    {
        const char *Name;
        QByteArray Head;
        const char *Written; // the declared encoding after
    } rows[] = {
        {"bytes GBK lacks after the declaration",
         "<?xml version=\"1.0\" encoding=\"GBK\"?><?pi \xFF\xFE?><!-- \x80\xFF -->\n", "UTF-8"},
        {"bytes GBK lacks in an instruction of their own line", "<?xml version=\"1.0\" encoding=\"GBK\"?>\n<?pi a\xFF?>\n",
         "UTF-8"},
        {"the encoding past the reader's look", "<?xml version=\"1.0\"" + QByteArray(220, ' ') + "encoding=\"GBK\"?>\n",
         "UTF-8"},
        {"an instruction's target ending in a control character", "<?xml version=\"1.0\" encoding=\"GBK\"?><?x\x01?>\n",
         "GBK"},
        {"a declaration in another form", "<?xml version='1.0' encoding='gbk' standalone='yes' ?>\n", "GBK"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.Name);
        WriteBytes(History(), row.Head + body);
        QStringList before;
        ASSERT_TRUE(ReadHistorySection(History(), {QStringLiteral("PREVIEW"), QStringLiteral("PRNLIST")}, before));
        const QString path = QStringLiteral("/工程/楼𠀀.qsf");
        QString error;
        ASSERT_TRUE(WriteHistorySection(History(), {QStringLiteral("HISPRJLIST")}, QStringLiteral("PATH"), {path}, &error))
            << error.toStdString();
        const QByteArray written = ReadBytes(History());
        EXPECT_EQ(DeclaredXmlEncoding(written), QByteArray(row.Written)) << written.left(300).toStdString();
        EXPECT_TRUE(written.startsWith("<?xml version=\"1.0\" encoding=\"")) << written.left(300).toStdString();
        EXPECT_EQ(Stored(), QStringList{path});
        QStringList after;
        ASSERT_TRUE(ReadHistorySection(History(), {QStringLiteral("PREVIEW"), QStringLiteral("PRNLIST")}, after));
        EXPECT_EQ(after, before);
        EXPECT_FALSE(after.isEmpty());
        // The same section written again: the same bytes, however often.
        for (int i = 0; i < 3; ++i)
            ASSERT_TRUE(WriteHistorySection(History(), {QStringLiteral("HISPRJLIST")}, QStringLiteral("PATH"),
                                            {QStringLiteral("/x.qsf")}));
        const QByteArray once = ReadBytes(History());
        ASSERT_TRUE(WriteHistorySection(History(), {QStringLiteral("HISPRJLIST")}, QStringLiteral("PATH"), {path}));
        ASSERT_TRUE(WriteHistorySection(History(), {QStringLiteral("HISPRJLIST")}, QStringLiteral("PATH"),
                                        {QStringLiteral("/x.qsf")}));
        EXPECT_EQ(ReadBytes(History()), once);
        EXPECT_EQ(Stored(), QStringList{QStringLiteral("/x.qsf")});
    }
}

// Two running programs that share the file, each writing its own section over and over:
// every write succeeds and neither loses the other's section (each section is read,
// changed and written under the lock beside the file, through a temporary of its own).
TEST_F(RecentProjects, TwoProgramsWritingTheirSectionsLoseNothingOfEachOther)
{
    ASSERT_TRUE(WriteHistorySection(History(), {QStringLiteral("HISPRJLIST")}, QStringLiteral("PATH"), {}));
    constexpr int Writes = 40;
    const QList<QStringList> sections = {{QStringLiteral("PREVIEW"), QStringLiteral("PRNLIST")},
                                         {QStringLiteral("EXPORTEXCEL"), QStringLiteral("EXPORTPATH")}};
    std::vector<pid_t> children;
    for (const QStringList &section : sections) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            int failures = 0;
            for (int i = 1; i <= Writes; ++i) {
                QStringList values;
                QString error;
                if (!ReadHistorySection(History(), section, values, &error))
                    ++failures;
                values = {section.join(u'/') + QString::number(i)};
                if (!WriteHistorySection(History(), section, QStringLiteral("ITEM"), values, &error))
                    ++failures;
            }
            ::_exit(failures > 100 ? 100 : failures);
        }
        children.push_back(child);
    }
    for (const pid_t child : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0) << "writes that failed";
    }
    for (const QStringList &section : sections) {
        QStringList values;
        ASSERT_TRUE(ReadHistorySection(History(), section, values));
        EXPECT_EQ(values, QStringList{section.join(u'/') + QString::number(Writes)});
    }
    EXPECT_EQ(QDir(FDir.path()).entryList(QDir::Files), QStringList{QStringLiteral("History.xml")})
        << "no lock and no temporary left behind";
}

// A history file that cannot be written says why, as every writer says it: the folder's
// rights, a read-only file system, a full disk. The file stays as it was.
TEST(HistoryFile, AFailedWriteSaysItsCause)
{
    const auto prepare = [](const QString &Folder) {
        const QString history = Folder + QStringLiteral("/History.xml");
        WriteHistorySection(history, {QStringLiteral("HISPRJLIST")}, QStringLiteral("PATH"), {QStringLiteral("/a.qsf")});
        return history;
    };
    // The write, and what went wrong with it: empty when it failed with Expected and left
    // the file whole.
    const auto fails = [](const QString &History, const QString &Expected) -> QString {
        const QByteArray before = ReadBytes(History);
        QString error;
        if (WriteHistorySection(History, {QStringLiteral("HISPRJLIST")}, QStringLiteral("PATH"),
                                {QString(2000, u'长')}, &error))
            return QStringLiteral("written");
        if (error != Expected)
            return error;
        return ReadBytes(History) == before ? QString() : QStringLiteral("the file changed");
    };
    QsTest::TChildCases cases;
    cases.Check("a folder without rights", QsTest::RunWithUserRights([&]() -> QString {
                    QTemporaryDir dir;
                    const QString history = prepare(dir.path());
                    ::chmod(QFile::encodeName(dir.path()).constData(), 0500);
                    const QString answer = fails(history, QStringLiteral("没有写入权限，无法保存文件：") + history);
                    ::chmod(QFile::encodeName(dir.path()).constData(), 0700);
                    return answer;
                }));
    cases.Check("a read-only file system", QsTest::RunOnSmallFileSystem(256 * 1024, [&](const QString &Folder) -> QString {
                    const QString history = prepare(Folder);
                    if (!QsTest::MakeReadOnly(Folder))
                        return QStringLiteral("not remounted");
                    return fails(history, QStringLiteral("文件是只读的：") + history);
                }));
    cases.Check("a full disk", QsTest::RunOnSmallFileSystem(256 * 1024, [&](const QString &Folder) -> QString {
                    const QString history = prepare(Folder);
                    QFile fill(Folder + QStringLiteral("/fill"));
                    fill.open(QIODevice::WriteOnly);
                    const QByteArray block(4096, 'x');
                    while (fill.write(block) == block.size() && fill.flush()) {
                    }
                    return fails(history, QStringLiteral("磁盘空间不足，无法保存文件：") + history);
                }));
    EXPECT_GT(cases.Ran(), 0) << "none of the places could be made here";
}

// The list cannot be written (the file is read-only, or its folder has gone): the user is
// told once, with the reason, and the list goes on in memory; a save that succeeds again
// ends the run, and the next failure is told again.
TEST_F(RecentProjects, AListThatCannotBeSavedIsToldOnce)
{
    TQnWorkDirReader reader(History());
    const QString a = Project(QStringLiteral("a.qsf"));
    reader.Add(a);
    ASSERT_EQ(Stored(), QStringList{a});
    ASSERT_TRUE(QFile::setPermissions(History(), QFileDevice::ReadOwner | QFileDevice::ReadGroup));
    const QByteArray before = ReadBytes(History());
    FMessages.Clear();
    reader.Add(Project(QStringLiteral("b.qsf")));
    reader.Add(Project(QStringLiteral("c.qsf")));
    reader.Remove(a);
    ASSERT_EQ(FMessages.Shown().size(), 1);
    EXPECT_EQ(FMessages.Shown().first().Kind, TMsgKind::Warning);
    EXPECT_TRUE(FMessages.Texts().first().contains(QStringLiteral("文件是只读的"))) << FMessages.Texts().first().toStdString();
    EXPECT_EQ(reader.Count(), 2);
    EXPECT_EQ(ReadBytes(History()), before);
    EXPECT_EQ(QFile::permissions(History()) & 0x7077, QFileDevice::ReadOwner | QFileDevice::ReadGroup);

    ASSERT_TRUE(QFile::setPermissions(History(), QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    reader.Add(a);
    EXPECT_EQ(FMessages.Shown().size(), 1);
    EXPECT_EQ(Stored().size(), 3);
    ASSERT_TRUE(QFile::setPermissions(History(), QFileDevice::ReadOwner));
    reader.Remove(a);
    EXPECT_EQ(FMessages.Shown().size(), 2) << "a new run of failures";
}
