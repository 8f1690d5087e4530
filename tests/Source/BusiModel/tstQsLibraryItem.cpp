/*
 * Writes a small document of test items as XML text and rebuilds it from SAX events. Save leaves
 * the opening ITEM tag unclosed, so that the item can add its own attributes before closing it. On
 * reading, the document adds an item for each ITEM tag, hands it that tag's attributes under an
 * empty tag name, and returns it as the child for what lies inside. The item passes its
 * characteristic list on in the same way, but keeps adjustments only as expression text.
 */
#include "tstQsLibraryItem.h"

#include "unQsSAXHandler.h"
#include "unQsXmlElement.h"
#include "unQsXmlFunc.h"

#include <QBuffer>

QString TTestLibraryItem::Filled() const
{
    return QStringList({Quota, ItemCode, ItemName, QuotaSpec, Units, ImpType,
                        HasSetListingQuota ? QStringLiteral("set") : QStringLiteral("unset")})
        .join(QLatin1Char('|'));
}

int TTestLibraryItem::SaveToStream(QIODevice *Stream)
{
    WriteXmlAttrText(Stream, u"CD", GetCode());
    WriteXmlAttrText(Stream, u"NM", GetName());
    WriteXmlText(Stream, u">");
    Charactors.SaveElement(Stream);
    WriteXmlText(Stream, u"<Adjusts>");
    Adjusts.SaveToStream(Stream);
    WriteXmlText(Stream, u"</Adjusts>");
    return 0;
}

int TTestLibraryItem::SaxStartElement(const QString &TagName, const TSaxAttributes &Attributes, TObject *&Child)
{
    Child = nullptr;
    if (TagName.isEmpty()) {
        SetCode(SaxAttrText(Attributes, u"CD"));
        SetName(SaxAttrText(Attributes, u"NM"));
        return saOk;
    }
    if (IsTag(TagName, QsCharactorXml::List)) {
        TObject *ignored = nullptr;
        Charactors.SaxStartElement(QString(), Attributes, ignored);
        Child = &Charactors;
        return saOk;
    }
    if (IsTag(TagName, QsQuotaAdjustXml::Adjusts))
        return saOk;
    if (IsTag(TagName, QsQuotaAdjustXml::ConcreteAdj)) {
        // Only the text is kept; Adjusts itself is not filled by reading.
        ReadAdjustExprs << SaxAttrText(Attributes, QsQuotaAdjustXml::Expr);
        return saOk;
    }
    return saUnknownTag;
}

int TTestLibraryItem::SaxEndElement(const QString &TagName, int &Action)
{
    // Adjusts and concreteAdj gave no child when they started, so their end tags must keep this
    // item current; only the end of ITEM returns to the document.
    Action = IsTag(TagName, u"ITEM") ? eaPop : eaKeep;
    return 0;
}

TTestLibraryItem *TTestItemDoc::AddItem()
{
    Items.push_back(std::make_unique<TTestLibraryItem>());
    return Items.back().get();
}

QByteArray TTestItemDoc::Save()
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    WriteXmlText(&buffer, u"<ITEMDOC>");
    for (const auto &item : Items) {
        WriteXmlText(&buffer, u"<ITEM");
        item->SaveToStream(&buffer);
        WriteXmlText(&buffer, u"</ITEM>");
    }
    WriteXmlText(&buffer, u"</ITEMDOC>");
    return buffer.data();
}

int TTestItemDoc::SaxStartElement(const QString &TagName, const TSaxAttributes &Attributes, TObject *&Child)
{
    if (IsTag(TagName, u"ITEMDOC"))
        return saOk;
    if (!IsTag(TagName, u"ITEM"))
        return saUnknownTag;
    TTestLibraryItem *item = AddItem();
    TObject *ignored = nullptr;
    item->SaxStartElement(QString(), Attributes, ignored);
    Child = item;
    return saOk;
}

int TTestItemDoc::SaxEndElement(const QString &TagName, int &Action)
{
    Action = IsTag(TagName, u"ITEMDOC") ? eaPop : eaKeep;
    return 0;
}
