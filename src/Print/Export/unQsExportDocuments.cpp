/*
 * Assembles the finished export files from the pieces that the project's sections and the tag
 * writer supply. The provincial bills are streamed straight out as tags, with fixed blocks around
 * the bill items, while the tender list is built as DOM nodes and turned into text by
 * AppendElement. Both kinds depend on the global XML output mode or on an explicit GB2312
 * conversion, so the outer writers set the mode before the first tag. The ".sl" and ".ss" contents
 * are compressed first and enciphered afterwards. Project is used without a null test in most of
 * these functions, so callers pass a valid one.
 */
#include "unQsExportDocuments.h"

#include "unQsExportTables.h"
#include "unQsExportTags.h"

#include "gloQsConst.h"
#include "unEnCryption.h"
#include "unGbkCodec.h"
#include "unNumberText.h"
#include "unQsFuncCompress.h"
#include "unQsPrjSurvey.h"
#include "unQsProject.h"
#include "unQsSubSection.h"
#include "unQsSubSectionList.h"
#include "unQsXmlFunc.h"

#include <QBuffer>
#include <QVariant>

#include <algorithm>

namespace {

// Amounts, rates and prices in the fixed blocks go out as this text, because the blocks carry no
// calculated values.
constexpr QStringView Zero = u"0";

struct TNamed
{
    QStringView Xh, Xmmc;
};
constexpr TNamed TendererFees[] = {{u"1", u"预留金"}, {u"2", u"材料购置费"}, {u"3", u"分包费"}, {u"4", u"其他"}};
constexpr TNamed BidderFees[] = {{u"1", u"察看现场费用"},   {u"2", u"履约保证金手续费"}, {u"3", u"工程保险费"},
                                 {u"4", u"总承包服务费"}, {u"5", u"零星工作项目费"},   {u"6", u"其他"}};

// The unit project's fees of the 2005 bill: the rows of the later guidelines with fewer
// columns.
void WriteUnitFees05(TQsExportTags &T)
{
    // The 2005 row has five attributes; the AQWMF and GF columns of the later guidelines are left
    // out.
    const auto fee = [&](const TQsFeeRow &Row) {
        T.Empty(u"FYXM", {{u"XH", Row.Xh}, {u"XMMC", Row.Xmmc}, {u"FL", Zero}, {u"JE", Zero}, {u"JSBF", Row.Jsbf}});
    };
    T.Start(u"DWGCF");
    for (const TQsFeeRow &row : UnitFeesHead)
        fee(row);
    // This fee row is opened rather than written empty, because the levy parts below are its
    // children.
    T.Start(u"FYXM", {{u"XH", UnitFeesLevies.Xh}, {u"XMMC", UnitFeesLevies.Xmmc}, {u"FL", Zero}, {u"JE", Zero},
                      {u"JSBF", UnitFeesLevies.Jsbf}});
    // A part row carries GF in addition to the columns of a plain 2005 fee row.
    const auto part = [&](const TQsFeeRow &Row) {
        T.Empty(u"FYXMZC", {{u"XH", Row.Xh}, {u"XMMC", Row.Xmmc}, {u"FL", Zero}, {u"JE", Zero}, {u"JSBF", Row.Jsbf},
                            {u"GF", Zero}});
    };
    for (const TQsFeeRow &row : UnitFeesLevyParts)
        part(row);
    T.End(u"FYXM");
    // Written after the FYXM end tag, so this total is a FYXMZC directly under DWGCF and not one
    // of the levy parts.
    part(UnitFeesLevyTotalByTender);
    for (const TQsFeeRow &row : UnitFeesTail)
        fee(row);
    T.End(u"DWGCF");
}

// The fixed tail of the 2005 bill: the measures, the other items, the sporadic items, the
// budget prices, and the ends of the unit and the single project.
void WriteTail05(TQsExportTags &T)
{
    T.Start(u"CSXM");
    T.Start(u"CSFXGC", {{u"FXGCMC", u"措施分部L01"}, {u"GCZJ", Zero}});
    T.Empty(u"DECS");
    T.Start(u"FLCS");
    const int count = int(std::size(RateMeasureNames));
    for (int i = 0; i < count; ++i) {
        // The tabs and blanks written through Raw belong to the file's layout. Here rows 0 to 4
        // have none and each row from index 5 on gets one tab.
        if (i >= 5)
            T.Raw(u"\t");
        T.Empty(u"FLCSJL", {{u"XMMC", RateMeasureNames[i]},
                            {u"JSS", i == count - 1 ? RateMeasureLastBase : RateMeasureBase},
                            {u"JS", Zero}, {u"FL", Zero}, {u"JE", Zero}});
    }
    T.End(u"FLCS");
    T.Empty(u"QFTJ");
    T.Raw(u"\t");
    T.Empty(u"QFBZ");
    T.Raw(u"\t");
    T.End(u"CSFXGC");
    T.End(u"CSXM");

    T.Start(u"QTXM");
    T.Raw(u"\t");
    T.Start(u"ZBRBF");
    for (const TNamed &row : TendererFees) {
        T.Raw(u"\t\t");
        T.Empty(u"ZBRXM", {{u"XH", row.Xh}, {u"XMMC", row.Xmmc}, {u"JE", Zero}});
    }
    T.Raw(u"\t");
    T.End(u"ZBRBF");
    T.Raw(u"\t");
    T.Start(u"TBRBF");
    for (int i = 0; i < int(std::size(BidderFees)); ++i) {
        // A tab goes before the first and the third row only, unlike the tendering party's rows
        // above, which have two each.
        if (i == 0 || i == 2)
            T.Raw(u"\t");
        T.Empty(u"TBRXM", {{u"XH", BidderFees[i].Xh}, {u"XMMC", BidderFees[i].Xmmc}, {u"JE", Zero}});
    }
    T.End(u"TBRBF");
    T.End(u"QTXM");

    T.Start(u"LXXM");
    for (QStringView name : {u"LXRG", u"LXCL", u"LXJX"})
        T.Empty(name);
    T.End(u"LXXM");
    T.Start(u"YSJG");
    for (QStringView name : {u"SB", u"RG", u"CL", u"JX"})
        T.Empty(name);
    T.End(u"YSJG");
    // DWGC and DXGC were opened by ExportBidListXml05, so this function has to run last, after the
    // bill items.
    T.End(u"DWGC");
    T.Empty(u"SBF");
    T.End(u"DXGC");
}

// Leaves GCZJWJ open; the caller writes the bill and then the end tag.
void WriteGuidelineStart(TQsExportTags &T, const QString &FileName)
{
    T.Start(u"GCZJWJ", {{u"WJMC", FileName}, {u"Ver", u"1.0"}, {u"BZLB", u"招标"}});
}

// ---- The tender-list document --------------------------------------------------------------------

QDomElement AddElement(QDomElement Parent, const QString &Name, const QString &Text = QString())
{
    // A QDomElement is a handle to a shared node, so Parent may be passed by value and the tree
    // still changes. The child has to be created by the document that Parent belongs to. An empty
    // text adds no node, which lets the element be saved as "<NAME/>".
    QDomElement child = Parent.ownerDocument().createElement(Name);
    Parent.appendChild(child);
    if (!Text.isEmpty())
        child.appendChild(Parent.ownerDocument().createTextNode(Text));
    return child;
}

// The document's attributes in their order: every element of it names its attributes in
// this order (the object model keeps no order of its own).
constexpr QStringView AttributeOrder[] = {u"SNO",         u"CODE",     u"NAME", u"UNIT",
                                          u"UNITENGTYPE", u"QUANTITY", u"AREA", u"CAF"};

// Names outside the table share rank 8, the table's size, and so follow the listed ones. CODE has
// rank 1, NAME 2 and AREA 6, whatever order the attribute map returns them in.
int AttributeRank(const QString &Name)
{
    for (int i = 0; i < int(std::size(AttributeOrder)); ++i)
        if (AttributeOrder[i] == Name)
            return i;
    return int(std::size(AttributeOrder));
}

// An element whose children are only empty texts is empty.
bool HasContent(const QDomElement &Element)
{
    for (QDomNode child = Element.firstChild(); !child.isNull(); child = child.nextSibling())
        if (!child.isText() || !child.toText().data().isEmpty())
            return true;
    return false;
}

// Appends the element and its descendants to Out without line breaks or indentation, calling
// itself for child elements. Attribute values and texts are escaped on the way, so the tree has to
// hold them unescaped.
void AppendElement(QString &Out, const QDomElement &Element)
{
    Out += u'<';
    Out += Element.tagName();
    const QDomNamedNodeMap attributes = Element.attributes();
    QList<QDomAttr> ordered;
    for (int i = 0; i < attributes.count(); ++i)
        ordered.append(attributes.item(i).toAttr());
    std::stable_sort(ordered.begin(), ordered.end(), [](const QDomAttr &a, const QDomAttr &b) {
        const int ra = AttributeRank(a.name()), rb = AttributeRank(b.name());
        // Attributes of equal rank are those missing from AttributeOrder; comparing their names
        // makes the output independent of the map's order.
        return ra != rb ? ra < rb : a.name() < b.name();
    });
    for (const QDomAttr &attr : ordered) {
        Out += u' ';
        Out += attr.name();
        Out += u"=\"";
        Out += XmlEscapeText(attr.value());
        Out += u'"';
    }
    if (!HasContent(Element)) {
        Out += u"/>";
        return;
    }
    Out += u'>';
    for (QDomNode child = Element.firstChild(); !child.isNull(); child = child.nextSibling()) {
        if (child.isElement())
            AppendElement(Out, child.toElement());
        else if (child.isText())
            Out += XmlEscapeText(child.toText().data());
    }
    Out += u"</";
    Out += Element.tagName();
    Out += u'>';
}

} // namespace

// ---- The provincial lists -------------------------------------------------------------------------

QString GuidelineFileName05()
{
    return QStringLiteral("福建省建设工程造价电子数据交换导则 2005");
}

// Any guideline other than g2011 gets the 2008 name.
QString GuidelineFileName(TQsGuideline Guideline)
{
    return Guideline == TQsGuideline::g2011 ? QStringLiteral("福建省建设工程造价电子数据交换导则 2011")
                                            : QStringLiteral("福建省建设工程造价电子数据交换导则 2008");
}

// Writes the project header, one single project S01 with one unit project U01, the bill items and
// the fixed tail. The tag writer and the section list write to the same Stream, so the calls have
// to stay in document order. DXGC and DWGC are opened here and closed in WriteTail05.
void ExportBidListXml05(TQsProject *Project, QIODevice *Stream)
{
    TQsExportTags T(Stream);
    T.Start(u"GCMS", {{u"GCMC", Project->GetName()}, {u"JJLX", u"清单"}, {u"ZYLB", u""}, {u"GCZJ", Zero},
                      {u"JZMJ", Zero}, {u"BZDW", SurveyText(Project, "BzCorp")}, {u"BZR", SurveyText(Project, "BzMan")},
                      {u"BZRQ", SurveyDateText(Project)}});
    T.Empty(u"JSDW", {{u"ZBR", u""}, {u"FRDB", u""}, {u"ZJDW", u""}, {u"ZJFRDB", u""}, {u"ZJGCS", u""}, {u"ZCZH", u""}});
    T.Empty(u"SGDW", {{u"TBR", u""}, {u"FRDB", u""}, {u"ZJGCS", u""}, {u"ZCZH", u""}});
    T.Empty(u"TBXZ");
    T.Start(u"ZSM");
    for (QStringView name : {u"NR", u"JGXX", u"JJGD", u"GCTZ"}) {
        T.Raw(u"  ");
        T.Empty(name);
    }
    T.End(u"ZSM");
    T.End(u"GCMS");

    T.Start(u"GCXMZJ");
    T.Empty(u"FYXM", {{u"XH", u"S01"}, {u"XMMC", u"单项工程S01"}, {u"FL", Zero}, {u"JE", Zero}, {u"JSBF", u""}});
    T.End(u"GCXMZJ");
    T.Start(u"DXGC", {{u"XH", u"S01"}, {u"DXGCMC", u"单项工程S01"}, {u"GCZJ", Zero}});
    T.Start(u"DXGCF");
    T.Empty(u"FYXM", {{u"XH", u"U01"}, {u"XMMC", u""}, {u"FL", Zero}, {u"JE", Zero}, {u"JSBF", u""}});
    T.End(u"DXGCF");
    T.Start(u"DWGC", {{u"XH", u"U01"}, {u"DWGCMC", u"单位工程"}, {u"GCZJ", Zero}, {u"ZYLB", u""}, {u"JGXXSY", Zero},
                      {u"TZSY", u""}});
    WriteUnitFees05(T);
    // Without a section list an empty FBFX pair still holds the place between the unit fees and
    // the measures.
    if (TQsSubSectionList *sections = Project->GetSections()) {
        sections->WriteTenderXml2005(Stream);
    } else {
        T.Start(u"FBFX");
        T.End(u"FBFX");
    }
    WriteTail05(T);
}

void WriteTenderBill05(TQsProject *Project, QIODevice *Stream)
{
    // Mode 1 selects UTF-8. The guard is declared before the batch, so the batch is destroyed
    // first and the old mode returns last.
    TXmlOutputModeGuard utf8(1);
    TXmlWriteBatch batch(Stream);
    TQsExportTags T(Stream);
    WriteGuidelineStart(T, GuidelineFileName05());
    ExportBidListXml05(Project, Stream);
    T.End(u"GCZJWJ");
    batch.Flush();
}

void WriteTenderBill08(TQsProject *Project, QIODevice *Stream, TQsGuideline Guideline)
{
    // Mode 0 selects GB2312, which has to agree with the encoding named in the declaration written
    // below.
    TXmlOutputModeGuard gb2312(0);
    TXmlWriteBatch batch(Stream);
    TQsExportTags T(Stream);
    T.Raw(u"<?xml version=\"1.0\" encoding=\"GB2312\"?>");
    WriteGuidelineStart(T, GuidelineFileName(Guideline));
    ExportBidListXml08(Project, Stream, Guideline);
    T.End(u"GCZJWJ");
    batch.Flush();
}

// ---- The tender-list file -------------------------------------------------------------------------

namespace {

// PRJSURVEY has to stay the first child of the root, because TenderListDocumentBytes fetches it as
// the first child element. A project without a survey yields empty texts and 0 for area and
// floors.
void AddSurvey(TQsProject *Project, QDomElement Root)
{
    const TQsPrjSurvey *survey = Project->GetPrjSurvey();
    QDomElement head = AddElement(Root, QStringLiteral("PRJSURVEY"));
    AddElement(head, QStringLiteral("PRJID"), Project->GetCode());
    AddElement(head, QStringLiteral("PRJNAME"), Project->GetName());
    AddElement(head, QStringLiteral("CONSTRUCTORID"), SurveyText(Project, "JSCorpNo"));
    AddElement(head, QStringLiteral("CONSTRUCTORNAME"), SurveyText(Project, "JsCorp"));
    AddElement(head, QStringLiteral("MONTH"));
    AddElement(head, QStringLiteral("ARCHTYPE"), SurveyText(Project, "StructureType"));
    AddElement(head, QStringLiteral("BUILDINGTYPE"), SurveyText(Project, "BuildType"));
    AddElement(head, QStringLiteral("AREA"), FloatToStr(survey ? survey->GetJzArea() : 0));
    AddElement(head, QStringLiteral("FLOORS"), QString::number(survey ? survey->GetFloors() : 0));
    AddElement(head, QStringLiteral("COSTTYPE"), ProjectCostPattern(Project));
}

} // namespace

void ExportTenderListXml(TQsProject *Project, QDomElement Root)
{
    AddSurvey(Project, Root);
    QDomElement list = AddElement(Root, QStringLiteral("PRJLIST"));
    QDomElement single = AddElement(list, QStringLiteral("SGLENG"));
    if (TQsSubSectionList *sections = Project->GetSections())
        sections->WriteTenderListNode(single);
    AddElement(Root, QStringLiteral("PRJMAINMAT"));
}

QDomDocument BuildTenderListDocument(TQsProject *Project)
{
    QDomDocument document;
    QDomElement root = document.createElement(QStringLiteral("INVITEBIDDINGPROJECT"));
    document.appendChild(root);
    ExportTenderListXml(Project, root);
    return document;
}

// The declaration names GB2312 although the result is still Unicode text; it becomes true once the
// text is converted. A document without a root gives the declaration alone.
QString SaveTenderListDocument(const QDomDocument &Document)
{
    QString out = QStringLiteral("<?xml version=\"1.0\" encoding=\"GB2312\"?>\n");
    const QDomElement root = Document.documentElement();
    if (!root.isNull())
        AppendElement(out, root);
    return out;
}

QByteArray TenderListDocumentBytes(TQsProject *Project)
{
    // The saved form of BuildTenderListDocument, one sub-section's tree at a time: the
    // tree of a large project at once would take several times the memory of its text.
    QByteArray out;
    const auto append = [&out](const QString &Text) { out += XmlTextToGb2312(Text); };
    // This small document exists just to let AddSurvey build the head; the root's own tags are
    // written by hand.
    QDomDocument head;
    QDomElement root = head.createElement(QStringLiteral("INVITEBIDDINGPROJECT"));
    head.appendChild(root);
    AddSurvey(Project, root);
    QString text = QStringLiteral("<?xml version=\"1.0\" encoding=\"GB2312\"?>\n<INVITEBIDDINGPROJECT>");
    AppendElement(text, root.firstChildElement());
    // The wrapper elements are literals here, while BuildTenderListDocument gets them from the
    // section list's WriteTenderListNode. A change on either side has to be repeated on the other,
    // or the two forms drift apart. Attributes follow AttributeOrder: CODE, NAME, UNITENGTYPE and
    // AREA have ranks 1, 2, 4 and 6.
    text += QStringLiteral("<PRJLIST><SGLENG CODE=\"S01\" NAME=\"单项工程\"><UNITENG CODE=\"\" NAME=\"新单位工程1\" "
                           "UNITENGTYPE=\"\" AREA=\"0\"><ENTITYLIST CODE=\"QD\" NAME=\"分部分项工程量清单\">");
    append(text);
    if (TQsSubSectionList *sections = Project->GetSections())
        for (int i = 0; i < sections->Count(); ++i) {
            // Declared inside the loop, so the tree of one sub-section is released before the next
            // is built.
            QDomDocument part;
            QDomElement spec = part.createElement(QStringLiteral("SPECENG"));
            part.appendChild(spec);
            sections->Section(i)->WriteTenderListNode(spec);
            text.clear();
            AppendElement(text, spec);
            append(text);
        }
    // Closes, innermost first, the elements opened by the literals above: ENTITYLIST, UNITENG,
    // SGLENG, PRJLIST and the root.
    append(QStringLiteral("</ENTITYLIST><TECHMEASURECOST CODE=\"CS\" NAME=\"措施费用\"><SPECENG CODE=\"L01\" "
                          "NAME=\"措施分部L01\"/></TECHMEASURECOST><TECHMEASURECOST/><SCATTEREDCOSTITEM SNO=\"\" "
                          "CODE=\"\" NAME=\"\" UNIT=\"\" QUANTITY=\"\"/><EQUIPMENTTABLE/></UNITENG></SGLENG></PRJLIST>"
                          "<PRJMAINMAT/></INVITEBIDDINGPROJECT>"));
    return out;
}

// Compression comes before the cipher because enciphered data hardly shrinks; a reader undoes the
// steps in reverse.
QByteArray TenderListFileText(TQsProject *Project, TEnCryption &Cipher)
{
    return Cipher.EncodeText(CompressToString(TenderListDocumentBytes(Project)));
}

// ---- The exchange file ----------------------------------------------------------------------------

QByteArray BuildExchangePayload(TQsProject *Project, TEnCryption &Cipher)
{
    // The inner block ends the batch and the output mode before the buffer is read, so data() sees
    // the whole flushed document and the caller's mode is back in force.
    QBuffer document;
    document.open(QIODevice::WriteOnly);
    {
        TXmlOutputModeGuard utf8(1);
        TXmlWriteBatch batch(&document);
        ExportTenderProjectXml(Project, &document);
        batch.Flush();
    }
    return Cipher.EncodeText(CompressToString(document.data()));
}

void WriteExchangeFile(TQsProject *Project, const QByteArray &Payload, QIODevice *Stream)
{
    TXmlOutputModeGuard utf8(1);
    TXmlWriteBatch batch(Stream);
    TQsExportTags T(Stream);
    T.Raw(u"<?xml version=\"1.0\" encoding=\"utf-8\"?>");
    T.Start(u"ZentroDoc", {{u"name", u"启衡工程信息交换文件"}, {u"version", u"2.0"},
                           {u"listing", SurveyText(Project, "QDDEYear")}});
    T.Empty(u"SoftInfo", {{u"name", u"启衡工程量计算书"}, {u"version", ProgramVersion}}, true);
    // The payload is Base64 text, whose alphabet has no "]" or ">", so it cannot end the CDATA
    // section early.
    T.Raw(u"<![CDATA[");
    WriteStreamText(Stream, Payload);
    T.Raw(u"]]>");
    T.End(u"ZentroDoc");
    batch.Flush();
}
