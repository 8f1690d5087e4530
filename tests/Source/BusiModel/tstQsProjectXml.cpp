// The PROJECT element: a project written and read back through the SAX reader as the
// project file holds it, the defaults of older files, the required attributes, the
// password and the progress texts.

#include "unQsProject.h"

#include "qsTestSupport.h"
#include "tstQsRuleSupport.h"
#include "unBusiEnvInitial.h"
#include "unCalcObj.h"
#include "unMessageService.h"
#include "unQsBaseItemList.h"
#include "unQsSAXHandler.h"
#include "unQsSubSection.h"
#include "unQsSubSectionList.h"
#include "unQsWorkBook.h"
#include "unQsWorkSheet.h"
#include "unQsWorkSheetList.h"
#include "unQsWorkRowXml.h"
#include "unQsXmlFunc.h"

#include <QBuffer>
#include <QXmlStreamAttributes>

#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

using namespace RuleTest;

namespace {

constexpr QStringView kSectionTag = u"TestSection";

// Stands for a sub-section: it reads its ID and name, and notes what the project answered
// while it was read, as the real items ask for the file's version.
class TTestSection : public TQsBaseItem, public IQsXmlStorable
{
public:
    // Stays empty when the root does not offer IQsProjectServices, so a comparison with a real
    // version also proves that the owner chain reached the project.
    QString FileVersionSeen;
    bool LoadingSeen = false;

    // Writes only the attributes and the ">" that ends the start tag. The tag name and the end tag
    // are left to the caller, which is why WriteChildElement is given kSectionTag.
    int SaveToStream(QIODevice *Stream) override
    {
        WriteXmlAttrText(Stream, u"ID", GetID());
        WriteXmlAttrText(Stream, u"NM", GetName());
        WriteXmlText(Stream, u">");
        return 0;
    }
    int SaxStartElement(const QString &TagName, const TSaxAttributes &Attributes, TObject *&) override
    {
        // An empty tag name means that the attributes are the item's own; TTestSections makes that
        // call right after creating the section. Any other tag is accepted and ignored, because a
        // section has no children.
        if (TagName.isEmpty()) {
            SetID(RequiredID(Attributes, kSectionTag));
            SetName(SaxAttrText(Attributes, u"NM"));
            // GetRoot climbs through the owners, so SetOwner must have run before this call. With
            // no owner the cast finds no project services and both notes keep their initial
            // values.
            if (auto *services = dynamic_cast<IQsProjectServices *>(GetRoot())) {
                FileVersionSeen = services->GetFileVersion();
                LoadingSeen = services->IsLoading();
            }
        }
        return saOk;
    }
    int SaxEndElement(const QString &TagName, int &Action) override
    {
        // The pop at the section's own end tag hands control back to the reader of the parent
        // element. Without it the list would never see its next section or its own end tag.
        Action = IsTag(TagName, kSectionTag) ? eaPop : eaKeep;
        return 0;
    }
};

// Stands for the project's sub-section list: its ID and a note as attributes, then one
// element per section.
class TTestSections : public TQsBaseItemList, public IQsXmlStorable
{
public:
    TTestSections() : TQsBaseItemList(true) {}
    QString Note;
    // Counts how often the list was asked to read its own attributes. A blank element must leave
    // it at 0, which the test of empty parts checks.
    int AttributeReads = 0;

    // Adds a section the way a user action would, outside a load, so the item gets a new ID from
    // the project. The tests use that ID to see where the project's counter stands.
    TTestSection *AddSection(const QString &Name)
    {
        auto *section = new TTestSection();
        section->SetOwner(this);
        Add(section);
        section->SetName(Name);
        return section;
    }
    // The cast gives null when the item is not a TTestSection, so callers check Count() first and
    // then dereference the result.
    TTestSection *Section(int Index) const { return dynamic_cast<TTestSection *>(GetItem(Index)); }

    int SaveToStream(QIODevice *Stream) override
    {
        WriteXmlAttrText(Stream, u"ID", GetID());
        WriteXmlAttrText(Stream, u"Note", Note);
        WriteXmlText(Stream, u">");
        for (int i = 0; i < Count(); ++i)
            WriteChildElement(Stream, this, u": Write Section Error!", kSectionTag, Section(i));
        return 0;
    }
    int SaxStartElement(const QString &TagName, const TSaxAttributes &Attributes, TObject *&Child) override
    {
        // The list's own attributes come with an empty tag name, and those of a section with the
        // section's tag. Both kinds of call arrive here, so the order of the two branches does not
        // matter, but the empty name must not be treated as a child.
        if (TagName.isEmpty()) {
            ++AttributeReads;
            SetID(RequiredID(Attributes, QsProjectXml::SubSectionList));
            Note = SaxAttrText(Attributes, u"Note");
        } else if (IsTag(TagName, kSectionTag)) {
            auto *section = new TTestSection();
            // The owner is set before the attributes are read, because the section looks up the
            // project through it while reading them.
            section->SetOwner(this);
            Add(section);
            TObject *ignored = nullptr;
            // The attributes are available only in this call, so they are passed on at once
            // instead of waiting for the parser to reach the section. The section never sets the
            // child argument, hence the throwaway variable.
            section->SaxStartElement(QString(), Attributes, ignored);
            // Handing back the section makes it the reader of what follows, up to the end tag at
            // which it answers eaPop.
            Child = section;
        }
        return saOk;
    }
    int SaxEndElement(const QString &TagName, int &Action) override
    {
        Action = IsTag(TagName, QsProjectXml::SubSectionList) ? eaPop : eaKeep;
        return 0;
    }
};

TTestSections *InstallSections(TQsProject &Project)
{
    auto list = std::make_unique<TTestSections>();
    // The raw pointer is taken before the move, which leaves the unique_ptr empty. It stays usable
    // only as long as the project keeps this list.
    TTestSections *sections = list.get();
    Project.SetSubSectionList(std::move(list));
    return sections;
}

// What the project writes of its element.
QByteArray ProjectPart(TQsProject &Project)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // EXPECT and not ASSERT, since the fatal form returns without a value and cannot stand in a
    // function that returns bytes. The result starts with a space and the first attribute, and has
    // neither "<PROJECT" nor the end tag.
    EXPECT_EQ(Project.SaveToStream(&buffer), 0);
    return bytes;
}

// A plain project file: the container with both flags "F" holding the project element.
QByteArray PlainDocument(const QByteArray &Part)
{
    // Part is joined directly to "<PROJECT", so it must begin with a space and must contain the
    // ">" of the start tag. For example, " ID=\"1\">" becomes "<PROJECT ID=\"1\"></PROJECT>"
    // inside the header element.
    return "<TABULUMDOC><HEADER ENCRYPT=\"F\" COMPRESS=\"F\"><PROJECT" + Part + "</PROJECT></HEADER></TABULUMDOC>";
}

// A plain document whose PROJECT element has the attributes Attrs and no children.
QByteArray DocumentWithAttrs(const QByteArray &Attrs)
{
    return PlainDocument(" " + Attrs + ">");
}

// The four attributes without which a load is refused. The MX value of 9 is above the IDs used in
// the small documents, so the next new ID after such a load is 10.
constexpr char kRequired[] = "ID=\"1\" NM=\"p\" Qs=\"F\" MX=\"9\"";

QByteArray RequiredAnd(const char *Extra)
{
    // Extra must not repeat one of the four required names, because XML forbids the same attribute
    // twice in a tag. An empty Extra only leaves a space before the ">", which XML allows.
    return DocumentWithAttrs(QByteArray(kRequired) + " " + Extra);
}

// The value of attribute Name in the first start tag of Element within Text.
QString AttrOfElement(const QByteArray &Text, const QByteArray &Element, const QByteArray &Name)
{
    // Matches by prefix: asking for "WorkBook" would also find "<WorkBookList". The tests ask only
    // for PROJECT, where this makes no difference.
    const qsizetype start = Text.indexOf("<" + Element);
    if (start < 0)
        return QStringLiteral("(no element)");
    const qsizetype end = Text.indexOf('>', start);
    const QByteArray head = Text.mid(start, end - start);
    // The leading space keeps a short name from matching the tail of a longer one: looking for VER
    // must not stop at FILEVER or EXEVER, which stand earlier in the tag.
    const QByteArray key = " " + Name + "=\"";
    const qsizetype at = head.indexOf(key);
    if (at < 0)
        return QStringLiteral("(no attribute)");
    const qsizetype from = at + key.size();
    // The value is returned as it stands in the text, with entities not resolved. An attribute
    // that is present but empty gives an empty string, which differs from the "(no attribute)"
    // answer for a missing one.
    return QString::fromUtf8(head.mid(from, head.indexOf('"', from) - from));
}

QByteArray WorkBooksText(TQsProject &Project)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // The written text serves as the measure of equality for work books, so a difference in any
    // attribute or nested sheet that gets written shows up without comparing objects one by one.
    Project.GetWorkBookList()->SaveToStream(&buffer);
    return bytes;
}

} // namespace

class ProjectXmlTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The business units are global. They are started here only when nothing else has done so,
        // and FStarted remembers this so that TearDown frees only what this fixture set up.
        FStarted = GlobalCalcObj == nullptr;
        if (FStarted)
            InitBusiUnits();
    }
    void TearDown() override
    {
        if (FStarted)
            FreeBusiUnits();
    }

    // A fresh project with a test sub-section list, read from Document as the container
    // reads a project file.
    std::unique_ptr<TQsProject> NewProject()
    {
        auto project = std::make_unique<TQsProject>();
        InstallSections(*project);
        return project;
    }
    TQsSaxLoadResult Load(TQsProject &Project, const QByteArray &Document)
    {
        // The project itself is given to the loader as the root that receives the parse, so it is
        // changed in place, even when the load stops half way.
        return SaxLoadDocument(Document, &Project);
    }
    std::unique_ptr<TQsProject> LoadOk(const QByteArray &Document)
    {
        auto project = NewProject();
        const TQsSaxLoadResult result = Load(*project, Document);
        // A failed load is recorded but does not end the test, and the caller still gets a project
        // that is not null. The document is printed with the error, as most of them are built on
        // the fly.
        EXPECT_TRUE(result.Ok()) << result.ErrorText.toStdString() << "\n" << Document.toStdString();
        EXPECT_FALSE(project->IsLoading());
        return project;
    }
    static TTestSections *Sections(TQsProject &Project)
    {
        return dynamic_cast<TTestSections *>(Project.GetSubSectionList());
    }

    // Every part filled in with something of its own.
    void FillProject(TQsProject &Project)
    {
        // The name holds "<", ">", "&" and quotation marks, so the start tag can only be read back
        // if the writer escapes them.
        Project.SetName(QStringLiteral("综合楼 <一期> & \"二期\""));
        Project.SetCalculated(true);
        Project.SetRemarkBracketStyle(rbsFullWidthBrace);
        // Each property set here differs from what the reader assumes when its attribute is
        // missing: bBatchSubType, for instance, defaults to true and is set to false. An attribute
        // lost on writing or reading therefore shows up as a wrong value instead of passing by
        // luck.
        Project.SetPropValue(QStringLiteral("bBatchFloor"), true);
        Project.SetPropValue(QStringLiteral("bBatchSubType"), false);
        Project.SetPropValue(QStringLiteral("bCharactorNo"), false);
        Project.SetPropValue(QStringLiteral("PrintScheme"), QStringLiteral("标准方案"));
        Project.SetPropValue(QStringLiteral("NotifyExprClearScript"), false);
        Project.SetPropValue(QStringLiteral("StoneType"), QStringLiteral("碎石"));
        Project.SetPropValue(QStringLiteral("ExpandAllExpr"), false);
        Project.SetPropValue(QStringLiteral("IsIndicatoring"), true);
        Project.SetPropValue(QStringLiteral("AutoUpdateNotes"), false);
        Project.SetPropValue(QStringLiteral("ShowZeroQtyStat"), false);
        Project.SetPropValue(QStringLiteral("CostPattern"), QStringLiteral("定额"));
        // The second note contains the separator itself and the third is empty: one must come back
        // as a single entry, and the other must not be dropped from the end of the list.
        Project.DefStatNotes() = QStringList{QStringLiteral("一层"), QStringLiteral("二, 三层"), QString()};

        TQsPrjSurvey *survey = Project.GetPrjSurvey();
        survey->SetPropValue(QStringLiteral("JsCorp"), QStringLiteral("建设单位"));
        survey->SetPropValue(QStringLiteral("BzMan"), QStringLiteral("张三"));
        survey->SetDesignElevation(1.25);
        survey->SetNaturalElevation(-0.45);

        // Null unless the project came from NewProject or had InstallSections applied, and it is
        // dereferenced without a check. FillProject therefore cannot be used on a project with its
        // own default list.
        TTestSections *sections = Sections(Project);
        sections->Note = QStringLiteral("分部");
        sections->AddSection(QStringLiteral("土石方"));
        sections->AddSection(QStringLiteral("砌筑"));

        TQsPrecisionItem *qty = Project.GetPrecisionList()->AddItem();
        BuildTwoLevelRule(*qty->GetRule());
        // The project-file form of a precision rule holds no LX.
        qty->GetRule()->SetLX(false);
        qty->SetCode(QStringLiteral("Quantity"));
        qty->SetName(QStringLiteral("工程量"));

        Project.GetCalcBookColWidth()->QuotaWidth = 211;
        // Zero is a width of its own here and must come back as 0, not be replaced by the default
        // as though the attribute were absent.
        Project.GetCalcBookColWidth()->ItemNameWidth = 0;
        Project.GetCalcBookSummaryColWidth()->ItemCodeWidth = 99;

        auto *book = new TQsWorkBook();
        book->SetOwner(Project.GetWorkBookList());
        Project.GetWorkBookList()->Add(book);
        book->SetName(QStringLiteral("墙体"));
        // Must come before the next line, which takes the first sheet that this call creates and
        // dereferences it.
        book->InitDefaultBook();
        book->GetFirstSheet()->SetName(QStringLiteral("第一页"));

        // An entry refers to its section by ID path, so the sections must already be attached to
        // the project and have their IDs at this point.
        auto *entry = new TQsSymbolTableItem(QStringLiteral("QT"), sections->Section(0)->GetIDPath());
        entry->SetOwner(Project.GetSymbolTable());
        Project.GetSymbolTable()->Add(entry);
        auto *other = new TQsSymbolTableItem(QStringLiteral("墙"), sections->Section(1)->GetIDPath());
        other->SetOwner(Project.GetSymbolTable());
        Project.GetSymbolTable()->Add(other);
    }

    // Stands in for the message service, so tests can check that nothing was shown to the user. As
    // a member it exists before SetUp runs and lives until after TearDown.
    TScriptedMessageService Messages;

private:
    bool FStarted = false;
};

// ---- Written and read back -----------------------------------------------------------------

TEST_F(ProjectXmlTest, FullProjectReadsBackEqual)
{
    auto original = NewProject();
    FillProject(*original);
    const QByteArray part = ProjectPart(*original);
    auto read = LoadOk(PlainDocument(part));

    EXPECT_TRUE(read->Equals(original.get()));
    EXPECT_EQ(read->GetName(), original->GetName());
    EXPECT_EQ(read->GetID(), original->GetID());
    EXPECT_TRUE(read->GetCalculated());
    EXPECT_EQ(read->GetRemarkBracketStyle(), rbsFullWidthBrace);
    EXPECT_EQ(read->GetDefStatNotes(), original->GetDefStatNotes());
    // The checks after Equals repeat part of its work on purpose: they name the property that
    // differs, and they do not depend on how much Equals compares. The ASSERT on the result of 0
    // stops the loop when a property name is not known.
    for (const char *name : {"PrintScheme", "bBatchFloor", "bBatchSubType", "bCharactorNo", "NotifyExprClearScript",
                             "StoneType", "ExpandAllExpr", "IsIndicatoring", "AutoUpdateNotes", "ShowZeroQtyStat",
                             "CostPattern"}) {
        QVariant want, got;
        ASSERT_EQ(original->GetPropValue(QString::fromLatin1(name), want), 0) << name;
        ASSERT_EQ(read->GetPropValue(QString::fromLatin1(name), got), 0) << name;
        EXPECT_EQ(got, want) << name;
    }

    EXPECT_TRUE(read->GetPrjSurvey()->Equals(original->GetPrjSurvey()));
    EXPECT_EQ(read->GetPrjSurvey()->GetID(), original->GetPrjSurvey()->GetID());
    EXPECT_EQ(read->GetPrjSurvey()->GetDesignElevation(), 1.25);

    TTestSections *sections = Sections(*read);
    EXPECT_EQ(sections->GetID(), Sections(*original)->GetID());
    EXPECT_EQ(sections->Note, QStringLiteral("分部"));
    ASSERT_EQ(sections->Count(), 2);
    EXPECT_EQ(sections->Section(1)->GetName(), QStringLiteral("砌筑"));
    EXPECT_EQ(sections->Section(1)->GetIDPath(), Sections(*original)->Section(1)->GetIDPath());
    // The items ask the file's version and the loading flag while they are read.
    EXPECT_EQ(sections->Section(0)->FileVersionSeen, QStringLiteral("1.00.0005"));
    EXPECT_TRUE(sections->Section(0)->LoadingSeen);

    TQsPrecisionList *rules = read->GetPrecisionList();
    ASSERT_EQ(rules->Count(), 1);
    EXPECT_EQ(rules->GetItem(0)->GetCode(), QStringLiteral("Quantity"));
    EXPECT_EQ(rules->GetItem(0)->GetName(), QStringLiteral("工程量"));
    EXPECT_TRUE(rules->GetItem(0)->GetRule()->Equals(original->GetPrecisionList()->GetItem(0)->GetRule()));

    // Goes through the table of member pointers that the class publishes, so a column added to
    // that table is covered here without changing the test. The second loop does the same for the
    // summary widths.
    for (const auto &attr : TQsCalcBookColWidth::Attrs())
        EXPECT_EQ(read->GetCalcBookColWidth()->*attr.Field, original->GetCalcBookColWidth()->*attr.Field)
            << attr.Name.toString().toStdString();
    for (const auto &attr : TQsCalcBookSummaryColWidth::Attrs())
        EXPECT_EQ(read->GetCalcBookSummaryColWidth()->*attr.Field, original->GetCalcBookSummaryColWidth()->*attr.Field)
            << attr.Name.toString().toStdString();
    EXPECT_EQ(read->GetCalcBookColWidth()->QuotaWidth, 211);

    ASSERT_EQ(read->GetWorkBookList()->Count(), 1);
    EXPECT_EQ(read->GetWorkBookList()->GetBook(0)->GetName(), QStringLiteral("墙体"));
    EXPECT_EQ(WorkBooksText(*read), WorkBooksText(*original));

    // The symbol was stored as "QT" and is looked up below as "qt", so the lookup has to ignore
    // case.
    TQsSymbolTable *symbols = read->GetSymbolTable();
    ASSERT_EQ(symbols->Count(), 2);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(symbols->Entry(i)->GetSymbol(), original->GetSymbolTable()->Entry(i)->GetSymbol());
        EXPECT_EQ(symbols->Entry(i)->GetItemIdPath(), original->GetSymbolTable()->Entry(i)->GetItemIdPath());
    }
    // The entries' links resolve to the sections read.
    EXPECT_EQ(symbols->FindBySymbol(QStringLiteral("qt"))->GetLinkedItem(), sections->Section(0));

    // Written again, the project gives the same text.
    EXPECT_EQ(ProjectPart(*read), part);
    // Equal next IDs show that the counter was restored along with the items. This comes last
    // because NewID moves the counter on, and the counter is part of the text compared just
    // before.
    EXPECT_EQ(read->NewID(), original->NewID());
}

TEST_F(ProjectXmlTest, ChildrenAreWrittenInTheirOrder)
{
    auto project = NewProject();
    FillProject(*project);
    const QByteArray part = ProjectPart(*project);
    const char *const order[] = {"<PRJSURVEY ",           "</PRJSURVEY>",         "<SubSectionList ",
                                 "</SubSectionList>",     "<TQsPrecisionList>",   "</TQsPrecisionList>",
                                 "<TQsCalcBookColWidth ", "</TQsCalcBookColWidth>", "<TQsCalcBookSummaryColWidth ",
                                 "</TQsCalcBookSummaryColWidth>", "<WorkBookList ", "</WorkBookList>",
                                 "<SymbolTable ",         "</SymbolTable>"};
    qsizetype at = part.indexOf('>');
    for (const char *piece : order) {
        const qsizetype next = part.indexOf(piece, at);
        // Each search starts at the previous hit and must end beyond it, so a piece that is out of
        // order fails. So does a missing one, for which indexOf gives -1.
        ASSERT_GT(next, at) << piece << "\n" << part.toStdString();
        at = next;
    }
    EXPECT_TRUE(part.endsWith("</SymbolTable>"));
    // The attributes stand in the order of the element, with no declaration before them.
    EXPECT_TRUE(part.startsWith(" FILEVER=\"1.00.0005\" EXEVER=\"V2.13.04(180801)\" ID=\"1\" NM=")) << part.left(80).toStdString();
    // The last entry includes the closing ">", so RS must be the final attribute. Its value 1 is
    // the written form of rbsFullWidthBrace, set by FillProject.
    const char *const attrs[] = {" Qs=",   " BS=",   " BF=",   " BT=",  " BST=",  " CNA=", " CNO=", " PW=",
                                 " PS=",   " VER=",  " MX=",   " NE=",  " DEFSTNOTE=", " ST=", " ASJP=", " EAE=",
                                 " IFI=",  " IING=", " AUN=",  " NSQ=", " AAQ=",  " SZQS=", " AGLQ=", " JJ=",
                                 " RS=\"1\">"};
    at = 0;
    // The first ">" is the end of the start tag only if the one in the project's name was written
    // as an entity. Otherwise this position would fall inside NM and the upper bound below would
    // fail for the attributes after it.
    const qsizetype headEnd = part.indexOf('>');
    for (const char *attr : attrs) {
        const qsizetype next = part.indexOf(attr, at);
        ASSERT_GT(next, at) << attr;
        ASSERT_LE(next, headEnd) << attr;
        at = next;
    }
}

TEST_F(ProjectXmlTest, EmptyPartsAreWrittenAsBlankElementsAndReadBack)
{
    TQsProject project; // no sub-section list, no work books, no symbols
    // With no list at all, the project must still write an element for it, so the reader finds the
    // same sequence of children as in a filled file.
    project.SetSubSectionList(nullptr);
    const QByteArray part = ProjectPart(project);
    EXPECT_TRUE(part.contains("<SubSectionList/>"));
    EXPECT_TRUE(part.contains("<WorkBookList/>"));
    EXPECT_TRUE(part.contains("<SymbolTable/>"));
    EXPECT_FALSE(part.contains("<WorkBook>"));
    // A new project writes the square brackets as its remark style.
    EXPECT_EQ(AttrOfElement(PlainDocument(part), "PROJECT", "RS"), QStringLiteral("2"));

    // Into a project that has a sub-section list: the blank element leaves it empty, and
    // its attribute reader is not asked to read attributes that are not there.
    auto read = LoadOk(PlainDocument(part));
    EXPECT_EQ(Sections(*read)->Count(), 0);
    EXPECT_EQ(Sections(*read)->AttributeReads, 0);
    EXPECT_EQ(read->GetWorkBookList()->Count(), 0);
    EXPECT_EQ(read->GetSymbolTable()->Count(), 0);
    // One project has no sub-section list and the other an empty one; the two must count as equal.
    EXPECT_TRUE(read->Equals(&project));
    EXPECT_EQ(read->GetRemarkBracketStyle(), rbsSquare);
}

TEST_F(ProjectXmlTest, OwnSubSectionListReadsBack)
{
    TQsProject original;
    TQsSubSectionList *list = original.GetSections();
    ASSERT_NE(list, nullptr);
    for (const QString &name : {QStringLiteral("土石方工程"), QStringLiteral("砌筑工程")}) {
        auto *section = new TQsSubSection();
        section->SetOwner(list);
        list->Add(section);
        section->SetName(name);
    }
    const QByteArray part = ProjectPart(original);
    EXPECT_TRUE(part.contains("<SubSectionList ID=\"")) << part.toStdString();

    TQsProject read;
    const TQsSaxLoadResult result = Load(read, PlainDocument(part));
    ASSERT_TRUE(result.Ok()) << result.ErrorText.toStdString();
    EXPECT_FALSE(read.IsLoading());
    ASSERT_EQ(read.GetSections()->Count(), 2);
    EXPECT_EQ(read.GetSections()->Section(1)->GetName(), QStringLiteral("砌筑工程"));
    EXPECT_EQ(read.GetSections()->Section(1)->GetIDPath(), list->Section(1)->GetIDPath());
    EXPECT_EQ(ProjectPart(read), part);
}

TEST_F(ProjectXmlTest, PrecisionRulesOfTheFileReplaceThoseOfTheProject)
{
    auto original = NewProject();
    original->GetPrecisionList()->AddItem()->SetCode(QStringLiteral("FromFile"));
    const QByteArray document = PlainDocument(ProjectPart(*original));

    auto project = NewProject();
    // The rule added beforehand is what makes the test meaningful: a reader that appended would
    // end with two rules, "Before" ahead of "FromFile".
    project->GetPrecisionList()->AddItem()->SetCode(QStringLiteral("Before"));
    ASSERT_TRUE(Load(*project, document).Ok());
    ASSERT_EQ(project->GetPrecisionList()->Count(), 1);
    EXPECT_EQ(project->GetPrecisionList()->GetItem(0)->GetCode(), QStringLiteral("FromFile"));
}

// ---- Older files and defaults --------------------------------------------------------------

TEST_F(ProjectXmlTest, AttributesMissingFromOlderFilesTakeTheirDefaults)
{
    struct TCase
    {
        const char *Name;
        const char *Extra; // attributes besides ID, NM, Qs and MX
        const char *Property;
        QVariant Expected;
    };
    // The batch flags are read as a chain: BS, then BF, and BT and BST only if BF is there. With
    // BS="T" BT="T" BST="F" and no BF, the floor flag is false, BT is ignored and gives false, and
    // BST is ignored too, so bBatchSubType stays true although the file says F.
    const TCase cases[] = {
        {"FILEVER missing", "", "FileVersion", QStringLiteral("1.00.0000")},
        {"FILEVER kept as read", "FILEVER=\"1.00.0003\"", "FileVersion", QStringLiteral("1.00.0003")},
        {"EXEVER missing", "", "ExeVersion", QStringLiteral("未知")},
        {"EAE missing", "", "ExpandAllExpr", true},
        {"EAE false", "EAE=\"F\"", "ExpandAllExpr", false},
        {"Booleans as TRUE in any case", "EAE=\"false\" IING=\"tRuE\"", "IsIndicatoring", true},
        {"anything else is false", "IFI=\"1\"", "IsFstIndicator", false},
        {"BS read", "BS=\"T\"", "bBatchSpec", true},
        {"BF missing after BS", "BS=\"T\" BT=\"T\" BST=\"F\"", "bBatchFloor", false},
        {"BT after a missing BF is not read", "BS=\"T\" BT=\"T\" BST=\"F\"", "bBatchType", false},
        {"BST after a missing BF is not read", "BS=\"T\" BT=\"T\" BST=\"F\"", "bBatchSubType", true},
        {"whole batch group", "BS=\"F\" BF=\"T\" BT=\"T\" BST=\"F\"", "bBatchSubType", false},
        {"CNA missing", "", "bCharactorName", true},
        {"CNO missing", "", "bCharactorNo", true},
        {"NE missing", "", "NotifyExprClearScript", true},
        {"IING missing", "", "IsIndicatoring", false},
        {"AUN missing keeps the new-project value", "", "AutoUpdateNotes", true},
        {"NSQ missing keeps the new-project value", "", "QSNotesShowQty", true},
        {"SZQS missing", "", "ShowZeroQtyStat", true},
        {"JJ missing", "", "CostPattern", QStringLiteral("清单")},
        {"ST missing", "", "StoneType", QString()},
        {"PS missing", "", "PrintScheme", QString()},
        {"PS without PW", "PS=\"方案\"", "PrintScheme", QStringLiteral("方案")},
    };
    for (const TCase &c : cases) {
        // A fresh project for each row, since some attributes that are missing keep the value the
        // project already had, and a value left from the row before would hide the default.
        auto project = LoadOk(RequiredAnd(c.Extra));
        QVariant value;
        ASSERT_EQ(project->GetPropValue(QString::fromLatin1(c.Property), value), 0) << c.Name;
        EXPECT_EQ(value, c.Expected) << c.Name;
    }
}

TEST_F(ProjectXmlTest, RemarkBracketStyleOfOlderFiles)
{
    struct TCase
    {
        const char *Extra;
        int Expected;
    };
    // Three different rules meet here. A missing or unreadable RS counts as 0 and gives rbsBrace,
    // a number outside 0 to 2 gives rbsSquare, and 0 to 2 are taken as they are. A missing RS thus
    // differs from a new project, which starts with rbsSquare.
    const TCase cases[] = {{"", rbsBrace},          {"RS=\"0\"", rbsBrace}, {"RS=\"1\"", rbsFullWidthBrace},
                           {"RS=\"2\"", rbsSquare}, {"RS=\"7\"", rbsSquare}, {"RS=\"-1\"", rbsSquare},
                           {"RS=\"x\"", rbsBrace}};
    for (const TCase &c : cases)
        EXPECT_EQ(LoadOk(RequiredAnd(c.Extra))->GetRemarkBracketStyle(), c.Expected) << c.Extra;
}

TEST_F(ProjectXmlTest, DefaultStatisticsNotesAreEmptiedWhenMissing)
{
    auto project = NewProject();
    // A note is put in first, so an empty list afterwards shows that the load cleared it and did
    // not merely leave it alone.
    project->DefStatNotes() = QStringList{QStringLiteral("旧")};
    ASSERT_TRUE(Load(*project, RequiredAnd("")).Ok());
    EXPECT_TRUE(project->GetDefStatNotes().isEmpty());

    // After the parser resolves the entities, the value is 一层,"二, 三层". The quoted comma belongs to
    // the note, so two notes come out and not three.
    auto listed = LoadOk(RequiredAnd("DEFSTNOTE=\"一层,&quot;二, 三层&quot;\""));
    EXPECT_EQ(listed->GetDefStatNotes(), (QStringList{QStringLiteral("一层"), QStringLiteral("二, 三层")}));
}

TEST_F(ProjectXmlTest, OlderVersionIsReadAndWrittenBackAsTheCurrentOne)
{
    auto project = LoadOk(RequiredAnd("FILEVER=\"1.00.0003\" EXEVER=\"V2.10\" VER=\"9.9\""));
    EXPECT_EQ(project->GetFileVersion(), QStringLiteral("1.00.0003"));
    EXPECT_EQ(project->GetExeVersion(), QStringLiteral("V2.10"));
    // Saving stamps the current versions into the text, while the project object keeps those it
    // was read with. VER is read without complaint, but its 9.9 is not carried over: the attribute
    // is written empty.
    const QByteArray written = PlainDocument(ProjectPart(*project));
    EXPECT_EQ(AttrOfElement(written, "PROJECT", "FILEVER"), QStringLiteral("1.00.0005"));
    EXPECT_EQ(AttrOfElement(written, "PROJECT", "EXEVER"), QStringLiteral("V2.13.04(180801)"));
    EXPECT_EQ(AttrOfElement(written, "PROJECT", "VER"), QString());
    // The project keeps the version it was read from until it is read again.
    EXPECT_EQ(project->GetFileVersion(), QStringLiteral("1.00.0003"));
}

TEST_F(ProjectXmlTest, IDsOfTheFileAreKeptAndNeverHandedOutAgain)
{
    auto project = LoadOk(DocumentWithAttrs("ID=\"3\" NM=\"p\" Qs=\"T\" MX=\"40\""));
    EXPECT_EQ(project->GetID(), QStringLiteral("3"));
    EXPECT_TRUE(project->GetCalculated());
    // MX holds the highest ID handed out so far, so 40 leads to 41. In the damaged file the
    // counter says 2 while the project itself has ID 50; the larger one wins and the next ID is
    // 51.
    EXPECT_EQ(project->NewID(), 41u);

    // A damaged counter below the project's own ID.
    auto damaged = LoadOk(DocumentWithAttrs("ID=\"50\" NM=\"p\" Qs=\"F\" MX=\"2\""));
    EXPECT_EQ(damaged->NewID(), 51u);
}

TEST_F(ProjectXmlTest, IDsBeyondTheGeneratorsRangeLeaveTheProjectEditable)
{
    // ID="-1" and a counter past the limit: the file opens, and new items still get IDs
    // above every ID the file uses within the range.
    const struct
    {
        const char *Attrs;
        quint32 Next;
    } rows[] = {
        {"ID=\"-1\" NM=\"p\" Qs=\"F\" MX=\"9\"", 10},
        {"ID=\"-2\" NM=\"p\" Qs=\"F\" MX=\"-1\"", 7},
        {"ID=\"1\" NM=\"p\" Qs=\"F\" MX=\"4294967001\"", 7},
        // The generator's last ID (stored as a signed number), as the project's ID or as
        // the stored counter.
        {"ID=\"-296\" NM=\"p\" Qs=\"F\" MX=\"9\"", 10},
        {"ID=\"1\" NM=\"p\" Qs=\"F\" MX=\"4294967000\"", 7},
    };
    // The section's 6 is the highest ID among the children. Where MX="9" is usable the next ID is
    // 10; where the counter is at or past the limit it is ignored, along with a project ID out
    // there, and 6 leads to 7. Read as unsigned 32 bits, -296 is 4294967296 - 296 = 4294967000,
    // the last ID of the range.
    for (const auto &row : rows) {
        SCOPED_TRACE(row.Attrs);
        const QByteArray part = QByteArray(" ") + row.Attrs +
                                "><SubSectionList ID=\"5\" Note=\"n\"><TestSection ID=\"6\" NM=\"s\"></TestSection>"
                                "</SubSectionList>";
        auto project = LoadOk(PlainDocument(part));
        TTestSections *sections = Sections(*project);
        ASSERT_EQ(sections->Count(), 1);
        // Adding a section is the real check: it asks the project for a new ID through the normal
        // path, and would fail if the oversized numbers had used up the generator.
        EXPECT_EQ(sections->AddSection(QStringLiteral("new"))->GetIDValue(), row.Next);
    }
}

TEST_F(ProjectXmlTest, MissingOrDamagedRequiredAttributesFailTheLoad)
{
    struct TCase
    {
        const char *Name;
        const char *Attrs;
        // The attribute name expected in the error text, so the user learns which one is at fault
        // and not just that the element was refused.
        const char *Mentioned;
    };
    const TCase cases[] = {
        {"ID missing", "NM=\"p\" Qs=\"F\" MX=\"9\"", "ID"},
        {"NM missing", "ID=\"1\" Qs=\"F\" MX=\"9\"", "NM"},
        {"Qs missing", "ID=\"1\" NM=\"p\" MX=\"9\"", "Qs"},
        {"MX missing", "ID=\"1\" NM=\"p\" Qs=\"F\"", "MX"},
        {"ID not an integer", "ID=\"1a\" NM=\"p\" Qs=\"F\" MX=\"9\"", "ID"},
        {"MX not an integer", "ID=\"1\" NM=\"p\" Qs=\"F\" MX=\"9.5\"", "MX"},
    };
    for (const TCase &c : cases) {
        auto project = NewProject();
        const TQsSaxLoadResult result = Load(*project, DocumentWithAttrs(c.Attrs));
        EXPECT_EQ(result.Code, slStopped) << c.Name;
        EXPECT_TRUE(result.ErrorText.contains(QStringLiteral("PROJECT"))) << c.Name << ": " << result.ErrorText.toStdString();
        EXPECT_TRUE(result.ErrorText.contains(QString::fromLatin1(c.Mentioned))) << c.Name;
        EXPECT_TRUE(result.ErrorText.contains(QStringLiteral("第1行"))) << c.Name;
    }
}

// ---- Documents the project is read from ----------------------------------------------------

TEST_F(ProjectXmlTest, LoadingLastsUntilTheDocumentEnds)
{
    // Within the container, and a PROJECT element that is the document itself: the end of
    // the document's root ends the loading either way.
    const QByteArray part = " ID=\"1\" NM=\"p\" Qs=\"F\" MX=\"9\"><SubSectionList ID=\"5\" Note=\"n\">"
                            "<TestSection ID=\"6\" NM=\"s\"></TestSection></SubSectionList>";
    // The explicit QByteArray gives both list entries the same type, which a braced list in a
    // range loop needs.
    for (const QByteArray &document : {PlainDocument(part), QByteArray("<PROJECT" + part + "</PROJECT>")}) {
        auto project = LoadOk(document);
        ASSERT_EQ(Sections(*project)->Count(), 1) << document.toStdString();
        EXPECT_TRUE(Sections(*project)->Section(0)->LoadingSeen);
        EXPECT_FALSE(project->IsLoading());
        // Items attached from now on get new IDs again.
        EXPECT_EQ(Sections(*project)->AddSection(QStringLiteral("new"))->GetID(), QStringLiteral("10"));
    }
    EXPECT_TRUE(Messages.Shown().isEmpty()) << Messages.Texts().join(u'\n').toStdString();
}

TEST_F(ProjectXmlTest, HandWrittenPlainProjectFileOpens)
{
    // Uses the project's own sub-section list, since the file is an example of what the program
    // itself opens. The expected values below come from that file and have to be changed together
    // with it.
    auto project = std::make_unique<TQsProject>();
    const TQsSaxLoadResult result =
        SaxLoadFile(QsTest::TestDataPath(QStringLiteral("Project/PlainProject.qsf")), project.get());
    ASSERT_TRUE(result.Ok()) << result.ErrorText.toStdString();
    EXPECT_FALSE(project->IsLoading());
    EXPECT_EQ(project->GetName(), QStringLiteral("示例工程"));
    EXPECT_EQ(project->GetFileVersion(), QStringLiteral("1.00.0003"));
    EXPECT_EQ(project->GetRemarkBracketStyle(), rbsSquare);
    EXPECT_EQ(project->GetPrjSurvey()->GetNaturalElevation(), -0.45);
    EXPECT_EQ(project->GetPrecisionList()->Count(), 1);
    EXPECT_EQ(project->GetCalcBookColWidth()->QuotaWidth, 150);
    EXPECT_EQ(project->GetPrjSurvey()->GetID(), QStringLiteral("2"));
    EXPECT_EQ(project->GetSections()->Count(), 0);
    ASSERT_EQ(project->GetSymbolTable()->Count(), 1);
    EXPECT_EQ(project->GetSymbolTable()->Entry(0)->GetSymbol(), QStringLiteral("TSF"));
    // The highest ID the file accounts for is 12. This call must follow the checks of stored IDs,
    // as it uses one up.
    EXPECT_EQ(project->NewID(), 13u);
    // The plain password of the older file opens it and is written back as a digest.
    EXPECT_TRUE(project->CheckPrjPassWord(QStringLiteral("1234")));
    EXPECT_FALSE(ProjectPart(*project).contains("PW=\"1234\""));
    EXPECT_TRUE(Messages.Shown().isEmpty()) << Messages.Texts().join(u'\n').toStdString();
}

// ---- The password ---------------------------------------------------------------------------

TEST_F(ProjectXmlTest, PasswordIsWrittenOnlyAsItsDigest)
{
    auto original = NewProject();
    original->SetPassword(QStringLiteral("秘密pw"));
    const QByteArray part = ProjectPart(*original);
    EXPECT_FALSE(part.contains(QStringLiteral("秘密pw").toUtf8()));
    const QString stored = AttrOfElement(PlainDocument(part), "PROJECT", "PW");
    EXPECT_TRUE(IsPasswordDigest(stored)) << stored.toStdString();

    // The check gets the stored form and opens the file with the right password only.
    for (const QString &typed : {QStringLiteral("秘密pw"), QStringLiteral("秘密PW")}) {
        auto project = NewProject();
        QStringList given;
        project->OnCheckPrjPassWord = [&](const QString &APsw, bool &Valid) {
            given.append(APsw);
            Valid = CheckPassword(typed, APsw);
        };
        // The two passwords differ only in the case of the last letters, so the comparison must be
        // case-sensitive for the second load to be refused.
        const bool right = typed == QStringLiteral("秘密pw");
        EXPECT_EQ(Load(*project, PlainDocument(part)).Ok(), right) << typed.toStdString();
        // Exactly one call, made with the stored text and not with something derived from it. This
        // holds for the refused load as well, since the check itself is what refuses it.
        EXPECT_EQ(given, QStringList{stored});
        if (right) {
            EXPECT_TRUE(project->CheckPrjPassWord(typed));
            EXPECT_FALSE(project->CheckPrjPassWord(QString()));
            // Saved again, the digest stays as it was.
            EXPECT_EQ(AttrOfElement(PlainDocument(ProjectPart(*project)), "PROJECT", "PW"), stored);
        }
    }
}

TEST_F(ProjectXmlTest, PlainPasswordOfAnOlderFileIsAcceptedAndDigestedOnSave)
{
    auto project = NewProject();
    QStringList given;
    project->OnCheckPrjPassWord = [&](const QString &APsw, bool &Valid) {
        given.append(APsw);
        Valid = CheckPassword(QStringLiteral("abc"), APsw);
    };
    // The stored value is plain text here, and CheckPassword has to accept it in that form as well
    // as in the digest form checked at the end of the test.
    ASSERT_TRUE(Load(*project, RequiredAnd("PW=\"abc\" PS=\"\"")).Ok());
    EXPECT_EQ(given, QStringList{QStringLiteral("abc")});
    EXPECT_TRUE(project->CheckPrjPassWord(QStringLiteral("abc")));
    EXPECT_FALSE(project->CheckPrjPassWord(QStringLiteral("abd")));

    const QByteArray written = PlainDocument(ProjectPart(*project));
    // The first save after reading turns the plain text into a digest, so an older file stops
    // carrying its password in readable form once it is saved.
    EXPECT_FALSE(written.contains("PW=\"abc\""));
    const QString stored = AttrOfElement(written, "PROJECT", "PW");
    EXPECT_TRUE(IsPasswordDigest(stored));
    EXPECT_TRUE(CheckPassword(QStringLiteral("abc"), stored));
}

TEST_F(ProjectXmlTest, PasswordIsCheckedWithOrWithoutAPrintScheme)
{
    struct TCase
    {
        const char *Name;
        const char *Extra;
        bool Asked;
        bool Opens;
    };
    const TCase cases[] = {
        {"PW and PS, wrong", "PW=\"abc\" PS=\"方案\"", true, false},
        {"PW without PS, wrong", "PW=\"abc\"", true, false},
        {"PW without PS, right", "PW=\"xyz\"", true, true},
        {"empty PW: no password", "PW=\"\" PS=\"方案\"", false, true},
        {"no PW", "PS=\"方案\"", false, true},
    };
    for (const TCase &c : cases) {
        auto project = NewProject();
        int asked = 0;
        project->OnCheckPrjPassWord = [&](const QString &APsw, bool &Valid) {
            ++asked;
            // Starting from false means that a handler which returns without deciding refuses the
            // file instead of opening it.
            EXPECT_FALSE(Valid) << c.Name << ": the check starts from not valid";
            Valid = CheckPassword(QStringLiteral("xyz"), APsw);
        };
        const TQsSaxLoadResult result = Load(*project, RequiredAnd(c.Extra));
        // An empty PW must not reach the handler at all: it means no password, and asking for one
        // would keep the user out of an open file.
        EXPECT_EQ(asked, c.Asked ? 1 : 0) << c.Name;
        EXPECT_EQ(result.Ok(), c.Opens) << c.Name;
        if (!c.Opens) {
            EXPECT_EQ(result.Code, slStopped) << c.Name;
        }
    }

    // The reader answers -1 itself, which stops the parse.
    TQsProject project;
    project.OnCheckPrjPassWord = [](const QString &, bool &Valid) { Valid = false; };
    QXmlStreamAttributes attributes;
    // All four required attributes are present, so the -1 can only come from the refused password
    // and not from a missing attribute.
    const std::pair<const char *, const char *> attrs[] = {
        {"ID", "1"}, {"NM", "p"}, {"Qs", "F"}, {"PW", "abc"}, {"MX", "9"}};
    for (const auto &[name, value] : attrs)
        attributes.append(QString::fromLatin1(name), QString::fromLatin1(value));
    TObject *child = nullptr;
    EXPECT_EQ(project.SaxStartElement(QStringLiteral("PROJECT"), TSaxAttributes(attributes), child), -1);
}

TEST_F(ProjectXmlTest, WithoutACheckThePasswordIsReadAsStored)
{
    // No handler is installed, so the file opens without a question and the stored text is simply
    // kept for later checks.
    auto project = LoadOk(RequiredAnd("PW=\"abc\""));
    EXPECT_EQ(project->GetPassword(), QStringLiteral("abc"));
    EXPECT_TRUE(project->HasPassword());
}

// ---- Progress and failures ------------------------------------------------------------------

TEST_F(ProjectXmlTest, ProgressTextsOfWritingAndReading)
{
    using TSteps = std::vector<std::pair<QString, int>>;
    auto original = NewProject();
    FillProject(*original);
    TSteps saved;
    // Installed only after FillProject, so the record holds nothing but the steps of the save that
    // follows.
    original->OnStepSysBar = [&](TObject *Sender, const QString &Caption, int Step) {
        EXPECT_EQ(Sender, original.get());
        saved.emplace_back(Caption, Step);
    };
    const QByteArray part = ProjectPart(*original);
    const TSteps savedWant = {{"正在保存工程参数", 2},     {"正在保存工程概况", 4},       {"正在保存分部列表", 4},
                              {"正在保存精度文件", 4},     {"正在保存计算书表格宽度", 4}, {"正在保存汇总表格宽度", 4},
                              {"正在保存表格信息", 4},     {"正在保存代号表", 5}};
    EXPECT_EQ(saved, savedWant);

    auto read = NewProject();
    TSteps loaded;
    read->OnStepSysBar = [&](TObject *Sender, const QString &Caption, int Step) {
        EXPECT_EQ(Sender, read.get());
        loaded.emplace_back(Caption, Step);
    };
    ASSERT_TRUE(Load(*read, PlainDocument(part)).Ok());
    // Reading reports one step more than writing: the last one comes after the symbol table, for
    // work on the items done once everything has been read.
    const TSteps loadedWant = {{"正在读取工程参数", 2},       {"正在读取概况", 4},         {"正在读取分部列表", 4},
                               {"正在读取精度文件", 4},       {"正在读取计算书表格宽度", 4}, {"正在读取汇总表格宽度", 4},
                               {"正在读取表格信息", 10},      {"正在读取代号表", 11},      {"正在处理构件相关数据", 10}};
    EXPECT_EQ(loaded, loadedWant);

    // Without work books and symbols those two steps are not reported.
    auto empty = NewProject();
    // The vector is reused by the next handler, so the steps of the first save have to go before
    // counting again.
    saved.clear();
    empty->OnStepSysBar = [&](TObject *, const QString &Caption, int Step) { saved.emplace_back(Caption, Step); };
    ProjectPart(*empty);
    // Of the eight save steps, the ones for work books and for symbols drop out, leaving six. The
    // ASSERT guards back(), which must not be called on an empty vector.
    ASSERT_EQ(saved.size(), 6u);
    EXPECT_EQ(saved.back().first, QStringLiteral("正在保存汇总表格宽度"));
}

TEST_F(ProjectXmlTest, FailedWritesNameTheProjectAndTheStep)
{
    TQsProject project;
    QByteArray bytes;
    QBuffer readOnly(&bytes);
    // Writing to a device opened only for reading fails at the first attribute, so the message
    // names the attribute step and no child is reached.
    readOnly.open(QIODevice::ReadOnly);
    EXPECT_EQ(RaisedMessage([&] { project.SaveToStream(&readOnly); }),
              QStringLiteral("TQsProject: Write Attribute Error!"));

    // A sub-section list that cannot write itself fails the save rather than vanishing
    // from the file.
    project.SetSubSectionList(std::make_unique<TQsBaseItemList>(true));
    // A writable buffer this time, so the failure can only come from the list: the attributes and
    // the survey ahead of it are written without error.
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    EXPECT_EQ(RaisedMessage([&] { project.SaveToStream(&buffer); }),
              QStringLiteral("TQsProject: Write SubSectionList Error!"));
}
