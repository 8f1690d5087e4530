/*
 * Follows a suggestion from the feedback form to a SOAP service and back. Two tests without a
 * window check how the service address is built from a host and how the server file is read. The
 * others share a fixture that starts an HTTP server of its own, writes a server file naming it and
 * shows a form that looks in that folder. They choose the server's answer, fill the fields and
 * click Button1; the outcome is read from the recorded messages, the state of the form and the
 * requests that reached the server.
 */
#include "customFeedback.h"
#include "fmFeedback.h"

#include "tstHttpServer.h"
#include "tstQsModalDriver.h"
#include "unMessageService.h"
#include "unSafeWrite.h"

#include <QDomDocument>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// An empty response element inside the SOAP body is enough for success; no return value is needed.
const QByteArray GoodAnswer =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?><soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\">"
    "<soap:Body><ns1:getSuggestResponse xmlns:ns1=\"customFeedback\"/></soap:Body></soap:Envelope>";
// Sent below under both HTTP 500 and HTTP 200, because a fault has to count as a failure whatever
// the status says.
const QByteArray FaultAnswer =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?><soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\">"
    "<soap:Body><soap:Fault><faultcode>soap:Server</faultcode><faultstring>数据库错误</faultstring></soap:Fault>"
    "</soap:Body></soap:Envelope>";

const QString Sent = QStringLiteral("提交成功,谢谢！");
// One text serves for an unusable server file, a bad answer and a timeout alike, so the tests tell
// these apart by their set-up and not by the message.
const QString NotSent = QStringLiteral("与服务器没有连接，提交失败！");

// A host may carry a port, an http or https scheme and blanks around it; without a scheme, http is
// used. A path, a query, user information or another scheme gives an empty address instead of one
// with the extra part cut off.
TEST(FeedbackServer, TheServerFileNamesAHostAndNothingElse)
{
    const std::pair<const char *, const char *> Cases[] = {
        {"192.168.1.10", "http://192.168.1.10/tabulon2009/services/customFeedback"},
        {"feedback.example.com:8080", "http://feedback.example.com:8080/tabulon2009/services/customFeedback"},
        {"https://feedback.example.com", "https://feedback.example.com/tabulon2009/services/customFeedback"},
        {" 10.0.0.1 ", "http://10.0.0.1/tabulon2009/services/customFeedback"},
        {"", ""},
        {"host/other/path", ""},
        {"host?x=1", ""},
        {"user:secret@host", ""},
        {"ftp://host", ""},
        {"file:///etc/passwd", ""},
    };
    for (const auto &[host, url] : Cases)
        EXPECT_EQ(FeedbackServiceUrl(QString::fromLatin1(host)).toString(), QString::fromLatin1(url)) << host;
    EXPECT_EQ(FeedbackServiceUrl(QStringLiteral("10.0.0.1"), true).toString(),
              QStringLiteral("http://10.0.0.1/tabulon2009/services/customFeedback?wsdl"));
}

// A server file far larger than one that names a host is refused unread, with the
// damaged-file message.
TEST(FeedbackServer, AServerFileFarTooLargeIsRefusedUnread)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(FeedbackServerFileName.toString());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("<SERVER IP=\"10.0.0.1\"/>");
    // The file begins with a valid element and is then stretched to 2^30 bytes, 1 GiB, so the
    // refusal has to come from its size and not from its contents.
    ASSERT_TRUE(file.resize(qint64(1) << 30));
    file.close();
    QString host;
    QString error;
    EXPECT_FALSE(ReadFeedbackServer(dir.path(), host, &error));
    EXPECT_EQ(error, TooLargeFileMessage(path));
    EXPECT_TRUE(host.isEmpty());
}

// The feedback form against a server of the test's own, named by the "ServerIP.xml" of a
// folder of the test's own.
class FeedbackForm : public ::testing::Test
{
protected:
    void SetUp() override
    {
        WriteServerFile(QStringLiteral("<SERVER IP=\"%1\"/>").arg(Server.Host()));
        Form = std::make_unique<TfrmFeedback>();
        Form->SetServerFolder(Dir.path());
        // 300 ms keeps the test of a silent server short and ends well inside the 3000 ms that
        // Submit waits.
        Form->SetTimeout(300);
        Form->show();
        Form->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(Form.get()));
    }
    // Replaces the whole file, also while the form is open. The file is closed when the function
    // returns, so the form can read the new contents at its next submission.
    void WriteServerFile(const QString &Xml)
    {
        QFile file(Dir.filePath(QStringLiteral("ServerIP.xml")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(Xml.toUtf8());
    }
    // Nothing is cleared first, so a test that fills the form more than once has to empty the
    // fields itself.
    static void Type(QWidget *Edit, const QString &Text)
    {
        Edit->setFocus();
        QsTest::TypeText(Edit, Text);
    }
    void Fill(const QString &Name, const QString &Tel, const QString &Mail, const QString &Suggestion)
    {
        Type(Form->edtName, Name);
        Type(Form->edtTel, Tel);
        Type(Form->edtMail, Mail);
        Type(Form->memSuggestion, Suggestion);
    }
    // Clicks "提交" and waits for the box that ends the submission.
    void Submit()
    {
        QTest::mouseClick(Form->Button1, Qt::LeftButton);
        // The wait keeps the event loop running, so the reply or the timeout can arrive. It ends
        // at the first recorded text, so Messages has to be empty before the click, or an old text
        // would end it at once.
        QTRY_VERIFY_WITH_TIMEOUT(!Messages.Texts().isEmpty(), 3000);
    }
    // The six texts of the last call the server read.
    QStringList SentParams() const
    {
        if (Server.Requests().isEmpty())
            return {};
        QDomDocument document;
        // The true turns on namespace processing, which localName needs below.
        document.setContent(Server.Requests().last().Body, true);
        // Steps from the envelope to its first child, the body, and from there to the call, whose
        // children are the parameters.
        const QDomElement call = document.documentElement().firstChildElement().firstChildElement();
        QStringList params;
        for (QDomElement e = call.firstChildElement(); !e.isNull(); e = e.nextSiblingElement())
            params << e.localName() + u'=' + e.text();
        return params;
    }

    QTemporaryDir Dir;
    QsTest::THttpServer Server;
    TScriptedMessageService Messages;
    // Declared last and so destroyed first, while the server and the message service still exist.
    std::unique_ptr<TfrmFeedback> Form;
};

TEST_F(FeedbackForm, WhatWasCheckedIsSentAndTheFormCloses)
{
    Server.Answer(200, GoodAnswer);
    // The blanks and the line break must be cut off before the length is checked: the 200 Chinese
    // characters already fill the 400 bytes allowed, and the four extra characters would make 404.
    Fill(QStringLiteral("  张三  "), QStringLiteral(" 0591-1234567 "), QStringLiteral("zs@example.com "),
         QStringLiteral("  ") + QString(200, u'好') + QStringLiteral("\n "));
    Submit();
    EXPECT_EQ(Messages.Texts(), QStringList{Sent});
    EXPECT_FALSE(Form->isVisible());
    EXPECT_EQ(Form->result(), QDialog::Accepted);

    ASSERT_EQ(Server.Requests().size(), 1);
    const QByteArray head = Server.Requests().first().Head;
    EXPECT_TRUE(head.startsWith("POST /tabulon2009/services/customFeedback HTTP/1.1")) << head.constData();
    EXPECT_TRUE(head.contains("SOAPAction: \"\"")) << head.constData();
    EXPECT_TRUE(head.contains("text/xml; charset=utf-8")) << head.constData();
    const QStringList params = SentParams();
    ASSERT_EQ(params.size(), 6);
    EXPECT_EQ(params[0], QStringLiteral("in0=") + TfrmFeedback::LocalIpAddress());
    // mid(4) skips "in1=". The time of sending is not known beforehand, so just its format is
    // checked.
    EXPECT_TRUE(QDateTime::fromString(params[1].mid(4), QStringLiteral("yyyy-MM-dd hh:mm:ss")).isValid()) << params[1].toStdString();
    EXPECT_EQ(params[2], QStringLiteral("in2=") + QString(200, u'好'));
    EXPECT_EQ(params[3], QStringLiteral("in3=张三"));
    EXPECT_EQ(params[4], QStringLiteral("in4=0591-1234567"));
    EXPECT_EQ(params[5], QStringLiteral("in5=zs@example.com"));
}

// Each check stops at its message, with the focus on the field to mend; nothing is sent.
TEST_F(FeedbackForm, TooLongOrMissingTextIsRefusedInBytes)
{
    // A Chinese character counts as two bytes and a letter or digit as one: 201 characters make
    // 402 bytes and 401 letters make 401, both over 400. Nine characters in the name make 18,
    // while eight, or 16 bytes, still pass.
    struct TCase
    {
        const char *Name;
        QString Name_, Tel, Mail, Suggestion;
        QString Message;
        const char *Focus;   // the field that gets the focus; null: none asked
    } Cases[] = {
        {"no suggestion", "张三", "", "", "   ", "请输入您宝贵的意见或建议，谢谢！", nullptr},
        {"201 Chinese characters", "", "", "", QString(201, u'好'), "对不起，意见或建议最多只能输入200个汉字，谢谢！", "memSuggestion"},
        {"401 letters", "", "", "", QString(401, u'a'), "对不起，意见或建议最多只能输入200个汉字，谢谢！", "memSuggestion"},
        {"a name of 9 Chinese characters", QString(9, u'张'), "", "", "建议", "对不起，姓名输入太长！", "edtName"},
        {"a telephone of 17 digits", "", QString(17, u'1'), "", "建议", "对不起，电话号码输入太长！", "edtTel"},
        {"an e-mail of 21 characters", "", "", QString(21, u'm'), "建议", "对不起，邮箱地址输入太长！", "edtMail"},
    };
    for (const TCase &Case : Cases) {
        SCOPED_TRACE(Case.Name);
        for (QLineEdit *edit : {Form->edtName, Form->edtTel, Form->edtMail})
            edit->clear();
        Form->memSuggestion->clear();
        Messages.Clear();
        Fill(Case.Name_, Case.Tel, Case.Mail, Case.Suggestion);
        // Moves the focus away from the fields, so that finding it on the expected one afterwards
        // is the work of the check.
        Form->Button2->setFocus();
        // Submit is not needed: the refusal comes during the click, with no reply to wait for.
        QTest::mouseClick(Form->Button1, Qt::LeftButton);
        EXPECT_EQ(Messages.Texts(), QStringList{Case.Message});
        if (Case.Focus) {
            EXPECT_EQ(Form->focusWidget()->objectName(), QString::fromLatin1(Case.Focus));
        }
        EXPECT_TRUE(Form->isVisible());
    }
    EXPECT_TRUE(Server.Requests().isEmpty());
}

// Every field is filled to its limit: 16 bytes of name, 16 digits, 20 letters and 400 bytes of
// suggestion. One more character in any of them is refused by the test above.
TEST_F(FeedbackForm, TheLimitsThemselvesAreAccepted)
{
    Server.Answer(200, GoodAnswer);
    Fill(QString(8, u'张'), QString(16, u'1'), QString(20, u'm'), QString(200, u'好'));
    Submit();
    EXPECT_EQ(Messages.Texts(), QStringList{Sent});
    EXPECT_EQ(Server.Requests().size(), 1);
}

// A failed call keeps the form open with all that was typed, and the next try can go.
TEST_F(FeedbackForm, AFailedCallKeepsTheFormAndItsInput)
{
    const struct
    {
        const char *Name;
        int Status;   // 0: the server never answers
        QByteArray Body;
    } Cases[] = {
        {"an HTTP 500 with a SOAP fault", 500, FaultAnswer},
        {"a SOAP fault under HTTP 200", 200, FaultAnswer},
        {"an answer that is no SOAP envelope", 200, "<html><body>请登录</body></html>"},
        {"a server that never answers", 0, ""},
    };
    // Typed once, before the loop, so the later submissions depend on the form keeping its input
    // after a failure.
    Fill(QStringLiteral("李四"), QString(), QString(), QStringLiteral("界面很好用"));
    for (const auto &Case : Cases) {
        SCOPED_TRACE(Case.Name);
        Messages.Clear();
        if (Case.Status == 0)
            Server.NeverAnswer();
        else
            Server.Answer(Case.Status, Case.Body);
        Submit();
        EXPECT_EQ(Messages.Texts(), QStringList{NotSent});
        EXPECT_TRUE(Form->isVisible());
        // The button is disabled while a call runs; without its return no second try would be
        // possible.
        EXPECT_TRUE(Form->Button1->isEnabled());
        EXPECT_EQ(Form->edtName->text(), QStringLiteral("李四"));
        EXPECT_EQ(Form->memSuggestion->toPlainText(), QStringLiteral("界面很好用"));
    }
    Messages.Clear();
    Server.Answer(200, GoodAnswer);
    Submit();
    EXPECT_EQ(Messages.Texts(), QStringList{Sent});
}

TEST_F(FeedbackForm, NoUsableServerFileIsNoConnection)
{
    Fill(QStringLiteral("李四"), QString(), QString(), QStringLiteral("建议"));
    // In order: no file at all, XML that breaks off, an element without the IP attribute, and a
    // host with a path and a query.
    const QString Files[] = {QString(), QStringLiteral("<SERVER"), QStringLiteral("<SERVER/>"),
                             QStringLiteral("<SERVER IP=\"host/path?x\"/>")};
    for (const QString &Xml : Files) {
        SCOPED_TRACE(Xml.toStdString());
        if (Xml.isEmpty())
            QFile::remove(Dir.filePath(QStringLiteral("ServerIP.xml")));
        else
            WriteServerFile(Xml);
        Messages.Clear();
        QTest::mouseClick(Form->Button1, Qt::LeftButton);
        EXPECT_EQ(Messages.Texts(), QStringList{NotSent});
        EXPECT_TRUE(Form->isVisible());
    }
    EXPECT_TRUE(Server.Requests().isEmpty());
}

// "退出" while the call runs gives it up: no box comes after the form has gone.
TEST_F(FeedbackForm, ExitWhileSendingGivesTheCallUp)
{
    // Keeps the call pending, so the form is still sending when Button2 is clicked.
    Server.NeverAnswer();
    Fill(QString(), QString(), QString(), QStringLiteral("建议"));
    QTest::mouseClick(Form->Button1, Qt::LeftButton);
    EXPECT_TRUE(Form->Sending());
    EXPECT_FALSE(Form->Button1->isEnabled());
    QTest::mouseClick(Form->Button2, Qt::LeftButton);
    EXPECT_FALSE(Form->isVisible());
    EXPECT_FALSE(Form->Sending());
    // 500 ms is longer than the form's timeout of 300 ms, so a call that was still alive would
    // have shown its failure text by then.
    QTest::qWait(500);
    EXPECT_TRUE(Messages.Texts().isEmpty());
}

} // namespace
