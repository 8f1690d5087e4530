/*
 * Checks how a section of a project holds its bill and quota rows, numbers them, calculates, sorts
 * and sums them up, and writes itself to project and tender XML and back. The fixture supplies
 * Project and the helpers that fill it. A row made by hand gets the section as its owner before it
 * is added or inserted, since a section refuses a row owned elsewhere. Quantities are compared
 * after a calculation, and the modified flag is reset before a step that is expected to set it,
 * because building the rows sets it already. The storage tests load into a second project, so two
 * separate sets of rows are compared.
 */
#include "unQsSubSection.h"

#include "tstQsSectionFixture.h"
#include "unQsError.h"
#include "unQsSubItem.h"
#include "unQsSubSpec.h"
#include "unQsSummary.h"

#include <QDomDocument>

#include <functional>

#include <gtest/gtest.h>

using namespace QsItemTree;

using SubSection = SectionUnits;

namespace {

// A QDomElement is a handle to a shared node, so what WriteTenderListNode appends through its
// parameter also shows in the element returned here. The node becomes the root of Doc, so each
// caller passes a fresh document.
QDomElement SpecEngNode(QDomDocument &Doc, TQsSubSection *Section)
{
    QDomElement node = Doc.createElement(QStringLiteral("SPECENG"));
    Doc.appendChild(node);
    Section->WriteTenderListNode(node);
    return node;
}

// A section of Project read from Xml as a project file's section is read; null when the
// reading fails (the failure has been reported).
TQsSubSection *ReadSection(TQsProject &Project, const QByteArray &Xml)
{
    // The owner is set and the section joins the project's list before its XML is read. Callers do
    // not delete the pointer they get back: the list holds the section, so Project must outlive
    // its use.
    auto *read = new TQsSubSection();
    read->SetOwner(Sections(Project));
    Sections(Project)->Add(read);
    const TQsSaxLoadResult result = LoadInto(Project, Xml, read);
    // EXPECT records a failure and goes on, so a failed read still reaches the return below.
    // ASSERT cannot be used here, as it returns nothing from a function that has to return a
    // pointer. Callers therefore ASSERT on the pointer before they use it.
    EXPECT_TRUE(result.Ok()) << result.ErrorText.toStdString();
    return result.Ok() ? read : nullptr;
}

} // namespace

// ---- Code, creation, list operations ---------------------------------------------------------

TEST_F(SubSection, CodeIsThePositionInTheListAsFourDigits)
{
    NewSection();
    NewSection();
    // The code is the index plus one, padded to four digits: index 2 gives 0003, and after the
    // move to index 0 the same section answers 0001. A code read before a move must not be kept as
    // a key.
    TQsSubSection *third = NewSection();
    EXPECT_EQ(third->GetCode(), QStringLiteral("0003"));
    List()->Move(2, 0);
    EXPECT_EQ(third->GetCode(), QStringLiteral("0001"));

    // A section without an owner has no position, so its code is empty. A new section starts out
    // printed and collapsed.
    TQsSubSection free;
    EXPECT_EQ(free.GetCode(), QString());
    EXPECT_TRUE(free.GetIsPrint());
    EXPECT_FALSE(free.GetExpanded());
    // The creator interface tells which class of row belongs into a section; it works without a
    // project as well.
    IQsItemCreator *creator = nullptr;
    ASSERT_TRUE(free.GetCreatorIntf(creator));
    EXPECT_EQ(creator->GetItemClass(), TQsItemClass::Of<TQsSubItem>());
}

// A row is looked for near where it was last found, and found nowhere in an empty list or
// in a list that does not hold it (a row whose unit is set before it is added looks so).
TEST_F(SubSection, ARowIsFoundNearItsLastPlaceOrNowhere)
{
    TQsSubSection *section = NewSection();
    TQsSubItem outside;
    // The list is still empty, so a hint before, at or past the start has to be answered without
    // looking at a row.
    for (int near : {-1, 0, 5})
        EXPECT_EQ(section->IndexNear(&outside, near), -1) << near;
    std::vector<TQsSubItem *> rows;
    for (int i = 0; i < 5; ++i) {
        auto *row = new TQsSubItem();
        row->SetOwner(section);
        section->Add(row);
        rows.push_back(row);
    }
    // The second argument is a starting point and not a limit: -3 and 99 lie outside the five
    // rows, yet each row must still be found at its true index from there.
    for (int near : {-3, 0, 2, 4, 99})
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(section->IndexNear(rows[size_t(i)], near), i) << i << " near " << near;
    EXPECT_EQ(section->IndexNear(&outside, 2), -1);
}

TEST_F(SubSection, RowsOwnedElsewhereOrOfOtherKindsAreRefused)
{
    TQsSubSection *section = NewSection();
    TQsSubSection *other = NewSection();
    // A refused row stays with the caller, so the unique_ptr frees it at the end. If a throwing
    // Add or Insert had kept the pointer, the row would have two owners, which the count of 0
    // below rules out.
    auto stray = std::make_unique<TQsSubItem>();
    stray->SetOwner(other);
    // FAIL leaves the test when Add returns normally, so the message is compared only if an
    // EQsError was thrown. The text is compared in full, so rewording it in the section means
    // changing it here too.
    try {
        section->Add(stray.get());
        FAIL() << "no exception";
    } catch (const EQsError &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("该参数父项不是自身,链接有问题，无法新增!"));
    }
    EXPECT_THROW(section->Insert(0, stray.get()), EQsError);
    EXPECT_EQ(section->Count(), 0);

    // An item of the wrong class is turned away without an exception: Add answers -1 and Insert
    // leaves the list as it was. A row of the right class with another owner throws, as above.
    TQsBaseItem notARow;
    EXPECT_EQ(section->Add(&notARow), -1);
    section->Insert(0, &notARow);
    EXPECT_EQ(section->Count(), 0);

    // Taking out an object that is no item at all throws, in Remove as in Extract, and each has a
    // message of its own. This differs from a proper row that is merely absent, for which they
    // answer -1 and null.
    TObject plain;
    try {
        section->Remove(&plain);
        FAIL() << "no exception";
    } catch (const EQsError &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("TQsSubSection的子项必须是TQnBaseItem或其派生类!"));
    }
    try {
        section->Extract(&plain);
        FAIL() << "no exception";
    } catch (const EQsError &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("TQsSubSection的子项必须是TQsBaseItem或其派生类!"));
    }
    EXPECT_THROW(section->SetCreator(nullptr), EQsError);
}

TEST_F(SubSection, ARowAddedTwiceIsHeldOnce)
{
    TQsSubSection *section = NewSection();
    TQsSubItem *row = AddQuota(section, QStringLiteral("挖土方"));
    // Adding a held row again answers its present index, 0, and inserting it again changes
    // nothing. A second entry for one pointer would upset both the row count and the ownership of
    // the row.
    EXPECT_EQ(section->Add(row), 0);
    section->Insert(0, row);
    EXPECT_EQ(section->Count(), 1);
}

TEST_F(SubSection, ListOperationsKeepOrderAndMarkTheProject)
{
    TQsSubSection *section = NewSection();
    TQsSubItem *a = AddQuota(section, QStringLiteral("A"));
    TQsSubItem *b = AddQuota(section, QStringLiteral("B"));
    TQsSubItem *c = AddQuota(section, QStringLiteral("C"));
    EXPECT_TRUE(Project->GetModified());

    // Adding the rows has set the flag, so it is cleared to let the check after Move see the mark
    // that Move itself makes. Move(2, 0) takes C from the end to the front and shifts A and B down
    // by one.
    Project->SetModified(false);
    section->Move(2, 0);
    EXPECT_EQ(Column(section, "ItemName"), (QStringList{"C", "A", "B"}));
    EXPECT_TRUE(Project->GetModified());

    // Extract hands the row over without freeing it, so the test has to own it from here on. That
    // also keeps the pointer valid for the three calls below, which look for a row the section no
    // longer holds.
    std::unique_ptr<TObject> extracted(section->Extract(a));
    EXPECT_EQ(extracted.get(), a);
    EXPECT_EQ(section->IndexOf(a), -1);
    EXPECT_EQ(section->Remove(a), -1);
    EXPECT_EQ(section->Extract(a), nullptr);

    // Remove answers the index the row had. With C gone, B is the one row left and moves up to
    // index 0, so index 1 is already out of range: GetItem answers null there, while Delete and
    // Move throw for a bad index.
    EXPECT_EQ(section->Remove(c), 0);
    EXPECT_EQ(section->IndexOf(b), 0);
    EXPECT_EQ(section->GetItem(1), nullptr);
    EXPECT_EQ(section->GetItem(-1), nullptr);
    EXPECT_THROW(section->Delete(5), EListError);
    EXPECT_THROW(section->Move(0, 3), EListError);

    // With D added there are two rows to clear. The flag is reset after the addition, so the mark
    // seen at the end comes from Clear.
    AddQuota(section, QStringLiteral("D"));
    Project->SetModified(false);
    section->Clear();
    EXPECT_EQ(section->Count(), 0);
    EXPECT_TRUE(Project->GetModified());
}

TEST_F(SubSection, AssignCopiesTheRowsAndEqualsComparesThem)
{
    TQsSubSection *source = NewSection(QStringLiteral("基础"));
    AddListing(source, QStringLiteral("挖基础土方"), QStringLiteral("2*3"));
    AddQuota(source, QStringLiteral("人工挖土"), QStringLiteral("4"));

    TQsSubSection *copy = NewSection(QStringLiteral("旧"));
    // This row has to disappear: Assign replaces the rows instead of appending, so the copy ends
    // with 2 rows and not 3.
    AddQuota(copy, QStringLiteral("将被替换"));
    copy->Assign(source);
    EXPECT_EQ(copy->GetName(), QStringLiteral("基础"));
    ASSERT_EQ(copy->Count(), 2);
    // Each section holds rows of its own; a copied row that still named the source as its owner
    // would report its changes to the wrong section.
    EXPECT_EQ(copy->Row(0)->GetOwner(), copy);
    EXPECT_EQ(Column(copy, "ItemName"), Column(source, "ItemName"));
    EXPECT_EQ(Column(copy, "CalcExpression"), Column(source, "CalcExpression"));

    // Copies have IDs of their own, so they are not the same rows.
    EXPECT_FALSE(copy->Equals(source));
    EXPECT_TRUE(source->Equals(source));
    TQsSubSection empty;
    EXPECT_FALSE(source->Equals(&empty));
}

// ---- Numbering -------------------------------------------------------------------------------

TEST_F(SubSection, ANewBillTakesOneMoreThanTheLargestSerialOfItsListNumber)
{
    TQsSubSection *section = NewSection();
    // The code of a bill row is the list number followed by a serial. The rows come in with the
    // tail 000, which Add replaces: three additions give 001, 002 and 003.
    const QString listNo = QStringLiteral("010101001");
    AddBill(section, listNo + "000");
    TQsSubItem *second = AddBill(section, listNo + "000");
    AddBill(section, listNo + "000");
    EXPECT_EQ(Column(section, "ItemCode"), (QStringList{listNo + "001", listNo + "002", listNo + "003"}));
    // Removing 002 leaves a gap that is not filled again. The largest serial left is 003, so the
    // next row gets 004.
    section->Remove(second);

    TQsSubItem *next = AddBill(section, listNo + "000", QStringLiteral("平整场地"));
    EXPECT_EQ(next->GetCompCode(), QStringLiteral("004"));
    // A new serial is written to three places that must agree: CompCode, the end of ItemCode, and
    // the part of Quota in front of the bar.
    EXPECT_EQ(next->GetItemCode(), listNo + "004");
    EXPECT_EQ(next->GetQuota(), listNo + "004|平整场地");

    // Other list numbers and other sections keep their own serials.
    EXPECT_EQ(AddBill(section, QStringLiteral("010101002000"))->GetCompCode(), QStringLiteral("001"));
    EXPECT_EQ(AddBill(NewSection(), listNo + "000")->GetCompCode(), QStringLiteral("001"));
}

// The serials are kept from one new bill to the next: whatever changed in between (the
// largest deleted, a serial typed, a row's kind, the holder of the largest numbered again)
// the next one is still one more than the largest of the other rows.
TEST_F(SubSection, KeptSerialsFollowWhatChangedInBetween)
{
    TQsSubSection *section = NewSection();
    const QString listNo = QStringLiteral("010101001");
    // Each call adds a bill row and answers its serial, so every check made through it also
    // changes the state the next check starts from.
    const auto next = [&] { return AddBill(section, listNo + "000")->GetCompCode(); };
    for (const char *serial : {"001", "002", "003", "004"})
        ASSERT_EQ(next(), QString::fromLatin1(serial));
    // The last row holds 004. Once it is deleted the largest is 003, so 004 is given out again; a
    // kept maximum that did not follow the deletion would give 005.
    section->Delete(section->Count() - 1);
    EXPECT_EQ(next(), QStringLiteral("004"));
    // Serial and code are typed together so that the row stays consistent. 001 becomes 010, which
    // is now the largest, and the next row gets 011 although 005 to 009 are free.
    TQsSubItem *typed = section->Row(0);
    typed->SetCompCode(QStringLiteral("010"));
    typed->SetItemCode(listNo + "010");
    EXPECT_EQ(next(), QStringLiteral("011"));
    // The only holder of the largest numbered again takes no part in its own number.
    TQsSubItem *largest = section->Row(section->Count() - 1);
    // The row already holds 011. Counting itself it would get 012; without it the largest is 010,
    // so it gets 011 again.
    section->AssignListingSerial(largest);
    EXPECT_EQ(largest->GetCompCode(), QStringLiteral("011"));
    // A bill row that becomes a quota row takes no part either.
    largest->SetImpTypeValue(itQuota);
    EXPECT_EQ(next(), QStringLiteral("011"));
    // At this point the bill rows hold 010 (typed), 002, 003, 004 and a new 011. Turning the typed
    // row into a quota row takes away 010 but not the largest, so the next serial is 012.
    typed->SetImpTypeValue(itQuota);
    EXPECT_EQ(next(), QStringLiteral("012"));
    QStringList serials;
    for (int i = 0; i < section->Count(); ++i)
        if (section->Row(i)->IsListing())
            serials << section->Row(i)->GetCompCode();
    EXPECT_EQ(serials, (QStringList{"002", "003", "004", "011", "012"}));
}

// A paste fills its copy (owned by the section, held by no list yet) before it inserts it,
// and a deletion of the rows of one kind takes several rows in turn, the holders of the
// largest serial among them. After each step the kept serials give what a full count of
// the rows gives.
TEST_F(SubSection, KeptSerialsMatchAFullCountAcrossPastesAndDeletions)
{
    TQsSubSection *section = NewSection();
    const QString listNo = QStringLiteral("010101001");
    for (int i = 0; i < 5; ++i)
        AddBill(section, listNo + "000");
    AddBill(section, QStringLiteral("010101002000"));
    // The probe is in no list; it only carries the kind and the list number that NextListingSerial
    // is asked about, so asking does not change the section.
    TQsSubItem probe;
    probe.SetImpTypeValue(itListing);
    probe.SetItemCode(listNo + "000");
    // Dropping the kept serials first forces a count over the rows, which gives the figure the
    // kept ones are measured against.
    const auto counted = [&] {
        section->ForgetListingSerials();
        return section->NextListingSerial(&probe);
    };
    // Insert gives the copy a serial of its own, one more than the largest in the section and not
    // one more than that of its source: a copy of 002 pasted while 006 is the largest becomes 007.
    const auto paste = [&](TQsSubItem *From, int At) {
        auto *copy = new TQsSubItem();
        copy->SetOwner(section);
        copy->Assign(From);
        section->Insert(At, copy);
        return copy;
    };
    // The list number is compared as well, because rows of the other list number also hold serials
    // such as 001 and 002, and a match on the serial alone could pick one of those.
    const auto rowOf = [&](const char *Serial) {
        for (int i = 0; i < section->Count(); ++i)
            if (section->Row(i)->GetCompCode() == QLatin1String(Serial) && section->Row(i)->GetListNo() == listNo)
                return section->Row(i);
        // The cast gives both returns one type; with a bare nullptr the return type of the lambda
        // could not be deduced.
        return static_cast<TQsSubItem *>(nullptr);
    };
    // ASSERT_NE returns from this lambda alone. A row that is not found is reported and skipped,
    // and the step that called goes on.
    const auto remove = [&](TQsSubItem *Row) {
        ASSERT_NE(Row, nullptr);
        section->Remove(Row);
    };
    struct TStep
    {
        const char *What;
        std::function<void()> Run;
        const char *Next;
    };
    // The pointer is taken before the steps run, since the pastes at the front shift the indexes.
    // It is also the way to name this row once it shares serial 005 with another, when a search by
    // serial could find either.
    TQsSubItem *typed = section->Row(0);
    // The steps build on each other, so their order matters. Serials start at 001 to 005; the
    // pastes add 006 and 007, and their deletion leaves 005 as the largest. The typed row then
    // goes from 001 to 005, which makes two holders: deleting one keeps the next serial at 006,
    // deleting the other lowers it to 005. With 002, 003 and 004 gone as well, no bill of the list
    // number is left and counting starts at 001.
    const std::vector<TStep> steps{
        {"paste of the largest", [&] { EXPECT_EQ(paste(rowOf("005"), 2)->GetCompCode(), QStringLiteral("006")); }, "007"},
        {"paste of a row below the largest", [&] { EXPECT_EQ(paste(rowOf("002"), 0)->GetCompCode(), QStringLiteral("007")); }, "008"},
        {"paste of another list number", [&] { EXPECT_EQ(paste(section->Row(7), 7)->GetCompCode(), QStringLiteral("002")); }, "008"},
        {"deletion of the two largest", [&] { remove(rowOf("007")); remove(rowOf("006")); }, "006"},
        {"a typed serial another row holds",
         [&] {
             typed->SetCompCode(QStringLiteral("005"));
             typed->SetItemCode(listNo + "005");
         },
         "006"},
        {"deletion of one of two holders of the largest", [&] { remove(typed); }, "006"},
        {"deletion of the last holder of the largest", [&] { remove(rowOf("005")); }, "005"},
        {"deletion of every bill of the list number",
         [&] {
             for (const char *serial : {"002", "003", "004"})
                 remove(rowOf(serial));
         },
         "001"},
    };
    EXPECT_EQ(counted(), QStringLiteral("006"));
    for (const TStep &step : steps) {
        SCOPED_TRACE(step.What);
        step.Run();
        // The kept serials must be asked before counted() runs, because counted() throws them away
        // and would hide a stale value. The count then leaves fresh ones for the next step to work
        // on.
        EXPECT_EQ(section->NextListingSerial(&probe), QLatin1String(step.Next));
        EXPECT_EQ(counted(), QLatin1String(step.Next));
    }
}

TEST_F(SubSection, ALongerSerialKeepsTheWholeListNumber)
{
    TQsSubSection *section = NewSection();
    TQsSubItem *last = AddBill(section, QStringLiteral("010101001000"));
    // Setting the last serial to 999 makes the next one, 1000, a digit longer. The code grows to
    // 0101010011000, and GetListNo must still answer 010101001; cutting three digits off the end
    // would give 0101010011 and start a separate count. The last check shows that counting goes on
    // at 1001.
    last->SetCompCode(QStringLiteral("999"));
    last->SetItemCode(QStringLiteral("010101001999"));

    TQsSubItem *next = AddBill(section, QStringLiteral("010101001000"), QStringLiteral("平整场地"));
    EXPECT_EQ(next->GetCompCode(), QStringLiteral("1000"));
    EXPECT_EQ(next->GetItemCode(), QStringLiteral("0101010011000"));
    EXPECT_EQ(next->GetQuota(), QStringLiteral("0101010011000|平整场地"));
    EXPECT_EQ(next->GetListNo(), QStringLiteral("010101001"));
    EXPECT_EQ(AddBill(section, QStringLiteral("010101001000"))->GetCompCode(), QStringLiteral("1001"));
}

TEST_F(SubSection, ASerialThatIsNoNumberIsSkippedAndTheRowIsAddedWhole)
{
    TQsSubSection *section = NewSection();
    TQsSubItem *typed = AddBill(section, QStringLiteral("010101001000"));
    // A01 cannot be read as a number and counts for nothing, so the next bill row gets 001 as if
    // it were the first.
    typed->SetCompCode(QStringLiteral("A01"));
    typed->SetItemCode(QStringLiteral("010101001A01"));
    AddBill(section, QStringLiteral("010101001000"));
    ASSERT_EQ(section->Row(1)->GetCompCode(), QStringLiteral("001"));

    // The section has to count as calculated and the project as unmodified before the row is
    // added; otherwise the two checks at the end would hold without Add having done anything.
    ASSERT_EQ(Recalculate(*Project), 0);
    Project->SetModified(false);
    TQsSubItem *row = nullptr;
    ASSERT_NO_THROW(row = AddBill(section, QStringLiteral("010101001000")));
    EXPECT_EQ(row->GetCompCode(), QStringLiteral("002"));
    // The later steps of Add ran: the section takes the notice and the project is marked.
    EXPECT_FALSE(section->GetCalculated());
    EXPECT_TRUE(Project->GetModified());
}

TEST_F(SubSection, InsertNumbersWhileLoadingAndAddDoesNot)
{
    TQsSubSection *section = NewSection();
    // While the project is loading, Add takes a row as it stands, so the tail 000 survives. Insert
    // numbers all the same: the largest serial present is 000, so the inserted row gets 001.
    Project->SetLoading(true);
    TQsSubItem *added = AddBill(section, QStringLiteral("010101001000"));
    EXPECT_EQ(added->GetItemCode(), QStringLiteral("010101001000"));
    EXPECT_EQ(added->GetCompCode(), QStringLiteral("000"));

    auto *inserted = new TQsSubItem();
    inserted->SetOwner(section);
    inserted->SetImpTypeValue(itListing);
    inserted->SetItemCode(QStringLiteral("010101001000"));
    section->Insert(0, inserted);
    EXPECT_EQ(inserted->GetItemCode(), QStringLiteral("010101001001"));
    EXPECT_EQ(section->IndexOf(inserted), 0);
    // The flag is checked after loading has ended, which shows that neither the addition nor the
    // insertion left a mark behind.
    Project->SetLoading(false);
    EXPECT_FALSE(Project->GetModified());

    // A quota row keeps its code whichever way it comes in.
    auto *quota = new TQsSubItem();
    quota->SetOwner(section);
    quota->SetItemCode(QStringLiteral("1-1"));
    // An index past the end appends: two rows are there already, so the quota row lands at index 2
    // and not at 99.
    section->Insert(99, quota);
    EXPECT_EQ(section->IndexOf(quota), 2);
    EXPECT_EQ(quota->GetItemCode(), QStringLiteral("1-1"));
}

TEST_F(SubSection, BillAndQuotaNumbersFollowTheRowPositions)
{
    TQsSubSection *section = NewSection();
    TQsSubItem *q0 = AddQuota(section, QStringLiteral("q0"));
    TQsSubItem *b1 = AddListing(section, QStringLiteral("b1"));
    TQsSubItem *q1 = AddQuota(section, QStringLiteral("q1"));
    TQsSubItem *q2 = AddQuota(section, QStringLiteral("q2"));
    TQsSubItem *b2 = AddListing(section, QStringLiteral("b2"));

    // Bill rows are counted from 1 in list order, passing over quota rows, so b2 at index 4 is
    // number 2. A quota row or null has no such number and gives -1.
    EXPECT_EQ(section->GetListingNumber(b1), 1);
    EXPECT_EQ(section->GetListingNumber(b2), 2);
    EXPECT_EQ(section->GetListingNumber(q1), -1);
    EXPECT_EQ(section->GetListingNumber(nullptr), -1);
    // This looks upward from a quota row for the nearest bill row. q0 has none above it, and a
    // bill row answers null even when another bill stands above it, as b1 does above b2.
    EXPECT_EQ(section->GetPrecedingListing(q2), b1);
    EXPECT_EQ(section->GetPrecedingListing(q0), nullptr);
    EXPECT_EQ(section->GetPrecedingListing(b2), nullptr);
    // Quota rows are counted and not positions: from b1 to q2 these are q1 and q2, hence 2. With
    // no bill given, q1 at index 2 also comes out as 2, because b1 between q0 and q1 is passed
    // over.
    EXPECT_EQ(section->GetQuotaNumber(q2, b1), 2);
    EXPECT_EQ(section->GetQuotaNumber(q0, nullptr), 1);
    EXPECT_EQ(section->GetQuotaNumber(b1, b2), 1);
    // Without a bill row to count from, the count starts at the first row.
    EXPECT_EQ(section->GetQuotaNumber(q1, nullptr), 2);
    TQsSubItem outside;
    EXPECT_EQ(section->GetQuotaNumber(&outside, b1), -1);
    EXPECT_EQ(section->LastListingIndex(), 4);
    EXPECT_FALSE(section->HasNoListing());
    // Quota numbers stand in brackets and start again at 1 below each bill row, while the bill
    // numbers run through the whole section.
    EXPECT_EQ(Column(section, "ListingCode"), (QStringList{"(1)", "1", "(1)", "(2)", "2"}));

    TQsSubSection *quotasOnly = NewSection();
    AddQuota(quotasOnly, QStringLiteral("a"));
    AddQuota(quotasOnly, QStringLiteral("b"));
    EXPECT_TRUE(quotasOnly->HasNoListing());
    EXPECT_EQ(quotasOnly->LastListingIndex(), -1);
    EXPECT_EQ(Column(quotasOnly, "ListingCode"), (QStringList{"(1)", "(2)"}));
}

TEST_F(SubSection, FindEqualItemAfterComparesTheSixFieldsExactly)
{
    TQsSubSection *section = NewSection();
    TQsSubItem *a = AddQuota(section, QStringLiteral("人工挖土"));
    a->SetItemCode(QStringLiteral("1-1"));
    a->SetUnits(QStringLiteral("m3"));
    TQsSubItem *b = AddQuota(section, QStringLiteral("人工挖土"));
    b->SetItemCode(QStringLiteral("1-1"));
    b->SetUnits(QStringLiteral("M3"));
    TQsSubItem *c = AddQuota(section, QStringLiteral("人工挖土"));
    c->SetItemCode(QStringLiteral("1-1"));
    c->SetUnits(QStringLiteral("m3"));

    // The search begins behind the given index, so -1 covers the whole list and finds the row
    // itself. From 0 it passes b, whose unit M3 differs from m3 in case alone, and finds c at 2.
    // To find another row equal to a given one, pass that row's own index.
    EXPECT_EQ(section->FindEqualItemAfter(-1, a), 0);
    EXPECT_EQ(section->FindEqualItemAfter(0, a), 2);
    EXPECT_EQ(section->FindEqualItemAfter(2, a), -1);
    EXPECT_EQ(section->FindEqualItemAfter(-1, b), 1);
}

// ---- Calculation and notices -----------------------------------------------------------------

TEST_F(SubSection, CalculateOfAnEmptySectionAnswersOneAndCountsAsCalculated)
{
    TQsSubSection *section = NewSection();
    EXPECT_FALSE(section->GetCalculated());
    // An empty section answers 1, where one with rows answers 0, as the next test shows. The flag
    // is set in both cases, so a caller must not take 1 to mean that the section still needs
    // calculating.
    EXPECT_EQ(section->Calculate(), 1);
    EXPECT_TRUE(section->GetCalculated());
    EXPECT_EQ(section->Calculate(), 1);
}

TEST_F(SubSection, CalculateAsksEveryRowAndNoticesClearTheFlag)
{
    TQsSubSection *section = NewSection();
    TQsSubItem *a = AddQuota(section, QStringLiteral("a"), QStringLiteral("2*3"));
    TQsSubItem *b = AddQuota(section, QStringLiteral("b"), QStringLiteral("4+1"));
    // A notice sent down clears the flags of the rows, so the Calculate that follows has to reach
    // both of them again.
    section->NotifyChange(nullptr, ndDown);
    EXPECT_FALSE(a->GetCalculated());
    EXPECT_EQ(section->Calculate(), 0);
    EXPECT_TRUE(section->GetCalculated());
    EXPECT_TRUE(a->GetCalculated());
    EXPECT_TRUE(b->GetCalculated());
    EXPECT_DOUBLE_EQ(a->GetQuantity(), 6);
    EXPECT_DOUBLE_EQ(b->GetQuantity(), 5);

    // Up reaches the list and the project.
    Project->Calculate();
    // The project was calculated just before, so all three flags were set. Without that, the
    // checks below would pass even if the notice went nowhere.
    section->NotifyChange(a, ndUp);
    EXPECT_FALSE(section->GetCalculated());
    EXPECT_FALSE(List()->GetCalculated());
    EXPECT_FALSE(Project->GetCalculated());

    // The section is calculated first to have a flag to clear. The symbol named is used by no row
    // here, and the section still drops its flag.
    section->Calculate();
    section->SymbolChanged(QStringLiteral("无此变量"));
    EXPECT_FALSE(section->GetCalculated());
}

// The insert command puts a new row into a section that counts as calculated, and the
// project calculates again only after the next edit, which may be in another section. The
// new row must be calculated then: here a bill row that takes the number of the quota row
// below it.
TEST_F(SubSection, ARowInsertedIntoACalculatedSectionIsCalculatedWithTheProject)
{
    TQsSubSection *section = NewSection();
    AddQuota(section, QStringLiteral("人工挖土"), QStringLiteral("5"));
    // A second section supplies the later edit, so the bill row cannot be calculated merely
    // because its own section was edited.
    TQsSubItem *elsewhere = AddQuota(NewSection(), QStringLiteral("回填"), QStringLiteral("1"));
    ASSERT_EQ(Recalculate(*Project), 0);

    auto *bill = new TQsSubItem();
    bill->SetOwner(section);
    bill->SetImpTypeValue(itListing);
    bill->SetItemName(QStringLiteral("挖土方"));
    section->Insert(0, bill);
    // Insert has to clear the flags of the section and the project by itself. If the section
    // stayed marked as calculated, the project's next run could pass over it and leave the bill
    // row without its 5.
    EXPECT_FALSE(section->GetCalculated());
    EXPECT_FALSE(Project->GetCalculated());

    elsewhere->SetCalcExpression(QStringLiteral("2"));
    EXPECT_EQ(Project->Calculate(), 0);
    EXPECT_TRUE(bill->GetCalced());
    EXPECT_DOUBLE_EQ(bill->GetQuantity(), 5);
}

// A bill row with an empty expression takes the number of the row right below it: a quota
// row's quantity, 0 for another bill row. Moving, inserting or deleting rows around it
// changes that number, and the rows that read its symbol follow after the project's next
// calculation.
TEST_F(SubSection, ABillRowFollowsTheRowThatComesBelowIt)
{
    const auto newRow = [](TQsSubSection *Section, TQsImpType Type, const char *Expression) {
        auto *row = new TQsSubItem();
        row->SetOwner(Section);
        row->SetImpTypeValue(Type);
        row->SetItemName(QStringLiteral("新行"));
        row->SetCalcExpression(QString::fromLatin1(Expression));
        return row;
    };
    struct TCase
    {
        const char *name;
        std::function<void(TQsSubSection *)> change;
        double quantity;
    };
    // The rows start as bill, 5, 3. Both quota moves give bill, 3, 5 and moving the bill gives 5,
    // bill, 3, so 3 is below the bill each time. An inserted bill row gives 0 even though its own
    // expression is 4.
    const TCase cases[] = {
        {"the lower quota row moved up under the bill", [](TQsSubSection *S) { S->Move(2, 1); }, 3},
        {"the quota row under the bill moved down", [](TQsSubSection *S) { S->Move(1, 2); }, 3},
        {"the bill moved down between the quota rows", [](TQsSubSection *S) { S->Move(0, 1); }, 3},
        {"a quota row inserted under the bill", [&](TQsSubSection *S) { S->Insert(1, newRow(S, itQuota, "4")); }, 4},
        {"a bill row inserted under the bill", [&](TQsSubSection *S) { S->Insert(1, newRow(S, itListing, "4")); }, 0},
        {"the bill row under the bill deleted",
         [&](TQsSubSection *S) {
             S->Insert(1, newRow(S, itListing, "4"));
             // Calculating between the insertion and the deletion brings the bill row down to 0
             // first. Without this step its old 5 would still be there, and the case would pass
             // even if the deletion sent no notice. The same holds for the Extract case below.
             Recalculate(*Project);
             S->Delete(1);
         },
         5},
        {"the bill row under the bill taken out",
         [&](TQsSubSection *S) {
             TQsSubItem *row = newRow(S, itListing, "4");
             S->Insert(1, row);
             Recalculate(*Project);
             // Extract passes the row to the caller, so it is deleted here; Delete in the case
             // above frees the row itself.
             delete S->Extract(row);
         },
         5},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a new project, so no symbol or row of the case before is left. The cases
        // read Project when they run, not when the table is built, and so work on the new one.
        Project = std::make_unique<TQsProject>();
        TQsSubSection *section = NewSection();
        TQsSubItem *bill = AddListing(section, QStringLiteral("挖土方"), QString(), QStringLiteral("QD"));
        AddQuota(section, QStringLiteral("人工挖土"), QStringLiteral("5"));
        AddQuota(section, QStringLiteral("机械挖土"), QStringLiteral("3"));
        // This row sits in another section and reads the bill row through its symbol QD. It starts
        // at 10 and must end at twice the bill's new number, which shows that the change travels
        // beyond its own section.
        TQsSubItem *user = AddQuota(NewSection(), QStringLiteral("回填"), QStringLiteral("QD*2"));
        ASSERT_EQ(Recalculate(*Project), 0);
        ASSERT_DOUBLE_EQ(bill->GetQuantity(), 5);

        c.change(section);
        // Nothing is marked by hand before this call: the change itself must have cleared the
        // flags, or the bill row would keep its 5.
        Project->Calculate();
        EXPECT_TRUE(bill->GetCalced());
        EXPECT_DOUBLE_EQ(bill->GetQuantity(), c.quantity);
        EXPECT_DOUBLE_EQ(user->GetQuantity(), 2 * c.quantity);
    }
}

// ---- Sort ------------------------------------------------------------------------------------

TEST_F(SubSection, SortByUnitsAscendingThenCodeDescending)
{
    struct TRow
    {
        const char *code;
        const char *units;
    };
    const TRow rows[] = {{"1-2", "m3"}, {"1-1", "m2"}, {"1-3", "m3"}, {"1-4", "m2"}, {"1-5", "t"}};
    TQsSubSection *section = NewSection();
    for (const TRow &r : rows) {
        TQsSubItem *row = AddQuota(section, QString::fromLatin1(r.code));
        row->SetItemCode(QString::fromLatin1(r.code));
        row->SetUnits(QString::fromLatin1(r.units));
    }
    Project->SetModified(false);
    // Keys and flags go together by position, and true means descending. The units give the groups
    // m2, m3 and t; within m2 the order is 1-4, 1-1 and within m3 it is 1-3, 1-2.
    section->Sort({QStringLiteral("Units"), QStringLiteral("ItemCode")}, {false, true});
    EXPECT_EQ(Column(section, "ItemCode"), (QStringList{"1-4", "1-1", "1-3", "1-2", "1-5"}));
    EXPECT_TRUE(Project->GetModified());
}

// ---- Summary ---------------------------------------------------------------------------------

TEST_F(SubSection, RebuildSummaryMergesTheRowsAnew)
{
    TQsSubSection *section = NewSection();
    for (const char *expr : {"2", "3"}) {
        TQsSubItem *row = AddQuota(section, QStringLiteral("人工挖土"), QString::fromLatin1(expr));
        row->SetItemCode(QStringLiteral("1-1"));
    }
    Recalculate(*Project);
    // The two rows agree in code and name and merge into one line: 2 + 3 = 5, from 2 rows. The
    // second rebuild has to start from an empty list, otherwise the line would show 10 and 4.
    section->RebuildSummary();
    section->RebuildSummary();
    ASSERT_EQ(section->GetSummaryList()->Count(), 1);
    EXPECT_DOUBLE_EQ(section->GetSummaryList()->Line(0)->ItemQuantity(), 5);
    EXPECT_EQ(section->GetSummaryList()->Line(0)->RepeatCount(), 2);
}

// ---- Storage ---------------------------------------------------------------------------------

TEST_F(SubSection, WriteAndReadBackGiveAnEqualSection)
{
    // The ampersand and the quotation marks in the name make the writer escape them in the
    // attribute, and the reader has to turn them back.
    TQsSubSection *section = NewSection(QStringLiteral("土方 & \"基础\""));
    TQsSubItem *bill = AddBill(section, QStringLiteral("010101001000"), QStringLiteral("挖土方"));
    bill->SetUnits(QStringLiteral("m3"));
    // The bracketed part is a remark within the expression: it is stored with it but takes no part
    // in the calculation, so the quantity is 6.
    bill->SetCalcExpression(QStringLiteral("2*3[长乘宽]"));
    TQsSubItem *quota = AddQuota(section, QStringLiteral("人工挖土"), QStringLiteral("7"));
    quota->SetItemCode(QStringLiteral("1-1"));
    quota->SetQuota(QStringLiteral("1-1|人工挖土"));
    AddSubSpec(quota, QStringLiteral("1.5"));
    ASSERT_EQ(Recalculate(*Project), 0);

    const QByteArray xml = ElementText(*section, QsSubSectionXml::Section);
    EXPECT_TRUE(xml.startsWith(QStringLiteral("<SubSection ID=\"%1\" Name=\"土方 &amp; &quot;基础&quot;\" "
                                              "Calced=\"T\"><SubItem")
                                   .arg(section->GetID())
                                   .toUtf8()))
        << xml.constData();
    // The sequence lists opening and closing tags, and the filter matches parts of a tag name, so
    // two rows give four entries.
    EXPECT_EQ(TagSequence(xml).filter(QStringLiteral("SubItem")).size(), 4);

    auto project = std::make_unique<TQsProject>();
    TQsSubSection *read = ReadSection(*project, xml);
    ASSERT_NE(read, nullptr);

    // Equality holds here because the IDs are stored and read back, unlike after Assign, where the
    // copied rows get new ones.
    EXPECT_TRUE(read->Equals(section));
    EXPECT_EQ(read->GetID(), section->GetID());
    EXPECT_EQ(read->GetName(), section->GetName());
    for (const char *prop : {"ItemCode", "ItemName", "Units", "CalcExpression", "ImpType", "Quota"})
        EXPECT_EQ(Column(read, prop), Column(section, prop)) << prop;
    ASSERT_EQ(read->Count(), 2);
    EXPECT_EQ(read->Row(1)->Count(), 1);
    // A section read with rows is not calculated, whatever the file said; nor modified.
    EXPECT_FALSE(read->GetCalculated());
    EXPECT_FALSE(project->GetModified());
    EXPECT_EQ(Recalculate(*project), 0);
    EXPECT_DOUBLE_EQ(read->Row(0)->GetQuantity(), 6);
}

// Bill rows of a file that stored no serials (the sample project as it first shipped): each
// takes the number its code ends with, or the next free one where two codes end alike, so
// that an item added afterwards does not repeat a code of the section. Codes that end in
// no number, and rows with a stored serial, stay as they are.
TEST_F(SubSection, BillRowsReadWithoutASerialTakeTheNextFreeOne)
{
    // Rows 51, 53 and 57 share one code and become 001, 002 and 003. Row 54 has 005 stored and
    // keeps it. Row 56 ends in 000, which counts as no serial, so it takes 006 after that 005.
    // Quota row 52 and row 55, whose code has no number at its end, stay at 000.
    const QByteArray xml = R"(<SubSection ID="50" Name="土方">)"
                           R"(<SubItem Section="" ID="51" ItemCode="010101001001" ItemName="平整场地" Quota="010101001001|平整场地" Quantity="0" CalcExpression="" Notation="" Units="" QuotaSpec="清单" ImportType="Listing"/>)"
                           R"(<SubItem Section="" ID="52" ItemCode="1-1" ItemName="人工平整" Quota="1-1|人工平整" Quantity="0" CalcExpression="" Notation="" Units="" QuotaSpec="建筑" ImportType="Quota"/>)"
                           R"(<SubItem Section="" ID="53" ItemCode="010101001001" ItemName="平整场地" Quota="010101001001|平整场地" Quantity="0" CalcExpression="" Notation="" Units="" QuotaSpec="清单" ImportType="Listing"/>)"
                           R"(<SubItem Section="" ID="54" ItemCode="010101003005" ItemName="挖沟槽" Quota="010101003005|挖沟槽" Quantity="0" CalcExpression="" Notation="" Units="" QuotaSpec="清单" ImportType="Listing" CompCode="005"/>)"
                           R"(<SubItem Section="" ID="55" ItemCode="补充项" ItemName="补充" Quota="补充项|补充" Quantity="0" CalcExpression="" Notation="" Units="" QuotaSpec="清单" ImportType="Listing"/>)"
                           R"(<SubItem Section="" ID="56" ItemCode="010101003000" ItemName="挖沟槽" Quota="010101003000|挖沟槽" Quantity="0" CalcExpression="" Notation="" Units="" QuotaSpec="清单" ImportType="Listing"/>)"
                           R"(<SubItem Section="" ID="57" ItemCode="010101001001" ItemName="平整场地" Quota="010101001001|平整场地" Quantity="0" CalcExpression="" Notation="" Units="" QuotaSpec="清单" ImportType="Listing"/>)"
                           R"(</SubSection>)";
    auto project = std::make_unique<TQsProject>();
    TQsSubSection *read = ReadSection(*project, xml);
    ASSERT_NE(read, nullptr);
    ASSERT_EQ(read->Count(), 7);
    QStringList serials;
    for (int i = 0; i < read->Count(); ++i)
        serials << read->Row(i)->GetCompCode();
    // A third row of one code takes the serial after the second's new one.
    EXPECT_EQ(serials, (QStringList{QStringLiteral("001"), QStringLiteral("000"), QStringLiteral("002"),
                                    QStringLiteral("005"), QStringLiteral("000"), QStringLiteral("006"),
                                    QStringLiteral("003")}));
    EXPECT_EQ(Column(read, "ItemCode"),
              (QStringList{QStringLiteral("010101001001"), QStringLiteral("1-1"), QStringLiteral("010101001002"),
                           QStringLiteral("010101003005"), QStringLiteral("补充项"), QStringLiteral("010101003006"),
                           QStringLiteral("010101001003")}));
    // An item put in afterwards numbers on.
    EXPECT_EQ(AddBill(read, QStringLiteral("010101001001"))->GetItemCode(), QStringLiteral("010101001004"));
    // The tail of the code passed in does not matter: 001 comes out as 007, because 006 is the
    // largest serial of this list number.
    EXPECT_EQ(AddBill(read, QStringLiteral("010101003001"))->GetItemCode(), QStringLiteral("010101003007"));
}

TEST_F(SubSection, ReadingTheAttributes)
{
    struct TCase
    {
        const char *name;
        const char *xml;
        bool ok;
        const char *sectionName;
        quint32 id;
        bool calculated;
        // The default lets the cases without an IsPrint attribute leave this out; they expect a
        // section that is printed.
        bool printed = true;
    };
    const TCase cases[] = {
        {"all three", R"(<SubSection ID="42" Name="基础" Calced="T"></SubSection>)", true, "基础", 42, true},
        {"no ID, no Calced", R"(<SubSection Name="基础"/>)", true, "基础", 7, false},
        {"ID no number", R"(<SubSection ID="x" Name="a" Calced="true"/>)", true, "a", 7, true},
        {"no Name", R"(<SubSection ID="42" Calced="T"/>)", false, "", 7, false},
        {"not printed", R"(<SubSection ID="42" Name="a" Calced="T" IsPrint="F"/>)", true, "a", 42, true, false},
        {"printed said so", R"(<SubSection ID="42" Name="a" Calced="T" IsPrint="T"/>)", true, "a", 42, true, true},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.name);
        TQsSubSection section;
        // The section starts with ID 7, so a file with no ID, or with one that is not a number, is
        // seen to leave the ID alone.
        section.SetID(7);
        const TQsSaxLoadResult result = SaxLoadDocument(QByteArray(c.xml), &section);
        EXPECT_EQ(result.Ok(), c.ok);
        // Name is the one attribute that must be there, and the error text has to mention it.
        // After a failed load the fields are not compared.
        if (!c.ok) {
            EXPECT_TRUE(result.ErrorText.contains(QStringLiteral("Name"))) << result.ErrorText.toStdString();
            continue;
        }
        EXPECT_EQ(section.GetName(), QString::fromUtf8(c.sectionName));
        EXPECT_EQ(section.GetIDValue(), c.id);
        // Calced is taken from the file here, as T or true, because these sections have no rows. A
        // section read with rows drops the flag.
        EXPECT_EQ(section.GetCalculated(), c.calculated);
        EXPECT_EQ(section.GetIsPrint(), c.printed);
    }
}

// The print flag is kept with the project; a printed section writes no attribute, so the
// files of fully printed projects stay byte for byte as they were.
TEST_F(SubSection, ThePrintFlagIsWrittenOnlyWhenOff)
{
    TQsSubSection *section = NewSection(QStringLiteral("基础"));
    AddQuota(section, QStringLiteral("q1"), QStringLiteral("1"));
    ASSERT_EQ(Recalculate(*Project), 0);
    const QByteArray printed = ElementText(*section, QsSubSectionXml::Section);
    EXPECT_FALSE(printed.contains("IsPrint")) << printed.constData();

    Project->SetModified(false);
    section->SetIsPrint(false);
    EXPECT_TRUE(Project->GetModified());
    const QByteArray hidden = ElementText(*section, QsSubSectionXml::Section);
    EXPECT_TRUE(hidden.contains(" Calced=\"T\" IsPrint=\"F\"><SubItem")) << hidden.constData();
    // Cutting the attribute out must give back exactly the bytes of the printed section, so
    // switching the flag changes nothing else in the output.
    QByteArray without = hidden;
    without.replace(" IsPrint=\"F\"", "");
    EXPECT_EQ(without, printed);

    auto project = std::make_unique<TQsProject>();
    auto *read = new TQsSubSection();
    read->SetOwner(Sections(*project));
    Sections(*project)->Add(read);
    ASSERT_TRUE(LoadInto(*project, hidden, read).Ok());
    EXPECT_FALSE(read->GetIsPrint());
    // SetIsPrint marks the project as modified, but reading the same flag from a file must not, or
    // a project would count as changed as soon as it is opened.
    EXPECT_FALSE(project->GetModified());
    section->SetIsPrint(true);
    EXPECT_EQ(ElementText(*section, QsSubSectionXml::Section), printed);
}

// ---- Tender exports --------------------------------------------------------------------------

TEST_F(SubSection, FxgcPutsLeadingQuotaRowsUnderAnEmptyBill)
{
    TQsSubSection *empty = NewSection(QStringLiteral("空"));
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    // A section without rows still writes its element with the two empty children and a total of
    // 0, and no QDXM at all.
    empty->WriteTenderXml2005(&buffer);
    EXPECT_EQ(QString::fromUtf8(buffer.data()),
              QStringLiteral("<FXGC FXGCMC=\"空\" GCZJ=\"0\"><QFTJ/><QFBZ/></FXGC>"));

    TQsSubSection *section = NewSection(QStringLiteral("基础"));
    // Two quota rows come before the first bill row. They share one empty QDXM, and b1 then gets
    // its own, so the output has two QDXM for one bill row in the section.
    AddQuota(section, QStringLiteral("q1"), QStringLiteral("1"));
    AddQuota(section, QStringLiteral("q2"), QStringLiteral("2"));
    AddListing(section, QStringLiteral("b1"), QStringLiteral("3"));
    Recalculate(*Project);
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    section->WriteTenderXml2005(&out);
    const QByteArray xml = out.data();
    // Only these tags are kept for the comparison, so the expected list shows the nesting and does
    // not change with the details written inside each row.
    const QStringList outline = {"FXGC", "/FXGC", "QFTJ", "/QFTJ", "QFBZ", "/QFBZ",
                                 "QDXM", "/QDXM", "DEXM", "/DEXM"};
    QStringList tags = TagSequence(xml);
    tags.removeIf([&](const QString &tag) { return !outline.contains(tag); });
    EXPECT_EQ(tags, (QStringList{"FXGC", "QFTJ", "/QFTJ", "QFBZ", "/QFBZ", "QDXM", "DEXM",
                                             "/DEXM", "DEXM", "/DEXM", "/QDXM", "QDXM", "/QDXM", "/FXGC"}));
    // The added bill has blank texts and zero amounts. It does not take over the quantities 1 and
    // 2 of the rows placed under it.
    EXPECT_TRUE(xml.contains(QStringLiteral("<QDXM XMBM=\"\" XMMC=\"\" JLDW=\"\" GCSL=\"0\" ZHDJ=\"0\" "
                                            "HJ=\"0\" GCNR=\"\" XMTZ=\"\" JSGZ=\"\" RGF=\"0\" CLF=\"0\" "
                                            "JXF=\"0\" QGF=\"0\" LR=\"0\" ZJFS=\"合价\">")
                                 .toUtf8()));
}

TEST_F(SubSection, TenderListNodeOfQuotaRowsHasOneEmptyBill)
{
    TQsSubSection *section = NewSection(QStringLiteral("基础"));
    TQsSubItem *q1 = AddQuota(section, QStringLiteral("人工挖土"), QStringLiteral("2"));
    q1->SetItemCode(QStringLiteral("1-1"));
    TQsSubSpec *flagged = AddSubSpec(q1, QStringLiteral("1"));
    // A sub-spec with this flag is exported as a quota item of its own, right after its row and
    // under its own code. The second one, without the flag, adds no item, so the codes are 1-1,
    // 1-9, 1-2.
    flagged->SetHasSetListingQuota(true);
    flagged->SetItemCode(QStringLiteral("1-9"));
    AddSubSpec(q1, QStringLiteral("1"));
    AddQuota(section, QStringLiteral("回填"), QStringLiteral("3"))->SetItemCode(QStringLiteral("1-2"));
    Recalculate(*Project);

    QDomDocument doc;
    const QDomElement node = SpecEngNode(doc, section);
    EXPECT_EQ(node.attribute(QStringLiteral("CODE")), QStringLiteral("0001"));
    EXPECT_EQ(node.attribute(QStringLiteral("NAME")), QStringLiteral("基础"));
    // Both quota rows go into one item, since no bill row separates them.
    ASSERT_EQ(node.childNodes().size(), 1);
    const QDomElement item = node.firstChildElement();
    QStringList names;
    for (QDomElement child = item.firstChildElement(); !child.isNull(); child = child.nextSiblingElement()) {
        names << child.tagName();
        // QUOTAITEMS is left out of the check because text() also gathers the text of nested
        // elements, and the quota rows are in there. The other children are written even when
        // empty, in the fixed order compared below.
        if (child.tagName() != QStringLiteral("QUOTAITEMS")) {
            EXPECT_TRUE(child.text().isEmpty()) << child.tagName().toStdString();
        }
    }
    EXPECT_EQ(names, (QStringList{"LISTNO", "LISTNAME", "CHARACTORNAME", "UNIT", "QUANTITY", "CONCRETECODE",
                                  "CALCWAY", "ENGCONTENTITEMS", "CHARACTERITEMS", "CALCULATERULE",
                                  "QUOTAITEMS"}));
    const QDomElement quotas = item.firstChildElement(QStringLiteral("QUOTAITEMS"));
    QStringList codes;
    for (QDomElement q = quotas.firstChildElement(); !q.isNull(); q = q.nextSiblingElement())
        codes << q.firstChildElement(QStringLiteral("QUOTACODE")).text();
    EXPECT_EQ(codes, (QStringList{"1-1", "1-9", "1-2"}));
    const QDomElement first = quotas.firstChildElement();
    EXPECT_EQ(first.firstChildElement(QStringLiteral("QUANTITY")).text(), QStringLiteral("2"));
    EXPECT_EQ(first.firstChildElement(QStringLiteral("ADJUST")).attribute(QStringLiteral("CAF")),
              QStringLiteral("false"));
}

TEST_F(SubSection, TenderListNodeOfABillHoldsItsCharacteristics)
{
    TQsSubSection *section = NewSection(QStringLiteral("基础"));
    TQsSubItem *bill = AddBill(section, QStringLiteral("010101001000"), QStringLiteral("挖土方"));
    bill->SetUnits(QStringLiteral("m3"));
    bill->SetCalcExpression(QStringLiteral("4"));
    // The name given to AddCharactor ends up in NAME and the content set on the new entry in
    // DESCRIPTION.
    bill->GetCharactorList()->AddCharactor(QStringLiteral("土壤类别"))->SetContent(QStringLiteral("三类土"));
    AddQuota(section, QStringLiteral("人工挖土"), QStringLiteral("4"))->SetItemCode(QStringLiteral("1-1"));
    Recalculate(*Project);

    QDomDocument doc;
    const QDomElement node = SpecEngNode(doc, section);
    const QDomElement item = node.firstChildElement();
    // The code carries the serial given when the row was added: 000 has become 001.
    EXPECT_EQ(item.firstChildElement(QStringLiteral("LISTNO")).text(), QStringLiteral("010101001001"));
    EXPECT_EQ(item.firstChildElement(QStringLiteral("LISTNAME")).text(), QStringLiteral("挖土方"));
    EXPECT_EQ(item.firstChildElement(QStringLiteral("UNIT")).text(), QStringLiteral("m3"));
    EXPECT_EQ(item.firstChildElement(QStringLiteral("QUANTITY")).text(), QStringLiteral("4"));
    const QDomElement characteristic =
        item.firstChildElement(QStringLiteral("CHARACTERITEMS")).firstChildElement(QStringLiteral("ITEM"));
    EXPECT_EQ(characteristic.firstChildElement(QStringLiteral("NAME")).text(), QStringLiteral("土壤类别"));
    EXPECT_EQ(characteristic.firstChildElement(QStringLiteral("DESCRIPTION")).text(), QStringLiteral("三类土"));
    // The quota row that follows the bill row is exported inside the bill's own item and not under
    // an empty one.
    EXPECT_EQ(item.firstChildElement(QStringLiteral("QUOTAITEMS")).childNodes().size(), 1);
}
