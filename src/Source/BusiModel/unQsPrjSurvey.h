#pragma once

#include "unQsBaseItem.h"

#include <QDateTime>
#include <QString>
#include <QVariant>

// The names of the survey's element and attributes in the project file.
namespace QsPrjSurveyXml {
inline constexpr QStringView Element = u"PRJSURVEY";
inline constexpr QStringView Name = u"NM";
inline constexpr QStringView ID = u"ID";
inline constexpr QStringView ZBCorp = u"ZBC";
inline constexpr QStringView ZBLegalman = u"ZBL";
inline constexpr QStringView TBCorp = u"TBC";
inline constexpr QStringView TBLegalMan = u"TBL";
inline constexpr QStringView BzCorp = u"BZC";
inline constexpr QStringView BzMan = u"BZM";
inline constexpr QStringView BzNo = u"BZN";
inline constexpr QStringView BuildType = u"BT";
inline constexpr QStringView SHCorp = u"SHC";
inline constexpr QStringView SHMan = u"SHM";
inline constexpr QStringView SHNo = u"SHN";
inline constexpr QStringView Sjcorp = u"SJC";
inline constexpr QStringView SgCorp = u"SGC";
inline constexpr QStringView StructureType = u"ST";
inline constexpr QStringView FZMan = u"FZM";
inline constexpr QStringView JSCorpNo = u"JSN";
inline constexpr QStringView JsCorp = u"JSC";
inline constexpr QStringView JsLegalMan = u"JSL";
inline constexpr QStringView MediLegalMan = u"MLM";
inline constexpr QStringView JzArea = u"JZA";
inline constexpr QStringView BzType = u"BZT";
inline constexpr QStringView NaturalElevation = u"FNE";
inline constexpr QStringView DesignElevation = u"FDE";
inline constexpr QStringView Floors = u"FLS";
inline constexpr QStringView BzDate = u"BZD";
inline constexpr QStringView CompQtyGridWidth = u"CQGW";
inline constexpr QStringView EditPassword = u"PWD";
inline constexpr QStringView QDDEYear = u"QDY";
} // namespace QsPrjSurveyXml

// The compile date as the survey writes it, whatever the locale.
inline constexpr QStringView QsSurveyDateFormat = u"yyyy-MM-dd HH:mm:ss";

// The compile date text as the survey writes it: whole seconds, fixed form.
QString SurveyDateToText(const QDateTime &Value);
// Reads the fixed form and the forms files of earlier versions hold, written in the short
// date and long time format of a Chinese system: year-month-day with "-", "/" or "." and
// one- or two-digit month and day, then optionally a blank and hours:minutes[:seconds]
// with one- or two-digit parts; the time left out means midnight. False for anything else
// or for a day or time that does not exist.
bool TryTextToSurveyDate(const QString &Text, QDateTime &Value);

// The project survey: the descriptive facts of one project, two ground elevations that
// expressions use ("zrdpbg", "swsjdpbg"), the library year and the edit password that
// guards the compiler and auditor fields. Every project owns exactly one and writes it as
// its PRJSURVEY element.
//
// The edit password is held only in its stored form (see unQsPasswordDigest): the digest,
// or empty for none. A plain password read from an earlier file becomes its digest as it
// is read.
class TQsPrjSurvey : public TQsBaseItem, public IQsXmlStorable
{
    Q_GADGET
    QS_GADGET_META
    Q_PROPERTY(QString PrjName READ GetPrjName WRITE SetPrjName)
    Q_PROPERTY(QString ZBCorp MEMBER FZBCorp)
    Q_PROPERTY(QString ZBLegalman MEMBER FZBLegalman)
    Q_PROPERTY(QString TBCorp MEMBER FTBCorp)
    Q_PROPERTY(QString TBLegalMan MEMBER FTBLegalMan)
    Q_PROPERTY(QString BzCorp MEMBER FBzCorp)
    Q_PROPERTY(QString BzMan MEMBER FBzMan)
    Q_PROPERTY(QString BzNo MEMBER FBzNo)
    // A date and time; written it also takes a date alone or a text of the stored forms.
    Q_PROPERTY(QVariant BzDate READ GetBzDateValue WRITE SetBzDateValue)
    Q_PROPERTY(QString SHCorp MEMBER FSHCorp)
    Q_PROPERTY(QString SHMan MEMBER FSHMan)
    Q_PROPERTY(QString SHNo MEMBER FSHNo)
    Q_PROPERTY(QString FZMan MEMBER FFZMan)
    Q_PROPERTY(QString JSCorpNo MEMBER FJSCorpNo)
    Q_PROPERTY(QString JsCorp MEMBER FJsCorp)
    Q_PROPERTY(QString JsLegalMan MEMBER FJsLegalMan)
    Q_PROPERTY(QString MediLegalMan MEMBER FMediLegalMan)
    Q_PROPERTY(QString Sjcorp MEMBER FSjcorp)
    Q_PROPERTY(QString SgCorp MEMBER FSgCorp)
    Q_PROPERTY(QString StructureType MEMBER FStructureType)
    Q_PROPERTY(QString BuildType MEMBER FBuildType)
    Q_PROPERTY(double JzArea READ GetJzArea WRITE SetJzArea)
    Q_PROPERTY(QString BzType MEMBER FBzType)
    Q_PROPERTY(int Floors READ GetFloors)
    Q_PROPERTY(double DesignElevation MEMBER FDesignElevation)
    Q_PROPERTY(double NaturalElevation MEMBER FNaturalElevation)
    Q_PROPERTY(int CompQtyGridWidth MEMBER FCompQtyGridWidth)
    Q_PROPERTY(QString EditPassword READ GetEditPassword WRITE SetEditPassword)
    Q_PROPERTY(QString QDDEYear MEMBER FQDDEYear)

public:
    // Compile date today (no time of day), grid width 37, no edit password.
    TQsPrjSurvey();

    // From another survey: the base item's values and every stored value but the edit
    // password. Other sources are ignored.
    void Assign(const TObject *Source) override;
    // Another survey whose base item and values, but for the ID and the edit password,
    // are the same (numbers compared as numbers).
    bool Equals(const TObject *Other) const override;

    // The owning project's name; empty, and writes ignored, when the owner is no project.
    QString GetPrjName() const;
    void SetPrjName(const QString &Value);

    QDateTime GetBzDate() const { return FBzDate; }
    void SetBzDate(const QDateTime &Value) { FBzDate = Value; }
    QVariant GetBzDateValue() const { return FBzDate; }
    // Raises EConvertError for a value that is no date (property access then answers 1).
    void SetBzDateValue(const QVariant &Value);

    // The project's building area, which no project keeps (always 0); writes are ignored.
    // The stored JZA value is kept apart (StoredJzArea).
    double GetJzArea() const { return 0; }
    void SetJzArea(double Value) { Q_UNUSED(Value); }
    // 1 for a survey with a root item, which every survey has. The stored FLS value is
    // kept apart (StoredFloors).
    int GetFloors() const { return 1; }
    double StoredJzArea() const { return FJzArea; }
    int StoredFloors() const { return FFloors; }

    double GetNaturalElevation() const { return FNaturalElevation; }
    void SetNaturalElevation(double Value) { FNaturalElevation = Value; }
    double GetDesignElevation() const { return FDesignElevation; }
    void SetDesignElevation(double Value) { FDesignElevation = Value; }
    int GetCompQtyGridWidth() const { return FCompQtyGridWidth; }
    QString GetQDDEYear() const { return FQDDEYear; }

    // The stored form: a digest, or empty when no password is set.
    QString GetEditPassword() const { return FEditPassword; }
    // A new edit password: stores its digest (empty removes the password). A well-formed
    // digest is taken as the stored form itself, so that a value read through property
    // access and written back stays the same password.
    void SetEditPassword(const QString &Value);
    bool HasEditPassword() const { return !FEditPassword.isEmpty(); }
    // Whether Password may edit the protected fields: true without an edit password,
    // otherwise only for the password itself.
    bool CheckEditPassword(const QString &Password) const;

    // "BzMan" and "SHMan" in any letter case.
    static bool IsPasswordField(const QString &Name);
    // A password field while an edit password is set.
    bool IsProtectedField(const QString &Name) const;

    // IQsXmlStorable: the attributes and ">"; the project writes the element's tags.
    int SaveToStream(QIODevice *Stream) override;
    int ReadFromStream(QIODevice *Stream) override;
    int ReadFromXMLNode(const QDomElement &Node) override;
    int SaveToXMLNode(QDomElement Node) override;
    int ReadFromXMLSysNode(const QDomElement &Node) override;
    int SaveToXMLSysNode(QDomElement Node) override;

    // IQsSaxReadable: the attributes of PRJSURVEY (any case); every other tag is ignored
    // and nothing is pushed. Reading never fails: what is missing or unreadable takes its
    // fallback.
    int SaxStartElement(const QString &TagName, const TSaxAttributes &Attributes, TObject *&Child) override;
    int SaxEndElement(const QString &TagName, int &Action) override;

private:
    struct TTextField
    {
        QStringView Attr;
        QString TQsPrjSurvey::*Field;
    };
    // The twenty texts read in one run, in the order of the element.
    static const TTextField *TextFields(int &Count);

    void ReadAttributes(const TSaxAttributes &Attributes);

    QString FZBCorp;
    QString FZBLegalman;
    QString FTBCorp;
    QString FTBLegalMan;
    QString FBzCorp;
    QString FBzMan;
    QString FBzNo;
    QString FBuildType;
    QString FSHCorp;
    QString FSHMan;
    QString FSHNo;
    QString FSjcorp;
    QString FSgCorp;
    QString FStructureType;
    QString FFZMan;
    QString FJSCorpNo;
    QString FJsCorp;
    QString FJsLegalMan;
    QString FMediLegalMan;
    double FJzArea = 0;
    QString FBzType;
    double FNaturalElevation = 0;
    double FDesignElevation = 0;
    int FFloors = 0;
    QDateTime FBzDate;
    int FCompQtyGridWidth = 37;
    QString FEditPassword;
    QString FQDDEYear;
};
