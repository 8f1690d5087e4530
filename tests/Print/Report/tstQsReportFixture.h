#pragma once

#include "unQsReport.h"

#include <QStringList>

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

} // namespace QsReportTest
