#pragma once

#include "unQsReport.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <bit>
#include <functional>
#include <vector>

namespace QsReportTest {

// A text object filling its band, with the given text.
inline TQsReportObject TextObj(const QString &Text, double W = 200, double H = 18)
{
    TQsReportObject o;
    o.Kind = TQsObjectKind::Text;
    o.Rect = QRectF(0, 0, W, H);
    o.Text = Text;
    return o;
}

inline TQsReportBand MakeBand(TQsBandKind Kind, const QString &Text, double Height = 20, const QString &DataSet = QString())
{
    TQsReportBand b;
    b.Kind = Kind;
    b.Name = BandKindName(Kind);
    b.Height = Height;
    b.DataSet = DataSet;
    if (!Text.isNull())
        b.Objects.push_back(TextObj(Text, 200, Height));
    return b;
}

// A dataset over a count of records that the test can change per master record.
struct TCountDataset
{
    TQsUserDataset Dataset;
    std::function<int()> Count;
    int Firsts = 0;

    explicit TCountDataset(const QString &Name, int N = 0) : Dataset(Name)
    {
        Count = [N] { return N; };
        Dataset.OnFirst = [this](TQsUserDataset &) { ++Firsts; };
        Dataset.OnCheckEOF = [this](TQsUserDataset &D, bool &Eof) { Eof = D.RecNo() >= Count(); };
    }
};

// The texts of one page in display-list order.
inline QStringList PageTexts(const TQsPreparedReport &R, int Page)
{
    QStringList texts;
    for (const TQsDisplayItem &it : R.Page(Page).Items)
        if (it.Kind == TQsItemKind::Text)
            texts << it.Text;
    return texts;
}

inline QStringList AllTexts(const TQsPreparedReport &R)
{
    QStringList texts;
    for (int p = 0; p < R.PageCount(); ++p)
        texts << PageTexts(R, p);
    return texts;
}

// Every field of a display item as it was made, its rectangle to the bit.
inline void ExpectSameItem(const TQsDisplayItem &Got, const TQsDisplayItem &Want)
{
    const auto bits = [](double V) { return std::bit_cast<quint64>(V); };
    EXPECT_EQ(Got.Kind, Want.Kind);
    EXPECT_EQ(Got.HAlign, Want.HAlign);
    EXPECT_EQ(Got.VAlign, Want.VAlign);
    EXPECT_EQ(Got.Frame, Want.Frame);
    EXPECT_EQ(Got.Wrap, Want.Wrap);
    EXPECT_EQ(Got.Font, Want.Font);
    EXPECT_EQ(Got.Color, Want.Color);
    EXPECT_EQ(Got.Background, Want.Background);
    EXPECT_EQ(Got.PenWidth, Want.PenWidth);
    EXPECT_EQ(bits(Got.Rect.x()), bits(Want.Rect.x()));
    EXPECT_EQ(bits(Got.Rect.y()), bits(Want.Rect.y()));
    EXPECT_EQ(bits(Got.Rect.width()), bits(Want.Rect.width()));
    EXPECT_EQ(bits(Got.Rect.height()), bits(Want.Rect.height()));
    EXPECT_EQ(Got.Text, Want.Text);
    EXPECT_EQ(Got.Text.isNull(), Want.Text.isNull());
    EXPECT_EQ(Got.Data, Want.Data);
}

} // namespace QsReportTest
