#pragma once

#include <QString>

// What the formula translators ask of a work-sheet row (or of the last scope of a dotted
// reference) and of the root of a column.

// The Kind of a reference that names a column of the row.
inline constexpr quint8 QsColumnRefKind = 3;

// The translation mode, answered by the root of a column that has one; without it the
// mode is 0.
class IQsExprTransControl
{
public:
    virtual int GetTransMode() = 0;

protected:
    ~IQsExprTransControl() = default;
};

// The display form of one reference (the referenced cell's display expression).
class IQsExprTransHandler
{
public:
    virtual void TranslateRef(const QString &RefName, quint8 Kind, QString &Text, int Mode) = 0;

protected:
    ~IQsExprTransHandler() = default;
};

// The Excel form of one reference (the referenced cell's address), A and B being the
// column and row offsets of the sheet in the workbook.
class IQsExcelExprTransHandler
{
public:
    virtual void GetExcelRef(const QString &RefName, quint8 Kind, QString &Text, int A, int B, int Mode) = 0;

protected:
    ~IQsExcelExprTransHandler() = default;
};
