#include "unQsReport.h"

#include "unFontSubstitutes.h"
#include "unNumberText.h"
#include "unProgressService.h"

#include <QDateTime>
#include <QFont>
#include <QFontMetricsF>
#include <QGuiApplication>

#include <cmath>
#include <memory>

namespace {

// Stands for [TotalPages#] until the page count is known.
constexpr char16_t kTotalPagesMark = 0xE000;

enum class TSegKind : quint8 { Literal, Field, Page, TotalPages, Date };

struct TSeg
{
    TSegKind Kind;
    QString Text; // the literal, or the field name
};

// "[name]" fields, the built-ins, "[[" for a literal "["; an unclosed "[" is literal.
std::vector<TSeg> ParseText(const QString &Text)
{
    std::vector<TSeg> segs;
    QString literal;
    const qsizetype n = Text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = Text[i];
        if (c != u'[') {
            literal += c;
            continue;
        }
        if (i + 1 < n && Text[i + 1] == u'[') {
            literal += u'[';
            ++i;
            continue;
        }
        const qsizetype close = Text.indexOf(u']', i + 1);
        if (close < 0) {
            literal += Text.mid(i);
            break;
        }
        if (!literal.isEmpty()) {
            segs.push_back({TSegKind::Literal, literal});
            literal.clear();
        }
        const QString name = Text.mid(i + 1, close - i - 1);
        if (name == u"Page#")
            segs.push_back({TSegKind::Page, QString()});
        else if (name == u"TotalPages#")
            segs.push_back({TSegKind::TotalPages, QString()});
        else if (name == u"Date")
            segs.push_back({TSegKind::Date, QString()});
        else
            segs.push_back({TSegKind::Field, name});
        i = close;
    }
    if (!literal.isEmpty())
        segs.push_back({TSegKind::Literal, literal});
    return segs;
}

QRgb ToRgb(const QColor &C)
{
    return C.isValid() ? C.rgba() : 0;
}

// A template object made ready for printing: its font in the report's table and its text
// cut into fields once.
struct TCompiledObject
{
    const TQsReportObject *Obj;
    int Font = 0;
    std::vector<TSeg> Segs;
    bool Constant = true; // the text has no field and no built-in
    std::unique_ptr<QFontMetricsF> Metrics; // word wrap only
};

struct TCompiledBand
{
    const TQsReportBand *Band = nullptr;
    std::vector<TCompiledObject> Objects;
};

QFont MakeFont(const TQsFontSpec &F)
{
    QFont font(F.Name);
    font.setPointSizeF(F.Size);
    font.setBold(F.Style & fsBoldBit);
    font.setItalic(F.Style & fsItalicBit);
    font.setUnderline(F.Style & fsUnderlineBit);
    return font;
}

// Breaks Text into lines no wider than Width, between characters of Chinese text and at
// blanks of Latin text.
QString WrapToWidth(const QString &Text, const QFontMetricsF &Metrics, double Width)
{
    if (Width <= 0)
        return Text;
    QString out;
    const QStringList paragraphs = Text.split(u'\n');
    for (qsizetype p = 0; p < paragraphs.size(); ++p) {
        if (p)
            out += u'\n';
        const QString &para = paragraphs[p];
        QString line;
        qsizetype lastBlank = -1;
        for (QChar c : para) {
            line += c;
            if (c == u' ')
                lastBlank = line.size() - 1;
            if (line.size() > 1 && Metrics.horizontalAdvance(line) > Width) {
                if (lastBlank > 0 && c.unicode() < 0x2E80) {
                    out += line.left(lastBlank);
                    out += u'\n';
                    line = line.mid(lastBlank + 1);
                } else {
                    out += line.left(line.size() - 1);
                    out += u'\n';
                    line = QString(c);
                }
                lastBlank = -1;
            }
        }
        out += line;
    }
    return out;
}

class TPreparer
{
public:
    TPreparer(TQsReport &Report, const QDate &Date) : FReport(Report), FTpl(Report.Template()), FOut(Report.Prepared())
    {
        FDateText = (Date.isValid() ? Date : QDate::currentDate()).toString(QStringLiteral("yyyy-MM-dd"));
    }

    bool Run(QString &Error);

private:
    void Compile();
    const TCompiledBand *Band(TQsBandKind Kind) const
    {
        const TCompiledBand &b = FBands[int(Kind)];
        return b.Band ? &b : nullptr;
    }
    void StartPage();
    void EndPage();
    // Places a band at the current position, starting a new page when it does not fit.
    void PrintBand(const TCompiledBand *B);
    void PlaceBand(const TCompiledBand &B, double Y);
    QString Expand(const TCompiledObject &C, bool &HasTotal);
    bool RunMaster(QString &Error);
    void RunDetail(TQsUserDataset *Detail);

    TQsReport &FReport;
    const TQsReportTemplate &FTpl;
    TQsPreparedReport &FOut;
    TCompiledBand FBands[QsBandKindCount];
    QString FDateText;
    QRectF FContent;
    TQsPreparedPage *FPage = nullptr;
    int FPageNo = 0;
    double FY = 0;
    double FLimit = 0;
    double FFirstFree = 0;   // FY after the headers of the page
    bool FPageHasData = false;
    bool FInMaster = false;
    bool FInDetail = false;
    std::vector<std::pair<int, int>> FDeferred; // (page, item) holding the total-pages mark
};

void TPreparer::Compile()
{
    for (const TQsReportBand &band : FTpl.Bands) {
        TCompiledBand &cb = FBands[int(band.Kind)];
        cb.Band = &band;
        for (const TQsReportObject &o : band.Objects) {
            TCompiledObject c;
            c.Obj = &o;
            if (o.Kind == TQsObjectKind::Text) {
                const TQsFontSpec f = ObjectFontSpec(o);
                c.Font = FOut.FontIndex(f);
                c.Segs = ParseText(o.Text);
                for (const TSeg &s : c.Segs)
                    if (s.Kind != TSegKind::Literal)
                        c.Constant = false;
                if (o.WordWrap && qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
                    c.Metrics = std::make_unique<QFontMetricsF>(MakeFont(f));
            }
            cb.Objects.push_back(std::move(c));
        }
    }
}

QString TPreparer::Expand(const TCompiledObject &C, bool &HasTotal)
{
    HasTotal = false;
    if (C.Constant)
        return C.Segs.empty() ? QString() : C.Segs.front().Text;
    QString text;
    for (const TSeg &s : C.Segs) {
        switch (s.Kind) {
        case TSegKind::Literal: text += s.Text; break;
        case TSegKind::Page: text += QString::number(FPageNo); break;
        case TSegKind::TotalPages:
            text += QChar(kTotalPagesMark);
            HasTotal = true;
            break;
        case TSegKind::Date: text += FDateText; break;
        case TSegKind::Field: {
            QVariant value;
            if (FReport.OnGetValue)
                FReport.OnGetValue(s.Text, value);
            text += FormatReportValue(value, C.Obj->Format, C.Obj->HideZero);
            break;
        }
        }
    }
    return text;
}

void TPreparer::PlaceBand(const TCompiledBand &B, double Y)
{
    const double x0 = FContent.left();
    for (const TCompiledObject &c : B.Objects) {
        const TQsReportObject &o = *c.Obj;
        TQsDisplayItem it = ObjectDisplayItem(o);
        it.Rect.translate(x0, Y);
        if (o.Kind == TQsObjectKind::Text) {
            bool hasTotal = false;
            it.Text = Expand(c, hasTotal);
            if (c.Metrics)
                it.Text = WrapToWidth(it.Text, *c.Metrics, o.Rect.width() - 4);
            it.Font = c.Font;
            if (hasTotal)
                FDeferred.emplace_back(FPageNo - 1, int(FPage->Items.size()));
        }
        FPage->Items.push_back(std::move(it));
    }
}

void TPreparer::StartPage()
{
    const TQsPageSetup &ps = FTpl.Page;
    FPage = &FOut.AddPage(ps.PageWidthPx(), ps.PageHeightPx(), ps.Paper, ps.Orientation == TQsOrientation::Landscape);
    FPage->Items.reserve(256);
    ++FPageNo;
    if (FPageNo % 20 == 1)
        ShowMsgText(QStringLiteral("正在准备报表第 %1 页，请稍候....").arg(FPageNo), FPageNo % 100);
    FY = FContent.top();
    const TCompiledBand *footer = Band(TQsBandKind::PageFooter);
    FLimit = FContent.bottom() - (footer ? footer->Band->Height : 0);
    if (FPageNo == 1) {
        if (const TCompiledBand *title = Band(TQsBandKind::ReportTitle)) {
            PlaceBand(*title, FY);
            FY += title->Band->Height;
        }
    }
    if (const TCompiledBand *header = Band(TQsBandKind::PageHeader)) {
        PlaceBand(*header, FY);
        FY += header->Band->Height;
    }
    if (FPageNo > 1) {
        const TCompiledBand *mh = Band(TQsBandKind::MasterHeader);
        if (FInMaster && mh && mh->Band->ReprintOnNewPage) {
            PlaceBand(*mh, FY);
            FY += mh->Band->Height;
        }
        const TCompiledBand *dh = Band(TQsBandKind::DetailHeader);
        if (FInDetail && dh && dh->Band->ReprintOnNewPage) {
            PlaceBand(*dh, FY);
            FY += dh->Band->Height;
        }
    }
    FFirstFree = FY;
    FPageHasData = false;
}

void TPreparer::EndPage()
{
    if (const TCompiledBand *footer = Band(TQsBandKind::PageFooter))
        PlaceBand(*footer, FContent.bottom() - footer->Band->Height);
}

void TPreparer::PrintBand(const TCompiledBand *B)
{
    if (!B)
        return;
    const double h = B->Band->Height;
    // A band taller than a whole page is placed at the top of a page and cut there.
    if (FY + h > FLimit + 1e-6 && FY > FFirstFree + 1e-6) {
        EndPage();
        StartPage();
    }
    PlaceBand(*B, FY);
    FY += h;
}

void TPreparer::RunDetail(TQsUserDataset *Detail)
{
    FInDetail = true;
    PrintBand(Band(TQsBandKind::DetailHeader));
    const TCompiledBand *data = Band(TQsBandKind::DetailData);
    bool first = true;
    while (!Detail->Eof()) {
        if (!first && data->Band->StartNewPage && FPageHasData) {
            EndPage();
            StartPage();
        }
        PrintBand(data);
        FPageHasData = true;
        first = false;
        Detail->Next();
    }
    FInDetail = false;
    PrintBand(Band(TQsBandKind::DetailFooter));
}

bool TPreparer::RunMaster(QString &Error)
{
    const TCompiledBand *master = Band(TQsBandKind::MasterData);
    const TCompiledBand *detail = Band(TQsBandKind::DetailData);
    TQsUserDataset *masterDs = master ? FReport.FindDataset(master->Band->DataSet) : nullptr;
    TQsUserDataset *detailDs = detail ? FReport.FindDataset(detail->Band->DataSet) : nullptr;
    if (master && !masterDs) {
        Error = QStringLiteral("报表的数据集“%1”不存在。").arg(master->Band->DataSet);
        return false;
    }
    if (detail && !detailDs) {
        Error = QStringLiteral("报表的数据集“%1”不存在。").arg(detail->Band->DataSet);
        return false;
    }
    if (!master) {
        // A detail band alone lists its dataset once.
        if (detailDs) {
            detailDs->First();
            RunDetail(detailDs);
        }
        return true;
    }
    masterDs->First();
    bool any = false;
    while (!masterDs->Eof()) {
        bool detailEmpty = false;
        if (detailDs) {
            detailDs->First();
            detailEmpty = detailDs->Eof();
        }
        if (!detailEmpty || !detailDs || master->Band->PrintIfDetailEmpty) {
            if (!any) {
                PrintBand(Band(TQsBandKind::MasterHeader));
                FInMaster = true;
                any = true;
            }
            if (master->Band->StartNewPage && FPageHasData) {
                EndPage();
                StartPage();
            }
            PrintBand(master);
            FPageHasData = true;
            if (detailDs)
                RunDetail(detailDs);
        }
        masterDs->Next();
    }
    FInMaster = false;
    if (any)
        PrintBand(Band(TQsBandKind::MasterFooter));
    return true;
}

bool TPreparer::Run(QString &Error)
{
    FOut.Clear();
    Compile();
    FContent = FTpl.Page.ContentRectPx();
    StartPage();
    if (!RunMaster(Error)) {
        FOut.Clear();
        return false;
    }
    PrintBand(Band(TQsBandKind::ReportSummary));
    EndPage();
    // The second pass: the page count is known now.
    const QString total = QString::number(FPageNo);
    for (const auto &[page, item] : FDeferred)
        FOut.Page(page).Items[size_t(item)].Text.replace(QChar(kTotalPagesMark), total);
    return true;
}

} // namespace

TQsDisplayItem ObjectDisplayItem(const TQsReportObject &O)
{
    TQsDisplayItem it;
    it.Rect = O.Rect;
    it.Color = ToRgb(O.Color);
    it.PenWidth = float(O.FrameWidth);
    switch (O.Kind) {
    case TQsObjectKind::Text:
        it.Kind = TQsItemKind::Text;
        it.Text = O.Text;
        it.HAlign = quint8(O.HAlign);
        it.VAlign = quint8(O.VAlign);
        it.Wrap = O.WordWrap;
        it.Background = ToRgb(O.Background);
        it.Frame = O.Frame;
        break;
    case TQsObjectKind::Line: it.Kind = TQsItemKind::Line; break;
    case TQsObjectKind::Rect:
        it.Kind = TQsItemKind::Rect;
        it.Background = ToRgb(O.Background);
        break;
    case TQsObjectKind::Picture:
        it.Kind = TQsItemKind::Image;
        it.Text = O.ImageType;
        it.Data = O.ImageData;
        break;
    }
    return it;
}

TQsFontSpec ObjectFontSpec(const TQsReportObject &O)
{
    return {O.FontName, O.FontSize,
            quint8((O.Bold ? fsBoldBit : 0) | (O.Italic ? fsItalicBit : 0) | (O.Underline ? fsUnderlineBit : 0))};
}

void InstallReportFontSubstitutes()
{
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    for (const TFontSubstitute &s : FontSubstitutes())
        QFont::insertSubstitutions(s.Name, s.Families);
}

QString FormatReportValue(const QVariant &Value, const QString &Format, bool HideZero)
{
    if (!Value.isValid() || Value.isNull())
        return QString();
    const int type = Value.typeId();
    const bool numeric = type == QMetaType::Double || type == QMetaType::Float || type == QMetaType::Int
                         || type == QMetaType::UInt || type == QMetaType::LongLong || type == QMetaType::ULongLong;
    double number = 0;
    bool isNumber = numeric;
    if (numeric)
        number = Value.toDouble();
    else if (type == QMetaType::QString && (HideZero || Format.startsWith(u"num:")))
        isNumber = TryStrToFloat(Value.toString().trimmed(), number);
    if (HideZero && isNumber && number == 0)
        return QString();
    if (Format.startsWith(u"num:") && isNumber) {
        const int digits = Format.mid(4).toInt();
        return QString::number(number, 'f', digits);
    }
    if (Format.startsWith(u"date:")) {
        const QString pattern = Format.mid(5);
        if (type == QMetaType::QDate)
            return Value.toDate().toString(pattern);
        if (type == QMetaType::QDateTime)
            return Value.toDateTime().toString(pattern);
        if (type == QMetaType::QString) {
            const QDate d = QDate::fromString(Value.toString().left(10), Qt::ISODate);
            if (d.isValid())
                return d.toString(pattern);
        }
    }
    switch (type) {
    case QMetaType::Double:
    case QMetaType::Float: return FloatToStr(number);
    case QMetaType::Bool: return Value.toBool() ? QStringLiteral("是") : QStringLiteral("否");
    case QMetaType::QDate: return Value.toDate().toString(QStringLiteral("yyyy-MM-dd"));
    case QMetaType::QDateTime: return Value.toDateTime().toString(QStringLiteral("yyyy-MM-dd"));
    default: return Value.toString();
    }
}

TQsReport::TQsReport()
{
    InstallReportFontSubstitutes();
}

bool TQsReport::LoadFromFile(const QString &FileName, QString &Error)
{
    TQsReportTemplate tpl;
    if (!tpl.LoadFromFile(FileName, Error))
        return false;
    FTemplate = std::move(tpl);
    FFileName = FileName;
    return true;
}

void TQsReport::SetTemplate(const TQsReportTemplate &Template, const QString &FileName)
{
    FTemplate = Template;
    FFileName = FileName;
}

void TQsReport::AddCategory(const QString &Category)
{
    for (const TQsVariableCategory &c : FVariables)
        if (c.Name == Category)
            return;
    FVariables.append({Category, {}});
}

void TQsReport::AddVariable(const QString &Category, const QString &FullName)
{
    AddCategory(Category);
    for (TQsVariableCategory &c : FVariables)
        if (c.Name == Category) {
            c.Variables.append(FullName);
            return;
        }
}

void TQsReport::AddDataset(TQsUserDataset *Dataset)
{
    if (Dataset && std::find(FDatasets.begin(), FDatasets.end(), Dataset) == FDatasets.end())
        FDatasets.push_back(Dataset);
}

TQsUserDataset *TQsReport::FindDataset(const QString &UserName) const
{
    for (TQsUserDataset *d : FDatasets)
        if (d->UserName().compare(UserName, Qt::CaseInsensitive) == 0)
            return d;
    return nullptr;
}

bool TQsReport::PrepareReport(QString *Error)
{
    TProgressScope progress(QStringLiteral("正在准备报表，请稍候...."));
    TPreparer preparer(*this, FDate);
    QString err;
    const bool ok = preparer.Run(err);
    if (Error)
        *Error = err;
    return ok;
}
