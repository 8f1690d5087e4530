// Writes the Excel report templates that ship in the template database, and the small
// templates of the engine's tests, through the workbook layer:
//   MakeExcelTemplates <shipped folder> [<test folder>]
// The shipped ones go to data/系统数据/源/Excel模板/, the test ones to tests/data/Excel/.
// Run by hand when a layout changes; the build puts the shipped ones into the database.

#include "unWorkbook.h"

#include <QCoreApplication>
#include <QDir>
#include <QTextStream>

#include <cstdio>

namespace {

struct TColumn
{
    QString Head;
    QString Field;
    double Width;
    THorizontalAlign Align;
};

class TTemplate
{
public:
    TTemplate()
    {
        FSheet = FBook.AddSheet(QStringLiteral("模板"));
        FSheet->SetColumnWidth(1, 10);
    }
    TWorkbook &Book() { return FBook; }
    TWorksheet *Sheet() { return FSheet; }
    int Style(double Size, bool Bold, THorizontalAlign Align, bool Border, bool Wrap = false, const QString &Format = {})
    {
        TCellStyleSpec spec;
        spec.FontSize = Size;
        spec.Bold = Bold;
        spec.HAlign = Align;
        spec.VAlign = TVerticalAlign::Center;
        spec.Border = Border;
        spec.Wrap = Wrap;
        spec.NumberFormat = Format;
        return FBook.Styles().AddStyle(spec);
    }
    // A row of the band: texts from column B on.
    int Row(const QString &Band, const QStringList &Cells, int Style = 0, double Height = 0)
    {
        const int row = ++FRow;
        FSheet->SetText(row, 1, Band);
        for (int i = 0; i < Cells.size(); ++i) {
            if (!Cells[i].isEmpty())
                FSheet->SetText(row, i + 2, Cells[i]);
            if (Style)
                FSheet->SetStyle(row, i + 2, Style);
        }
        if (Height > 0)
            FSheet->SetRowHeight(row, Height);
        return row;
    }
    bool Save(const QString &File)
    {
        QString error;
        if (!FBook.Save(File, &error)) {
            QTextStream(stderr) << File << ": " << error << "\n";
            return false;
        }
        return true;
    }

private:
    TWorkbook FBook;
    TWorksheet *FSheet;
    int FRow = 0;
};

// A list report: a title over the project name and the column heads, one group per
// sub-section with its name as head, the rows, and a closing line. Columns from Wrap on
// wrap their text.
bool MakeListTemplate(const QString &File, const QString &Title, const QList<TColumn> &Columns, int Wrap,
                      const QString &Closing)
{
    TTemplate t;
    TWorksheet *sheet = t.Sheet();
    const int last = int(Columns.size()) + 1;
    for (int i = 0; i < Columns.size(); ++i)
        sheet->SetColumnWidth(i + 2, Columns[i].Width);
    const int title = t.Row(QStringLiteral("Title"), {Title}, t.Style(18, true, THorizontalAlign::Center, false), 30);
    sheet->Merge(TCellRange{title, 2, title, last});
    const int project = t.Row(QStringLiteral("Title"), {QStringLiteral("工程名称： [!PrjName")},
                              t.Style(10, false, THorizontalAlign::Left, false), 20);
    sheet->Merge(TCellRange{project, 2, project, last});
    QStringList heads;
    for (const TColumn &column : Columns)
        heads << column.Head;
    t.Row(QStringLiteral("Title"), heads, t.Style(10, true, THorizontalAlign::Center, true), 20);
    const int group = t.Row(QStringLiteral("GroupHead"), {QStringLiteral("[!SubName_CGroup1")},
                            t.Style(10, true, THorizontalAlign::Left, true), 18);
    sheet->Merge(TCellRange{group, 2, group, last});
    const int data = t.Row(QStringLiteral("Data"), {});
    for (int i = 0; i < Columns.size(); ++i) {
        sheet->SetText(data, i + 2, Columns[i].Field);
        sheet->SetStyle(data, i + 2, t.Style(9, false, Columns[i].Align, true, i >= Wrap));
    }
    const int closing = t.Row(QStringLiteral("Summary"), {Closing}, t.Style(10, false, THorizontalAlign::Left, false), 20);
    sheet->Merge(TCellRange{closing, 2, closing, last});
    return t.Save(File);
}

// The calculation book: every line of every item.
bool MakeCalcBook(const QString &File, bool Landscape, bool Notes)
{
    // The item's own serial number stands on its first line.
    QList<TColumn> columns = {
        {QStringLiteral("序号"), QStringLiteral("[!Section"), 5, THorizontalAlign::Center},
        {QStringLiteral("编号"), QStringLiteral("[!ItemCode_CAM"), 12, THorizontalAlign::Left},
        {QStringLiteral("项目名称"), QStringLiteral("[!ItemName_CAM"), Landscape ? 24.0 : 16.0, THorizontalAlign::Left},
        {QStringLiteral("单位"), QStringLiteral("[!Units"), 6, THorizontalAlign::Center},
        {QStringLiteral("工程量"), QStringLiteral("[!Quantity"), 10, THorizontalAlign::Right},
        {QStringLiteral("计算式"), QStringLiteral("[!CalcExpr"), Landscape ? (Notes ? 40.0 : 60.0) : (Notes ? 24.0 : 36.0),
         THorizontalAlign::Left},
    };
    if (Notes)
        columns.append({QStringLiteral("注释"), QStringLiteral("[!Notation"), Landscape ? 24.0 : 16.0, THorizontalAlign::Left});
    return MakeListTemplate(File, QStringLiteral("工程量计算书"), columns, 2, QStringLiteral("编制人： [!BZMAN"));
}

// The summary of each sub-section's items.
bool MakeSummary(const QString &File)
{
    const QList<TColumn> columns = {
        {QStringLiteral("序号"), QStringLiteral("[!Line"), 5, THorizontalAlign::Center},
        {QStringLiteral("编号"), QStringLiteral("[!ItemCode"), 14, THorizontalAlign::Left},
        {QStringLiteral("项目名称"), QStringLiteral("[!ItemName"), 30, THorizontalAlign::Left},
        {QStringLiteral("单位"), QStringLiteral("[!Units"), 8, THorizontalAlign::Center},
        {QStringLiteral("工程量"), QStringLiteral("[!Quantity"), 14, THorizontalAlign::Right},
    };
    return MakeListTemplate(File, QStringLiteral("分部工程量汇总表"), columns, 2, QStringLiteral("编制日期： [!SysDate"));
}

// ---- The engine's test templates -------------------------------------------------------

bool MakeTestTemplates(const QString &Folder)
{
    bool ok = true;
    {
        // Title, data and summary; the page bands are never copied.
        TTemplate t;
        t.Sheet()->SetColumnWidth(2, 20);
        t.Row(QStringLiteral("Title"), {QStringLiteral("计算书 [!PrjName 完"), QStringLiteral("[!SysDate")}, 0, 30);
        t.Row(QStringLiteral("PageHead"), {QStringLiteral("页头 [!Code")});
        t.Row(QStringLiteral("Data"), {QStringLiteral("[!Code"), QStringLiteral("[!Qty"), QStringLiteral("[!Photo_Pic"),
                                       QStringLiteral("[!Col_Dyn")},
              t.Style(9, false, THorizontalAlign::Left, true, true), 18);
        t.Row(QStringLiteral("Summary"), {QStringLiteral("合计"), QStringLiteral("[!Qty")});
        t.Row(QStringLiteral("PageFoot"), {QStringLiteral("页脚")});
        ok &= t.Save(Folder + QStringLiteral("/plain.xlsx"));
    }
    {
        // Static title and summary around a data band without fields.
        TTemplate t;
        t.Row(QStringLiteral("Title"), {QStringLiteral("标题")});
        t.Row(QStringLiteral("Data"), {QStringLiteral("固定")});
        t.Row(QStringLiteral("Summary"), {QStringLiteral("结束")});
        ok &= t.Save(Folder + QStringLiteral("/static.xlsx"));
    }
    {
        // Two group levels: Section (2) outside Sub (1), a footer block per level.
        TTemplate t;
        t.Row(QStringLiteral("Title"), {QStringLiteral("标题")});
        t.Row(QStringLiteral("GroupHead"), {QStringLiteral("[!Section_CGroup2"), QStringLiteral("[!Sub_CGroup1")});
        t.Row(QStringLiteral("Data"), {QStringLiteral("[!Code"), QStringLiteral("[!Qty")});
        t.Row(QStringLiteral("GroupFoot1"), {QStringLiteral("小计 [!Sub")});
        t.Row(QStringLiteral("GroupFoot2"), {QStringLiteral("合计 [!Section")});
        t.Row(QStringLiteral("Summary"), {QStringLiteral("总计")});
        ok &= t.Save(Folder + QStringLiteral("/levels.xlsx"));
    }
    {
        // Merged columns: Code merges freely, Name only inside Code's block.
        TTemplate t;
        t.Row(QStringLiteral("Data"), {QStringLiteral("[!Code_CAM"), QStringLiteral("[!Name_CAM"), QStringLiteral("[!Qty")});
        ok &= t.Save(Folder + QStringLiteral("/merge.xlsx"));
    }
    {
        // Groups whose footer has no fields: page breaks or a sheet per group.
        TTemplate t;
        t.Row(QStringLiteral("Title"), {QStringLiteral("标题")});
        t.Row(QStringLiteral("GroupHead"), {QStringLiteral("[!Section")});
        t.Row(QStringLiteral("Data"), {QStringLiteral("[!Code")});
        t.Row(QStringLiteral("GroupFoot"), {QStringLiteral("——")});
        ok &= t.Save(Folder + QStringLiteral("/breaks.xlsx"));
    }
    {
        // Two data rows merged in column B: blocks that page breaks never split.
        TTemplate t;
        const int first = t.Row(QStringLiteral("Data"), {QStringLiteral("[!Code"), QStringLiteral("[!Qty")}, 0, 100);
        t.Row(QStringLiteral("Data"), {QString(), QStringLiteral("[!Name")}, 0, 100);
        t.Sheet()->Merge(TCellRange{first, 2, first + 1, 2});
        ok &= t.Save(Folder + QStringLiteral("/blocks.xlsx"));
    }
    {
        // A level footer marker that is no number.
        TTemplate t;
        t.Row(QStringLiteral("GroupHead"), {QStringLiteral("[!Section_CGroup1")});
        t.Row(QStringLiteral("Data"), {QStringLiteral("[!Code")});
        t.Row(QStringLiteral("GroupFootX"), {QStringLiteral("[!Code")});
        ok &= t.Save(Folder + QStringLiteral("/badfooter.xlsx"));
    }
    return ok;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 2) {
        std::fputs("MakeExcelTemplates <shipped folder> [<test folder>]\n", stderr);
        return 2;
    }
    const QString shipped = args[1];
    QDir().mkpath(shipped);
    bool ok = true;
    auto file = [&shipped](const QString &name) { return shipped + QLatin1Char('/') + name + QStringLiteral(".xlsx"); };
    ok &= MakeCalcBook(file(QStringLiteral("工程量计算书")), false, true);
    ok &= MakeCalcBook(file(QStringLiteral("工程量计算书_审核")), false, true);
    ok &= MakeCalcBook(file(QStringLiteral("工程量计算书(无注释)")), false, false);
    ok &= MakeCalcBook(file(QStringLiteral("工程量计算书(横向)")), true, true);
    ok &= MakeCalcBook(file(QStringLiteral("工程量计算书(横向)_审核")), true, true);
    ok &= MakeCalcBook(file(QStringLiteral("工程量计算书(横向无注释)")), true, false);
    ok &= MakeSummary(file(QStringLiteral("分部工程量汇总表")));
    ok &= MakeSummary(file(QStringLiteral("分部工程量汇总表(不合并)")));
    if (args.size() > 2) {
        QDir().mkpath(args[2]);
        ok &= MakeTestTemplates(args[2]);
    }
    return ok ? 0 : 1;
}
