#pragma once

// One row of a sub-section: a bill row (清单, import type "Listing") or a quota row (定额,
// "Quota"), with its code, name, unit, specialty, calculation expression, notation and
// quantity. The quantity comes from the row's own expression, or, for a row in summed mode
// that has sub-specs, from the sum of their quantities times the row's coefficient. A row
// may carry a symbol under which other expressions use its quantity. A bill row whose
// expression holds the same-quota marker takes its number from the quota row right below.
//
// Stored as
//   <SubItem ID=".." Section=".." Quota=".." ...><CHARACTORLIST .../><SubSpec .../>...</SubItem>
// (the characteristic list for bill rows only).

#include "unCalcObj.h"
#include "unGuardedPtr.h"
#include "unQsBaseItem.h"
#include "unQsCharactor.h"
#include "unQsCheckErrIntf.h"
#include "unQsExpr.h"
#include "unQsExprTransHandlerIntf.h"
#include "unQsItemCreator.h"
#include "unQsLibraryLookup.h"
#include "unQsQuotaAdjust.h"
#include "unQsSymbolTableItem.h"
#include "unQsSymbolUses.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

class QIODevice;
class TQsSubSpec;
class TQsSubSection;
class TQsProject;
class TQsWorkBook;

// The names of the sub item's element and attributes (the sub-spec uses the same names).
namespace QsSubItemXml {
inline constexpr QStringView Item = u"SubItem";
inline constexpr QStringView Spec = u"SubSpec";
inline constexpr QStringView CharactorList = u"CHARACTORLIST";
inline constexpr QStringView ID = u"ID";
inline constexpr QStringView Section = u"Section";
inline constexpr QStringView Quota = u"Quota";
inline constexpr QStringView ItemCode = u"ItemCode";
inline constexpr QStringView ItemName = u"ItemName";
inline constexpr QStringView Symbol = u"Symbol";
inline constexpr QStringView Calced = u"Calced";
inline constexpr QStringView NameValueList = u"NameValueList";
inline constexpr QStringView Quantity = u"Quantity";
inline constexpr QStringView PreQuantity = u"PreQuantity";
inline constexpr QStringView CalcExpression = u"CalcExpression";
inline constexpr QStringView SumMode = u"SumMode";
inline constexpr QStringView Notation = u"Notation";
inline constexpr QStringView Units = u"Units";
inline constexpr QStringView QuotaSpec = u"QuotaSpec";
inline constexpr QStringView ImportType = u"ImportType";
inline constexpr QStringView CalcType = u"CalcType";
inline constexpr QStringView CompCode = u"CompCode";
inline constexpr QStringView CalcError = u"CalcError";
inline constexpr QStringView Quotiety = u"Quotiety";
inline constexpr QStringView ListingYear = u"ListingYear";
inline constexpr QStringView ItemConcrete = u"ItemConcrete";
inline constexpr QStringView DBQuotaConcrete = u"DBQuotaConcrete";
inline constexpr QStringView HasSetListingQuota = u"HasSetListingQuota";
inline constexpr QStringView Expand = u"Expand";
inline constexpr QStringView IsCSXM = u"IsCSXM";
} // namespace QsSubItemXml

// The texts of the summation mode.
inline constexpr QStringView SumModeSummed = u"汇总计算";
inline constexpr QStringView SumModeIndependent = u"独立计算";
// The default calculation type.
inline constexpr QStringView DefaultCalcType = u"合价";

// The import type of a row.
enum TQsImpType : quint8 { itListing = 0, itQuota = 1 };
// The summation mode of a row with sub-specs.
enum TQsSumMode : quint8 { smSummed = 0, smIndependent = 1 };

// The same-quota marker: the word "同定额" between the remark brackets of Style (0 "{" "}",
// 1 "｛" "｝", 2 "[" "]"). Being a remark, it is skipped by the calculation.
QString SameQuotaMarker(int Style);

class TQsSubItem : public TQsBaseItem,
                   public IQsExprTransHandler,
                   public IQsChangeNotify,
                   public IQsCalculable,
                   public IScript,
                   public ICreatorSupport,
                   public IQsXmlStorable,
                   public IList,
                   public IQsLibraryItem,
                   public IQsSymbolItem,
                   public IQsSymbolDependent
{
    Q_GADGET
    QS_GADGET_META
    Q_PROPERTY(QString IndexCode READ GetIndexCode WRITE SetIndexCode)
    Q_PROPERTY(QString ListingCode READ GetListingCode WRITE SetListingCode)
    Q_PROPERTY(QString Section READ GetSection WRITE SetSection)
    Q_PROPERTY(QString Quota READ GetQuota WRITE SetQuota)
    Q_PROPERTY(QString ItemCode READ GetItemCode WRITE SetItemCode)
    Q_PROPERTY(QString ItemName READ GetItemName WRITE SetItemName)
    Q_PROPERTY(double Quantity READ ReadQuantity)
    Q_PROPERTY(QString PreQuantity READ GetPreQuantity WRITE SetPreQuantity)
    Q_PROPERTY(QString CalcExpression READ ReadCalcExpression WRITE SetCalcExpression)
    Q_PROPERTY(QString SumMode READ GetSumMode WRITE SetSumMode)
    Q_PROPERTY(QString TransCalcExpression READ TransCalcExpression)
    Q_PROPERTY(QString Notation READ GetNotation WRITE SetNotation)
    Q_PROPERTY(QString Units READ GetUnits WRITE SetUnits)
    Q_PROPERTY(QString QuotaSpec READ GetQuotaSpec WRITE SetQuotaSpec)
    Q_PROPERTY(QString ImpType READ GetImpType WRITE SetImpType)
    Q_PROPERTY(QString CalcType READ GetCalcType WRITE SetCalcType)
    Q_PROPERTY(TQsCharactorList *CharactorList READ GetCharactorList)
    Q_PROPERTY(QsCheckErr::TQsCalcError CalcError READ ReadCalcError)
    Q_PROPERTY(QString Quotiety READ GetQuotiety WRITE SetQuotiety)
    Q_PROPERTY(QString ItemConcrete READ GetItemConcrete WRITE SetItemConcrete)
    Q_PROPERTY(QString DBQuotaConcrete READ GetDBQuotaConcrete WRITE SetDBQuotaConcrete)
    Q_PROPERTY(QString ListingYear READ GetListingYear WRITE SetListingYear)
    Q_PROPERTY(bool DelQDDESelected READ GetDelQDDESelected WRITE SetDelQDDESelected)
    Q_PROPERTY(bool Editing READ GetEditing WRITE SetEditing)
    Q_PROPERTY(QString Symbol READ GetSymbol WRITE SetSymbol)
    Q_PROPERTY(QString Differential READ Differential)
    Q_PROPERTY(QString PrjName READ GetPrjName WRITE SetPrjName)
    Q_PROPERTY(QString SubName READ GetSubName WRITE SetSubName)
    Q_PROPERTY(bool IsDivideItem READ GetIsDivideItem WRITE SetIsDivideItem)
    Q_PROPERTY(bool IsCSXM READ GetIsCSXM WRITE SetIsCSXM)

public:
    // The defaults of a new row; the creator row (for adding sub-specs) exists only on an
    // object whose class is TQsSubItem itself, never on a sub-spec.
    TQsSubItem();
    IQsChangeNotify *AsChangeNotify() override { return this; }
    // Frees the sub-specs, the expression object, the creator row and the lists. A row
    // freed inside a project without its delete hook (a section freeing or replacing its
    // rows) still leaves the symbol table, the symbol uses, the pool and its work book.
    ~TQsSubItem() override;

    // ---- Fields -------------------------------------------------------------------------
    QString GetSection() const { return FSection; }
    void SetSection(const QString &Value) { FSection = Value; }
    QString GetQuota() const { return FQuota; }
    void SetQuota(const QString &Value) override { FQuota = Value; }
    // Without a copy: passes over every row of a long sub-section compare codes.
    const QString &GetItemCode() const { return FItemCode; }
    void SetItemCode(const QString &Value) override
    {
        FItemCode = Value;
        ListingCodeChanged();
    }
    QString GetItemName() const { return FItemName; }
    void SetItemName(const QString &Value) override { FItemName = Value; }
    QString GetPreQuantity() const { return FPreQuantity; }
    void SetPreQuantity(const QString &Value) { FPreQuantity = Value; }
    // The notation; empty while the row has sub-specs.
    QString GetNotation() const;
    void SetNotation(const QString &Value) { FNotation = Value; }
    // The notation as stored, also when the row has sub-specs.
    QString StoredNotation() const { return FNotation; }
    QString GetUnits() const { return FUnits; }
    // A changed unit rounds the quantity anew and tells the rows that read it.
    void SetUnits(const QString &Value) override
    {
        if (Value == FUnits)
            return;
        FUnits = Value;
        PrecisionInputChanged();
    }
    QString GetQuotiety() const { return FQuotiety; }
    // Stores, then NotifySymbolChanged.
    void SetQuotiety(const QString &Value);
    QString GetItemConcrete() const { return FItemConcrete; }
    void SetItemConcrete(const QString &Value) { FItemConcrete = Value; }
    QString GetDBQuotaConcrete() const { return FDBQuotaConcrete; }
    void SetDBQuotaConcrete(const QString &Value) { FDBQuotaConcrete = Value; }
    QString GetListingYear() const { return FListingYear; }
    void SetListingYear(const QString &Value) { FListingYear = Value; }
    bool GetDelQDDESelected() const { return FDelQDDESelected; }
    void SetDelQDDESelected(bool Value) { FDelQDDESelected = Value; }
    bool GetEditing() const { return FEditing; }
    void SetEditing(bool Value) { FEditing = Value; }
    QString GetSymbol() const override { return FSymbol; }
    QString GetPrjName() const { return FPrjName; }
    void SetPrjName(const QString &Value) { FPrjName = Value; }
    QString GetSubName() const { return FSubName; }
    void SetSubName(const QString &Value) { FSubName = Value; }
    bool GetIsDivideItem() const { return FIsDivideItem; }
    void SetIsDivideItem(bool Value) { FIsDivideItem = Value; }
    bool GetIsCSXM() const { return FIsCSXM; }
    void SetIsCSXM(bool Value) { FIsCSXM = Value; }
    QString GetCompCode() const override { return FCompCode; }
    void SetCompCode(const QString &Value)
    {
        FCompCode = Value;
        ListingCodeChanged();
    }
    // False for a row read from a file that stored no serial (CompCode) for it: its
    // section settles one when the reading of the section ends.
    bool GetSerialStored() const { return FSerialStored; }
    void SetSerialStored(bool Value) { FSerialStored = Value; }
    QString GetCalcTypeField() const { return FCalcType; }
    void SetCalcType(const QString &Value) { FCalcType = Value; }
    bool GetHasSetListingQuota() const override { return FHasSetListingQuota; }
    void SetHasSetListingQuota(bool Value) override { FHasSetListingQuota = Value; }
    TQsCharactorList *GetCharactorList() const;
    TQsQuotaAdjustList *GetQuotaAdjustList() const;
    const QStringList &GetNameValueList() const { return FNameValueList; }
    // Replaces the list and reports its names to the project's symbol uses.
    void SetNameValueList(const QStringList &Value);
    TQsImpType GetImpTypeValue() const { return FImpType; }
    void SetImpTypeValue(TQsImpType Value)
    {
        FImpType = Value;
        ListingCodeChanged();
    }
    bool IsListing() const { return FImpType == itListing; }
    bool IsQuota() const { return FImpType == itQuota; }
    TQsSumMode GetSumModeValue() const { return FSumMode; }
    // The value as last calculated or summed, before its rounding.
    double StoredValue() const { return FValue; }
    void SetStoredValue(double Value) { FValue = Value; }
    bool GetCalced() const { return FCalced; }
    void SetCalced(bool Value) { FCalced = Value; }
    TQsCalcError GetStoredError() const { return FCalcError; }
    void SetStoredError(TQsCalcError Value) { FCalcError = Value; }
    bool GetExprDone() const { return FExprDone; }
    TQsExpr *GetExpr() const { return FExpr; }
    // The stored expression (ASCII operator signs), as it stands.
    QString StoredCalcExpression() const { return FCalcExpression; }

    // ---- Reading (virtual, the sub-spec overrides) ----------------------------------------
    // The summed expression while the row has sub-specs and is in summed mode, else the
    // own expression. Reading never changes the stored text.
    virtual QString GetCalcExpression();
    virtual void SetCalcExpression(const QString &Text);
    // The quantity rounded by the project's rules for "Qty"; the stored value is kept.
    virtual double GetQuantity() override;
    virtual QString GetIndexCode() const;
    virtual QString GetImpType() const;
    // "Listing" or "Quota" (any case); other texts change nothing.
    virtual void SetImpType(const QString &Value) override;
    virtual void SetQuotaSpec(const QString &Value) override;
    virtual QString GetQuotaSpec() const;
    virtual QString GetCalcType() const;
    virtual QString GetListingCode() const;
    // Does nothing.
    virtual void SetListingCode(const QString &Value);
    void SetIndexCode(const QString &Value) { Q_UNUSED(Value); }

    // Property readers (Q_PROPERTY needs const-free wrappers of the calculating reads).
    double ReadQuantity() const { return const_cast<TQsSubItem *>(this)->GetQuantity(); }
    QString ReadCalcExpression() const { return const_cast<TQsSubItem *>(this)->GetCalcExpression(); }
    TQsCalcError ReadCalcError() const { return const_cast<TQsSubItem *>(this)->CalcError(); }

    QString GetSumMode() const;
    // "汇总计算" or "独立计算" (any case); any other text keeps the mode. In every case
    // NotifyChange(self, up) and NotifySymbolChanged follow.
    void SetSumMode(const QString &Value);
    // The same without the notices: a project being read tells its rows apart only once
    // it is complete, and a notice per row would undo the calculated flags it reads.
    void StoreSumMode(const QString &Value);
    // The display form of the expression (operator signs for the screen).
    QString TransCalcExpression();
    // The error read-out: for a summed row with sub-specs computed anew from them and the
    // coefficient, else the stored error.
    TQsCalcError CalcError();
    // FloatToStr of the rounded difference between the value and PreQuantity; raises the
    // conversion error when PreQuantity is no number.
    QString Differential();
    // The stored expression becomes ExprSignsToAscii(Text), without notices.
    void StoreCalcExpression(const QString &Text);

    // ---- Rows around the item -------------------------------------------------------------
    // ItemCode without its last Length(CompCode) characters.
    QString GetListNo() const;
    // ItemName alone when ItemCode is empty, else ItemCode "|" ItemName.
    QString GetQuotaText() const;
    // The stored Quota after its first "|"; the whole text when it has none.
    QString GetQuotaTail() const;
    // The next row in the sub-section, null for the last row or outside a sub-section.
    TQsSubItem *GetNextRow() const;
    // The nearest bill row above in the sub-section; null when none.
    TQsSubItem *GetPrevListing() const;
    TQsSubSection *GetSubSection() const;
    // Whether Section's list holds the row. A row no list has taken yet answers without a
    // scan of the section: a copy being filled for a paste is checked on every field.
    bool IsHeldBy(const TQsSubSection *Section) const;
    // The code, serial or kind changed: the sub-section's serial count is told.
    void ListingCodeChanged() const;
    // The project's remark bracket style; 2 outside a project.
    int GetRemarkBracketStyle() const;
    // The characteristic lines joined with Separator (";": each line cut after its first
    // ".", ":" turned into "="; otherwise every line after two blanks).
    QString JoinCharactorLines(const QString &Separator) const;
    // The specialty number from the option "定额专业编号" for QuotaSpec; empty without it.
    QString GetQuotaSpecNo() const;
    TQsProject *GetProject() const;

    // ---- Writing --------------------------------------------------------------------------
    // Links the row to Book when it is a work book; anything else is ignored.
    void SetWorkBook(TObject *Book);
    TQsWorkBook *GetWorkBook() const;
    void SetWorkBookIDPath(const QString &Path) { FWorkBookIDPath = Path; }
    QString GetWorkBookIDPath() const { return FWorkBookIDPath; }
    // ItemCode and ItemName from the stored Quota (older files).
    void SplitQuotaText();
    // A bill row's characteristics from the library database.
    void LoadCharactorsFromDB();
    // Stores Value, unregistering the old symbol and registering the new one, with the
    // notices under both.
    void SetSymbol(const QString &Value);

    // ---- Copies ---------------------------------------------------------------------------
    // The fields (not the symbol, the work book, the adjustments), then fresh copies of
    // Source's sub-specs; the copy counts as not calculated.
    void Assign(const TObject *Source) override;
    // The same copy without the sub-specs.
    void AssignFields(const TQsSubItem *Source);
    // A move through the program's clipboard. The clone of a cut row, outside any project,
    // keeps the symbols of the row and of its sub-specs (position by position), which a copy
    // never takes...
    void KeepSymbolsOf(const TQsSubItem &Source);
    // ...and the row pasted from that clone takes them over in its new place, registered
    // there as if typed: a name defined there already is not taken, and is answered.
    QStringList TakeSymbolsOf(const TQsSubItem &Clone);
    // Same ID and as many sub-specs, equal position by position.
    bool Equals(const TObject *Other) const override;
    void EnsureID() override;

    // ---- Sub-specs (IList) ------------------------------------------------------------------
    int Add(TObject *Item) override;
    void Insert(int Index, TObject *Item) override;
    void Delete(int Index) override;
    int Remove(TObject *Item) override;
    TObject *Extract(TObject *Item) override;
    void Move(int CurIndex, int NewIndex) override;
    void Clear() override;
    int Count() const override;
    int IndexOf(const TObject *Item) const override;
    TObject *GetItem(int Index) const override;
    void Sort(const QStringList &PropNames, const QList<bool> &Descending) override;
    TQsSubSpec *SubSpec(int Index) const;
    bool HasSubSpecs() const { return !FSubSpecs.empty(); }
    // Summed mode with at least one sub-spec: the quantity is their sum.
    bool IsSummed() const { return HasSubSpecs() && FSumMode != smIndependent; }

    // ---- Creator row ----------------------------------------------------------------------
    TObject *GetCreator() override;
    // Always raises "不支持设置Creator".
    void SetCreator(TObject *Creator) override;

    // ---- Tree hooks -----------------------------------------------------------------------
    // Registers the symbols of the row and its sub-specs again (outside loading) and
    // reports their uses, so a row moved to another section keeps both; then the windows.
    void AfterInsert(TObject *Sender, int Index) override;
    // Unlinks the work book, unregisters the symbols of the row and its sub-specs, forgets
    // their symbol uses and pool places, then NotifySymbolChanged.
    void CheckDeleteSender(TObject *Sender) override;

    // ---- Calculation and notices ----------------------------------------------------------
    bool GetCalculated() const override { return FCalced; }
    int Calculate() override;
    void NotifyChange(TObject *Sender, quint8 Direction) override;
    void SymbolChanged(const QString &Symbol) override;
    // The row's section hears of the change; with a symbol, the project tells the rows
    // that used it; a quota row also clears the bill row right above that takes its number.
    virtual void NotifySymbolChanged();
    // The row has just been pasted into its place: the calculated state and values it was
    // copied with count for nothing there. It and its sub-specs calculate again, and so do
    // the rows that read any of their symbols; the sub-section and the lists above hear of
    // it. The item that sums a pasted sub-spec is left to NotifyPastedRows.
    void NotifyPasted();
    // Asks the project to refresh its windows (bill rows outside loading).
    void NotifyObservers();
    // NameValueList has a line, or the stored expression holds "同定额".
    bool DependsOnVariables() const;
    // The coefficient's value (five decimals); 0 and ceExprError when it fails.
    double GetQuotietyValue();
    // The value = GetQuotietyValue times the sum of the sub-specs' quantities.
    void SumSubSpecs();
    // The summed expression of the sub-specs' quantities and the coefficient.
    QString BuildSummedExpression();
    // T between brackets when it is no plain unsigned number (negative and exponent forms).
    static QString BracketNumberText(const QString &T);

    // ---- IScript (every name is the project's) ----------------------------------------------
    bool GetValue(const QString &Name, double &Value) override;
    IScript *GetSubScript(const QString &Name) override;

    // ---- IQsExprTransHandler ----------------------------------------------------------------
    void TranslateRef(const QString &RefName, quint8 Kind, QString &Text, int Mode) override;

    // ---- Storage ----------------------------------------------------------------------------
    int SaveToStream(QIODevice *Stream) override;
    int SaxStartElement(const QString &TagName, const TSaxAttributes &Attributes,
                        TObject *&Child) override;
    int SaxEndElement(const QString &TagName, int &Action) override;

    // ---- Tender and exchange rows -----------------------------------------------------------
    void WriteTenderListingXml2005(QIODevice *Stream);
    void WriteTenderQuotaXml2005(QIODevice *Stream);
    void WriteTenderListingXml(QIODevice *Stream);
    void WriteTenderQuotaXml(QIODevice *Stream);
    void WriteListingExchangeXml(QIODevice *Stream);
    void WriteMeasureListingExchangeXml(QIODevice *Stream);
    void WriteQuotaExchangeXml(QIODevice *Stream);
    void WriteMeasureQuotaExchangeXml(QIODevice *Stream);

    // ---- Concrete adjustment ----------------------------------------------------------------
    void UpdateConcreteCodes();
    // The grades UpdateConcreteCodes would store (the one the name asks for, the one the
    // library prices the quota with), worked out without storing them: the exports show
    // them and leave the project as it was.
    void ExportConcreteCodes(QString &ItemConcrete, QString &DBQuotaConcrete) const;
    bool ConcreteDiffers() const;
    bool FindConcreteQuota(const QString &Code, QString &Concrete) const;
    void RefreshConcreteAdjust();
    int SetConcreteAdjust(const QString &Expr);

protected:
    // A sub-spec has no creator row and no sub-specs of its own.
    explicit TQsSubItem(bool WithCreator);

    // The two readings of the own expression: what the row shows (and Calculate stores),
    // and what it is calculated with. They differ only where the row has no quota row below
    // to take a same-quota number from: the text keeps the number typed, the calculation
    // counts it 0, and the row's calculation is in error.
    struct TSameQuotaTexts
    {
        QString Shown;
        QString Calc;
        bool NothingToTake = false;
    };
    // The own expression, with the same-quota number of the row below put in place in the
    // text handed back (the stored text is left alone).
    QString OwnCalcExpression() { return OwnCalcTexts().Shown; }
    TSameQuotaTexts OwnCalcTexts();
    // The stored expression with every same-quota number replaced by the quantity of the
    // quota row below; negative quantities leave the number as it is, and so does a row
    // with no quota row below, which has nothing to take.
    TSameQuotaTexts ApplySameQuotaMarkers(const QString &Stored);
    // Whether the row's number comes from the row below (a same-quota marker, or an empty
    // bill expression above a named quota row), so that row must be calculated first.
    virtual bool NeedsRowBelow();
    // Calculate without first calculating the rows below.
    int CalculateOwn();
    // The run of rows below whose numbers feed each other, calculated from the bottom up,
    // so that a long run costs no deep recursion.
    void CalculateRowsBelow();
    // The coefficient evaluated in the row's scope, rounded to five decimals; false for an
    // expression error, a name without value or a value that is no number. Recorded gets
    // the variables the evaluation read.
    bool EvalQuotiety(double &Value, QStringList *Recorded);
    // The stored value rounded by the "Qty" digits (the stored value is kept as it is);
    // ceNAN and 0 when it is no number.
    double RoundedValue();
    // A field the precision rules read changed: the digits are decided again and, inside a
    // project that is not being read, the row and the rows that read its symbol calculate
    // again.
    void PrecisionInputChanged();
    // After the row was inserted: when its digits differ from those of its last rounding
    // (it came from another project), the rows that read it calculate again.
    void RoundingPlaceChanged();
    // The "Qty" digits the project's precision rules give the row. Every read of a
    // quantity asks, so the answer is kept with what it was decided under: the root's
    // precision source and the rules' generation. A change of either, or of the unit,
    // decides again (the class, the other condition of the rules, is the object's own).
    int QtyDigits();
    void ForgetQtyDigits() { FDigitsGeneration = 0; }
    // Takes the outcome of an evaluation: error state, value, calculated state, variables.
    void TakeEvaluation(bool Done);
    // Keeps Lines as the NameValueList and reports Names (the names of Lines) as the uses.
    void StoreNameValueList(const QStringList &Lines, const QStringList &Names);
    // After a failed evaluation: the names it read count as the row's uses as well.
    void ReportFailedUses(const QStringList &Recorded);
    // After a successful one: the rows still waiting for the row's symbol go to the pool.
    void PoolWaitingUsers();
    // The project's symbol uses, when the row is in a project.
    IQsSymbolUses *SymbolUses() const;
    IQsProjectServices *ProjectServices() const;
    // The project's scope, which answers every name of the row's expressions.
    IScript *RootScript() const;
    // Registers the symbol of the row and of its sub-specs again, and their symbol uses
    // (a row moved to another sub-section keeps its symbol).
    void ReattachToProject();
    void DetachFromProject();
    // Every change of the stored expression goes through here.
    void AssignStoredExpression(const QString &Text);
    // Common attribute reading of the row and the sub-spec.
    void ReadCommonAttributes(const TSaxAttributes &Attributes);
    // Symbol, NameValueList and Calced, read after everything whose setter sends notices.
    void ReadStateAttributes(const TSaxAttributes &Attributes);
    // The attributes of the row's element and ">"; SubSpecForm leaves out those a sub-spec
    // does not store.
    void WriteElementAttributes(QIODevice *Stream, bool SubSpecForm);
    // NotifySameQuotaListing: a quota row clears the bill row above that takes its number.
    void NotifySameQuotaListing();
    // The row's position in its sub-section, -1 outside one. The position last found is
    // tried first, so the walks between neighbouring rows cost no scan of a long section.
    int RowIndex(const TQsSubSection *Section) const;

    QString FSection;
    QString FQuota;
    QString FItemCode;
    QString FItemName;
    double FValue = 0;
    // The last rounding: the value it started from, its result and the digits it used; a
    // read of a value rounded already costs no rounding.
    double FRoundedFrom = 0;
    double FRoundedValue = 0;
    IQsPrecisionSource *FDigitsSource = nullptr;
    quint32 FDigitsGeneration = 0;   // 0: no digits kept
    qint8 FDigits = 0;
    qint8 FRoundedDigits = 0;
    bool FRounded = false;
    QString FPreQuantity = QStringLiteral("0");
    QString FCalcExpression;
    // FCalcExpression holds the word of the same-quota marker.
    bool FHasSameQuota = false;
    TQsSumMode FSumMode = smSummed;
    QString FNotation;
    QString FUnits;
    // Held in the row itself: one block less for every row of a project.
    TQsExpr FOwnExpr;
    TQsExpr *const FExpr = &FOwnExpr;
    QString FSymbol;
    QString FQuotaSpec;
    TQsImpType FImpType = itQuota;
    QString FCompCode = QStringLiteral("000");
    bool FSerialStored = true;
    QString FPrjName;
    QString FSubName;
    bool FIsDivideItem = false;
    TGuardedPtr<TQsWorkBook> FWorkBook;
    QString FWorkBookIDPath;
    QString FCalcType;
    QString FQuotiety = QStringLiteral("1");
    QString FListingYear;
    QString FItemConcrete;
    QString FDBQuotaConcrete;
    mutable std::unique_ptr<TQsQuotaAdjustList> FQuotaAdjusts;
    bool FEditing = false;
    bool FHasSetListingQuota = false;
    QStringList FNameValueList;
    bool FIsCSXM = false;
    mutable std::unique_ptr<TQsCharactorList> FCharactorList;
    bool FDelQDDESelected = false;
    std::unique_ptr<TQsItemCreator> FCreator;
    // Whether this row offers a creator row for its sub-specs (never a sub-spec).
    bool FWithCreator = true;
    std::vector<TQsSubSpec *> FSubSpecs;
    bool FExprDone = false;
    // The project's uses hold exactly the names of FNameValueList.
    bool FUsesReported = false;
    bool FCalced = false;
    TQsCalcError FCalcError = ceCorrect;
    // Set while the coefficient is evaluated: a coefficient that reads the row's own
    // symbol would otherwise sum the row again without end.
    bool FInQuotiety = false;
    // Set when the coefficient's evaluation came back to the row itself.
    bool FQuotietyCycle = false;
    mutable int FRowIndexHint = -1;
};

// What a paste of Rows (sub items, or sub-specs) can change, and nothing more: each row as
// NotifyPasted, and the items that sum pasted sub-specs with the rows that read their
// symbols, each item once. The rows of the rest of the project keep their calculation.
void NotifyPastedRows(const QList<TQsSubItem *> &Rows);

// The quota rows that belong to a bill row: its own quota sub-specs with a name, then each
// named quota row below it up to the next bill row, each followed by its own such
// sub-specs. Nothing for a quota row.
void CollectQuotaItemsOfListing(TQsSubItem *Item, QList<TQsSubItem *> &List);

// The first concrete grade in Name ("C" and digits, optionally "~" and digits), cut before
// its "~": "C25~30" gives "C25"; empty when there is none.
QString ExtractConcreteCode(const QString &Name);
