/*
 * Checks how a data provider, its data view and its grid are linked, and what each of them answers
 * once a partner or a row object has been freed. A link has two halves, one set on the provider
 * and one set on the partner with SetProvider. Either half may come first, but a provider and a
 * data view refuse each other when the other side is already bound elsewhere. The later tests
 * cover rows: a row handle stops resolving when the row list changes, and a freed business object
 * reads as null until Rebuild lists the rows anew.
 */
#include "tstGridModel.h"
#include "unCorvexDataProvider.h"
#include "unPlainDataView.h"
#include "unQsError.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// The view reports a fixed text, while the provider puts its own name into the message. The tests
// compare whole messages, so a change of wording has to be made here too.
const QString ViewLinkError = QStringLiteral("DataView报告:Provider和DataView的双向链接设置有问题");

// An empty result means that no EQsError with a text was thrown. Other exceptions are not caught
// and fail the test. The action runs before the function returns, so lambdas may capture locals by
// reference.
QString MessageOf(const std::function<void()> &action)
{
    try {
        action();
    } catch (const EQsError &e) {
        return e.Message();
    }
    return QString();
}

// The pointer starts as null, so a provider that leaves the out parameter untouched also reads as
// having no view.
ICorvexDataView *ViewOf(TCorvexDataProvider &provider)
{
    ICorvexDataView *view = nullptr;
    provider.GetDataView(view);
    return view;
}

ICorvexDataProvider *ProviderOf(ICorvexDataProviderSupport &support)
{
    ICorvexDataProvider *provider = nullptr;
    support.GetProvider(provider);
    return provider;
}

// The owning form and its provider, named as the link message names them.
struct TForm
{
    // The message joins both names without a separator, which gives [frmTestcdpMain]. The provider
    // is a child of Owner and is freed with it, so the tests destroy a provider by letting a TForm
    // go out of scope.
    TForm()
    {
        Owner.setObjectName(QStringLiteral("frmTest"));
        Provider = new TCorvexDataProvider(&Owner);
        Provider->setObjectName(QStringLiteral("cdpMain"));
    }
    QObject Owner;
    TCorvexDataProvider *Provider;
};

} // namespace

// ---- Watches and guarded pointers -------------------------------------------------------

TEST(ObjectWatch, AnswersNullOnceTheObjectIsDestroyed)
{
    auto row = std::make_unique<TTestRow>(QStringLiteral("a"));
    TObjectWatch watch(row.get());
    TObjectWatch copy = watch;
    TObjectWatch moved(TObjectWatch(row.get()));
    EXPECT_EQ(watch.Get(), row.get());
    EXPECT_EQ(moved.Get(), row.get());
    row.reset();
    EXPECT_EQ(watch.Get(), nullptr);
    EXPECT_EQ(copy.Get(), nullptr);
    EXPECT_EQ(moved.Get(), nullptr);
    // IsEmpty tells whether the watch was ever given an object, not whether that object is still
    // alive. After the row is freed, Get() is null but the watch is not empty.
    EXPECT_FALSE(watch.IsEmpty());
    EXPECT_TRUE(TObjectWatch().IsEmpty());
    EXPECT_TRUE(TObjectWatch(nullptr).IsEmpty());
    // A watch outliving its object can be reassigned to a live one.
    TTestRow other;
    watch = TObjectWatch(&other);
    EXPECT_EQ(watch.Get(), &other);
}

TEST(ObjectWatch, ACopiedObjectIsNotWatchedThroughTheOriginal)
{
    TBareObject original;
    TObjectWatch watch(&original);
    // The copy needs a life mark of its own. If it shared the one of the original, destroying the
    // copy would make the watch on the original answer null.
    auto copy = std::make_unique<TBareObject>(original);
    EXPECT_TRUE(TObjectWatch(copy.get()).Get() == copy.get());
    copy.reset();
    EXPECT_EQ(watch.Get(), &original);
}

TEST(GuardedPtr, SeesModelObjectsAndComponentsGoThroughTheirInterfaces)
{
    auto view = std::make_unique<TPlainDataView>();
    TGuardedPtr<ICorvexDataView> guardedView(view.get());
    auto component = std::make_unique<TFakeComponentView>();
    TGuardedPtr<ICorvexComponentView> guardedComponent(component.get());
    EXPECT_EQ(guardedView.Get(), static_cast<ICorvexDataView *>(view.get()));
    EXPECT_TRUE(guardedComponent);
    view.reset();
    component.reset();
    EXPECT_EQ(guardedView.Get(), nullptr);
    EXPECT_FALSE(guardedComponent);
}

// ---- The link protocol ------------------------------------------------------------------

TEST(DataLink, BindsInEitherOrderAndAgain)
{
    // The first pair is linked from the provider's side, the second from the view's side. Linking
    // a pair again must not be refused, although each side is already bound, because it is bound
    // to this very partner.
    TForm form;
    TPlainDataView view;
    form.Provider->SetDataView(&view);
    view.SetProvider(form.Provider);
    EXPECT_EQ(ViewOf(*form.Provider), &view);
    EXPECT_EQ(ProviderOf(view), form.Provider);

    TForm other;
    TPlainDataView second;
    EXPECT_EQ(second.SetProvider(other.Provider), 0);
    EXPECT_EQ(other.Provider->SetDataView(&second), 0);

    // The same pair linked again passes both checks.
    EXPECT_EQ(view.SetProvider(form.Provider), 0);
    EXPECT_EQ(form.Provider->SetDataView(&view), 0);
    EXPECT_EQ(second.SetProvider(other.Provider), 0);
}

TEST(DataLink, ViewRefusesAProviderThatServesAnotherView)
{
    TForm form;
    TForm previous;
    TPlainDataView first;
    TPlainDataView second;
    form.Provider->SetDataView(&first);
    first.SetProvider(form.Provider);
    // The view starts with a working link, so the test can show that a refused call leaves the old
    // provider in place instead of clearing it first.
    second.SetProvider(previous.Provider);

    EXPECT_EQ(MessageOf([&] { second.SetProvider(form.Provider); }), ViewLinkError);
    EXPECT_EQ(ProviderOf(second), previous.Provider);
    EXPECT_EQ(ViewOf(*form.Provider), &first);
}

TEST(DataLink, ProviderRefusesAViewThatServesAnotherProvider)
{
    TForm form;
    QObject otherOwner;
    TCorvexDataProvider other(&otherOwner);
    TPlainDataView first;
    TPlainDataView taken;
    form.Provider->SetDataView(&first);
    // Only the view's half is set: the other provider knows nothing of this view. That half alone
    // is enough for the refusal.
    taken.SetProvider(&other);

    EXPECT_EQ(MessageOf([&] { form.Provider->SetDataView(&taken); }),
              QStringLiteral("Provider控件[frmTestcdpMain]报告:Provider和DataView的双向链接设置有问题"));
    EXPECT_EQ(ViewOf(*form.Provider), &first);

    // A provider whose owner and itself are unnamed is named by nothing.
    first.SetProvider(form.Provider);
    // The view now names its provider, and this is what makes the call fail. Before that, only the
    // provider's half of this link was set.
    EXPECT_EQ(MessageOf([&] { other.SetDataView(&first); }),
              QStringLiteral("Provider控件[]报告:Provider和DataView的双向链接设置有问题"));
}

TEST(DataLink, FreedViewDetachesFromItsProvider)
{
    TForm form;
    auto view = std::make_unique<TPlainDataView>();
    form.Provider->SetDataView(view.get());
    view->SetProvider(form.Provider);
    view.reset();
    EXPECT_EQ(ViewOf(*form.Provider), nullptr);
    EXPECT_EQ(form.Provider->GetRowCount(), 0);
}

TEST(DataLink, FreedViewLeavesTheProvidersNewViewLinked)
{
    TForm form;
    auto old = std::make_unique<TPlainDataView>();
    TPlainDataView current;
    form.Provider->SetDataView(old.get());
    old->SetProvider(form.Provider);
    // The form moves the provider to a new view; the old view still names the provider.
    form.Provider->SetDataView(&current);
    current.SetProvider(form.Provider);
    // The old view still names the provider, but the provider already names the new one. On its
    // way out a view may clear the provider's half only if that half points to itself.
    old.reset();
    EXPECT_EQ(ViewOf(*form.Provider), &current);
}

TEST(DataLink, FreedProviderDetachesItsPartners)
{
    TPlainDataView view;
    TFakeComponentView grid;
    {
        TForm form;
        form.Provider->SetDataView(&view);
        view.SetProvider(form.Provider);
        form.Provider->SetComponentView(&grid);
        grid.SetProvider(form.Provider);
    }
    EXPECT_EQ(ProviderOf(view), nullptr);
    EXPECT_EQ(ProviderOf(grid), nullptr);
    // The first call is the binding, the second is the null that the provider passes on when it is
    // freed.
    ASSERT_EQ(grid.ProviderCalls.size(), 2);
    EXPECT_EQ(grid.ProviderCalls.last(), nullptr);
}

TEST(DataLink, FreedProviderLeavesPartnersThatMovedOn)
{
    TForm other;
    TPlainDataView view;
    TFakeComponentView grid;
    {
        TForm form;
        // The provider sets its halves here, and the partners then bind themselves to another one.
        // When this provider is freed it must ask each partner whom it names, or it would cut
        // links that are no longer its own.
        form.Provider->SetDataView(&view);
        form.Provider->SetComponentView(&grid);
        // Both partners are now bound to another provider; the old one still names them.
        view.SetProvider(other.Provider);
        other.Provider->SetDataView(&view);
        grid.SetProvider(other.Provider);
    }
    EXPECT_EQ(ProviderOf(view), other.Provider);
    EXPECT_EQ(ProviderOf(grid), other.Provider);
}

TEST(DataLink, PartnersFreedWithoutUnlinkingAreSeenAsGone)
{
    TForm form;
    TTestRow list(QStringLiteral("L"));
    list.AddRow(QStringLiteral("a"));
    auto grid = std::make_unique<TFakeComponentView>();
    auto view = std::make_unique<TPlainDataView>();
    view->SetDataObject(&list);
    // Only the provider side of each link is set, so neither partner unlinks when freed.
    form.Provider->SetComponentView(grid.get());
    form.Provider->SetDataView(view.get());
    EXPECT_EQ(form.Provider->DataBind(), 0);
    EXPECT_EQ(grid->DataBinds, 1);

    grid.reset();
    EXPECT_EQ(form.Provider->GetICvuComponentView(), nullptr);
    // Without a grid there is nothing to refresh, which gives -1, but binding still succeeds
    // because the data view is alive. Only when the view is gone as well does DataBind fail.
    EXPECT_EQ(form.Provider->RefreshView(), -1);
    EXPECT_EQ(form.Provider->DataBind(), 0);

    view.reset();
    EXPECT_EQ(form.Provider->GetRowCount(), 0);
    EXPECT_EQ(form.Provider->DataBind(), -1);
}

// ---- Stale rows -------------------------------------------------------------------------

class StaleRows : public ThreeRowsView
{
};

TEST_F(StaleRows, HandleIsRefusedOnceTheRowsChanged)
{
    const TDataRowHandle handle = View.GetRowHandle(1);
    EXPECT_EQ(View.ResolveRowHandle(handle), List.GetItem(1));
    // The rows run from 0 to 2, so index 3 has no row. It gives a handle of generation 0, and a
    // default handle resolves to null.
    EXPECT_EQ(View.GetRowHandle(3).Generation, 0u);
    EXPECT_EQ(View.ResolveRowHandle(TDataRowHandle()), nullptr);

    const std::vector<std::pair<const char *, std::function<void()>>> changes{
        {"Rebuild", [&] { View.Rebuild(); }},
        {"Insert", [&] { View.Insert(0, List.GetItem(2)); }},
        {"Delete", [&] { View.Delete(0); }},
        {"Move", [&] { View.Move(0, 1); }},
        {"Clear", [&] { View.Clear(); }},
    };
    for (const auto &[name, change] : changes) {
        SCOPED_TRACE(name);
        // The change before this one may have left fewer rows, and after Clear none at all.
        // Rebuilding first restores the three rows, and the handle is taken only then, so the
        // change alone can make it stale.
        View.Rebuild();
        const TDataRowHandle before = View.GetRowHandle(1);
        ASSERT_NE(View.ResolveRowHandle(before), nullptr);
        change();
        EXPECT_EQ(View.ResolveRowHandle(before), nullptr);
    }
    // Nothing that changes no row keeps the handles valid.
    View.Rebuild();
    const TDataRowHandle kept = View.GetRowHandle(0);
    // A move onto the same place, a deletion beyond the last row and a plain read leave the rows
    // as they are. Handles would be lost needlessly if these calls counted as changes.
    View.Move(1, 1);
    View.Delete(9);
    View.GetRowObject(2);
    EXPECT_EQ(View.ResolveRowHandle(kept), List.GetItem(0));
}

TEST_F(StaleRows, FreedBusinessObjectIsNeverHandedOut)
{
    TForm form;
    form.Provider->Fields()->AddField(QStringLiteral("Code"), cdpString, QStringLiteral("Code"));
    form.Provider->SetDataView(&View);
    View.SetProvider(form.Provider);

    // The list frees its item; the view has not been rebuilt yet.
    List.Delete(1);
    // The row keeps its slot until the next Rebuild, so the indexes of the other rows do not
    // shift. The count stays 3, row 1 reads as null, and the provider's calls on it answer -1 or
    // false.
    EXPECT_EQ(View.GetRowCount(), 3);
    EXPECT_EQ(View.GetRowObject(1), nullptr);
    QString text;
    EXPECT_EQ(form.Provider->GetText(1, QStringLiteral("Code"), text), -1);
    EXPECT_EQ(form.Provider->SetEditText(1, QStringLiteral("Code"), QStringLiteral("z")), -1);
    EXPECT_EQ(form.Provider->GetRowSelected(1), false);
    EXPECT_EQ(form.Provider->SetRowExpanded(1, 0), -1);
    // A new object is never taken for the freed row, wherever it lives.
    TTestRow *added = List.AddRow(QStringLiteral("d"));
    // The allocator may give the new object the address of the freed one. A search by bare address
    // could then find it at row 1, although the view has not listed it yet.
    EXPECT_EQ(View.IndexOf(added), -1);

    View.Rebuild();
    EXPECT_EQ(RowCodes(View), QStringList({"a", "c", "d"}));
}

TEST_F(StaleRows, FreedDataObjectIsNoDataObject)
{
    auto other = std::make_unique<TTestRow>(QStringLiteral("O"));
    other->AddRow(QStringLiteral("x"));
    View.SetDataObject(other.get());
    View.Rebuild();
    other.reset();
    EXPECT_EQ(View.GetDataObject(), nullptr);
    EXPECT_EQ(View.GetRowObject(0), nullptr);
    // With its data object gone, Rebuild returns -1 and also drops the old rows, so the count
    // falls to 0.
    EXPECT_EQ(View.Rebuild(), -1);
    EXPECT_EQ(View.GetRowCount(), 0);
}

TEST(OwnedRows, RebuildFreesTheRowsAndStaleHandlesAreRefused)
{
    TOwnedRowsView view;
    view.Codes = QStringList({"p", "q"});
    ASSERT_EQ(view.Rebuild(), 0);
    const TDataRowHandle handle = view.GetRowHandle(0);
    // The view owns these row objects and frees them itself. A watch shows that a row is gone
    // without touching its memory.
    TObjectWatch kept(view.GetRowObject(0));

    view.Codes = QStringList({"r"});
    ASSERT_EQ(view.Rebuild(), 0);
    EXPECT_EQ(kept.Get(), nullptr);
    EXPECT_EQ(view.ResolveRowHandle(handle), nullptr);
    EXPECT_EQ(RowCodes(view), QStringList({"r"}));

    TObjectWatch deleted(view.GetRowObject(0));
    EXPECT_EQ(view.Delete(0), 0);
    EXPECT_EQ(deleted.Get(), nullptr);
}

TEST(OwnedRows, FailedRebuildKeepsTheRowsItOwns)
{
    TOwnedRowsView view;
    view.Codes = QStringList({"p", "q"});
    ASSERT_EQ(view.Rebuild(), 0);
    TObjectWatch kept(view.GetRowObject(1));
    // One of the new codes makes Rebuild throw. The old rows may be given up only once the new
    // ones are complete, so the view still holds p and q, and row 1 is the same object as before.
    view.Codes = QStringList({"r", "!"});
    EXPECT_THROW(view.Rebuild(), EQsError);
    EXPECT_EQ(kept.Get(), view.GetRowObject(1));
    EXPECT_EQ(RowCodes(view), QStringList({"p", "q"}));
}
