/*
 * Checks how a program is registered with a freedesktop desktop: the quoting of its path for the
 * Exec line, and the desktop entry and MIME package files that RegisterFileTypes writes. The
 * registration tests point XDG_DATA_HOME at a temporary folder, so the files land there and not in
 * the user's own data folder. They compare the returned list of written paths with the files on
 * disk, and later steps build on files left by earlier ones.
 */
#include "unDesktopFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

namespace {

// A file that can't be opened reads as empty, so a missing file shows up as a failed content
// check.
QByteArray ReadAll(const QString &Path)
{
    QFile f(Path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

TEST(DesktopFiles, TheProgramPathIsQuotedForTheExecLine)
{
    // Inside the quotes a quote, backslash, dollar or backtick gets a backslash, while a percent
    // sign is doubled because it starts a field code such as %f. Spaces and Chinese characters
    // stay as they are.
    const struct
    {
        const char *Path;
        const char *Exec;
    } rows[] = {
        {"/opt/qs/Vistrel", "\"/opt/qs/Vistrel\""},
        {"/opt/启衡 算量/Vistrel", "\"/opt/启衡 算量/Vistrel\""},
        {"/opt/a\"b/$x`y/Vistrel", "\"/opt/a\\\"b/\\$x\\`y/Vistrel\""},
        {"/opt/100%/Vistrel", "\"/opt/100%%/Vistrel\""},
        {"/opt/a\\b/Vistrel", "\"/opt/a\\\\b/Vistrel\""},
    };
    for (const auto &row : rows)
        EXPECT_EQ(DesktopExecProgram(QString::fromUtf8(row.Path)), QString::fromUtf8(row.Exec)) << row.Path;
}

class DesktopRegistration : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Must be read before the next line overwrites it; TearDown puts this value back.
        FPrevious = qgetenv("XDG_DATA_HOME");
        qputenv("XDG_DATA_HOME", QFile::encodeName(FHome.path()));
    }
    void TearDown() override { qputenv("XDG_DATA_HOME", FPrevious); }

    QTemporaryDir FHome;
    QByteArray FPrevious;
    const TQsFileType FReport{".vpx", "DAVAVIZADER", "启衡算量报表文件"};
    const TQsDesktopProgram FReader{"vistrel", "启衡算量报表阅读器", "/opt/启衡 算量/Vistrel"};
};

TEST_F(DesktopRegistration, WritesTheDesktopEntryAndTheMimeTypeOnlyWhenMissingOrDifferent)
{
    const QString desktop = FHome.path() + "/applications/vistrel.desktop";
    const QString mime = FHome.path() + "/mime/packages/x-davavizader.xml";
    EXPECT_EQ(XdgDataHome(), FHome.path());
    // The list compares in order: MIME package first, desktop entry last.
    EXPECT_EQ(RegisterFileTypes(FReader, {FReport}), QStringList({mime, desktop}));

    const QString entry = QString::fromUtf8(ReadAll(desktop));
    EXPECT_TRUE(entry.startsWith("[Desktop Entry]\n")) << entry.toStdString();
    EXPECT_TRUE(entry.contains("\nExec=\"/opt/启衡 算量/Vistrel\" %f\n")) << entry.toStdString();
    EXPECT_TRUE(entry.contains("\nMimeType=application/x-davavizader;\n")) << entry.toStdString();
    EXPECT_TRUE(entry.contains("\nName=启衡算量报表阅读器\n"));
    const QString package = QString::fromUtf8(ReadAll(mime));
    EXPECT_TRUE(package.contains("<mime-type type=\"application/x-davavizader\">")) << package.toStdString();
    EXPECT_TRUE(package.contains("<comment>启衡算量报表文件</comment>"));
    EXPECT_TRUE(package.contains("<glob pattern=\"*.vpx\""));

    // The same again writes nothing; a changed or removed file is written again.
    const QDateTime written = QFileInfo(desktop).lastModified();
    EXPECT_TRUE(RegisterFileTypes(FReader, {FReport}).isEmpty());
    // Catches a rewrite with identical content, which comparing the text would miss.
    EXPECT_EQ(QFileInfo(desktop).lastModified(), written);
    QFile::remove(mime);
    QFile changed(desktop);
    ASSERT_TRUE(changed.open(QIODevice::WriteOnly | QIODevice::Append));
    changed.write("X-Edited=1\n");
    changed.close();
    EXPECT_EQ(RegisterFileTypes(FReader, {FReport}), QStringList({mime, desktop}));
    // The appended line is gone, so the entry is replaced whole, not merged.
    EXPECT_EQ(QString::fromUtf8(ReadAll(desktop)), entry);

    // A program that moved is registered at its new place.
    TQsDesktopProgram moved = FReader;
    moved.ProgramPath = "/usr/local/bin/Vistrel";
    // Only the desktop entry holds the program path, so the MIME package still matches and isn't
    // listed.
    EXPECT_EQ(RegisterFileTypes(moved, {FReport}), QStringList({desktop}));
    EXPECT_TRUE(ReadAll(desktop).contains("Exec=\"/usr/local/bin/Vistrel\" %f\n"));
}

// The main program names its projects and the report files it exports; it opens only
// the projects. Without an extension or a program path nothing is written.
TEST_F(DesktopRegistration, TheMainProgramNamesBothTypesAndOpensItsProjects)
{
    const TQsFileType project{".qsf", "", "启衡工程量计算式项目文件"};
    TQsFileType report = FReport;
    // Keeps the type out of the MimeType line, yet its package is still written: two packages and
    // one entry make the three paths below.
    report.Opens = false;
    // With no type name given, the MIME name is built from the extension.
    EXPECT_EQ(FileTypeMimeName(project), "application/x-qsf-auto-file");
    const QStringList written = RegisterFileTypes({"tabulon2009", "工程量计算书", "/opt/qs/Tabulon2009"}, {project, report});
    EXPECT_EQ(written.size(), 3);
    const QByteArray entry = ReadAll(FHome.path() + "/applications/tabulon2009.desktop");
    EXPECT_TRUE(entry.contains("\nMimeType=application/x-qsf-auto-file;\n")) << entry.constData();
    EXPECT_TRUE(QFileInfo::exists(FHome.path() + "/mime/packages/x-qsf-auto-file.xml"));
    // Both programs write the report type alike, so neither rewrites the other's file.
    EXPECT_TRUE(RegisterFileTypes({QString(), QString(), "/opt/qs/Vistrel"}, {FReport}).isEmpty());
    EXPECT_EQ(ReadAll(FHome.path() + "/mime/packages/x-davavizader.xml"), MimePackageText(FReport));

    QTemporaryDir other;
    // A fresh folder, so an empty result can't come from files that already match.
    qputenv("XDG_DATA_HOME", QFile::encodeName(other.path()));
    EXPECT_TRUE(RegisterFileTypes({"vistrel", "x", ""}, {FReport}).isEmpty());
    // A lone dot counts as no extension.
    EXPECT_TRUE(RegisterFileTypes(FReader, {{".", "", "无"}}).isEmpty());
    EXPECT_TRUE(QDir(other.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty());
}

} // namespace
