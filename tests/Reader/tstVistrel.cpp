#include "fmAbout.h"
#include "fmVistrel.h"
#include "qsTestSupport.h"
#include "tstQsVpxFixture.h"
#include "unDesktopFiles.h"
#include "unMessageService.h"
#include "unQsMessageBox.h"
#include "unQsVpxLoader.h"
#include "unQsReport.h"
#include "unQsReportPreview.h"
#include "unQsReportRenderer.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QPointer>
#include <QPrinter>
#include <QProcess>
#include <QProgressDialog>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QStyle>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QTreeView>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <vector>

#include <langinfo.h>

namespace {

// Qt reads the system's locale once, early: the reader's start-up makes it Chinese before
// the application is made, and so does this program, before its main runs.
const bool kChineseLocale = (UseChineseLocale(), true);

// A report the engine prepares and writes as the main program's export does: Rows lines
// of text, 40 to a page, with the page number in the footer.
QString WriteReport(const QString &Path, int Rows)
{
    TQsReport report;
    TQsUserDataset rows("D");
    rows.OnCheckEOF = [Rows](TQsUserDataset &D, bool &Eof) { Eof = D.RecNo() >= Rows; };
    report.AddDataset(&rows);
    report.OnGetValue = [&](const QString &, QVariant &V) { V = QStringLiteral("第%1行 人工挖基坑").arg(rows.RecNo() + 1); };
    auto band = [](TQsBandKind Kind, const QString &Text, double Height, const QString &Data = QString()) {
        TQsReportBand b;
        b.Kind = Kind;
        b.Name = BandKindName(Kind);
        b.Height = Height;
        b.DataSet = Data;
        TQsReportObject o;
        o.Kind = TQsObjectKind::Text;
        o.Rect = QRectF(0, 0, 400, Height);
        o.Text = Text;
        o.FontName = QStringLiteral("宋体");
        o.FontSize = 10;
        o.Frame = 15;
        b.Objects.push_back(o);
        return b;
    };
    report.Template().Bands = {band(TQsBandKind::DetailData, "[x]", 24, "D"),
                               band(TQsBandKind::PageFooter, "第 [Page#] 页 共 [TotalPages#] 页", 24)};
    report.PrepareReport();
    QString error;
    if (!report.Prepared().SaveToFile(Path, error))
        return error;
    return QString();
}

// A long report file straight from prepared pages: Pages pages of Lines lines each, the
// page's number in every line.
QString WriteLongReport(const QString &Path, int Pages, int Lines)
{
    TQsPreparedReport report;
    const int font = report.FontIndex({QStringLiteral("宋体"), 10, 0});
    for (int p = 0; p < Pages; ++p) {
        TQsPreparedPage &page = report.AddPage(794, 1123, QStringLiteral("A4"), 0);
        for (int l = 0; l < Lines; ++l) {
            TQsDisplayItem it;
            it.Font = font;
            it.Rect = QRectF(40, 40 + 24 * l, 600, 24);
            it.Text = QStringLiteral("第%1页 第%2行 人工挖基坑").arg(p + 1).arg(l + 1);
            page.Items.push_back(it);
        }
    }
    QString error;
    report.SaveToFile(Path, error);
    return error;
}

// Typing, Chinese included: a key press with its text for each character.
void TypeText(QWidget *Widget, const QString &Text)
{
    for (const QChar c : Text) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(Widget, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(Widget, &release);
    }
}

class Reader : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(kChineseLocale);
        FPreviousHome = qgetenv("XDG_DATA_HOME");
        qputenv("XDG_DATA_HOME", QFile::encodeName(FDir.filePath("data-home")));
        FFile = FDir.filePath("计算书 报表.vpx");
        ASSERT_EQ(WriteReport(FFile, 400), QString());
    }
    void TearDown() override { qputenv("XDG_DATA_HOME", FPreviousHome); }

    // The window as the desktop starts it: the file on the command line, maximized.
    std::unique_ptr<TfrmVistrel> Start(const QStringList &Arguments)
    {
        auto window = std::make_unique<TfrmVistrel>(QStringList{"/opt/qs/Vistrel"} + Arguments);
        window->resize(1000, 700);
        window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        QTest::qWait(20);
        return window;
    }
    static void WaitLoaded(TfrmVistrel &W)
    {
        for (int i = 0; i < 500 && W.Loading(); ++i)
            QTest::qWait(10);
    }
    // The file type is registered beside the window: its files come a moment after the start.
    static bool WaitForFile(const QString &Path)
    {
        for (int i = 0; i < 500 && !QFile::exists(Path); ++i)
            QTest::qWait(10);
        return QFile::exists(Path);
    }
    // Runs Body from the window's event loop once the command about to start is under way,
    // while the file is still being read: what the window does meanwhile.
    static void WhileReading(TfrmVistrel &W, const std::function<void()> &Body)
    {
        QTimer::singleShot(0, &W, [&W, Body] {
            if (W.Loading())
                Body();
        });
    }
    static QProgressDialog *Progress(TfrmVistrel &W)
    {
        auto *progress = W.findChild<QProgressDialog *>("ReadProgress");
        return progress && progress->isVisible() ? progress : nullptr;
    }
    // Runs Body on the modal dialog that Open starts, once it shows.
    static void OnModal(const std::function<void(QWidget *)> &Body)
    {
        QTimer::singleShot(50, [Body] {
            QWidget *modal = QApplication::activeModalWidget();
            Body(modal);
        });
    }

    QTemporaryDir FDir;
    QString FFile;
    QByteArray FPreviousHome;
    TScriptedMessageService FMessages;
};

TEST_F(Reader, OpensTheCommandLineFileAndPagesThroughIt)
{
    const auto window = Start({FFile});
    TfrmVistrel &w = *window;
    EXPECT_EQ(w.windowTitle(), QStringLiteral("启衡算量报表阅读器 V1.0 - 计算书 报表.vpx"));
    ASSERT_GT(w.Report().PageCount(), 0);
    // The first page shows while the rest is read.
    EXPECT_EQ(w.PageBox()->text(), "1");
    WaitLoaded(w);
    const int pages = w.Report().PageCount();
    EXPECT_GT(pages, 5);
    EXPECT_EQ(w.StatusPanel()->text(), QStringLiteral("第 1 页/共 %1页").arg(pages));
    EXPECT_TRUE(FMessages.Shown().isEmpty()) << FMessages.Texts().join('|').toStdString();
    EXPECT_FALSE(w.Action("actFirstPage")->isEnabled());
    EXPECT_TRUE(w.Action("actNext")->isEnabled());

    // The start-up registered the file type in the user's data folder.
    EXPECT_TRUE(WaitForFile(FDir.filePath("data-home/applications/vistrel.desktop")));
    EXPECT_TRUE(QFile::exists(FDir.filePath("data-home/mime/packages/x-davavizader.xml")));

    w.Preview()->setFocus();
    QTest::keyClick(w.Preview(), Qt::Key_PageDown);
    EXPECT_EQ(w.Preview()->PageNo(), 2);
    EXPECT_EQ(w.PageBox()->text(), "2");
    EXPECT_EQ(w.StatusPanel()->text(), QStringLiteral("第 2 页/共 %1页").arg(pages));
    QTest::keyClick(w.Preview(), Qt::Key_End);
    EXPECT_EQ(w.Preview()->PageNo(), pages);
    EXPECT_FALSE(w.Action("actLastPage")->isEnabled());
    QTest::keyClick(w.Preview(), Qt::Key_PageUp);
    EXPECT_EQ(w.Preview()->PageNo(), pages - 1);
    QTest::keyClick(w.Preview(), Qt::Key_Home);
    EXPECT_EQ(w.Preview()->PageNo(), 1);

    // The page box: a page, one beyond the end, and no number.
    w.PageBox()->setFocus();
    w.PageBox()->selectAll();
    QTest::keyClicks(w.PageBox(), "4");
    QTest::keyClick(w.PageBox(), Qt::Key_Return);
    EXPECT_EQ(w.Preview()->PageNo(), 4);
    w.PageBox()->selectAll();
    QTest::keyClicks(w.PageBox(), "99999");
    QTest::keyClick(w.PageBox(), Qt::Key_Return);
    EXPECT_EQ(w.Preview()->PageNo(), pages);
    w.PageBox()->selectAll();
    TypeText(w.PageBox(), QStringLiteral("页"));
    QTest::keyClick(w.PageBox(), Qt::Key_Return);
    EXPECT_EQ(w.Preview()->PageNo(), pages);
    EXPECT_EQ(w.PageBox()->text(), QString::number(pages));
    EXPECT_EQ(FMessages.Texts(), QStringList({QStringLiteral("页码不能大于%1!").arg(pages),
                                              QStringLiteral("页码必需是1到%1之间的整数!").arg(pages)}));
}

TEST_F(Reader, EveryCommandShowsAnIconOfItsOwn)
{
    const auto window = Start({});
    QStringList names;
    QList<QImage> images;
    for (const char *name : {"actPrint", "actOpen", "actFind", "actFindNext", "actZoomIn", "actZoomOut", "actThumbnail",
                             "actPageSetup", "actFirstPage", "actPrior", "actNext", "actLastPage", "actAbout", "actExit"}) {
        const QImage image = window->Action(QString::fromLatin1(name))->icon().pixmap(24, 24).toImage();
        ASSERT_FALSE(image.isNull()) << name;
        const qsizetype same = images.indexOf(image);
        EXPECT_LT(same, 0) << name << " looks like " << (same >= 0 ? names[same].toStdString() : std::string());
        names << QString::fromLatin1(name);
        images << image;
    }
    // Print shows no monitor, find no information sign.
    QStyle *style = window->style();
    const QImage print = window->Action("actPrint")->icon().pixmap(24, 24).toImage();
    EXPECT_NE(print, style->standardIcon(QStyle::SP_ComputerIcon).pixmap(24, 24).toImage());
    const QImage find = window->Action("actFind")->icon().pixmap(24, 24).toImage();
    EXPECT_NE(find, style->standardIcon(QStyle::SP_FileDialogInfoView).pixmap(24, 24).toImage());
}

TEST_F(Reader, ZoomsByStepsAndByTheZoomBox)
{
    const auto window = Start({FFile});
    TfrmVistrel &w = *window;
    WaitLoaded(w);
    QLineEdit *zoomText = w.ZoomBox()->lineEdit();
    auto enter = [&](const char *Text) {
        zoomText->setFocus();
        QTest::qWait(1);
        zoomText->clear();
        TypeText(zoomText, QString::fromUtf8(Text));
        QTest::keyClick(zoomText, Qt::Key_Return);
        QTest::qWait(1);
    };
    enter("300");
    EXPECT_DOUBLE_EQ(w.Preview()->Zoom(), 3);
    EXPECT_EQ(w.ZoomBox()->currentText(), "300%");
    enter("150%");
    EXPECT_DOUBLE_EQ(w.Preview()->Zoom(), 1.5);
    QTest::keyClick(w.Preview(), Qt::Key_Plus, Qt::KeypadModifier);
    EXPECT_DOUBLE_EQ(w.Preview()->Zoom(), 1.75);
    EXPECT_EQ(w.ZoomBox()->currentText(), "175%");
    QTest::keyClick(w.Preview(), Qt::Key_Minus, Qt::KeypadModifier);
    EXPECT_DOUBLE_EQ(w.Preview()->Zoom(), 1.5);
    // As the platform delivers the numeric pad's keys: to the window, with the keypad
    // modifier, through the shortcut map first (which has no zoom shortcut to match).
    for (QWidget *focus : {static_cast<QWidget *>(w.Preview()), static_cast<QWidget *>(w.Thumbnails())}) {
        focus->show();
        focus->setFocus();
        QTest::keyClick(w.windowHandle(), Qt::Key_Plus, Qt::KeypadModifier);
        EXPECT_DOUBLE_EQ(w.Preview()->Zoom(), 1.75) << focus->objectName().toStdString();
        QTest::keyClick(w.windowHandle(), Qt::Key_Plus); // the main keyboard's + is no zoom key
        EXPECT_DOUBLE_EQ(w.Preview()->Zoom(), 1.75);
        QTest::keyClick(w.windowHandle(), Qt::Key_Minus, Qt::KeypadModifier);
        EXPECT_DOUBLE_EQ(w.Preview()->Zoom(), 1.5);
    }
    w.Thumbnails()->hide();
    // The zoom comes from the keys themselves: X11's keypad keys never match a shortcut
    // that carries the keypad modifier, so none stands on the actions to hide that.
    EXPECT_TRUE(w.Action("actZoomIn")->shortcuts().isEmpty());
    EXPECT_TRUE(w.Action("actZoomOut")->shortcuts().isEmpty());
    EXPECT_TRUE(FMessages.Shown().isEmpty());

    enter("20");
    EXPECT_DOUBLE_EQ(w.Preview()->Zoom(), 0.25);
    QTest::keyClick(w.Preview(), Qt::Key_Minus, Qt::KeypadModifier);
    EXPECT_DOUBLE_EQ(w.Preview()->Zoom(), 0.25);
    enter("1000");
    QTest::keyClick(w.Preview(), Qt::Key_Plus, Qt::KeypadModifier);
    EXPECT_DOUBLE_EQ(w.Preview()->Zoom(), 10);
    enter("大");
    EXPECT_DOUBLE_EQ(w.Preview()->Zoom(), 10);
    EXPECT_EQ(FMessages.Texts(), QStringList({"缩放比例不能小于25%!", "缩放比例不能小于25%!", "缩放比例不能大于1000%!",
                                              "请输入25到1000的数字!"}));

    // The items of the zoom box: page width, whole page, a percentage.
    const int width = w.ZoomBox()->findText("占满屏幕");
    w.ZoomBox()->setCurrentIndex(width);
    emit w.ZoomBox()->activated(width);
    EXPECT_EQ(w.Preview()->ZoomMode(), TQsZoomMode::PageWidth);
    const int whole = w.ZoomBox()->findText("展示整页");
    emit w.ZoomBox()->activated(whole);
    EXPECT_EQ(w.Preview()->ZoomMode(), TQsZoomMode::WholePage);
    EXPECT_LE(w.Preview()->Zoom() * w.Report().Page(0).Height, w.Preview()->viewport()->height());
    emit w.ZoomBox()->activated(w.ZoomBox()->findText("50%"));
    EXPECT_DOUBLE_EQ(w.Preview()->Zoom(), 0.5);
    EXPECT_TRUE(w.Preview()->hasFocus());
}

// The zoom box shows the zoom the pages are drawn at, however it came: a fitted zoom that
// the thumbnails or a narrower window change, the wheel with Ctrl over the pages. A fit
// chosen from the box keeps its name there; a text being typed into the box stays.
TEST_F(Reader, TheZoomBoxShowsTheZoomTheWheelOrTheWindowsSizeMade)
{
    const auto window = Start({FFile});
    TfrmVistrel &w = *window;
    WaitLoaded(w);
    QComboBox *box = w.ZoomBox();
    const auto shown = [&] { return QStringLiteral("%1%").arg(qRound(w.Preview()->Zoom() * 100)); };
    ASSERT_EQ(w.Preview()->ZoomMode(), TQsZoomMode::PageWidth);
    ASSERT_EQ(box->currentText(), shown());
    const QString opened = box->currentText();

    // The thumbnails take room from the pages, which the width fits again.
    QTest::mouseClick(w.findChild<QToolBar *>("ToolBarTop")->widgetForAction(w.Action("actThumbnail")), Qt::LeftButton);
    QApplication::processEvents();
    ASSERT_TRUE(w.Thumbnails()->isVisible());
    EXPECT_NE(box->currentText(), opened);
    EXPECT_EQ(box->currentText(), shown());
    w.resize(760, 600);
    QApplication::processEvents();
    EXPECT_EQ(box->currentText(), shown());

    // Ctrl and the wheel over the pages.
    const double before = w.Preview()->Zoom();
    QWidget *pages = w.Preview()->viewport();
    const QPoint centre = pages->rect().center();
    QWheelEvent wheel(centre, pages->mapToGlobal(centre), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::ControlModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(pages, &wheel);
    EXPECT_GT(w.Preview()->Zoom(), before);
    EXPECT_EQ(box->currentText(), shown());

    // A fit chosen from the box keeps its name when the window changes its fit.
    const int whole = box->findText("展示整页");
    box->setCurrentIndex(whole);
    emit box->activated(whole);
    ASSERT_EQ(w.Preview()->ZoomMode(), TQsZoomMode::WholePage);
    w.resize(900, 650);
    QApplication::processEvents();
    EXPECT_EQ(box->currentText(), "展示整页");

    // What is being typed into the box stays while the zoom changes under it.
    box->lineEdit()->setFocus();
    QTest::qWait(1);
    box->lineEdit()->clear();
    TypeText(box->lineEdit(), QStringLiteral("12"));
    w.resize(800, 650);
    QApplication::processEvents();
    EXPECT_EQ(box->currentText(), "12");
    EXPECT_TRUE(FMessages.Shown().isEmpty()) << FMessages.Texts().join('|').toStdString();
}

TEST_F(Reader, FindsATextAndTheNextOne)
{
    const auto window = Start({FFile});
    TfrmVistrel &w = *window;
    OnModal([](QWidget *Dialog) {
        ASSERT_TRUE(Dialog);
        EXPECT_EQ(Dialog->windowTitle(), QStringLiteral("查找"));
        auto *text = Dialog->findChild<QLineEdit *>("FindText");
        ASSERT_TRUE(text);
        // The label's "(&N)" is Alt+N to the box, not a literal "&".
        const QList<QLabel *> labels = Dialog->findChildren<QLabel *>();
        ASSERT_EQ(labels.size(), 1);
        EXPECT_EQ(labels.first()->buddy(), text);
        EXPECT_EQ(QKeySequence::mnemonic(labels.first()->text()), QKeySequence(Qt::ALT | Qt::Key_N));
        TypeText(text, QStringLiteral("第45行"));
        QTest::keyClick(text, Qt::Key_Return);
    });
    QTest::keyClick(&w, Qt::Key_F, Qt::ControlModifier);
    ASSERT_TRUE(w.Preview()->CurrentHit().IsValid());
    const int page = w.Preview()->CurrentHit().Page;
    EXPECT_TRUE(w.Report().PageText(page).contains(QStringLiteral("第45行")));
    EXPECT_EQ(w.Preview()->PageNo(), page + 1);

    // F3 finds the next: every line holds the name.
    w.FindText(QStringLiteral("人工挖基坑"), false);
    const TQsFindHit first = w.Preview()->CurrentHit();
    QTest::keyClick(w.Preview(), Qt::Key_F3);
    const TQsFindHit next = w.Preview()->CurrentHit();
    EXPECT_TRUE(next.Page > first.Page || (next.Page == first.Page && next.Item > first.Item));
    EXPECT_FALSE(w.FindText(QStringLiteral("不在报表里"), false));
    EXPECT_EQ(FMessages.Texts(), QStringList({QStringLiteral("没有找到“不在报表里”。")}));
}

// A damaged, truncated or lying file: its message and an empty window.
TEST_F(Reader, ADamagedFileGivesItsMessageAndAnEmptyWindow)
{
    QFile good(FFile);
    ASSERT_TRUE(good.open(QIODevice::ReadOnly));
    const QByteArray bytes = good.readAll();
    good.close();
    const struct
    {
        const char *Name;
        QByteArray Data;
    } files[] = {
        {"截断.vpx", bytes.left(bytes.size() * 2 / 3)},
        {"谎报长度.vpx", QByteArray(bytes).replace(10, 1, "\x7f")},
        {"乱码.vpx", QByteArray("QSVPX\x1a\x01") + QByteArray(4000, 'z')},
    };
    const auto window = Start({FFile});
    TfrmVistrel &w = *window;
    for (const auto &row : files) {
        SCOPED_TRACE(row.Name);
        const QString path = FDir.filePath(QString::fromUtf8(row.Name));
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(row.Data);
        f.close();
        WaitLoaded(w);
        FMessages.Clear();
        EXPECT_FALSE(w.OpenReportFile(path) && (w.FinishLoading(), w.Report().PageCount() > 0));
        ASSERT_EQ(FMessages.Shown().size(), 1);
        EXPECT_EQ(FMessages.Shown()[0].Kind, TMsgKind::Error);
        EXPECT_TRUE(FMessages.Texts()[0].startsWith(VpxDamagedMessage(path))) << FMessages.Texts()[0].toStdString();
        EXPECT_EQ(w.Report().PageCount(), 0);
        EXPECT_EQ(w.Preview()->PageCount(), 0);
        EXPECT_EQ(w.StatusPanel()->text(), QString());
        EXPECT_EQ(w.PageBox()->text(), QString());
        EXPECT_FALSE(w.Action("actFind")->isEnabled());
        EXPECT_FALSE(w.Action("actNext")->isEnabled());
        EXPECT_FALSE(w.ZoomBox()->isEnabled());
        EXPECT_EQ(w.windowTitle(), QStringLiteral("启衡算量报表阅读器 V1.0"));
        // The good file opens again in the same window.
        ASSERT_TRUE(w.OpenReportFile(FFile));
    }
    // Print with nothing shown says so.
    w.OpenReportFile(FDir.filePath("截断.vpx"));
    w.FinishLoading();
    FMessages.Clear();
    w.Action("actPrint")->setEnabled(true);
    w.Action("actPrint")->trigger();
    EXPECT_EQ(FMessages.Texts(), QStringList({"没有可打印的数据，请打开文件后再执行打印操作!"}));
}

TEST_F(Reader, RefusesOtherExtensionsAndMissingFiles)
{
    const auto window = Start({});
    TfrmVistrel &w = *window;
    EXPECT_EQ(w.Preview()->PageCount(), 0);
    EXPECT_FALSE(w.Action("actZoomIn")->isEnabled());
    EXPECT_EQ(w.StatusPanel()->text(), QString());
    const QString upper = FDir.filePath("大写.VPX");
    QFile::copy(FFile, upper);
    EXPECT_FALSE(w.OpenReportFile(upper));
    EXPECT_FALSE(w.OpenReportFile(FDir.filePath("不存在.vpx")));
    const QString bare = FDir.filePath("无后缀");
    QFile::copy(FFile, bare);
    EXPECT_TRUE(w.OpenReportFile(bare));
    EXPECT_EQ(FMessages.Texts(), QStringList({"本软件只能打开后缀名为.vpx的文件！", "该文件不存在!"}));
    EXPECT_EQ(FMessages.Shown()[0].Kind, TMsgKind::Warning);
    // Another file in its place keeps the window, a wrong one keeps the report shown.
    const int pages = w.Report().PageCount();
    EXPECT_FALSE(w.OpenReportFile(upper));
    EXPECT_EQ(w.Report().PageCount(), pages);
}

// The open dialog is in Chinese, Qt's parts included: its labels, the filter, a folder's
// type and the dates.
TEST_F(Reader, TheOpenDialogSpeaksChinese)
{
    QTranslator *installed = nullptr;
    static bool once = false;
    if (!once) {
        InstallStandardDialogTexts();
        once = true;
    }
    Q_UNUSED(installed);
    QDir(FDir.path()).mkdir("子文件夹");
    const auto window = Start({});
    QStringList seen;
    QString folderType, date;
    OnModal([&](QWidget *Modal) {
        auto *dialog = qobject_cast<QFileDialog *>(Modal);
        ASSERT_TRUE(dialog);
        dialog->setDirectory(FDir.path());
        QTest::qWait(300);
        for (QLabel *label : dialog->findChildren<QLabel *>())
            seen << label->text();
        auto *tree = dialog->findChild<QTreeView *>("treeView");
        auto *list = dialog->findChild<QListView *>("listView");
        QAbstractItemModel *model = tree ? tree->model() : list->model();
        const QModelIndex root = tree ? tree->rootIndex() : list->rootIndex();
        for (int r = 0; r < model->rowCount(root); ++r)
            if (model->index(r, 0, root).data().toString() == "子文件夹") {
                folderType = model->index(r, 2, root).data().toString();
                date = model->index(r, 3, root).data().toString();
            }
        seen << dialog->nameFilters();
        dialog->reject();
    });
    window->Action("actOpen")->trigger();
    EXPECT_TRUE(seen.contains("查找范围：")) << seen.join('|').toStdString();
    EXPECT_TRUE(seen.contains("文件类型：")) << seen.join('|').toStdString();
    EXPECT_TRUE(seen.contains("启衡算量成果文件(*.vpx)")) << seen.join('|').toStdString();
    EXPECT_EQ(folderType, "文件夹");
    EXPECT_TRUE(date.startsWith(QString::number(QDate::currentDate().year()) + "/")) << date.toStdString();
    // The C library keeps a UTF-8 character set (whether the Chinese locale is installed or
    // not), so that Chinese file names reach the database client.
    EXPECT_STREQ(nl_langinfo(CODESET), "UTF-8");
}

// The page of a report with its texts, each text as Texts gives it.
TQsPreparedReport PageOfTexts(const std::vector<std::pair<TQsDisplayItem, QString>> &Texts)
{
    TQsPreparedReport report;
    const int font = report.FontIndex({QStringLiteral("宋体"), 10, 0});
    TQsPreparedPage &page = report.AddPage(794, 1123, QStringLiteral("A4"), 0);
    for (auto [it, text] : Texts) {
        it.Font = font;
        it.Text = text;
        page.Items.push_back(it);
    }
    return report;
}

QImage PagePicture(const TQsPreparedReport &Report)
{
    QImage image(794, 1123, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter painter(&image);
    TQsReportRenderer(Report).DrawPage(painter, 0, 1);
    painter.end();
    return image;
}

// A report file made to cost its reader: texts far longer than their cells (a line of
// 60,000 characters, one of 6,000 lines, a line that ends at its cell's right side) open
// at once, and what shows of them is what showed before: their start (or their end, for
// the text aligned to the right) as far as the page reaches, drawn as the same text cut by
// hand to a part that already runs past the page's edge. A text that fits is not touched.
TEST_F(Reader, ATextFarLongerThanItsCellOpensAndShowsWhatItShowedBefore)
{
    QString line;
    for (int i = 0; line.size() < 60000; ++i)
        line += QStringLiteral("第%1行人工挖基坑 ").arg(i);
    QString lines;
    for (int i = 0; i < 6000; ++i)
        lines += QStringLiteral("%1 回填土方\n").arg(i);
    lines.chop(1);
    const auto text = [](double X, double Y, double W, int HAlign, int VAlign) {
        TQsDisplayItem it;
        it.Rect = QRectF(X, Y, W, 24);
        it.HAlign = quint8(HAlign);
        it.VAlign = quint8(VAlign);
        it.Frame = 15;
        return it;
    };
    const TQsDisplayItem fits = text(40, 40, 300, 0, 1), left = text(40, 100, 200, 0, 1), right = text(500, 160, 200, 2, 1),
                         tall = text(40, 220, 200, 0, 0);
    const QString fitting = QStringLiteral("人工挖基坑 12.50");
    const TQsPreparedReport crafted = PageOfTexts({{fits, fitting}, {left, line}, {right, line}, {tall, lines}});
    // Cut by hand: 300 characters run well past the page's side, 200 lines past its foot.
    const TQsPreparedReport byHand = PageOfTexts({{fits, fitting},
                                                  {left, line.left(300)},
                                                  {right, line.right(300)},
                                                  {tall, lines.left(lines.indexOf(QStringLiteral("\n200 ")))}});
    const QImage picture = PagePicture(crafted);
    EXPECT_EQ(picture, PagePicture(byHand));
    // (the hand's cut is no cut where it reaches less far)
    EXPECT_NE(picture, PagePicture(PageOfTexts({{fits, fitting}, {left, line.left(20)}, {right, line}, {tall, lines}})));

    const QString path = FDir.filePath("长文本.vpx");
    QString error;
    ASSERT_TRUE(crafted.SaveToFile(path, error)) << error.toStdString();
    const auto window = Start({path});
    TfrmVistrel &w = *window;
    WaitLoaded(w);
    EXPECT_TRUE(FMessages.Shown().isEmpty()) << FMessages.Texts().join('|').toStdString();
    ASSERT_EQ(w.Report().PageCount(), 1);
    EXPECT_EQ(w.Report().Page(0).Items[1].Text, line); // read whole, drawn as far as it shows
    EXPECT_EQ(w.StatusPanel()->text(), QStringLiteral("第 1 页/共 1页"));
    // The window shows the page as it is drawn: its first line of text in ink where the
    // page's picture has it.
    const QImage shown = w.Preview()->viewport()->grab().toImage();
    int ink = 0;
    for (int y = 0; y < shown.height(); ++y)
        for (int x = 0; x < shown.width(); ++x)
            ink += qGray(shown.pixel(x, y)) < 100;
    EXPECT_GT(ink, 500);
}

TEST_F(Reader, ThumbnailsAndTheAboutBox)
{
    const auto window = Start({FFile});
    TfrmVistrel &w = *window;
    EXPECT_FALSE(w.Thumbnails()->isVisible());
    w.Action("actThumbnail")->trigger();
    EXPECT_TRUE(w.Thumbnails()->isVisible());
    WaitLoaded(w);
    EXPECT_EQ(w.Thumbnails()->model()->rowCount(), w.Report().PageCount());
    QTest::mouseClick(w.Thumbnails()->viewport(), Qt::LeftButton, {},
                      w.Thumbnails()->visualRect(w.Thumbnails()->model()->index(2, 0)).center());
    EXPECT_EQ(w.Preview()->PageNo(), 3);
    w.Action("actThumbnail")->trigger();
    EXPECT_FALSE(w.Thumbnails()->isVisible());

    bool shown = false;
    OnModal([&](QWidget *Modal) {
        auto *about = qobject_cast<TfrmAbout *>(Modal);
        ASSERT_TRUE(about);
        shown = true;
        EXPECT_EQ(about->VersionLabel()->text(), "V1.0");
        QTest::mouseClick(about->VersionLabel(), Qt::LeftButton);
    });
    w.Action("actAbout")->trigger();
    EXPECT_TRUE(shown);
}

// A long file comes in slice by slice from the window's event loop: each slice lays out
// only the pages it brought, and brings back from the store no more than the pages in
// sight, however many pages came before it.
TEST_F(Reader, ALongFileComesInWithTheSameWorkPerSlice)
{
    const QString path = FDir.filePath("长报表.vpx");
    ASSERT_EQ(WriteLongReport(path, 1500, 6), QString());
    const auto window = Start({});
    TfrmVistrel &w = *window;
    // With the thumbnails shown: their rows come in with the pages.
    auto *thumbs = qobject_cast<TQsThumbnailModel *>(w.Thumbnails()->model());
    ASSERT_TRUE(thumbs);
    struct TSlice
    {
        int Pages;
        qint64 LaidOut, Restored, RowsLaidOut;
        int Drawn;
    };
    std::vector<TSlice> slices;
    QObject::connect(&w, &TfrmVistrel::PagesRead, [&](int Pages) {
        // What the slice brought is painted before the next slice comes.
        w.Thumbnails()->viewport()->repaint();
        slices.push_back({Pages, w.Preview()->PagesLaidOut(), w.Report().RestoredPageCount(),
                          w.Thumbnails()->RowsLaidOut(), thumbs->Rendered()});
    });
    ASSERT_TRUE(w.OpenReportFile(path));
    w.Action("actThumbnail")->trigger();
    ASSERT_TRUE(w.Thumbnails()->isVisible());
    while (w.Loading())
        QApplication::processEvents();
    ASSERT_EQ(w.Report().PageCount(), 1500);
    ASSERT_GE(slices.size(), 4u);
    EXPECT_EQ(slices.back().Pages, 1500);
    for (size_t i = 1; i < slices.size(); ++i) {
        SCOPED_TRACE(i);
        const int added = slices[i].Pages - slices[i - 1].Pages;
        EXPECT_EQ(slices[i].LaidOut - slices[i - 1].LaidOut, added);
        EXPECT_LE(slices[i].Restored - slices[i - 1].Restored, 4);
        // The thumbnails lay out the rows that came, not every row again.
        EXPECT_EQ(slices[i].RowsLaidOut - slices[i - 1].RowsLaidOut, added);
        EXPECT_EQ(slices[i].Drawn, slices[0].Drawn) << "only the thumbnails in sight are drawn";
    }
    EXPECT_EQ(w.Preview()->PageNo(), 1);
    EXPECT_EQ(w.StatusPanel()->text(), QStringLiteral("第 1 页/共 1500页"));

    // The thumbnails of the last pages are there: End shows the last one, and a click on the
    // one above it goes to its page.
    w.Preview()->setFocus();
    QTest::keyClick(w.Preview(), Qt::Key_End);
    TQsThumbnailView *view = w.Thumbnails();
    const QRect last = view->visualRect(thumbs->index(1499));
    EXPECT_TRUE(view->viewport()->rect().contains(last)) << "the current page's thumbnail is in sight";
    const QRect before = view->visualRect(thumbs->index(1498));
    ASSERT_TRUE(view->viewport()->rect().intersects(before));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, before.center());
    EXPECT_EQ(w.Preview()->PageNo(), 1499);
    EXPECT_EQ(view->indexAt(before.center()).row(), 1498);
    EXPECT_LT(thumbs->Rendered(), 40);
}

// Watches a widget's paint events and the window's slices of the read, in the order they
// come.
class TPaintsAndSlices : public QObject
{
public:
    TPaintsAndSlices(TfrmVistrel &W) : FWatched(W.Preview()->viewport())
    {
        FWatched->installEventFilter(this);
        connect(&W, &TfrmVistrel::PagesRead, this, [this](int Pages) { Events << QStringLiteral("read %1").arg(Pages); });
    }
    ~TPaintsAndSlices() override { FWatched->removeEventFilter(this); }
    QStringList Events;

protected:
    bool eventFilter(QObject *Watched, QEvent *Event) override
    {
        if (Watched == FWatched && Event->type() == QEvent::Paint && (Events.isEmpty() || Events.last() != "paint"))
            Events << QStringLiteral("paint");
        return false;
    }

private:
    QPointer<QWidget> FWatched;
};

// A long file opened in the shown window paints its first page before the read of the
// rest begins, so that the paint and a slice of the read never make one wait: the file on
// the command line, which opens before the window's first paint, and one opened later. A
// window whose page is not painted (the preview out of sight) reads on all the same, and
// so does one not shown.
TEST_F(Reader, TheFirstPageIsPaintedBeforeTheReadGoesOn)
{
    const QString path = FDir.filePath("长报表.vpx");
    ASSERT_EQ(WriteLongReport(path, 400, 6), QString());
    for (const char *shown : {"command line", "opened", "preview hidden", "window not shown"}) {
        SCOPED_TRACE(shown);
        const bool commandLine = std::string(shown) == "command line";
        const bool hidden = std::string(shown) == "preview hidden";
        const bool unshown = std::string(shown) == "window not shown";
        const auto window = commandLine || unshown
                                ? std::make_unique<TfrmVistrel>(QStringList{"/opt/qs/Vistrel", path})
                                : Start({});
        TfrmVistrel &w = *window;
        if (hidden)
            w.Preview()->hide();
        TPaintsAndSlices seen(w);
        if (commandLine) {
            w.resize(1000, 700);
            w.show();
        } else {
            ASSERT_TRUE(w.OpenReportFile(path));
        }
        QElapsedTimer clock;
        clock.start();
        while ((w.Report().PageCount() == 0 || w.Loading()) && clock.elapsed() < 20000)
            QApplication::processEvents();
        EXPECT_FALSE(w.Loading());
        EXPECT_EQ(w.Report().PageCount(), 400);
        ASSERT_FALSE(seen.Events.isEmpty());
        if (!hidden && !unshown) {
            EXPECT_EQ(seen.Events.first(), QStringLiteral("paint")) << seen.Events.join(", ").toStdString();
        } else {
            EXPECT_FALSE(seen.Events.contains(QStringLiteral("paint"))) << seen.Events.join(", ").toStdString();
        }
        const QStringList reads = seen.Events.filter(QStringLiteral("read "));
        ASSERT_FALSE(reads.isEmpty());
        EXPECT_EQ(reads.last(), QStringLiteral("read 400"));
    }
}

// True when Icon draws nothing at 24 pixels: the empty icon a button has until the
// window's icons come.
bool IconIsEmpty(const QIcon &Icon)
{
    const QImage image = Icon.pixmap(24, 24).toImage().convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) != 0)
                return false;
    return true;
}

// What the window is like when its preview first paints (a page, when WithPage).
class TFirstPaint : public QObject
{
public:
    TFirstPaint(TfrmVistrel &W, const QString &DesktopFile, bool WithPage)
        : FWindow(W), FDesktopFile(DesktopFile), FWithPage(WithPage)
    {
        W.Preview()->viewport()->installEventFilter(this);
    }
    bool Seen = false;
    int Pages = 0;
    bool Registered = false;
    bool IconsEmpty = false;
    int ToolBarHeight = 0;

protected:
    bool eventFilter(QObject *, QEvent *Event) override
    {
        if (Event->type() == QEvent::Paint && !Seen && (!FWithPage || FWindow.Preview()->PageCount() > 0)) {
            Seen = true;
            Pages = FWindow.Preview()->PageCount();
            Registered = QFile::exists(FDesktopFile);
            IconsEmpty = IconIsEmpty(FWindow.Action("actPrint")->icon()) && IconIsEmpty(FWindow.Action("actExit")->icon());
            ToolBarHeight = FWindow.findChild<QToolBar *>("ToolBarTop")->height();
        }
        return false;
    }

private:
    TfrmVistrel &FWindow;
    QString FDesktopFile;
    bool FWithPage;
};

// A window started with a file paints its first page before the rest of its start: the
// tool bar has its place and its size then, its icons come after the page, and so does the
// file type's registration; the read of the rest after that. A damaged file says so as
// before and the start goes on; a window closed right after its first paint, or while the
// registration is under way, registers the file type all the same and ends cleanly, its
// file half read.
TEST_F(Reader, TheFirstPageIsPaintedBeforeTheRestOfTheStart)
{
    const QString longFile = FDir.filePath("长报表.vpx");
    ASSERT_EQ(WriteLongReport(longFile, 400, 6), QString());
    const QString damaged = FDir.filePath("坏报表.vpx");
    {
        QFile f(damaged);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray("QSVPX\x1a\x01") + QByteArray(4000, 'z'));
    }
    const QString desktop = FDir.filePath("data-home/applications/vistrel.desktop");
    for (const char *kind : {"long file", "damaged file", "closed after the first paint", "closed as its start ends"}) {
        SCOPED_TRACE(kind);
        const bool isDamaged = std::string(kind) == "damaged file";
        const bool closed = std::string(kind) == "closed after the first paint";
        const bool closedLater = std::string(kind) == "closed as its start ends";
        QFile::remove(desktop);
        FMessages.Clear();
        auto window = std::make_unique<TfrmVistrel>(QStringList{"/opt/qs/Vistrel", isDamaged ? damaged : longFile});
        TfrmVistrel &w = *window;
        TFirstPaint first(w, desktop, !isDamaged);
        w.resize(1000, 700);
        w.show();
        QElapsedTimer clock;
        clock.start();
        while (!first.Seen && clock.elapsed() < 10000)
            QApplication::processEvents();
        ASSERT_TRUE(first.Seen);
        EXPECT_FALSE(first.Registered);
        EXPECT_TRUE(first.IconsEmpty);
        if (closed) {
            ASSERT_TRUE(w.Loading());
            window.reset();
            EXPECT_TRUE(QFile::exists(desktop));
            EXPECT_TRUE(FMessages.Shown().isEmpty()) << FMessages.Texts().join('|').toStdString();
            continue;
        }
        if (closedLater) {
            // The icons in, the registration just handed to the pool: the window waits for it.
            while (IconIsEmpty(w.Action("actPrint")->icon()) && clock.elapsed() < 20000)
                QApplication::processEvents();
            window.reset();
            EXPECT_TRUE(QFile::exists(desktop));
            continue;
        }
        while ((w.Loading() || IconIsEmpty(w.Action("actPrint")->icon())) && clock.elapsed() < 20000)
            QApplication::processEvents();
        EXPECT_TRUE(WaitForFile(desktop));
        for (const char *name : {"actPrint", "actFind", "actThumbnail", "actNext", "actExit"})
            EXPECT_FALSE(IconIsEmpty(w.Action(name)->icon())) << name;
        EXPECT_EQ(w.findChild<QToolBar *>("ToolBarTop")->height(), first.ToolBarHeight);
        if (isDamaged) {
            EXPECT_EQ(first.Pages, 0);
            ASSERT_EQ(FMessages.Shown().size(), 1);
            EXPECT_EQ(FMessages.Shown()[0].Kind, TMsgKind::Error);
            EXPECT_TRUE(FMessages.Texts()[0].startsWith(VpxDamagedMessage(damaged))) << FMessages.Texts()[0].toStdString();
            EXPECT_EQ(w.Report().PageCount(), 0);
        } else {
            EXPECT_GT(first.Pages, 0);
            EXPECT_LT(first.Pages, 400);
            EXPECT_EQ(w.Report().PageCount(), 400);
            EXPECT_TRUE(FMessages.Shown().isEmpty()) << FMessages.Texts().join('|').toStdString();
        }
    }
}

// The file shown is written over in place by another program while the window still reads
// it (a copy over it, a synchronising folder, a network share): the window says the file is
// damaged and shows no page, or shows the pages of one file; never the first pages of the
// one and the rest of the other. The copy comes right after the first pages, or later.
TEST_F(Reader, AFileWrittenOverWhileItIsReadShowsOneFileOrNone)
{
    const TQsPreparedReport old = QsReportTest::RandomTextPages(300, 8, 200, 1);
    const TQsPreparedReport other = QsReportTest::RandomTextPages(300, 8, 200, 2);
    const QByteArray before = old.SaveToData(), beforeXml = old.ToXml();
    const QByteArray after = other.SaveToData(), afterXml = other.ToXml();
    ASSERT_GT(before.size(), 1 << 20);
    const QString path = FDir.filePath("同步.vpx");
    const auto window = Start({});
    TfrmVistrel &w = *window;
    for (const int pages : {2, 60, 150}) {
        SCOPED_TRACE(pages);
        {
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            ASSERT_EQ(f.write(before), before.size());
        }
        const auto copy = [&] {
            QFile f(path);
            return f.open(QIODevice::ReadWrite | QIODevice::Truncate) && f.write(after) == after.size();
        };
        bool copied = false;
        const QMetaObject::Connection watch = QObject::connect(&w, &TfrmVistrel::PagesRead, [&](int Read) {
            if (!copied && Read >= pages)
                copied = copy();
        });
        FMessages.Clear();
        ASSERT_TRUE(w.OpenReportFile(path));
        if (pages <= w.Report().PageCount() && !copied)
            copied = copy();
        while (w.Loading())
            QApplication::processEvents();
        QObject::disconnect(watch);
        ASSERT_TRUE(copied);
        if (FMessages.Shown().isEmpty()) {
            const QByteArray shown = w.Report().ToXml();
            EXPECT_TRUE(shown == beforeXml || shown == afterXml) << "pages of both files";
            EXPECT_EQ(w.Preview()->PageCount(), 300);
        } else {
            ASSERT_EQ(FMessages.Shown().size(), 1);
            EXPECT_EQ(FMessages.Shown()[0].Kind, TMsgKind::Error);
            EXPECT_TRUE(FMessages.Texts()[0].startsWith(VpxDamagedMessage(path))) << FMessages.Texts()[0].toStdString();
            EXPECT_EQ(w.Report().PageCount(), 0);
            EXPECT_EQ(w.Preview()->PageCount(), 0);
        }
        // A copy that comes while much of the old file is still to be read is seen, and said.
        if (pages < 100)
            EXPECT_EQ(FMessages.Texts(), QStringList{VpxDamagedMessage(path) + QStringLiteral("（文件在读取时被改动）")});
    }
}

// End, the page box and find on a file still being read wait behind a progress window,
// the window answering meanwhile; Esc there stops the wait and the reading goes on.
TEST_F(Reader, CommandsOnALongFileWaitBehindAProgressWindow)
{
    const QString path = FDir.filePath("长报表.vpx");
    ASSERT_EQ(WriteLongReport(path, 1500, 6), QString());
    const auto window = Start({});
    TfrmVistrel &w = *window;

    // End: the progress window shows, and the window paints while it waits.
    ASSERT_TRUE(w.OpenReportFile(path));
    bool answered = false, progressShown = false;
    WhileReading(w, [&] {
        answered = true;
        progressShown = Progress(w) != nullptr;
        w.Preview()->repaint();
    });
    w.Preview()->setFocus();
    QTest::keyClick(w.Preview(), Qt::Key_End);
    EXPECT_TRUE(answered);
    EXPECT_TRUE(progressShown);
    EXPECT_FALSE(w.Loading());
    EXPECT_EQ(w.Preview()->PageNo(), 1500);
    EXPECT_EQ(Progress(w), nullptr);
    // The window has the keys again once the progress window is gone.
    EXPECT_TRUE(QTest::qWaitForWindowActive(&w));

    // Esc on the progress window: the page stays, the rest still comes in.
    ASSERT_TRUE(w.OpenReportFile(path));
    WhileReading(w, [&] {
        if (QProgressDialog *progress = Progress(w))
            QTest::keyClick(progress, Qt::Key_Escape);
    });
    QTest::keyClick(w.Preview(), Qt::Key_End);
    EXPECT_TRUE(w.isVisible());
    EXPECT_TRUE(w.Loading());
    EXPECT_EQ(w.Preview()->PageNo(), 1);
    EXPECT_LT(w.Report().PageCount(), 1500);
    EXPECT_TRUE(FMessages.Shown().isEmpty()) << FMessages.Texts().join('|').toStdString();

    // The page box reads up to the page asked for, not to the end.
    ASSERT_TRUE(w.OpenReportFile(path));
    w.PageBox()->setFocus();
    w.PageBox()->selectAll();
    QTest::keyClicks(w.PageBox(), "1000");
    QTest::keyClick(w.PageBox(), Qt::Key_Return);
    EXPECT_EQ(w.Preview()->PageNo(), 1000);
    EXPECT_TRUE(w.Loading());
    EXPECT_EQ(w.StatusPanel()->text(), QStringLiteral("第 1000 页/共 %1页").arg(w.Report().PageCount()));

    // Find goes on into the pages not read yet, and on from its hit with F3.
    ASSERT_TRUE(w.OpenReportFile(path));
    EXPECT_TRUE(w.FindText(QStringLiteral("第1499页 第3行"), false));
    EXPECT_EQ(w.Preview()->CurrentHit().Page, 1498);
    EXPECT_EQ(w.Preview()->CurrentHit().Item, 2);
    EXPECT_EQ(w.Preview()->PageNo(), 1499);
    EXPECT_TRUE(w.FindText(QStringLiteral("第1500页"), false));
    EXPECT_TRUE(QTest::qWaitForWindowActive(&w));
    QTest::keyClick(w.Preview(), Qt::Key_F3);
    EXPECT_EQ(w.Preview()->CurrentHit().Page, 1499);
    EXPECT_EQ(w.Preview()->CurrentHit().Item, 1);
    EXPECT_FALSE(w.FindText(QStringLiteral("不在报表里"), false));
    EXPECT_FALSE(w.Loading());
    EXPECT_EQ(FMessages.Texts(), QStringList({QStringLiteral("没有找到“不在报表里”。")}));
}

// A print to a PDF file on a disk that fills up says that the disk is full, not that the
// printer is set up wrong, and leaves no part of a file.
TEST_F(Reader, PrintingToAFileOnAFullDiskSaysSoAndLeavesNoFile)
{
    const auto window = Start({FFile});
    TfrmVistrel &w = *window;
    WaitLoaded(w);
    QDir().mkpath(FDir.filePath("out"));
    const QString pdf = FDir.filePath("out/打印.pdf");
    w.OnPrintDialog = [&](QPrinter &Printer) {
        Printer.setOutputFormat(QPrinter::PdfFormat);
        Printer.setOutputFileName(pdf);
        return true;
    };
    QsTest::WithFileSizeLimit(2048, [&] { QTest::keyClick(&w, Qt::Key_P, Qt::ControlModifier); });
    ASSERT_EQ(FMessages.Texts().size(), 1) << FMessages.Texts().join('|').toStdString();
    EXPECT_TRUE(FMessages.Texts()[0].startsWith(QStringLiteral("磁盘空间不足"))) << FMessages.Texts()[0].toStdString();
    EXPECT_TRUE(FMessages.Texts()[0].contains(QStringLiteral("打印.pdf"))) << FMessages.Texts()[0].toStdString();
    EXPECT_TRUE(QDir(FDir.filePath("out")).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

// A print to a PDF file names the program whose report it is and the reader, with its
// version, that wrote the file.
TEST_F(Reader, APrintToAFileNamesTheReaderWithItsVersion)
{
    const QString name = QCoreApplication::applicationName(), version = QCoreApplication::applicationVersion();
    NameReaderApplication();
    const auto restore = qScopeGuard([&] {
        QCoreApplication::setApplicationName(name);
        QCoreApplication::setApplicationVersion(version);
    });
    const auto window = Start({FFile});
    TfrmVistrel &w = *window;
    WaitLoaded(w);
    const QString pdf = FDir.filePath("打印.pdf");
    w.OnPrintDialog = [&](QPrinter &Printer) {
        Printer.setOutputFormat(QPrinter::PdfFormat);
        Printer.setOutputFileName(pdf);
        return true;
    };
    QTest::keyClick(&w, Qt::Key_P, Qt::ControlModifier);
    EXPECT_TRUE(FMessages.Shown().isEmpty()) << FMessages.Texts().join('|').toStdString();
    QProcess info;
    info.start(QStringLiteral("pdfinfo"), {pdf});
    ASSERT_TRUE(info.waitForFinished(30000)) << "pdfinfo (poppler-utils) is needed";
    const QString text = QString::fromUtf8(info.readAllStandardOutput());
    EXPECT_TRUE(text.contains(QRegularExpression(QStringLiteral("\\nCreator:\\s+Tabulon2009\\n")))) << text.toStdString();
    EXPECT_TRUE(text.contains(QRegularExpression(QStringLiteral("\\nProducer:\\s+Vistrel V1\\.0\\n")))) << text.toStdString();
}

// Print after the read: the pages go to the printer behind a progress window, the window
// answering meanwhile; Esc there stops the print and leaves no file.
TEST_F(Reader, PrintingALongFileShowsItsProgressAndCanBeStopped)
{
    // Enough pages that the print takes several slices however fast the pages are written.
    constexpr int kPages = 1500;
    const QString path = FDir.filePath("一千五百页.vpx");
    ASSERT_EQ(WriteLongReport(path, kPages, 2), QString());
    const auto window = Start({path});
    TfrmVistrel &w = *window;
    WaitLoaded(w);
    ASSERT_EQ(w.Report().PageCount(), kPages);
    const QString pdf = FDir.filePath("打印.pdf");
    int dialogs = 0;
    w.OnPrintDialog = [&](QPrinter &Printer) {
        ++dialogs;
        Printer.setOutputFormat(QPrinter::PdfFormat);
        Printer.setOutputFileName(pdf);
        return true;
    };
    std::vector<int> printed;
    bool progressShown = false, answered = false;
    const auto connection = QObject::connect(&w, &TfrmVistrel::PagesPrinted, [&](int Pages) {
        printed.push_back(Pages);
        auto *progress = w.findChild<QProgressDialog *>("PrintProgress");
        progressShown = progressShown || (progress && progress->isVisible());
    });
    // A timer of the window's runs while the pages are still going out.
    QTimer::singleShot(0, &w, [&] {
        answered = !printed.empty() && printed.back() < kPages;
        w.Preview()->repaint();
    });
    QTest::keyClick(&w, Qt::Key_P, Qt::ControlModifier);
    EXPECT_EQ(dialogs, 1);
    ASSERT_GE(printed.size(), 2u) << "the print goes out in slices";
    EXPECT_TRUE(std::is_sorted(printed.begin(), printed.end()));
    EXPECT_TRUE(progressShown);
    EXPECT_TRUE(answered);
    EXPECT_EQ(w.findChild<QProgressDialog *>("PrintProgress"), nullptr) << "the progress window goes with the print";
    EXPECT_TRUE(QTest::qWaitForWindowActive(&w));
    // Every page printed once and in its order, as a PDF reader reads the file.
    QProcess text;
    text.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    ASSERT_TRUE(text.waitForFinished(30000)) << "pdftotext (poppler-utils) is needed";
    ASSERT_EQ(text.exitCode(), 0);
    QStringList pages = QString::fromUtf8(text.readAllStandardOutput()).split(u'\f');
    if (!pages.isEmpty() && pages.last().trimmed().isEmpty())
        pages.removeLast();
    ASSERT_EQ(pages.size(), kPages);
    for (int p = 0; p < kPages; ++p)
        for (int l = 1; l <= 2; ++l)
            EXPECT_TRUE(pages[p].contains(QStringLiteral("第%1页 第%2行 人工挖基坑").arg(p + 1).arg(l)))
                << p + 1 << ": " << pages[p].toStdString();
    EXPECT_TRUE(FMessages.Shown().isEmpty()) << FMessages.Texts().join('|').toStdString();

    // Esc on the progress window: the print stops, no half file stays, and nothing says it failed.
    QObject::disconnect(connection);
    QFile::remove(pdf);
    int slices = 0;
    QObject::connect(&w, &TfrmVistrel::PagesPrinted, [&](int) {
        if (++slices == 2)
            if (auto *progress = w.findChild<QProgressDialog *>("PrintProgress"))
                QTest::keyClick(progress, Qt::Key_Escape);
    });
    QTest::keyClick(&w, Qt::Key_P, Qt::ControlModifier);
    EXPECT_EQ(slices, 2);
    EXPECT_FALSE(QFile::exists(pdf));
    EXPECT_TRUE(FMessages.Shown().isEmpty()) << FMessages.Texts().join('|').toStdString();
    EXPECT_TRUE(w.isVisible());
}

} // namespace
