// A small project prepared with every shipped template. The display lists are compared
// with the reviewed reference files under tests/data/Print/reference; the reports are also
// written as ".vpx" and PDF and read back, the PDF by pdftotext as its readers read it. With QS_REPORT_OUT set, the PDF files stay in
// that folder (scripts/report-pages turns their pages into PNG images); with
// QS_UPDATE_REFERENCE=1 the reference files are written anew, to be reviewed before they
// are committed.

#include "duPrint.h"
#include "gloQsConst.h"
#include "tstQsItemTree.h"
#include "unMessageService.h"
#include "unQsAllPrintDataView.h"
#include "unQsPrjSurvey.h"
#include "unQsSubItem.h"
#include "unQsSubSection.h"
#include "unQsSubSectionList.h"
#include "unQsReportDesigner.h"
#include "unQsReportRenderer.h"
#include "qsTestSupport.h"
#include "unPlatformPaths.h"
#include "tstQsOneChineseFace.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>
#include <QUndoStack>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace QsItemTree;

namespace {

// A small house foundation: three printed sub-sections of some forty items, one more
// not printed; quantities kept to 3 decimals.
void BuildSampleProject(TQsProject &P)
{
    P.SetName("某住宅楼基础工程");
    TQsPrjSurvey *s = P.GetPrjSurvey();
    s->SetPrjName("某住宅楼基础工程");
    s->SetBzDate(QDateTime(QDate(2024, 6, 18), QTime(9, 0)));
    s->SetPropValue("BzCorp", QStringLiteral("某造价咨询有限公司"));
    s->SetPropValue("BzMan", QStringLiteral("张工"));
    s->SetPropValue("SHMan", QStringLiteral("李工"));
    s->SetPropValue("JsCorp", QStringLiteral("某房地产开发有限公司"));
    TQsSubSection *earth = AddSection(P, "土石方工程");
    TQsSubItem *a = AddQuota(earth, "人工挖基坑 三类土 深2m内", "(2.4+0.3*2)*(3.6+0.3*2)*1.8*12");
    a->SetItemCode("A1-17");
    a->SetUnits("m3");
    a->SetSection("J-1");
    a->SetNotation("J-1 独立基础 12个，工作面每边0.3m");
    TQsSubItem *b = AddQuota(earth, "基坑回填土 夯填", "(2.4+0.3*2)*(3.6+0.3*2)*1.8*12-2.4*3.6*0.5*12-1.2*1.2*1.3*12");
    b->SetItemCode("A1-41");
    b->SetUnits("m3");
    b->SetSection("J-1");
    b->SetNotation("扣基础垫层及柱墩");
    TQsSubSection *concrete = AddSection(P, "混凝土及钢筋混凝土工程");
    TQsSubItem *c = AddListing(concrete, "现浇混凝土 独立基础 C30");
    c->SetItemCode("010501003001");
    c->SetUnits("m3");
    c->SetSection("J-1");
    AddSubSpec(c, "2.4*3.6*0.5*12")->SetNotation("底层");
    AddSubSpec(c, "1.2*1.2*0.8*12")->SetNotation("上层");
    c->SetSumMode(SumModeSummed.toString());
    TQsSubItem *d = AddQuota(concrete, "垫层 C15", "2.6*3.8*0.1*12");
    d->SetItemCode("A4-1");
    d->SetUnits("m3");
    d->SetSection("J-1");
    d->SetNotation("垫层每边宽出100");
    // A long name, a 3-decimal quantity and an expression of several lines.
    TQsSubItem *e = AddQuota(concrete, "现浇混凝土 矩形柱 C30 断面周长1.8m以内 商品混凝土 泵送", "0.4*0.5*(3.6-0.5)*1.2345");
    e->SetItemCode("A4-18");
    e->SetUnits("m3");
    e->SetSection("KZ-1");
    TQsSubItem *f = AddQuota(concrete, "现浇混凝土 基础梁 C30",
                             "0.25*0.5*(6.6*4+3.9*6+4.2*2-0.4*12)+0.25*0.45*(7.2*3+5.4*2-0.4*6)+0.2*0.4*(3.3*8+2.7*4)");
    f->SetItemCode("A4-22");
    f->SetUnits("m3");
    f->SetNotation("JL-1 JL-2 JL-3");
    // A section long enough to go over page breaks: items with and without notations,
    // some of many lines, two equal items that the merged summary adds up.
    TQsSubSection *masonry = AddSection(P, "砌筑工程");
    const char *names[] = {"M5.0水泥砂浆砌砖基础", "M7.5混合砂浆砌实心砖墙 一砖", "MU10页岩多孔砖墙 240厚 M5.0混合砂浆",
                           "加气混凝土砌块墙 200厚", "砖砌检查井 圆形 直径1000 井深2.5m以内 M7.5水泥砂浆"};
    for (int i = 0; i < 34; ++i) {
        QString expr = QStringLiteral("(%1.2+%2.45)*0.24*%3.9").arg(i % 7 + 3).arg(i % 5 + 1).arg(i % 3 + 2);
        for (int k = 0; k < i % 4; ++k)
            expr += QStringLiteral("+(%1.6-0.24*2)*(2.9-0.12)*0.24-1.5*2.1*0.24*%2").arg(k + 4).arg(i % 3 + 1);
        TQsSubItem *m = AddQuota(masonry, QString::fromUtf8(names[i % 5]), expr);
        m->SetItemCode(QStringLiteral("A3-%1").arg(i % 5 + 1));
        m->SetUnits("m3");
        m->SetSection(QStringLiteral("%1轴").arg(i + 1));
        if (i % 3 != 1)
            m->SetNotation(QStringLiteral("%1轴 墙长扣柱，扣门窗洞口 M-%2").arg(i + 1).arg(i % 4 + 1));
    }
    TQsSubSection *hidden = AddSection(P, "暂不打印");
    AddQuota(hidden, "不打印的项", "1");
    hidden->SetIsPrint(false);
    SetQtyDigits(P, -3);
    Recalculate(P);
}

// What pdftotext reads from a PDF with Arguments (before the file); empty when it could
// not run.
QByteArray PdfToText(const QStringList &Arguments, const QString &Pdf)
{
    QProcess text;
    text.start(QStringLiteral("pdftotext"), QStringList(Arguments) << Pdf << QStringLiteral("-"));
    if (!text.waitForFinished(60000) || text.exitStatus() != QProcess::NormalExit || text.exitCode() != 0)
        return QByteArray();
    return text.readAllStandardOutput();
}

QString WithoutBlanks(QString Text)
{
    Text.remove(QRegularExpression(QStringLiteral("\\s")));
    return Text;
}

// Every page of the PDF as pdftotext reads it in the order the page draws its texts: the
// texts of the page's display list, in order, glyph for glyph (blanks and line breaks
// aside, which pdftotext places by the glyphs' positions).
void ExpectThePdfReadsAsThePages(const TQsPreparedReport &Report, const QString &Pdf)
{
    const QStringList pages = QString::fromUtf8(PdfToText({QStringLiteral("-raw")}, Pdf)).split(u'\f');
    ASSERT_EQ(pages.size(), Report.PageCount() + 1); // a form feed ends every page
    for (int i = 0; i < Report.PageCount(); ++i) {
        QString drawn;
        for (const TQsDisplayItem &item : Report.Page(i).Items)
            if (item.Kind == TQsItemKind::Text)
                drawn += item.Text;
        EXPECT_EQ(WithoutBlanks(pages[i]), WithoutBlanks(drawn)) << "page " << i + 1;
    }
}

// The quantity column of the printed calculation book, as pdftotext finds its words on the
// pages (-bbox: each word with its box), against the project: every item's quantity and
// those of its 子规格 rows, in the order of the book, to the three decimals kept.
void ExpectTheQuantityColumnHoldsTheProjects(TQsProject &Project, const TQsPreparedReport &Report, const QString &Pdf)
{
    std::vector<double> want;
    TQsSubSectionList *sections = Sections(Project);
    for (int s = 0; s < sections->Count(); ++s) {
        TQsSubSection *section = sections->Section(s);
        if (!section->GetIsPrint())
            continue;
        for (int i = 0; i < section->Count(); ++i) {
            auto *item = static_cast<TQsSubItem *>(section->GetItem(i));
            want.push_back(item->ReadQuantity());
            for (int k = 0; k < item->Count(); ++k)
                want.push_back(static_cast<TQsSubItem *>(item->GetItem(k))->ReadQuantity());
        }
    }
    // The column: the heading's cell, in PDF points.
    QRectF heading;
    for (const TQsDisplayItem &item : Report.Page(0).Items)
        if (item.Text == u"数量")
            heading = item.Rect;
    ASSERT_FALSE(heading.isNull());
    const double left = heading.left() * 0.75, right = heading.right() * 0.75;
    const QString boxes = QString::fromUtf8(PdfToText({QStringLiteral("-bbox")}, Pdf));
    static const QRegularExpression word(
        QStringLiteral("<page |<word xMin=\"([\\d.]+)\" yMin=\"([\\d.]+)\" xMax=\"([\\d.]+)\" yMax=\"[\\d.]+\">([^<]*)</word>"));
    struct TWord
    {
        int Page;
        double Y;
        QString Text;
    };
    std::vector<TWord> column;
    int page = -1;
    for (auto m = word.globalMatch(boxes); m.hasNext();) {
        const QRegularExpressionMatch w = m.next();
        if (w.captured(0) == u"<page ") {
            ++page;
            continue;
        }
        if (w.captured(1).toDouble() >= left && w.captured(3).toDouble() <= right)
            column.push_back({page, w.captured(2).toDouble(), w.captured(4)});
    }
    EXPECT_EQ(page + 1, Report.PageCount());
    std::stable_sort(column.begin(), column.end(),
                     [](const TWord &A, const TWord &B) { return A.Page != B.Page ? A.Page < B.Page : A.Y < B.Y; });
    std::vector<double> got;
    for (const TWord &w : column) {
        bool number = false;
        const double value = w.Text.toDouble(&number);
        if (number)
            got.push_back(value);
        else
            EXPECT_EQ(w.Text, QStringLiteral("数量")) << "page " << w.Page + 1;
    }
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i)
        EXPECT_NEAR(got[i], want[i], 0.0005 + 1e-9) << "quantity " << i + 1;
}

struct TShipped
{
    const char *Entry;
    const char *File; // reference file name
};

const TShipped kTemplates[] = {
    {"【计算书】工程量计算书", "calc-portrait"},
    {"【计算书】工程量计算书(横向)", "calc-landscape"},
    {"【计算书】工程量计算书(无注释)", "calc-portrait-noremark"},
    {"【计算书】工程量计算书(横向无注释)", "calc-landscape-noremark"},
    {"【计算书】工程量计算书_审核", "calc-portrait-audit"},
    {"【计算书】工程量计算书(横向)_审核", "calc-landscape-audit"},
    {"【汇总表】分部工程量汇总表", "summary-merged"},
    {"【汇总表】分部工程量汇总表(不合并)", "summary-unmerged"},
    {"【封面】封面", "cover"},
};

class ReferenceReports : public ::testing::TestWithParam<TShipped>
{
protected:
    static void SetUpTestSuite() { StartItemCalculation(); }
};

TEST_P(ReferenceReports, MatchTheReviewedDisplayLists)
{
    const TShipped &t = GetParam();
    TScriptedMessageService messages;
    const QString savedFolder = ProgramFolder;
    ProgramFolder = IncludeTrailingSlash(QsTest::ProgramDataPath(QString()));
    DispSubSpecSumExpr = false;
    TQsProject project;
    BuildSampleProject(project);
    TdmPrint module;
    ASSERT_TRUE(messages.Shown().isEmpty()) << messages.Texts().join(' ').toStdString();
    module.SetProject(&project);
    module.SetCurrentReportName(QString::fromUtf8(t.Entry));
    const QString path = GetReportTemplatePath(QString::fromUtf8(t.Entry));
    ASSERT_TRUE(module.LoadTemplate(path)) << module.LastError().toStdString();
    module.Report.SetReportDate(QDate(2024, 6, 18));
    project.SetModified(false);
    ASSERT_TRUE(module.PrepareReport()) << module.LastError().toStdString();
    EXPECT_FALSE(project.GetModified());
    const TQsPreparedReport &report = module.Report.Prepared();
    ASSERT_GE(report.PageCount(), 1);
    const QByteArray xml = report.ToXml();

    const QString refPath = QsTest::TestDataPath(QStringLiteral("Print/reference/%1.xml").arg(t.File));
    if (qEnvironmentVariable("QS_UPDATE_REFERENCE") == u"1") {
        QDir().mkpath(QFileInfo(refPath).path());
        QFile out(refPath);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(xml);
    }
    QFile ref(refPath);
    ASSERT_TRUE(ref.open(QIODevice::ReadOnly)) << refPath.toStdString();
    EXPECT_EQ(xml, ref.readAll()) << t.File;

    // The report file and the PDF of the same pages.
    QTemporaryDir temp;
    const QString outDir = qEnvironmentVariableIsEmpty("QS_REPORT_OUT") ? temp.path() : qEnvironmentVariable("QS_REPORT_OUT");
    QDir().mkpath(outDir);
    const QString base = outDir + u'/' + QString::fromUtf8(t.File);
    QString error;
    ASSERT_TRUE(report.SaveToFile(base + ".vpx", error)) << error.toStdString();
    TQsPreparedReport back;
    ASSERT_TRUE(back.LoadFromFile(base + ".vpx", error)) << error.toStdString();
    EXPECT_EQ(back.ToXml(), xml);
    ASSERT_TRUE(TQsReportRenderer(back).WritePdf(base + ".pdf", error)) << error.toStdString();
    EXPECT_GT(QFileInfo(base + ".pdf").size(), 1000);
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty()) {
        if (QsTest::ReadersRequired())
            FAIL() << "pdftotext is not installed (scripts/setup installs poppler-utils)";
    } else {
        ExpectThePdfReadsAsThePages(report, base + ".pdf");
        if (std::string(t.File) == "calc-portrait")
            ExpectTheQuantityColumnHoldsTheProjects(project, report, base + ".pdf");
    }
    ProgramFolder = savedFolder;
}

INSTANTIATE_TEST_SUITE_P(Shipped, ReferenceReports, ::testing::ValuesIn(kTemplates),
                         [](const auto &Info) {
                             std::string n = Info.param.File;
                             for (char &c : n)
                                 if (c == '-')
                                     c = '_';
                             return n;
                         });

TEST(ShippedTemplates, EveryTemplateInTheLibraryLoads)
{
    QDir root(QsTest::ProgramDataPath("报表/打印模板库"));
    int count = 0;
    for (const QString &folder : root.entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        for (const QString &file : QDir(root.filePath(folder)).entryList({"*.fr3"})) {
            TQsReportTemplate tpl;
            QString error;
            EXPECT_TRUE(tpl.LoadFromFile(root.filePath(folder + '/' + file), error)) << error.toStdString();
            ++count;
        }
    TQsReportTemplate tpl;
    QString error;
    EXPECT_TRUE(tpl.LoadFromFile(root.filePath("default.fr3"), error)) << error.toStdString();
    EXPECT_GE(count, 9);
}

// The designer over the calculation book with the shipped dictionary: its preview prepares
// the template being designed with the project, and leaves the module's own report alone.
// The window is drawn into "designer-calc-book.png" (in QS_REPORT_OUT when set).
TEST(ShippedTemplates, TheDesignerPreviewsTheCalculationBookWithTheProject)
{
    TScriptedMessageService messages;
    const QString savedFolder = ProgramFolder;
    ProgramFolder = IncludeTrailingSlash(QsTest::ProgramDataPath(QString()));
    StartItemCalculation();
    TQsProject project;
    BuildSampleProject(project);
    TdmPrint module;
    module.SetProject(&project);
    ASSERT_TRUE(module.LoadTemplate(GetReportTemplatePath(QStringLiteral("【计算书】工程量计算书")))) << module.LastError().toStdString();
    const QByteArray own = module.Report.Template().SaveToData();

    TQsReportDesigner designer(module.Report);
    designer.OnPreview = [&](const TQsReportTemplate &T, TQsPreparedReport &Pages, QString &Error) {
        return module.PrepareDesign(T, Pages, Error);
    };
    // The field list is the dictionary's catalogue.
    ASSERT_GE(designer.FieldList()->topLevelItemCount(), 3);
    EXPECT_EQ(designer.FieldList()->topLevelItem(0)->text(0), module.Report.Variables().front().Name.trimmed());

    designer.Select({{TQsBandKind::ReportTitle, 0}});
    designer.ChangeSelectedObjects(QStringLiteral("文本"), [](TQsReportObject &o) { o.Text = QStringLiteral("基础工程量计算书"); });
    TQsPreparedReport pages;
    QString error;
    ASSERT_TRUE(designer.OnPreview(designer.Template(), pages, error)) << error.toStdString();
    ASSERT_GE(pages.PageCount(), 1);
    QStringList texts;
    for (const TQsDisplayItem &it : pages.Page(0).Items)
        texts << it.Text;
    EXPECT_TRUE(texts.contains(QStringLiteral("基础工程量计算书")));
    EXPECT_TRUE(texts.contains(QStringLiteral("工程名称：某住宅楼基础工程")));
    EXPECT_EQ(module.Report.Template().SaveToData(), own);
    designer.UndoStack()->undo();

    designer.resize(1500, 900);
    designer.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&designer));
    designer.Select({{TQsBandKind::DetailData, 4}});
    const QImage shot = designer.grab().toImage();
    QTemporaryDir temp;
    const QString outDir = qEnvironmentVariableIsEmpty("QS_REPORT_OUT") ? temp.path() : qEnvironmentVariable("QS_REPORT_OUT");
    QDir().mkpath(outDir);
    EXPECT_TRUE(shot.save(outDir + QStringLiteral("/designer-calc-book.png")));
    designer.UndoStack()->setClean();
    EXPECT_TRUE(messages.Shown().isEmpty()) << messages.Texts().join(' ').toStdString();
    ProgramFolder = savedFolder;
}

// A machine whose only Chinese face is Noto Sans CJK (a CFF face): the report's faces (宋体,
// 黑体) resolve to it, and the sample's calculation book goes in with it embedded, a face
// whose text its readers find, every Chinese character of it (here a subset of that face,
// made for the tests, stands in for the one fonts-noto-cjk installs).
TEST(ShippedTemplates, TheCalculationBookInNotoSansCjkAloneReadsAsItsPages)
{
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty()
        || QStandardPaths::findExecutable(QStringLiteral("pdffonts")).isEmpty()) {
        if (QsTest::ReadersRequired())
            FAIL() << "pdftotext and pdffonts are not installed (scripts/setup installs poppler-utils)";
        GTEST_SKIP();
    }
    TScriptedMessageService messages;
    const QString savedFolder = ProgramFolder;
    ProgramFolder = IncludeTrailingSlash(QsTest::ProgramDataPath(QString()));
    StartItemCalculation();
    const auto restore = qScopeGuard([&] { ProgramFolder = savedFolder; });
    const TQsOneChineseFace noto(QStringLiteral("Noto Sans CJK SC"),
                                 QsTest::TestDataPath(QStringLiteral("Print/fonts/NotoSansCJKsc-Subset.otf")));
    ASSERT_TRUE(noto.Holds());

    TQsProject project;
    BuildSampleProject(project);
    TdmPrint module;
    module.SetProject(&project);
    ASSERT_TRUE(module.LoadTemplate(GetReportTemplatePath(QStringLiteral("【计算书】工程量计算书")))) << module.LastError().toStdString();
    ASSERT_TRUE(module.PrepareReport()) << module.LastError().toStdString();
    const TQsPreparedReport &report = module.Report.Prepared();
    QTemporaryDir temp;
    const QString outDir = qEnvironmentVariableIsEmpty("QS_REPORT_OUT") ? temp.path() : qEnvironmentVariable("QS_REPORT_OUT");
    QDir().mkpath(outDir);
    const QString pdf = outDir + QStringLiteral("/calc-portrait-noto.pdf");
    QString error;
    ASSERT_TRUE(TQsReportRenderer(report).WritePdf(pdf, error)) << error.toStdString();
    ExpectThePdfReadsAsThePages(report, pdf);
    const QString text = QString::fromUtf8(PdfToText({}, pdf));
    EXPECT_TRUE(text.contains(QStringLiteral("工程量计算书"))) << text.left(400).toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("工程名称：某住宅楼基础工程"))) << text.left(400).toStdString();

    // The one Chinese family, embedded as CFF subsets with their characters; no other stands
    // in. The book's bold text takes the family's bold face where the machine has one (Debian's
    // fonts-noto-cjk), and a bold made from the regular face where it has the shipped face alone.
    QProcess fonts;
    fonts.start(QStringLiteral("pdffonts"), {pdf});
    ASSERT_TRUE(fonts.waitForFinished(60000));
    const QStringList lines = QString::fromUtf8(fonts.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts).mid(2);
    int chinese = 0;
    for (const QString &line : lines) {
        if (line.contains(u"Liberation"))
            continue;
        ++chinese;
        EXPECT_TRUE(line.contains(QRegularExpression(QStringLiteral("^[A-Z]{6}\\+NotoSansCJKsc-(Regular|Bold)\\s+CID Type 0C\\s+Identity-H\\s+yes yes yes"))))
            << line.toStdString();
    }
    EXPECT_GE(chinese, 1) << lines.join(u'\n').toStdString();
    EXPECT_TRUE(messages.Shown().isEmpty()) << messages.Texts().join(' ').toStdString();
}

} // namespace
