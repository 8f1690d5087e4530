#include "unExcelReportBuilder.h"

#include "unCorvexDataViewIntf.h"
#include "unEditProps.h"
#include "unObject.h"

#include <QDate>
#include <QLocale>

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
bool ReadRowValue(const IPropAccess *Access, const QString &Name, QVariant &Value)
{
    if (!Access)
        return false;
    if (Access->GetPropValue(Name, Value) == 0)
        return true;
    const QString bare = TExcelReportBuilder::BareFieldName(Name);
    return bare != Name && Access->GetPropValue(bare, Value) == 0;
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
    FFooterLevel = FReport.HighestFooterLevel();
    FView = View;
    FRow = 0;
    FChangedLevel = -1;
    EmitBand(QStringLiteral("Title"));
    const int count = FView ? FView->GetRowCount() : 0;
    if (!FReport.HasGroups()) {
        for (FRow = 0; FRow < count; ++FRow)
            EmitBand(QStringLiteral("Data"));
        FRow = std::max(0, count - 1);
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
    for (const auto &[band, placeholder] : FReport.Fields()) {
        if (band != Band)
            continue;
        if (placeholder.contains(QLatin1String("_Pic")))
            FReport.ReplaceField(placeholder, QVariant());
        else
            FReport.ReplaceField(placeholder, GetFieldValue(placeholder));
    }
    FReport.FitCopiedRows();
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

QVariant TExcelReportBuilder::GetFieldValue(const QString &Placeholder)
{
    QVariant value = QString();
    const TFieldNames &names = FieldNames(Placeholder);
    const QString &name = names.Name;
    TObject *row = nullptr;
    if (name == u"SysDate") {
        value = QLocale::system().toString(QDate::currentDate(), QLocale::ShortFormat);
    } else {
        row = CurrentRow();
        QVariant read;
        if (ReadRowValue(dynamic_cast<const IPropAccess *>(row), name, read))
            value = read;
    }
    if (OnFieldValue)
        OnFieldValue(names.Bare, value, FReport.PlaceholderColumn(Placeholder), row);
    return value;
}

int TExcelReportBuilder::CompareGroupValues()
{
    int result = 0;
    TObject *row = CurrentRow();
    const auto *access = dynamic_cast<const IPropAccess *>(row);
    for (auto &[key, stored] : FGroupKeys) {
        QString name = key;
        name.remove(QStringLiteral("[!"), Qt::CaseInsensitive);
        QVariant value;
        if (ReadRowValue(access, name, value)) {
            if (!value.isValid() && OnFieldValue)
                OnFieldValue(BareFieldName(key), value, FReport.PlaceholderColumn(key), row);
        } else {
            if (!OnFieldValue)
                continue;
            value = QVariant();
            OnFieldValue(BareFieldName(key), value, -2, row);
            if (!value.isValid())
                continue;
        }
        const QString text = value.toString();
        if (text == stored)
            continue;
        stored = text;
        const bool merged = key.contains(QLatin1String("_CGM"));
        if (!merged && !key.contains(QLatin1String("_CGroup"))) {
            result = 1;
            continue;
        }
        const QString marker = merged ? QStringLiteral("_CGM") : QStringLiteral("_CGroup");
        const QString after = key.mid(key.indexOf(marker) + marker.size());
        qsizetype digits = 0;
        while (digits < after.size() && after[digits].isDigit())
            ++digits;
        bool ok = false;
        int level = after.left(digits).toInt(&ok);
        if (!ok)
            level = -1;
        if (level > FChangedLevel) {
            FChangedLevel = level;
            result = 2;
        }
    }
    return result;
}

void TExcelReportBuilder::EmitGroupedRows()
{
    FGroupKeys.clear();
    for (const auto &[band, placeholder] : FReport.Fields())
        if (band == u"GroupHead")
            FGroupKeys.append({placeholder, QString()});
    FChangedLevel = -1;
    const int count = FView ? FView->GetRowCount() : 0;
    for (int i = 0; i < count; ++i) {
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
    EmitBand(QStringLiteral("GroupFoot"));
    if (FFooterLevel > 0) {
        FChangedLevel = FFooterLevel;
        EmitBand(QStringLiteral("GroupFoot"), true);
    }
}
