#pragma once

// The report: a template, the datasets and variables the program offers it, and the pages
// prepared from them. The engine knows nothing of the model: it walks the datasets band by
// band and asks OnGetValue for every "[name]" field of a text.

#include "unQsPreparedReport.h"
#include "unQsReportDataset.h"
#include "unQsReportTemplate.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <vector>

// One category of the variable catalogue (the designer's field list). Names are full names
// ("category_name").
struct TQsVariableCategory
{
    QString Name;
    QStringList Variables;
};

class TQsReport
{
public:
    TQsReport();
    TQsReport(const TQsReport &) = delete;
    TQsReport &operator=(const TQsReport &) = delete;

    // ---- Template ----------------------------------------------------------------------
    // False with the loader's message; the previous template is kept then.
    bool LoadFromFile(const QString &FileName, QString &Error);
    const QString &FileName() const { return FFileName; }
    TQsReportTemplate &Template() { return FTemplate; }
    const TQsReportTemplate &Template() const { return FTemplate; }
    void SetTemplate(const TQsReportTemplate &Template, const QString &FileName = QString());

    // ---- Variables -----------------------------------------------------------------------
    void ClearVariables() { FVariables.clear(); }
    // The category is added when new.
    void AddVariable(const QString &Category, const QString &FullName);
    void AddCategory(const QString &Category);
    const QList<TQsVariableCategory> &Variables() const { return FVariables; }
    // Asked for every field while pages are prepared; a value left invalid prints empty.
    std::function<void(const QString &Name, QVariant &Value)> OnGetValue;

    // ---- Datasets (not owned) ------------------------------------------------------------
    void AddDataset(TQsUserDataset *Dataset);
    void ClearDatasets() { FDatasets.clear(); }
    TQsUserDataset *FindDataset(const QString &UserName) const;
    const std::vector<TQsUserDataset *> &Datasets() const { return FDatasets; }

    // ---- Preparing -----------------------------------------------------------------------
    // Prepares every page behind the shared progress window. False with a message when a
    // data band names a dataset the report does not have; the pages are empty then.
    bool PrepareReport(QString *Error = nullptr);
    // Whether the user's input stays on while pages are prepared (for a window that shows
    // them as they come and answers meanwhile); off at first.
    bool KeepInputWhilePreparing = false;
    const TQsPreparedReport &Prepared() const { return FPrepared; }
    TQsPreparedReport &Prepared() { return FPrepared; }

    // The value of [Date]; today when not set.
    void SetReportDate(const QDate &Date) { FDate = Date; }

private:
    TQsReportTemplate FTemplate;
    QString FFileName;
    QList<TQsVariableCategory> FVariables;
    std::vector<TQsUserDataset *> FDatasets;
    TQsPreparedReport FPrepared;
    QDate FDate;
};

// The room between a text and its cell's left and right edges, in page pixels.
inline constexpr double QsReportTextGap = 2;

// A field value as printed with a display format ("num:N", "date:pattern", or empty) and
// the hide-zero flag.
QString FormatReportValue(const QVariant &Value, const QString &Format, bool HideZero);

// A template object as a display item in band pixels, its text as written (fields not
// filled in) and font index 0: what the preparation fills in, and what the designer draws.
TQsDisplayItem ObjectDisplayItem(const TQsReportObject &Obj);
// The font of a text object.
TQsFontSpec ObjectFontSpec(const TQsReportObject &Obj);
