/*
 * Exercises a whole TQsProject without the real sub-section code: numbering of its parts,
 * ownership, flags, observers, rounding digits, expression variables, the calculation driver,
 * look-ups, copying and the concrete quota list. TStubSections takes the place of the sub-section
 * list and holds TStubRow objects, which act as calculable rows and find the project through
 * GetRoot(). A calculation runs from the project into the list and its rows; a row whose names
 * have no value yet puts itself in the project's pool and is tried again from there. The stubs
 * count calls and record notices, so a test can tell which rows were reached and how often. Rows
 * must be attached before they are given a symbol, because registration goes through the root.
 */
#include "unQsProject.h"

#include "tstQsRuleSupport.h"
#include "unGbkCodec.h"
#include "unObject.h"
#include "unQsBaseItemList.h"
#include "unQsWorkBook.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <vector>

using namespace RuleTest;

namespace {

// A row that works like a list or quota item: its quantity is Base plus the values of the
// names it uses, asked of its project's scope; while one of them has no value it waits in
// the project's pool. It reports the names it read to the project's symbol uses, answers
// a change of one of them, and leaves the symbol table and the uses when it is freed.
class TStubRow : public TQsBaseItem, public IQsCalculable, public IQsSymbolItem,
                 public IQsSymbolDependent
{
public:
    ~TStubRow() override
    {
        // In this destructor body the object is still a TStubRow, so the project receives a usable
        // pointer, and the owner chain must still lead to the project. A row with no project above
        // it gets null from both casts and skips the two calls.
        if (auto *services = dynamic_cast<IQsProjectServices *>(GetRoot()))
            services->UnregisterSymbol(this);
        if (auto *uses = dynamic_cast<IQsSymbolUses *>(GetRoot()))
            uses->ForgetSymbolUses(this);
    }

    // Keeps each notice in the spelling the caller used, so a test can see both that the row was
    // told and with which text.
    QStringList SymbolNotices;
    void SymbolChanged(const QString &Symbol) override
    {
        SymbolNotices.append(Symbol);
        Invalidate();
    }

    double Base = 0;
    QStringList Uses;
    // Counts real evaluations only: a call on a row that is already calculated returns before the
    // counter moves.
    int CalculateCalls = 0;

    QString GetSymbol() const override { return FSymbol; }
    double GetQuantity() override { return FQuantity; }
    // Leaves the table while FSymbol still holds the old name, then enters it again under the new
    // one, so the registered name and GetSymbol() agree. The row must already stand under a
    // project, since the services pointer is used without a null test.
    int SetSymbol(const QString &Value)
    {
        auto *services = dynamic_cast<IQsProjectServices *>(GetRoot());
        services->UnregisterSymbol(this);
        FSymbol = Value;
        return services->RegisterSymbol(this);
    }

    bool GetCalculated() const override { return FCalced; }
    // Returns 0 when the row has a value, also when it had one before the call, and 1 when it has
    // to wait. TStubSections passes the last row's answer on to the project.
    int Calculate() override
    {
        if (FCalced)
            return 0;
        ++CalculateCalls;
        auto *scope = dynamic_cast<IScript *>(GetRoot());
        double sum = Base;
        bool ready = scope != nullptr;
        // After the first name without a value, ready stays false and the remaining names are not
        // asked. With Base 1 and a use "d" worth 4 the sum is 5; with "d" unknown the partial sum
        // is thrown away.
        for (const QString &use : Uses) {
            double value = 0;
            if (ready && scope->GetValue(use, value))
                sum += value;
            else
                ready = false;
        }
        // A waiting row shows 0 rather than a partial sum, and FCalced stays false so that the
        // next attempt evaluates it again.
        FQuantity = ready ? sum : 0;
        FCalced = ready;
        // The names are reported only after all of them were read. A row that is still waiting is
        // brought back by the pool instead of by a symbol notice.
        if (ready) {
            if (auto *uses = dynamic_cast<IQsSymbolUses *>(GetRoot()))
                uses->SetSymbolUses(this, Uses);
            return 0;
        }
        // Reached only when a value is missing. The project tries pooled rows again once the
        // others have run, which is how a row can use a symbol defined below it.
        if (auto *services = dynamic_cast<IQsProjectServices *>(GetRoot()))
            services->AddToCalcPool(this);
        return 1;
    }
    // Clears the flag and leaves FQuantity alone, so GetQuantity() goes on giving the old number
    // until the next Calculate().
    void Invalidate() { FCalced = false; }

private:
    QString FSymbol;
    double FQuantity = 0;
    bool FCalced = false;
};

// Stands for the project's sub-section list: its rows calculate in order and the answer
// is the last row's; notices reach every row.
class TStubSections : public TQsBaseItemList,
                      public IQsCalculable,
                      public IQsChangeNotify
{
public:
    TStubSections() : TQsBaseItemList(true) {}

    std::vector<QString> SymbolNotices;
    int DownNotices = 0;

    // The owner is set before anything else because SetSymbol finds the project through it. Base
    // and Uses are filled in before the symbol is registered, and an empty Symbol leaves the row
    // out of the symbol table.
    TStubRow *AddRow(const QString &Symbol, double Base, const QStringList &Uses = {})
    {
        auto *row = new TStubRow();
        row->SetOwner(this);
        Add(row);
        row->Base = Base;
        row->Uses = Uses;
        if (!Symbol.isEmpty())
            row->SetSymbol(Symbol);
        return row;
    }
    TStubRow *Row(int Index) const { return dynamic_cast<TStubRow *>(GetItem(Index)); }

    // The list keeps no calculated state. Each Calculate() walks the rows again, and finished rows
    // drop out by their own flag.
    bool GetCalculated() const override { return false; }
    int Calculate() override
    {
        // An empty list answers 1, meaning nothing was calculated. Otherwise the last row decides:
        // a waiting row followed by a finished one gives 0, the reverse order gives 1.
        int result = 1;
        for (TStubRow *row : ChildrenAs<TStubRow>())
            result = row->Calculate();
        return result;
    }
    void NotifyChange(TObject *, quint8 Direction) override
    {
        // Upward notices are neither counted nor passed on; a downward one makes every row
        // evaluate again.
        if (Direction != ndDown)
            return;
        ++DownNotices;
        for (TStubRow *row : ChildrenAs<TStubRow>())
            row->Invalidate();
    }
    void SymbolChanged(const QString &Symbol)
    {
        SymbolNotices.push_back(Symbol);
        for (TStubRow *row : ChildrenAs<TStubRow>())
            if (row->Uses.contains(Symbol))
                row->Invalidate();
    }
};

// The raw pointer is taken before the unique_ptr is moved away. The project owns the list from
// then on, so the pointer holds only until the list is replaced or the project is freed.
TStubSections *InstallSections(TQsProject &Project)
{
    auto list = std::make_unique<TStubSections>();
    TStubSections *sections = list.get();
    Project.SetSubSectionList(std::move(list));
    return sections;
}

class TStubObserver : public IQsFrmObserver
{
public:
    TStubObserver(QStringList &Log, const QString &Name) : FLog(Log), FName(Name) {}
    // Runs after the name has been logged, so a test can change the observer list in the middle of
    // a round and still see who was reached.
    std::function<void()> OnRefresh;

    void Refresh() override
    {
        FLog.append(FName);
        if (OnRefresh)
            OnRefresh();
    }
    bool GetRefreshPending() const override { return false; }

private:
    // A reference shared by several observers, which puts their names in one list in call order.
    // The log has to outlive the observers.
    QStringList &FLog;
    QString FName;
};

// ---- Parts and IDs ----------------------------------------------------------------------

TEST(ProjectTest, PartsTakeTheIDsAfterTheProject)
{
    TQsProject project;
    EXPECT_EQ(project.GetIDValue(), 1u);
    EXPECT_EQ(project.GetPrjSurvey()->GetIDValue(), 2u);
    ASSERT_NE(project.GetSections(), nullptr);
    EXPECT_EQ(project.GetSubSectionList()->GetIDValue(), 3u);
    EXPECT_EQ(project.GetWorkBookList()->GetIDValue(), 4u);
    EXPECT_EQ(project.GetSymbolTable()->GetIDValue(), 5u);
    for (TQsBaseItem *part : std::initializer_list<TQsBaseItem *>{
             project.GetPrjSurvey(), project.GetSubSectionList(), project.GetWorkBookList(),
             project.GetSymbolTable()})
        EXPECT_EQ(part->GetOwner(), &project) << part->ClassName().toStdString();
    // The precision list, the widths and the pool are plain members, not attached.
    EXPECT_EQ(project.GetCalcBookColWidth()->GetOwner(), nullptr);
    EXPECT_EQ(project.GetCalcBookSummaryColWidth()->GetOwner(), nullptr);

    // A stand-in list replaces the project's own and takes the next ID.
    TStubSections *sections = InstallSections(project);
    EXPECT_EQ(sections->GetOwner(), &project);
    EXPECT_EQ(project.GetSections(), nullptr);
    EXPECT_EQ(sections->GetIDValue(), 6u);
    EXPECT_EQ(project.NewID(), 7u);
}

TEST(ProjectTest, IDsReadFromAFileAreNeverHandedOutAgain)
{
    TQsProject project;
    TStubSections *sections = InstallSections(project);

    // A load: attached items keep no new ID, and the IDs of the file are noted as they
    // are set, also when they arrive out of order.
    project.SetLoading(true);
    auto *high = new TStubRow();
    high->SetOwner(sections);
    sections->Add(high);
    EXPECT_EQ(high->GetIDValue(), 0u);
    // The higher ID is set first on purpose: noting 40 afterwards must not pull the generator back
    // from 900, so the next new ID is 901.
    high->SetID(900);
    auto *low = new TStubRow();
    low->SetOwner(sections);
    sections->Add(low);
    low->SetID(40);
    project.SetLoading(false);

    EXPECT_EQ(project.NewID(), 901u);
    // A row without a symbol makes no table entry, so it uses up exactly one ID, 902.
    TStubRow *added = sections->AddRow(QString(), 0);
    EXPECT_EQ(added->GetIDValue(), 902u);

    // An item read with the generator's last ID does not pin it.
    project.NoteUsedID(TQsIDGenerator::MaxID);
    EXPECT_EQ(project.NewID(), 903u);
    // The generator is exhausted: no ID, and the asking item refuses to go on.
    project.NoteUsedID(TQsIDGenerator::MaxID - 1);
    // The highest ID is still handed out once. After that NewID() answers 0, which AssignNewID()
    // turns into a raised message instead of numbering the item 0.
    EXPECT_EQ(project.NewID(), TQsIDGenerator::MaxID);
    EXPECT_EQ(project.NewID(), 0u);
    EXPECT_EQ(RaisedMessage([&] { added->AssignNewID(); }), QStringLiteral("ID溢出！"));
}

TEST(ProjectTest, FreesEveryPartItOwns)
{
    auto project = std::make_unique<TQsProject>();
    TStubSections *sections = InstallSections(*project);
    sections->AddRow(QStringLiteral("A"), 1);
    // Gives the precision list some content, so that the project is freed with a filled list and
    // not just an empty one.
    project->GetPrecisionList()->AddItem()->SetCode(QStringLiteral("Qty"));
    QStringList log;
    TStubObserver observer(log, QStringLiteral("w"));
    project->AttachObserver(&observer);

    // The watches are set while the project is alive, because its getters cannot be used after
    // reset(). A watch reads null once its object has been freed; the index in the failure text is
    // the position in this list.
    std::vector<TObjectWatch> watches;
    for (const TObject *part : std::initializer_list<const TObject *>{
             project->GetPrjSurvey(), sections, sections->Row(0), project->GetWorkBookList(),
             project->GetSymbolTable(), project->GetSymbolTable()->Entry(0), project->GetPrecisionList(),
             project->GetCalcBookColWidth(), project->GetCalcBookSummaryColWidth(), project->GetCalcPool()})
        watches.emplace_back(part);
    project.reset();
    for (size_t i = 0; i < watches.size(); ++i)
        EXPECT_EQ(watches[i].Get(), nullptr) << "part " << i;
    // The observer is not owned: it is merely forgotten.
    EXPECT_TRUE(log.isEmpty());
}

TEST(ProjectTest, RowsFreedWithTheirListLeaveTheSymbolTable)
{
    TQsProject project;
    TStubSections *sections = InstallSections(project);
    sections->AddRow(QStringLiteral("A"), 1);
    sections->AddRow(QStringLiteral("B"), 2);
    ASSERT_EQ(project.GetSymbolTable()->Count(), 2);
    // Passing null frees the installed list together with its rows. Each row's destructor takes
    // its own symbol out, so the table goes from 2 entries to 0 while the project lives on.
    project.SetSubSectionList(nullptr);
    EXPECT_EQ(project.GetSymbolTable()->Count(), 0);
}

// ---- Flags and events ---------------------------------------------------------------------

TEST(ProjectTest, ModifiedFlagReportsEveryCall)
{
    TQsProject project;
    std::vector<bool> dirty;
    project.OnCheckDirty = [&](bool Dirty) { dirty.push_back(Dirty); };
    EXPECT_FALSE(project.GetModified());

    project.SetModified(true);
    project.SetModified(true);
    EXPECT_TRUE(project.GetModified());
    project.SetModified(false);
    EXPECT_FALSE(project.GetModified());
    // The second SetModified(true) is reported although nothing changed: the event follows calls,
    // not transitions.
    EXPECT_EQ(dirty, (std::vector<bool>{true, true, false}));

    // A property written through property access anywhere under the project marks it.
    EXPECT_EQ(project.GetPrjSurvey()->SetPropValue(QStringLiteral("BzMan"), QStringLiteral("张三")), 0);
    EXPECT_TRUE(project.GetModified());
    // A failed write does not.
    project.SetModified(false);
    // SetPropValue answers 0 for a written property and 1 for an unknown name; the flag cleared
    // just above shows that the failed write left it alone.
    EXPECT_EQ(project.GetPrjSurvey()->SetPropValue(QStringLiteral("NoSuchField"), 1), 1);
    EXPECT_FALSE(project.GetModified());
}

TEST(ProjectTest, DefaultsOfANewProject)
{
    TQsProject project;
    EXPECT_EQ(project.GetFileVersion(), QStringLiteral("1.00.0005"));
    EXPECT_EQ(project.GetExeVersion(), QString());
    EXPECT_FALSE(project.IsLoading());
    EXPECT_FALSE(project.GetCalculated());
    EXPECT_EQ(project.GetRemarkBracketStyle(), 2);
    EXPECT_EQ(project.GetBuildingArea(), 0.0);

    struct TRow
    {
        const char *Name;
        QVariant Value;
    };
    // Values are compared as QVariants with the type they are kept in: PrjPrintZeroItem is the
    // text "是", while the other switches are real booleans.
    const TRow rows[] = {
        {"PrjPrintZeroItem", QStringLiteral("是")}, {"NotifyExprClearScript", true},
        {"bBatchSpec", false}, {"bBatchFloor", false}, {"bBatchType", false},
        {"bBatchSubType", true}, {"bCharactorName", true}, {"bCharactorNo", true},
        {"AutoSysJZAndPrjListing", true}, {"ExpandAllExpr", false}, {"IsFstIndicator", true},
        {"IsIndicatoring", false}, {"AutoUpdateNotes", true}, {"QSNotesShowQty", true},
        {"AutoAdjustQuota", true}, {"ShowZeroQtyStat", true}, {"AutoGenLQ", true},
        {"CostPattern", QStringLiteral("清单")}, {"PrintScheme", QString()}, {"StoneType", QString()},
    };
    for (const TRow &row : rows) {
        QVariant value;
        // An unknown name ends the test here, since the value compared next would mean nothing.
        ASSERT_EQ(project.GetPropValue(QString::fromLatin1(row.Name), value), 0) << row.Name;
        EXPECT_EQ(value, row.Value) << row.Name;
    }
}

TEST(ProjectTest, RemarkBracketStyleOutsideItsValues)
{
    TQsProject project;
    for (int style : {0, 1, 2}) {
        project.SetRemarkBracketStyle(style);
        EXPECT_EQ(project.GetRemarkBracketStyle(), style);
    }
    // The loop left the style at 2, so reading -1 shows that a value outside 0 to 2 is neither
    // ignored nor kept as given.
    project.SetRemarkBracketStyle(7);
    EXPECT_EQ(project.GetRemarkBracketStyle(), -1);
}

TEST(ProjectTest, PropertiesFallBackToTheSurvey)
{
    TQsProject project;
    project.GetPrjSurvey()->SetDesignElevation(3.5);
    QVariant value;
    EXPECT_EQ(project.SetPropValue(QStringLiteral("PrintScheme"), QStringLiteral("方案一")), 0);
    // The other spelling shows that property names match without regard to case.
    EXPECT_EQ(project.GetPropValue(QStringLiteral("printscheme"), value), 0);
    EXPECT_EQ(value.toString(), QStringLiteral("方案一"));
    // The project has no such property of its own, so the answer comes from the survey. A name
    // that neither of them knows gives 1.
    EXPECT_EQ(project.GetPropValue(QStringLiteral("DesignElevation"), value), 0);
    EXPECT_EQ(value.toDouble(), 3.5);
    EXPECT_EQ(project.GetPropValue(QStringLiteral("NoSuchField"), value), 1);
}

// ---- Observers ----------------------------------------------------------------------------

TEST(ProjectTest, ObserversRefreshFirstRegisteredFirst)
{
    TQsProject project;
    project.NotifyObservers(); // none: nothing happens

    QStringList log;
    TStubObserver first(log, QStringLiteral("first"));
    TStubObserver second(log, QStringLiteral("second"));
    TStubObserver third(log, QStringLiteral("third"));
    project.AttachObserver(&first);
    project.AttachObserver(&second);
    // Registering an observer twice or passing null changes nothing: five calls leave three
    // observers, and "first" keeps its place at the front.
    project.AttachObserver(&first);
    project.AttachObserver(nullptr);
    project.AttachObserver(&third);
    EXPECT_EQ(project.ObserverCount(), 3);

    project.NotifyObservers();
    EXPECT_EQ(log, (QStringList{"first", "second", "third"}));

    project.DetachObserver(&second);
    log.clear();
    project.NotifyObservers();
    EXPECT_EQ(log, (QStringList{"first", "third"}));

    // A window that closes while the others refresh: the rest of the round skips it.
    first.OnRefresh = [&] { project.DetachObserver(&third); };
    log.clear();
    project.NotifyObservers();
    EXPECT_EQ(log, (QStringList{"first"}));

    project.AttachObserver(&second);
    project.DetachAllObservers();
    EXPECT_EQ(project.ObserverCount(), 0);
    log.clear();
    project.NotifyObservers();
    EXPECT_TRUE(log.isEmpty());
}

// ---- Digits -------------------------------------------------------------------------------

TEST(ProjectTest, DigitsComeFromThePrecisionList)
{
    TQsProject project;
    TQsPrecisionItem *price = project.GetPrecisionList()->AddItem();
    price->SetCode(QStringLiteral("Price"));
    // The first condition gives -1 for an object whose ClassName is TQsPrjSurvey. ELSECONDVAL is
    // the fallback, which is why the symbol table gets -4.
    AddLeaf(*price->GetRule(), QStringLiteral("ClassName"), QStringLiteral("TQsPrjSurvey"), QStringLiteral("-1"));
    AddLeaf(*price->GetRule(), QStringLiteral("ClassName"), QStringLiteral("ELSECONDVAL"), QStringLiteral("-4"));

    TQsPrjSurvey *survey = project.GetPrjSurvey();
    EXPECT_EQ(survey->GetDigits(QStringLiteral("Price")), -1);
    EXPECT_EQ(project.GetSymbolTable()->GetDigits(QStringLiteral("Price")), -4);
    EXPECT_EQ(project.GetDigits(survey, QStringLiteral("Price")), -1);
    // The list has an item for "Price" only. A code without an item gives QsNoDigitsRule, the same
    // answer as for an object outside any project.
    EXPECT_EQ(survey->GetDigits(QStringLiteral("Qty")), QsNoDigitsRule);

    // Outside a project nothing decides.
    TQsPrjSurvey loose;
    EXPECT_EQ(loose.GetDigits(QStringLiteral("Price")), QsNoDigitsRule);
}

// ---- The variables of expressions ----------------------------------------------------------

TEST(ProjectTest, ScopeAnswersTheReservedNamesAndSymbols)
{
    TQsProject project;
    project.GetPrjSurvey()->SetDesignElevation(1.25);
    project.GetPrjSurvey()->SetNaturalElevation(-0.45);
    TStubSections *sections = InstallSections(project);
    TStubRow *wall = sections->AddRow(QStringLiteral("qt"), 7);
    // This symbol is spelled like the word that names the project in dotted expressions. As a
    // plain variable it must still give the row's 9.
    sections->AddRow(QStringLiteral("项目"), 9);

    struct TRow
    {
        const char *Name;
        bool Found;
        double Value;
    };
    // Before the rows are calculated their symbols have no value.
    const TRow before[] = {
        {"SWSJDPBG", true, 1.25}, {"swsjdpbg", true, 1.25}, {"ZrDpBg", true, -0.45},
        {"QT", false, 0}, {"项目", false, 0}, {"swsjdpbg2", false, 0}, {"ＳＷＳＪＤＰＢＧ", false, 0},
    };
    for (const TRow &row : before) {
        double value = 0;
        EXPECT_EQ(project.GetValue(QString::fromUtf8(row.Name), value), row.Found) << row.Name;
        if (row.Found) {
            EXPECT_EQ(value, row.Value) << row.Name;
        }
    }

    EXPECT_EQ(project.Calculate(), 0);
    ASSERT_TRUE(wall->GetCalculated());
    const TRow after[] = {{"QT", true, 7}, {"Qt", true, 7}, {"项目", true, 9}, {"nobody", false, 0}};
    for (const TRow &row : after) {
        // Starts at -1, a number no row here gives, so a look-up that reports success without
        // setting the value is noticed.
        double value = -1;
        EXPECT_EQ(project.GetValue(QString::fromUtf8(row.Name), value), row.Found) << row.Name;
        if (row.Found) {
            EXPECT_EQ(value, row.Value) << row.Name;
        }
    }

    // The dotted forms xm.name and 项目.name reach the project itself.
    EXPECT_EQ(project.GetSubScript(QStringLiteral("XM")), static_cast<IScript *>(&project));
    EXPECT_EQ(project.GetSubScript(QStringLiteral("xm")), static_cast<IScript *>(&project));
    // A row also carries this symbol, yet the dotted form still leads to the project.
    EXPECT_EQ(project.GetSubScript(QStringLiteral("项目")), static_cast<IScript *>(&project));
    EXPECT_EQ(project.GetSubScript(QStringLiteral("xm2")), nullptr);
    // A row's symbol gives a value but opens no scope of its own.
    EXPECT_EQ(project.GetSubScript(QStringLiteral("QT")), nullptr);
}

// ---- The calculation driver -----------------------------------------------------------------

TEST(ProjectTest, WithoutSubSectionsNothingCountsAsCalculated)
{
    TQsProject project;
    EXPECT_EQ(project.Calculate(), 1);
    EXPECT_FALSE(project.GetCalculated());

    InstallSections(project);
    EXPECT_EQ(project.Calculate(), 1);
    EXPECT_FALSE(project.GetCalculated());
}

TEST(ProjectTest, RowWaitsInThePoolForTheRowDefiningItsSymbol)
{
    TQsProject project;
    TStubSections *sections = InstallSections(project);
    // C uses D, which comes later in the tree.
    TStubRow *c = sections->AddRow(QStringLiteral("C"), 1, {QStringLiteral("d")});
    TStubRow *d = sections->AddRow(QStringLiteral("D"), 4);
    // C asks for "d" before D has run and goes into the pool, D becomes 4, and the second attempt
    // gives C 1 + 4 = 5. That makes two evaluations of C, and the lower-case "d" finds the symbol
    // D.
    EXPECT_EQ(project.Calculate(), 0);
    EXPECT_TRUE(project.GetCalculated());
    EXPECT_TRUE(d->GetCalculated());
    EXPECT_TRUE(c->GetCalculated());
    EXPECT_EQ(c->GetQuantity(), 5.0);
    EXPECT_EQ(c->CalculateCalls, 2);
    EXPECT_EQ(project.GetCalcPool()->Count(), 0);

    // Calculated: nothing is evaluated until a change notice.
    EXPECT_EQ(project.Calculate(), -1);
    EXPECT_EQ(c->CalculateCalls, 2);
    // An upward notice only clears the project's own flag; the rows keep their values and are not
    // told.
    project.NotifyChange(nullptr, ndUp);
    EXPECT_FALSE(project.GetCalculated());
    EXPECT_EQ(sections->DownNotices, 0);
    // Sets the flag again, so that the downward notice is tested from a calculated project.
    project.SetCalculated(true);
    project.NotifyChange(nullptr, ndDown);
    EXPECT_EQ(sections->DownNotices, 1);
    d->Base = 6;
    // The downward notice cleared both rows, so C waits and is tried again once more: its count
    // goes from 2 to 4 and its quantity becomes 1 + 6 = 7.
    EXPECT_EQ(project.Calculate(), 0);
    EXPECT_EQ(c->GetQuantity(), 7.0);
    EXPECT_EQ(c->CalculateCalls, 4);
}

TEST(ProjectTest, SymbolChangeReachesTheRowsThatUseIt)
{
    TQsProject project;
    TStubSections *sections = InstallSections(project);
    TStubRow *d = sections->AddRow(QStringLiteral("D"), 4);
    TStubRow *user = sections->AddRow(QString(), 1, {QStringLiteral("D")});
    TStubRow *other = sections->AddRow(QString(), 2);
    ASSERT_EQ(project.Calculate(), 0);

    d->Base = 10;
    // The defining row is cleared by hand, since the notice below goes to the readers of the
    // symbol and not to the row that defines it.
    d->Invalidate();
    project.InvalidateCalculation(QStringLiteral("d"));
    EXPECT_FALSE(project.GetCalculated());
    // Only the row that read the symbol hears of it (symbols match without regard to case).
    EXPECT_TRUE(sections->SymbolNotices.empty());
    EXPECT_EQ(user->SymbolNotices, QStringList{QStringLiteral("d")});
    EXPECT_TRUE(other->SymbolNotices.isEmpty());
    EXPECT_FALSE(user->GetCalculated());
    EXPECT_TRUE(other->GetCalculated());
    EXPECT_EQ(project.Calculate(), 0);
    EXPECT_EQ(user->GetQuantity(), 11.0);
    // The row without uses kept its value through the second calculation and was not evaluated
    // again.
    EXPECT_EQ(other->CalculateCalls, 1);
}

TEST(ProjectTest, RowsThatCannotBeResolvedStayUncalculated)
{
    struct TCase
    {
        const char *Name;
        QStringList AUses;
        QStringList BUses;
    };
    const TCase cases[] = {
        {"circle", {QStringLiteral("B")}, {QStringLiteral("A")}},
        {"undefined symbol", {QStringLiteral("NOBODY")}, {}},
    };
    for (const TCase &c : cases) {
        TQsProject project;
        TStubSections *sections = InstallSections(project);
        TStubRow *a = sections->AddRow(QStringLiteral("A"), 1, c.AUses);
        TStubRow *b = sections->AddRow(QStringLiteral("B"), 2, c.BUses);
        // The answer is that of the last row, B. In the circle B waits too, which gives 1; with
        // the undefined symbol B has no uses and finishes, which gives 0 although A has no value.
        // A result of 0 therefore does not mean that every row was calculated.
        const int expected = c.BUses.isEmpty() ? 0 : 1;
        EXPECT_EQ(project.Calculate(), expected) << c.Name;
        EXPECT_FALSE(a->GetCalculated()) << c.Name;
        EXPECT_EQ(b->GetCalculated(), c.BUses.isEmpty()) << c.Name;
        // The pool is dropped, not left holding the rows.
        EXPECT_EQ(project.GetCalcPool()->Count(), 0) << c.Name;
    }
}

TEST(ProjectTest, PoolTakesAnItemOnce)
{
    TQsProject project;
    TStubSections *sections = InstallSections(project);
    TStubRow *row = sections->AddRow(QString(), 0);
    EXPECT_EQ(project.AddToCalcPool(row), 0);
    // -1 reports that the item is already waiting, and the count stays at 1, so a row cannot be
    // queued twice.
    EXPECT_EQ(project.AddToCalcPool(row), -1);
    EXPECT_EQ(project.GetCalcPool()->Count(), 1);
    // Every calculation starts with an empty pool.
    project.GetCalcPool()->Clear();
    EXPECT_EQ(project.AddToCalcPool(row), 0);
}

// ---- Look-ups, copy and comparison -----------------------------------------------------------

TEST(ProjectTest, FindByIDPathSearchesSubSectionsThenWorkBooks)
{
    TQsProject project;
    TStubSections *sections = InstallSections(project);
    TStubRow *row = sections->AddRow(QStringLiteral("A"), 1);
    const QString rowPath = row->GetIDPath();
    EXPECT_EQ(rowPath, QStringLiteral("1.6.7"));

    EXPECT_EQ(project.FindByIDPath(QStringLiteral("1")), &project);
    EXPECT_EQ(project.FindByIDPath(rowPath), row);
    EXPECT_EQ(project.FindByIDPath(project.GetWorkBookList()->GetIDPath()), project.GetWorkBookList());
    auto *book = new TQsWorkBook();
    book->SetOwner(project.GetWorkBookList());
    project.GetWorkBookList()->Add(book);
    EXPECT_EQ(project.FindByIDPath(book->GetIDPath()), book);
    // The symbol table and the survey are not searched.
    EXPECT_EQ(project.FindByIDPath(project.GetSymbolTable()->Entry(0)->GetIDPath()), nullptr);
    EXPECT_EQ(project.FindByIDPath(project.GetPrjSurvey()->GetIDPath()), nullptr);
    // A path that ends in a dot or is empty finds nothing; it is not shortened to the project's
    // own "1".
    EXPECT_EQ(project.FindByIDPath(QStringLiteral("1.")), nullptr);
    EXPECT_EQ(project.FindByIDPath(QString()), nullptr);

    EXPECT_EQ(project.FindByID(QStringLiteral("1")), &project);
    // FindByID compares with the project's own ID only: the list with ID 6 is not found, nor is
    // the survey as child 2.
    EXPECT_EQ(project.FindByID(QStringLiteral("6")), nullptr);
    EXPECT_EQ(project.FindChildByID(QStringLiteral("2")), nullptr);

    // A symbol entry links its item through the project.
    EXPECT_EQ(project.GetSymbolTable()->Entry(0)->GetItemIdPath(), rowPath);
}

TEST(ProjectTest, AssignTakesWhatTheNewProjectDialogFilledIn)
{
    TQsProject source;
    source.SetName(QStringLiteral("办公楼"));
    source.SetPassword(QStringLiteral("pw"));
    source.SetPropValue(QStringLiteral("bBatchFloor"), true);
    source.SetPropValue(QStringLiteral("CostPattern"), QStringLiteral("定额"));
    source.SetPropValue(QStringLiteral("StoneType"), QStringLiteral("碎石"));
    source.SetPropValue(QStringLiteral("ShowZeroQtyStat"), false);
    source.GetPrjSurvey()->SetDesignElevation(2.0);
    // Moves the source's generator well past the five IDs a new project uses, to 15. A copy that
    // kept its own generator would give 6 next, so equal answers show that it was taken over.
    for (int i = 0; i < 10; ++i)
        source.NewID();
    // The returned 7 identifies the handler, so the copy is seen to hold this one and not just
    // any.
    source.OnRunScript = [](TObject *, const QString &) { return 7; };

    TQsProject copy;
    EXPECT_FALSE(copy.Equals(&source));
    copy.Assign(&source);
    EXPECT_TRUE(copy.Equals(&source));
    EXPECT_EQ(copy.GetName(), QStringLiteral("办公楼"));
    EXPECT_EQ(copy.GetPassword(), source.GetPassword());
    EXPECT_TRUE(copy.CheckPrjPassWord(QStringLiteral("pw")));
    EXPECT_EQ(copy.GetPrjSurvey()->GetDesignElevation(), 2.0);
    EXPECT_EQ(copy.NewID(), source.NewID());
    ASSERT_TRUE(copy.OnRunScript);
    EXPECT_EQ(copy.OnRunScript(&copy, QString()), 7);

    // What Equals leaves out, and what it does not.
    copy.SetPropValue(QStringLiteral("ShowZeroQtyStat"), true);
    copy.SetPassword(QString());
    copy.NewID();
    source.NewID();
    EXPECT_TRUE(copy.Equals(&source));
    // The calculated flag does take part in the comparison: setting it on one side is enough to
    // make them differ.
    copy.SetCalculated(true);
    EXPECT_FALSE(copy.Equals(&source));
    EXPECT_FALSE(copy.Equals(source.GetPrjSurvey()));
}

// ---- The concrete-convertible quotas ---------------------------------------------------------

TEST(ProjectTest, ConcreteQuotaListFromUtf8AndGbkFiles)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // One line ends in CRLF and the other in LF. Both must come out without line-end characters,
    // and the final line break must not add an empty entry.
    const QString text = QStringLiteral("A4-1=C20砼\r\nA4-2=C25砼\n");
    struct TCase
    {
        const char *Name;
        QByteArray Bytes;
    };
    // The same text in two encodings. The loader is given only the path, so it has to tell them
    // apart from the bytes.
    const TCase cases[] = {{"utf8", text.toUtf8()}, {"gbk", ToGbk(text)}};
    for (const TCase &c : cases) {
        const QString path = dir.filePath(QString::fromLatin1(c.Name) + QStringLiteral(".txt"));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(c.Bytes);
        // Closing writes out what QFile still buffers; the project opens the file by its path
        // right afterwards.
        file.close();

        TQsProject project;
        ASSERT_TRUE(project.LoadConcreteQuotaList(path)) << c.Name;
        EXPECT_EQ(project.GetConcreteQuotaList(), (QStringList{"A4-1=C20砼", "A4-2=C25砼"})) << c.Name;
        QString value;
        EXPECT_TRUE(project.FindConcreteQuota(QStringLiteral("A4-2"), value)) << c.Name;
        EXPECT_EQ(value, QStringLiteral("C25砼")) << c.Name;
        // The key must match in full and in case: neither "a4-2" nor the mere beginning "A4" finds
        // an entry.
        EXPECT_FALSE(project.FindConcreteQuota(QStringLiteral("a4-2"), value)) << c.Name;
        EXPECT_FALSE(project.FindConcreteQuota(QStringLiteral("A4"), value)) << c.Name;

        // A missing file leaves the list as it was.
        EXPECT_FALSE(project.LoadConcreteQuotaList(dir.filePath(QStringLiteral("missing.txt"))));
        EXPECT_EQ(project.GetConcreteQuotaList().size(), 2) << c.Name;
    }
}

} // namespace
