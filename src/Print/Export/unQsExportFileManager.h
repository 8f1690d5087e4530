#pragma once

// The export object tree: for one export, the project's items regrouped by work section,
// with the measures (措施项目) apart from the sub-divisional work (分部分项), under one
// single project (单项工程) and one unit project (单位工程). The tree writes the tender
// bill document of the 2008 and 2011 provincial guidelines and the payload of the exchange
// file. It refers to the project's items without owning them and changes nothing in the
// project; it lives only while one export runs.
//
// The documents are written piece by piece with WriteXmlText in the global output mode
// (GB2312 for the tender bill, UTF-8 for the exchange payload), without line breaks:
// "<", the name, for each attribute a blank, the name, "=" and the escaped value in
// quotation marks, then ">" (or "/>"). Every amount is "0": the tendering software prices
// the bill.

#include "unQsBaseItemList.h"

#include <QList>
#include <QString>

#include <memory>

class QIODevice;
class TQsProject;
class TQsPrjSurvey;
class TQsSubItem;

// The two editions of the 2008 document: the 2011 one adds the labour price difference.
enum class TQsGuideline { g2008, g2011 };

// One work section of the sub-divisional work; its children are the project's items (not
// owned).
class TQsFXGC : public TQsBaseItemList
{
    Q_GADGET
    QS_GADGET_META
public:
    TQsFXGC() : TQsBaseItemList(false) {}
    TQsSubItem *Row(int Index) const;
    void WriteBidList(QIODevice *Stream);
    void WriteExchange(QIODevice *Stream);
};

// The sub-divisional work: the work sections, owned, in the order they were made.
class TQsFBFX : public TQsBaseItemList
{
    Q_GADGET
    QS_GADGET_META
public:
    TQsFBFX() : TQsBaseItemList(true) {}
    TQsFXGC *Fragment(int Index) const;
    // The first fragment named Name without regard to case, or null.
    TQsFXGC *FindFragment(const QString &Name) const;
    TQsFXGC *AddFragment(const QString &Code, const QString &Name);
    void WriteBidList(QIODevice *Stream);
    void WriteExchange(QIODevice *Stream);
};

// One measures section. Of its four item lists only the second is used; it holds the
// project's items (not owned).
class TQsCSFXGC : public TQsBaseItemList
{
    Q_GADGET
    QS_GADGET_META
public:
    TQsCSFXGC() : TQsBaseItemList(false) {}
    TQsBaseItemList &Items() { return FItems[1]; }
    const TQsBaseItemList &Items() const { return FItems[1]; }
    TQsSubItem *Row(int Index) const;
    void WriteBidList(QIODevice *Stream, const QString &CostPattern);
    void WriteExchange(QIODevice *Stream);

private:
    TQsBaseItemList FItems[4];
};

// The measures: the measures sections, owned.
class TQsCSXM : public TQsBaseItemList
{
    Q_GADGET
    QS_GADGET_META
public:
    TQsCSXM() : TQsBaseItemList(true) {}
    TQsCSFXGC *Fragment(int Index) const;
    TQsCSFXGC *FindFragment(const QString &Name) const;
    TQsCSFXGC *AddFragment(const QString &Code, const QString &Name);
    void WriteBidList(QIODevice *Stream, const QString &CostPattern);
    void WriteExchange(QIODevice *Stream);
};

// The other items: a fixed block.
class TQsQTXM : public TQsBaseItemList
{
    Q_GADGET
    QS_GADGET_META
public:
    TQsQTXM() : TQsBaseItemList(true) {}
    void WriteBidList(QIODevice *Stream);
};

// The unit project (单位工程).
class TQsDWGC : public TQsBaseItemList
{
    Q_GADGET
    QS_GADGET_META
    Q_PROPERTY(int Sno MEMBER FSno)
public:
    TQsDWGC();
    TQsFBFX &FBFX() { return FFBFX; }
    const TQsFBFX &FBFX() const { return FFBFX; }
    TQsCSXM &CSXM() { return FCSXM; }
    const TQsCSXM &CSXM() const { return FCSXM; }
    TQsQTXM &QTXM() { return FQTXM; }
    void WriteBidList(QIODevice *Stream, const QString &CostPattern, TQsGuideline Guideline);

private:
    TQsFBFX FFBFX;
    TQsCSXM FCSXM;
    TQsQTXM FQTXM;
    int FSno = 1;
};

// The single project (单项工程).
class TQsDXGC : public TQsBaseItemList
{
    Q_GADGET
    QS_GADGET_META
    Q_PROPERTY(int Sno MEMBER FSno)
public:
    TQsDXGC();
    TQsDWGC &Unit() { return FUnit; }
    const TQsDWGC &Unit() const { return FUnit; }
    void WriteBidList(QIODevice *Stream, const QString &CostPattern, TQsGuideline Guideline);

private:
    TQsDWGC FUnit;
    int FSno = 1;
};

// The root of one export.
class TQsExportFileManager : public TQsBaseItemList
{
    Q_GADGET
    QS_GADGET_META
public:
    TQsExportFileManager();
    ~TQsExportFileManager() override;

    // Remembers the project and its survey and groups the items into fragments; null is
    // ignored.
    void SetProject(TQsProject *Project);
    TQsProject *Project() const { return FProject; }
    TQsDXGC &SingleProject() { return FSingle; }

    // The body of the tender bill document (between the GCZJWJ tags).
    void WriteBidListXml(QIODevice *Stream, TQsGuideline Guideline);
    // The exchange payload: the Project element, whole.
    void WriteProjectXml(QIODevice *Stream);
    // "清单计价" when the cost pattern holds "清单", otherwise "定额计价".
    QString GetPricingName() const;
    QString CostPattern() const;
    // The quota items the bill document files under the supplementary bill item "B1"
    // "补充清单", in the order it writes them: those that open a work section under list
    // pricing (any work section for the exchange file, EveryWorkSection), or a measures
    // section, up to its first bill item.
    QList<TQsSubItem *> SupplementaryBillItems(bool EveryWorkSection = false) const;

private:
    void BuildFragments();

    TQsProject *FProject = nullptr;
    TQsPrjSurvey *FSurvey = nullptr;
    TQsDXGC FSingle;
};

// The body of the 2008 (or 2011) tender bill of Project, written to Stream in the global
// output mode.
void ExportBidListXml08(TQsProject *Project, QIODevice *Stream, TQsGuideline Guideline);
// Where a document finds the quota items that no bill item stands above, which it files
// under a bill of its own: the 2008 and 2011 bill and the exchange file in their work and
// measures sections ("补充清单"), the 2005 bill and the tender list in each sub-section (a
// bill without code and name).
enum class TQsSupplementRule { Bill08, ExchangeFile, SubSections };
// Those quota items of Project, in the order the document writes them.
QList<TQsSubItem *> ItemsUnderSupplementaryBill(TQsProject *Project, TQsSupplementRule Rule);
// The exchange payload of Project, written to Stream in the global output mode. 0.
int ExportTenderProjectXml(TQsProject *Project, QIODevice *Stream);

// The project's cost pattern ("清单" or "定额").
QString ProjectCostPattern(const TQsProject *Project);
// A text property of the project's survey; empty without it.
QString SurveyText(const TQsProject *Project, const char *Name);
// The survey's compiling date in the program's short date form (yyyy-MM-dd), empty when
// none is set.
QString SurveyDateText(const TQsProject *Project);
