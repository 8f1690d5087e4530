#pragma once

// The root of one open project: it owns every part of the project, hands out item IDs and
// rounding digits, keeps the modified, loading and calculated flags, answers the
// project-level names of expressions and drives the calculation of the whole project.
// Items find these services by asking their root for the interfaces.

#include "unCalcObj.h"
#include "unQsBaseItem.h"
#include "unQsCalcBookColWidth.h"
#include "unQsCalcBookSummaryColWidth.h"
#include "unQsCalcPool.h"
#include "unQsFrmObserverIntf.h"
#include "unQsIDGenerator.h"
#include "unQsPasswordDigest.h"
#include "unQsPrecisionlist.h"
#include "unQsPrjSurvey.h"
#include "unQsSubSectionList.h"
#include "unQsSymbolTable.h"
#include "unQsSymbolUses.h"
#include "unQsWorkBookList.h"
#include "unQsWorkBookXml.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <span>

// The names of the project element, its attributes and its children in the project file.
// The parts' own names come from their tables; the precision list and the two column-width
// records are written under their class names.
namespace QsProjectXml {
// The container's root: its end is the end of the project's reading.
inline constexpr QStringView DocumentRoot = u"TABULUMDOC";
inline constexpr QStringView Element = u"PROJECT";
inline constexpr QStringView PrjSurvey = QsPrjSurveyXml::Element;
inline constexpr QStringView SubSectionList = QsSubSectionListXml::List;
inline constexpr QStringView WorkBookList = WorkBookXml::WorkBookList;
inline constexpr QStringView SymbolTable = QsSymbolXml::Table;

inline constexpr QStringView FileVersion = u"FILEVER";
inline constexpr QStringView ExeVersion = u"EXEVER";
inline constexpr QStringView ID = u"ID";
inline constexpr QStringView Name = u"NM";
inline constexpr QStringView Calculated = u"Qs";
inline constexpr QStringView BatchSpec = u"BS";
inline constexpr QStringView BatchFloor = u"BF";
inline constexpr QStringView BatchType = u"BT";
inline constexpr QStringView BatchSubType = u"BST";
inline constexpr QStringView CharactorName = u"CNA";
inline constexpr QStringView CharactorNo = u"CNO";
inline constexpr QStringView Password = u"PW";
inline constexpr QStringView PrintScheme = u"PS";
inline constexpr QStringView Version = u"VER";
inline constexpr QStringView IDGenerator = u"MX";
inline constexpr QStringView NotifyExprClearScript = u"NE";
inline constexpr QStringView DefStatNotes = u"DEFSTNOTE";
inline constexpr QStringView StoneType = u"ST";
inline constexpr QStringView AutoSysJZAndPrjListing = u"ASJP";
inline constexpr QStringView ExpandAllExpr = u"EAE";
inline constexpr QStringView IsFstIndicator = u"IFI";
inline constexpr QStringView IsIndicatoring = u"IING";
inline constexpr QStringView AutoUpdateNotes = u"AUN";
inline constexpr QStringView QSNotesShowQty = u"NSQ";
inline constexpr QStringView AutoAdjustQuota = u"AAQ";
inline constexpr QStringView ShowZeroQtyStat = u"SZQS";
inline constexpr QStringView AutoGenLQ = u"AGLQ";
inline constexpr QStringView CostPattern = u"JJ";
inline constexpr QStringView RemarkBracketStyle = u"RS";

// What a file without FILEVER or EXEVER was written by.
inline constexpr QStringView FileVersionWhenMissing = u"1.00.0000";
inline constexpr QStringView ExeVersionWhenMissing = u"未知";
} // namespace QsProjectXml

class TQsSubItem;
class TQsSubSectionList;

// The remark bracket pairs of expressions: "{" "}", "｛" "｝", "[" "]".
enum TQsRemarkBracketStyle : int { rbsBrace = 0, rbsFullWidthBrace = 1, rbsSquare = 2 };

using TQsCheckDirtyEvent = std::function<void(bool Dirty)>;
using TStepSysBarEvent = std::function<void(TObject *Sender, const QString &Caption, int iStep)>;
// APsw is the password as the file stores it: a digest, or the plain text of an older
// file. Valid arrives False; the handler sets it True when the password the user gives
// matches, which CheckPassword (unQsPasswordDigest) decides for either form.
using TCheckPrjPassWordEvent = std::function<void(const QString &APsw, bool &Valid)>;
using TRunScriptEvent = std::function<int(TObject *Sender, const QString &vScript)>;

class TQsProject : public TQsBaseItem,
                   public IQsCalculable,
                   public IScript,
                   public IQsChangeNotify,
                   public IQsXmlStorable,
                   public IQsIDSource,
                   public IQsPrecisionSource,
                   public IQsProjectServices,
                   public IQsSymbolUses
{
    Q_GADGET
    QS_GADGET_META
    Q_PROPERTY(QString FileVersion READ GetFileVersion)
    Q_PROPERTY(QString ExeVersion READ GetExeVersion)
    Q_PROPERTY(QString PrintScheme MEMBER FPrintScheme)
    Q_PROPERTY(QString PrjPrintZeroItem MEMBER FPrjPrintZeroItem)
    Q_PROPERTY(bool NotifyExprClearScript MEMBER FNotifyExprClearScript)
    Q_PROPERTY(bool bBatchSpec MEMBER FbBatchSpec)
    Q_PROPERTY(bool bBatchFloor MEMBER FbBatchFloor)
    Q_PROPERTY(bool bBatchType MEMBER FbBatchType)
    Q_PROPERTY(bool bBatchSubType MEMBER FbBatchSubType)
    Q_PROPERTY(bool bCharactorName MEMBER FbCharactorName)
    Q_PROPERTY(bool bCharactorNo MEMBER FbCharactorNo)
    Q_PROPERTY(QStringList DefStatNotes READ GetDefStatNotes)
    Q_PROPERTY(QString StoneType MEMBER FStoneType)
    Q_PROPERTY(bool AutoSysJZAndPrjListing MEMBER FAutoSysJZAndPrjListing)
    Q_PROPERTY(bool ExpandAllExpr MEMBER FExpandAllExpr)
    Q_PROPERTY(bool IsFstIndicator MEMBER FIsFstIndicator)
    Q_PROPERTY(bool IsIndicatoring MEMBER FIsIndicatoring)
    Q_PROPERTY(bool AutoUpdateNotes MEMBER FAutoUpdateNotes)
    Q_PROPERTY(bool QSNotesShowQty MEMBER FQSNotesShowQty)
    Q_PROPERTY(bool AutoAdjustQuota MEMBER FAutoAdjustQuota)
    Q_PROPERTY(bool ShowZeroQtyStat MEMBER FShowZeroQtyStat)
    Q_PROPERTY(bool AutoGenLQ MEMBER FAutoGenLQ)
    Q_PROPERTY(QString CostPattern MEMBER FCostPattern)

public:
    // Every part created and attached in its fixed order, so that a new project's own ID
    // is 1 and its survey, lists and symbol table take the IDs after it.
    TQsProject();
    // The parts are freed with the symbol table last: rows freed with their lists still
    // unregister their symbols on the way out.
    ~TQsProject() override;

    // The project's ID is the first value of its own generator.
    void InitID() override;

    // ---- IQsProjectServices -------------------------------------------------------------
    // Fires OnCheckDirty on every call, also when the value does not change.
    void SetModified(bool Value) override;
    bool GetModified() const { return FModified; }
    bool IsLoading() const override { return FLoading; }
    // True while the project frees its parts: the rows then skip leaving the symbol table,
    // the uses and the pool one by one, which all go with the project.
    bool IsClosing() const { return FClosing; }
    // Set by the project element's reader from its start until the document ends.
    void SetLoading(bool Value) { FLoading = Value; }
    int AddToCalcPool(TObject *Item) override;
    void InvalidateCalculation(const QString &Symbol) override;
    QString GetFileVersion() const override { return FFileVersion; }
    void NotifyObservers() override;
    int RegisterSymbol(TObject *Item) override;
    int UnregisterSymbol(TObject *Item) override;

    // The project answers for itself as the root of its tree (no casts on the rows' way).
    IQsProjectServices *AsProjectServices() override { return this; }
    IQsIDSource *AsIDSource() override { return this; }
    IQsPrecisionSource *AsPrecisionSource() override { return this; }
    IQsSymbolUses *AsSymbolUses() override { return this; }
    TQsProject *AsProject() override { return this; }
    IQsChangeNotify *AsChangeNotify() override { return this; }

    // ---- IQsSymbolUses ----------------------------------------------------------------------
    // The rows report the symbols their last calculation read; InvalidateCalculation then
    // reaches exactly those rows.
    void SetSymbolUses(TObject *User, const QStringList &Names) override;
    void SetSymbolWaits(TObject *User, const QStringList &Names) override;
    void ForgetSymbolUses(TObject *User) override;
    const TQsSymbolUseIndex &GetSymbolUses() const { return FSymbolUses; }

    // ---- IQsIDSource ----------------------------------------------------------------------
    quint32 NewID() override;
    void NoteUsedID(quint32 ID) override;

    // ---- IQsPrecisionSource ---------------------------------------------------------------
    int GetDigits(TObject *Item, const QString &FieldName) override;
    using TQsBaseItem::GetDigits;

    // ---- IQsCalculable --------------------------------------------------------------------
    bool GetCalculated() const override { return FCalculated; }
    // When the precision rules differ from those of the last calculation, every row
    // counts as not calculated: the rows that read a symbol took its old rounding.
    void CheckPrecisionRules();
    // -1 at once while the project counts as calculated. Otherwise the pool is emptied,
    // the sub-sections calculate, the project counts as calculated when they answered 0,
    // and the rows left waiting in the pool are resolved. The sub-sections' answer (1 for
    // a project without sub-sections).
    int Calculate() override;
    // The flag as read from a project file.
    void SetCalculated(bool Value) { FCalculated = Value; }

    // ---- IQsChangeNotify ------------------------------------------------------------------
    // Clears the calculated flag; downwards the notice goes on to the sub-section list.
    void NotifyChange(TObject *Sender, quint8 Direction) override;

    // ---- IScript --------------------------------------------------------------------------
    // "swsjdpbg" and "zrdpbg" (ASCII letters in any case) are the survey's design and
    // natural elevations; every other name is a symbol, found only when its item is
    // calculated.
    bool GetValue(const QString &Name, double &Value) override;
    // The project itself for "xm" (any case) and "项目", so that xm.zrdpbg reaches the same
    // value as zrdpbg; null otherwise.
    IScript *GetSubScript(const QString &Name) override;

    // ---- IQsItemID ------------------------------------------------------------------------
    // The project for its own ID; otherwise the rest after the first segment is looked up
    // in the sub-sections, then in the work books.
    TObject *FindByIDPath(const QString &Path) override;
    TObject *FindChildByID(const QString &ID) override;
    // The project itself for its own ID; the parts are not searched.
    TObject *FindByID(const QString &ID) override;

    // ---- Copy and comparison --------------------------------------------------------------
    // From another project: what the new-project dialog fills in (see the .cpp).
    void Assign(const TObject *Source) override;
    bool Equals(const TObject *Other) const override;

    // The project's own properties first, then the survey's.
    int GetPropValue(const QString &Name, QVariant &Value) const override;

    // ---- Observers ------------------------------------------------------------------------
    // Null and a window already listed are ignored.
    void AttachObserver(IQsFrmObserver *Observer);
    void DetachObserver(IQsFrmObserver *Observer);
    // From the last to the first.
    void DetachAllObservers();
    int ObserverCount() const { return int(FObservers.size()); }

    // ---- The concrete-convertible quotas ----------------------------------------------------
    // Replaces the list by the name=value lines of FileName (UTF-8, or GBK as older files
    // hold); a missing or unreadable file leaves the list as it was. True when read.
    bool LoadConcreteQuotaList(const QString &FileName);
    const QStringList &GetConcreteQuotaList() const { return FConcreteQuotas; }
    // The value for a quota code (exact name); false when the code is not listed.
    bool FindConcreteQuota(const QString &QuotaCode, QString &Value) const;

    // ---- Options ----------------------------------------------------------------------------
    // 0, 1 or 2; -1 for any other stored value.
    int GetRemarkBracketStyle() const;
    void SetRemarkBracketStyle(int Value) { FRemarkBracketStyle = Value; }
    // The style changed as the user changes it: every stored expression of the project's
    // rows and sub-specs (remarks, same-quota markers) carried into the new brackets, the
    // style set, the project modified and every row to be calculated again; the next
    // calculation gives every quantity and error as before. Nothing changes when a text
    // cannot be carried (CarryRemarks): false, with those rows in Uncarried. A style that
    // is no style (not 0, 1 or 2) is refused.
    bool ChangeRemarkBracketStyle(int Style, QList<TQsSubItem *> *Uncarried = nullptr);
    // No project keeps a building area.
    double GetBuildingArea() const { return 0; }
    QString GetExeVersion() const { return FExeVersion; }
    void SetFileVersion(const QString &Value) { FFileVersion = Value; }
    void SetExeVersion(const QString &Value) { FExeVersion = Value; }
    // The stored form of the project password: a digest, the plain text of an older file
    // until the next save, or empty for none.
    QString GetPassword() const { return FPassword; }
    // A new password: its digest is kept (empty removes the password). A digest is taken
    // as the stored form itself, so that a stored value set back stays the same password.
    void SetPassword(const QString &Value) { FPassword = PasswordToStoredForm(Value); }
    bool HasPassword() const { return !FPassword.isEmpty(); }
    // Whether Password opens the project: through the digest, or against the plain text
    // of an older file; without a password only the empty text does.
    bool CheckPrjPassWord(const QString &Password) const { return CheckPassword(Password, FPassword); }
    QStringList GetDefStatNotes() const { return FDefStatNotes; }
    QStringList &DefStatNotes() { return FDefStatNotes; }

    // ---- The parts ------------------------------------------------------------------------
    TQsPrjSurvey *GetPrjSurvey() const { return FPrjSurvey.get(); }
    // The project's sub-section list (null only after SetSubSectionList(nullptr)).
    TQsBaseItem *GetSubSectionList() const { return FSubSectionList.get(); }
    // The same list as its class; null when a stand-in of another class was set.
    TQsSubSectionList *GetSections() const;
    // Takes List as the project's sub-section list (owned, attached to the project); the
    // previous list is freed. It is reached through IQsCalculable, IQsChangeNotify and
    // IQsItemID, so tests may give the project a stand-in.
    void SetSubSectionList(std::unique_ptr<TQsBaseItem> List);
    TQsWorkBookList *GetWorkBookList() const { return FWorkBookList.get(); }
    TQsSymbolTable *GetSymbolTable() const { return FSymbolTable.get(); }
    TQsPrecisionList *GetPrecisionList() const { return FPrecList.get(); }
    TQsCalcBookColWidth *GetCalcBookColWidth() const { return FCalcBookColWidth.get(); }
    TQsCalcBookSummaryColWidth *GetCalcBookSummaryColWidth() const { return FCalcBookSummaryColWidth.get(); }
    TQsCalcPool *GetCalcPool() const { return FCalcPool.get(); }
    TQsIDGenerator &GetIDGenerator() { return FIDGenerator; }

    // ---- Storage (the PROJECT element) ------------------------------------------------------
    // The attributes, ">" and the children survey, sub-section list, precision list, the
    // two column-width records, work books and symbol table; the caller writes "<PROJECT"
    // before and "</PROJECT>" after. FILEVER is always the current format version, and a
    // password is written only as its digest (a plain one of an older file becomes its
    // digest here). A failure raises "TQsProject" with the failing step's text.
    int SaveToStream(QIODevice *Stream) override;
    // The project is the bottom of the reader's stack: the container's elements pass by,
    // PROJECT reads the attributes and hands each known child to its part. The load ends
    // (-1) when the password check refuses, and fails on a missing ID, NM, Qs or MX or a
    // non-integer ID or MX.
    int SaxStartElement(const QString &TagName, const TSaxAttributes &Attributes,
                        TObject *&Child) override;
    // The end of the document's root (the container's, or PROJECT read on its own) pops
    // the project and ends the loading.
    int SaxEndElement(const QString &TagName, int &Action) override;

    // ---- Events -----------------------------------------------------------------------------
    TQsCheckDirtyEvent OnCheckDirty;
    TStepSysBarEvent OnStepSysBar;
    TCheckPrjPassWordEvent OnCheckPrjPassWord;
    TRunScriptEvent OnRunScript;

private:
    template <class T>
    T *AttachPart(std::unique_ptr<T> &Slot);

    // What a Boolean attribute of the project element takes when the file lacks it.
    enum TMissingBool { mbFalse, mbTrue, mbKeep };
    struct TBoolAttr
    {
        QStringView Name;
        bool TQsProject::*Field;
        TMissingBool Missing;
    };
    // Runs of Boolean attributes, each in the order of the element.
    static std::span<const TBoolAttr> BatchAttrs();
    static std::span<const TBoolAttr> CharactorAttrs();
    static std::span<const TBoolAttr> OptionAttrs();
    void WriteBoolAttrs(QIODevice *Stream, std::span<const TBoolAttr> Attrs) const;
    void ReadBoolAttrs(const TSaxAttributes &Attributes, std::span<const TBoolAttr> Attrs);

    void StepSysBar(const QString &Caption, int Step);
    void WriteAttributes(QIODevice *Stream) const;
    // False when the password check refused the file.
    bool ReadAttributes(const TSaxAttributes &Attributes);
    // The part reads its own element's attributes and becomes the reader's Child.
    static int ReadPart(TObject *Part, const QString &PartTag, const TSaxAttributes &Attributes,
                        TObject *&Child);
    void FinishLoading();
    // The symbols the project's rows and sub-specs carry.
    int CountRowSymbols() const;
    // The links the file stores as ID paths (the symbol table's entries, the work books'
    // items) found through one index of the rows, so that no calculation has to search
    // the tree for them.
    void ResolveStoredLinks();

    TQsIDGenerator FIDGenerator;
    // Outlives the parts (a plain member, freed after the destructor's body), so rows freed
    // with their lists can still forget their uses.
    TQsSymbolUseIndex FSymbolUses;
    // Symbols whose users are still to be told, and whether a pass is running: a notice
    // raised while the users are told joins the queue instead of recursing.
    QStringList FPendingSymbols;
    bool FInvalidating = false;
    bool FClosing = false;
    QString FFileVersion;
    QString FExeVersion;
    bool FLoading = false;
    // Elements open around the reader's position that the project itself received, so
    // that the end of the document's root can be told apart.
    int FSaxDepth = 0;
    bool FModified = false;
    bool FCalculated = false;
    // The precision rules the rows were last calculated under: the rules' generation and
    // the rules' own text (empty before the first calculation).
    quint32 FCalcRulesGeneration = 0;
    QByteArray FCalcRulesText;

    std::unique_ptr<TQsPrjSurvey> FPrjSurvey;
    std::unique_ptr<TQsBaseItem> FSubSectionList;
    std::unique_ptr<TQsWorkBookList> FWorkBookList;
    std::unique_ptr<TQsSymbolTable> FSymbolTable;
    std::unique_ptr<TQsPrecisionList> FPrecList;
    std::unique_ptr<TQsCalcBookColWidth> FCalcBookColWidth;
    std::unique_ptr<TQsCalcBookSummaryColWidth> FCalcBookSummaryColWidth;
    std::unique_ptr<TQsCalcPool> FCalcPool;
    QStringList FDefStatNotes;
    QStringList FConcreteQuotas;
    QList<IQsFrmObserver *> FObservers;

    QString FPassword;
    QString FPrintScheme;
    QString FPrjPrintZeroItem;
    bool FNotifyExprClearScript = true;
    bool FbBatchSpec = false;
    bool FbBatchFloor = false;
    bool FbBatchType = false;
    bool FbBatchSubType = true;
    bool FbCharactorName = true;
    bool FbCharactorNo = true;
    QString FStoneType;
    bool FAutoSysJZAndPrjListing = true;
    bool FExpandAllExpr = false;
    bool FIsFstIndicator = true;
    bool FIsIndicatoring = false;
    bool FAutoUpdateNotes = true;
    bool FQSNotesShowQty = true;
    bool FAutoAdjustQuota = true;
    bool FShowZeroQtyStat = true;
    bool FAutoGenLQ = true;
    QString FCostPattern;
    int FRemarkBracketStyle = rbsSquare;
};
