// Whole projects through their file: a project with every kind of part saved and opened
// again, the hand-written plain file and what its quantities come to, the project password
// on opening, and damaged copies of a saved project.

#include "unQsDocument.h"

#include "qsTestSupport.h"
#include "tstQsDocumentSupport.h"
#include "tstQsItemTree.h"
#include "tstQsSectionFixture.h"
#include "unEnCryption.h"
#include "unNumberText.h"
#include "unQsClipBoard.h"
#include "unQsCharactor.h"
#include "unQsFuncCompress.h"
#include "unQsPasswordDigest.h"
#include "unQsSymbolTable.h"
#include "unQsWorkBook.h"
#include "unQsWorkBookList.h"
#include "unQsWorkCellList.h"
#include "unQsWorkCol.h"
#include "unQsWorkColList.h"
#include "unQsWorkRow.h"
#include "unQsWorkRowList.h"
#include "unQsWorkSheet.h"
#include "unQsExpr.h"

#include <QBuffer>
#include <QByteArray>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <vector>

using namespace DocTest;
using namespace QsItemTree;

namespace {

constexpr char kPlainHead[] = "<TABULUMDOC><HEADER ENCRYPT=\"F\" COMPRESS=\"F\">";
constexpr char kPlainTail[] = "</HEADER></TABULUMDOC>";
constexpr char kSealedHead[] = "<TABULUMDOC><HEADER ENCRYPT=\"T\" COMPRESS=\"T\"><THEDATA><![CDATA[";
constexpr char kSealedTail[] = "]]></THEDATA></HEADER></TABULUMDOC>";

// The project's own element: "<PROJECT", what the project writes, "</PROJECT>".
QByteArray ProjectText(TQsProject &Project)
{
    return ElementText(Project, u"PROJECT");
}

// What one row or sub-spec shows, named by its place in the book.
struct TRowResult
{
    QString Place;
    double Quantity = 0;
    int Error = ceCorrect;
    QString Expression;

    bool operator==(const TRowResult &) const = default;
};

void PrintTo(const TRowResult &Row, std::ostream *os)
{
    *os << Row.Place.toStdString() << " = " << Row.Quantity << " (error " << Row.Error << ", \""
        << Row.Expression.toStdString() << "\")";
}

TRowResult ResultOf(const QString &Place, TQsSubItem *Row)
{
    return {Place, Row->GetQuantity(), int(Row->CalcError()), Row->GetCalcExpression()};
}

// Every row and sub-spec of every section, in book order.
std::vector<TRowResult> Results(TQsProject &Project)
{
    std::vector<TRowResult> results;
    TQsSubSectionList *sections = Project.GetSections();
    for (int s = 0; s < sections->Count(); ++s) {
        TQsSubSection *section = sections->Section(s);
        for (int r = 0; r < section->Count(); ++r) {
            TQsSubItem *row = section->Row(r);
            const QString place = QStringLiteral("%1/%2").arg(section->GetName(), row->GetItemName());
            results.push_back(ResultOf(place, row));
            for (int k = 0; k < row->Count(); ++k)
                results.push_back(ResultOf(place + QStringLiteral("-%1").arg(k + 1), row->SubSpec(k)));
        }
    }
    return results;
}

TQsSubItem *FindRow(TQsProject &Project, const QString &Name)
{
    TQsSubSectionList *sections = Project.GetSections();
    for (int s = 0; s < sections->Count(); ++s)
        for (int r = 0; r < sections->Section(s)->Count(); ++r)
            if (sections->Section(s)->Row(r)->GetItemName() == Name)
                return sections->Section(s)->Row(r);
    ADD_FAILURE() << "no row " << Name.toStdString();
    return nullptr;
}

class ProjectFileTest : public SectionUnits
{
protected:
    QString Path(const QString &Name) const { return FDir.filePath(Name); }

    // Every kind of part a project holds, with quantities that show whether the symbols,
    // the survey, the same-quota marker, the sub-specs and the precision rule took part.
    static void BuildFullProject(TQsProject &Project)
    {
        Project.SetName(QStringLiteral("综合楼土建 <一期> & \"二期\""));
        Project.SetPropValue(QStringLiteral("PrintScheme"), QStringLiteral("标准方案"));
        Project.SetPropValue(QStringLiteral("StoneType"), QStringLiteral("碎石"));
        Project.DefStatNotes() = QStringList{QStringLiteral("一层"), QStringLiteral("二, 三层")};
        TQsPrjSurvey *survey = Project.GetPrjSurvey();
        survey->SetPropValue(QStringLiteral("SgCorp"), QStringLiteral("第一建筑公司"));
        survey->SetPropValue(QStringLiteral("BzMan"), QStringLiteral("张三"));
        survey->SetDesignElevation(1.25);
        survey->SetNaturalElevation(-0.45);
        // Thousandths instead of the hundredths a project has without a rule.
        SetQtyDigits(Project, -3);
        Project.GetCalcBookColWidth()->QuotaWidth = 211;
        Project.GetCalcBookSummaryColWidth()->ItemCodeWidth = 99;

        TQsSubSection *earth = AddSection(Project, QStringLiteral("土石方工程"));
        // An empty bill row above a quota row takes the quota's quantity: 12.5*8.4 = 105.
        TQsSubItem *site = AddBill(earth, QStringLiteral("010101001001"), QStringLiteral("平整场地"));
        site->SetUnits(QStringLiteral("m2"));
        site->GetCharactorList()->AddCharactor(QStringLiteral("土壤类别"))->SetContent(QStringLiteral("三类土"));
        site->GetCharactorList()->AddCharactor(QStringLiteral("弃土运距"))->SetContent(QStringLiteral("5km & <内>"));
        AddQuota(earth, QStringLiteral("人工平整场地"), QStringLiteral("12.5*8.4[长×宽]"), QStringLiteral("场地"));
        // 基槽长 is defined further down, in the next section: 18.6*0.5 + 1.25 = 10.55.
        AddQuota(earth, QStringLiteral("挖基槽"), QStringLiteral("基槽长*0.5+swsjdpbg"));

        TQsSubSection *masonry = AddSection(Project, QStringLiteral("砌筑工程"));
        // Summed sub-specs with a coefficient: (105/10 + 2.4*0.365*3) * 1.05
        // = (10.5 + 2.628) * 1.05 = 13.7844, 13.784 in thousandths.
        TQsSubItem *footing = AddBill(masonry, QStringLiteral("010401001001"), QStringLiteral("砖基础"));
        AddSubSpec(footing, QStringLiteral("场地/10"));
        AddSubSpec(footing, QStringLiteral("2.4*0.365*3"));
        footing->SetQuotiety(QStringLiteral("1.05"));
        // 18.6*0.24 = 4.464; its quantity comes from a work book as well.
        TQsSubItem *wall = AddQuota(masonry, QStringLiteral("砖基础定额"), QStringLiteral("基槽长*0.24"));
        AddQuota(masonry, QStringLiteral("基槽"), QStringLiteral("(6+3.3)*2"), QStringLiteral("基槽长"));

        auto *book = new TQsWorkBook();
        book->SetOwner(Project.GetWorkBookList());
        Project.GetWorkBookList()->Add(book);
        book->SetName(QStringLiteral("基础计算"));
        book->InitDefaultBook();
        book->AddLinkedItem(wall);
        wall->SetWorkBook(book);
        wall->SetWorkBookIDPath(book->GetIDPath());
    }

    // The quantities of the full project, worked out in BuildFullProject.
    static void ExpectFullProjectQuantities(TQsProject &Project)
    {
        struct TWant
        {
            const char *Name;
            double Quantity;
        };
        const TWant wants[] = {{"平整场地", 105},     {"人工平整场地", 105},  {"挖基槽", 10.55},
                               {"砖基础", 13.784},    {"砖基础定额", 4.464}, {"基槽", 18.6}};
        for (const TWant &want : wants) {
            TQsSubItem *row = FindRow(Project, QString::fromUtf8(want.Name));
            ASSERT_NE(row, nullptr);
            EXPECT_DOUBLE_EQ(row->GetQuantity(), want.Quantity) << want.Name;
            EXPECT_EQ(row->CalcError(), ceCorrect) << want.Name;
        }
        EXPECT_EQ(FindRow(Project, QStringLiteral("平整场地"))->GetCalcExpression(), QStringLiteral("105[同定额]"));
    }

    // The bytes of the full project saved by a document (Document when given) to File.
    QByteArray SaveFullProject(const QString &File, TQsDocument *Document = nullptr)
    {
        TQsDocument own;
        TQsDocument &document = Document ? *Document : own;
        BuildFullProject(*document.GetProject());
        int notSaved = -1;
        EXPECT_EQ(document.Save(File, notSaved), dsOk) << document.LastError().toStdString();
        return notSaved == 0 ? ReadBytes(File) : QByteArray();
    }

    QTemporaryDir FDir;
};

// ---- A whole project saved and opened again ------------------------------------------------

TEST_F(ProjectFileTest, FullProjectComesBackEqualThroughEitherContainer)
{
    struct TCase
    {
        const char *Name;
        bool Enciphered;
    };
    const TCase cases[] = {{"enciphered, saved by the document", true}, {"plain container", false}};
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        TQsDocument original;
        TQsProject &project = *original.GetProject();
        BuildFullProject(project);
        Recalculate(project);
        project.GetSymbolTable()->EvaluateAll();
        ExpectFullProjectQuantities(project);
        const QByteArray text = ProjectText(project);
        const std::vector<TRowResult> calculated = Results(project);

        const QString file = Path(QString::fromUtf8(c.Name) + QStringLiteral(".qsf"));
        if (c.Enciphered) {
            int notSaved = -1;
            ASSERT_EQ(original.Save(file, notSaved), dsOk) << original.LastError().toStdString();
            ASSERT_EQ(notSaved, 0);
            EXPECT_FALSE(ReadBytes(file).contains("<PROJECT"));
        } else {
            WriteBytes(file, kPlainHead + text + kPlainTail);
        }

        TQsDocument reopened;
        ASSERT_EQ(reopened.LoadFromFile(file), dsOk) << reopened.LastError().toStdString();
        TQsProject &read = *reopened.GetProject();

        // The links the file keeps as ID paths find the rows read.
        ASSERT_EQ(read.GetSymbolTable()->Count(), 2);
        EXPECT_EQ(read.GetSymbolTable()->FindBySymbol(QStringLiteral("基槽长"))->GetLinkedItem(),
                  FindRow(read, QStringLiteral("基槽")));
        ASSERT_EQ(read.GetWorkBookList()->Count(), 1);
        TQsWorkBook *book = read.GetWorkBookList()->GetBook(0);
        ASSERT_EQ(book->LinkedItemCount(), 1);
        EXPECT_EQ(book->GetLinkedItem(0), FindRow(read, QStringLiteral("砖基础定额")));
        TQsCharactorList *charactors = FindRow(read, QStringLiteral("平整场地"))->GetCharactorList();
        ASSERT_EQ(charactors->Count(), 2);
        EXPECT_EQ(charactors->Charactor(1)->GetContent(), QStringLiteral("5km & <内>"));

        // The quantities the file carries show before anything is calculated again.
        EXPECT_EQ(Results(read), calculated);

        // A section read with rows, and so the project, counts as not calculated until the
        // next calculation; after one the two projects write the same text.
        EXPECT_FALSE(read.GetCalculated());
        Recalculate(project);
        Recalculate(read);
        read.GetSymbolTable()->EvaluateAll();
        EXPECT_EQ(Results(read), Results(project));
        // Both hold the values as calculated, and write them alike.
        EXPECT_EQ(ProjectText(read).toStdString(), text.toStdString());
        EXPECT_TRUE(read.Equals(&project));
        ExpectFullProjectQuantities(read);
        EXPECT_TRUE(Messages.Shown().isEmpty()) << Messages.Texts().join(u'\n').toStdString();
    }
}

// ---- One result, whether calculated or opened again --------------------------------------

// Books whose rows take numbers from the rows below them: each gives the same quantity and
// error for every row after its first calculation, when saved and opened again, and after
// the opened project's calculations.
TEST_F(ProjectFileTest, ReopenedProjectShowsWhatTheCalculationShowed)
{
    struct TCase
    {
        const char *Name;
        std::function<void(TQsProject &)> Build;
    };
    const TCase cases[] = {
        {"an empty bill row above a quota row without an expression",
         [](TQsProject &P) {
             TQsSubSection *s = AddSection(P);
             AddBill(s, QStringLiteral("010101001001"), QStringLiteral("平整场地"));
             AddQuota(s, QStringLiteral("人工平整场地"));
         }},
        {"an empty bill row above a quota row with a quantity",
         [](TQsProject &P) {
             TQsSubSection *s = AddSection(P);
             AddBill(s, QStringLiteral("010101001001"), QStringLiteral("平整场地"));
             AddQuota(s, QStringLiteral("人工平整场地"), QStringLiteral("12.5*8.4"));
         }},
        {"an empty bill row above an unnamed quota row, and one at the end",
         [](TQsProject &P) {
             TQsSubSection *s = AddSection(P);
             AddBill(s, QStringLiteral("010101001001"), QStringLiteral("平整场地"));
             AddQuota(s, QString(), QStringLiteral("3"));
             AddBill(s, QStringLiteral("010101003001"), QStringLiteral("挖沟槽"));
         }},
        {"empty bill rows above quota rows that do not calculate",
         [](TQsProject &P) {
             TQsSubSection *s = AddSection(P);
             AddBill(s, QStringLiteral("010101001001"), QStringLiteral("平整场地"));
             AddQuota(s, QStringLiteral("人工平整场地"), QStringLiteral("无此符号*2"));
             AddBill(s, QStringLiteral("010101003001"), QStringLiteral("挖沟槽"));
             AddQuota(s, QStringLiteral("人工挖沟槽"), QStringLiteral("2*(3"));
         }},
        {"empty bill rows one above the other",
         [](TQsProject &P) {
             TQsSubSection *s = AddSection(P);
             AddBill(s, QStringLiteral("010101001001"), QStringLiteral("平整场地"));
             AddBill(s, QStringLiteral("010101003001"), QStringLiteral("挖沟槽"));
             AddQuota(s, QStringLiteral("人工挖沟槽"), QStringLiteral("2.5*4"));
         }},
        {"markers above a quota row, a bill row, nothing and a negative quantity",
         [](TQsProject &P) {
             const QString marker = SameQuotaMarker(P.GetRemarkBracketStyle());
             TQsSubSection *s = AddSection(P);
             AddBill(s, QStringLiteral("010101001001"), QStringLiteral("甲"))->SetCalcExpression(QStringLiteral("7") + marker + QStringLiteral("+1"));
             AddQuota(s, QStringLiteral("乙"), QStringLiteral("2.25"));
             AddBill(s, QStringLiteral("010101001002"), QStringLiteral("丙"))->SetCalcExpression(QStringLiteral("5") + marker);
             AddBill(s, QStringLiteral("010101001003"), QStringLiteral("丁"))->SetCalcExpression(QStringLiteral("3") + marker);
             AddQuota(s, QStringLiteral("戊"), QStringLiteral("-2"));
             AddBill(s, QStringLiteral("010101001004"), QStringLiteral("己"))->SetCalcExpression(QStringLiteral("4") + marker);
         }},
        {"sub-specs of an empty bill row and of a bill row with a marker",
         [](TQsProject &P) {
             const QString marker = SameQuotaMarker(P.GetRemarkBracketStyle());
             TQsSubSection *s = AddSection(P);
             TQsSubItem *summed = AddBill(s, QStringLiteral("010401001001"), QStringLiteral("砖基础"));
             AddSubSpec(summed, QStringLiteral("2.4*0.365*3"));
             AddSubSpec(summed, QStringLiteral("基槽长*0.24"));
             summed->SetQuotiety(QStringLiteral("1.05"));
             AddQuota(s, QStringLiteral("基槽"), QStringLiteral("(6+3.3)*2"), QStringLiteral("基槽长"));
             TQsSubItem *own = AddBill(s, QStringLiteral("010401001002"), QStringLiteral("砖墙"));
             AddSubSpec(own, QStringLiteral("1.5"));
             own->SetSumMode(QStringLiteral("独立计算"));
             own->SetCalcExpression(QStringLiteral("2") + marker);
             AddQuota(s, QStringLiteral("砖墙定额"), QStringLiteral("基槽长/2"));
         }},
        {"a quota row of a work book under an empty bill row",
         [](TQsProject &P) {
             TQsSubSection *s = AddSection(P);
             AddBill(s, QStringLiteral("010101001001"), QStringLiteral("平整场地"));
             TQsSubItem *quota = AddQuota(s, QStringLiteral("人工平整场地"), QStringLiteral("6*4"));
             auto *book = new TQsWorkBook();
             book->SetOwner(P.GetWorkBookList());
             P.GetWorkBookList()->Add(book);
             book->SetName(QStringLiteral("场地"));
             book->InitDefaultBook();
             book->AddLinkedItem(quota);
             quota->SetWorkBook(book);
             quota->SetWorkBookIDPath(book->GetIDPath());
         }},
    };
    for (int style : {0, 1, 2})
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        SCOPED_TRACE(style);
        TQsDocument original;
        TQsProject &project = *original.GetProject();
        project.SetRemarkBracketStyle(style);
        c.Build(project);
        project.Calculate();
        const std::vector<TRowResult> calculated = Results(project);

        const QString file = Path(QStringLiteral("same.qsf"));
        int notSaved = -1;
        ASSERT_EQ(original.Save(file, notSaved), dsOk) << original.LastError().toStdString();
        ASSERT_EQ(notSaved, 0);
        TQsDocument reopened;
        ASSERT_EQ(reopened.LoadFromFile(file), dsOk) << reopened.LastError().toStdString();
        TQsProject &read = *reopened.GetProject();
        EXPECT_EQ(Results(read), calculated) << "as read";
        read.Calculate();
        EXPECT_EQ(Results(read), calculated) << "after the first calculation";
        Recalculate(read);
        EXPECT_EQ(Results(read), calculated) << "calculated again from scratch";
        Recalculate(project);
        EXPECT_EQ(Results(project), calculated) << "the original calculated again";
    }
}

// ---- Symbols across sub-sections -------------------------------------------------------------

// A sub-section list that counts the look-ups by ID path that reach it: every search of the
// project's rows by path goes through it.
class TCountingSectionList : public TQsSubSectionList
{
public:
    TObject *FindByIDPath(const QString &Path) override
    {
        ++Searches;
        return TQsSubSectionList::FindByIDPath(Path);
    }
    int Searches = 0;
};

// Rows that use symbols of other sub-sections: defined above and further down, in chains,
// in a sub-spec, in another case of the letters and in Chinese.
void BuildSymbolBook(TQsProject &Project)
{
    TQsSubSection *walls = AddSection(Project, QStringLiteral("墙体"));
    AddQuota(walls, QStringLiteral("外墙"), QStringLiteral("(12.6+7.2)*2"), QStringLiteral("外墙长"));
    // Defined in the last sub-section: 外墙长*3.3 = 130.68.
    AddQuota(walls, QStringLiteral("外墙面"), QStringLiteral("外墙面积-门窗*1[扣门窗]"));
    TQsSubItem *lintels = AddListing(walls, QStringLiteral("过梁"));
    AddSubSpec(lintels, QStringLiteral("_MAX(1.2,0.9)*0.24*6"), QStringLiteral("Gl"));
    AddSubSpec(lintels, QStringLiteral("1.5*0.24*2"));

    TQsSubSection *floors = AddSection(Project, QStringLiteral("楼地面"));
    AddQuota(floors, QStringLiteral("门窗"), QStringLiteral("1.5*2.1*4+gL"), QStringLiteral("门窗"));
    AddQuota(floors, QStringLiteral("踢脚"), QStringLiteral("外墙长-0.9*4"), QStringLiteral("L1"));
    AddQuota(floors, QStringLiteral("踢脚二"), QStringLiteral("L1*2"), QStringLiteral("L2"));
    AddQuota(floors, QStringLiteral("踢脚三"), QStringLiteral("L2+L1-_MIN(L1,L2)"));

    TQsSubSection *finish = AddSection(Project, QStringLiteral("装饰"));
    AddQuota(finish, QStringLiteral("外墙面积"), QStringLiteral("外墙长*3.3"), QStringLiteral("外墙面积"));
    AddQuota(finish, QStringLiteral("合计"), QStringLiteral("l2+外墙面积[合]"));
    // A long expression, so that its remarks, brackets, signs and fractions stand in the
    // blocks the text passes read at once: 4.2 + 11.88 + 3.96 - 9 + 3.
    AddQuota(finish, QStringLiteral("长式"),
             QStringLiteral("(.5+1.25)*2.4-(-0.3)*外墙长[说明文字较长的备注]+_MAX(1.2,（0.9+.1）)*3.3-L1/4+12.5*0.24[末]"));
}

TEST_F(ProjectFileTest, SymbolsAcrossSectionsCalculateAfterOpeningAsBeforeSaving)
{
    TQsDocument original;
    TQsProject &project = *original.GetProject();
    BuildSymbolBook(project);
    Recalculate(project);
    const std::vector<TRowResult> before = Results(project);
    // 130.68 less the doors and windows, 12.6 and the first lintels' 1.728 in hundredths.
    EXPECT_DOUBLE_EQ(FindRow(project, QStringLiteral("外墙面"))->GetQuantity(), 116.35);
    EXPECT_DOUBLE_EQ(FindRow(project, QStringLiteral("长式"))->GetQuantity(), 14.04);
    for (const TRowResult &row : before)
        EXPECT_EQ(row.Error, ceCorrect) << row.Place.toStdString();

    const QString file = Path(QStringLiteral("symbols.qsf"));
    int notSaved = -1;
    ASSERT_EQ(original.Save(file, notSaved), dsOk) << original.LastError().toStdString();
    ASSERT_EQ(notSaved, 0);

    TQsDocument reopened;
    ASSERT_EQ(reopened.LoadFromFile(file), dsOk) << reopened.LastError().toStdString();
    TQsProject &read = *reopened.GetProject();
    // Every entry is linked as soon as the file is read, to the row of its symbol.
    TQsSymbolTable *symbols = read.GetSymbolTable();
    ASSERT_EQ(symbols->Count(), project.GetSymbolTable()->Count());
    for (int i = 0; i < symbols->Count(); ++i) {
        TQsSymbolTableItem *entry = symbols->Entry(i);
        const auto *item = dynamic_cast<const IQsSymbolItem *>(entry->LinkedItem());
        ASSERT_NE(item, nullptr) << entry->GetSymbol().toStdString();
        EXPECT_EQ(item->GetSymbol(), entry->GetSymbol());
    }

    read.NotifyChange(&read, ndDown);
    EXPECT_EQ(read.Calculate(), 0);
    EXPECT_EQ(Results(read), before);
}

TEST_F(ProjectFileTest, FirstCalculationOfAReadProjectSearchesNoRowByIDPath)
{
    BuildSymbolBook(*Project);
    Recalculate(*Project);
    const std::vector<TRowResult> before = Results(*Project);
    const QByteArray file = kPlainHead + ProjectText(*Project) + kPlainTail;

    TQsProject read;
    read.SetSubSectionList(std::make_unique<TCountingSectionList>());
    auto *sections = static_cast<TCountingSectionList *>(read.GetSubSectionList());
    const TQsSaxLoadResult loaded = SaxLoadDocument(file, &read);
    ASSERT_TRUE(loaded.Ok()) << loaded.ErrorText.toStdString();
    ASSERT_FALSE(read.IsLoading());
    ASSERT_EQ(read.GetSymbolTable()->Count(), 6);
    EXPECT_EQ(sections->Searches, 0) << "the links are made without searching";

    read.NotifyChange(&read, ndDown);
    EXPECT_EQ(read.Calculate(), 0);
    EXPECT_EQ(sections->Searches, 0);
    EXPECT_EQ(Results(read), before);

    // The look-up by path still works, and is seen.
    TQsSubItem *total = FindRow(read, QStringLiteral("合计"));
    EXPECT_EQ(read.FindByIDPath(total->GetIDPath()), total);
    EXPECT_EQ(sections->Searches, 1);
}

// A reopened row knows its book, so deleting it unlinks it and the book does not keep the
// freed row.
TEST_F(ProjectFileTest, ReopenedItemKnowsItsWorkBook)
{
    const QString file = Path(QStringLiteral("book.qsf"));
    ASSERT_FALSE(SaveFullProject(file).isEmpty());

    TQsDocument reopened;
    ASSERT_EQ(reopened.LoadFromFile(file), dsOk) << reopened.LastError().toStdString();
    TQsProject &read = *reopened.GetProject();
    TQsSubItem *wall = FindRow(read, QStringLiteral("砖基础定额"));
    ASSERT_EQ(read.GetWorkBookList()->Count(), 1);
    EXPECT_EQ(wall->GetWorkBook(), read.GetWorkBookList()->GetBook(0));

    // The book's only item goes: so does the book, and the project saves without it.
    TQsSubSection *section = wall->GetSubSection();
    section->Delete(section->IndexOf(wall));
    EXPECT_EQ(read.GetWorkBookList()->Count(), 0);
    EXPECT_TRUE(ProjectText(read).contains("<WorkBookList/>"));
}

// ---- The remark brackets changed -------------------------------------------------------------

namespace {

// Text with "<" ">" for the remark brackets of Style and "«" "»" for those of the style after
// it, which in Style's books are grouping brackets (the calculation reads them as round).
QString InStyle(const char *Text, int Style)
{
    const TRemarkSymbol remark = RemarkSymbolOf(Style);
    const TRemarkSymbol grouping = RemarkSymbolOf((Style + 1) % 3);
    QString text = QString::fromUtf8(Text);
    text.replace(u'<', remark.Open).replace(u'>', remark.Close);
    text.replace(u'«', grouping.Open).replace(u'»', grouping.Close);
    return text;
}

struct TShown
{
    QString Place;
    double Quantity = 0;
    int Error = ceCorrect;
    bool operator==(const TShown &) const = default;
};

void PrintTo(const TShown &Row, std::ostream *os)
{
    *os << Row.Place.toStdString() << " = " << Row.Quantity << " (error " << Row.Error << ")";
}

std::vector<TShown> Shown(TQsProject &Project)
{
    std::vector<TShown> shown;
    for (const TRowResult &row : Results(Project))
        shown.push_back({row.Place, row.Quantity, row.Error});
    return shown;
}

QStringList StoredTexts(TQsProject &Project)
{
    QStringList texts;
    TQsSubSectionList *sections = Project.GetSections();
    for (int s = 0; s < sections->Count(); ++s)
        for (int r = 0; r < sections->Section(s)->Count(); ++r) {
            TQsSubItem *row = sections->Section(s)->Row(r);
            texts << row->StoredCalcExpression();
            for (int k = 0; k < row->Count(); ++k)
                texts << row->SubSpec(k)->StoredCalcExpression();
        }
    return texts;
}

} // namespace

// A project written in one remark style and changed to each other one: remarks, the
// same-quota markers, grouping brackets that are the new remark brackets, texts in error
// and a work book's item give every quantity and error they gave, after the change and
// after the project is saved and opened again. A text that cannot be carried stops the
// change before anything changes.
// A work book of the project for two footings J1, [参数1]*[参数2]*[参数3]*12 in 结果1: rows
// 23.23 and 5.18, 28.41 in all; no item linked yet.
TQsWorkBook *AddFootingBook(TQsProject &Project)
{
    auto *book = new TQsWorkBook();
    book->SetOwner(Project.GetWorkBookList());
    Project.GetWorkBookList()->Add(book);
    book->InitDefaultBook();
    TQsWorkSheet *sheet = book->GetFirstSheet();
    sheet->GetWorkColList()->Column(4)->SetExpr(QStringLiteral("[参数1]*[参数2]*[参数3]*12"));
    const char *const cells[2][3] = {{"2.2", "2.2", "0.4"}, {"1.2", "1.2", "0.3"}};
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 3; ++c)
            sheet->GetWorkRowList()->Row(r)->GetWorkCellList()->SetCellExpr(c + 1, QString::fromLatin1(cells[r][c]));
    return book;
}

TEST_F(ProjectFileTest, ChangingTheRemarkStyleKeepsEveryQuantityAndError)
{
    for (int from = 0; from < 3; ++from)
        for (int to = 0; to < 3; ++to) {
            if (from == to)
                continue;
            SCOPED_TRACE(testing::Message() << "style " << from << " to " << to);
            TQsDocument document;
            TQsProject &project = *document.GetProject();
            project.SetRemarkBracketStyle(from);
            TQsSubSection *walls = AddSection(project, QStringLiteral("砌筑"));
            // A bill row whose marker takes the 45 of the row below.
            AddBill(walls, QStringLiteral("010401003001"), QStringLiteral("实心砖墙"))
                ->SetCalcExpression(InStyle("45<同定额>", from));
            AddQuota(walls, QStringLiteral("A1-1"), QStringLiteral("12.5*3.6"), QStringLiteral("QM"));
            // An empty bill row takes its number (and the marker) from below when calculated.
            AddBill(walls, QStringLiteral("010101001001"), QStringLiteral("平整场地"));
            AddQuota(walls, QStringLiteral("人工平整场地"), InStyle("12.5*8.4<长×宽>", from));
            AddQuota(walls, QStringLiteral("门洞扣减"), InStyle("QM*0.24-1.8*2.1<门洞>", from));
            AddQuota(walls, QStringLiteral("圈梁"), InStyle("«2+3»*QM<两道>", from));
            AddQuota(walls, QStringLiteral("未闭合"), InStyle("3*2<未闭合", from));
            AddQuota(walls, QStringLiteral("多余括号"), InStyle("3>*2", from));
            TQsSubItem *footing = AddBill(walls, QStringLiteral("010401001001"), QStringLiteral("砖基础"));
            AddSubSpec(footing, InStyle("QM/9<每段>", from));
            AddSubSpec(footing, QStringLiteral("2.4*0.365*3"));
            // An item a work book made: each row's rounded value, its figures as a remark.
            TQsSubSection *sheets = AddSection(project, QStringLiteral("基础"));
            TQsSubItem *generated = AddQuota(sheets, QStringLiteral("独立基础J1结果1"),
                                             InStyle("23.23<(2.2×2.2×0.4×12)>+5.18<(1.2×1.2×0.3×12)>", from));
            TQsWorkBook *book = AddFootingBook(project);
            TQsWorkSheet *sheet = book->GetFirstSheet();
            book->AddLinkedItem(generated);
            generated->SetWorkBook(book);
            generated->SetWorkBookIDPath(book->GetIDPath());
            Recalculate(project);
            book->NotifyChange(nullptr, ndDown);
            book->Calculate();

            const std::vector<TShown> before = Shown(project);
            ASSERT_DOUBLE_EQ(FindRow(project, QStringLiteral("实心砖墙"))->GetQuantity(), 45);
            ASSERT_DOUBLE_EQ(FindRow(project, QStringLiteral("平整场地"))->GetQuantity(), 105);
            ASSERT_DOUBLE_EQ(FindRow(project, QStringLiteral("门洞扣减"))->GetQuantity(), 7.02);
            ASSERT_DOUBLE_EQ(FindRow(project, QStringLiteral("圈梁"))->GetQuantity(), 225);
            ASSERT_EQ(FindRow(project, QStringLiteral("未闭合"))->CalcError(), ceExprError);
            ASSERT_EQ(FindRow(project, QStringLiteral("多余括号"))->CalcError(), ceExprError);
            ASSERT_DOUBLE_EQ(footing->GetQuantity(), 7.63);
            ASSERT_DOUBLE_EQ(generated->GetQuantity(), 28.41);
            ASSERT_DOUBLE_EQ(book->GetColumnSum(QStringLiteral("结果1")), 28.41);

            // A remark that holds the new closing bracket cannot be carried: it is named,
            // and nothing changes.
            const QString closing = RemarkSymbolOf(to).Close;
            TQsSubItem *note = AddQuota(walls, QStringLiteral("见图"), InStyle("3<见图", from) + closing + InStyle("1>", from));
            Recalculate(project);
            const QStringList texts = StoredTexts(project);
            const std::vector<TShown> withNote = Shown(project);
            QList<TQsSubItem *> uncarried;
            EXPECT_FALSE(project.ChangeRemarkBracketStyle(to, &uncarried));
            EXPECT_EQ(uncarried, QList<TQsSubItem *>{note});
            EXPECT_EQ(project.GetRemarkBracketStyle(), from);
            EXPECT_EQ(StoredTexts(project), texts);
            EXPECT_EQ(Shown(project), withNote);
            walls->Delete(walls->IndexOf(note));
            Recalculate(project);

            project.SetModified(false);
            ASSERT_TRUE(project.ChangeRemarkBracketStyle(to, &uncarried));
            EXPECT_EQ(project.GetRemarkBracketStyle(), to);
            EXPECT_TRUE(project.GetModified());
            EXPECT_FALSE(project.GetCalculated());
            project.Calculate();
            EXPECT_EQ(Shown(project), before);
            const TRemarkSymbol now = RemarkSymbolOf(to);
            EXPECT_EQ(FindRow(project, QStringLiteral("实心砖墙"))->GetCalcExpression(),
                      QStringLiteral("45") + now.Open + QStringLiteral("同定额") + now.Close);
            EXPECT_EQ(sheet->GetWorkColList()->Column(4)->GetExpr(), QStringLiteral("[参数1]*[参数2]*[参数3]*12"));
            EXPECT_DOUBLE_EQ(book->GetColumnSum(QStringLiteral("结果1")), 28.41);

            const QString file = Path(QStringLiteral("remarks-%1-%2.qsf").arg(from).arg(to));
            int notSaved = -1;
            ASSERT_EQ(document.Save(file, notSaved), dsOk) << document.LastError().toStdString();
            TQsDocument reopened;
            ASSERT_EQ(reopened.LoadFromFile(file), dsOk) << reopened.LastError().toStdString();
            TQsProject &read = *reopened.GetProject();
            EXPECT_EQ(read.GetRemarkBracketStyle(), to);
            EXPECT_EQ(Shown(read), before);
            Recalculate(read);
            EXPECT_EQ(Shown(read), before);
        }
    EXPECT_TRUE(Messages.Shown().isEmpty()) << Messages.Texts().join(u'\n').toStdString();
}

// ---- A cut and a paste moves the rows' work book ------------------------------------------

// Each book of a project: its name, its 结果1 total and the places of the rows it feeds
// ("section.row").
QStringList BookLinks(TQsProject &Project)
{
    QStringList links;
    TQsSubSectionList *sections = Project.GetSections();
    const auto place = [sections](const TObject *Item) {
        for (int s = 0; s < sections->Count(); ++s)
            if (const int r = sections->Section(s)->IndexOf(Item); r >= 0)
                return QStringLiteral("%1.%2").arg(s).arg(r);
        return QStringLiteral("?");
    };
    TQsWorkBookList *books = Project.GetWorkBookList();
    for (int b = 0; b < books->Count(); ++b) {
        TQsWorkBook *book = books->GetBook(b);
        book->NotifyChange(nullptr, ndDown);
        book->Calculate();
        QStringList rows;
        for (int i = 0; i < book->LinkedItemCount(); ++i) {
            rows << place(book->GetLinkedItem(i));
            // The row knows its book too: that is what deleting it and the editor go by.
            const auto *row = dynamic_cast<const TQsSubItem *>(book->GetLinkedItem(i));
            EXPECT_EQ(row ? row->GetWorkBook() : nullptr, book) << rows.last().toStdString();
        }
        links << QStringLiteral("%1=%2:%3")
                     .arg(book->GetName(), FloatToStr(book->GetColumnSum(QStringLiteral("结果1"))), rows.join(u','));
    }
    return links;
}

// A cut and a paste is a move: the rows keep the book they take their quantity from, its
// sheet and rows, within a sub-section, into another one and into another project, and so
// does the file saved afterwards. A copy takes no book, nor does a second paste of one cut;
// a cut never pasted takes the book along, as it takes the rows.
TEST_F(ProjectFileTest, ACutAndPasteMovesTheRowsWorkBookACopyDoesNot)
{
    enum TTarget { SameSection, OtherSection, OtherProject, NoPaste };
    struct TCase
    {
        const char *Name;
        std::vector<int> Rows; // of the first sub-section: 0 and 1 the book's, 2 a row of its own
        bool Cut;
        TTarget Target;
        bool PasteTwice; // the second time at the end of the first sub-section
        QStringList LinksA;
        QStringList LinksB;
    };
    const QString book = QStringLiteral("独立基础J1=28.41:");
    const TCase cases[] = {
        {"both rows of the book into another sub-section", {0, 1}, true, OtherSection, false, {book + "1.1,1.2"}, {}},
        {"both rows below the other row of their sub-section", {0, 1}, true, SameSection, false, {book + "0.1,0.2"}, {}},
        {"one of the two rows into another sub-section", {1}, true, OtherSection, false, {book + "0.0,1.1"}, {}},
        {"both rows into another project", {0, 1}, true, OtherProject, false, {}, {book + "0.1,0.2"}},
        {"one of the two rows into another project", {0}, true, OtherProject, false, {book + "0.0"}, {book + "0.1"}},
        {"a copy", {0, 1}, false, OtherSection, false, {book + "0.0,0.1"}, {}},
        {"a cut pasted twice", {0, 1}, true, OtherSection, true, {book + "1.1,1.2"}, {}},
        {"a cut never pasted", {0, 1}, true, NoPaste, false, {}, {}},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        TQsDocument documentA;
        TQsDocument documentB;
        TQsProject &A = *documentA.GetProject();
        TQsProject &B = *documentB.GetProject();
        TQsSubSection *footings = AddSection(A, QStringLiteral("基础"));
        TQsSubItem *first = AddQuota(footings, QStringLiteral("独立基础J1结果1"), QStringLiteral("23.23+5.18"));
        TQsSubItem *second = AddQuota(footings, QStringLiteral("独立基础J1结果2"), QStringLiteral("0"));
        AddQuota(footings, QStringLiteral("垫层"), QStringLiteral("3*2"));
        AddQuota(AddSection(A, QStringLiteral("砌筑")), QStringLiteral("砖墙"), QStringLiteral("10"));
        AddQuota(AddSection(B, QStringLiteral("基础")), QStringLiteral("挖土"), QStringLiteral("5"));

        TQsWorkBook *sheets = AddFootingBook(A);
        sheets->SetName(QStringLiteral("独立基础J1"));
        sheets->LinkItem(first);
        sheets->LinkItem(second);
        Recalculate(A);
        Recalculate(B);
        ASSERT_EQ(BookLinks(A), QStringList{book + "0.0,0.1"});

        TQsClipBoard clip;
        QList<TObject *> picked;
        for (int row : c.Rows)
            picked << footings->Row(row);
        ASSERT_EQ(c.Cut ? clip.Cut(picked) : clip.Copy(picked), 0);
        TQsSubSection *target = c.Target == SameSection    ? footings
                                : c.Target == OtherSection ? A.GetSections()->Section(1)
                                : c.Target == OtherProject ? B.GetSections()->Section(0)
                                                           : nullptr;
        if (target)
            ASSERT_EQ(clip.Paste(target, false, target->Row(target->Count() - 1)), 0);
        else
            ASSERT_EQ(clip.Copy(QList<TObject *>{footings->Row(0)}), 0); // the cut rows are forgotten
        if (c.PasteTwice)
            ASSERT_EQ(clip.Paste(footings, false, nullptr), 0);
        Recalculate(A);
        Recalculate(B);
        EXPECT_EQ(BookLinks(A), c.LinksA);
        EXPECT_EQ(BookLinks(B), c.LinksB);

        // The file keeps what the project holds.
        for (TQsDocument *document : {&documentA, &documentB}) {
            const bool isA = document == &documentA;
            const QString file = Path(QStringLiteral("moved-%1.qsf").arg(isA ? u'A' : u'B'));
            int notSaved = -1;
            ASSERT_EQ(document->Save(file, notSaved), dsOk) << document->LastError().toStdString();
            TQsDocument reopened;
            ASSERT_EQ(reopened.LoadFromFile(file), dsOk) << reopened.LastError().toStdString();
            EXPECT_EQ(BookLinks(*reopened.GetProject()), isA ? c.LinksA : c.LinksB) << (isA ? "A" : "B");
        }
    }
    EXPECT_TRUE(Messages.Shown().isEmpty()) << Messages.Texts().join(u'\n').toStdString();
}

// ---- The hand-written plain file -----------------------------------------------------------

TEST_F(ProjectFileTest, HandWrittenFileGivesTheQuantitiesWorkedOutByHand)
{
    TQsDocument document;
    ASSERT_EQ(document.LoadFromFile(QsTest::TestDataPath(QStringLiteral("ProjectFile/hand-written.qsf"))), dsOk)
        << document.LastError().toStdString();
    TQsProject &project = *document.GetProject();
    EXPECT_EQ(project.GetName(), QStringLiteral("手写工程"));
    EXPECT_EQ(project.GetRemarkBracketStyle(), rbsBrace);

    // The file has no precision rule: "Qty" is rounded to hundredths.
    EXPECT_EQ(project.GetPrecisionList()->Count(), 0);
    TQsSubItem *wall = FindRow(project, QStringLiteral("砖墙面积"));
    ASSERT_NE(wall, nullptr);
    EXPECT_EQ(project.GetDigits(wall, QStringLiteral("Qty")), -2);

    Recalculate(project);
    struct TWant
    {
        const char *Name;
        double Quantity;
    };
    const TWant wants[] = {
        // 4-1 墙长 = (3.6+0.24*2)*2{外墙}+1.5 = 4.08*2 + 1.5 = 9.66 (the remark counts nothing)
        {"混合砂浆砌砖墙", 9.66},
        // the empty bill row above 4-1 takes its quantity through the same-quota marker
        {"实心砖墙", 9.66},
        // 4-2 = 墙长*2.8*0.24 = 9.66*2.8*0.24 = 6.49152, 6.49 in hundredths
        {"砖墙面积", 6.49},
        // 垫层 = (1.2*3 + (墙长+0.34)) * 2 = (3.6 + 10.0) * 2 = 27.2
        {"垫层", 27.2},
        // 5-3 = 后定义*2 = 5.5*2 = 11, the symbol defined by the row below it
        {"先用后定义", 11},
        {"后定义", 5.5},
    };
    for (const TWant &want : wants) {
        TQsSubItem *row = FindRow(project, QString::fromUtf8(want.Name));
        ASSERT_NE(row, nullptr);
        EXPECT_DOUBLE_EQ(row->GetQuantity(), want.Quantity) << want.Name;
        EXPECT_EQ(row->CalcError(), ceCorrect) << want.Name;
    }
    EXPECT_EQ(FindRow(project, QStringLiteral("实心砖墙"))->GetCalcExpression(), QStringLiteral("9.66{同定额}"));
    EXPECT_EQ(FindRow(project, QStringLiteral("垫层"))->GetCalcExpression(), QStringLiteral("(3.6+10)*2"));
    EXPECT_TRUE(Messages.Shown().isEmpty()) << Messages.Texts().join(u'\n').toStdString();
}

// The shipped sample project carries the serials of its list items: a list item of the
// library put in beside one of them gets the next serial, not the code of the row there.
TEST_F(ProjectFileTest, TheSampleProjectCarriesItsSerials)
{
    const QString sample = QsTest::ProgramDataPath(QStringLiteral("工程文件/示例工程.qsf"));
    QFile file(sample);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    EXPECT_EQ(bytes.count("ImportType=\"Listing\""), bytes.count("ImportType=\"Listing\" CompCode=\"001\""));
    TQsDocument document;
    ASSERT_EQ(document.LoadFromFile(sample), dsOk) << document.LastError().toStdString();
    TQsSubItem *first = FindRow(*document.GetProject(), QStringLiteral("平整场地"));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->GetCompCode(), QStringLiteral("001"));
    auto *section = dynamic_cast<TQsSubSection *>(first->GetOwner());
    ASSERT_NE(section, nullptr);
    auto *added = new TQsSubItem();
    added->SetOwner(section);
    added->SetImpTypeValue(itListing);
    added->SetItemCode(QStringLiteral("010101001001"));
    added->SetItemName(QStringLiteral("平整场地"));
    section->Add(added);
    EXPECT_EQ(added->GetItemCode(), QStringLiteral("010101001002"));
    EXPECT_EQ(first->GetItemCode(), QStringLiteral("010101001001"));
}

namespace {

// The attributes of the first element Name in an XML text, in their order.
QList<QPair<QString, QString>> ElementAttributes(const QByteArray &Xml, QStringView Name)
{
    QList<QPair<QString, QString>> result;
    QXmlStreamReader reader(Xml);
    while (!reader.atEnd())
        if (reader.readNext() == QXmlStreamReader::StartElement && reader.name() == Name) {
            for (const QXmlStreamAttribute &attribute : reader.attributes())
                result.append({attribute.name().toString(), attribute.value().toString()});
            return result;
        }
    return result;
}

} // namespace

// Every project shipped with the program holds its whole survey: each attribute the survey
// writes stands in the file, the project read holds each value as the file has it, and
// the project saved again writes the same survey.
TEST_F(ProjectFileTest, EveryShippedProjectReadsItsSurveyWhole)
{
    QStringList files;
    QDirIterator found(QsTest::ProgramDataPath(QString()), {QStringLiteral("*.qsf")}, QDir::Files,
                       QDirIterator::Subdirectories);
    while (found.hasNext())
        files.append(found.next());
    ASSERT_FALSE(files.isEmpty());
    for (const QString &path : files) {
        SCOPED_TRACE(path.toStdString());
        const auto stored = ElementAttributes(ReadBytes(path), u"PRJSURVEY");
        ASSERT_FALSE(stored.isEmpty()) << "a shipped project is stored plain, with its survey";
        TQsDocument document;
        ASSERT_EQ(document.LoadFromFile(path), dsOk) << document.LastError().toStdString();
        TQsPrjSurvey *survey = document.GetProject()->GetPrjSurvey();
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        survey->SaveToStream(&buffer);
        const auto written = ElementAttributes("<PRJSURVEY" + buffer.data() + "</PRJSURVEY>", u"PRJSURVEY");
        EXPECT_EQ(stored, written);

        const QString again = Path(QStringLiteral("again.qsf"));
        int notSaved = -1;
        ASSERT_EQ(document.Save(again, notSaved), dsOk) << document.LastError().toStdString();
        TQsDocument reopened;
        ASSERT_EQ(reopened.LoadFromFile(again), dsOk) << reopened.LastError().toStdString();
        EXPECT_TRUE(reopened.GetProject()->GetPrjSurvey()->Equals(survey));
    }

    // What the sample's survey says, as the survey window and the tender bills read it.
    TQsDocument sample;
    ASSERT_EQ(sample.LoadFromFile(QsTest::ProgramDataPath(QStringLiteral("工程文件/示例工程.qsf"))), dsOk);
    TQsPrjSurvey *survey = sample.GetProject()->GetPrjSurvey();
    QVariant value;
    const struct
    {
        const char *Field;
        QString Value;
    } fields[] = {{"JsCorp", QStringLiteral("示例建设单位")}, {"BzCorp", QStringLiteral("示例造价咨询有限公司")},
                  {"BuildType", QStringLiteral("公共建筑")},  {"StructureType", QStringLiteral("框架")},
                  {"QDDEYear", QStringLiteral("2013")}};
    for (const auto &field : fields) {
        ASSERT_EQ(survey->GetPropValue(QString::fromLatin1(field.Field), value), 0) << field.Field;
        EXPECT_EQ(value.toString(), field.Value) << field.Field;
    }
    EXPECT_EQ(survey->StoredJzArea(), 1580);
}

// The full project saved once, enciphered, by the save that deflated with zlib: every file
// saved before stays readable, whatever deflater the save uses now.
TEST_F(ProjectFileTest, EncipheredFileOfAnEarlierSaveOpensWithItsQuantities)
{
    TQsDocument document;
    ASSERT_EQ(document.LoadFromFile(QsTest::TestDataPath(QStringLiteral("ProjectFile/saved-enciphered.qsf"))), dsOk)
        << document.LastError().toStdString();
    TQsProject &read = *document.GetProject();
    TQsDocument built;
    BuildFullProject(*built.GetProject());
    EXPECT_EQ(read.GetName(), built.GetProject()->GetName());
    Recalculate(read);
    ExpectFullProjectQuantities(read);
    EXPECT_EQ(read.GetSymbolTable()->Count(), 2);
    EXPECT_EQ(read.GetWorkBookList()->Count(), 1);
}

// ---- The project password ------------------------------------------------------------------

TEST_F(ProjectFileTest, PasswordDecidesWhetherTheSavedProjectOpens)
{
    TQsDocument original;
    BuildFullProject(*original.GetProject());
    original.GetProject()->SetPassword(QStringLiteral("甲乙丙123"));
    const QString file = Path(QStringLiteral("加密.qsf"));
    int notSaved = -1;
    ASSERT_EQ(original.Save(file, notSaved), dsOk) << original.LastError().toStdString();
    const QByteArray saved = ReadBytes(file);

    struct TCase
    {
        const char *Typed;
        bool Opens;
    };
    const TCase cases[] = {{"甲乙丙12", false}, {"", false}, {"甲乙丙123", true}};
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Typed);
        TQsDocument document;
        TQsProject *before = document.GetProject();
        before->SetName(QStringLiteral("原工程"));
        QStringList given;
        before->OnCheckPrjPassWord = [&](const QString &APsw, bool &Valid) {
            given << APsw;
            Valid = CheckPassword(QString::fromUtf8(c.Typed), APsw);
        };

        const int status = document.LoadFromFile(file);
        ASSERT_EQ(given.size(), 1);
        EXPECT_TRUE(IsPasswordDigest(given.first())) << "the file keeps no plain password";
        EXPECT_EQ(ReadBytes(file), saved);
        if (c.Opens) {
            ASSERT_EQ(status, dsOk) << document.LastError().toStdString();
            EXPECT_EQ(ProjectText(*document.GetProject()), ProjectText(*original.GetProject()));
        } else {
            EXPECT_EQ(status, dsFailed);
            EXPECT_EQ(document.GetProject(), before);
            EXPECT_EQ(before->GetName(), QStringLiteral("原工程"));
            EXPECT_EQ(before->GetSections()->Count(), 0);
        }
    }
}

// ---- Damaged copies ------------------------------------------------------------------------

TEST_F(ProjectFileTest, DamagedCopyOfASavedProjectIsRefusedAndNothingChanges)
{
    const QString file = Path(QStringLiteral("工程.qsf"));
    const QByteArray good = SaveFullProject(file);
    ASSERT_FALSE(good.isEmpty());

    const QByteArray payloadStart = "<![CDATA[";
    const qsizetype from = good.indexOf(payloadStart) + payloadStart.size();
    const qsizetype to = good.indexOf("]]>");
    ASSERT_GT(to - from, 64);
    // Other Base64 characters in the middle of the payload: the text still deciphers, the
    // block behind it does not inflate to a project.
    QByteArray flipped = good;
    for (qsizetype at = from + (to - from) / 2; at < from + (to - from) / 2 + 3; ++at)
        flipped[at] = flipped[at] == 'A' ? 'B' : 'A';

    struct TCase
    {
        const char *Name;
        QByteArray Bytes;
    };
    const TCase cases[] = {{"cut in the payload", good.left(from + (to - from) / 2)},
                           {"bytes changed in the payload", flipped}};
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        const QString copy = Path(QStringLiteral("损坏.qsf"));
        WriteBytes(copy, c.Bytes);
        TQsDocument document;
        BuildFullProject(*document.GetProject());
        TQsProject *before = document.GetProject();
        const QByteArray beforeText = ProjectText(*before);

        EXPECT_EQ(document.LoadFromFile(copy), dsFailed);
        EXPECT_FALSE(document.LastError().isEmpty());
        EXPECT_EQ(document.GetProject(), before);
        EXPECT_EQ(ProjectText(*before), beforeText);
        EXPECT_EQ(ReadBytes(copy), c.Bytes);
        EXPECT_EQ(ReadBytes(file), good);
    }
}

// Deterministic random damage to a saved project: bytes changed, cut off or put in, both in
// the file as saved and in the project text inside it (recompressed and enciphered again, so
// that the damage reaches the reader of every part). Each copy is refused with a reason or
// opens; none crashes, a refused one leaves the document's project as it was, and one that
// opens can be saved and opened again.
TEST_F(ProjectFileTest, RandomlyDamagedCopiesNeverCrashTheLoader)
{
    TQsDocument original;
    const QByteArray sealed = SaveFullProject(Path(QStringLiteral("原件.qsf")), &original);
    ASSERT_FALSE(sealed.isEmpty());
    const QByteArray text = ProjectText(*original.GetProject());

    std::mt19937 random(20261216);
    auto damage = [&random](QByteArray bytes) {
        const int changes = 1 + int(random() % 4);
        for (int k = 0; k < changes && !bytes.isEmpty(); ++k) {
            const qsizetype at = qsizetype(random() % quint32(bytes.size()));
            switch (random() % 4) {
            case 0: bytes[at] = char(random() % 256); break;
            case 1: bytes[at] = "<>\"&=/ T0-9A"[random() % 12]; break;
            case 2: bytes.truncate(at); break;
            default: bytes.insert(at, char(random() % 256)); break;
            }
        }
        return bytes;
    };
    const QString copy = Path(QStringLiteral("损坏.qsf"));
    TEnCryption cipher;
    cipher.InitKey(TCipherKeyKind::ckProjectFile);
    for (int round = 0; round < 200; ++round) {
        QByteArray bytes;
        if (round % 3 == 0) {
            bytes = damage(sealed);
        } else {
            const QByteArray project = damage(text);
            bytes = round % 3 == 1 ? kPlainHead + project + kPlainTail
                                   : kSealedHead + cipher.EncodeString(CompressToString(project)).toLatin1() + kSealedTail;
        }
        SCOPED_TRACE(round);
        WriteBytes(copy, bytes);
        TQsDocument document;
        TQsProject *before = document.GetProject();
        before->SetName(QStringLiteral("原工程"));
        const int status = document.LoadFromFile(copy);
        if (status != dsOk) {
            EXPECT_EQ(status, dsFailed);
            EXPECT_FALSE(document.LastError().isEmpty());
            EXPECT_EQ(document.GetProject(), before);
            EXPECT_EQ(before->GetName(), QStringLiteral("原工程"));
            continue;
        }
        // What opened saves to a file that opens again as the same project.
        const QString again = Path(QStringLiteral("再存.qsf"));
        int notSaved = -1;
        ASSERT_EQ(document.Save(again, notSaved), dsOk) << document.LastError().toStdString();
        TQsDocument reopened;
        ASSERT_EQ(reopened.LoadFromFile(again), dsOk) << reopened.LastError().toStdString();
        EXPECT_EQ(ProjectText(*reopened.GetProject()), ProjectText(*document.GetProject()));
    }
}

} // namespace
