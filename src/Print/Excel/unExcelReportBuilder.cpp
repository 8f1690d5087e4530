#include "unExcelReportBuilder.h"

#include "unCorvexDataViewIntf.h"
#include "unEditProps.h"
#include "unObject.h"

#include <QDate>
#include <QLocale>

#include <algorithm>

TExcelReportBuilder::TExcelReportBuilder() = default;
TExcelReportBuilder::~TExcelReportBuilder() = default;

QString TExcelReportBuilder::BareFieldName(const QString &Placeholder)
{
    QString name = Placeholder;
    name.remove(QStringLiteral("[!"), Qt::CaseInsensitive);
    for (const char *suffix : {"_Dyn", "_Pic", "_CAM", "_CGM", "_CGroup"}) {
        const qsizetype at = name.indexOf(QLatin1String(suffix));
        if (at >= 0)
            name.truncate(at);
    }
    return name;
}

namespace {

// The row's property of that name; a name with suffixes that the row does not know is
// read by its bare name, so "[!Code_CAM" shows the row's Code.
bool ReadRowValue(const IPropAccess *Access, const QString &Name, const QString &Bare, QVariant &Value)
{
    if (!Access)
        return false;
    if (Access->GetPropValue(Name, Value) == 0)
        return true;
    return Bare != Name && Access->GetPropValue(Bare, Value) == 0;
}

} // namespace

TObject *TExcelReportBuilder::CurrentRow() const
{
    return FView ? FView->GetRowObject(FRow) : nullptr;
}

void TExcelReportBuilder::Build(ICorvexDataView *View, const QString &TemplateFile, bool Landscape, int Bits,
                                const QString &ResultFile)
{
    struct TProgressGuard
    {
        TExcelReport &Report;
        ~TProgressGuard() { Report.CloseProgress(); }
    } guard{FReport};
    FReport.SetBits(Bits);
    FReport.SetLandscape(Landscape);
    FReport.Open(TemplateFile);
    FBandFields.clear();
    FAccessRow = nullptr;
    FAccess = nullptr;
    FFooterLevel = FReport.HighestFooterLevel();
    FView = View;
    FRow = 0;
    FChangedLevel = -1;
    FLastGroupEnded = false;
    EmitBand(QStringLiteral("Title"));
    if (!FReport.HasGroups()) {
        // The count is asked again at every row: a view that makes its rows as they are read
        // counts those made so far.
        for (FRow = 0; FView && FRow < FView->GetRowCount(); ++FRow)
            EmitBand(QStringLiteral("Data"));
        FRow = std::max(0, FRow - 1);
    } else {
        EmitGroupedRows();
    }
    EmitBand(QStringLiteral("Summary"));
    FReport.SetupPage();
    FReport.Finish(ResultFile);
}

void TExcelReportBuilder::EmitBand(const QString &Band, bool Level)
{
    if (!FReport.HasFields(Band)) {
        if (Band == u"GroupFoot") {
            // The last group's end is the report's: the summary follows on the same page
            // and sheet, never alone on one of its own.
            if (FLastGroupEnded)
                return;
            if (FReport.Bits() & ExcelSheetPerGroup) {
                FReport.SetupPage();
                // Every sheet reads as the first one does: the title, the project and the
                // column heads stand above its group, and are what its print titles repeat.
                if (FReport.NextSheet() && FReport.HasTitleRows())
                    EmitBand(QStringLiteral("Title"));
            } else if (FReport.Bits() & ExcelGroupPageBreak) {
                FReport.OutputSheet()->AddRowBreak(FReport.NextRow());
            }
        } else if (Band == u"Title" || Band == u"Summary") {
            FReport.CopyBand(Band);
        }
        return;
    }
    FReport.CopyBand(Band, Level ? FChangedLevel : -1);
    for (const TBandField &field : BandFields(Band))
        FReport.ReplaceField(field.Placeholder, field.Picture ? QVariant() : GetFieldValue(field.Placeholder, field.Names));
    FReport.FitCopiedRows();
}

const std::vector<TExcelReportBuilder::TBandField> &TExcelReportBuilder::BandFields(const QString &Band)
{
    auto it = FBandFields.constFind(Band);
    if (it == FBandFields.cend()) {
        std::vector<TBandField> fields;
        for (const auto &[band, placeholder] : FReport.Fields())
            if (band == Band)
                fields.push_back({placeholder, FieldNames(placeholder), placeholder.contains(QLatin1String("_Pic"))});
        it = FBandFields.insert(Band, std::move(fields));
    }
    return *it;
}

const IPropAccess *TExcelReportBuilder::RowAccess(TObject *Row)
{
    if (Row != FAccessRow) {
        FAccessRow = Row;
        FAccess = dynamic_cast<const IPropAccess *>(Row);
    }
    return FAccess;
}

const TExcelReportBuilder::TFieldNames &TExcelReportBuilder::FieldNames(const QString &Placeholder)
{
    auto it = FFieldNames.constFind(Placeholder);
    if (it == FFieldNames.cend()) {
        QString name = Placeholder;
        name.remove(QStringLiteral("[!"), Qt::CaseInsensitive);
        it = FFieldNames.insert(Placeholder, {name, BareFieldName(Placeholder)});
    }
    return *it;
}

QVariant TExcelReportBuilder::GetFieldValue(const QString &Placeholder, const TFieldNames &Names)
{
    QVariant value = QString();
    const QString &name = Names.Name;
    TObject *row = nullptr;
    if (name == u"SysDate") {
        value = QLocale::system().toString(QDate::currentDate(), QLocale::ShortFormat);
    } else {
        row = CurrentRow();
        QVariant read;
        if (ReadRowValue(RowAccess(row), name, Names.Bare, read))
            value = read;
    }
    if (OnFieldValue)
        OnFieldValue(Names.Bare, value, FReport.PlaceholderColumn(Placeholder), row);
    return value;
}

int TExcelReportBuilder::CompareGroupValues()
{
    int result = 0;
    TObject *row = CurrentRow();
    const IPropAccess *access = RowAccess(row);
    for (TGroupKey &key : FGroupKeys) {
        QVariant value;
        if (ReadRowValue(access, key.Names.Name, key.Names.Bare, value)) {
            if (!value.isValid() && OnFieldValue)
                OnFieldValue(key.Names.Bare, value, FReport.PlaceholderColumn(key.Placeholder), row);
        } else {
            if (!OnFieldValue)
                continue;
            value = QVariant();
            OnFieldValue(key.Names.Bare, value, -2, row);
            if (!value.isValid())
                continue;
        }
        const QString text = value.toString();
        if (text == key.Stored)
            continue;
        key.Stored = text;
        if (!key.Levelled) {
            result = 1;
            continue;
        }
        if (key.Level > FChangedLevel) {
            FChangedLevel = key.Level;
            result = 2;
        }
    }
    return result;
}

void TExcelReportBuilder::EmitGroupedRows()
{
    FGroupKeys.clear();
    for (const auto &field : FReport.Fields()) {
        const auto &band = field.first;
        const auto &placeholder = field.second;
        // A key the template names twice (its cell is a group head's field as well) is
        // compared once: both would read and store the same value.
        if (band != u"GroupHead" || std::any_of(FGroupKeys.cbegin(), FGroupKeys.cend(),
                                                [&placeholder](const TGroupKey &Key) { return Key.Placeholder == placeholder; }))
            continue;
        TGroupKey key;
        key.Placeholder = placeholder;
        key.Names = FieldNames(placeholder);
        // "_CGM<n>" and "_CGroup<n>" start a change at level n (-1 without a number).
        const bool merged = placeholder.contains(QLatin1String("_CGM"));
        key.Levelled = merged || placeholder.contains(QLatin1String("_CGroup"));
        if (key.Levelled) {
            const QString marker = merged ? QStringLiteral("_CGM") : QStringLiteral("_CGroup");
            const QString after = placeholder.mid(placeholder.indexOf(marker) + marker.size());
            qsizetype digits = 0;
            while (digits < after.size() && after[digits].isDigit())
                ++digits;
            bool ok = false;
            key.Level = after.left(digits).toInt(&ok);
            if (!ok)
                key.Level = -1;
        }
        FGroupKeys.push_back(std::move(key));
    }
    FChangedLevel = -1;
    // The count is asked again at every row, as Build does.
    int count = 0;
    for (int i = 0; FView && i < FView->GetRowCount(); ++i) {
        count = i + 1;
        FRow = i;
        const int change = CompareGroupValues();
        if (change != 0) {
            if (i > 0) {
                // The footer belongs to the group that ends: its fields read that group's
                // last row.
                FRow = i - 1;
                EmitBand(QStringLiteral("GroupFoot"), change == 2);
                FRow = i;
            }
            EmitBand(QStringLiteral("GroupHead"));
        }
        if (!OnDataRow || OnDataRow(FView, i))
            EmitBand(QStringLiteral("Data"));
        FChangedLevel = -1;
    }
    FRow = std::max(0, count - 1);
    FLastGroupEnded = true;
    EmitBand(QStringLiteral("GroupFoot"));
    if (FFooterLevel > 0) {
        FChangedLevel = FFooterLevel;
        EmitBand(QStringLiteral("GroupFoot"), true);
    }
    FLastGroupEnded = false;
}
