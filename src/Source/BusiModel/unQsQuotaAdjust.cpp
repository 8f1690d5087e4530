/*
 * Keeps the adjustments of a quota item and writes them as XML elements in list order. Adjust
 * casts each entry and gives null for one of another type; FindAdjust and the list's SaveToStream
 * pass over such entries. SetConcreteAdjust builds on FindAdjust, so repeated calls for one name
 * change a single adjustment.
 */
#include "unQsQuotaAdjust.h"

#include "unQsXmlFunc.h"

// ---- TQsConcreteAdjust ------------------------------------------------------------------

int TQsConcreteAdjust::SaveToStream(QIODevice *Stream)
{
    WriteXmlText(Stream, u"<");
    WriteXmlText(Stream, QsQuotaAdjustXml::ConcreteAdj);
    WriteXmlAttrText(Stream, QsQuotaAdjustXml::Expr, FExpr);
    WriteXmlText(Stream, u" />");
    return 0;
}

// ---- TQsQuotaAdjustList -----------------------------------------------------------------

TQsBaseQuotaAdjust *TQsQuotaAdjustList::Adjust(int Index) const
{
    return dynamic_cast<TQsBaseQuotaAdjust *>(GetItem(Index));
}

TQsBaseQuotaAdjust *TQsQuotaAdjustList::FindAdjust(const QString &Name,
                                                   TQsBaseQuotaAdjust::TQsQuotaAdjustType Type) const
{
    for (int i = 0; i < Count(); ++i) {
        TQsBaseQuotaAdjust *adjust = Adjust(i);
        if (adjust && adjust->GetName() == Name && adjust->GetQuotaAdjustType() == Type)
            return adjust;
    }
    return nullptr;
}

TQsConcreteAdjust *TQsQuotaAdjustList::SetConcreteAdjust(const QString &Name, const QString &Expr)
{
    auto *adjust = dynamic_cast<TQsConcreteAdjust *>(FindAdjust(Name, TQsBaseQuotaAdjust::qatConcreteAdj));
    // Setting Name "A" to "x" and then to "y" leaves one entry with "y": the second call finds the
    // first one's adjustment and skips this block.
    if (!adjust) {
        adjust = new TQsConcreteAdjust();
        adjust->SetName(Name);
        adjust->SetOwner(this);
        Add(adjust);
    }
    adjust->SetExpr(Expr);
    return adjust;
}

int TQsQuotaAdjustList::SaveToStream(QIODevice *Stream)
{
    for (int i = 0; i < Count(); ++i)
        if (TQsBaseQuotaAdjust *adjust = Adjust(i))
            adjust->SaveToStream(Stream);
    return 0;
}
