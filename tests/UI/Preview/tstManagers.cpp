// The scheme file format and the two managers on a template and scheme library of the
// test's own: renaming keeps the schemes' order, a library import with an earlier backup
// folder, a delete with one template that cannot go, entries added and removed in the
// order the user dragged.

#include "tstPreviewFixture.h"

#include "fmInputBoxes.h"
#include "fmScheme.h"
#include "fmTemplet.h"
#include "unGbkCodec.h"
#include "unQsAllPrintDataView.h"
#include "unQsInputService.h"
#include "unQsReportDesigner.h"
#include "unQsReportPreview.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QGraphicsView>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QScreen>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

using namespace QsPreviewTest;

namespace {

// Answers the next input box with Text.
void AnswerInput(const QString &Text)
{
    QsTest::WhenModal([Text](QWidget *W) {
        auto *box = qobject_cast<TfrmInputBox *>(W);
        ASSERT_NE(box, nullptr);
        box->Edit()->setText(Text);
        QTest::mouseClick(box->OkButton(), Qt::LeftButton);
    });
}

QTreeWidgetItem *Child(QTreeWidgetItem *Parent, const QString &Text)
{
    for (int i = 0; Parent && i < Parent->childCount(); ++i)
        if (Parent->child(i)->text(0) == Text)
            return Parent->child(i);
    return nullptr;
}

TEST(SchemeFile, WritesGbkWithCrLfAndReadsBothEncodings)
{
    const QStringList lines{QStringLiteral("【计算书】工程量计算书"), QStringLiteral("【汇总表】分部工程量汇总表")};
    const QByteArray bytes = EncodeSchemeLines(lines);
    EXPECT_EQ(bytes, ToGbk(lines.join("\r\n") + "\r\n"));
    EXPECT_EQ(DecodeSchemeBytes(bytes), lines);
    // A name GBK cannot hold is kept: the file is then UTF-8 with a byte-order mark.
    const QStringList wide{QStringLiteral("【计算书】工程量计算书"), QStringLiteral("【计算书】𠀀号楼")};
    const QByteArray utf8 = EncodeSchemeLines(wide);
    EXPECT_TRUE(utf8.startsWith("\xEF\xBB\xBF"));
    EXPECT_EQ(DecodeSchemeBytes(utf8), wide);
    // Lines ended by LF alone, a last line without an end, empty lines.
    EXPECT_EQ(DecodeSchemeBytes(ToGbk(QStringLiteral("甲\n\r\n乙"))), QStringList({"甲", "乙"}));
}

// Entries come back from a save as they were read.
TEST(SchemeFile, ASaveKeepsEveryEntryAsRead)
{
    // A damaged UTF-16 file's unpaired surrogates read as the replacement character.
    QByteArray utf16("\xFF\xFE");
    for (char16_t unit : u"甲\xD800乙\r\n\xDC00丙\r\n\xD83D\xDE00\r\n")
        if (unit)
            utf16 += char(unit & 0xff), utf16 += char(unit >> 8);
    const QStringList read = DecodeSchemeBytes(utf16);
    const QStringList expected{QStringLiteral("甲\uFFFD乙"), QStringLiteral("\uFFFD丙"), QStringLiteral("😀")};
    EXPECT_EQ(read, expected);
    EXPECT_EQ(DecodeSchemeBytes(EncodeSchemeLines(read)), expected);
    // A first entry whose GBK bytes begin as a UTF-8 byte-order mark is written as UTF-8.
    const QStringList bomLike{QStringLiteral("锘縐封面"), QStringLiteral("【计算书】工程量计算书")};
    ASSERT_TRUE(ToGbk(bomLike.first()).startsWith("\xEF\xBB\xBF"));
    const QByteArray bytes = EncodeSchemeLines(bomLike);
    EXPECT_EQ(bytes, "\xEF\xBB\xBF" + (bomLike.join("\r\n") + "\r\n").toUtf8());
    EXPECT_EQ(DecodeSchemeBytes(bytes), bomLike);
    // A byte-order mark after the file's own one is an entry's first character, in every
    // encoding a scheme is read in.
    for (const QByteArray &twice : {QByteArray("\xFE\xFF\xFE\xFF\xFE\xFF", 6), QByteArray("\xFF\xFE\xFF\xFEx\0", 6),
                                    QByteArray("\xEF\xBB\xBF\xEF\xBB\xBFx")}) {
        SCOPED_TRACE(twice.toHex().toStdString());
        const QStringList entries = DecodeSchemeBytes(twice);
        ASSERT_EQ(entries.size(), 1);
        EXPECT_TRUE(entries.first().startsWith(QChar(0xFEFF)));
        EXPECT_EQ(DecodeSchemeBytes(EncodeSchemeLines(entries)), entries);
    }
}

// A scheme or a settings file far larger than any is refused unread with the damaged-file
// message, and stays as it was.
TEST(SchemeFile, AFileFarLargerThanAnySchemeIsRefusedUnread)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("大.sch");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    ASSERT_TRUE(f.resize(qint64(1) << 30));
    f.close();
    QStringList lines;
    QString error;
    EXPECT_FALSE(ReadSchemeFile(path, lines, &error));
    EXPECT_EQ(error, TooLargeFileMessage(path));
    EXPECT_TRUE(lines.isEmpty());
    EXPECT_EQ(QFileInfo(path).size(), qint64(1) << 30);
}

class Managers : public TPreviewFixture
{
protected:
    void SetUp() override
    {
        TPreviewFixture::SetUp();
        WriteBytes(SchemeFile("甲/一.sch"), EncodeSchemeLines({CoverEntry, BookEntry, SummaryEntry}));
        WriteBytes(SchemeFile("乙/二.sch"), EncodeSchemeLines({SummaryEntry, QStringLiteral("【计算书】工程量计算书")}));
        // A scheme without the name, in UTF-8 with a byte-order mark: it must stay as it is.
        WriteBytes(SchemeFile("乙/三.sch"), "\xEF\xBB\xBF" + CoverEntry.toUtf8() + "\r\n");
    }
    QStringList Lines(const QString &Relative) const
    {
        QStringList lines;
        ReadSchemeFile(SchemeFile(Relative), lines);
        return lines;
    }
};

TEST_F(Managers, RenamingATemplateRenamesItInTheSchemesWhereItStands)
{
    TfrmTemplet window;
    QTreeWidgetItem *category = Child(window.tvTemplet->topLevelItem(0), "计算书");
    ASSERT_NE(category, nullptr);
    window.tvTemplet->setCurrentItem(category);
    ASSERT_TRUE(window.TemplateNames().contains("工程量计算书"));
    EXPECT_TRUE(window.stbTemplet->text().startsWith(QStringLiteral("当前类型：计算书    共")));
    const QByteArray untouched = ReadBytes(SchemeFile("乙/三.sch"));
    for (int i = 0; i < window.lvTemplet->topLevelItemCount(); ++i)
        if (window.lvTemplet->topLevelItem(i)->text(0) == "工程量计算书")
            window.lvTemplet->setCurrentItem(window.lvTemplet->topLevelItem(i));
    AnswerInput("计算书新名");
    window.actFileRename->trigger();
    EXPECT_TRUE(QFileInfo::exists(TemplateFile("计算书", "计算书新名")));
    EXPECT_FALSE(QFileInfo::exists(TemplateFile("计算书", "工程量计算书")));
    const QString renamed = QStringLiteral("【计算书】计算书新名");
    EXPECT_EQ(Lines("甲/一.sch"), QStringList({CoverEntry, renamed, SummaryEntry}));
    EXPECT_EQ(Lines("乙/二.sch"), QStringList({SummaryEntry, renamed}));
    EXPECT_EQ(ReadBytes(SchemeFile("乙/三.sch")), untouched);
    EXPECT_TRUE(Messages.Texts().isEmpty()) << Messages.Texts().join('|').toStdString();
}

TEST_F(Managers, DeletingReportsTheTemplateThatCouldNotGoInOneSummary)
{
    TfrmTemplet window;
    window.tvTemplet->setCurrentItem(Child(window.tvTemplet->topLevelItem(0), "汇总表"));
    ASSERT_EQ(window.lvTemplet->topLevelItemCount(), 2);
    QFile::setPermissions(TemplateFile("汇总表", "分部工程量汇总表"), QFile::ReadOwner | QFile::ReadGroup);
    window.lvTemplet->selectAll();
    Messages.Answer({mrYes});
    window.actFileDel->trigger();
    ASSERT_EQ(window.lvTemplet->topLevelItemCount(), 1);
    EXPECT_EQ(window.lvTemplet->topLevelItem(0)->text(0), QStringLiteral("分部工程量汇总表"));
    EXPECT_FALSE(window.lvTemplet->topLevelItem(0)->isSelected());
    EXPECT_TRUE(QFileInfo::exists(TemplateFile("汇总表", "分部工程量汇总表")));
    EXPECT_FALSE(QFileInfo::exists(TemplateFile("汇总表", "分部工程量汇总表(不合并)")));
    ASSERT_EQ(Messages.Shown().size(), 2); // the question, then one summary
    const QString summary = Messages.Texts().last();
    EXPECT_TRUE(summary.contains(QStringLiteral("已成功删除1个模板")));
    EXPECT_TRUE(summary.contains(QStringLiteral("模板文件分部工程量汇总表正在被使用或者是只读文件，无法删除！")));
}

TEST_F(Managers, ALibraryImportUsesABackupFolderOfItsOwnAndRestoresOnFailure)
{
    // An earlier "bak" of the user's stays as it is.
    WriteBytes(Dir.filePath("bak/keep.txt"), "mine");
    const QString source = Dir.filePath("import/库");
    ASSERT_TRUE(CopyFolder(Dir.filePath("报表/打印模板库"), source));
    WriteBytes(source + "/新类别/新模板.fr3", ReadBytes(TemplateFile("封面", "封面")));
    TfrmTemplet window;
    window.OnChooseFolder = [&](const QString &) { return source; };
    Messages.Answer({mrYes});
    window.actImportTPL->trigger();
    EXPECT_EQ(Messages.Texts().last(), QStringLiteral("模板库导入成功！"));
    EXPECT_TRUE(QFileInfo::exists(TemplateFile("新类别", "新模板")));
    EXPECT_EQ(ReadBytes(Dir.filePath("bak/keep.txt")), "mine");
    EXPECT_NE(Child(window.tvTemplet->topLevelItem(0), "新类别"), nullptr);

    // A library whose copy fails half-way: the library before it comes back.
    const QString library = Dir.filePath("报表/打印模板库");
    QString error;
    const auto failing = [](const QString &, const QString &Dest) {
        WriteBytes(Dest + "/半个.fr3", "<qsreport");
        return false;
    };
    EXPECT_FALSE(ImportTemplateLibrary(source, library, error, failing));
    EXPECT_EQ(error, QStringLiteral("导入失败！原有模板库已恢复。"));
    EXPECT_TRUE(QFileInfo::exists(TemplateFile("新类别", "新模板")));
    EXPECT_FALSE(QFileInfo::exists(library + "/半个.fr3"));
    EXPECT_EQ(ReadBytes(Dir.filePath("bak/keep.txt")), "mine");
    EXPECT_FALSE(QFileInfo::exists(Dir.filePath("bak1")));

    // Links in a library are never followed: a template that is a link to a private file,
    // a category that is a link to a folder elsewhere. They are named in the summary; what
    // is no part of a library stays behind.
    const QString linked = Dir.filePath("import/链接库");
    ASSERT_TRUE(CopyFolder(Dir.filePath("报表/打印模板库"), linked));
    WriteBytes(Dir.filePath("private/id_rsa"), "PRIVATE KEY");
    ASSERT_TRUE(QFile::remove(linked + "/封面/封面.fr3"));
    ASSERT_TRUE(QFile::link(Dir.filePath("private/id_rsa"), linked + "/封面/封面.fr3"));
    ASSERT_TRUE(QFile::link(Dir.filePath("private"), linked + "/私有"));
    ASSERT_TRUE(QFile::link("/", linked + "/根"));
    WriteBytes(linked + "/计算书/说明.txt", "not a template");
    window.OnChooseFolder = [&](const QString &) { return linked; };
    Messages.Clear();
    Messages.Answer({mrYes});
    window.actImportTPL->trigger();
    ASSERT_FALSE(Messages.Texts().isEmpty());
    const QString summary = Messages.Texts().last();
    EXPECT_TRUE(summary.startsWith(QStringLiteral("模板库导入成功！\r以下链接没有导入："))) << summary.toStdString();
    for (const char *name : {"封面/封面.fr3", "私有", "根"})
        EXPECT_TRUE(summary.contains(QString::fromUtf8(name))) << name;
    EXPECT_FALSE(QFileInfo::exists(TemplateFile("封面", "封面")));
    EXPECT_FALSE(QFileInfo(library + "/私有").exists());
    EXPECT_FALSE(QFileInfo(library + "/根").exists());
    EXPECT_FALSE(QFileInfo::exists(library + "/计算书/说明.txt"));
    EXPECT_TRUE(QFileInfo::exists(TemplateFile("计算书", "工程量计算书")));
    EXPECT_TRUE(QFileInfo::exists(library + "/default.fr3"));
    EXPECT_EQ(ReadBytes(Dir.filePath("private/id_rsa")), "PRIVATE KEY");

    // A folder that is no template library is refused before anything moves.
    window.OnChooseFolder = [&](const QString &) { return Dir.filePath("import"); };
    Messages.Clear();
    window.actImportTPL->trigger();
    EXPECT_EQ(Messages.Texts(), QStringList{QStringLiteral("导入失败！这不是本系统的模板库，无法导入。")});
}

TEST_F(Managers, ANewTemplateIsACopyOfTheDefaultOpenedInTheDesigner)
{
    TfrmTemplet window;
    QStringList designed;
    window.OnDesign = [&](const QString &File) {
        designed << File;
        return true;
    };
    // Without a category there is nothing to make it in.
    window.actFileNew->trigger();
    EXPECT_EQ(Messages.Texts(), QStringList{QStringLiteral("请先选择一个模板类别")});
    window.tvTemplet->setCurrentItem(Child(window.tvTemplet->topLevelItem(0), "封面"));
    AnswerInput("新封面");
    window.actFileNew->trigger();
    const QByteArray blank = ReadBytes(Dir.filePath("报表/打印模板库/default.fr3"));
    EXPECT_EQ(ReadBytes(TemplateFile("封面", "新封面")), blank);
    EXPECT_EQ(designed, QStringList{TemplateFile("封面", "新封面")});
    // The name of one that exists, confirmed: replaced, and listed once.
    AnswerInput("封面");
    Messages.Answer({mrYes});
    window.actFileNew->trigger();
    EXPECT_EQ(ReadBytes(TemplateFile("封面", "封面")), blank);
    EXPECT_EQ(window.TemplateNames(), QStringList({"新封面", "封面"}));
    EXPECT_EQ(window.lvTemplet->topLevelItemCount(), 2);
}

TEST_F(Managers, ExportingIntoTheLibraryIsRefused)
{
    TfrmTemplet window;
    window.tvTemplet->setCurrentItem(Child(window.tvTemplet->topLevelItem(0), "封面"));
    window.lvTemplet->selectAll();
    window.OnChooseFolder = [&](const QString &) { return Dir.filePath("报表/打印模板库/计算书"); };
    window.actExport->trigger();
    EXPECT_EQ(Messages.Texts(), QStringList{QStringLiteral("不允许将模板导出到模板库中！")});
    Messages.Clear();
    window.OnChooseFolder = [&](const QString &) { return Dir.path(); };
    window.actExport->trigger();
    EXPECT_EQ(Messages.Texts(), QStringList{QStringLiteral("已成功导出1个模板！")});
    EXPECT_EQ(ReadBytes(Dir.filePath("封面.fr3")), ReadBytes(TemplateFile("封面", "封面")));
}

TEST_F(Managers, SchemeEntriesKeepTheDraggedOrderWhenAddedAndRemoved)
{
    TfrmScheme window;
    window.show();
    QTreeWidgetItem *folder = Child(window.tvScheme->topLevelItem(0), "甲");
    ASSERT_NE(folder, nullptr);
    window.tvScheme->setCurrentItem(Child(folder, "一"));
    EXPECT_EQ(window.ShownEntries(), QStringList({CoverEntry, BookEntry, SummaryEntry}));
    EXPECT_EQ(window.stbScheme->text(), QStringLiteral("方案名称:一    共3个模板"));
    // A drop below the last row moves the entry to the end.
    EXPECT_EQ(window.lvScheme->DropRow(QPoint(5, window.lvScheme->viewport()->height() - 2)), 2);
    window.MoveEntry(0, 2);
    EXPECT_EQ(Lines("甲/一.sch"), QStringList({BookEntry, SummaryEntry, CoverEntry}));

    QTreeWidgetItem *templates = Child(window.tvTemplet->topLevelItem(0), "计算书");
    window.tvTemplet->setCurrentItem(Child(templates, "工程量计算书(横向)"));
    window.actToolInsert->trigger();
    const QString wide = QStringLiteral("【计算书】工程量计算书(横向)");
    EXPECT_EQ(Lines("甲/一.sch"), QStringList({BookEntry, SummaryEntry, CoverEntry, wide}));
    window.actToolInsert->trigger();
    EXPECT_EQ(Messages.Texts().last(), QStringLiteral("本方案中已经含有\"%1\"模板，不需要添加！").arg(wide));

    window.lvScheme->setCurrentItem(window.lvScheme->topLevelItem(1));
    Messages.Answer({mrYes});
    window.actToolRemove->trigger();
    EXPECT_EQ(Lines("甲/一.sch"), QStringList({BookEntry, CoverEntry, wide}));
    EXPECT_EQ(window.ShownEntries(), Lines("甲/一.sch"));
    EXPECT_EQ(window.lvScheme->topLevelItem(0)->background(0).color(), QColor(0xF0, 0xF0, 0xF0));
    EXPECT_EQ(window.lvScheme->topLevelItem(1)->background(0).color(), QColor(Qt::white));
}

TEST_F(Managers, SchemesAreMadeRenamedEmptiedAndDeleted)
{
    TfrmScheme window;
    QTreeWidgetItem *folder = Child(window.tvScheme->topLevelItem(0), "甲");
    window.tvScheme->setCurrentItem(Child(folder, "一"));
    // New beside the selected scheme.
    AnswerInput("新方案");
    window.actFileNew->trigger();
    EXPECT_TRUE(QFileInfo::exists(SchemeFile("甲/新方案.sch")));
    ASSERT_NE(Child(folder, "新方案"), nullptr);
    // Rename to a name that exists is refused.
    window.tvScheme->setCurrentItem(Child(folder, "新方案"));
    AnswerInput("一");
    window.actFileRename->trigger();
    EXPECT_EQ(Messages.Texts().last(), QStringLiteral("方案库中已经包含一个名为\"一\"的打印方案，请另取一个名字！"));
    AnswerInput("改名");
    window.actFileRename->trigger();
    EXPECT_TRUE(QFileInfo::exists(SchemeFile("甲/改名.sch")));
    EXPECT_EQ(window.tvScheme->currentItem()->text(0), QStringLiteral("改名"));
    // Emptying and deleting.
    window.tvScheme->setCurrentItem(Child(folder, "一"));
    Messages.Answer({mrYes});
    window.actClear->trigger();
    EXPECT_TRUE(Lines("甲/一.sch").isEmpty());
    Messages.Answer({mrYes});
    window.actFileDel->trigger();
    EXPECT_FALSE(QFileInfo::exists(SchemeFile("甲/一.sch")));
    EXPECT_EQ(Child(folder, "一"), nullptr);
    // A folder is no scheme.
    window.tvScheme->setCurrentItem(folder);
    Messages.Clear();
    window.actClear->trigger();
    EXPECT_EQ(Messages.Texts(), QStringList{QStringLiteral("请先选中一个打印方案！")});
}

// A new name that differs from the old one only in letter case renames the scheme (its file
// and its node, the templates in it kept); the same name again changes nothing. Typed into
// the input box, confirmed with Enter.
TEST_F(Managers, ARenameInOtherLetterCaseRenamesTheScheme)
{
    TfrmScheme window;
    QTreeWidgetItem *folder = Child(window.tvScheme->topLevelItem(0), "甲");
    window.tvScheme->setCurrentItem(Child(folder, "一"));
    AnswerInput("Plan");
    window.actFileNew->trigger();
    ASSERT_TRUE(QFileInfo::exists(SchemeFile("甲/Plan.sch")));
    WriteBytes(SchemeFile("甲/Plan.sch"), EncodeSchemeLines({BookEntry}));
    const auto typeName = [](const char *Text) {
        QsTest::WhenModal([Text](QWidget *W) {
            auto *box = qobject_cast<TfrmInputBox *>(W);
            ASSERT_NE(box, nullptr);
            box->Edit()->setFocus();
            box->Edit()->selectAll();
            QTest::keyClicks(box->Edit(), QString::fromLatin1(Text));
            QTest::keyClick(box->Edit(), Qt::Key_Return);
        });
    };
    window.tvScheme->setCurrentItem(Child(folder, "Plan"));
    Messages.Clear();
    typeName("PLAN");
    window.actFileRename->trigger();
    EXPECT_TRUE(Messages.Texts().isEmpty()) << Messages.Texts().join(u'|').toStdString();
    EXPECT_EQ(QDir(SchemeFile("甲")).entryList({QStringLiteral("*.sch")}, QDir::Files).filter(QStringLiteral("plan"), Qt::CaseInsensitive),
              QStringList{QStringLiteral("PLAN.sch")});
    EXPECT_EQ(Lines("甲/PLAN.sch"), QStringList{BookEntry});
    EXPECT_EQ(window.tvScheme->currentItem()->text(0), QStringLiteral("PLAN"));
    EXPECT_EQ(Child(folder, "Plan"), nullptr);
    typeName("PLAN");
    window.actFileRename->trigger();
    EXPECT_TRUE(QFileInfo::exists(SchemeFile("甲/PLAN.sch")));
    EXPECT_TRUE(Messages.Texts().isEmpty());
}

// Pastes Text into the next input box and presses OK; a box that stays open (it refused the
// name) is cancelled with Esc. Stayed tells which.
void PasteIntoInput(const QString &Text, bool &Stayed)
{
    QsTest::WhenModal([Text, &Stayed](QWidget *W) {
        auto *box = qobject_cast<TfrmInputBox *>(W);
        if (!box) {
            W->close();
            return;
        }
        QApplication::clipboard()->setText(Text);
        box->Edit()->clear();
        box->Edit()->setFocus();
        QTest::keyClick(box->Edit(), Qt::Key_V, Qt::ControlModifier);
        QTest::mouseClick(box->OkButton(), Qt::LeftButton);
        Stayed = box->isVisible();
        if (Stayed)
            QTest::keyClick(box->Edit(), Qt::Key_Escape);
    });
}

// Every name the two managers turn into a path is checked on OK, also when it was pasted:
// new schemes, renamed schemes, new and renamed templates.
TEST_F(Managers, PastedNamesThatWouldLeaveTheirFolderAreRefusedOnOk)
{
    const QStringList bad{QStringLiteral("../逃逸"), QStringLiteral(".."), QStringLiteral("楼/层"), QStringLiteral("a\\b"),
                          QStringLiteral("名*称"), QStringLiteral("甲") + QChar(0x7) + QStringLiteral("乙")};
    const QStringList before = AllFiles(Dir.path());
    TfrmScheme schemes;
    QTreeWidgetItem *folder = Child(schemes.tvScheme->topLevelItem(0), "甲");
    TfrmTemplet templates;
    templates.OnDesign = [](const QString &) { return true; };
    templates.tvTemplet->setCurrentItem(Child(templates.tvTemplet->topLevelItem(0), "封面"));
    templates.lvTemplet->setCurrentItem(templates.lvTemplet->topLevelItem(0));
    const std::pair<const char *, std::function<void()>> commands[] = {
        {"new scheme", [&] { schemes.tvScheme->setCurrentItem(folder); schemes.actFileNew->trigger(); }},
        {"rename scheme", [&] { schemes.tvScheme->setCurrentItem(Child(folder, "一")); schemes.actFileRename->trigger(); }},
        {"new template", [&] { templates.actFileNew->trigger(); }},
        {"rename template", [&] { templates.actFileRename->trigger(); }},
    };
    for (const auto &[name, command] : commands)
        for (const QString &text : bad) {
            SCOPED_TRACE(std::string(name) + " " + text.toStdString());
            Messages.Clear();
            bool stayed = false;
            PasteIntoInput(text, stayed);
            command();
            EXPECT_TRUE(stayed);
            EXPECT_EQ(Messages.Texts(), QStringList{QString::fromUtf16(SFileNameCharacters)});
        }
    EXPECT_EQ(AllFiles(Dir.path()), before);
    // A good name still goes through.
    bool stayed = true;
    PasteIntoInput(QStringLiteral("三号楼"), stayed);
    schemes.tvScheme->setCurrentItem(folder);
    schemes.actFileNew->trigger();
    EXPECT_FALSE(stayed);
    EXPECT_TRUE(QFileInfo::exists(SchemeFile("甲/三号楼.sch")));
}

// "导出模板库" into the program folder would copy the library over the live "报表"; into the
// report folder or the scheme library it would copy it into itself: all are refused.
TEST_F(Managers, ExportingTheLibraryIntoTheLiveLibrariesIsRefused)
{
    TfrmTemplet window;
    const QStringList before = AllFiles(Dir.path());
    for (const QString &folder : {Dir.path(), Dir.filePath("报表"), Dir.filePath("报表/打印方案库/甲"), Dir.filePath("报表/打印模板库")}) {
        SCOPED_TRACE(folder.toStdString());
        Messages.Clear();
        window.OnChooseFolder = [&](const QString &) { return folder; };
        window.actExportTPL->trigger();
        EXPECT_EQ(Messages.Texts(), QStringList{QStringLiteral("导出失败！您选择的模板库当前正在使用中！")});
        EXPECT_EQ(AllFiles(Dir.path()), before);
    }
    // Elsewhere it is copied as "报表".
    QDir(Dir.path()).mkpath("备份");
    Messages.Clear();
    window.OnChooseFolder = [&](const QString &) { return Dir.filePath("备份"); };
    window.actExportTPL->trigger();
    EXPECT_EQ(Messages.Shown().size(), 1);
    EXPECT_EQ(ReadBytes(Dir.filePath("备份/报表/封面/封面.fr3")), ReadBytes(TemplateFile("封面", "封面")));
}

// The scheme manager's template tree shows whole names: two templates whose names differ
// only at their end must not look alike.
TEST_F(Managers, TheSchemeManagersTemplateTreeShowsWholeNames)
{
    TfrmScheme window;
    window.show();
    QTreeWidgetItem *book = Child(window.tvTemplet->topLevelItem(0), "计算书");
    ASSERT_NE(book, nullptr);
    book->setExpanded(true);
    QApplication::processEvents();
    int widest = 0;
    for (int i = 0; i < book->childCount(); ++i) {
        QTreeWidgetItem *node = book->child(i);
        EXPECT_EQ(node->toolTip(0), node->text(0));
        widest = std::max(widest, window.tvTemplet->fontMetrics().horizontalAdvance(node->text(0)));
    }
    // The column is as wide as the widest name behind its indentation (the tree scrolls).
    EXPECT_GE(window.tvTemplet->header()->sectionSize(0), widest + 2 * window.tvTemplet->indentation());
}

// The designer opened from the template manager previews the open project with F5 (its
// first page shows the project's first item), the busy cursor is gone once it is on screen,
// and it and its preview fit the screen.
TEST_F(Managers, TheDesignerPreviewsTheOpenProjectAndFitsTheScreen)
{
    TfrmTemplet window;
    window.OnGetProject = [this] { return &Project; };
    window.show();
    window.tvTemplet->setCurrentItem(Child(window.tvTemplet->topLevelItem(0), "计算书"));
    for (int i = 0; i < window.lvTemplet->topLevelItemCount(); ++i)
        if (window.lvTemplet->topLevelItem(i)->text(0) == QStringLiteral("工程量计算书"))
            window.lvTemplet->setCurrentItem(window.lvTemplet->topLevelItem(i));
    const QRect free = QGuiApplication::primaryScreen()->availableGeometry();
    struct
    {
        bool Designer = false;
        bool Busy = true;
        QRect DesignerPlace, PreviewPlace;
        QString FirstPage;
    } seen;
    const auto design = [&](bool Previews) {
        QsTest::WhenModal([&, Previews](QWidget *W) {
            auto *designer = qobject_cast<TQsReportDesigner *>(W);
            if (!designer) {
                W->close();
                return;
            }
            seen.Designer = true;
            // On screen, with its event loop running.
            QApplication::processEvents();
            seen.Busy = QApplication::overrideCursor() != nullptr;
            QApplication::setActiveWindow(designer);
            seen.DesignerPlace = designer->geometry();
            if (Previews)
                QsTest::WhenModal(
                [&](QWidget *P) {
                    if (auto *pages = P->findChild<TQsReportPreview *>(); pages && pages->Report())
                        seen.FirstPage = pages->Report()->PageText(0);
                    QApplication::processEvents();
                    seen.PreviewPlace = P->geometry();
                    P->close();
                },
                designer);
            designer->View()->setFocus();
            QTest::keyClick(designer->View(), Qt::Key_F5);
            QTest::keyClick(designer->View(), Qt::Key_Escape);
        });
        window.actFileEdit->trigger();
    };
    design(true);
    ASSERT_TRUE(seen.Designer);
    EXPECT_FALSE(seen.Busy);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_TRUE(seen.FirstPage.contains(QStringLiteral("人工挖基坑0"))) << seen.FirstPage.left(200).toStdString();
    EXPECT_TRUE(free.contains(seen.DesignerPlace)) << seen.DesignerPlace.width() << "x" << seen.DesignerPlace.height();
    EXPECT_TRUE(free.contains(seen.PreviewPlace)) << seen.PreviewPlace.width() << "x" << seen.PreviewPlace.height();
    EXPECT_TRUE(Messages.Texts().isEmpty()) << Messages.Texts().join('|').toStdString();

    // Without an open project the preview says so.
    window.OnGetProject = [] { return static_cast<TQsProject *>(nullptr); };
    seen = {};
    design(false);
    EXPECT_TRUE(seen.FirstPage.isEmpty());
    EXPECT_EQ(Messages.Texts(), QStringList{QStringLiteral("没有要打印的工程。")});
}

} // namespace
