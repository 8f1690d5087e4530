/*
 * Checks a project's symbol table: look-up by name, registration and removal by items, the name
 * index kept beside the entry list, and the XML element the table is stored as. Tests of values
 * add items that register their symbols and run CalculateAll first, because an item that is not
 * calculated gives no value. Tests of the file form feed text to SaxLoadDocument instead, which
 * leaves the entries unlinked; an entry then finds its item through its ID path when a value is
 * asked for or EvaluateAll runs. Each test makes its own project, so no state passes between them.
 */
#include "tstQsSymbolFixture.h"
#include "unMessageService.h"
#include "unQsError.h"
#include "unQsSAXHandler.h"

#include <QBuffer>

#include <functional>
#include <memory>

#include <gtest/gtest.h>

namespace {

// Wraps the children of a project in a complete document. The project gets ID 1, so an ItemIdPath
// in the body starts with "1.": the node with ID 2 directly below the project is "1.2".
QByteArray Doc(const char *projectBody)
{
    return QByteArray("<TESTDOC><PROJECT ID=\"1\" NM=\"p\" MX=\"100\">") + projectBody + "</PROJECT></TESTDOC>";
}

// Asks the table for a value and hands back whatever GetValue left in the variable, even when the
// answer was false; pass Found to tell the two apart.
double ValueOf(TQsSymbolTable &Table, const QString &Name, bool *Found = nullptr)
{
    // Starts at -1, a value no item here has, so that a variable GetValue did not touch differs
    // from one it set to 0.
    double value = -1;
    const bool found = Table.GetValue(Name, value);
    if (Found)
        *Found = found;
    return value;
}

// The symbols in list order and in the spelling the entries hold, so one comparison checks the
// count, the order and the case.
QStringList Symbols(const TQsSymbolTable &Table)
{
    QStringList symbols;
    for (int i = 0; i < Table.Count(); ++i)
        symbols << Table.Entry(i)->GetSymbol();
    return symbols;
}

} // namespace

// ---- Look-up ----------------------------------------------------------------------------

TEST(QsSymbolTable, SymbolsMatchIgnoringTheCaseOfAsciiLettersOnly)
{
    TTestCalcProject project;
    // Five symbols that must not collide under the table's own folding; ASCII "ab" and full-width
    // "ａｂ" count as two.
    const QStringList defined = {QStringLiteral("ab"), QStringLiteral("土方"), QStringLiteral("ａｂ"),
                                 QStringLiteral("é1"), QStringLiteral("x_1.Y")};
    for (const QString &symbol : defined)
        project.AddItem(symbol, 1);
    // Stops here if one of them was refused as a duplicate, since the cases below would then fail
    // for the wrong reason.
    ASSERT_EQ(project.Symbols().Count(), defined.size());

    // Found holds the spelling that was registered, not the one asked for: asking "AB" must lead
    // to the entry "ab".
    struct TCase
    {
        const char *Name;
        QString Asked;
        QString Found; // empty: none
    } const cases[] = {
        {"same text", QStringLiteral("ab"), QStringLiteral("ab")},
        {"capitals", QStringLiteral("AB"), QStringLiteral("ab")},
        {"mixed case", QStringLiteral("aB"), QStringLiteral("ab")},
        {"Chinese, exactly", QStringLiteral("土方"), QStringLiteral("土方")},
        {"Chinese, other characters", QStringLiteral("土石方"), QString()},
        {"full-width letters are not folded", QStringLiteral("ＡＢ"), QString()},
        {"full-width against ASCII", QStringLiteral("ａｂ"), QStringLiteral("ａｂ")},
        {"accented capital is another character", QStringLiteral("É1"), QString()},
        {"digits and marks kept", QStringLiteral("X_1.y"), QStringLiteral("x_1.Y")},
        {"prefix is not a match", QStringLiteral("a"), QString()},
        {"empty name", QString(), QString()},
    };
    for (const TCase &c : cases) {
        const TQsSymbolTableItem *entry = project.Symbols().FindBySymbol(c.Asked);
        // A missing entry is turned into an empty string so that hits and misses go through the
        // same comparison; no symbol defined here is empty, so the two cannot be confused.
        EXPECT_EQ(entry ? entry->GetSymbol() : QString(), c.Found) << c.Name;
    }
}

TEST(QsSymbolTable, ASecondSymbolInAnyCaseIsRefusedAndTheFirstAnswers)
{
    TTestCalcProject project;
    TTestCalcItem *a = project.AddItem(QStringLiteral("ab"), 5);
    // Added without a symbol, so that the refusal shows up as the answer of the SetSymbol call
    // below.
    TTestCalcItem *b = project.AddItem(QString(), 7);
    EXPECT_EQ(b->SetSymbol(QStringLiteral("AB")), -1);
    EXPECT_EQ(project.Symbols().Count(), 1);
    EXPECT_EQ(project.RegisterSymbol(a), -1) << "registering the same item twice is refused as well";

    ASSERT_EQ(project.CalculateAll(), 0);
    bool found = false;
    // 5 is the value of the first item; 7 would mean that the refused item had taken over the
    // entry.
    EXPECT_EQ(ValueOf(project.Symbols(), QStringLiteral("aB"), &found), 5);
    EXPECT_TRUE(found);
    EXPECT_EQ(project.Symbols().FindBySymbol(QStringLiteral("AB"))->LinkedItem(), a);
}

TEST(QsSymbolTable, ValuesComeOnlyFromCalculatedItemsThatDefineSymbols)
{
    TTestCalcProject project;
    TTestCalcItem *a = project.AddItem(QStringLiteral("a"), 3);
    bool found = true;
    // An entry exists but its item has no value yet: GetValue answers false and overwrites the -1
    // with 0.
    EXPECT_EQ(ValueOf(project.Symbols(), QStringLiteral("a"), &found), 0) << "set to 0 when not answered";
    EXPECT_FALSE(found) << "the item is not calculated yet";

    // With no entry at all the variable keeps its -1, so callers must go by the answer and not by
    // the number.
    EXPECT_EQ(ValueOf(project.Symbols(), QStringLiteral("nobody"), &found), -1) << "untouched without an entry";
    EXPECT_FALSE(found);

    ASSERT_EQ(project.CalculateAll(), 0);
    EXPECT_EQ(ValueOf(project.Symbols(), QStringLiteral("A"), &found), 3);
    EXPECT_TRUE(found);
    // Clears only the calculated flag; the item still holds its quantity of 3, yet the table must
    // stop handing it out.
    a->Invalidate();
    ValueOf(project.Symbols(), QStringLiteral("a"), &found);
    EXPECT_FALSE(found);

    // Only items that define symbols are registered.
    TTestNode *plain = project.AddNode(QStringLiteral("plain"));
    // A plain node does not implement IQsSymbolItem, so there is no symbol to register; both calls
    // answer -1 instead of raising, and removing null does the same.
    EXPECT_EQ(project.RegisterSymbol(plain), -1);
    EXPECT_EQ(project.UnregisterSymbol(plain), -1);
    EXPECT_EQ(project.UnregisterSymbol(nullptr), -1);
    EXPECT_EQ(project.AddItem(QString(), 1)->SetSymbol(QString()), -1) << "an empty symbol";

    // An entry whose path no longer leads to an item.
    auto *stale = new TQsSymbolTableItem(QStringLiteral("gone"), QStringLiteral("1.999"));
    // Built by hand because registration would need a real item. The table is its owner, and no
    // item of this small project has the ID 999.
    stale->SetOwner(&project.Symbols());
    project.Symbols().Add(stale);
    ValueOf(project.Symbols(), QStringLiteral("gone"), &found);
    EXPECT_FALSE(found);
    // The look-up above tried to follow the path; the failure must leave null here, not a
    // half-made link.
    EXPECT_EQ(stale->LinkedItem(), nullptr) << "a failed look-up leaves the link empty";
}

// ---- Removal and renaming ---------------------------------------------------------------

TEST(QsSymbolTable, AnItemRemovesOnlyTheSymbolItOwns)
{
    TTestCalcProject project;
    TTestCalcItem *a = project.AddItem(QStringLiteral("ab"), 5);
    TTestCalcItem *b = project.AddItem(QString(), 7);
    // The answer is -1, but the item keeps the refused text as its own symbol, which is what makes
    // the deletion below worth checking.
    ASSERT_EQ(b->SetSymbol(QStringLiteral("AB")), -1);

    // B carries the symbol, but the entry is A's: deleting B leaves it.
    project.DeleteItem(b);
    // Removal by symbol text alone would have taken the entry "ab" here, because "AB" matches it.
    ASSERT_EQ(Symbols(project.Symbols()), QStringList{QStringLiteral("ab")});
    ASSERT_EQ(project.CalculateAll(), 0);
    EXPECT_EQ(ValueOf(project.Symbols(), QStringLiteral("ab")), 5);

    // Renaming a refused item does not take the entry either.
    TTestCalcItem *c = project.AddItem(QString(), 9);
    ASSERT_EQ(c->SetSymbol(QStringLiteral("Ab")), -1);
    // SetSymbol first unregisters the old "Ab", which must leave A's entry alone, then registers
    // "cd". The answer 1 is the index of the new entry, behind "ab" at 0.
    EXPECT_EQ(c->SetSymbol(QStringLiteral("cd")), 1);
    EXPECT_EQ(Symbols(project.Symbols()), (QStringList{QStringLiteral("ab"), QStringLiteral("cd")}));

    // The owner's own deletion does remove it, and returns its former index.
    TTestCalcItem *d = project.AddItem(QStringLiteral("ef"), 1);
    Q_UNUSED(d);
    // The list is "ab", "cd", "ef" at this point, so A's entry stands at 0 and the two others move
    // up by one.
    EXPECT_EQ(project.UnregisterSymbol(a), 0);
    EXPECT_EQ(Symbols(project.Symbols()), (QStringList{QStringLiteral("cd"), QStringLiteral("ef")}));
    EXPECT_EQ(project.UnregisterSymbol(a), -1) << "nothing left to remove";
}

// Follows one rename through the list, the index and a calculation that was waiting for the new
// name.
TEST(QsSymbolTable, RenamingMovesTheSymbolToTheNewName)
{
    TTestCalcProject project;
    TTestCalcItem *a = project.AddItem(QStringLiteral("ab"), 5);
    // Uses "XY" while the item is later renamed to "xy", so the calculation also depends on the
    // case folding.
    TTestCalcItem *b = project.AddItem(QStringLiteral("cd"), 2, {QStringLiteral("XY")});
    ASSERT_EQ(project.CalculateAll(), -1) << "nothing defines xy yet";

    // "ab" leaves index 0, "cd" moves up to 0, and the new entry is appended at 1.
    EXPECT_EQ(a->SetSymbol(QStringLiteral("xy")), 1);
    EXPECT_EQ(project.Symbols().FindBySymbol(QStringLiteral("ab")), nullptr);
    EXPECT_EQ(project.Symbols().FindBySymbol(QStringLiteral("XY"))->LinkedItem(), a);
    // The second run picks up the item left unresolved by the first one: its base 2 plus the 5 now
    // found under "xy" gives 7.
    ASSERT_EQ(project.CalculateAll(), 0);
    EXPECT_EQ(b->GetQuantity(), 7);

    // The freed name can be taken by another item.
    TTestCalcItem *c = project.AddItem(QStringLiteral("AB"), 1);
    // The look-up must reach the new item, so neither the list nor the index may still hold the
    // old entry under this name.
    EXPECT_EQ(project.Symbols().FindBySymbol(QStringLiteral("ab"))->LinkedItem(), c);
}

// Covers removal by link, for an entry that cannot be found through the item's own symbol.
TEST(QsSymbolTable, AnEntryLinkedUnderAnotherSymbolGoesWithItsItem)
{
    // A table that disagrees with the items' own symbols, as a damaged file may hold:
    // the entry "zz" stands for the item whose own symbol is "ab".
    TScriptedMessageService messages;
    TTestCalcProject project;
    // The node has ID 2 under project 1, which is the path "1.2" in the entry. Reading a node does
    // not register its code "ab", so "zz" is the table's one entry.
    ASSERT_TRUE(SaxLoadDocument(Doc("<Node ID=\"2\" CD=\"ab\" NM=\"\" RK=\"4\"/>"
                                    "<SymbolTable ID=\"3\">"
                                    "<SymbolItem ID=\"4\" Symbol=\"zz\" ItemIdPath=\"1.2\"></SymbolItem>"
                                    "</SymbolTable>"),
                                &project)
                    .Ok());
    auto *item = dynamic_cast<TTestCalcItem *>(project.GetItem(0));
    ASSERT_NE(item, nullptr);
    ASSERT_EQ(project.CalculateAll(), 0);
    // The value 4 comes from the node's RK. Answering it also links the entry to the item, which
    // is the state the deletion needs.
    EXPECT_EQ(ValueOf(project.Symbols(), QStringLiteral("zz")), 4);

    // Looking for "ab" would find nothing to remove; the entry has to be recognised by its link,
    // or it would point to freed memory.
    project.DeleteItem(item);
    EXPECT_EQ(project.Symbols().Count(), 0) << "no entry keeps a link to the freed item";
    bool found = true;
    // The index is asked as well, because an empty list alone does not show that the name is gone
    // from it.
    ValueOf(project.Symbols(), QStringLiteral("zz"), &found);
    EXPECT_FALSE(found);
}

// The counterpart for entries that are still unlinked: ownership has to be decided by comparing
// the stored path with the item's path.
TEST(QsSymbolTable, EntriesReadFromAFileAreRemovedByTheirPathBeforeTheyAreLinked)
{
    TScriptedMessageService messages;
    TTestCalcProject project;
    ASSERT_TRUE(SaxLoadDocument(Doc("<Node ID=\"2\" CD=\"ab\" NM=\"\" RK=\"1\"/>"
                                    "<Node ID=\"5\" CD=\"AB\" NM=\"\" RK=\"2\"/>"
                                    "<Node ID=\"6\" CD=\"cd\" NM=\"\" RK=\"3\"/>"
                                    "<SymbolTable ID=\"3\">"
                                    "<SymbolItem ID=\"4\" Symbol=\"ab\" ItemIdPath=\"1.2\"></SymbolItem>"
                                    "<SymbolItem ID=\"7\" Symbol=\"cd\" ItemIdPath=\"1.6\"></SymbolItem>"
                                    "</SymbolTable>"),
                                &project)
                    .Ok());
    ASSERT_EQ(project.Count(), 3);
    // Loading alone must not link the entries; otherwise the deletions below would not exercise
    // the path comparison.
    ASSERT_EQ(project.Symbols().Entry(0)->LinkedItem(), nullptr);

    // Item 5 carries "AB" too but never had the entry.
    project.DeleteItem(dynamic_cast<TTestCalcItem *>(project.GetItem(1)));
    // The deleted item has the path "1.5", while the entry "ab" says "1.2", so the matching symbol
    // is not enough to remove it.
    EXPECT_EQ(Symbols(project.Symbols()), (QStringList{QStringLiteral("ab"), QStringLiteral("cd")}));

    // Index 1 is now the node with ID 6, which moved up after the first deletion; its path "1.6"
    // is that of the entry "cd".
    project.DeleteItem(dynamic_cast<TTestCalcItem *>(project.GetItem(1)));
    EXPECT_EQ(Symbols(project.Symbols()), QStringList{QStringLiteral("ab")});
}

// ---- The index beside the list ----------------------------------------------------------

TEST(QsSymbolTable, TheIndexFollowsEveryListOperation)
{
    TTestCalcProject project;
    TQsSymbolTable &table = project.Symbols();
    // Makes an entry owned by the table but not yet in its list; it has no path, as these checks
    // need no item.
    auto entry = [&](const char *symbol) {
        auto *e = new TQsSymbolTableItem(QString::fromUtf8(symbol), QString());
        e->SetOwner(&table);
        return e;
    };
    // Direct list operations may hold one symbol twice; the first in list order answers.
    TQsSymbolTableItem *first = entry("x");
    TQsSymbolTableItem *second = entry("X");
    TQsSymbolTableItem *other = entry("y");
    table.Add(first);
    // Add takes "X" although "x" is there: the refusal of duplicates belongs to registration, not
    // to the list.
    table.Add(second);
    table.Add(other);
    EXPECT_EQ(table.FindBySymbol(QStringLiteral("x")), first);

    // The list becomes X, x, y. The index has to follow the order, not just the set of entries.
    table.Move(1, 0);
    EXPECT_EQ(table.FindBySymbol(QStringLiteral("x")), second) << "moved before the other";

    // Extract hands the entry back alive, so the same object can be inserted again below.
    EXPECT_EQ(table.Extract(second), second);
    EXPECT_EQ(table.FindBySymbol(QStringLiteral("X")), first);
    table.Insert(0, second);
    EXPECT_EQ(table.FindBySymbol(QStringLiteral("X")), second) << "inserted before the other";

    // Renames an entry while it is in the list, which now reads z, x, y; the older "x" has to
    // answer again for the name that became free.
    second->SetSymbol(QStringLiteral("z"));
    EXPECT_EQ(table.FindBySymbol(QStringLiteral("x")), first) << "a renamed entry leaves its old name";
    EXPECT_EQ(table.FindBySymbol(QStringLiteral("Z")), second);

    // The flag true sorts descending here, so z, x, y becomes z, y, x.
    table.Sort({QStringLiteral("Symbol")}, {true});
    EXPECT_EQ(Symbols(table), (QStringList{QStringLiteral("z"), QStringLiteral("y"), QStringLiteral("x")}));
    EXPECT_EQ(table.FindBySymbol(QStringLiteral("y")), other);

    // Index 1 is "y" only because of the sort above; these steps build on each other and cannot be
    // reordered.
    table.Delete(1);
    EXPECT_EQ(table.FindBySymbol(QStringLiteral("y")), nullptr);
    // The answer is the former index: "x" stood at 1, behind "z", once "y" was gone.
    EXPECT_EQ(table.Remove(first), 1);
    EXPECT_EQ(table.FindBySymbol(QStringLiteral("x")), nullptr);
    table.Clear();
    EXPECT_EQ(table.FindBySymbol(QStringLiteral("z")), nullptr);

    // An entry taken out of the table no longer reaches its index.
    TQsSymbolTableItem *loose = entry("w");
    table.Add(loose);
    table.Extract(loose);
    // The rename happens outside the list, so it must not put the new name into the table's index.
    loose->SetSymbol(QStringLiteral("v"));
    EXPECT_EQ(table.FindBySymbol(QStringLiteral("v")), nullptr);
    // After Extract the entry belongs to the caller, so the test frees it.
    delete loose;

    // The insertion is expected to fail, so ownership stays with the test. Being declared after
    // the project, the entry is freed while its owner table still exists.
    const std::unique_ptr<TQsSymbolTableItem> refused(entry("q"));
    // The table is empty again, so 0 is the one position an insertion could use; 1 is already out
    // of range.
    EXPECT_THROW(table.Insert(1, refused.get()), EListError);
    EXPECT_THROW(table.Delete(0), EListError);
    EXPECT_THROW(table.Move(0, 0), EListError);
    // Unlike the list operations above, reading past the end answers null instead of raising.
    EXPECT_EQ(table.GetItem(0), nullptr);
    TTestNode foreign;
    EXPECT_THROW(table.Add(&foreign), EAssertionFailed) << "the table holds only its entries";
}

// One entry can be linked and one cannot, so the answer and the links are checked separately.
TEST(QsSymbolTable, EvaluateAllLinksEveryEntryThatCanBeLinked)
{
    TScriptedMessageService messages;
    TTestCalcProject project;
    ASSERT_TRUE(SaxLoadDocument(Doc("<Node ID=\"2\" CD=\"ab\" NM=\"\" RK=\"1\"/>"
                                    "<SymbolTable ID=\"3\">"
                                    "<SymbolItem ID=\"4\" Symbol=\"ab\" ItemIdPath=\"1.2\"></SymbolItem>"
                                    "<SymbolItem ID=\"5\" Symbol=\"lost\" ItemIdPath=\"1.9\"></SymbolItem>"
                                    "</SymbolTable>"),
                                &project)
                    .Ok());
    // False reports the entry "lost", whose path "1.9" leads nowhere; the link made for the other
    // entry stays.
    EXPECT_FALSE(project.Symbols().EvaluateAll());
    EXPECT_EQ(project.Symbols().Entry(0)->LinkedItem(), project.GetItem(0));
    EXPECT_EQ(project.Symbols().Entry(1)->LinkedItem(), nullptr);
}

// ---- The element ------------------------------------------------------------------------

TEST(QsSymbolTable, TheElementIsWrittenAndReadBack)
{
    TScriptedMessageService messages;
    TTestCalcProject saved;
    TTestNode *section = saved.AddNode(QStringLiteral("section"));
    saved.AddItem(QStringLiteral("土方&<量>"), 2);
    // Sits below the section, so its path has one part more than that of an item directly in the
    // project.
    TTestCalcItem *inner = saved.AddItem(QStringLiteral("b\"1"), 3, {}, section);
    const QString innerPath = inner->GetIDPath();
    const QByteArray document = SaveTestDocument(saved);

    // The symbols contain &, <, > and a quote to show that they are escaped as attribute values.
    // IDs are taken from the objects, and the last path from the item itself, which ties the
    // stored path to GetIDPath.
    const QByteArray expected = QStringLiteral("<SymbolTable ID=\"%1\">"
                                               "<SymbolItem ID=\"%2\" Symbol=\"土方&amp;&lt;量&gt;\" ItemIdPath=\"%3\"></SymbolItem>"
                                               "<SymbolItem ID=\"%4\" Symbol=\"b&quot;1\" ItemIdPath=\"%5\"></SymbolItem>"
                                               "</SymbolTable>")
                                    .arg(saved.Symbols().GetID(), saved.Symbols().Entry(0)->GetID(),
                                         saved.Symbols().Entry(0)->GetItemIdPath(),
                                         saved.Symbols().Entry(1)->GetID(), innerPath)
                                    .toUtf8();
    EXPECT_TRUE(document.contains(expected)) << document.constData();

    TTestCalcProject loaded;
    const TQsSaxLoadResult result = SaxLoadDocument(document, &loaded);
    ASSERT_TRUE(result.Ok()) << qPrintable(result.ErrorText);
    EXPECT_TRUE(messages.Shown().isEmpty()) << qPrintable(messages.Texts().join('\n'));
    ASSERT_EQ(loaded.Symbols().Count(), 2);
    EXPECT_EQ(loaded.Symbols().GetID(), saved.Symbols().GetID());
    for (int i = 0; i < 2; ++i) {
        const TQsSymbolTableItem *was = saved.Symbols().Entry(i);
        const TQsSymbolTableItem *is = loaded.Symbols().Entry(i);
        EXPECT_EQ(is->GetID(), was->GetID()) << i;
        EXPECT_EQ(is->GetSymbol(), was->GetSymbol()) << i;
        EXPECT_EQ(is->GetItemIdPath(), was->GetItemIdPath()) << i;
        EXPECT_EQ(is->LinkedItem(), nullptr) << "links wait for their first use";
    }
    // Compares the whole document, so a lost ID, a changed order or a different escape anywhere in
    // it would show.
    EXPECT_EQ(SaveTestDocument(loaded), document) << "written back unchanged";

    // The entries find the items read from the file, and IDs read are never handed out
    // again.
    ASSERT_EQ(loaded.CalculateAll(), 0);
    EXPECT_EQ(ValueOf(loaded.Symbols(), QStringLiteral("土方&<量>")), 2);
    EXPECT_EQ(ValueOf(loaded.Symbols(), QStringLiteral("B\"1")), 3);
    TTestCalcItem *added = loaded.AddItem(QStringLiteral("new"), 1);
    // Both the new entry and the new item need IDs above that of the last entry saved; a repeated
    // ID would make ID paths ambiguous.
    EXPECT_GT(loaded.Symbols().Entry(2)->GetIDValue(), saved.Symbols().Entry(1)->GetIDValue());
    EXPECT_GT(added->GetIDValue(), saved.Symbols().Entry(1)->GetIDValue());
}

// Covers the short form without an ID or children, both written and read.
TEST(QsSymbolTable, AnEmptyTableIsAnEmptyElement)
{
    TScriptedMessageService messages;
    TTestCalcProject saved;
    const QByteArray document = SaveTestDocument(saved);
    EXPECT_TRUE(document.contains("<Node/><SymbolTable/></PROJECT>")) << document.constData();

    TTestCalcProject loaded;
    ASSERT_TRUE(SaxLoadDocument(document, &loaded).Ok());
    EXPECT_EQ(loaded.Symbols().Count(), 0);
}

// Attributes are read in the order ID, Symbol, ItemIdPath, and the first one missing or unreadable
// ends the reading of that entry without an error. With no symbol, for example, the ID 8 is kept
// but the path stays empty although it is in the file.
TEST(QsSymbolTable, ReadingStopsQuietlyAtTheFirstMissingAttribute)
{
    struct TCase
    {
        const char *Name;
        const char *Element;
        quint32 ID;
        const char *Symbol;
        const char *Path;
    } const cases[] = {
        {"all three", "<SymbolItem ID=\"8\" Symbol=\"s\" ItemIdPath=\"1.2\"/>", 8, "s", "1.2"},
        {"element names in any case", "<SYMBOLITEM ID=\"8\" Symbol=\"s\" ItemIdPath=\"1.2\"></SYMBOLITEM>", 8, "s", "1.2"},
        {"no ID", "<SymbolItem Symbol=\"s\" ItemIdPath=\"1.2\"/>", 0, "", ""},
        {"ID not a number", "<SymbolItem ID=\"x8\" Symbol=\"s\" ItemIdPath=\"1.2\"/>", 0, "", ""},
        {"negative ID", "<SymbolItem ID=\"-8\" Symbol=\"s\" ItemIdPath=\"1.2\"/>", 0, "", ""},
        {"no symbol", "<SymbolItem ID=\"8\" ItemIdPath=\"1.2\"/>", 8, "", ""},
        {"no path", "<SymbolItem ID=\"8\" Symbol=\"s\"/>", 8, "s", ""},
        {"unknown child element", "<SymbolItem ID=\"8\" Symbol=\"s\" ItemIdPath=\"1.2\"><Extra/></SymbolItem>", 8, "s", "1.2"},
    };
    for (const TCase &c : cases) {
        TScriptedMessageService messages;
        TTestCalcProject project;
        const QByteArray body = QByteArray("<SymbolTable ID=\"3\">") + c.Element + "</SymbolTable>";
        const TQsSaxLoadResult result = SaxLoadDocument(Doc(body.constData()), &project);
        ASSERT_TRUE(result.Ok()) << c.Name << ": " << qPrintable(result.ErrorText);
        // Even an entry with nothing readable in it is still added to the table.
        ASSERT_EQ(project.Symbols().Count(), 1) << c.Name;
        const TQsSymbolTableItem *entry = project.Symbols().Entry(0);
        EXPECT_EQ(entry->GetIDValue(), c.ID) << c.Name;
        EXPECT_EQ(entry->GetSymbol(), QString::fromUtf8(c.Symbol)) << c.Name;
        EXPECT_EQ(entry->GetItemIdPath(), QString::fromUtf8(c.Path)) << c.Name;
        // In the cases without a symbol this asks for the empty name and must find the entry: the
        // index holds empty symbols too when the list does.
        EXPECT_EQ(project.Symbols().FindBySymbol(QString::fromUtf8(c.Symbol)), entry) << c.Name;
    }

    // The table's own ID: a missing or unreadable one is ignored.
    for (const char *head : {"<SymbolTable>", "<SymbolTable ID=\"abc\">"}) {
        TScriptedMessageService messages;
        TTestCalcProject project;
        // Taken before loading, as the table already has an ID of its own that the file may fail
        // to replace.
        const QString before = project.Symbols().GetID();
        const QByteArray body = QByteArray(head) + "</SymbolTable>";
        ASSERT_TRUE(SaxLoadDocument(Doc(body.constData()), &project).Ok()) << head;
        EXPECT_EQ(project.Symbols().GetID(), before) << head;
    }
}

namespace {

// An entry whose writing raises, to see which message reaches the caller of the table.
class TFailingEntry : public TQsSymbolTableItem
{
public:
    int SaveToStream(QIODevice *) override { throw EQsError(QStringLiteral("disk full")); }
};

} // namespace

// Checks the text of the raised errors, character by character, for a failed write and for the
// storage forms the table does not offer.
TEST(QsSymbolTable, FailuresNameTheTable)
{
    TTestCalcProject project;
    auto *entry = new TFailingEntry();
    entry->SetOwner(&project.Symbols());
    project.Symbols().Add(entry);
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    try {
        project.Symbols().SaveToStream(&buffer);
        ADD_FAILURE() << "a failed entry must raise";
    } catch (const EQsError &e) {
        // The entry's own "disk full" is replaced by the table's message.
        EXPECT_EQ(e.Message(), QStringLiteral("TQsSymbolTable: TSectionShpae Write COMP Error!"));
    }

    // The table has only its element form.
    TQsSymbolTable &table = project.Symbols();
    // The calls are kept as functions so that one loop can run them; they refer to table and
    // buffer of this test and run before either goes. Empty elements will do as arguments, since
    // each call is expected to raise.
    struct TCase
    {
        const char *Name;
        std::function<void()> Call;
        QString Message;
    } const cases[] = {
        {"ReadFromStream", [&] { table.ReadFromStream(&buffer); }, QStringLiteral("TQsSymbolTable.ReadFromStream方法未实现")},
        {"ReadFromXMLNode", [&] { table.ReadFromXMLNode(QDomElement()); }, QStringLiteral("TQsSymbolTable.ReadFromXMLNode方法未实现")},
        {"SaveToXMLNode", [&] { table.SaveToXMLNode(QDomElement()); }, QStringLiteral("TQsSymbolTable.SaveToXMLNode方法未实现")},
        {"ReadFromXMLSysNode", [&] { table.ReadFromXMLSysNode(QDomElement()); }, QStringLiteral("TQsSymbolTable.ReadFromStream方法未实现")},
        {"SaveToXMLSysNode", [&] { table.SaveToXMLSysNode(QDomElement()); }, QStringLiteral("TQsSymbolTable.ReadFromStream方法未实现")},
    };
    for (const TCase &c : cases) {
        try {
            c.Call();
            ADD_FAILURE() << c.Name << " must raise";
        } catch (const EQsError &e) {
            EXPECT_EQ(e.Message(), c.Message) << c.Name;
        }
    }
}
