// The 帮助 tab's documents and the feedback form, from the main window's commands.

#include "tstMainFixture.h"
#include "tstQsModalDriver.h"
#include "../Settings/tstHttpServer.h"

#include "customFeedback.h"
#include "fmFeedback.h"
#include "gloQsConst.h"
#include "qsTestSupport.h"

#include <QAction>
#include <QDesktopServices>
#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopedValueRollback>
#include <QTest>
#include <QUrl>

namespace {

// Takes the desktop's place for file addresses while it lives: what would have been opened
// is kept.
class TDesktopOpener : public QObject
{
    Q_OBJECT

public:
    TDesktopOpener() { QDesktopServices::setUrlHandler(QStringLiteral("file"), this, "Open"); }
    ~TDesktopOpener() override { QDesktopServices::unsetUrlHandler(QStringLiteral("file")); }
    QList<QUrl> Opened;

public slots:
    void Open(const QUrl &Url) { Opened.append(Url); }
};

QString ReadText(const QString &Path)
{
    QFile file(Path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// The headings of a Markdown document, in order.
QStringList Headings(const QString &Markdown)
{
    static const QRegularExpression Heading(QStringLiteral("^#{1,6}\\s+(.*)$"), QRegularExpression::MultilineOption);
    QStringList found;
    for (auto it = Heading.globalMatch(Markdown); it.hasNext();)
        found.append(it.next().captured(1).trimmed());
    return found;
}

// 帮助文件 and 版本说明 open, through the desktop, the pages the build put beside the
// programs: the guide with every picture it shows, and the change list. Where they are
// missing, each says so and opens nothing.
TEST_F(MainWindowTest, TheHelpCommandsOpenTheShippedGuideAndChangeList)
{
    TfrmMain *window = Start();
    const struct
    {
        const char *Command;
        QStringView File;
        const char *Document;
        const char *Missing;
    } Cases[] = {
        {"AcHelpFile", HelpFileName, "docs/guide.md", "找不到帮助文件!"},
        {"actUpdateDoc", VersionNotesFileName, "docs/changes.md", "找不到更新说明文件!"},
    };
    for (const auto &Case : Cases) {
        SCOPED_TRACE(Case.Command);
        TDesktopOpener desktop;
        {
            const QScopedValueRollback<QString> shipped(ProgramFolder, QStringLiteral(QS_SHIPPED_PROGRAM_DIR "/"));
            window->Command(QString::fromLatin1(Case.Command))->trigger();
        }
        EXPECT_TRUE(FMessages.Texts().isEmpty()) << FMessages.Texts().join(u'\n').toStdString();
        ASSERT_EQ(desktop.Opened.size(), 1);
        const QString page = desktop.Opened.first().toLocalFile();
        EXPECT_EQ(page, QStringLiteral(QS_SHIPPED_PROGRAM_DIR "/") + Case.File.toString());
        ASSERT_TRUE(QFileInfo(page).isFile()) << page.toStdString();

        // The page is the document: its title and every heading in order, and every picture
        // it shows is beside it.
        const QString html = ReadText(page);
        const QStringList headings = Headings(ReadText(QStringLiteral(QS_SOURCE_DIR "/") + QString::fromLatin1(Case.Document)));
        ASSERT_FALSE(headings.isEmpty());
        EXPECT_TRUE(html.contains(QStringLiteral("<title>") + headings.first().toHtmlEscaped() + QStringLiteral("</title>")));
        qsizetype at = 0;
        for (const QString &heading : headings) {
            const QRegularExpression shown(QStringLiteral("<h[1-6] id=\"[^\"]*\">") + QRegularExpression::escape(heading.toHtmlEscaped())
                                           + QStringLiteral("</h[1-6]>"));
            const QRegularExpressionMatch match = shown.match(html, at);
            EXPECT_TRUE(match.hasMatch()) << heading.toStdString();
            if (match.hasMatch())
                at = match.capturedEnd();
        }
        static const QRegularExpression Picture(QStringLiteral("<img src=\"([^\"]+)\""));
        for (auto it = Picture.globalMatch(html); it.hasNext();) {
            const QString picture = QFileInfo(page).dir().filePath(it.next().captured(1));
            EXPECT_TRUE(QFileInfo(picture).isFile()) << picture.toStdString();
        }

        // In a program folder without the page.
        window->Command(QString::fromLatin1(Case.Command))->trigger();
        EXPECT_EQ(FMessages.Texts(), QStringList{QString::fromUtf8(Case.Missing)});
        EXPECT_EQ(desktop.Opened.size(), 1);
        FMessages.Clear();
    }
}

const QByteArray GoodAnswer =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?><soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\">"
    "<soap:Body><ns1:getSuggestResponse xmlns:ns1=\"customFeedback\"/></soap:Body></soap:Envelope>";

// A message typed while the feedback server cannot be reached waits in the form: 客户信息反馈
// opens with it again, and once it has gone the form opens empty.
TEST_F(MainWindowTest, AnUnsentFeedbackMessageWaitsForTheNextTry)
{
    TfrmMain *window = Start();
    // As shipped: a server on this computer that is not there.
    ASSERT_TRUE(QFile::copy(QsTest::ProgramDataPath(FeedbackServerFileName.toString()),
                            Path(FeedbackServerFileName.toString())));
    const QString name = QStringLiteral("王工");
    const QString message = QStringLiteral("计算书能否按楼层汇总？");
    QString shown;
    QsTest::WhenModal([&](QWidget *Modal) {
        auto *form = qobject_cast<TfrmFeedback *>(Modal);
        ASSERT_NE(form, nullptr);
        form->edtName->setFocus();
        QsTest::TypeText(form->edtName, name);
        form->memSuggestion->setFocus();
        QsTest::TypeText(form->memSuggestion, message);
        QTest::mouseClick(form->Button1, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!FMessages.Texts().isEmpty(), 20000);
        shown = FMessages.Texts().join(u'\n');
        QTest::mouseClick(form->Button2, Qt::LeftButton);
    });
    window->Command(QStringLiteral("AcFeedBack"))->trigger();
    EXPECT_EQ(shown, QStringLiteral("与服务器没有连接，提交失败！"));

    // The user's own server named in the file; the next try sends what was typed.
    QsTest::THttpServer server;
    server.Answer(200, GoodAnswer);
    {
        QFile file(Path(FeedbackServerFileName.toString()));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(QStringLiteral("<SERVER IP=\"%1\"/>").arg(server.Host()).toUtf8());
    }
    FMessages.Clear();
    QString kept;
    QString keptName;
    QsTest::WhenModal([&](QWidget *Modal) {
        auto *form = qobject_cast<TfrmFeedback *>(Modal);
        ASSERT_NE(form, nullptr);
        kept = form->memSuggestion->toPlainText();
        keptName = form->edtName->text();
        QTest::mouseClick(form->Button1, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!FMessages.Texts().isEmpty(), 5000);
        if (form->isVisible())
            QTest::mouseClick(form->Button2, Qt::LeftButton);
    });
    window->Command(QStringLiteral("AcFeedBack"))->trigger();
    EXPECT_EQ(kept, message);
    EXPECT_EQ(keptName, name);
    EXPECT_EQ(FMessages.Texts(), QStringList{QStringLiteral("提交成功,谢谢！")});
    ASSERT_EQ(server.Requests().size(), 1);
    QDomDocument request;
    ASSERT_TRUE(request.setContent(server.Requests().first().Body, true));
    const QDomElement call = request.documentElement().firstChildElement().firstChildElement();
    EXPECT_EQ(call.firstChildElement(QStringLiteral("in2")).text(), message);
    EXPECT_EQ(call.firstChildElement(QStringLiteral("in3")).text(), name);

    QString afterSent = QStringLiteral("-");
    QsTest::WhenModal([&](QWidget *Modal) {
        auto *form = qobject_cast<TfrmFeedback *>(Modal);
        ASSERT_NE(form, nullptr);
        afterSent = form->edtName->text() + form->memSuggestion->toPlainText();
        QTest::mouseClick(form->Button2, Qt::LeftButton);
    });
    window->Command(QStringLiteral("AcFeedBack"))->trigger();
    EXPECT_EQ(afterSent, QString());
}

} // namespace

#include "tstHelpCommands.moc"
