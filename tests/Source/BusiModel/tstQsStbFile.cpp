/*
 * Checks table files, in which a file object holds record sets and each set holds fields and
 * records. The same tables are taken through two forms: the GB2312 XML file of SaveToFile and
 * LoadFromFile, and the inline element of SaveToStream, which is read back by the SAX loader.
 * FillSample supplies the tables and ExpectSameTables compares them after a round trip; other
 * tests cover names, access by property, look-ups and copies, and the last ones read the program's
 * own data files. Saving removes incomplete records from the object in memory too, so it matters
 * whether a comparison copy is taken before or after a save.
 */
#include "unQsStbFile.h"

#include "qsTestSupport.h"
#include "unGbkCodec.h"
#include "unMessageService.h"
#include "unQsError.h"
#include "unQsSAXHandler.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Reads the literal as UTF-8 up to its first zero byte. A text that must contain U+0000 has to get
// it appended separately.
QString S(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

// A file that cannot be opened gives an empty array, the same as an empty file, so the comparison
// in the caller fails and the test goes on.
QByteArray ReadBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Truncates, so that no tail of longer earlier content stays when a test writes one path several
// times. The ASSERT leaves only this helper; the calling test continues.
void WriteBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// A key-value set of the settings file's shape.
TQsStbRecordSet *AddSettingsSet(TQsStbFile &file, const QString &name)
{
    // The fields have fixed places that the tests use as indexes: 0 for the key, 1 for the
    // caption, 2 for the value. The two flags of AddField are "unique" and "may be blank", so here
    // the key must be filled and must not repeat.
    TQsStbRecordSet *set = file.AddRecordSet(name);
    set->SetCaption(S("系统参数"));
    // Makes the set answer by key: a property name is looked up in PropName and its Value is
    // returned.
    set->SetInverted(true);
    set->AddField(S("PropName"), true, false);
    set->AddField(S("Caption"), false, true);
    set->AddField(S("Value"), false, true);
    return set;
}

// A file with one settings set and one plain table, holding Chinese texts, markup and
// line breaks, and characters that GBK lacks (a CJK extension B character and an emoji).
void FillSample(TQsStbFile &file)
{
    file.SetCaption(S("系统默认参数"));
    TQsStbRecordSet *sysdef = AddSettingsSet(file, S("SYSDEF"));
    sysdef->AddRecord({S("AutoBackUp"), S("定时自动备份"), S("是")});
    sysdef->AddRecord({S("DefSavePath"), S("默认保存路径"), S("/home/预算/工程")});
    // Holds the five characters that XML escapes, together with a line feed and a tab.
    sysdef->AddRecord({S("Note"), S("说明"), S("第一行\n第二行\t制表 & <标记> \"引号\" '单引号'")});

    TQsStbRecordSet *doors = file.AddRecordSet(S("门名称"));
    doors->SetCaption(S("门窗名称"));
    // The first set keeps its default of visible, so both states of the flag make the round trip.
    doors->SetVisible(false);
    doors->AddField(S("名称"), true, false);
    doors->AddField(S("备注"), false, true);
    doors->AddRecord({S("钢质防火门"), S("甲级")});
    doors->AddRecord({S("𠀀字门"), S("表情😀")});
    // The remark may be blank, so a save keeps this record. The counts of three in later tests
    // depend on that.
    doors->AddRecord({S("木门"), QString()});
}

// Compares content only; the file name is left out because callers expect different ones. The
// counts are asserted before the loops, since an index past the end gives a null pointer that the
// loop would then use. A failed ASSERT returns from here but does not stop the calling test.
void ExpectSameTables(const TQsStbFile &expected, const TQsStbFile &actual)
{
    EXPECT_EQ(actual.GetCaption(), expected.GetCaption());
    ASSERT_EQ(actual.RecordSetCount(), expected.RecordSetCount());
    for (int s = 0; s < expected.RecordSetCount(); ++s) {
        const TQsStbRecordSet *want = expected.GetRecordSet(s);
        const TQsStbRecordSet *got = actual.GetRecordSet(s);
        SCOPED_TRACE(qPrintable(want->GetName()));
        EXPECT_EQ(got->GetName(), want->GetName());
        EXPECT_EQ(got->GetCaption(), want->GetCaption());
        EXPECT_EQ(got->GetVisible(), want->GetVisible());
        EXPECT_EQ(got->GetInverted(), want->GetInverted());
        ASSERT_EQ(got->FieldCount(), want->FieldCount());
        for (int f = 0; f < want->FieldCount(); ++f) {
            EXPECT_EQ(got->GetField(f)->GetName(), want->GetField(f)->GetName());
            EXPECT_EQ(got->GetField(f)->GetUnique(), want->GetField(f)->GetUnique());
            EXPECT_EQ(got->GetField(f)->GetNull(), want->GetField(f)->GetNull());
        }
        ASSERT_EQ(got->RecordCount(), want->RecordCount());
        for (int r = 0; r < want->RecordCount(); ++r)
            EXPECT_EQ(got->GetRecord(r)->Values(), want->GetRecord(r)->Values()) << "record " << r;
    }
}

// Each test gets its own temporary folder, removed afterwards, and a message service that records
// what would have been shown.
class StbFileTest : public ::testing::Test
{
protected:
    QString PathOf(const QString &name) const { return FDir.filePath(name); }

    QTemporaryDir FDir;
    TScriptedMessageService FMessages;
};

} // namespace

// ---- The file form ----------------------------------------------------------------------

TEST_F(StbFileTest, FileFormRoundTripInGb2312)
{
    TQsStbFile file;
    FillSample(file);
    const QString path = PathOf(S("设置.stb"));
    // A save returns 0 when it has run and -1 when it is declined, for instance without a target.
    // Failures while writing are raised as EQsError.
    ASSERT_EQ(file.SaveToFile(path), 0);

    const QByteArray bytes = ReadBytes(path);
    EXPECT_TRUE(bytes.startsWith("<?xml version=\"1.0\" encoding=\"GB2312\"?>")) << bytes.left(60).constData();
    // The caption is written as the name of the root element, which is why a caption has to obey
    // the rules for names.
    EXPECT_TRUE(bytes.contains(ToGbk(S("<系统默认参数>"))));
    EXPECT_TRUE(bytes.contains(ToGbk(S("钢质防火门"))));
    // What GBK lacks stands as a character reference, never as a question mark.
    EXPECT_TRUE(bytes.contains("&#131072;")) << bytes.constData();
    // 128512 is U+1F600, the whole emoji. QString holds it as two UTF-16 units, which must be
    // joined first; a reference to a single surrogate is not allowed in XML.
    EXPECT_TRUE(bytes.contains("&#128512;"));
    EXPECT_FALSE(bytes.contains('?' + ToGbk(S("字门"))));
    // No file with "~" added to the name may be left beside the target after a successful save.
    EXPECT_FALSE(QFileInfo::exists(path + u'~'));

    TQsStbFile read;
    ASSERT_EQ(read.LoadFromFile(path), 0);
    EXPECT_EQ(read.GetFileName(), path);
    ExpectSameTables(file, read);
    EXPECT_TRUE(FMessages.Texts().isEmpty()) << qPrintable(FMessages.Texts().join(u'\n'));
}

TEST_F(StbFileTest, ChangesAreSavedToTheFileLastLoaded)
{
    TQsStbFile file;
    FillSample(file);
    const QString path = PathOf(S("a.stb"));
    ASSERT_EQ(file.SaveToFile(path), 0);

    TQsStbFile settings;
    ASSERT_EQ(settings.LoadFromFile(path), 0);
    // Set names are found regardless of case: the set is called SYSDEF.
    TQsStbRecordSet *sysdef = settings.FindRecordSet(S("sysdef"));
    ASSERT_NE(sysdef, nullptr);
    EXPECT_EQ(sysdef->SetPropValue(S("AutoBackUp"), S("否")), 0);
    // Record 2 is the one with the empty remark, so this fills a blank value where the key before
    // it replaced an existing one.
    TQsStbRecord *door = settings.FindRecordSet(S("门名称"))->GetRecord(2);
    EXPECT_EQ(door->SetPropValue(S("备注"), S("乙级")), 0);
    settings.FindRecordSet(S("门名称"))->AddRecord({S("卷帘门"), S("新增")});

    // Called without a name, the save goes to the path remembered from LoadFromFile.
    ASSERT_EQ(settings.SaveToFile(), 0);
    EXPECT_EQ(settings.GetFileName(), path);

    TQsStbFile again;
    ASSERT_EQ(again.LoadFromFile(path), 0);
    ExpectSameTables(settings, again);
    QVariant value;
    EXPECT_EQ(again.FindRecordSet(S("SYSDEF"))->GetPropValue(S("autobackup"), value), 0);
    EXPECT_EQ(value.toString(), S("否"));
    // Three records from the sample and the one added before the save.
    EXPECT_EQ(again.FindRecordSet(S("门名称"))->RecordCount(), 4);
}

// Five records go in and two stay. The two blank ones are dropped, and so is the one whose 编号 is
// only spaces, since white space counts as blank and that field may not be blank. "02" stays
// because its 名称 may be empty.
TEST_F(StbFileTest, SavingDropsBlankAndIncompleteRecords)
{
    TQsStbFile file;
    file.SetCaption(S("表"));
    TQsStbRecordSet *set = file.AddRecordSet(S("T"));
    set->AddField(S("编号"), true, false);
    set->AddField(S("名称"), false, true);
    set->AddRecord({S("01"), S("完整")});
    set->AddRecord({QString(), QString()});
    set->AddRecord({S("  "), S("编号为空白")});
    set->AddRecord({S("02"), QString()});
    set->AddRecord();

    const QString path = PathOf(S("t.stb"));
    ASSERT_EQ(file.SaveToFile(path), 0);
    // The object itself is cleaned, not only the file, so indexes shift: "02" moves from 3 to 1.
    ASSERT_EQ(set->RecordCount(), 2);
    EXPECT_EQ(set->GetRecord(0)->GetValue(0), S("01"));
    EXPECT_EQ(set->GetRecord(1)->GetValue(0), S("02"));

    TQsStbFile read;
    ASSERT_EQ(read.LoadFromFile(path), 0);
    ExpectSameTables(file, read);
}

TEST_F(StbFileTest, MissingReadOnlyAndUnnamedTargets)
{
    TQsStbFile file;
    FillSample(file);

    // Nothing to load: -1, and the table stays.
    EXPECT_EQ(file.LoadFromFile(PathOf(S("无此文件.stb"))), -1);
    EXPECT_EQ(file.RecordSetCount(), 2);
    // A load that failed leaves no name behind; the save without a name that follows depends on
    // this.
    EXPECT_TRUE(file.GetFileName().isEmpty());

    // No name given and none remembered.
    EXPECT_EQ(file.SaveToFile(), -1);

    // A read-only file is not replaced.
    const QString path = PathOf(S("只读.stb"));
    WriteBytes(path, "old");
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther);
    EXPECT_EQ(file.SaveToFile(path), -1);
    EXPECT_EQ(ReadBytes(path), QByteArray("old"));
    EXPECT_EQ(file.FindRecordSet(S("门名称"))->RecordCount(), 3) << "nothing dropped for a save that did not run";

    // A folder that does not exist: a failure, not a success.
    try {
        // Unlike the cases above, which answer -1, a write that cannot be carried out raises an
        // error naming the path.
        file.SaveToFile(PathOf(S("无此目录/a.stb")));
        ADD_FAILURE() << "saving into a missing folder succeeded";
    } catch (const EQsError &e) {
        EXPECT_TRUE(e.Message().contains(S("无此目录"))) << qPrintable(e.Message());
    }
}

TEST_F(StbFileTest, DamagedFileIsRefusedWithFileAndLineAndTheTableStays)
{
    const struct
    {
        const char *name;
        const char *content;
        int line;
    } rows[] = {
        {"not well-formed", "<表>\n <T>\n  <FIELD>\n </T>\n</表>\n", 4},
        {"no FIELD", "<表>\n <A><FIELD/><DATA/></A>\n <T CAPTION=\"x\">\n  <DATA/>\n </T>\n</表>\n", 3},
        {"no DATA", "<表>\n\n <T>\n  <FIELD/>\n </T>\n</表>\n", 3},
        {"field name with a blank", "<表>\n <T>\n  <FIELD>\n   <字段 NAME=\"编 号\"/>\n  </FIELD>\n  <DATA/>\n </T>\n</表>\n", 4},
        {"field without a name", "<表>\n <T>\n  <FIELD>\n   <字段 UNIQUE=\"T\"/>\n  </FIELD>\n  <DATA/>\n </T>\n</表>\n", 4},
        {"set name with a colon", "<表>\n <a:T>\n  <FIELD/>\n  <DATA/>\n </a:T>\n</表>\n", 2},
    };

    TQsStbFile file;
    FillSample(file);
    const QString good = PathOf(S("good.stb"));
    ASSERT_EQ(file.SaveToFile(good), 0);
    // A good file is loaded first, so that there is a name and a table which the failed loads
    // could spoil.
    ASSERT_EQ(file.LoadFromFile(good), 0);

    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        const QString path = PathOf(S("损坏.stb"));
        // The content is encoded as the declaration says; as UTF-8 the Chinese names would be
        // misread and the rows would fail for another reason.
        WriteBytes(path, QByteArray("<?xml version=\"1.0\" encoding=\"GB2312\"?>") + ToGbk(S(row.content)));
        try {
            file.LoadFromFile(path);
            ADD_FAILURE() << "a damaged file was read";
        } catch (const EQsError &e) {
            EXPECT_TRUE(e.Message().contains(path)) << qPrintable(e.Message());
            EXPECT_TRUE(e.Message().contains(QStringLiteral("第%1行").arg(row.line))) << qPrintable(e.Message());
        }
        // The name must still be that of the good file. Had the damaged path been remembered, a
        // later save without a name would go there.
        EXPECT_EQ(file.GetFileName(), good);
        EXPECT_EQ(file.GetCaption(), S("系统默认参数"));
        ASSERT_EQ(file.RecordSetCount(), 2);
        EXPECT_EQ(file.GetRecordSet(1)->RecordCount(), 3);
    }
}

// ---- Names ------------------------------------------------------------------------------

TEST(StbNames, OnlyXmlNamesThatGbkHoldsAreAccepted)
{
    // A name starts with a letter, a Chinese character or an underscore; digits, dots and hyphens
    // may follow, so "_a.b-1" passes and "-x" does not. Blanks, colons, markup and brackets are
    // refused, and a tab at the end is not trimmed away. "𠀀" is a valid XML name character but is
    // missing from GBK, and a name cannot hold a character reference.
    const struct
    {
        const char *name;
        bool valid;
    } rows[] = {
        {"SYSDEF", true},       {"名称", true},     {"清单编码", true}, {"_a.b-1", true},
        {"PropName2", true},    {"", false},        {"1abc", false},    {"-x", false},
        {".x", false},          {"a b", false},     {"a:b", false},     {"a<b", false},
        {"a&b", false},         {"编号(1)", false}, {"𠀀", false},      {"名称\t", false},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(IsValidStbName(S(row.name)), row.valid);
    }

    TQsStbFile file;
    EXPECT_THROW(file.SetCaption(S("系统 参数")), EQsError);
    EXPECT_THROW(file.AddRecordSet(S("1SET")), EQsError);
    // A refused name leaves nothing half done: no set is added here, the old name stays below, and
    // no field is created.
    EXPECT_EQ(file.RecordSetCount(), 0);
    TQsStbRecordSet *set = file.AddRecordSet(S("T"));
    EXPECT_THROW(set->SetName(S("a:b")), EQsError);
    EXPECT_EQ(set->GetName(), S("T"));
    EXPECT_THROW(set->AddField(S("编 号"), false, false), EQsError);
    EXPECT_EQ(set->FieldCount(), 0);
    try {
        set->AddField(S("a<b"), false, false);
        ADD_FAILURE() << "a field name with markup was taken";
    } catch (const EQsError &e) {
        // The message quotes the refused name and says that it was meant for a field.
        EXPECT_TRUE(e.Message().contains(S("字段名“a<b”"))) << qPrintable(e.Message());
    }
}

TEST_F(StbFileTest, UnnamedObjectsAreNotWrittenInTheFileForm)
{
    const QString path = PathOf(S("n.stb"));
    {
        TQsStbFile file;
        file.AddRecordSet(S("T"))->AddField(S("A"), false, false);
        EXPECT_THROW(file.SaveToFile(path), EQsError) << "no caption";
    }
    {
        TQsStbFile file;
        file.SetCaption(S("表"));
        // Add takes a set made by the caller, so one without a name can get in past the check in
        // AddRecordSet; the save has to catch it.
        file.Add(new TQsStbRecordSet(&file));
        EXPECT_THROW(file.SaveToFile(path), EQsError) << "unnamed set";
    }
    {
        TQsStbFile file;
        file.SetCaption(S("表"));
        TQsStbRecordSet *set = file.AddRecordSet(S("T"));
        set->AddField(S("A"), false, true);
        // All its values are blank, so a save that ran would drop this record. That it is still
        // there afterwards shows that the names are checked before the records are cleaned.
        set->AddRecord();
        // An empty field name is accepted at this point, unlike a malformed one, and is refused
        // only when the file form is written.
        set->AddField(QString(), false, true);
        EXPECT_THROW(file.SaveToFile(path), EQsError) << "unnamed field";
        EXPECT_EQ(set->RecordCount(), 1) << "nothing changed by a refused save";
    }
    // None of the three refused saves may have created the file.
    EXPECT_FALSE(QFileInfo::exists(path));
}

TEST_F(StbFileTest, ControlCharactersInValuesDoNotSpoilTheFile)
{
    TQsStbFile file;
    file.SetCaption(S("表"));
    TQsStbRecordSet *set = file.AddRecordSet(S("T"));
    set->SetCaption(S("页\x01标题"));
    set->AddField(S("A"), false, false);
    // The literal is split because a hex escape takes in all hex digits after it: "\x02b" would be
    // one character. U+0000 is added as a QChar since it would end the literal.
    set->AddRecord({QString::fromUtf8("a\x02" "b\x1f" "c") + QChar(0) + S("d")});
    const QString path = PathOf(S("c.stb"));
    ASSERT_EQ(file.SaveToFile(path), 0);

    TQsStbFile read;
    ASSERT_EQ(read.LoadFromFile(path), 0);
    EXPECT_EQ(read.GetRecordSet(0)->GetCaption(), S("页标题"));
    // U+0002 and U+001F disappear while U+0000 becomes a blank, which gives "abc d". XML 1.0
    // allows none of the three, not even as a reference.
    EXPECT_EQ(read.GetRecordSet(0)->GetRecord(0)->GetValue(0), S("abc d"));
}

// ---- Property access --------------------------------------------------------------------

TEST(StbPropAccess, InvertedSetsReadAndWriteByKey)
{
    TQsStbFile file;
    TQsStbRecordSet *set = AddSettingsSet(file, S("SYSDEF"));
    set->AddRecord({S("AutoBackUp"), S("自动备份"), S("是")});
    set->AddRecord({S("AutoSaveInterval"), S("自动保存"), S("10")});

    // Starts with old content, so that a failed read has to clear it and not merely leave it
    // alone.
    QVariant value = S("stale");
    EXPECT_EQ(set->GetPropValue(S("autobackup"), value), 0);
    EXPECT_EQ(value.toString(), S("是"));
    EXPECT_EQ(set->GetPropValue(S("NoSuchKey"), value), -1);
    EXPECT_EQ(value.toString(), QString());
    // A missing key gives an empty text, not an invalid QVariant, so callers can use the value as
    // a string without asking for its type.
    EXPECT_EQ(value.typeId(), QMetaType::QString);

    // The key is matched in any case, and the number 20 is stored as the text "20", since records
    // hold texts.
    EXPECT_EQ(set->SetPropValue(S("AUTOSAVEINTERVAL"), 20), 0);
    EXPECT_EQ(set->GetRecord(1)->GetValue(2), S("20"));
    EXPECT_EQ(set->SetPropValue(S("NoSuchKey"), S("x")), -1);
    EXPECT_EQ(set->RecordCount(), 2) << "writing a missing key adds no record";
    // No checks on this path: a blank value is stored even in a field that may not be blank.
    set->GetField(2)->SetNull(false);
    EXPECT_EQ(set->SetPropValue(S("AutoBackUp"), QString()), 0);
    EXPECT_EQ(set->GetRecord(0)->GetValue(2), QString());

    // Without its value field the set answers no key.
    TQsStbRecordSet *broken = file.AddRecordSet(S("Broken"));
    broken->SetInverted(true);
    broken->AddField(S("PropName"), true, false);
    // The key is present, but there is no field to read from or write to, so both directions
    // answer -1.
    broken->AddRecord({S("AutoBackUp")});
    EXPECT_EQ(broken->GetPropValue(S("AutoBackUp"), value), -1);
    EXPECT_EQ(broken->SetPropValue(S("AutoBackUp"), S("是")), -1);
}

TEST(StbPropAccess, PlainSetsAnswerOnlyTheirPublishedProperties)
{
    TQsStbFile file;
    TQsStbRecordSet *set = AddSettingsSet(file, S("SYSDEF"));
    // The same fields and records as a settings set, only without the flag. The key is no longer
    // looked up, and just the set's own properties answer.
    set->SetInverted(false);
    set->AddRecord({S("AutoBackUp"), S("自动备份"), S("是")});
    QVariant value;
    EXPECT_NE(set->GetPropValue(S("AutoBackUp"), value), 0);
    // Having a GetName method does not make the name a property that can be read this way.
    EXPECT_NE(set->GetPropValue(S("Name"), value), 0);
    EXPECT_EQ(set->SetPropValue(S("Selected"), true), 0);
    EXPECT_EQ(set->GetPropValue(S("selected"), value), 0);
    EXPECT_TRUE(value.toBool());
    EXPECT_EQ(set->GetPropValue(S("Tag"), value), 0);
    EXPECT_EQ(set->GetPropValue(S("Expanded"), value), 0);
}

TEST(StbPropAccess, RecordsCheckUniqueAndBlankValues)
{
    TQsStbFile file;
    TQsStbRecordSet *set = file.AddRecordSet(S("T"));
    set->AddField(S("Code"), true, false);
    set->AddField(S("Text"), false, false);
    set->AddField(S("Remark"), false, true);
    TQsStbRecord *first = set->AddRecord({S("Door"), S("门"), S("")});
    TQsStbRecord *second = set->AddRecord({S("Window"), S("窗"), S("")});

    // The rows run in order on the same record, so each starts from what the one before left. Code
    // stays "Window" through two refusals, becomes "WINDOW" and then "Gate". The comparison
    // ignores case but leaves out the record being changed, which is why "WINDOW" is accepted
    // although "dOOR" is not.
    const struct
    {
        const char *name;
        const char *field;
        const char *value;
        int result;
        // What the field holds after the attempt: the old value when the write was refused. Null
        // marks a field that does not exist, where reading must fail too.
        const char *stored;
    } rows[] = {
        {"another record's value in other case", "Code", "dOOR", -1, "Window"},
        {"another record's value exactly", "code", "Door", -1, "Window"},
        {"its own value", "Code", "Window", 0, "Window"},
        {"its own value in other case", "Code", "WINDOW", 0, "WINDOW"},
        {"a new value", "Code", "Gate", 0, "Gate"},
        {"blank into a field that may not be blank", "Text", "  ", -1, "窗"},
        {"empty into a field that may not be blank", "Text", "", -1, "窗"},
        {"blank into a field that may be blank", "Remark", "  ", 0, "  "},
        {"value kept untrimmed", "Text", " 窗 ", 0, " 窗 "},
        {"no such field", "Other", "x", -1, nullptr},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(second->SetPropValue(S(row.field), S(row.value)), row.result);
        QVariant value = S("stale");
        if (row.stored) {
            EXPECT_EQ(second->GetPropValue(S(row.field), value), 0);
            EXPECT_EQ(value.toString(), S(row.stored));
        } else {
            EXPECT_EQ(second->GetPropValue(S(row.field), value), -1);
            EXPECT_EQ(value.toString(), QString());
        }
    }
    EXPECT_EQ(first->GetValue(0), S("Door"));

    // A new record that repeats a unique value (in any case) is refused and not added.
    EXPECT_THROW(set->AddRecord({S("door"), S("重复")}), EQsError);
    // Built by hand to reach Insert, as SetValues makes no check. "GATE" collides with the "Gate"
    // that the table above left in the second record. After the refusal the record still belongs
    // to the caller, who deletes it.
    auto *repeat = new TQsStbRecord(set);
    repeat->SetValues({S("GATE"), S("重复"), QString()});
    EXPECT_THROW(set->Insert(0, repeat), EQsError);
    delete repeat;
    EXPECT_EQ(set->RecordCount(), 2);
    // A blank new record is left to the blank check of the save.
    EXPECT_NE(set->AddRecord(), nullptr);
    // Two blank records together show that an empty unique value does not count as a repeat.
    EXPECT_NE(set->AddRecord(), nullptr);
    EXPECT_EQ(set->RecordCount(), 4);
}

TEST(StbRecords, ValuesBlankAndComplete)
{
    TQsStbFile file;
    TQsStbRecordSet *set = file.AddRecordSet(S("T"));
    set->AddField(S("A"), false, false);
    set->AddField(S("B"), false, true);
    // One value for two fields: the record is filled up with an empty text, so it has two values.
    TQsStbRecord *record = set->AddRecord({S("x")});
    EXPECT_EQ(record->ValueCount(), 2);
    EXPECT_EQ(record->GetValue(-1), QString());
    EXPECT_EQ(record->GetValue(5), QString());
    // Position 5 has no field, so the write is ignored and the record does not grow.
    record->SetValue(5, S("ignored"));
    EXPECT_EQ(record->ValueCount(), 2);

    // A record read before its set had all fields grows to a field's position.
    set->AddField(S("C"), false, true);
    // Position 2 has a field now, so the same kind of write extends the record from two values to
    // three.
    record->SetValue(2, S("z"));
    EXPECT_EQ(record->Values(), (QStringList{S("x"), QString(), S("z")}));
    QVariant value;
    EXPECT_EQ(set->AddRecord()->GetPropValue(S("c"), value), 0);

    // A record without a set has no fields to violate: it is blank and complete at once.
    TQsStbRecord loose(nullptr);
    EXPECT_TRUE(loose.IsBlank());
    EXPECT_TRUE(loose.IsComplete());
    EXPECT_FALSE(record->IsBlank());
    EXPECT_TRUE(record->IsComplete());
    record->SetValue(0, S(" "));
    // A may not be blank and now holds only a space, so the record is incomplete. It is not blank
    // yet, because C still holds "z"; once that is cleared, only the space is left and it counts
    // as blank.
    EXPECT_FALSE(record->IsComplete());
    EXPECT_FALSE(record->IsBlank());
    record->SetValue(2, QString());
    EXPECT_TRUE(record->IsBlank());
}

// ---- Look-ups and copies ----------------------------------------------------------------

TEST(StbFileLookups, ByNameAndIndex)
{
    TQsStbFile file;
    FillSample(file);
    EXPECT_EQ(file.FindRecordSet(S("sysdef")), file.GetRecordSet(0));
    EXPECT_EQ(file.FindRecordSet(S("NONE")), nullptr);
    EXPECT_EQ(file.GetRecordSet(2), nullptr);
    EXPECT_EQ(file.GetRecordSet(-1), nullptr);
    TQsStbRecordSet *set = file.GetRecordSet(0);
    EXPECT_EQ(set->IndexOfField(S("value")), 2);
    EXPECT_EQ(set->FindField(S("CAPTION")), set->GetField(1));
    EXPECT_EQ(set->IndexOfField(S("x")), -1);
    EXPECT_EQ(set->FindField(S("x")), nullptr);
    EXPECT_EQ(set->GetField(3), nullptr);
    EXPECT_EQ(set->GetRecord(3), nullptr);
    EXPECT_EQ(set->IndexOfRecord(set->GetRecord(1)), 1);
    // The record belongs to the other set, so it has no index here.
    EXPECT_EQ(set->IndexOfRecord(file.GetRecordSet(1)->GetRecord(0)), -1);
    // Only records join a set and only record sets a file.
    TQsStbRecordSet stray;
    // The refused objects stay with their owners. This matters for stray, a local variable, which
    // would be destroyed twice if the set took it over.
    EXPECT_EQ(set->Add(&stray), -1);
    EXPECT_EQ(file.Add(set->GetRecord(0)), -1);
    EXPECT_EQ(set->RecordCount(), 3);
    EXPECT_EQ(file.RecordSetCount(), 2);
    // IsSame answers false even for the object itself, so it cannot serve as a test of identity
    // for these two classes.
    EXPECT_FALSE(set->IsSame(set));
    EXPECT_FALSE(file.IsSame(&file));
}

TEST(StbFileLookups, AssignMakesAnIndependentCopy)
{
    TQsStbFile file;
    FillSample(file);
    file.SetFileName(S("/tmp/x.stb"));
    TQsStbFile copy;
    // Must be gone after Assign: the comparison expects exactly the two sets of the sample.
    copy.AddRecordSet(S("Old"));
    copy.Assign(&file);
    EXPECT_EQ(copy.GetFileName(), file.GetFileName());
    ExpectSameTables(file, copy);
    copy.GetRecordSet(0)->GetRecord(0)->SetValue(2, S("否"));
    copy.GetRecordSet(1)->GetField(0)->SetUnique(false);
    EXPECT_EQ(file.GetRecordSet(0)->GetRecord(0)->GetValue(2), S("是"));
    EXPECT_TRUE(file.GetRecordSet(1)->GetField(0)->GetUnique());
    // The copied records must point to the copy's own set. A pointer still leading to the source
    // would be left dangling once that file is gone.
    EXPECT_EQ(copy.GetRecordSet(0)->GetRecord(0)->RecordSet(), copy.GetRecordSet(0));
}

// ---- The inline form --------------------------------------------------------------------

namespace {

// The opening tag is written without its ">", because SaveToStream adds the attributes, closes the
// tag and writes the children. The caller supplies the element name at both ends.
QByteArray InlineText(TQsStbFile &file)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    buffer.write("<STBFILE");
    file.SaveToStream(&buffer);
    buffer.write("</STBFILE>");
    return buffer.data();
}

} // namespace

TEST(StbInlineForm, CommaTextOfRecordValues)
{
    TQsStbFile file;
    file.SetCaption(S("表"));
    TQsStbRecordSet *set = file.AddRecordSet(S("T"));
    // A blank, a comma or a quote makes a value quoted, and a quote inside is doubled: the list
    // becomes "a b",,"c,d","e""f". Escaping for the attribute then turns each quote into "&quot;".
    const QStringList values{S("a b"), QString(), S("c,d"), S("e\"f")};
    set->AddRecord()->SetValues(values);
    // One empty value is written as a pair of quotes and an empty list as nothing at all;
    // otherwise the two could not be told apart when read. In "x," the comma at the end stands for
    // a second, empty value.
    set->AddRecord()->SetValues({QString()});
    set->AddRecord()->SetValues({});
    set->AddRecord()->SetValues({S("x"), QString()});

    const QString text = QString::fromUtf8(InlineText(file));
    EXPECT_TRUE(text.contains(S("<STBRECORD VL=\"&quot;a b&quot;,,&quot;c,d&quot;,&quot;e&quot;&quot;f&quot;\"></STBRECORD>")))
        << qPrintable(text);
    EXPECT_TRUE(text.contains(S("<STBRECORD VL=\"&quot;&quot;\"></STBRECORD>")));
    EXPECT_TRUE(text.contains(S("<STBRECORD VL=\"\"></STBRECORD>")));
    EXPECT_TRUE(text.contains(S("<STBRECORD VL=\"x,\"></STBRECORD>")));

    TQsStbFile read;
    const TQsSaxLoadResult result = SaxLoadDocument(text.toUtf8(), &read);
    ASSERT_TRUE(result.Ok()) << qPrintable(result.ErrorText);
    const TQsStbRecordSet *got = read.GetRecordSet(0);
    ASSERT_EQ(got->RecordCount(), 4);
    EXPECT_EQ(got->GetRecord(0)->Values(), values);
    EXPECT_EQ(got->GetRecord(1)->Values(), QStringList{QString()});
    EXPECT_EQ(got->GetRecord(2)->Values(), QStringList{});
    EXPECT_EQ(got->GetRecord(3)->Values(), (QStringList{S("x"), QString()}));
}

TEST(StbInlineForm, WholeFileRoundTripThroughSax)
{
    TScriptedMessageService messages;
    TQsStbFile file;
    FillSample(file);
    // Only a text to be carried along in FN; this test neither opens nor writes that path.
    file.SetFileName(S("/数据/设置.stb"));
    const QByteArray text = InlineText(file);
    // Attributes in their order, records before fields.
    EXPECT_TRUE(text.startsWith(S("<STBFILE FN=\"/数据/设置.stb\" CP=\"系统默认参数\"><STBRECSET NM=\"SYSDEF\" "
                                  "CP=\"系统参数\" VS=\"T\" IV=\"T\"><STBRECORD VL=")
                                    .toUtf8()))
        << text.left(200).constData();
    // In the second set the last record still comes before the first field. While reading, a
    // record therefore meets a set without fields and has to keep its values without knowing how
    // many belong there.
    EXPECT_LT(text.lastIndexOf("<STBRECORD"), text.indexOf("<STBFIELD FN=\"名称\" UQ=\"T\" NL=\"F\">"));
    EXPECT_TRUE(text.contains(S("<STBFIELD FN=\"PropName\" UQ=\"T\" NL=\"F\"></STBFIELD>").toUtf8()));

    TQsStbFile read;
    const TQsSaxLoadResult result = SaxLoadDocument(text, &read);
    ASSERT_TRUE(result.Ok()) << qPrintable(result.ErrorText);
    EXPECT_EQ(read.GetFileName(), file.GetFileName());
    ExpectSameTables(file, read);
    EXPECT_EQ(read.GetRecordSet(1)->GetRecord(0)->RecordSet(), read.GetRecordSet(1));
    EXPECT_TRUE(messages.Texts().isEmpty()) << qPrintable(messages.Texts().join(u'\n'));
}

// "true", "t" and "TRUE" are read as true; "Yes", "1" and "F" are read as false. The unknown Other
// element is passed over without a message, unlike in the project tree, where it brings a warning.
TEST(StbInlineForm, TagsIgnoreCaseAndBooleansReadTOrTrue)
{
    const QByteArray text = "<stbfile FN=\"\" CP=\"\">"
                            "<StbRecSet NM=\"A\" CP=\"a\" VS=\"true\" IV=\"t\">"
                            "<stbrecord VL=\"1,2\"></stbrecord><Other/>"
                            "<stbfield FN=\"F1\" UQ=\"TRUE\" NL=\"Yes\"></stbfield>"
                            "</StbRecSet>"
                            "<StbRecSet NM=\"B\" CP=\"\" VS=\"F\" IV=\"1\"></StbRecSet>"
                            "</stbfile>";
    TScriptedMessageService messages;
    TQsStbFile read;
    const TQsSaxLoadResult result = SaxLoadDocument(text, &read);
    ASSERT_TRUE(result.Ok()) << qPrintable(result.ErrorText);
    ASSERT_EQ(read.RecordSetCount(), 2);
    const TQsStbRecordSet *a = read.GetRecordSet(0);
    EXPECT_TRUE(a->GetVisible());
    EXPECT_TRUE(a->GetInverted());
    ASSERT_EQ(a->FieldCount(), 1);
    EXPECT_TRUE(a->GetField(0)->GetUnique());
    EXPECT_FALSE(a->GetField(0)->GetNull()) << "only T or TRUE reads as true";
    // The record came before the only field and keeps both of its values.
    EXPECT_EQ(a->GetRecord(0)->Values(), (QStringList{S("1"), S("2")}));
    EXPECT_FALSE(read.GetRecordSet(1)->GetVisible());
    EXPECT_FALSE(read.GetRecordSet(1)->GetInverted());
    EXPECT_TRUE(messages.Texts().isEmpty());
}

TEST(StbInlineForm, MissingAttributesAndBadNamesStopTheReading)
{
    const struct
    {
        const char *name;
        const char *text;
        // A part of the error text: the name of the missing attribute, or the name that was
        // refused.
        const char *expected;
    } rows[] = {
        {"file without CP", "<STBFILE FN=\"\"></STBFILE>", "CP"},
        {"set without IV", "<STBFILE FN=\"\" CP=\"\"><STBRECSET NM=\"A\" CP=\"\" VS=\"T\"></STBRECSET></STBFILE>", "IV"},
        {"record without VL",
         "<STBFILE FN=\"\" CP=\"\"><STBRECSET NM=\"A\" CP=\"\" VS=\"T\" IV=\"F\"><STBRECORD></STBRECORD>"
         "</STBRECSET></STBFILE>",
         "VL"},
        {"field without NL",
         "<STBFILE FN=\"\" CP=\"\"><STBRECSET NM=\"A\" CP=\"\" VS=\"T\" IV=\"F\"><STBFIELD FN=\"B\" UQ=\"F\">"
         "</STBFIELD></STBRECSET></STBFILE>",
         "NL"},
        {"set name with a blank", "<STBFILE FN=\"\" CP=\"\"><STBRECSET NM=\"A B\" CP=\"\" VS=\"T\" IV=\"F\"></STBRECSET></STBFILE>",
         "A B"},
        {"field name starting with a digit",
         "<STBFILE FN=\"\" CP=\"\"><STBRECSET NM=\"A\" CP=\"\" VS=\"T\" IV=\"F\"><STBFIELD FN=\"9B\" UQ=\"F\" NL=\"F\">"
         "</STBFIELD></STBRECSET></STBFILE>",
         "9B"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        TScriptedMessageService messages;
        TQsStbFile read;
        const TQsSaxLoadResult result = SaxLoadDocument(QByteArray(row.text), &read);
        // The documents are well-formed, so the stop has to come from the object that was reading,
        // not from the parser.
        EXPECT_EQ(result.Code, slStopped);
        EXPECT_TRUE(result.ErrorText.contains(S(row.expected))) << qPrintable(result.ErrorText);
        // A set may remain after the failure, but the record that lacked its VL must not have
        // joined it.
        for (int i = 0; i < read.RecordSetCount(); ++i)
            EXPECT_EQ(read.GetRecordSet(i)->RecordCount(), 0) << "no half-read record stays";
    }
}

// ---- The shipped tables -----------------------------------------------------------------

TEST(StbShippedFiles, MainSettingsTableHoldsEveryKey)
{
    TScriptedMessageService messages;
    TQsStbFile file;
    const QString path = QsTest::ProgramDataPath(S("系统数据/Tabulum2009.stb"));
    ASSERT_EQ(file.LoadFromFile(path), 0);
    EXPECT_EQ(file.GetCaption(), S("系统默认参数"));
    const TQsStbRecordSet *sysdef = file.FindRecordSet(S("SYSDEF"));
    ASSERT_NE(sysdef, nullptr);
    EXPECT_TRUE(sysdef->GetInverted());
    EXPECT_TRUE(sysdef->GetVisible());
    for (const char *field : {"PropName", "Caption", "Value", "GridType"})
        EXPECT_NE(sysdef->FindField(S(field)), nullptr) << field;

    const QStringList yesNo{S("是"), S("否")};
    // How a value is checked: YesNo must be 是 or 否, Number must be a whole number above zero, and
    // for Text it is enough that the key exists.
    enum TKind { Text, Number, YesNo };
    const struct
    {
        const char *key;
        TKind kind;
    } keys[] = {
        {"AutoSaveInterval", Number},  {"AutoBackUp", YesNo},       {"AutoBackUpInterval", Number},
        {"AutoBackUpDirectory", Text}, {"AutoBackUpCount", Number}, {"DefSavePath", Text},
        {"DefQDDE", Text},             {"DefImeName", Text},        {"RememberColWidth", YesNo},
        {"RememberCheckState", YesNo}, {"DispSubSpecSumExpr", YesNo},
    };
    for (const auto &key : keys) {
        SCOPED_TRACE(key.key);
        QVariant value;
        ASSERT_EQ(sysdef->GetPropValue(S(key.key), value), 0);
        if (key.kind == YesNo) {
            EXPECT_TRUE(yesNo.contains(value.toString())) << qPrintable(value.toString());
        } else if (key.kind == Number) {
            bool ok = false;
            // For a text that is no number toInt returns 0 and sets ok to false, so both checks
            // fail.
            EXPECT_GT(value.toString().toInt(&ok), 0);
            EXPECT_TRUE(ok);
        }
    }
    QVariant library;
    ASSERT_EQ(sysdef->GetPropValue(S("DefQDDE"), library), 0);
    // The value is a folder name relative to the library folder, and that folder has to exist
    // among the program's data.
    EXPECT_TRUE(QFileInfo(QsTest::ProgramDataPath(S("清单定额库/") + library.toString())).isDir());

    // The calculation book's column switches.
    for (const auto &[set, key] : {std::pair{"LstCode", "ShowListingCode"}, std::pair{"Idx", "ShowIndex"},
                                   std::pair{"Notation", "ShowNotation"}, std::pair{"Creator", "ShowCreator"}}) {
        const TQsStbRecordSet *switches = file.FindRecordSet(S(set));
        ASSERT_NE(switches, nullptr) << set;
        QVariant value;
        EXPECT_EQ(switches->GetPropValue(S(key), value), 0) << key;
        EXPECT_TRUE(yesNo.contains(value.toString()));
    }

    // The program writes it back unchanged in content, every record complete.
    QTemporaryDir dir;
    const QString copy = dir.filePath(S("Tabulum2009.stb"));
    // Taken before the save, because saving drops incomplete records from the object itself.
    // Comparing only the saved object with the file read again would not show such a loss.
    TQsStbFile before;
    before.Assign(&file);
    // Saved under a new name in a temporary folder; without a name the save would overwrite the
    // program's own table.
    ASSERT_EQ(file.SaveToFile(copy), 0);
    ExpectSameTables(before, file);
    TQsStbFile reread;
    ASSERT_EQ(reread.LoadFromFile(copy), 0);
    ExpectSameTables(before, reread);
    EXPECT_TRUE(messages.Texts().isEmpty());
}

TEST(StbShippedFiles, OptionTableHoldsTheTenLists)
{
    TQsStbFile file;
    ASSERT_EQ(file.LoadFromFile(QsTest::ProgramDataPath(S("系统数据/SysData.stb"))), 0);
    // The fields for the code and the text of an entry. Lists with a single column use the same
    // field for both.
    const struct
    {
        const char *set;
        const char *code;
        const char *text;
    } rows[] = {
        {"DOORNAMELIST", "名称", "名称"},     {"WINDOWNAMELIST", "名称", "名称"},
        {"WINDOWDOORNAMELIST", "名称", "名称"}, {"BUILD", "编号", "名称"},
        {"STRUCT", "编号", "名称"},           {"BZTYPE", "编号", "名称"},
        {"UNIQUELISTING", "清单编码", "清单编码"}, {"MANUALLISTING", "清单编码", "清单编码"},
        {"FLOORTYPELIST", "楼层性质", "楼层性质"}, {"UNITLIST", "单位", "单位"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.set);
        const TQsStbRecordSet *set = file.FindRecordSet(S(row.set));
        ASSERT_NE(set, nullptr);
        EXPECT_FALSE(set->GetInverted());
        ASSERT_NE(set->FindField(S(row.code)), nullptr);
        ASSERT_NE(set->FindField(S(row.text)), nullptr);
        EXPECT_TRUE(set->FindField(S(row.code))->GetUnique());
        EXPECT_GE(set->RecordCount(), 5);
        for (int i = 0; i < set->RecordCount(); ++i) {
            EXPECT_TRUE(set->GetRecord(i)->IsComplete());
            // The record itself is passed as the one to leave out. Without that, each code would
            // be found in its own record and reported as repeated.
            EXPECT_FALSE(set->HasValue(set->IndexOfField(S(row.code)), set->GetRecord(i)->GetValue(0), set->GetRecord(i)))
                << "repeated code " << qPrintable(set->GetRecord(i)->GetValue(0));
        }
    }
}
