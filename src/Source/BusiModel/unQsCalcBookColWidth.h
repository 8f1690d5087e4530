#pragma once

#include "unQsBaseItem.h"
#include "unQsError.h"
#include "unQsXmlElement.h"
#include "unQsXmlFunc.h"

#include <QIODevice>
#include <QStringView>

#include <span>

// ---- What both column-width records share -----------------------------------------------

// One width of a record: its attribute, its field and its value at creation, which is
// also the value a missing or damaged attribute falls back to.
template <class TRecord>
struct TQsColWidthAttr
{
    QStringView Name;
    int TRecord::*Field;
    int Default;
};

// Every width back to its value at creation.
template <class TRecord>
void ResetColWidths(TRecord &Record, std::span<const TQsColWidthAttr<TRecord>> Attrs)
{
    for (const auto &attr : Attrs)
        Record.*attr.Field = attr.Default;
}

// The attributes as decimal integers, in table order, then ">"; any failure raises the
// record's class name followed by ": Write Attribute Error!".
template <class TRecord>
void SaveColWidths(QIODevice *Stream, const TRecord &Record, std::span<const TQsColWidthAttr<TRecord>> Attrs)
{
    WriteStep(&Record, u": Write Attribute Error!", [&] {
        for (const auto &attr : Attrs)
            WriteXmlAttrInt(Stream, attr.Name, Record.*attr.Field);
        WriteXmlText(Stream, u">");
    });
}

// Each width from its attribute. A width that is missing, not a whole number or negative
// takes its value at creation: one damaged width must not make a project unreadable.
template <class TRecord>
void ReadColWidths(const TSaxAttributes &Attributes, TRecord &Record,
                   std::span<const TQsColWidthAttr<TRecord>> Attrs)
{
    for (const auto &attr : Attrs) {
        const int width = IntAttrOr(Attributes, attr.Name, -1);
        Record.*attr.Field = width >= 0 ? width : attr.Default;
    }
}

// ---- The calculation-book grid ----------------------------------------------------------

// The column widths (pixels) of a project's calculation-book grid, by the field name of
// each grid column. The project window sets its columns from them and copies the current
// widths back before the project is saved. The record's ID, code and name are not used.
//
// Element "TQsCalcBookColWidth": one attribute per width, no children.
class TQsCalcBookColWidth : public TQsBaseItem, public IQsXmlStorable
{
    Q_GADGET
    QS_GADGET_META

public:
    TQsCalcBookColWidth();

    int IndexWidth;
    int LstCodeWidth;
    int SectionWidth;
    int QuotaWidth;
    int QuantityWidth;
    int UnitsWidth;
    int ExprNotainWidth;
    int SumModeWidth;
    int SelectedWidth;
    int WorkBookWidth;
    int QuotaSpecWidth;
    int CalcTypeWidth;
    int ImpTypeWidth;
    int ItemCodeWidth;
    int ItemNameWidth;

    // The widths in the order of the element, with their values at creation.
    static std::span<const TQsColWidthAttr<TQsCalcBookColWidth>> Attrs();

    int SaveToStream(QIODevice *Stream) override;
    // The stream and document forms do not exist for this record: each raises.
    int ReadFromStream(QIODevice *Stream) override;
    int ReadFromXMLNode(const QDomElement &Node) override;
    int SaveToXMLNode(QDomElement Node) override;
    int ReadFromXMLSysNode(const QDomElement &Node) override;
    int SaveToXMLSysNode(QDomElement Node) override;

    // With the empty tag name the record reads its own attributes; nothing is pushed.
    int SaxStartElement(const QString &TagName, const TSaxAttributes &Attributes, TObject *&Child) override;
    // Pop at the element of the class name, in any case.
    int SaxEndElement(const QString &TagName, int &Action) override;
};
