// The settings writer: GBK where GBK holds the document, UTF-8 where a character GBK lacks
// stands outside texts and attribute values, and never bytes that do not read back.

#include "unQsXmlDocFile.h"

#include "qsTestSupport.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTextStream>

#include <gtest/gtest.h>

namespace {

QByteArray ReadAll(const QString &Path)
{
    QFile file(Path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The document element as text (the file's declaration aside).
QString ElementText(const QDomDocument &Document)
{
    QString text;
    QTextStream out(&text);
    Document.documentElement().save(out, 1);
    return text;
}

struct TSettingsCase
{
    const char *Name;
    const char *Text;
    const char *Declared; // the encoding the file is written in
    const char *Holds;    // bytes the file holds
};

TEST(SettingsWriter, EveryDocumentReadsBackAsItWasWritten)
{
    const TSettingsCase cases[] = {
        {"GBK text", "<Root a=\"钢筋\">混凝土</Root>", "GB2312", nullptr},
        {"references in a text and a value", "<Root a=\"😀\">기호</Root>", "GB2312", "&#128512;"},
        {"a symbol in CDATA", "<Root><![CDATA[😀]]></Root>", "UTF-8", "<![CDATA[\xF0\x9F\x98\x80]]>"},
        {"an attribute name", "<Root 기호=\"1\"/>", "UTF-8", "\xEA\xB8\xB0\xED\x98\xB8=\"1\""},
        {"an element name", "<기호>1</기호>", "UTF-8", nullptr},
        {"a comment", "<Root><!--😀--></Root>", "UTF-8", nullptr},
    };
    QTemporaryDir dir;
    for (const TSettingsCase &c : cases) {
        SCOPED_TRACE(c.Name);
        const QString path = dir.filePath(QStringLiteral("设置.xml"));
        QDomDocument document;
        ASSERT_TRUE(document.setContent(QString::fromUtf8(c.Text)));
        QString error;
        ASSERT_TRUE(SaveSettingsDocument(path, document, error)) << error.toStdString();
        const QByteArray bytes = ReadAll(path);
        EXPECT_TRUE(bytes.startsWith("<?xml version=\"1.0\" encoding=\"" + QByteArray(c.Declared) + "\"?>"))
            << bytes.left(60).toStdString();
        if (c.Holds)
            EXPECT_TRUE(bytes.contains(c.Holds)) << bytes.toStdString();
        QDomDocument back;
        ASSERT_TRUE(LoadSettingsDocument(path, back, error)) << error.toStdString();
        EXPECT_EQ(ElementText(back), ElementText(document));
    }
}

TEST(SettingsWriter, TextThatWouldNotReadBackLeavesTheFileAsItWas)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("布局.xml"));
    QString error;
    ASSERT_TRUE(SaveSettingsText(path, QStringLiteral("<Layout/>"), error));
    const QByteArray before = ReadAll(path);
    EXPECT_FALSE(SaveSettingsText(path, QStringLiteral("<Layout><Col></Layout>"), error));
    EXPECT_TRUE(error.contains(QStringLiteral("没有保存"))) << error.toStdString();
    EXPECT_EQ(ReadAll(path), before);
}

// A settings file far larger than any is refused before it is read, with the damaged-file
// message; so is the server file of the feedback, whose reader shares the bound.
TEST(SettingsWriter, AFileFarLargerThanAnySettingsFileIsRefusedUnread)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Precision.prs"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("<?xml version=\"1.0\"?><Rules>");
    ASSERT_TRUE(file.resize(qint64(1) << 30));
    file.close();
    const auto load = [&]() -> QString {
        QDomDocument document;
        QString error;
        if (LoadSettingsDocument(path, document, error))
            return QStringLiteral("read");
        return error == TooLargeFileMessage(path) ? QString() : error;
    };
    EXPECT_EQ(load(), QString());
    const auto bounded = QsTest::RunWithinBounds(qint64(256) << 20, 10, load);
    if (bounded)
        EXPECT_EQ(*bounded, QString());
    EXPECT_EQ(QFileInfo(path).size(), qint64(1) << 30);
}

} // namespace
