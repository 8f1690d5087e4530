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
// wrap their text; a column whose field is a quantity shows numbers to the right.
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
    if (!Closing.isEmpty()) {
        const int closing = t.Row(QStringLiteral("Summary"), {Closing}, t.Style(10, false, THorizontalAlign::Left, false), 20);
        sheet->Merge(TCellRange{closing, 2, closing, last});
    }
    return t.Save(File);
}

// The calculation book: every line of every item, numbered as the printed book numbers
// (sub-specs "1-1"). The expression column holds a whole print line of the book (53 bytes
// of 9-point text upright, 80 across), so a line never wraps a second time; the notation
// beside it wraps within its cell.
bool MakeCalcBook(const QString &File, const QString &Title, bool Landscape, bool Notes)
{
    QList<TColumn> columns = {
        {QStringLiteral("序号"), QStringLiteral("[!IndexCode"), 5, THorizontalAlign::Center},
        {QStringLiteral("编号"), QStringLiteral("[!ItemCode"), 11, THorizontalAlign::Left},
        {QStringLiteral("项目名称"), QStringLiteral("[!ItemName"), Landscape ? 22.0 : 14.0, THorizontalAlign::Left},
        {QStringLiteral("单位"), QStringLiteral("[!Units"), 5, THorizontalAlign::Center},
        {QStringLiteral("工程量"), QStringLiteral("[!Quantity"), 10, THorizontalAlign::Right},
        {QStringLiteral("计算式"), QStringLiteral("[!CalcExpr"), Landscape ? 68.0 : 46.0, THorizontalAlign::Left},
    };
    if (Notes)
        columns.append({QStringLiteral("注释"), QStringLiteral("[!Notation"), Landscape ? 26.0 : 18.0, THorizontalAlign::Left});
    return MakeListTemplate(File, Title, columns, 2, QStringLiteral("编制人： [!BZMAN"));
}

// The summary of each sub-section's items: merged lines (ItemSort, ItemUnits, ItemQuantity,
// the count of equal items and their locations), or each item as it stands.
bool MakeSummary(const QString &File, bool Merged)
{
    QList<TColumn> columns;
    if (Merged)
        columns = {
            {QStringLiteral("序号"), QStringLiteral("[!ItemSort"), 5, THorizontalAlign::Center},
            {QStringLiteral("编号"), QStringLiteral("[!ItemCode"), 14, THorizontalAlign::Left},
            {QStringLiteral("名称"), QStringLiteral("[!ItemName"), 34, THorizontalAlign::Left},
            {QStringLiteral("单位"), QStringLiteral("[!ItemUnits"), 7, THorizontalAlign::Center},
            {QStringLiteral("工程量"), QStringLiteral("[!ItemQuantity"), 12, THorizontalAlign::Right},
            {QStringLiteral("相同项"), QStringLiteral("[!RepeatCount"), 7, THorizontalAlign::Center},
            {QStringLiteral("部位"), QStringLiteral("[!ItemSection"), 12, THorizontalAlign::Left},
        };
    else
        columns = {
            {QStringLiteral("序号"), QStringLiteral("[!IndexCode"), 5, THorizontalAlign::Center},
            {QStringLiteral("编号"), QStringLiteral("[!ItemCode"), 14, THorizontalAlign::Left},
            {QStringLiteral("名称"), QStringLiteral("[!ItemName"), 40, THorizontalAlign::Left},
            {QStringLiteral("单位"), QStringLiteral("[!Units"), 7, THorizontalAlign::Center},
            {QStringLiteral("工程量"), QStringLiteral("[!Quantity"), 12, THorizontalAlign::Right},
            {QStringLiteral("部位"), QStringLiteral("[!Section"), 12, THorizontalAlign::Left},
        };
    return MakeListTemplate(File, QStringLiteral("分部工程量汇总表"), columns, 2, QStringLiteral("编制日期： [!SysDate"));
}

// The cover: the title and the project's survey, one band of title rows.
bool MakeCover(const QString &File)
{
    TTemplate t;
    TWorksheet *sheet = t.Sheet();
    sheet->SetColumnWidth(2, 12);
    sheet->SetColumnWidth(3, 60);
    sheet->SetColumnWidth(4, 12);
    t.Row(QStringLiteral("Title"), {}, 0, 120);
    const int title = t.Row(QStringLiteral("Title"), {QStringLiteral("工程量计算书")},
                            t.Style(32, true, THorizontalAlign::Center, false), 60);
    sheet->Merge(TCellRange{title, 2, title, 4});
    t.Row(QStringLiteral("Title"), {}, 0, 60);
    const int line = t.Style(14, false, THorizontalAlign::Left, false);
    const QStringList lines = {QStringLiteral("工程名称： [!PrjName"), QStringLiteral("建设单位： [!JSCORP"),
                               QStringLiteral("编制单位： [!BZCORP"),  QStringLiteral("编 制 人： [!BZMAN"),
                               QStringLiteral("审 核 人： [!SHMAN"),   QStringLiteral("编制日期： [!BZDATE")};
    for (const QString &text : lines) {
        const int row = t.Row(QStringLiteral("Title"), {QString(), text}, line, 36);
        sheet->SetStyle(row, 3, line);
    }
    return t.Save(File);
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
    const QString book = QStringLiteral("工程量计算书");
    const QString audit = QStringLiteral("工程量计算书（审核）");
    ok &= MakeCalcBook(file(QStringLiteral("工程量计算书")), book, false, true);
    ok &= MakeCalcBook(file(QStringLiteral("工程量计算书_审核")), audit, false, true);
    ok &= MakeCalcBook(file(QStringLiteral("工程量计算书(无注释)")), book, false, false);
    ok &= MakeCalcBook(file(QStringLiteral("工程量计算书(横向)")), book, true, true);
    ok &= MakeCalcBook(file(QStringLiteral("工程量计算书(横向)_审核")), audit, true, true);
    ok &= MakeCalcBook(file(QStringLiteral("工程量计算书(横向无注释)")), book, true, false);
    ok &= MakeSummary(file(QStringLiteral("分部工程量汇总表")), true);
    ok &= MakeSummary(file(QStringLiteral("分部工程量汇总表(不合并)")), false);
    ok &= MakeCover(file(QStringLiteral("封面")));
    if (args.size() > 2) {
        QDir().mkpath(args[2]);
        ok &= MakeTestTemplates(args[2]);
    }
    return ok ? 0 : 1;
}
