#include "unQnWorkDirReader.h"
#include "unQsHistoryFile.h"

#include "unGbkCodec.h"
#include "unMessageService.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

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
