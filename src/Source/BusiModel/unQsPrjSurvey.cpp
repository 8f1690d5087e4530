/*
 * Converts one project survey between memory and the attributes of its PRJSURVEY element, and
 * copies, compares and guards its values. A single table of plain text fields drives Assign,
 * Equals, SaveToStream and ReadAttributes, while the remaining values are handled by name in each
 * of them, so a new value outside the table has to be added in all four. Loading arrives through
 * SaxStartElement, which hands the attributes to ReadAttributes; saving goes through SaveToStream.
 * The other stream and document methods only raise an error.
 */
#include "unQsPrjSurvey.h"

#include "unNumberText.h"
#include "unQsError.h"
#include "unQsPasswordDigest.h"
#include "unQsSAXHandler.h"
#include "unQsXmlElement.h"
#include "unQsXmlFunc.h"

#include <QRegularExpression>

namespace {

// Used when CQGW is missing from the file; it matches the initial value of FCompQtyGridWidth, so
// such a file gives the width of a new survey.
constexpr int DefaultGridWidth = 37;
// Differs from the initial value of FFloors, which is 0: a new survey stores 0 floors, one loaded
// without FLS stores 1.
constexpr int FloorsWhenMissing = 1;
constexpr QStringView LibraryYearWhenMissing = u"2008";

QDateTime Today()
{
    return QDateTime(QDate::currentDate(), QTime(0, 0));
}

// Being noreturn, it lets the int methods below end in this call without a return statement. The
// error text is the class name, a dot and Operation.
[[noreturn]] void RaiseNotImplemented(const TObject *Item, QStringView Operation)
{
    throw EQsError(Item->ClassName() + u'.' + Operation.toString());
}

} // namespace

QString SurveyDateToText(const QDateTime &Value)
{
    // An invalid date becomes an empty text, which TryTextToSurveyDate refuses; read back from a
    // file, it therefore ends as today's date.
    return Value.isValid() ? Value.toString(QsSurveyDateFormat) : QString();
}

bool TryTextToSurveyDate(const QString &Text, QDateTime &Value)
{
    // The \2 demands the same separator twice: "2008.3.5 9:07" reads as 2008-03-05 09:07:00, while
    // "2008-3/5" is refused. The whole time part is one optional group, so hours without minutes
    // do not match either.
    static const QRegularExpression form(QStringLiteral(
        R"(^\s*(\d{4})([-/.])(\d{1,2})\2(\d{1,2})(?:\s+(\d{1,2}):(\d{1,2})(?::(\d{1,2}))?)?\s*$)"));
    const QRegularExpressionMatch match = form.match(Text);
    if (!match.hasMatch())
        return false;
    // The pattern checks only the shape, so "2008-02-30" gets this far and is turned down by the
    // validity test below.
    const QDate date(match.captured(1).toInt(), match.captured(3).toInt(), match.captured(4).toInt());
    QTime time(0, 0);
    if (match.hasCaptured(5))
        time = QTime(match.captured(5).toInt(), match.captured(6).toInt(),
                     match.hasCaptured(7) ? match.captured(7).toInt() : 0);
    if (!date.isValid() || !time.isValid())
        return false;
    // A valid day and a valid time can still form no valid local moment, hence the separate test
    // of the combination.
    const QDateTime result(date, time);
    if (!result.isValid())
        return false;
    // Value is written only here, so on every false return the caller's date is unchanged.
    Value = result;
    return true;
}

// ---- TQsPrjSurvey -----------------------------------------------------------------------

TQsPrjSurvey::TQsPrjSurvey() : FBzDate(Today())
{
}

const TQsPrjSurvey::TTextField *TQsPrjSurvey::TextFields(int &Count)
{
    namespace X = QsPrjSurveyXml;
    // The order matters twice: SaveToStream writes the attributes in it, and ReadAttributes stops
    // at the first missing one. An entry put in the middle would make files without that attribute
    // lose all the texts listed after it.
    static const TTextField fields[] = {
        {X::ZBCorp, &TQsPrjSurvey::FZBCorp},
        {X::ZBLegalman, &TQsPrjSurvey::FZBLegalman},
        {X::TBCorp, &TQsPrjSurvey::FTBCorp},
        {X::TBLegalMan, &TQsPrjSurvey::FTBLegalMan},
        {X::BzCorp, &TQsPrjSurvey::FBzCorp},
        {X::BzMan, &TQsPrjSurvey::FBzMan},
        {X::BzNo, &TQsPrjSurvey::FBzNo},
        {X::BuildType, &TQsPrjSurvey::FBuildType},
        {X::SHCorp, &TQsPrjSurvey::FSHCorp},
        {X::SHMan, &TQsPrjSurvey::FSHMan},
        {X::SHNo, &TQsPrjSurvey::FSHNo},
        {X::Sjcorp, &TQsPrjSurvey::FSjcorp},
        {X::SgCorp, &TQsPrjSurvey::FSgCorp},
        {X::StructureType, &TQsPrjSurvey::FStructureType},
        {X::FZMan, &TQsPrjSurvey::FFZMan},
        {X::JSCorpNo, &TQsPrjSurvey::FJSCorpNo},
        {X::JsCorp, &TQsPrjSurvey::FJsCorp},
        {X::JsLegalMan, &TQsPrjSurvey::FJsLegalMan},
        {X::MediLegalMan, &TQsPrjSurvey::FMediLegalMan},
    };
    Count = int(std::size(fields));
    return fields;
}

void TQsPrjSurvey::Assign(const TObject *Source)
{
    // A null Source fails the cast as well and is ignored like a foreign type.
    const auto *source = dynamic_cast<const TQsPrjSurvey *>(Source);
    if (!source || source == this)
        return;
    TQsBaseItem::Assign(Source);
    int count = 0;
    const TTextField *fields = TextFields(count);
    for (int i = 0; i < count; ++i)
        this->*fields[i].Field = source->*fields[i].Field;
    FJzArea = source->FJzArea;
    FBzType = source->FBzType;
    FNaturalElevation = source->FNaturalElevation;
    FDesignElevation = source->FDesignElevation;
    FFloors = source->FFloors;
    FBzDate = source->FBzDate;
    FCompQtyGridWidth = source->FCompQtyGridWidth;
    FQDDEYear = source->FQDDEYear;
}

bool TQsPrjSurvey::Equals(const TObject *Other) const
{
    const auto *other = dynamic_cast<const TQsPrjSurvey *>(Other);
    if (!other || !TQsBaseItem::Equals(Other))
        return false;
    int count = 0;
    const TTextField *fields = TextFields(count);
    for (int i = 0; i < count; ++i)
        if (this->*fields[i].Field != other->*fields[i].Field)
            return false;
    return FJzArea == other->FJzArea && FBzType == other->FBzType
           && FNaturalElevation == other->FNaturalElevation && FDesignElevation == other->FDesignElevation
           && FFloors == other->FFloors && FBzDate == other->FBzDate
           && FCompQtyGridWidth == other->FCompQtyGridWidth && FQDDEYear == other->FQDDEYear;
}

QString TQsPrjSurvey::GetPrjName() const
{
    TObject *owner = GetOwner();
    const auto *project = dynamic_cast<const TQsBaseItem *>(owner);
    // The owner has to be both a base item, which carries the name, and a provider of project
    // services; a base item of another kind does not count as a project.
    if (!project || !dynamic_cast<const IQsProjectServices *>(owner))
        return QString();
    return project->GetName();
}

void TQsPrjSurvey::SetPrjName(const QString &Value)
{
    TObject *owner = GetOwner();
    auto *project = dynamic_cast<TQsBaseItem *>(owner);
    if (project && dynamic_cast<IQsProjectServices *>(owner))
        project->SetName(Value);
}

void TQsPrjSurvey::SetBzDateValue(const QVariant &Value)
{
    QDateTime date;
    switch (Value.typeId()) {
    case QMetaType::QDateTime:
        date = Value.toDateTime();
        break;
    case QMetaType::QDate:
        date = QDateTime(Value.toDate(), QTime(0, 0));
        break;
    case QMetaType::QString:
        // The result can be ignored: on failure date stays invalid and the check after the switch
        // raises, as it does for unsupported types.
        TryTextToSurveyDate(Value.toString(), date);
        break;
    default:
        break;
    }
    if (!date.isValid())
        throw EConvertError(u'\'' + Value.toString() + QStringLiteral("' is not a valid date"));
    // Reached only with a valid date, so a refused value leaves the previous compile date in
    // place.
    FBzDate = date;
}

void TQsPrjSurvey::SetEditPassword(const QString &Value)
{
    FEditPassword = IsPasswordDigest(Value) ? Value : MakePasswordDigest(Value);
}

bool TQsPrjSurvey::CheckEditPassword(const QString &Password) const
{
    return FEditPassword.isEmpty() || CheckPassword(Password, FEditPassword);
}

bool TQsPrjSurvey::IsPasswordField(const QString &Name)
{
    // The names compared are property names, not the file's attribute names BZM and SHM.
    const QString lower = Name.toLower();
    return lower == u"bzman" || lower == u"shman";
}

bool TQsPrjSurvey::IsProtectedField(const QString &Name) const
{
    return HasEditPassword() && IsPasswordField(Name);
}

int TQsPrjSurvey::SaveToStream(QIODevice *Stream)
{
    namespace X = QsPrjSurveyXml;
    WriteStep(this, u": Write Attribute Error!", [&] {
        WriteXmlAttrText(Stream, X::Name, GetName());
        WriteXmlAttrText(Stream, X::ID, GetID());
        int count = 0;
        const TTextField *fields = TextFields(count);
        for (int i = 0; i < count; ++i)
            WriteXmlAttrText(Stream, fields[i].Attr, this->*fields[i].Field);
        WriteXmlAttrFloat(Stream, X::JzArea, FJzArea);
        WriteXmlAttrText(Stream, X::BzType, FBzType);
        WriteXmlAttrFloat(Stream, X::NaturalElevation, FNaturalElevation);
        WriteXmlAttrFloat(Stream, X::DesignElevation, FDesignElevation);
        // The stored fields are written here and for JZA, not GetFloors and GetJzArea, whose
        // constant answers would overwrite what was loaded.
        WriteXmlAttrInt(Stream, X::Floors, FFloors);
        WriteXmlAttrText(Stream, X::BzDate, SurveyDateToText(FBzDate));
        WriteXmlAttrInt(Stream, X::CompQtyGridWidth, FCompQtyGridWidth);
        WriteXmlAttrText(Stream, X::EditPassword, FEditPassword);
        WriteXmlAttrText(Stream, X::QDDEYear, FQDDEYear);
        // Ends the start tag, so every attribute has to be written before it.
        WriteXmlText(Stream, u">");
    });
    return 0;
}

int TQsPrjSurvey::ReadFromStream(QIODevice *)
{
    RaiseNotImplemented(this, u"ReadFromStream方法未实现");
}

int TQsPrjSurvey::ReadFromXMLNode(const QDomElement &)
{
    RaiseNotImplemented(this, u"ReadFromXMLNode方法未实现");
}

int TQsPrjSurvey::SaveToXMLNode(QDomElement)
{
    RaiseNotImplemented(this, u"SaveToXMLNode未实现");
}

int TQsPrjSurvey::ReadFromXMLSysNode(const QDomElement &)
{
    RaiseNotImplemented(this, u"ReadFromXMLSysNode方法未实现");
}

int TQsPrjSurvey::SaveToXMLSysNode(QDomElement)
{
    RaiseNotImplemented(this, u"SaveToXMLSysNode未实现");
}

void TQsPrjSurvey::ReadAttributes(const TSaxAttributes &Attributes)
{
    namespace X = QsPrjSurveyXml;
    // One run: the texts and the compile date have no fallback of their own, so the first
    // of them that is missing (or a date that does not read) ends the run; what was read
    // before stays, what comes after keeps its value, and the compile date becomes today.
    try {
        SetName(SaxAttrText(Attributes, X::Name));
        int count = 0;
        const TTextField *fields = TextFields(count);
        for (int i = 0; i < count; ++i)
            this->*fields[i].Field = SaxAttrText(Attributes, fields[i].Attr);
        FJzArea = FloatAttrOr(Attributes, X::JzArea, 0);
        QString year;
        // Only a missing attribute gives the default year; one that is present but empty stays
        // empty.
        FQDDEYear = SaxFindAttr(Attributes, X::QDDEYear, year) ? year : LibraryYearWhenMissing.toString();
        FNaturalElevation = FloatAttrOr(Attributes, X::NaturalElevation, 0);
        FDesignElevation = FloatAttrOr(Attributes, X::DesignElevation, 0);
        FFloors = IntAttrOr(Attributes, X::Floors, FloorsWhenMissing);
        QDateTime date;
        // The throw sends an unreadable date down the same path as a missing text. The grid width
        // comes after it and so keeps its earlier value.
        if (!TryTextToSurveyDate(SaxAttrText(Attributes, X::BzDate), date))
            throw EConvertError(QStringLiteral("BZD"));
        FBzDate = date;
        FCompQtyGridWidth = IntAttrOr(Attributes, X::CompQtyGridWidth, DefaultGridWidth);
    } catch (const EQsError &) {
        // With SJC missing, for example, ZBC to SHN are already taken over, SGC and the later
        // values of the run stay as they were, and a good BZD in the file is not used.
        FBzDate = Today();
    }

    // These three stand outside the run, so they are read even when it ended early; each keeps its
    // present value when its attribute is missing.
    QString text;
    if (SaxFindAttr(Attributes, X::BzType, text))
        FBzType = text;
    if (SaxFindAttr(Attributes, X::EditPassword, text))
        FEditPassword = PasswordToStoredForm(text);
    bool ok = false;
    if (SaxFindAttr(Attributes, X::ID, text)) {
        // Text that is no unsigned 32-bit number, such as "-1" or "abc", leaves the ID unchanged.
        const quint32 id = text.trimmed().toUInt(&ok);
        if (ok)
            SetID(id);
    }
}

int TQsPrjSurvey::SaxStartElement(const QString &TagName, const TSaxAttributes &Attributes, TObject *&Child)
{
    Q_UNUSED(Child);
    if (IsTag(TagName, QsPrjSurveyXml::Element))
        ReadAttributes(Attributes);
    return saOk;
}

int TQsPrjSurvey::SaxEndElement(const QString &TagName, int &Action)
{
    // Only the survey's own end tag finishes it; the end of an ignored tag inside keeps it as the
    // current reader.
    Action = IsTag(TagName, QsPrjSurveyXml::Element) ? eaPop : eaKeep;
    return 0;
}
