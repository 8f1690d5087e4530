// Quota adjustments: finding one by name and type, keeping one concrete adjustment per
// item, their element in the exchange file, and their place outside the tree of IDs.

#include "tstQsBusiFixture.h"
#include "tstQsLibraryItem.h"
#include "unMessageService.h"
#include "unQsQuotaAdjust.h"
#include "unQsSAXHandler.h"

#include <QBuffer>

#include <gtest/gtest.h>

namespace {

// Another kind of adjustment, for the type test of FindAdjust.
class TTestStdAdjust : public TQsBaseQuotaAdjust
{
    // Q_GADGET in a source file needs the moc output included at the end of this same file;
    // without that line the class's meta-object has no definition.
    Q_GADGET
    QS_GADGET_META

public:
    TTestStdAdjust() : TQsBaseQuotaAdjust(qatStdAdj) {}
    // Writes nothing and reports 0, so this kind adds no element of its own to a written list.
    int SaveToStream(QIODevice *) override { return 0; }
};

// Collects the list's output in memory with no document around it, so a test can compare the
// elements byte for byte. The byte array is returned by value and outlives the local buffer.
QByteArray Written(TQsQuotaAdjustList &List)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    List.SaveToStream(&buffer);
    return buffer.data();
}

} // namespace

TEST(QsQuotaAdjust, FindAdjustByExactNameAndType)
{
    TQsQuotaAdjustList list;
    // The standard adjustment gets its owner and its place in the list by hand, whereas
    // SetConcreteAdjust creates the entry itself. Both are called C20, so the type alone can tell
    // them apart.
    auto *standard = new TTestStdAdjust();
    standard->SetName(QStringLiteral("C20"));
    standard->SetOwner(&list);
    list.Add(standard);
    TQsConcreteAdjust *concrete = list.SetConcreteAdjust(QStringLiteral("C20"), QStringLiteral("C20->C25"));

    struct Case
    {
        const char *name;
        QString adjustName;
        TQsBaseQuotaAdjust::TQsQuotaAdjustType type;
        TQsBaseQuotaAdjust *found;
    };
    // A null pointer stands for "not found". The rows with "c20" and "C20 " show that the name is
    // compared without folding case or trimming blanks.
    const Case cases[] = {
        {"concrete of that name", QStringLiteral("C20"), TQsBaseQuotaAdjust::qatConcreteAdj, concrete},
        {"standard of that name", QStringLiteral("C20"), TQsBaseQuotaAdjust::qatStdAdj, standard},
        {"name in other case", QStringLiteral("c20"), TQsBaseQuotaAdjust::qatConcreteAdj, nullptr},
        {"name with a blank", QStringLiteral("C20 "), TQsBaseQuotaAdjust::qatConcreteAdj, nullptr},
        {"type without adjustment", QStringLiteral("C20"), TQsBaseQuotaAdjust::qatAutoAdj, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(list.FindAdjust(c.adjustName, c.type), c.found);
    }
    EXPECT_EQ(concrete->GetQuotaAdjustType(), TQsBaseQuotaAdjust::qatConcreteAdj);
    QVariant type;
    ASSERT_EQ(concrete->GetPropValue(QStringLiteral("QuotaAdjustType"), type), 0);
    // The literal 1 is deliberate: renumbering the enum would pass the comparison above but fail
    // here.
    EXPECT_EQ(type.toInt(), 1);
}

TEST(QsQuotaAdjust, OneConcreteAdjustmentPerName)
{
    TQsQuotaAdjustList list;
    TQsConcreteAdjust *first = list.SetConcreteAdjust(QStringLiteral("C20"), QStringLiteral("C20->C25"));
    EXPECT_EQ(first->GetOwner(), &list);
    // The second call with the same name replaces the expression inside the existing object, so a
    // pointer taken earlier stays valid and the count stays at 1.
    EXPECT_EQ(list.SetConcreteAdjust(QStringLiteral("C20"), QStringLiteral("C20->C30")), first);
    EXPECT_EQ(list.Count(), 1);
    EXPECT_EQ(first->GetExpr(), QStringLiteral("C20->C30"));
    // An empty expression still makes an entry under a new name.
    list.SetConcreteAdjust(QStringLiteral("C25"), QString());
    EXPECT_EQ(list.Count(), 2);

    TQsConcreteAdjust fresh;
    EXPECT_TRUE(fresh.GetExpr().isEmpty());
    EXPECT_EQ(fresh.GetQuotaAdjustType(), TQsBaseQuotaAdjust::qatConcreteAdj);
}

TEST(QsQuotaAdjust, ElementsWrittenAreReadBack)
{
    TScriptedMessageService boxes;
    TTestItemDoc saved;
    TTestLibraryItem *item = saved.AddItem();
    item->SetCode(QStringLiteral("A4-1"));
    item->SetName(QStringLiteral("现浇混凝土 C20"));
    // The expression mixes characters that XML must escape with a number of more digits than a
    // double holds, so a detour through a numeric type would change the text.
    item->Adjusts.SetConcreteAdjust(QStringLiteral("C20"), QStringLiteral("C20>C25 & \"商品砼\" 0.1000000000000000055"));
    item->Adjusts.SetConcreteAdjust(QStringLiteral("C15"), QString());
    saved.AddItem()->SetCode(QStringLiteral("无调整"));

    // The elements carry the expression but not the name C20 or C15, which is why the reading side
    // below is compared by expressions.
    EXPECT_EQ(Written(item->Adjusts),
              QStringLiteral("<concreteAdj expr=\"C20&gt;C25 &amp; &quot;商品砼&quot; 0.1000000000000000055\" />"
                             "<concreteAdj expr=\"\" />")
                  .toUtf8());
    const QByteArray document = saved.Save();
    // The item without adjustments still writes its list element, as an empty pair of tags.
    EXPECT_TRUE(document.contains("<Adjusts></Adjusts>")) << document.constData();

    TTestItemDoc loaded;
    const TQsSaxLoadResult result = SaxLoadDocument(document, &loaded);
    ASSERT_TRUE(result.Ok()) << qPrintable(result.ErrorText);
    EXPECT_TRUE(boxes.Shown().isEmpty()) << qPrintable(boxes.Texts().join('\n'));
    ASSERT_EQ(loaded.Items.size(), 2u);
    EXPECT_EQ(loaded.Items[0]->ReadAdjustExprs,
              QStringList({QStringLiteral("C20>C25 & \"商品砼\" 0.1000000000000000055"), QString()}));
    EXPECT_TRUE(loaded.Items[1]->ReadAdjustExprs.isEmpty());
}

TEST(QsQuotaAdjust, AdjustmentsTakeNoIDInAProject)
{
    TTestProject project;
    TTestNode *node = project.AddNode(QStringLiteral("n"));
    // This is the control: the project does hand out IDs, so the zeros below come from the
    // adjustments themselves.
    ASSERT_NE(node->GetIDValue(), 0u) << "an ordinary item of the project gets an ID";

    TQsQuotaAdjustList list;
    list.SetOwner(node);
    TQsConcreteAdjust *adjust = list.SetConcreteAdjust(QStringLiteral("C20"), QStringLiteral("C25"));
    list.EnsureID();
    adjust->EnsureID();
    EXPECT_EQ(list.GetOwner(), node);
    EXPECT_EQ(list.GetIDValue(), 0u);
    EXPECT_EQ(adjust->GetIDValue(), 0u);
    // The root is reached from the adjustment through the list and the node up to the project,
    // although neither list nor adjustment has an ID.
    EXPECT_EQ(adjust->GetRoot(), &project) << "the owner chain is kept";
}

#include "tstQsQuotaAdjust.moc"
