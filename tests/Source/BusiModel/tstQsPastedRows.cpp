// A paste, a cut or a deletion calculates again only what it can change; what it leaves must
// be exactly what a calculation of the whole project gives.

#include "tstQsItemTree.h"

#include "unQsClipBoard.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <ostream>
#include <vector>

using namespace QsItemTree;

namespace {

QString Text(const char *Utf8)
{
    return QString::fromUtf8(Utf8);
}

// One row or sub-spec as the calculation left it.
struct TRowState
{
    QString Where;
    double Quantity = 0;
    bool Calculated = false;
    TQsCalcError Error = ceCorrect;

    bool operator==(const TRowState &Other) const
    {
        return Where == Other.Where && Quantity == Other.Quantity && Calculated == Other.Calculated
               && Error == Other.Error;
    }
};

std::ostream &operator<<(std::ostream &Out, const TRowState &State)
{
    return Out << qPrintable(State.Where) << " = " << State.Quantity << (State.Calculated ? "" : " (not calculated)")
               << " error " << int(State.Error);
}

std::vector<TRowState> States(TQsProject &Project)
{
    std::vector<TRowState> states;
    auto add = [&states](TQsSubItem *Row, const QString &Where) {
        states.push_back({Where + u' ' + Row->GetItemName(), Row->GetQuantity(), Row->GetCalculated(), Row->CalcError()});
    };
    TQsSubSectionList *sections = Sections(Project);
    for (int s = 0; s < sections->Count(); ++s) {
        TQsSubSection *section = sections->Section(s);
        for (int r = 0; r < section->Count(); ++r) {
            TQsSubItem *row = section->Row(r);
            const QString where = QStringLiteral("%1.%2").arg(s).arg(r);
            add(row, where);
            for (int k = 0; k < row->Count(); ++k)
                add(row->SubSpec(k), where + u'.' + QString::number(k));
        }
    }
    return states;
}

// The project's state after the command's own calculation, against the state after a
// calculation of everything.
void ExpectAsFullCalculation(TQsProject &Project, const char *Case)
{
    Project.Calculate();
    const std::vector<TRowState> after = States(Project);
    Recalculate(Project);
    const std::vector<TRowState> full = States(Project);
    ASSERT_EQ(after.size(), full.size()) << Case;
    for (size_t i = 0; i < after.size(); ++i)
        EXPECT_EQ(after[i], full[i]) << Case;
}

// Two books calculated in full.
//
// A, 土方 (rows 0-9): L1 bill row with an empty expression (takes the number of Q1 below, symbol l),
// Q1 2*3 (a), Q2 a+1, Q3 w*2 (waits: nobody defines w), L2 10 (b), Q4 b+a (c),
// SUM summing 1 and a*2 (s), Q5 s*2, L3 3[同定额]+1 (takes the number of Q6), Q6 4.
// A, 砌体: R1 c*3, R2 d+1 (waits), R3 l*10.
// B, 基础: B1 5 (a), B2 x*2 (waits), B3 bill row with an empty expression, B4 7.
class PastedRows : public ::testing::Test
{
public:
    void SetUp() override
    {
        StartItemCalculation();
        Build();
    }

    // Both books made anew.
    void Build()
    {
        Clip.Clear();
        Clip.OnAfterPasteItemAssign = nullptr;
        FA = std::make_unique<TQsProject>();
        FB = std::make_unique<TQsProject>();
        TQsProject &A = *FA;
        TQsProject &B = *FB;
        TQsSubSection *earth = AddSection(A, Text("土方"));
        AddListing(earth, QStringLiteral("L1"), QString(), QStringLiteral("l"));
        AddQuota(earth, QStringLiteral("Q1"), QStringLiteral("2*3"), QStringLiteral("a"));
        AddQuota(earth, QStringLiteral("Q2"), QStringLiteral("a+1"));
        AddQuota(earth, QStringLiteral("Q3"), QStringLiteral("w*2"));
        AddListing(earth, QStringLiteral("L2"), QStringLiteral("10"), QStringLiteral("b"));
        AddQuota(earth, QStringLiteral("Q4"), QStringLiteral("b+a"), QStringLiteral("c"));
        TQsSubItem *sum = AddQuota(earth, QStringLiteral("SUM"), QString(), QStringLiteral("s"));
        AddSubSpec(sum, QStringLiteral("1"))->SetItemName(QStringLiteral("S1"));
        AddSubSpec(sum, QStringLiteral("a*2"))->SetItemName(QStringLiteral("S2"));
        AddQuota(earth, QStringLiteral("Q5"), QStringLiteral("s*2"));
        AddListing(earth, QStringLiteral("L3"), QStringLiteral("3") + SameQuotaMarker(A.GetRemarkBracketStyle()) + QStringLiteral("+1"));
        AddQuota(earth, QStringLiteral("Q6"), QStringLiteral("4"));
        TQsSubSection *brick = AddSection(A, Text("砌体"));
        AddQuota(brick, QStringLiteral("R1"), QStringLiteral("c*3"));
        AddQuota(brick, QStringLiteral("R2"), QStringLiteral("d+1"));
        AddQuota(brick, QStringLiteral("R3"), QStringLiteral("l*10"));

        TQsSubSection *base = AddSection(B, Text("基础"));
        AddQuota(base, QStringLiteral("B1"), QStringLiteral("5"), QStringLiteral("a"));
        AddQuota(base, QStringLiteral("B2"), QStringLiteral("x*2"));
        AddListing(base, QStringLiteral("B3"));
        AddQuota(base, QStringLiteral("B4"), QStringLiteral("7"));
        Recalculate(A);
        Recalculate(B);
    }

    static TQsSubSection *Section(TQsProject &Project, int Index) { return Sections(Project)->Section(Index); }
    TQsProject &A() { return *FA; }
    TQsProject &B() { return *FB; }
    TQsSubItem *Earth(int Row) { return Section(A(), 0)->Row(Row); }

    // Rows of A's first sub-section.
    QList<TObject *> EarthRows(const std::vector<int> &Rows)
    {
        QList<TObject *> picked;
        for (int row : Rows)
            picked << Earth(row);
        return picked;
    }

    // The rows the last paste made.
    static QList<TQsSubItem *> Pasted(const TQsClipBoard &Clip)
    {
        QList<TQsSubItem *> rows;
        for (int i = 0; i < Clip.PastedCount(); ++i)
            rows << dynamic_cast<TQsSubItem *>(Clip.PastedItem(i));
        return rows;
    }

    std::unique_ptr<TQsProject> FA;
    std::unique_ptr<TQsProject> FB;
    TQsClipBoard Clip;
};

TEST_F(PastedRows, APasteCalculatesAsTheWholeProject)
{
    using TPick = std::function<QList<TObject *>(PastedRows &)>;
    // Where the copies go: the owner and the item they follow (null: the end).
    using TPlace = std::function<std::pair<TObject *, TObject *>(PastedRows &)>;
    const auto rows = [](std::initializer_list<int> Rows) -> TPick {
        return [Rows = std::vector<int>(Rows)](PastedRows &T) { return T.EarthRows(Rows); };
    };
    const auto specs = [](int Row) -> TPick {
        return [Row](PastedRows &T) {
            QList<TObject *> picked;
            for (int k = 0; k < T.Earth(Row)->Count(); ++k)
                picked << T.Earth(Row)->SubSpec(k);
            return picked;
        };
    };
    const auto in = [](bool OtherProject, int Section, int After) -> TPlace {
        return [OtherProject, Section, After](PastedRows &T) {
            TQsSubSection *section = PastedRows::Section(OtherProject ? T.B() : T.A(), Section);
            return std::pair<TObject *, TObject *>{section, After < 0 ? nullptr : section->Row(After)};
        };
    };
    const auto inA = [in](int Section, int After) { return in(false, Section, After); };
    const auto inB = [in](int After) { return in(true, 0, After); };
    const auto into = [](bool OtherProject, int Row, int After) -> TPlace {
        return [OtherProject, Row, After](PastedRows &T) {
            TQsSubItem *item = PastedRows::Section(OtherProject ? T.B() : T.A(), 0)->Row(Row);
            return std::pair<TObject *, TObject *>{item, After < 0 ? nullptr : item->SubSpec(After)};
        };
    };
    struct Case
    {
        const char *Name;
        TPick Pick;
        TPlace Place;
        // A symbol the paste gives each pasted row (the copies carry none of their own).
        const char *Symbol;
    };
    const Case cases[] = {
        {"an item using symbols, in the middle", rows({2, 5}), inA(0, 3), ""},
        {"a quota row under the empty bill row at the top", rows({9}), inA(0, 0), ""},
        {"a bill row between the empty bill row and its quota row", rows({8}), inA(0, 0), ""},
        {"an empty bill row above a quota row", rows({0}), inA(0, 4), ""},
        {"an empty bill row at the end", rows({0}), inA(0, -1), ""},
        {"an empty bill row below the last row of another sub-section", rows({0, 1}), inA(1, -1), ""},
        {"an item that sums its sub-specs, at the end", rows({6}), inA(0, -1), ""},
        {"an item given a symbol others wait on", rows({9}), inA(0, 5), "w"},
        {"an item given a symbol defined already", rows({9}), inA(0, 5), "a"},
        {"an item given a symbol of another sub-section's waiting row", rows({9}), inA(1, 0), "d"},
        {"items into another project", rows({2, 5, 6}), inB(0), ""},
        {"an item into another project, given the symbol waited on there", rows({9}), inB(-1), "x"},
        {"a quota row under another project's empty bill row", rows({1}), inB(2), ""},
        {"sub-specs into the item that sums them", specs(6), into(false, 6, 0), ""},
        {"sub-specs into an item of its own expression", specs(6), into(false, 5, -1), ""},
        {"sub-specs into a bill row that took its number from below", specs(6), into(false, 0, -1), ""},
        {"sub-specs given a symbol others wait on", specs(6), into(false, 2, -1), "w"},
        {"sub-specs into another project", specs(6), into(true, 0, -1), ""},
    };
    for (const Case &c : cases) {
        Build();
        if (*c.Symbol)
            Clip.OnAfterPasteItemAssign = [symbol = QString::fromLatin1(c.Symbol)](TQsClipBoard *, TObject *, TObject *,
                                                                                  TObject *Pasted) {
                dynamic_cast<TQsSubItem *>(Pasted)->SetSymbol(symbol);
            };
        ASSERT_EQ(Clip.Copy(c.Pick(*this)), 0) << c.Name;
        const auto [owner, after] = c.Place(*this);
        ASSERT_EQ(Clip.Paste(owner, false, after), 0) << c.Name;
        ASSERT_GT(Clip.PastedCount(), 0) << c.Name;
        NotifyPastedRows(Pasted(Clip));
        auto *target = dynamic_cast<TQsSubItem *>(Clip.PastedItem(0))->GetProject();
        ExpectAsFullCalculation(*target, c.Name);
        if (target != &A())
            ExpectAsFullCalculation(A(), c.Name);
    }
}

// The copies keep the values of their source until they are calculated in their place.
TEST_F(PastedRows, APastedRowIsCalculatedInItsNewPlace)
{
    ASSERT_EQ(Clip.Copy({Earth(2)}), 0);   // a+1 = 7 in A
    ASSERT_EQ(Clip.Paste(Section(B(), 0), false, nullptr), 0);
    NotifyPastedRows(Pasted(Clip));
    B().Calculate();
    TQsSubItem *pasted = Pasted(Clip).first();
    EXPECT_TRUE(pasted->GetCalculated());
    EXPECT_DOUBLE_EQ(pasted->GetQuantity(), 6) << "B's a is 5";
    EXPECT_DOUBLE_EQ(Section(B(), 0)->Row(0)->GetQuantity(), 5);

    // Sub-specs pasted into the item that sums them: the item and the users of its
    // symbol follow, in another sub-section as well.
    TQsSubItem *sum = Earth(6);
    ASSERT_DOUBLE_EQ(sum->GetQuantity(), 13);
    ASSERT_EQ(Clip.Copy({sum->SubSpec(1)}), 0);
    ASSERT_EQ(Clip.Paste(sum, false, nullptr), 0);
    NotifyPastedRows(Pasted(Clip));
    A().Calculate();
    EXPECT_DOUBLE_EQ(sum->GetQuantity(), 25);
    EXPECT_DOUBLE_EQ(Earth(7)->GetQuantity(), 50);
}

TEST_F(PastedRows, ACutOrADeletionCalculatesAsTheWholeProject)
{
    struct Case
    {
        const char *Name;
        std::function<void(PastedRows &)> Run;
    };
    // As the commands do: a cut or deleted sub-spec's item is told it changed.
    const auto cutSpec = [](int Row, int Spec) {
        return [Row, Spec](PastedRows &T) {
            TQsSubItem *owner = T.Earth(Row);
            ASSERT_EQ(T.Clip.Cut({owner->SubSpec(Spec)}), 0);
            owner->NotifyChange(owner, ndDown);
        };
    };
    const auto cut = [](std::initializer_list<int> Rows) {
        return [Rows = std::vector<int>(Rows)](PastedRows &T) { ASSERT_EQ(T.Clip.Cut(T.EarthRows(Rows)), 0); };
    };
    const auto remove = [](int Section, int Row) {
        return [Section, Row](PastedRows &T) {
            TQsSubSection *section = PastedRows::Section(T.A(), Section);
            section->Remove(section->Row(Row));
        };
    };
    const Case cases[] = {
        {"cut a row whose symbol others use", cut({1})},
        {"cut the quota row under a same-quota bill row", cut({9})},
        {"cut rows across a bill row", cut({3, 4, 5})},
        {"cut a sub-spec of a summed item", cutSpec(6, 1)},
        {"delete the row another sub-section reads", remove(0, 5)},
        {"delete the bill row whose symbol another sub-section reads", remove(0, 0)},
        {"delete the last row of a sub-section", remove(1, 2)},
    };
    for (const Case &c : cases) {
        Build();
        c.Run(*this);
        ExpectAsFullCalculation(A(), c.Name);
    }
}

// A cut and a paste is a move: the rows keep the symbols they and their sub-specs define,
// and every row that reads one keeps its quantity. A copy defines nothing, and neither
// does a second paste of the same cut (one symbol is not defined twice).
TEST_F(PastedRows, ACutAndPasteMovesTheSymbolsACopyDoesNot)
{
    struct TState
    {
        double Quantity;
        TQsCalcError Error;
        bool Calculated;
        bool operator==(const TState &) const = default;
    };
    using TStates = std::map<const TQsSubItem *, TState>;
    const auto states = [](TQsProject &Project) {
        TStates all;
        const auto add = [&all](TQsSubItem *Row) {
            all[Row] = {Row->GetQuantity(), Row->CalcError(), Row->GetCalculated()};
        };
        for (int s = 0; s < Sections(Project)->Count(); ++s)
            for (int r = 0; r < Section(Project, s)->Count(); ++r) {
                TQsSubItem *row = Section(Project, s)->Row(r);
                add(row);
                for (int k = 0; k < row->Count(); ++k)
                    add(row->SubSpec(k));
            }
        return all;
    };
    const auto symbols = [](const QList<TQsSubItem *> &Rows) {
        QStringList found;
        for (const TQsSubItem *row : Rows) {
            found << row->GetSymbol();
            for (int k = 0; k < row->Count(); ++k)
                found << row->SubSpec(k)->GetSymbol();
        }
        return found;
    };
    struct Case
    {
        const char *Name;
        std::vector<int> Rows;
        bool Cut;
        bool PasteTwice;
        QStringList Symbols; // of the rows of the (last) paste and their sub-specs, in order
    };
    const Case cases[] = {
        {"a row read in both sub-sections, cut", {1}, true, false, {"a"}},
        {"a row and an item whose sub-spec defines a symbol, cut", {5, 6}, true, false, {"c", "s", "t", ""}},
        {"a row read in both sub-sections, copied", {1}, false, false, {""}},
        {"a cut pasted a second time", {1}, true, true, {""}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        Build();
        // One more symbol, on a sub-spec, read in the other sub-section; the empty bill
        // row on top, which would take its number from whatever row comes below it,
        // gets one of its own.
        Earth(6)->SubSpec(0)->SetSymbol(QStringLiteral("t"));
        Earth(0)->SetCalcExpression(QStringLiteral("1"));
        AddQuota(Section(A(), 1), QStringLiteral("R4"), QStringLiteral("t*2"));
        Recalculate(A());
        ASSERT_DOUBLE_EQ(Section(A(), 1)->Row(0)->GetQuantity(), 48) << "R1 reads c = b + a = 16";
        ASSERT_DOUBLE_EQ(Section(A(), 1)->Row(3)->GetQuantity(), 2) << "R4 reads t = 1";
        const TStates before = states(A());
        std::vector<TState> moved;
        for (int row : c.Rows)
            moved.push_back(before.at(Earth(row)));

        ASSERT_EQ(c.Cut ? Clip.Cut(EarthRows(c.Rows)) : Clip.Copy(EarthRows(c.Rows)), 0);
        A().Calculate();
        TQsSubSection *brick = Section(A(), 1);
        ASSERT_EQ(Clip.Paste(brick, false, brick->Row(0)), 0);
        if (c.PasteTwice) {
            NotifyPastedRows(Pasted(Clip));
            A().Calculate();
            EXPECT_EQ(symbols(Pasted(Clip)), QStringList{QStringLiteral("a")});
            ASSERT_EQ(Clip.Paste(Section(A(), 0), false, nullptr), 0);
        }
        NotifyPastedRows(Pasted(Clip));
        A().Calculate();
        EXPECT_EQ(symbols(Pasted(Clip)), c.Symbols);

        // Every row that stayed where it was is as it was; the pasted rows have the
        // quantities of the rows they came from.
        const TStates after = states(A());
        for (const auto &[row, state] : after)
            if (before.count(row))
                EXPECT_EQ(state, before.at(row)) << qPrintable(row->GetItemName());
        const QList<TQsSubItem *> pasted = Pasted(Clip);
        ASSERT_EQ(size_t(pasted.size()), moved.size());
        for (size_t i = 0; i < moved.size(); ++i)
            EXPECT_EQ(after.at(pasted[qsizetype(i)]), moved[i]) << qPrintable(pasted[qsizetype(i)]->GetItemName());
        ExpectAsFullCalculation(A(), c.Name);
    }
}

} // namespace

namespace {

// A moved row takes its symbol to its new place only where the name is still free: another
// project that defines it already (both books name their areas alike), or a row that was
// given the name while the cut waited on the clipboard, keeps it, and the pasted row then
// defines nothing, as a copy. One name never stands for two rows.
TEST_F(PastedRows, AMovedSymbolWhoseNameIsTakenWhereItGoesStaysWithTheRowThatHasIt)
{
    struct Case
    {
        const char *Name;
        bool IntoOtherProject;
    };
    for (const Case c : {Case{"into the other project, which defines the name", true},
                         Case{"the name given to another row after the cut", false}}) {
        SCOPED_TRACE(c.Name);
        Build();
        TQsSubSection *base = Section(B(), 0);
        TQsSubItem *reader = AddQuota(base, QStringLiteral("B5"), QStringLiteral("a*2"));
        Recalculate(B());
        ASSERT_DOUBLE_EQ(reader->GetQuantity(), 10);

        ASSERT_EQ(Clip.Cut(EarthRows({1})), 0);
        A().Calculate();
        TQsProject &target = c.IntoOtherProject ? B() : A();
        TQsSubItem *holder = c.IntoOtherProject ? base->Row(0) : Section(A(), 0)->Row(Section(A(), 0)->Count() - 1);
        if (!c.IntoOtherProject) {
            holder->SetSymbol(QStringLiteral("a")); // Q6, 4
            A().Calculate();
        }
        TQsSubSection *into = c.IntoOtherProject ? base : Section(A(), 1);
        ASSERT_EQ(Clip.Paste(into, false, nullptr), 0);
        NotifyPastedRows(Pasted(Clip));
        target.Calculate();

        const QList<TQsSubItem *> pasted = Pasted(Clip);
        ASSERT_EQ(pasted.size(), 1);
        EXPECT_EQ(pasted[0]->GetSymbol(), QString()) << "the name is taken where the row went";
        EXPECT_EQ(Clip.SymbolsNotMoved(), QStringList{QStringLiteral("a")});
        EXPECT_DOUBLE_EQ(pasted[0]->GetQuantity(), 6);
        EXPECT_EQ(holder->GetSymbol(), QStringLiteral("a"));
        ASSERT_NE(target.GetSymbolTable()->FindBySymbol(QStringLiteral("a")), nullptr);
        EXPECT_EQ(target.GetSymbolTable()->FindBySymbol(QStringLiteral("a"))->LinkedItem(), holder);
        if (c.IntoOtherProject)
            EXPECT_DOUBLE_EQ(reader->GetQuantity(), 10) << "B5 reads B's own a";
        else
            EXPECT_DOUBLE_EQ(Section(A(), 0)->Row(1)->GetQuantity(), 5) << "Q2 reads a = 4 of Q6";
        ExpectAsFullCalculation(A(), c.Name);
        ExpectAsFullCalculation(B(), c.Name);
    }
}

} // namespace
