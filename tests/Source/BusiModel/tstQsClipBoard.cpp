/*
 * Tests the clipboard that copies, cuts and pastes rows within and between projects. A copy keeps
 * clones without an owner, together with the class name of the objects, that of their owner and
 * the project they came from; a cut also removes the originals, and a paste puts new clones into a
 * target of the recorded owner class. The first fixture works with small classes declared here and
 * a factory of its own, the second with the program's sections, items and sub-specs after
 * InitBusiUnits. Closing a project must leave null behind in the clipboard, and the clones must
 * survive it.
 */
#include "unBusiEnvInitial.h"
#include "unQsBaseItemFactory.h"
#include "unQsBaseItemList.h"
#include "unQsClipBoard.h"
#include "unQsError.h"
#include "unQsProject.h"
#include "unQsSubItem.h"
#include "unQsSubSection.h"
#include "unQsSubSectionList.h"
#include "unQsSubSpec.h"

#include <QSet>

#include <gtest/gtest.h>

#include <memory>
#include <set>

namespace {

// A row with one text of its own, which its Assign copies.
class TClipRow : public TQsBaseItem
{
    // Gadget classes in a .cpp file need the moc include at the end of this file; without it their
    // meta-objects are missing when linking.
    Q_GADGET
    QS_GADGET_META
    Q_PROPERTY(QString Note MEMBER Note)

public:
    // The inherited fields are assigned first, then the row's own. The tests read Note from clones
    // to see that fields of a derived class travel too.
    void Assign(const TObject *Source) override
    {
        TQsBaseItem::Assign(Source);
        // A null source or one of another class fails the cast, and Note then stays as it was.
        if (const auto *row = dynamic_cast<const TClipRow *>(Source))
            Note = row->Note;
    }

    QString Note;
};

// Another class of row, and one the factory of the tests does not know.
class TClipMark : public TClipRow
{
    // The class needs a Q_GADGET of its own: without it, it would share the meta-object of
    // TClipRow and with it the class name, and the tests could not tell the two apart.
    Q_GADGET
    QS_GADGET_META
};

// Must stay out of the RegisterClass calls in the fixture. Once registered, it could be cloned,
// and the test of the refused cut would lose its case.
class TClipStray : public TClipRow
{
    Q_GADGET
    QS_GADGET_META
};

// The owner class of rows, and the class of what holds sheets.
class TClipSheet : public TQsBaseItemList
{
    Q_GADGET
    QS_GADGET_META

public:
    TClipSheet() : TQsBaseItemList(true) {}
};

class TClipBook : public TQsBaseItemList
{
    Q_GADGET
    QS_GADGET_META

public:
    TClipBook() : TQsBaseItemList(true) {}
};

// A child attached to Owner as the lists ask: the owner first, then the list.
template <class T>
T *Attach(TQsBaseItemList *Owner, const QString &Code, const QString &Note = QString())
{
    auto *child = new T();
    child->SetOwner(Owner);
    child->SetCode(Code);
    // Sheets have no Note, so this branch has to vanish at compile time; with a plain if,
    // Attach<TClipSheet> would not compile.
    if constexpr (std::is_base_of_v<TClipRow, T>)
        child->Note = Note;
    Owner->Add(child);
    // The pointer is only borrowed. Once a cut has removed the child, it points to a freed object.
    return child;
}

// A project whose tree is a book of sheets of rows.
struct TClipProject
{
    TClipProject()
    {
        auto book = std::make_unique<TClipBook>();
        // The raw pointer is taken before the move, since book is empty afterwards. It is valid as
        // long as Project lives.
        Book = book.get();
        Project->SetSubSectionList(std::move(book));
    }

    TClipSheet *AddSheet(const QString &Code) { return Attach<TClipSheet>(Book, Code); }

    // Initialized here so that Project exists before the constructor body hands it the book.
    std::unique_ptr<TQsProject> Project = std::make_unique<TQsProject>();
    TClipBook *Book = nullptr;
};

QStringList Codes(const IList *List)
{
    QStringList codes;
    // The cast is not tested, so Codes may be used only on lists whose children are TQsBaseItem
    // objects.
    for (int i = 0; i < List->Count(); ++i)
        codes << dynamic_cast<TQsBaseItem *>(List->GetItem(i))->GetCode();
    return codes;
}

// Null and objects without a note give "-", so a wrong object shows up as a readable mismatch and
// not as a crash.
QString NoteOf(const TObject *Row)
{
    const auto *row = dynamic_cast<const TClipRow *>(Row);
    return row ? row->Note : QStringLiteral("-");
}

class ClipBoard : public ::testing::Test
{
protected:
    ClipBoard()
    {
        Factory.RegisterClass(TQsItemClass::Of<TClipRow>());
        Factory.RegisterClass(TQsItemClass::Of<TClipMark>());
        Factory.RegisterClass(TQsItemClass::Of<TClipSheet>());
        Source = Prj.AddSheet(QStringLiteral("S"));
        // These rows carry notes while x and y in the target have none, so pasted content can be
        // told from what was there before.
        for (const char *code : {"a", "b", "c"})
            Rows.push_back(Attach<TClipRow>(Source, QString::fromLatin1(code), QStringLiteral("note ") + code));
        Target = Prj.AddSheet(QStringLiteral("T"));
        for (const char *code : {"x", "y"})
            Attach<TClipRow>(Target, QString::fromLatin1(code));
    }

    TQsBaseItemFactory Factory;
    // Declared after Factory, whose address it takes, so it is destroyed before the factory. Prj
    // comes later still and goes first, which means the clipboard outlives the project in each of
    // these tests.
    TQsClipBoard Clip{0, &Factory};
    TClipProject Prj;
    TClipSheet *Source = nullptr;
    TClipSheet *Target = nullptr;
    // Borrowed pointers to a, b and c at the indices 0 to 2. After a cut the entries for the
    // removed rows must not be used.
    QList<TObject *> Rows;
};

} // namespace

// ---- Copy --------------------------------------------------------------------------------

TEST_F(ClipBoard, CopyTakesClonesOfTheSelection)
{
    QList<std::pair<TObject *, TObject *>> copied;
    // Collects the pairs of source and clone, to be compared with the clipboard's own list after
    // the copy.
    Clip.OnAfterCopyItemAssign = [&](TQsClipBoard *Sender, TObject *Src, TObject *Dest) {
        EXPECT_EQ(Sender, &Clip);
        copied.append(std::make_pair(Src, Dest));
    };
    ASSERT_EQ(Clip.Copy({Rows[0], Rows[2]}), 0);
    EXPECT_EQ(Clip.ClipClassName(), QStringLiteral("TClipRow"));
    EXPECT_EQ(Clip.ClipOwnerClassName(), QStringLiteral("TClipSheet"));
    EXPECT_EQ(Clip.CopySrcRoot(), Prj.Project.get());
    EXPECT_FALSE(Clip.IsCutItem());
    ASSERT_EQ(Clip.CopyCount(), 2);
    for (int i = 0; i < 2; ++i) {
        // The selection was rows 0 and 2, so clone i belongs to Rows[i * 2]: clone 1 is the copy
        // of c.
        const TQsBaseItem *clone = Clip.CopyItem(i);
        ASSERT_NE(clone, nullptr);
        EXPECT_NE(clone, Rows[i * 2]);
        EXPECT_EQ(clone->GetOwner(), nullptr) << "clones belong to no project";
        // IDs are given inside a project; a clone outside every project has 0.
        EXPECT_EQ(clone->GetIDValue(), 0u);
        EXPECT_EQ(NoteOf(clone), NoteOf(Rows[i * 2]));
        ASSERT_EQ(copied.size(), 2);
        EXPECT_EQ(copied[i].first, Rows[i * 2]);
        EXPECT_EQ(copied[i].second, clone);
    }
    EXPECT_EQ(Codes(Source), (QStringList{"a", "b", "c"})) << "a copy leaves the selection alone";

    // A later copy replaces the content.
    ASSERT_EQ(Clip.Copy({Rows[1]}), 0);
    // One and not three: the clones of a and c are gone.
    ASSERT_EQ(Clip.CopyCount(), 1);
    EXPECT_EQ(Clip.CopyItem(0)->GetCode(), QStringLiteral("b"));
    EXPECT_EQ(Clip.CopyItem(1), nullptr);
}

// Each of these selections fails on its first object, before anything is cloned, and gives -1. The
// mixed selection in the next test raises an error instead.
TEST_F(ClipBoard, CopyAndCutRefuseWhatCannotBeCopied)
{
    TClipRow loose;
    TClipSheet strayOwner; // an owner outside every project
    auto *orphan = Attach<TClipRow>(&strayOwner, QStringLiteral("o"));
    TObject plain;
    const struct
    {
        const char *name;
        QList<TObject *> items;
    } cases[] = {
        {"empty selection", {}},
        {"null first object", {nullptr}},
        {"no business item", {&plain}},
        {"item without owner", {&loose}},
        {"item outside a project", {orphan}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // A good copy comes first in each round, so the empty clipboard below shows that the
        // refused copy dropped the old content, not that there was none.
        ASSERT_EQ(Clip.Copy({Rows[0]}), 0);
        EXPECT_EQ(Clip.Copy(c.items), -1);
        EXPECT_TRUE(Clip.IsEmpty()) << "a refused copy leaves the clipboard empty";
        EXPECT_TRUE(Clip.ClipClassName().isEmpty());
        EXPECT_EQ(Clip.CopySrcRoot(), nullptr);
        EXPECT_EQ(Clip.Cut(c.items), -1);
        EXPECT_FALSE(Clip.IsCutItem());
    }
    EXPECT_EQ(Codes(Source), (QStringList{"a", "b", "c"}));
    EXPECT_EQ(strayOwner.Count(), 1);
}

TEST_F(ClipBoard, ObjectsOfAnotherClassStopTheCopy)
{
    auto *mark = Attach<TClipMark>(Source, QStringLiteral("m"));
    try {
        // The mark stands third: a and b are already cloned when the copy stops, and c behind it
        // is never reached.
        Clip.Copy({Rows[0], Rows[1], mark, Rows[2]});
        FAIL() << "no failure";
    } catch (const EQsError &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("不能复制多个不同类别的对象。"));
    }
    // The clones up to the stranger stay.
    ASSERT_EQ(Clip.CopyCount(), 2);
    EXPECT_EQ(Clip.CopyItem(1)->GetCode(), QStringLiteral("b"));
    // A derived class is another class too.
    EXPECT_THROW(Clip.Copy({mark, Rows[0]}), EQsError);
}

// ---- Paste -------------------------------------------------------------------------------

TEST_F(ClipBoard, PasteInsertsNewClonesBehindTheGivenItem)
{
    QList<TObject *> events;
    Clip.OnAfterPasteItemAssign = [&](TQsClipBoard *Sender, TObject *Src, TObject *Owner, TObject *Pasted) {
        EXPECT_EQ(Sender, &Clip);
        EXPECT_EQ(Owner, Target);
        // The count of earlier events is the index of the expected clone, so this also checks that
        // events come in clipboard order. It has to be read before the append below.
        EXPECT_EQ(Src, Clip.CopyItem(int(events.size())));
        EXPECT_EQ(dynamic_cast<TQsBaseItem *>(Pasted)->GetOwner(), Target) << "inserted before the event";
        EXPECT_GE(Target->IndexOf(Pasted), 0);
        events.append(Pasted);
    };
    ASSERT_EQ(Clip.Copy({Rows[0], Rows[1]}), 0);
    TObject *x = Target->GetItem(0);
    // x has index 0, so the first clone goes to index 1 and the second to 2, ahead of y.
    ASSERT_EQ(Clip.Paste(Target, false, x), 0);
    EXPECT_EQ(Codes(Target), (QStringList{"x", "a", "b", "y"}));
    EXPECT_EQ(Clip.InsertIndex(), 1);
    EXPECT_FALSE(Clip.SelectionPaste());
    EXPECT_EQ(Clip.PasteDestRoot(), Prj.Project.get());
    ASSERT_EQ(Clip.PastedCount(), 2);
    // Pasted items are the objects now in the target, in clipboard order, not the clones kept on
    // the clipboard.
    EXPECT_EQ(Clip.PastedItem(0), Target->GetItem(1));
    EXPECT_EQ(Clip.PastedItem(1), Target->GetItem(2));
    EXPECT_EQ(events, (QList<TObject *>{Target->GetItem(1), Target->GetItem(2)}));
    EXPECT_EQ(NoteOf(Target->GetItem(1)), QStringLiteral("note a"));
    // The copies themselves are never inserted anywhere.
    EXPECT_EQ(Target->IndexOf(Clip.CopyItem(0)), -1);
    EXPECT_EQ(Clip.CopyItem(0)->GetOwner(), nullptr);
}

// An item to paste behind counts only if it is in the target list. With null, or a row from
// elsewhere, the paste still succeeds and appends.
TEST_F(ClipBoard, PastingAfterTheLastItemOrNoneAppends)
{
    ASSERT_EQ(Clip.Copy({Rows[2]}), 0);
    TClipRow outsider;
    const struct
    {
        const char *name;
        TObject *after;
        // Only the sign is used: 0 or more selects the case of the last item, whose real index is
        // worked out in the loop.
        int insertIndex;
    } cases[] = {
        {"after the last item", nullptr, 3}, // filled below
        {"after nothing", nullptr, -1},
        {"after an item of another list", Rows[0], -1},
        {"after a free item", &outsider, -1},
    };
    // Grows along with the target, since each round leaves its pasted c there for the next one.
    QStringList expected = Codes(Target);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The last item is looked up when the round starts, because the rows change from paste to
        // paste. In the first round it is y at index 1.
        TObject *after = c.insertIndex >= 0 ? Target->GetItem(Target->Count() - 1) : c.after;
        const int count = Target->Count();
        ASSERT_EQ(Clip.Paste(Target, true, after), 0);
        expected << QStringLiteral("c");
        EXPECT_EQ(Codes(Target), expected);
        // Behind the last item the index equals the count before the paste, 2 in the first round.
        // Without a usable item it is -1, though the row lands at the end in both cases.
        EXPECT_EQ(Clip.InsertIndex(), c.insertIndex < 0 ? -1 : count);
        EXPECT_TRUE(Clip.SelectionPaste());
    }
}

TEST_F(ClipBoard, EveryPasteMakesItemsWithNewIDs)
{
    ASSERT_EQ(Clip.Copy({Rows[0], Rows[1]}), 0);
    ASSERT_EQ(Clip.Paste(Target, true, nullptr), 0);
    ASSERT_EQ(Clip.Paste(Target, true, nullptr), 0);
    ASSERT_EQ(Target->Count(), 6);
    EXPECT_EQ(Codes(Target), (QStringList{"x", "y", "a", "b", "a", "b"}));
    // A set drops repeated values, so its final size shows whether an ID occurs twice: six rows in
    // the target and three in the source have to give nine.
    std::set<quint32> ids;
    for (int i = 0; i < Target->Count(); ++i) {
        const auto *row = dynamic_cast<TQsBaseItem *>(Target->GetItem(i));
        EXPECT_NE(row->GetIDValue(), 0u);
        ids.insert(row->GetIDValue());
    }
    for (TObject *row : Rows)
        ids.insert(dynamic_cast<TQsBaseItem *>(row)->GetIDValue());
    EXPECT_EQ(ids.size(), size_t(Target->Count() + Rows.size())) << "no ID given twice";
    EXPECT_EQ(Clip.PastedCount(), 2) << "the last paste only";
    // The rows are x, y, a, b, a, b, so the second paste begins at index 4.
    EXPECT_EQ(Clip.PastedItem(0), Target->GetItem(4));
}

TEST_F(ClipBoard, PasteRefusesATargetOfAnotherClassOrOutsideAProject)
{
    TClipSheet straySheet; // of the right class, outside every project
    TObject plain;
    TClipRow row;
    const struct
    {
        const char *name;
        TObject *target;
        // The root that a refused paste leaves behind. The stray sheet has the right class and no
        // owner, so it is recorded as its own root before the paste is refused; the other refusals
        // leave null.
        TObject *destRoot;
    } cases[] = {
        {"no target", nullptr, nullptr},
        {"no business item", &plain, nullptr},
        {"a target of another class", Prj.Book, nullptr},
        {"a row for a sheet", Target->GetItem(0), nullptr},
        {"a sheet outside a project", &straySheet, &straySheet},
    };
    ASSERT_EQ(Clip.Copy({Rows[0]}), 0);
    const QStringList before = Codes(Target);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Clip.Paste(c.target, true, nullptr), -1);
        EXPECT_EQ(Clip.PasteDestRoot(), c.destRoot);
    }
    EXPECT_EQ(straySheet.Count(), 0);
    EXPECT_EQ(Codes(Target), before);

    // An empty clipboard has nothing to paste.
    Clip.Clear();
    // Target was accepted in earlier tests, so the refusal here comes from the empty clipboard
    // alone.
    EXPECT_EQ(Clip.Paste(Target, true, nullptr), -1);
    EXPECT_EQ(Codes(Target), before);
}

// The clipboard keeps two roots apart: the project copied from and the project pasted into. Within
// one project both are the same, so only this test can show them mixed up.
TEST_F(ClipBoard, PastesIntoAnotherProject)
{
    TClipProject other;
    TClipSheet *sheet = other.AddSheet(QStringLiteral("O"));
    ASSERT_EQ(Clip.Copy({Rows[0], Rows[1]}), 0);
    ASSERT_EQ(Clip.Paste(sheet, true, nullptr), 0);
    EXPECT_EQ(Codes(sheet), (QStringList{"a", "b"}));
    EXPECT_EQ(Clip.PasteDestRoot(), other.Project.get());
    EXPECT_EQ(Clip.CopySrcRoot(), Prj.Project.get());
    // The new rows take IDs of the other project.
    EXPECT_EQ(dynamic_cast<TQsBaseItem *>(sheet->GetItem(0))->GetRoot(), other.Project.get());
    EXPECT_NE(dynamic_cast<TQsBaseItem *>(sheet->GetItem(0))->GetIDValue(), 0u);
}

// ---- Cut ---------------------------------------------------------------------------------

TEST_F(ClipBoard, CutRemovesTheSelectionAndPasteBringsTheContentBack)
{
    // The IDs are read before the cut, because it frees both rows and Rows[0] and Rows[2] must not
    // be touched afterwards.
    const QStringList ids = {dynamic_cast<TQsBaseItem *>(Rows[0])->GetID(),
                             dynamic_cast<TQsBaseItem *>(Rows[2])->GetID()};
    ASSERT_EQ(Clip.Cut({Rows[0], Rows[2]}), 0);
    EXPECT_TRUE(Clip.IsCutItem());
    EXPECT_EQ(Codes(Source), (QStringList{"b"})) << "removed and freed by their owner";
    ASSERT_EQ(Clip.Paste(Target, true, nullptr), 0);
    EXPECT_EQ(Codes(Target), (QStringList{"x", "y", "a", "c"}));
    // The target now holds x, y, a, c, so index 3 is the row pasted for c.
    EXPECT_EQ(NoteOf(Target->GetItem(3)), QStringLiteral("note c"));
    // The content moves, not the objects: the pasted rows are new ones.
    EXPECT_FALSE(ids.contains(dynamic_cast<TQsBaseItem *>(Target->GetItem(2))->GetID()));
    // A copy after the cut is a copy again.
    ASSERT_EQ(Clip.Copy({Rows[1]}), 0);
    EXPECT_FALSE(Clip.IsCutItem());
}

// A cut is all or nothing: copying the whole selection, and checking that each row can be removed,
// must both come before the first removal.
TEST_F(ClipBoard, CutRemovesNothingUnlessEveryItemWasCopied)
{
    // A stranger in the selection stops the copy: nothing is removed, also not the rows
    // copied before it.
    auto *mark = Attach<TClipMark>(Source, QStringLiteral("m"));
    EXPECT_THROW(Clip.Cut({Rows[0], Rows[1], mark}), EQsError);
    EXPECT_EQ(Codes(Source), (QStringList{"a", "b", "c", "m"}));
    EXPECT_FALSE(Clip.IsCutItem());

    // Rows the factory cannot clone would be lost by a cut: it is refused.
    auto *stray1 = Attach<TClipStray>(Source, QStringLiteral("s1"));
    auto *stray2 = Attach<TClipStray>(Source, QStringLiteral("s2"));
    // Both strays have one class, so the class check lets them pass. No clone is made of either,
    // and removing them would destroy their only content, hence -1.
    EXPECT_EQ(Clip.Cut({stray1, stray2}), -1);
    EXPECT_EQ(Codes(Source), (QStringList{"a", "b", "c", "m", "s1", "s2"}));
    EXPECT_FALSE(Clip.IsCutItem());
    EXPECT_TRUE(Clip.IsEmpty());
    // A copy of them takes what it can (nothing) and says it is done.
    EXPECT_EQ(Clip.Copy({stray1}), 0);
    EXPECT_TRUE(Clip.IsEmpty());

    // An owner that cannot give an item up keeps the whole selection.
    TClipRow *held = Attach<TClipRow>(Target, QStringLiteral("h"));
    Target->Extract(held); // the row still names the sheet as its owner
    // The sheet gave the row up, so the test has to free it.
    std::unique_ptr<TClipRow> holder(held);
    // Rows[0] could be removed and comes first, yet it has to stay, because held is named by an
    // owner that no longer has it.
    EXPECT_EQ(Clip.Cut({Rows[0], held}), -1);
    EXPECT_EQ(Codes(Source), (QStringList{"a", "b", "c", "m", "s1", "s2"}));
    EXPECT_EQ(Clip.CopyCount(), 2) << "the clones stay as after a copy";
}

// The row is cloned once per mention but removed once. A second removal would work on an object
// already freed.
TEST_F(ClipBoard, CutRemovesAnItemListedTwiceOnce)
{
    ASSERT_EQ(Clip.Cut({Rows[1], Rows[1]}), 0);
    EXPECT_EQ(Codes(Source), (QStringList{"a", "c"}));
    EXPECT_EQ(Clip.CopyCount(), 2);
}

// ---- Projects that close -------------------------------------------------------------------

TEST_F(ClipBoard, TheRootsAndPastedItemsOfAClosedProjectReadNull)
{
    // Held by pointer so that the project can be closed in the middle of the test.
    auto other = std::make_unique<TClipProject>();
    TClipSheet *sheet = other->AddSheet(QStringLiteral("O"));
    ASSERT_EQ(Clip.Copy({Rows[0]}), 0);
    ASSERT_EQ(Clip.Paste(sheet, true, nullptr), 0);
    ASSERT_NE(Clip.PastedItem(0), nullptr);
    other.reset();
    EXPECT_EQ(Clip.PasteDestRoot(), nullptr);
    // The entry stays in the list and reads as null, so the count is still 1. Code that walks the
    // pasted items has to test each one.
    EXPECT_EQ(Clip.PastedItem(0), nullptr);
    EXPECT_EQ(Clip.PastedCount(), 1);

    // The source project closes: the copies stay and paste into another project.
    Prj.Project.reset();
    EXPECT_EQ(Clip.CopySrcRoot(), nullptr);
    TClipProject third;
    TClipSheet *thirdSheet = third.AddSheet(QStringLiteral("3"));
    ASSERT_EQ(Clip.Paste(thirdSheet, true, nullptr), 0);
    EXPECT_EQ(Codes(thirdSheet), (QStringList{"a"}));
    EXPECT_EQ(NoteOf(thirdSheet->GetItem(0)), QStringLiteral("note a"));
}

// A cut and a paste behind the first row come first, so that the cut flag, the class names and an
// insert index of 1 are all set and Clear has something to reset.
TEST_F(ClipBoard, ClearEmptiesTheClipboard)
{
    ASSERT_EQ(Clip.Cut({Rows[0]}), 0);
    ASSERT_EQ(Clip.Paste(Target, true, Target->GetItem(0)), 0);
    Clip.Clear();
    EXPECT_TRUE(Clip.IsEmpty());
    EXPECT_TRUE(Clip.ClipClassName().isEmpty());
    EXPECT_TRUE(Clip.ClipOwnerClassName().isEmpty());
    EXPECT_EQ(Clip.CopySrcRoot(), nullptr);
    EXPECT_EQ(Clip.InsertIndex(), -1);
    EXPECT_FALSE(Clip.IsCutItem());
}

// ---- Sub-sections, items and sub-specs -------------------------------------------------------

namespace {

// Two open projects with the program's own classes, cloned through the program-wide factory
// that the start-up fills.
class ClipBoardOfProjects : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Freed first, so that each test starts from a fresh registration whatever ran before it.
        FreeBusiUnits();
        InitBusiUnits();
    }
    void TearDown() override
    {
        // The projects go before the units are freed, so no project is still open when the
        // registrations it was built with disappear.
        A.reset();
        B.reset();
        FreeBusiUnits();
    }

    // Gives null if the project's list is of another class; the helpers here use the result
    // without testing it.
    static TQsSubSectionList *Sections(TQsProject &Project)
    {
        return dynamic_cast<TQsSubSectionList *>(Project.GetSubSectionList());
    }
    static TQsSubSection *AddSection(TQsProject &Project, const QString &Name)
    {
        TQsSubSectionList *list = Sections(Project);
        auto *section = new TQsSubSection;
        section->SetOwner(list);
        section->SetName(Name);
        list->Add(section);
        return section;
    }
    // A quota row (its code is kept as it is) with a quantity of its own.
    static TQsSubItem *AddItem(TQsSubSection *Section, const QString &Name, const QString &Expr)
    {
        auto *item = new TQsSubItem;
        item->SetOwner(Section);
        item->SetItemName(Name);
        // Stores the expression as text. Tests compare the same text on the clone, so 2*3 has to
        // come back as 2*3 and not as its result.
        item->StoreCalcExpression(Expr);
        Section->Add(item);
        return item;
    }
    static TQsSubSpec *AddSpec(TQsSubItem *Item, const QString &Name, const QString &Expr)
    {
        auto *spec = new TQsSubSpec;
        spec->SetOwner(Item);
        spec->SetItemName(Name);
        spec->StoreCalcExpression(Expr);
        Item->Add(spec);
        return spec;
    }
    // Sub-items are asked for their item name, other children for GetName. Sub-specs get their
    // name through SetItemName as well, but here it is read back with GetName.
    static QStringList Names(const IList *List)
    {
        QStringList names;
        for (int i = 0; i < List->Count(); ++i) {
            const TObject *child = List->GetItem(i);
            if (const auto *item = dynamic_cast<const TQsSubItem *>(child))
                names << item->GetItemName();
            else
                names << dynamic_cast<const TQsBaseItem *>(child)->GetName();
        }
        return names;
    }
    // Every ID from Item down, checking that each lies in Project.
    static void CollectIDs(TQsBaseItem *Item, TQsProject *Project, QList<quint32> &IDs)
    {
        EXPECT_EQ(Item->GetRoot(), Project) << qPrintable(Item->ClassName());
        EXPECT_NE(Item->GetIDValue(), 0u) << qPrintable(Item->ClassName());
        IDs << Item->GetIDValue();
        // Goes down depth first and adds to the same list, so a single call gathers the IDs of
        // Item and of the children below it.
        for (TQsBaseItem *child : Item->ChildrenAs<TQsBaseItem>())
            CollectIDs(child, Project, IDs);
    }
    static bool AllDistinct(const QList<quint32> &IDs)
    {
        // The set keeps one of each value, so it is smaller than the list as soon as an ID
        // repeats.
        return QSet<quint32>(IDs.cbegin(), IDs.cend()).size() == IDs.size();
    }

    std::unique_ptr<TQsProject> A = std::make_unique<TQsProject>();
    std::unique_ptr<TQsProject> B = std::make_unique<TQsProject>();
    TQsClipBoard Clip;
};

} // namespace

// The copied section holds two items, one of them with a sub-spec, so the test fails if a clone
// stops at the first or second level.
TEST_F(ClipBoardOfProjects, SubSectionsPasteWithTheirItemsIntoAnotherProject)
{
    TQsSubSection *earth = AddSection(*A, QStringLiteral("土方"));
    TQsSubItem *dig = AddItem(earth, QStringLiteral("挖土"), QStringLiteral("2*3"));
    AddSpec(dig, QStringLiteral("一段"), QStringLiteral("1"));
    AddItem(earth, QStringLiteral("回填"), QStringLiteral("4"));
    AddSection(*B, QStringLiteral("B1"));
    AddSection(*B, QStringLiteral("B2"));

    ASSERT_EQ(Clip.Copy({earth}), 0);
    EXPECT_EQ(Clip.ClipOwnerClassName(), QStringLiteral("TQsSubSectionList"));
    // Onto a sub-section, or into a list outside a project, it does not go.
    EXPECT_EQ(Clip.Paste(Sections(*B)->GetItem(0), true, nullptr), -1);
    TQsSubSectionList strayList;
    EXPECT_EQ(Clip.Paste(&strayList, true, nullptr), -1);

    // B1 has index 0, so the section lands at index 1, between B1 and B2.
    ASSERT_EQ(Clip.Paste(Sections(*B), true, Sections(*B)->GetItem(0)), 0);
    EXPECT_EQ(Names(Sections(*B)), (QStringList{"B1", "土方", "B2"}));
    auto *pasted = dynamic_cast<TQsSubSection *>(Sections(*B)->GetItem(1));
    ASSERT_NE(pasted, nullptr);
    EXPECT_NE(pasted, earth);
    EXPECT_EQ(Names(pasted), (QStringList{"挖土", "回填"}));
    ASSERT_NE(pasted->Row(0), nullptr);
    EXPECT_EQ(Names(pasted->Row(0)), (QStringList{"一段"}));
    EXPECT_EQ(pasted->Row(0)->StoredCalcExpression(), QStringLiteral("2*3"));

    // Everything pasted lives in B with IDs of its own; A keeps what it had.
    QList<quint32> ids;
    // Starts at the section list of B, so the IDs of B1 and B2 are compared with those of the
    // pasted objects too.
    CollectIDs(Sections(*B), B.get(), ids);
    EXPECT_TRUE(AllDistinct(ids));
    EXPECT_EQ(Names(Sections(*A)), (QStringList{"土方"}));
    EXPECT_EQ(Names(earth), (QStringList{"挖土", "回填"}));
}

TEST_F(ClipBoardOfProjects, ItemsPasteBehindTheCurrentItemOnlyIntoASubSection)
{
    TQsSubSection *source = AddSection(*A, QStringLiteral("A1"));
    TQsSubItem *slab = AddItem(source, QStringLiteral("板"), QStringLiteral("5"));
    AddSpec(slab, QStringLiteral("s1"), QStringLiteral("2"));
    AddSpec(slab, QStringLiteral("s2"), QStringLiteral("3"));
    TQsSubItem *beam = AddItem(source, QStringLiteral("梁"), QStringLiteral("7"));
    TQsSubSection *target = AddSection(*B, QStringLiteral("B1"));
    TQsSubItem *first = AddItem(target, QStringLiteral("柱"), QStringLiteral("1"));
    AddItem(target, QStringLiteral("墙"), QStringLiteral("1"));

    ASSERT_EQ(Clip.Copy({slab, beam}), 0);
    EXPECT_EQ(Clip.ClipOwnerClassName(), QStringLiteral("TQsSubSection"));
    // The item lies inside the right section, but the target has to be the section itself: the
    // clipboard does not look upwards for an owner that fits.
    EXPECT_EQ(Clip.Paste(first, true, nullptr), -1) << "an item is no sub-section";
    ASSERT_EQ(Clip.Paste(target, true, first), 0);
    // The second paste goes behind 墙, by then the last of four rows, so both pastes can be told
    // apart by position.
    ASSERT_EQ(Clip.Paste(target, true, target->GetItem(target->Count() - 1)), 0);
    EXPECT_EQ(Names(target), (QStringList{"柱", "板", "梁", "墙", "板", "梁"}));
    // Each pasted item has its own new sub-specs.
    EXPECT_EQ(Names(target->Row(1)), (QStringList{"s1", "s2"}));
    EXPECT_EQ(target->Row(1)->SubSpec(0)->GetOwner(), target->Row(1));
    // Rows 1 and 4 are the two pasted copies of 板. Their sub-specs must be different objects, or a
    // change in one item would show in the other.
    EXPECT_NE(target->Row(1)->SubSpec(0), target->Row(4)->SubSpec(0));
    QList<quint32> ids;
    CollectIDs(target, B.get(), ids);
    EXPECT_TRUE(AllDistinct(ids));
}

TEST_F(ClipBoardOfProjects, SubSpecsPasteIntoAnotherItem)
{
    TQsSubSection *source = AddSection(*A, QStringLiteral("A1"));
    TQsSubItem *slab = AddItem(source, QStringLiteral("板"), QString());
    TQsSubSpec *s1 = AddSpec(slab, QStringLiteral("s1"), QStringLiteral("2"));
    TQsSubSpec *s2 = AddSpec(slab, QStringLiteral("s2"), QStringLiteral("3"));
    TQsSubSection *target = AddSection(*B, QStringLiteral("B1"));
    TQsSubItem *wall = AddItem(target, QStringLiteral("墙"), QString());
    TQsSubSpec *w1 = AddSpec(wall, QStringLiteral("w1"), QStringLiteral("1"));

    // An item and its sub-spec are of different classes.
    EXPECT_THROW(Clip.Copy({slab, s1}), EQsError);
    ASSERT_EQ(Clip.Copy({s1, s2}), 0);
    EXPECT_EQ(Clip.ClipOwnerClassName(), QStringLiteral("TQsSubItem"));
    EXPECT_EQ(Clip.Paste(target, true, nullptr), -1) << "a sub-section takes no sub-specs";
    // The section was one level too high for sub-specs, and w1 is one too low: a sub-spec is no
    // target for others of its class, only a position to paste behind.
    EXPECT_EQ(Clip.Paste(w1, true, nullptr), -1);
    ASSERT_EQ(Clip.Paste(wall, true, w1), 0);
    EXPECT_EQ(Names(wall), (QStringList{"w1", "s1", "s2"}));
    // w1 keeps index 0, so index 2 is the copy of s2 and has to carry its expression 3.
    EXPECT_EQ(wall->SubSpec(2)->StoredCalcExpression(), QStringLiteral("3"));
    EXPECT_EQ(Names(slab), (QStringList{"s1", "s2"}));
}

TEST_F(ClipBoardOfProjects, CutItemsMoveTheirContent)
{
    TQsSubSection *source = AddSection(*A, QStringLiteral("A1"));
    TQsSubItem *slab = AddItem(source, QStringLiteral("板"), QStringLiteral("5"));
    TQsSubSpec *spec = AddSpec(slab, QStringLiteral("s1"), QStringLiteral("2"));
    AddItem(source, QStringLiteral("梁"), QStringLiteral("7"));
    TQsSubSection *target = AddSection(*B, QStringLiteral("B1"));

    // A mixed selection removes nothing.
    EXPECT_THROW(Clip.Cut({slab, spec}), EQsError);
    EXPECT_EQ(Names(source), (QStringList{"板", "梁"}));
    EXPECT_EQ(Names(slab), (QStringList{"s1"}));

    // Frees the item and its sub-spec, so slab and spec must not be used below; what follows has
    // to come from the clones.
    ASSERT_EQ(Clip.Cut({slab}), 0);
    EXPECT_TRUE(Clip.IsCutItem());
    EXPECT_EQ(Names(source), (QStringList{"梁"}));
    ASSERT_EQ(Clip.Paste(target, true, nullptr), 0);
    EXPECT_EQ(Names(target), (QStringList{"板"}));
    // The sub-spec was never selected itself. It returns because the clone of its item was taken,
    // with its children, before the item was removed.
    EXPECT_EQ(Names(target->Row(0)), (QStringList{"s1"}));
    EXPECT_EQ(target->Row(0)->StoredCalcExpression(), QStringLiteral("5"));
}

#include "tstQsClipBoard.moc"
