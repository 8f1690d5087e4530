/*
 * Exercises saving, loading, auto-saving and backing up of project documents on real files. A
 * saved file is a one-line XML container whose payload is compressed, then enciphered into text;
 * loading turns it into a plain copy in the private temporary folder (PrepareLoad) and parses that
 * (LoadFromSax), while LoadFromFile takes the container directly and leaves no copy. Save answers
 * twice, by its status and by notSaved, and a caller needs both. The auto-save tests work in
 * folders that belong to the program and not to one test, so they clear them or compare them
 * before and after.
 */
#include "unQsDocument.h"

#include "gloQsConst.h"
#include "tstQsDocumentSupport.h"
#include "qsTestSupport.h"
#include "unEnCryption.h"
#include "unMessageService.h"
#include "unPlatformPaths.h"
#include "unQsFuncCompress.h"
#include "unQsProject.h"
#include "unQsRuleBranch.h"
#include "unPrivateTemp.h"
#include "unSafeWrite.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QStorageInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <zlib.h>

#include <csignal>
#include <random>

#include <sys/file.h>
#include <sys/stat.h>
#include <sys/resource.h>

using namespace DocTest;

namespace {

// The frame around an enciphered payload, byte for byte. The tests cut the payload out by the
// sizes of these two strings, so a change in attribute order or spacing shows up as a failure.
const QByteArray kSealedHead = "<TABULUMDOC><HEADER ENCRYPT=\"T\" COMPRESS=\"T\"><THEDATA><![CDATA[";
const QByteArray kSealedTail = "]]></THEDATA></HEADER></TABULUMDOC>";
// The container with both flags off, where the PROJECT element stands as plain XML. It serves as
// input for hand-made files and as the expected beginning of the copy that PrepareLoad makes.
const QByteArray kPlainHead = "<TABULUMDOC><HEADER ENCRYPT=\"F\" COMPRESS=\"F\">";
const QByteArray kPlainTail = "</HEADER></TABULUMDOC>";

QString Fixture(const char *name)
{
    return QsTest::TestDataPath(QStringLiteral("Document/") + QString::fromUtf8(name));
}

// The PROJECT element of the plain fixture, as the container carries it.
QByteArray FixtureProjectText()
{
    const QByteArray plain = ReadBytes(Fixture("plain.qsf"));
    const qsizetype from = plain.indexOf("<PROJECT");
    // indexOf gives the start of the end tag, so its length is added to keep the tag inside the
    // cut.
    const qsizetype to = plain.indexOf("</PROJECT>") + qsizetype(qstrlen("</PROJECT>"));
    return plain.mid(from, to - from);
}

// Each call sets up its own cipher and key, so nothing carries over from one block to the next.
// The result is Base64 text, which toLatin1 keeps without loss.
QByteArray Encipher(const QByteArray &block)
{
    TEnCryption cipher;
    cipher.InitKey(TCipherKeyKind::ckProjectFile);
    return cipher.EncodeString(block).toLatin1();
}

// Undoes Encipher; what comes back is still the packed block, a length field followed by the zlib
// stream.
QByteArray Decipher(const QByteArray &text)
{
    TEnCryption cipher;
    cipher.InitKey(TCipherKeyKind::ckProjectFile);
    return cipher.DecodeString(QString::fromLatin1(text));
}

// Takes the block as it is, so a test can pass a wrong length field or a broken stream and still
// have a correct wrapping around it.
QByteArray Sealed(const QByteArray &block)
{
    return kSealedHead + Encipher(block) + kSealedTail;
}

// Several tests expect this list to be empty after a load, so a test that leaves a *.sax file
// behind would make others fail.
QStringList PreparedFiles()
{
    return QDir(PrivateTempFolder()).entryList({QStringLiteral("*.sax")}, QDir::Files);
}

// A new fixture is made for each test, so files and recorded messages do not pass from one test to
// the next. The folder and what lies in it go when FDir is destroyed.
class QsDocument : public ::testing::Test
{
protected:
    // Only puts the name together: nothing is created, and ".." stays as it stands, which the
    // backup test uses.
    QString Path(const QString &name) const { return FDir.filePath(name); }

    // A project with something in every part the comparison looks at.
    static void FillProject(TQsProject &project)
    {
        project.SetName(QStringLiteral("综合楼土建工程"));
        project.SetPropValue(QStringLiteral("PrintScheme"), QStringLiteral("默认方案"));
        // One flag is set to true and the next to false, so a reader that gave both the same value
        // would be noticed.
        project.SetPropValue(QStringLiteral("bBatchFloor"), true);
        project.SetPropValue(QStringLiteral("bCharactorNo"), false);
        // The &, < and > only survive the round trip if they are escaped on writing and restored
        // on reading.
        project.SetPropValue(QStringLiteral("StoneType"), QStringLiteral("花岗岩 & <大理石>"));
        project.SetPropValue(QStringLiteral("ExpandAllExpr"), true);
        project.SetPropValue(QStringLiteral("AutoGenLQ"), false);
        project.SetPropValue(QStringLiteral("CostPattern"), QStringLiteral("定额"));
        project.SetRemarkBracketStyle(rbsBrace);
        // The second note holds a comma and a blank of its own, which must not split it into two
        // notes.
        project.DefStatNotes() = QStringList{QStringLiteral("基础"), QStringLiteral("主体, 二层")};
        project.GetPrjSurvey()->SetPropValue(QStringLiteral("PrjName"), QStringLiteral("综合楼"));
        project.GetPrjSurvey()->SetPropValue(QStringLiteral("SgCorp"), QStringLiteral("第一建筑公司"));
        project.GetIDGenerator().LoadFromString(QStringLiteral("42"));
    }

    QTemporaryDir FDir;
    TScriptedMessageService FMessages;
};

// ---- Saving and loading -----------------------------------------------------------------

TEST_F(QsDocument, SaveThenLoadGivesTheSameProjectAndTheFileHoldsOnlyThePayload)
{
    TQsDocument saved;
    FillProject(*saved.GetProject());
    const QString file = Path(QStringLiteral("综合楼.qsf"));
    // -1 is neither of the answers the tests expect, so a 0 afterwards was written by Save.
    int notSaved = -1;
    ASSERT_EQ(saved.Save(file, notSaved), dsOk) << saved.LastError().toStdString();
    EXPECT_EQ(notSaved, 0);
    EXPECT_FALSE(saved.GetIsNew());
    // The name with "~" is the temporary file beside the target; after a finished save it must be
    // gone.
    EXPECT_FALSE(QFileInfo::exists(file + QLatin1Char('~')));
    EXPECT_TRUE(FMessages.Shown().isEmpty());

    const QByteArray bytes = ReadBytes(file);
    EXPECT_TRUE(bytes.startsWith(kSealedHead));
    EXPECT_TRUE(bytes.endsWith(kSealedTail));
    EXPECT_FALSE(bytes.contains("<PROJECT"));
    // Allows 0x20 to 0x7E, so a line break or a byte of a UTF-8 Chinese character fails here, and
    // ASSERT stops at the first one.
    for (char ch : bytes)
        ASSERT_TRUE(uchar(ch) >= 0x20 && uchar(ch) < 0x7F) << "not one line of ASCII";
    // The payload is the compressed project text, enciphered under the project file key.
    const QByteArray packed =
        Decipher(bytes.mid(kSealedHead.size(), bytes.size() - kSealedHead.size() - kSealedTail.size()));
    // DecompressString is the program's own reader. The same stream is inflated below with plain
    // zlib, so a mistake shared by the program's packing and unpacking would still be seen.
    const QByteArray text = DecompressString(packed);
    EXPECT_TRUE(text.startsWith("<PROJECT "));
    EXPECT_TRUE(text.endsWith("</PROJECT>"));
    // Any zlib reader takes the stream after the length field, at the fastest level.
    ASSERT_EQ(packed.left(4), LengthField(quint32(text.size())));
    // In a zlib header 0x78 stands for deflate with a 32 KB window and 0x01 marks the fastest
    // level; the default level would give 0x9C as the second byte.
    EXPECT_EQ(packed.mid(4, 2), QByteArray("\x78\x01", 2));
    QByteArray inflated(text.size(), Qt::Uninitialized);
    // uncompress reads this as the room in the buffer and writes back the size produced. The room
    // is exactly the stated size, so a longer stream would not return Z_OK.
    uLongf inflatedSize = uLongf(text.size());
    ASSERT_EQ(uncompress(reinterpret_cast<Bytef *>(inflated.data()), &inflatedSize,
                         reinterpret_cast<const Bytef *>(packed.constData() + 4), uLong(packed.size() - 4)),
              Z_OK);
    EXPECT_EQ(inflated, text);

    TQsDocument loaded;
    ASSERT_EQ(loaded.LoadFromFile(file), dsOk) << loaded.LastError().toStdString();
    const TQsProject &a = *saved.GetProject();
    const TQsProject &b = *loaded.GetProject();
    EXPECT_TRUE(b.Equals(&a));
    // Compared one by one besides Equals, so that a failure names the property. PrjName and SgCorp
    // were set on the survey object and are read here through the project.
    for (const char *name : {"PrintScheme", "ExpandAllExpr", "StoneType", "CostPattern", "bCharactorNo", "PrjName", "SgCorp"}) {
        QVariant x, y;
        a.GetPropValue(QString::fromLatin1(name), x);
        b.GetPropValue(QString::fromLatin1(name), y);
        EXPECT_EQ(x, y) << name;
    }
    EXPECT_EQ(b.GetDefStatNotes(), a.GetDefStatNotes());
    EXPECT_EQ(b.GetRemarkBracketStyle(), rbsBrace);
    EXPECT_EQ(ReadBytes(file), bytes) << "loading only reads the file";
    EXPECT_TRUE(PreparedFiles().isEmpty());
}

TEST_F(QsDocument, PlainContainerIsReadAsItIs)
{
    const QString file = Path(QStringLiteral("plain.qsf"));
    WriteBytes(file, ReadBytes(Fixture("plain.qsf")));
    TQsDocument document;
    // Starts with text in it to show that PrepareLoad empties the name. dsOk with an empty name
    // means that no copy was needed and the file itself can go to LoadFromSax, as happens below.
    QString prepared = QStringLiteral("stale");
    ASSERT_EQ(document.PrepareLoad(file, prepared), dsOk);
    EXPECT_TRUE(prepared.isEmpty());
    EXPECT_TRUE(PreparedFiles().isEmpty()) << "a copy that is not handed out is not left behind";

    // Starts at 5 to show that LoadFromSax sets it: 0 for a parse that reached its end, -1 for one
    // that did not.
    int done = 5;
    ASSERT_EQ(document.LoadFromSax(file, done), dsOk) << document.LastError().toStdString();
    EXPECT_EQ(done, 0);
    EXPECT_EQ(document.GetProject()->GetName(), QStringLiteral("样例工程"));
    EXPECT_EQ(document.GetProject()->GetRemarkBracketStyle(), rbsFullWidthBrace);
}

// The sealed fixture was written once by this container from the plain fixture; reading it
// pins the payload format (length field, zlib, cipher and key, Base64).
TEST_F(QsDocument, SealedFileIsUnwrappedWhateverTheCaseOfItsFlags)
{
    const QByteArray sealed = ReadBytes(Fixture("sealed.qsf"));
    ASSERT_TRUE(sealed.startsWith(kSealedHead));
    struct Case {
        const char *name;
        QByteArray bytes;
    };
    QByteArray lowerEncrypt = sealed;
    // Only the ENCRYPT flag changes its case; COMPRESS keeps the capital T in all three cases.
    lowerEncrypt.replace("ENCRYPT=\"T\"", "ENCRYPT=\"t\"");
    QByteArray withTail = sealed;
    // Puts an XML comment behind the payload, to check that what follows the payload is carried
    // into the prepared copy.
    withTail.replace("</THEDATA>", "</THEDATA><!--after the payload-->");
    const Case cases[] = {{"as written", sealed}, {"lower-case t", lowerEncrypt}, {"bytes after the payload", withTail}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = Path(QStringLiteral("sealed.qsf"));
        WriteBytes(file, c.bytes);
        TQsDocument document;
        QString prepared;
        ASSERT_EQ(document.PrepareLoad(file, prepared), dsOk) << document.LastError().toStdString();
        // All three rounds use the same file name and so the same prepared name, which is why the
        // copy is removed at the end of each round.
        EXPECT_EQ(prepared, JoinPath(PrivateTempFolder(), QStringLiteral("sealed.sax")));
        const QByteArray plain = ReadBytes(prepared);
        // In the copy both flags read F and the project text stands where the THEDATA element was,
        // so it can be parsed like a plain container.
        EXPECT_TRUE(plain.startsWith(kPlainHead + FixtureProjectText())) << plain.left(120).toStdString();
        // 10 is the length of "</THEDATA>". The expected ending is everything after it: the
        // closing tags, and in the third case the inserted comment before them.
        EXPECT_TRUE(plain.endsWith(c.bytes.mid(c.bytes.indexOf("</THEDATA>") + 10)));

        int done = -1;
        ASSERT_EQ(document.LoadFromSax(prepared, done), dsOk) << document.LastError().toStdString();
        EXPECT_EQ(document.GetProject()->GetName(), QStringLiteral("样例工程"));
        // The copy handed out by PrepareLoad is removed by its caller; left here, it would upset
        // the tests that expect no *.sax file.
        QFile::remove(prepared);
        EXPECT_EQ(ReadBytes(file), c.bytes);
    }
}

TEST_F(QsDocument, PreparedNameIsTheFileNamePartInThePrivateTemporaryFolder)
{
    struct Case {
        QString file;
        QString prepared; // empty: refused
    };
    // Folders are dropped, whether absolute or reached through "..". Each ".qsf" in the name is
    // replaced whatever its case, so A.QSF.qsf becomes A.sax.sax, while a name without one stays
    // as it is. A path whose last part is ".." or empty names no file and gives an empty result.
    const Case cases[] = {
        {QStringLiteral("a.qsf"), QStringLiteral("a.sax")},
        {QStringLiteral("/home/u/工程/A.QSF.qsf"), QStringLiteral("A.sax.sax")},
        {QStringLiteral("/data.d/noext"), QStringLiteral("noext")},
        {QStringLiteral("../../etc/b.qsf"), QStringLiteral("b.sax")},
        {QStringLiteral("/home/u/.."), QString()},
        {QStringLiteral("/home/u/"), QString()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file.toStdString());
        // A refusal has to stay an empty string; joined to the folder it would turn into a path.
        const QString expected = c.prepared.isEmpty() ? QString() : JoinPath(PrivateTempFolder(), c.prepared);
        EXPECT_EQ(TQsDocument::PreparedLoadName(c.file), expected);
    }
}

// A file that already lies in the temporary folder under its prepared name would be its own
// copy: it is refused, and it stays where it is.
TEST_F(QsDocument, AFileThatIsItsOwnPreparedCopyIsRefusedAndKept)
{
    const QByteArray sealed = ReadBytes(Fixture("sealed.qsf"));
    // Two names that the renaming leaves alone: one already ends in .sax, the other has no
    // extension.
    for (const char *name : {"自己.sax", "无扩展名"}) {
        SCOPED_TRACE(name);
        const QString file = JoinPath(PrivateTempFolder(), QString::fromUtf8(name));
        // Makes sure of the premise: if the prepared name differed from the file, the refusal
        // below would have another cause.
        ASSERT_EQ(TQsDocument::PreparedLoadName(file), file);
        WriteBytes(file, sealed);
        TQsDocument document;
        QString prepared;
        EXPECT_EQ(document.PrepareLoad(file, prepared), dsFailed);
        EXPECT_TRUE(prepared.isEmpty());
        EXPECT_FALSE(document.LastError().isEmpty());
        // Writing the prepared copy would have overwritten the source with its own plain text, so
        // the bytes are compared and not just the existence of the file.
        EXPECT_EQ(ReadBytes(file), sealed);
        QFile::remove(file);
    }
}

TEST_F(QsDocument, DamagedFilesAreRefusedAndTheProjectAndTheFileStayAsTheyWere)
{
    const QByteArray project = FixtureProjectText();
    const QByteArray block = CompressToString(project);
    const QByteArray good = Sealed(block);
    QByteArray noCDataEnd = good;
    // Base64 text has no "]", so this takes out the end marker and leaves the payload as it was.
    noCDataEnd.replace("]]>", "");
    QByteArray badBase64 = good;
    // Eight characters into the payload, so the bad character lies among good ones.
    badBase64.insert(kSealedHead.size() + 8, '!');
    QByteArray wrongFlags = good;
    // The payload is still compressed although the flag now denies it. Deciphering therefore
    // yields the packed block in place of project text, and no PROJECT element is found in it.
    wrongFlags.replace("COMPRESS=\"T\"", "COMPRESS=\"F\"");
    // A precision rule nested far deeper than any real one: it would open, and the next
    // save would run out of stack.
    QByteArray deepRule = "<TQsPrecisionList><RULE CODE=\"Qty\" NAME=\"深\">";
    // Each round opens two elements, DECIDE and CONDVAL, so the text nests 50000 elements deep.
    // Counted in rule levels that is 25000, against the 1000 named in the expected message.
    for (int level = 0; level < 25000; ++level)
        deepRule += "<DECIDE CONDNAME=\"C\"><CONDVAL VAL=\"v\">";
    deepRule += "<DECIDE CONDNAME=\"\" DEFARATE=\"\">-2</DECIDE>";
    for (int level = 0; level < 25000; ++level)
        deepRule += "</CONDVAL></DECIDE>";
    deepRule += "</RULE></TQsPrecisionList>";
    QByteArray deepProject = project;
    // Placed before the last closing tag, the rule list becomes a child of the project, where it
    // is read as part of it.
    deepProject.insert(deepProject.lastIndexOf("</PROJECT>"), deepRule);

    struct Case {
        const char *name;
        QByteArray bytes;
        const char *reason; // part of LastError
    };
    // The size cases keep the stream (block.mid(4)) and replace only the four-byte length field,
    // so seven bytes too many or too few are all that is wrong. The forty letters z are no zlib
    // stream: a zlib header must be a multiple of 31, and 0x7A7A is not. The reasons expected here
    // differ with the kind of damage, so a file refused for another cause does not pass.
    const Case cases[] = {
        {"truncated", good.left(good.size() / 2), "错误位置"},
        {"payload without its end marker", noCDataEnd, "没有结束标记"},
        {"flags that do not match the payload", wrongFlags, "缺少PROJECT元素"},
        {"a character Base64 does not know", badBase64, "MIME Base 64"},
        {"a payload that does not inflate", Sealed(LengthField(50) + QByteArray(40, 'z')), "解压失败"},
        {"a stated size too large", Sealed(LengthField(quint32(project.size()) + 7) + block.mid(4)), "只有"},
        {"a stated size too small", Sealed(LengthField(quint32(project.size()) - 7) + block.mid(4)), "长于"},
        {"a stated size beyond any project", Sealed(LengthField(0xFFFFFFF0u) + block.mid(4)), "不合理"},
        {"no project element", kPlainHead + kPlainTail, "缺少PROJECT元素"},
        {"an empty file", QByteArray(), "错误位置"},
        {"an unknown document element", "<QSDOC>" + kPlainHead + project + kPlainTail + "</QSDOC>", "TABULUMDOC"},
        {"an unknown element in the header", kPlainHead + "<EXTRA/>" + project + kPlainTail, "不可识别的元素\"EXTRA\""},
        {"two project elements", kPlainHead + project + project + kPlainTail, "多个工程元素"},
        {"a rule nested beyond any real one", Sealed(CompressToString(deepProject)), "规则的层次超过1000层"},
    };
    // The rule readers' stack, which the program makes at start-up.
    InitQsRuleBranchUnit();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = Path(QStringLiteral("damaged.qsf"));
        WriteBytes(file, c.bytes);
        TQsDocument document;
        TQsProject *before = document.GetProject();
        // Differs from the name in the sample project, so a load that failed halfway and had
        // already written into the old project would show.
        before->SetName(QStringLiteral("原工程"));

        EXPECT_EQ(document.LoadFromFile(file), dsFailed);
        EXPECT_TRUE(document.LastError().contains(QString::fromUtf8(c.reason))) << document.LastError().toStdString();
        // The same object, not an equal one: pointers that callers hold to the project stay good
        // after a failed load.
        EXPECT_EQ(document.GetProject(), before);
        EXPECT_EQ(before->GetName(), QStringLiteral("原工程"));
        EXPECT_EQ(ReadBytes(file), c.bytes);
        EXPECT_TRUE(PreparedFiles().isEmpty());
    }
}

// A project text of several steps of the reader's giving back: it opens as a short one, and
// a fault far into it is placed where it stands (the file is one line, so the column counts
// every character before it).
TEST_F(QsDocument, ALongProjectTextOpensAndItsFaultsKeepTheirPlace)
{
    const QByteArray project = FixtureProjectText();
    // The match begins at the ">" that closes the last element inside the project; one further is
    // the place just before "</PROJECT>".
    const qsizetype inside = project.indexOf("></PROJECT>") + 1;
    QByteArray padding = "<!--";
    // The filling sits in an XML comment, so the project itself does not change. 计算书 takes nine
    // bytes in UTF-8 but counts as three characters, so a column counted in bytes would come out
    // wrong.
    while (padding.size() < 6 * 1024 * 1024)
        padding += "计算书abcdefghijklmnopqrstuvwxyz0123456789 ";
    padding += "-->";
    QByteArray padded = project;
    padded.insert(inside, padding);
    QByteArray damaged = project;
    // The undefined entity follows the whole filling, so the reader has taken in more than 6 MB
    // before it meets the fault.
    damaged.insert(inside, padding + "工程&bad;");

    const QString file = Path(QStringLiteral("long.qsf"));
    WriteBytes(file, Sealed(CompressToString(padded)));
    TQsDocument document;
    ASSERT_EQ(document.LoadFromFile(file), dsOk) << document.LastError().toStdString();
    EXPECT_EQ(document.GetProject()->GetName(), QStringLiteral("样例工程"));
    EXPECT_EQ(document.GetProject()->GetRemarkBracketStyle(), rbsFullWidthBrace);

    WriteBytes(file, Sealed(CompressToString(damaged)));
    TQsDocument refused;
    EXPECT_EQ(refused.LoadFromFile(file), dsFailed);
    // The position refers to the plain text that is parsed, so the plain head counts too. fromUtf8
    // turns bytes into characters before counting, and 1 is added because columns start at 1: a
    // fault at the very first character would be in column 1.
    const qsizetype column = QString::fromUtf8(kPlainHead + damaged.left(damaged.indexOf("&bad;"))).size() + 1;
    EXPECT_TRUE(refused.LastError().contains(QStringLiteral("未定义的实体 &bad;"))) << refused.LastError().toStdString();
    EXPECT_TRUE(refused.LastError().endsWith(QStringLiteral("错误位置: 第1行, 第%1列").arg(column)))
        << refused.LastError().toStdString();
}

TEST_F(QsDocument, LoadReportsAParseThatDidNotRunToItsEnd)
{
    const QString file = Path(QStringLiteral("broken.sax"));
    // The text breaks off inside the start tag of PROJECT, so the parser cannot reach the end of
    // the document.
    WriteBytes(file, kPlainHead + "<PROJECT ID=\"1\"");
    TQsDocument document;
    int done = 7;
    EXPECT_EQ(document.LoadFromSax(file, done), dsFailed);
    EXPECT_EQ(done, -1);
    // A missing file gives the same status as a broken one, here and in PrepareLoad.
    EXPECT_EQ(document.LoadFromSax(Path(QStringLiteral("missing.sax")), done), dsFailed);
    QString prepared;
    EXPECT_EQ(document.PrepareLoad(Path(QStringLiteral("missing.qsf")), prepared), dsFailed);
    EXPECT_TRUE(prepared.isEmpty());
}

TEST_F(QsDocument, HandlersOfTheProjectServeTheProjectBeingRead)
{
    TQsDocument document;
    QStringList steps;
    // Set on the project that exists before the load. If loading put a new project in its place
    // without taking over the handlers, no step would be recorded and the last check would fail.
    document.GetProject()->OnStepSysBar = [&](TObject *, const QString &caption, int) { steps << caption; };
    ASSERT_EQ(document.LoadFromFile(Fixture("plain.qsf")), dsOk) << document.LastError().toStdString();
    EXPECT_TRUE(steps.contains(QStringLiteral("正在读取工程参数"))) << steps.join(u',').toStdString();
    EXPECT_TRUE(static_cast<bool>(document.GetProject()->OnStepSysBar));
}

// ---- Saving over an existing file ---------------------------------------------------------

TEST_F(QsDocument, ReadOnlyTargetIsReplacedOnlyWithTheUsersConsent)
{
    const QString file = Path(QStringLiteral("只读.qsf"));
    WriteBytes(file, "previous contents");
    // Takes away the right to write, the owner's included.
    QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::ReadGroup);
    TQsDocument document;
    document.GetProject()->SetName(QStringLiteral("新内容"));

    int notSaved = -1;
    // A status of its own, apart from dsFailed, lets the caller ask the user and then call Save
    // again with true as the third argument. Until then nothing is written and the document still
    // counts as new.
    EXPECT_EQ(document.Save(file, notSaved), dsReadOnlyTarget);
    EXPECT_EQ(notSaved, 1);
    EXPECT_TRUE(document.GetIsNew());
    EXPECT_EQ(ReadBytes(file), QByteArray("previous contents"));
    EXPECT_FALSE(QFileInfo::exists(file + QLatin1Char('~')));
    EXPECT_TRUE(FMessages.Shown().isEmpty()) << "the caller asks the user";

    ASSERT_EQ(document.Save(file, notSaved, true), dsOk) << document.LastError().toStdString();
    EXPECT_EQ(notSaved, 0);
    EXPECT_FALSE(document.GetIsNew());
    TQsDocument loaded;
    ASSERT_EQ(loaded.LoadFromFile(file), dsOk) << loaded.LastError().toStdString();
    EXPECT_EQ(loaded.GetProject()->GetName(), QStringLiteral("新内容"));
}

TEST_F(QsDocument, AFailedSaveLeavesThePreviousFileWhole)
{
    const QString file = Path(QStringLiteral("只读文件夹/工程.qsf"));
    // A folder inside FDir, so its rights can be taken away without touching the rest. They are
    // given back further down, as FDir could not otherwise remove the file in it.
    ASSERT_TRUE(QDir().mkpath(QFileInfo(file).path()));
    WriteBytes(file, "previous contents");
    // The temporary beside the target cannot be created: the folder takes no new file.
    ASSERT_EQ(::chmod(QFile::encodeName(QFileInfo(file).path()).constData(), 0500), 0);
    QsTest::TChildCases cases;
    // Folder rights do not bind root, so the check has to run as an ordinary user to mean
    // anything. The function answers with a text: empty when all went well, otherwise what went
    // wrong.
    cases.Check("a folder without the right to write", QsTest::RunWithUserRights([&]() -> QString {
                    TQsDocument document;
                    int notSaved = -1;
                    if (document.Save(file, notSaved) != dsFailed || notSaved != 1)
                        return QStringLiteral("saved");
                    // Besides the status, a failed save owes the caller a reason in LastError and
                    // must leave the document marked as new.
                    if (document.LastError().isEmpty() || !document.GetIsNew())
                        return QStringLiteral("no reason given: ") + document.LastError();
                    return ReadBytes(file) == "previous contents" ? QString() : QStringLiteral("the file changed");
                }));
    ::chmod(QFile::encodeName(QFileInfo(file).path()).constData(), 0700);
    TQsDocument document;
    int notSaved = -1;

    // Save does not create a missing folder, and it does not take an existing folder as its
    // target.
    EXPECT_EQ(document.Save(Path(QStringLiteral("no-such-folder/a.qsf")), notSaved), dsFailed);
    EXPECT_EQ(document.Save(FDir.path(), notSaved), dsFailed);
    EXPECT_EQ(notSaved, 1);
}

// A project whose file does not compress: far larger than the room the tests leave.
void FillIncompressible(TQsProject &project)
{
    QString name;
    // The fixed seed gives the same name on each run. The characters run from U+4E00 to U+9DFF,
    // 20480 choices or about 14.3 bits each, so 20000 of them cannot be packed into much less than
    // 36000 bytes, far above the 4096 bytes used as a limit below.
    std::mt19937 random(7);
    for (int k = 0; k < 20000; ++k)
        name += QChar(char16_t(0x4E00 + random() % 0x5000));
    project.SetName(name);
}

// The new file is put in place by a rename: a save needs room for the new file beside the
// old one, and a volume that cannot tell its free space is no reason to refuse one. The
// figure stands for a volume: what it has free, less what the temporary file holds.
TEST_F(QsDocument, ASaveNeedsRoomForTheNewFileOnly)
{
    const QString file = Path(QStringLiteral("工程.qsf"));
    TQsDocument document;
    FillProject(*document.GetProject());
    int notSaved = -1;
    ASSERT_EQ(document.Save(file, notSaved), dsOk) << document.LastError().toStdString();
    // The size of a first, unhindered save is the measure for the free space in the rows below.
    const qint64 size = QFileInfo(file).size();
    const QString temp = file + QLatin1Char('~');
    const struct
    {
        const char *name;
        qint64 free; // before the temporary file is written; -1: the volume cannot tell
    } rows[] = {
        {"between one and two files", size * 3 / 2},
        {"the volume cannot tell", -1},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        // Behaves like a volume: with one and a half sizes free, half a size is left once the
        // temporary file is written. A save that asked for a whole size again at that point would
        // be refused. -1 is passed on unchanged.
        QsTest::TFreeSpaceFigure figure([&](const QString &) {
            return row.free < 0 ? row.free : row.free - (QFileInfo::exists(temp) ? QFileInfo(temp).size() : 0);
        });
        // A new name in each round, so that the load below proves this save and not the one
        // before.
        document.GetProject()->SetName(QString::fromUtf8(row.name));
        ASSERT_EQ(document.Save(file, notSaved), dsOk) << document.LastError().toStdString();
        EXPECT_EQ(notSaved, 0);
        EXPECT_TRUE(FMessages.Shown().isEmpty()) << FMessages.Texts().join(u'|').toStdString();
        TQsDocument loaded;
        ASSERT_EQ(loaded.LoadFromFile(file), dsOk) << loaded.LastError().toStdString();
        EXPECT_EQ(loaded.GetProject()->GetName(), QString::fromUtf8(row.name));
    }
}

// Too little room, found before the file is written or by the write itself: the user sees
// the no-space message, the previous file stays whole and no temporary is left.
TEST_F(QsDocument, ASaveWithoutRoomShowsTheNoSpaceMessageAndKeepsThePreviousFile)
{
    const QString file = Path(QStringLiteral("满盘.qsf"));
    // FreeSpace lets the volume report 4096 free bytes. FileSizeLimit leaves that figure alone and
    // stops the write itself at 4096 bytes.
    enum class TShortOf { FreeSpace, FileSizeLimit };
    for (const TShortOf shortOf : {TShortOf::FreeSpace, TShortOf::FileSizeLimit}) {
        SCOPED_TRACE(shortOf == TShortOf::FreeSpace ? "the free space" : "the largest file allowed");
        // The messages are compared as a whole list, so the one from the first round has to go.
        FMessages.Clear();
        WriteBytes(file, "previous contents");
        TQsDocument document;
        FillProject(*document.GetProject());
        // Replaces the name given by FillProject. Without this the file might be small enough to
        // fit into 4096 bytes.
        FillIncompressible(*document.GetProject());
        int notSaved = -1;
        int status = -1;
        if (shortOf == TShortOf::FreeSpace) {
            QsTest::TFreeSpaceFigure figure([](const QString &) { return qint64(4096); });
            status = document.Save(file, notSaved);
        } else {
            QsTest::WithFileSizeLimit(4096, [&] { status = document.Save(file, notSaved); });
        }
        // Lack of room is not dsFailed: the user has already been told, so the status is dsOk and
        // only notSaved says that nothing was stored. A caller that looked at the status alone
        // would take the project for saved.
        EXPECT_EQ(status, dsOk) << document.LastError().toStdString();
        EXPECT_EQ(notSaved, 1);
        EXPECT_EQ(FMessages.Texts(), QStringList{SSaveNoDiskSpace.toString()});
        EXPECT_EQ(document.LastError(), SSaveNoDiskSpace.toString());
        EXPECT_TRUE(document.GetIsNew());
        EXPECT_EQ(ReadBytes(file), QByteArray("previous contents"));
        EXPECT_FALSE(QFileInfo::exists(file + QLatin1Char('~')));
    }
}

// The same on a real file system with little room, in a child process of its own.
TEST_F(QsDocument, OnASmallFileSystemASaveNeedsRoomForTheNewFileOnly)
{
    // The work runs in a child process, so it reports through the returned text and not through
    // test macros. No value at all means that the small file system could not be set up.
    const std::optional<QString> answer = QsTest::RunOnSmallFileSystem(1024 * 1024, [this](const QString &folder) {
        const QString file = folder + QStringLiteral("/工程.qsf");
        TQsDocument document;
        FillProject(*document.GetProject());
        FillIncompressible(*document.GetProject());
        int notSaved = -1;
        if (document.Save(file, notSaved) != dsOk || notSaved != 0)
            return QStringLiteral("the first save failed: ") + document.LastError();
        const qint64 size = QFileInfo(file).size();
        // The ballast takes all but one and a half times the size of the file. It stays open, so
        // that the second write further down adds to it.
        const QString ballast = folder + QStringLiteral("/ballast");
        QFile filler(ballast);
        if (!filler.open(QIODevice::WriteOnly) ||
            filler.write(QByteArray(QStorageInfo(folder).bytesAvailable() - size * 3 / 2, 'x')) < 0 || !filler.flush())
            return QStringLiteral("no ballast");
        // The old file stays until the new one replaces it, so this save needs one size and finds
        // one and a half. The added character makes the new file differ from the old.
        document.GetProject()->SetName(document.GetProject()->GetName() + QStringLiteral("改"));
        if (document.Save(file, notSaved) != dsOk || notSaved != 0)
            return QStringLiteral("refused with room for one and a half files: ") + document.LastError();
        if (!FMessages.Shown().isEmpty())
            return QStringLiteral("a message was shown: ") + FMessages.Texts().join(u'|');

        const QByteArray saved = ReadBytes(file);
        // Leaves about half a size free, too little for another file of this kind. The flush
        // matters, as bytes still in QFile's buffer would take no room.
        if (filler.write(QByteArray(QStorageInfo(folder).bytesAvailable() - size / 2, 'x')) < 0 || !filler.flush())
            return QStringLiteral("no more ballast");
        document.GetProject()->SetName(document.GetProject()->GetName() + QStringLiteral("再改"));
        // As above, dsOk together with notSaved 1 is how lack of room is reported.
        if (document.Save(file, notSaved) != dsOk || notSaved != 1)
            return QStringLiteral("a save without room was not refused: ") + document.LastError();
        if (FMessages.Texts() != QStringList{SSaveNoDiskSpace.toString()})
            return QStringLiteral("not the no-space message: ") + FMessages.Texts().join(u'|');
        if (ReadBytes(file) != saved || QFileInfo::exists(file + QLatin1Char('~')))
            return QStringLiteral("the previous file was not kept whole, or the temporary was left");
        return QString();
    });
    // Skipped and not failed: this says something about the machine and nothing about saving.
    if (!answer)
        GTEST_SKIP() << "no file system of its own can be mounted here";
    EXPECT_TRUE(answer->isEmpty()) << answer->toStdString();
}

// Saving replaces the file but keeps who may read it: a project the user kept private does
// not become readable by others.
TEST_F(QsDocument, SaveKeepsThePermissionsOfTheFileItReplaces)
{
    const QString file = Path(QStringLiteral("私有.qsf"));
    WriteBytes(file, "previous contents");
    const QFileDevice::Permissions ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    ASSERT_TRUE(QFile::setPermissions(file, ownerOnly));
    TQsDocument document;
    int notSaved = -1;
    ASSERT_EQ(document.Save(file, notSaved), dsOk) << document.LastError().toStdString();
    ASSERT_EQ(notSaved, 0);
    // The rights that must not appear. The mask is needed because QFile::permissions also reports
    // the rights of the current user as flags of their own, which would spoil a plain comparison.
    const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ReadOther |
                                            QFileDevice::WriteOther;
    EXPECT_EQ(QFile::permissions(file) & (ownerOnly | others), ownerOnly);

    // A read-only file the user agreed to replace stays read-only: the next save asks again.
    ASSERT_TRUE(QFile::setPermissions(file, QFileDevice::ReadOwner));
    // With consent the file is replaced, yet it takes over the read-only state of the one before
    // it.
    ASSERT_EQ(document.Save(file, notSaved, true), dsOk) << document.LastError().toStdString();
    EXPECT_EQ(notSaved, 0);
    EXPECT_EQ(QFile::permissions(file) & (ownerOnly | others), QFileDevice::ReadOwner);
    // Without the third argument no consent is assumed, so an earlier consent does not carry over
    // to this call.
    EXPECT_EQ(document.Save(file, notSaved), dsReadOnlyTarget);
}

// A project file opened through a link is saved into the file the link names, as a path
// is first taken to where the file really lies; the link stays a link.
TEST_F(QsDocument, SaveThroughALinkWritesTheLinkedFile)
{
    // The linked file lies in another folder than the link, so a temporary file left beside either
    // one can be told apart.
    ASSERT_TRUE(QDir().mkpath(Path(QStringLiteral("版本"))));
    const QString real = Path(QStringLiteral("版本/第三版.qsf"));
    const QString link = Path(QStringLiteral("当前.qsf"));
    WriteBytes(real, "previous contents");
    ASSERT_TRUE(QFile::link(real, link));

    TQsDocument document;
    document.GetProject()->SetName(QStringLiteral("新内容"));
    int notSaved = -1;
    // A rename onto the link's own name would put a file in place of the link and leave the linked
    // file old. The checks below cover both: the link is still a link, and the file behind it has
    // the new contents.
    ASSERT_EQ(document.Save(link, notSaved), dsOk) << document.LastError().toStdString();
    EXPECT_EQ(notSaved, 0);
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_FALSE(QFileInfo::exists(link + QLatin1Char('~')));
    EXPECT_FALSE(QFileInfo::exists(real + QLatin1Char('~')));
    TQsDocument loaded;
    ASSERT_EQ(loaded.LoadFromFile(real), dsOk) << loaded.LastError().toStdString();
    EXPECT_EQ(loaded.GetProject()->GetName(), QStringLiteral("新内容"));

    // A link to a file not made yet: the save makes that file, and the link stays.
    const QString planned = Path(QStringLiteral("版本/第四版.qsf"));
    const QString next = Path(QStringLiteral("下一版.qsf"));
    ASSERT_TRUE(QFile::link(planned, next));
    ASSERT_EQ(document.Save(next, notSaved), dsOk) << document.LastError().toStdString();
    EXPECT_EQ(notSaved, 0);
    EXPECT_TRUE(QFileInfo(next).isSymLink());
    // The document is used for a second load; its project is replaced by the one just read.
    ASSERT_EQ(loaded.LoadFromFile(planned), dsOk) << loaded.LastError().toStdString();
    EXPECT_EQ(loaded.GetProject()->GetName(), QStringLiteral("新内容"));
}

// ---- Auto-save ------------------------------------------------------------------------------

QStringList CopyPaths(const std::vector<TLeftAutoSaveCopy> &Copies)
{
    // The vector also holds the locks on the copies. Passed as a temporary it goes at the end of
    // the statement, locks and all, so a later search can list the same copies again.
    QStringList paths;
    for (const TLeftAutoSaveCopy &copy : Copies)
        paths << copy.Path;
    return paths;
}

TEST_F(QsDocument, AutoSaveOfANewDocumentWritesNothing)
{
    // Compared before and after, not with an empty list, as the folder may hold copies from
    // elsewhere.
    const QStringList before = QDir(AutoSaveFolder()).entryList({QStringLiteral("*.ktconsv")}, QDir::Files);
    TQsDocument document;
    document.SetFileName(Path(QStringLiteral("新工程.qsf")));
    // The document has a file name but is still new, and it is the latter that makes AutoSave skip
    // it.
    EXPECT_EQ(document.AutoSave(), TQsDocument::asSkipped);
    EXPECT_FALSE(QFileInfo::exists(document.GetAutoSavePath()));
    EXPECT_EQ(QDir(AutoSaveFolder()).entryList({QStringLiteral("*.ktconsv")}, QDir::Files), before);
}

TEST_F(QsDocument, AutoSaveKeepsOneStampedCopyUntilTheDocumentGoes)
{
    QString autoSave;
    {
        TQsDocument document;
        document.SetFileName(Path(QStringLiteral("综合楼.v2.qsf")));
        // Marks the document as no longer new without a save, as AutoSave would otherwise skip it.
        document.SetIsNew(false);
        document.GetProject()->SetName(QStringLiteral("第一版"));
        EXPECT_EQ(document.AutoSave(), TQsDocument::asSaved);
        autoSave = document.GetAutoSavePath();
        const QFileInfo info(autoSave);
        // In the state folder, which a power loss does not empty as it may the temporary one.
        EXPECT_EQ(info.absolutePath() + QLatin1Char('/'), ProgramStateFolder());
        // Only the last extension is replaced: 综合楼.v2.qsf ends up as 综合楼.v2.ktconsv behind the
        // stamp of digits and hexadecimal letters.
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d{14}[0-9A-F]{3}\\d{3}综合楼\\.v2\\.ktconsv$"))
                        .match(info.fileName())
                        .hasMatch())
            << info.fileName().toStdString();
        ASSERT_TRUE(info.exists());
        // Nothing beside it but its note, which names the project's file.
        EXPECT_EQ(QDir(info.absolutePath()).entryList({info.fileName() + u'*'}, QDir::Files | QDir::Hidden),
                  (QStringList{info.fileName(), info.fileName() + QStringLiteral(".source")}));
        EXPECT_EQ(ReadBytes(AutoSaveSourcePath(autoSave)), Path(QStringLiteral("综合楼.v2.qsf")).toUtf8());
        // The running copy's own: another start finds it locked.
        EXPECT_FALSE(TFileLock::TryLock(autoSave).Held());

        // Saving under another name later does not move the auto-save copy.
        document.SetFileName(Path(QStringLiteral("另存.qsf")));
        document.GetProject()->SetName(QStringLiteral("第二版"));
        // The copy keeps its path, with the old name in it, while the note beside it follows the
        // new file name. After a crash the note therefore tells where the project belongs,
        // whatever the copy is called.
        EXPECT_EQ(document.AutoSave(), TQsDocument::asSaved);
        EXPECT_EQ(document.GetAutoSavePath(), autoSave);
        EXPECT_EQ(document.GetFileName(), Path(QStringLiteral("另存.qsf")));
        EXPECT_EQ(ReadBytes(AutoSaveSourcePath(autoSave)), Path(QStringLiteral("另存.qsf")).toUtf8());
        EXPECT_FALSE(TFileLock::TryLock(autoSave).Held()) << "the new copy is locked as the old one was";

        TQsDocument restored;
        ASSERT_EQ(restored.LoadFromFile(autoSave), dsOk) << restored.LastError().toStdString();
        EXPECT_EQ(restored.GetProject()->GetName(), QStringLiteral("第二版"));
    }
    // The end of the block destroys the document, which takes its copy and the note with it.
    EXPECT_FALSE(QFileInfo::exists(autoSave));
    EXPECT_FALSE(QFileInfo::exists(AutoSaveSourcePath(autoSave)));
}

// The copies of running programs are theirs: a start lists only those nobody holds, and
// holds what it lists, so that a second start at the same time does not list them too.
// Copies in the temporary folder, where older builds (which lock nothing) write them, wait
// while another copy of the program runs. A move cut short between the two folders is
// finished, and the copy listed once.
TEST_F(QsDocument, LeftCopiesAreThoseNoRunningProgramHolds)
{
    const QString state = AutoSaveFolder();
    const QString old = PrivateTempFolder();
    // Were both folders the same, the cases about moving copies between them would prove nothing.
    ASSERT_NE(state, old);
    // The trailing * also catches the .source notes. The guard runs this again at the end, even
    // when an ASSERT leaves the test early.
    const auto clear = [&] {
        for (const QString &folder : {state, old})
            for (const QString &name : QDir(folder).entryList({QStringLiteral("*.ktconsv*")}, QDir::Files))
                QFile::remove(JoinPath(folder, name));
    };
    clear();
    const auto cleanup = qScopeGuard(clear);
    // The names begin with the time, so sorting by name is sorting by age: 080000 comes before
    // 080001. The expected lists below rely on this order.
    const QString running = JoinPath(state, QStringLiteral("20240301080000A01100甲.ktconsv"));
    const QString left = JoinPath(state, QStringLiteral("20240301080001A02200乙.ktconsv"));
    WriteBytes(running, "a running program's copy");
    WriteBytes(left, "a killed run's copy");
    WriteBytes(AutoSaveSourcePath(left), "/工程/乙.qsf");
    // The lock also counts against other attempts within this process, so the test can play the
    // running program itself.
    TFileLock held = TFileLock::TryLock(running);
    ASSERT_TRUE(held.Held());
    {
        // Kept in a variable so that the locks last to the end of the block; the second search
        // finds both copies taken and lists nothing.
        std::vector<TLeftAutoSaveCopy> copies = LeftAutoSaveCopies();
        ASSERT_EQ(CopyPaths(copies), QStringList{left});
        EXPECT_EQ(copies[0].Source, QStringLiteral("/工程/乙.qsf"));
        EXPECT_TRUE(copies[0].Lock.Held());
        EXPECT_TRUE(CopyPaths(LeftAutoSaveCopies()).isEmpty()) << "a second start at the same time";
    }
    // With the lock gone the first copy counts as left behind too, and it comes first by its time.
    held.Release();
    EXPECT_EQ(CopyPaths(LeftAutoSaveCopies()), (QStringList{running, left}));

    // Interrupted: copied to the state folder, not yet removed from the temporary one.
    QFile::remove(running);
    // 070000 is earlier than the other stamps, so this copy heads the lists below.
    const QString moving = QStringLiteral("20240301070000A01100旧.ktconsv");
    WriteBytes(JoinPath(old, moving), "an older build's copy");
    WriteBytes(JoinPath(state, moving), "an older build's copy");
    {
        // Another copy of the program runs: the temporary folder's copies wait.
        QFile mark(JoinPath(old, PrivateTempLockName.toString()));
        ASSERT_TRUE(mark.open(QIODevice::ReadWrite));
        // A shared lock on the mark file stands for another running program. It ends when the
        // QFile closes at the end of the block, and only then is the copy in the temporary folder
        // dealt with.
        ASSERT_EQ(::flock(mark.handle(), LOCK_SH), 0);
        EXPECT_EQ(CopyPaths(LeftAutoSaveCopies()), (QStringList{JoinPath(state, moving), left}));
        EXPECT_TRUE(QFileInfo::exists(JoinPath(old, moving)));
    }
    EXPECT_EQ(CopyPaths(LeftAutoSaveCopies()), (QStringList{JoinPath(state, moving), left})) << "listed once";
    // The state folder already had the same bytes under this name, so finishing the move meant
    // just removing the copy here.
    EXPECT_FALSE(QFileInfo::exists(JoinPath(old, moving)));
}

// The copies an older build wrote into the temporary folder are moved to the state folder
// at the start that looks for them, whole, also from another file system (a temporary folder
// in memory); one whose name another copy in the state folder has already stays where it
// lies and is listed after the others.
TEST_F(QsDocument, CopiesAnOlderBuildLeftInTheTemporaryFolderAreMovedWhereARebootKeepsThem)
{
    // Runs once in this process and once in a child process, so it reports by text: empty when all
    // is well.
    const auto run = [](const QString &Temporary) -> QString {
        // TMPDIR decides where PrivateTempFolder lies, while the state folder stays put. With the
        // small file system as TMPDIR the move goes from one file system to another, where a plain
        // rename does not work and the bytes have to be copied.
        const QByteArray savedTemp = qgetenv("TMPDIR");
        if (!Temporary.isEmpty())
            qputenv("TMPDIR", QFile::encodeName(Temporary));
        const auto restore = qScopeGuard([&] { qputenv("TMPDIR", savedTemp); });
        const QString old = PrivateTempFolder();
        const QString state = AutoSaveFolder();
        for (const QString &name : QDir(state).entryList({QStringLiteral("*.ktconsv")}, QDir::Files))
            QFile::remove(JoinPath(state, name));
        const QByteArray text = "a copy of a project";
        const auto write = [&text](const QString &Path, const QByteArray &Text = {}) {
            const QByteArray bytes = Text.isEmpty() ? text : Text;
            QFile file(Path);
            return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
        };
        // Three situations: the first copy lies only in the temporary folder, the second in both
        // folders with different contents, the third only in the state folder.
        const QString moved = QStringLiteral("20240301080000A01100甲.ktconsv");
        const QString taken = QStringLiteral("20240301080001A02200乙.ktconsv");
        const QString own = QStringLiteral("20240301080002A03300丙.ktconsv");
        if (!write(JoinPath(old, moved)) || !write(JoinPath(old, taken)) || !write(JoinPath(state, taken), "another copy of that name")
            || !write(JoinPath(state, own)))
            return QStringLiteral("the copies could not be written");
        const QStringList listed = CopyPaths(LeftAutoSaveCopies());
        // The state folder comes first in order of name, now with the moved copy in it. The copy
        // whose name was taken follows at the end, under its old path.
        const QStringList wanted{JoinPath(state, moved), JoinPath(state, taken), JoinPath(state, own), JoinPath(old, taken)};
        if (listed != wanted)
            return QStringLiteral("listed ") + listed.join(u'|');
        QFile back(JoinPath(state, moved));
        if (!back.open(QIODevice::ReadOnly) || back.readAll() != text)
            return QStringLiteral("the moved copy is not whole");
        if (QFileInfo::exists(JoinPath(old, moved)))
            return QStringLiteral("the old copy stayed");
        // Asking again must change nothing: the copy that could not be moved stays where it is and
        // is listed once more.
        const bool again = CopyPaths(LeftAutoSaveCopies()) == wanted;
        for (const QString &file : wanted)
            QFile::remove(file);
        return again ? QString() : QStringLiteral("a second look moved more");
    };
    EXPECT_EQ(run(QString()), QString()) << "on one file system";
    QsTest::TChildCases cases;
    cases.Check("a temporary folder on a file system of its own",
                QsTest::RunOnSmallFileSystem(256 * 1024, [&](const QString &Folder) { return run(Folder); }));
}

// A project recovered from an earlier run's auto-save file keeps auto-saving into that file
// while it is still new; the file goes only once the project has a file of its own, or
// with the document.
TEST_F(QsDocument, RecoveredDocumentAutoSavesIntoItsRecoveryFileUntilSaved)
{
    const QString recovery = JoinPath(AutoSaveFolder(), QStringLiteral("20240101120000ABC123楼.ktconsv"));
    {
        // Plays the earlier run: it leaves a copy on disk, and SaveCopy neither gives the document
        // a file name nor marks it as saved.
        TQsDocument earlier;
        earlier.GetProject()->SetName(QStringLiteral("上次"));
        int notSaved = -1;
        ASSERT_EQ(earlier.SaveCopy(recovery, notSaved), dsOk);
        ASSERT_EQ(notSaved, 0);
        EXPECT_TRUE(earlier.GetIsNew()) << "a copy leaves the document as it was";
        EXPECT_TRUE(earlier.GetFileName().isEmpty());
    }
    // The saved round comes first and puts the recovery file back at its end; the closed round
    // then leaves its removal to the destructor, which the last line checks.
    for (const bool saveIt : {true, false}) {
        SCOPED_TRACE(saveIt ? "saved" : "closed");
        TQsDocument document;
        ASSERT_EQ(document.LoadFromFile(recovery), dsOk) << document.LastError().toStdString();
        // The recovered project has no file of its own yet, so it counts as new until the user
        // saves it.
        document.SetIsNew(true);
        // From here on the document owns the recovery file. The second path is where the project
        // came from, and it is only remembered, not written to.
        document.AdoptRecoveryFile(recovery, Path(QStringLiteral("楼.qsf")));
        EXPECT_TRUE(document.IsRecovered());
        EXPECT_EQ(document.RecoveredFrom(), Path(QStringLiteral("楼.qsf")));
        document.GetProject()->SetName(QStringLiteral("改过"));
        // An ordinary new document would be skipped; one that adopted a recovery file is saved
        // into it and still counts as new.
        EXPECT_EQ(document.AutoSave(), TQsDocument::asSaved);
        EXPECT_TRUE(document.GetIsNew());
        {
            TQsDocument reread;
            ASSERT_EQ(reread.LoadFromFile(recovery), dsOk);
            EXPECT_EQ(reread.GetProject()->GetName(), QStringLiteral("改过"));
        }
        ASSERT_TRUE(QFileInfo::exists(recovery));
        if (!saveIt)
            continue;   // freeing the document removes it (checked below)
        int notSaved = -1;
        // Now the project has its own file, so the recovery file is removed and the next auto-save
        // copy gets another path.
        ASSERT_EQ(document.Save(Path(QStringLiteral("楼.qsf")), notSaved), dsOk);
        EXPECT_EQ(notSaved, 0);
        EXPECT_FALSE(QFileInfo::exists(recovery));
        EXPECT_FALSE(document.IsRecovered());
        EXPECT_TRUE(document.RecoveredFrom().isEmpty());
        EXPECT_NE(document.GetAutoSavePath(), recovery);
        // Put it back for the second round.
        int again = -1;
        // The document has let go of this path, so its destructor leaves the file alone and the
        // second round can load it.
        ASSERT_EQ(document.SaveCopy(recovery, again), dsOk);
    }
    EXPECT_FALSE(QFileInfo::exists(recovery));
}

// ---- Backup copies --------------------------------------------------------------------------

TEST_F(QsDocument, BackupCopyGoesToTheBackupFolderOfTheProgram)
{
    // ProgramFolder is global to the program, so it is put back at the end for the tests that
    // follow.
    const QString savedProgramFolder = ProgramFolder;
    // The slash at the end is needed because paths are made by adding to this string, as the
    // expected path below is.
    ProgramFolder = IncludeTrailingSlash(Path(QStringLiteral("program")));
    const QString file = Path(QStringLiteral("楼.qsf"));
    WriteBytes(file, "project bytes");

    const QString backup = ProjectBackupPath(file);
    // .qsk is added to the full name and does not replace .qsf.
    EXPECT_EQ(backup, ProgramFolder + QStringLiteral("工程文件/工程备份/楼.qsf.qsk"));
    QString error;
    // The test does not create the backup folders, so the copy succeeds only if BackupProjectFile
    // makes them.
    EXPECT_TRUE(BackupProjectFile(file, &error)) << error.toStdString();
    EXPECT_EQ(ReadBytes(backup), QByteArray("project bytes"));

    // ".." names no file, so there is no backup path for it.
    EXPECT_TRUE(ProjectBackupPath(Path(QStringLiteral(".."))).isEmpty());
    EXPECT_FALSE(BackupProjectFile(Path(QStringLiteral("missing.qsf")), &error));
    ProgramFolder = savedProgramFolder;
}

} // namespace
