#pragma once

// Small business objects and partners for the tests of the data views and the provider:
// rows with a property of every kind the provider converts, lists that offer a creator
// row, a view that owns the rows it builds, and a component view that records its calls.

#include "unBaseDataView.h"
#include "unCorvexProviderIntf.h"
#include "unGuardedPtr.h"
#include "unPlainDataView.h"
#include "unQsBaseItem.h"
#include "unQsBaseItemList.h"
#include "unQsError.h"
#include "unQsItemCreator.h"

#include <QObject>
#include <QStringList>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

// A business item that owns its children and may offer a creator row.
class TTestRow : public TQsBaseItemList, public ICreatorSupport
{
    Q_GADGET
    QS_GADGET_META
    Q_PROPERTY(int Qty READ GetQty WRITE SetQty)
    Q_PROPERTY(double Price READ GetPrice WRITE SetPrice)
    Q_PROPERTY(bool Done READ GetDone WRITE SetDone)
    Q_PROPERTY(double When READ GetWhen WRITE SetWhen)
    Q_PROPERTY(QString WhenText READ GetWhenText WRITE SetWhenText)
    Q_PROPERTY(QString Memo READ GetMemo WRITE SetMemo)

public:
    explicit TTestRow(const QString &Code = QString()) : TQsBaseItemList(true) { SetCode(Code); }

    int GetQty() const { return FQty; }
    void SetQty(int Value) { FQty = Value; }
    double GetPrice() const { return FPrice; }
    void SetPrice(double Value) { FPrice = Value; }
    bool GetDone() const { return FDone; }
    void SetDone(bool Value) { FDone = Value; }
    double GetWhen() const { return FWhen; }
    void SetWhen(double Value) { FWhen = Value; }
    QString GetWhenText() const { return FWhenText; }
    void SetWhenText(const QString &Value) { FWhenText = Value; }
    QString GetMemo() const { return FMemo; }
    void SetMemo(const QString &Value) { FMemo = Value; }

    // The edit form of Memo differs from its display form.
    int GetPropEditValue(const QString &Name, QVariant &Value) const override
    {
        const int result = TQsBaseItemList::GetPropEditValue(Name, Value);
        if (result == 0 && Name.compare(QLatin1String("Memo"), Qt::CaseInsensitive) == 0)
            Value = QStringLiteral("edit:") + Value.toString();
        return result;
    }

    // A child owned by this row.
    TTestRow *AddRow(const QString &Code)
    {
        auto *row = new TTestRow(Code);
        row->SetOwner(this);
        Add(row);
        return row;
    }
    TTestRow *Row(int Index) const { return dynamic_cast<TTestRow *>(GetItem(Index)); }

    // The creator row, made on first use; a row without it answers null.
    TQsItemCreator *MakeCreator()
    {
        FCreator = std::make_unique<TQsItemCreator>();
        FCreator->SetOwner(this);
        return FCreator.get();
    }
    TObject *GetCreator() override { return FCreator.get(); }

private:
    int FQty = 0;
    double FPrice = 0;
    bool FDone = false;
    double FWhen = 0;
    QString FWhenText;
    QString FMemo;
    std::unique_ptr<TQsItemCreator> FCreator;
};

// A tree node of the core library whose integer property raises on a text that is not a
// number (the core's property access converts and raises).
class TCoreRow : public TBaseItem
{
    Q_GADGET
    QS_GADGET_META
    Q_PROPERTY(int Count READ GetCount WRITE SetCount)

public:
    int GetCount() const { return FCount; }
    void SetCount(int Value) { FCount = Value; }
    bool IsSame(const TObject *Item) const override { return Item == this; }

private:
    int FCount = 0;
};

// An object without property access or tree operations.
class TBareObject : public TObject
{
    Q_GADGET
    QS_GADGET_META
};

// A view that builds rows of its own and owns them, as the property-row and the
// calculation-book views do.
class TOwnedRowsView : public TBaseDataView
{
    Q_GADGET
    QS_GADGET_META

public:
    TOwnedRowsView() { SetOwnsRows(true); }

    // Codes of the rows the next Rebuild makes; a code "!" raises instead.
    QStringList Codes;

    int Rebuild() override
    {
        std::vector<std::unique_ptr<TTestRow>> made;
        for (const QString &code : Codes) {
            if (code == QLatin1String("!"))
                throw EQsError(QStringLiteral("建行失败"));
            made.push_back(std::make_unique<TTestRow>(code));
        }
        std::vector<TObject *> rows;
        for (auto &row : made)
            rows.push_back(row.release());
        AssignRows(std::move(rows));
        return 0;
    }
};

// A grid stand-in: links back to a provider and counts the provider's calls.
class TFakeComponentView : public QObject, public ICorvexComponentView
{
    Q_OBJECT

public:
    int DataBinds = 0;
    int RefreshViews = 0;
    // Every SetProvider call, null ones included.
    QList<ICorvexDataProvider *> ProviderCalls;

    int DataBind() override
    {
        ++DataBinds;
        return 0;
    }
    int RefreshView() override
    {
        ++RefreshViews;
        return 0;
    }
    int SetProvider(ICorvexDataProvider *Provider) override
    {
        ProviderCalls << Provider;
        FProvider = Provider;
        return 0;
    }
    void GetProvider(ICorvexDataProvider *&Provider) override { Provider = FProvider.Get(); }

private:
    TGuardedPtr<ICorvexDataProvider> FProvider;
};

// The code of a row: a business item's code, "+" and the owner's code for a creator row,
// "-" for a null row and "?" for anything else; and the codes of all of a view's rows.
QString RowCode(TObject *Row);
QStringList RowCodes(ICorvexDataView &View);

// A plain view built over a list of the rows "a", "b" and "c".
class ThreeRowsView : public ::testing::Test
{
protected:
    void SetUp() override
    {
        for (const char *code : {"a", "b", "c"})
            List.AddRow(QString::fromUtf8(code));
        View.SetDataObject(&List);
        ASSERT_EQ(View.Rebuild(), 0);
    }

    TTestRow List{QStringLiteral("L")};
    TPlainDataView View;
};
