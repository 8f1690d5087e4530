#include "unDesktopFiles.h"

#include "unPlatformPaths.h"
#include "unSafeWrite.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QProcess>
#include <QStandardPaths>

#include <clocale>

#include <langinfo.h>
#include <strings.h>

namespace {

QString BareExtension(const QString &Extension)
{
    QString bare = Extension;
    bare.remove(QLatin1Char('.'));
    return bare;
}

QString XmlEscaped(const QString &Text)
{
    return Text.toHtmlEscaped();
}

// A value of a desktop entry: backslashes and line breaks escaped.
QString DesktopValue(const QString &Text)
{
    QString out;
    for (const QChar c : Text) {
        switch (c.unicode()) {
        case u'\\': out += QStringLiteral("\\\\"); break;
        case u'\n': out += QStringLiteral("\\n"); break;
        case u'\r': out += QStringLiteral("\\r"); break;
        case u'\t': out += QStringLiteral("\\t"); break;
        default: out += c;
        }
    }
    return out;
}

// True when the file was written.
bool WriteWhenDifferent(const QString &Path, const QByteArray &Text)
{
    QFile existing(Path);
    if (existing.open(QIODevice::ReadOnly) && existing.size() == Text.size() && existing.readAll() == Text)
        return false;
    existing.close();
    if (!QDir().mkpath(QFileInfo(Path).absolutePath()))
        return false;
    return SafeWriteFile(Path, Text);
}

} // namespace

QString FileTypeMimeName(const TQsFileType &Type)
{
    QString key = Type.Key.isEmpty() ? BareExtension(Type.Extension) + QStringLiteral("_Auto_File") : Type.Key;
    key = key.toLower();
    key.replace(QLatin1Char('_'), QLatin1Char('-'));
    return QStringLiteral("application/x-") + key;
}

QByteArray MimePackageText(const TQsFileType &Type)
{
    const QString description = XmlEscaped(Type.Description);
    QString xml = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                 "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
                                 "  <mime-type type=\"%1\">\n"
                                 "    <comment>%2</comment>\n"
                                 "    <comment xml:lang=\"zh_CN\">%2</comment>\n"
                                 "    <glob pattern=\"*.%3\" weight=\"80\"/>\n"
                                 "  </mime-type>\n"
                                 "</mime-info>\n")
                      .arg(FileTypeMimeName(Type), description, XmlEscaped(BareExtension(Type.Extension)));
    return xml.toUtf8();
}

QString DesktopExecProgram(const QString &ProgramPath)
{
    // Inside the quotation marks '"', '`', '$' and '\' take a backslash; '%' is doubled,
    // as the field codes start with it.
    QString quoted = QStringLiteral("\"");
    for (const QChar c : ProgramPath) {
        if (c == u'"' || c == u'`' || c == u'$' || c == u'\\')
            quoted += QLatin1Char('\\');
        if (c == u'%')
            quoted += QLatin1Char('%');
        quoted += c;
    }
    quoted += QLatin1Char('"');
    return quoted;
}

QByteArray DesktopEntryText(const TQsDesktopProgram &Program, const QList<TQsFileType> &Types)
{
    QStringList mimeTypes;
    for (const TQsFileType &type : Types)
        if (type.Opens && !BareExtension(type.Extension).isEmpty())
            mimeTypes << FileTypeMimeName(type);
    QString text = QStringLiteral("[Desktop Entry]\nType=Application\nVersion=1.0\n");
    text += QStringLiteral("Name=%1\n").arg(DesktopValue(Program.Name));
    // The Exec value is escaped once more as a value of the file.
    text += QStringLiteral("Exec=%1 %f\n").arg(DesktopValue(DesktopExecProgram(Program.ProgramPath)));
    text += QStringLiteral("Terminal=false\nNoDisplay=false\nCategories=Office;\n");
    if (!mimeTypes.isEmpty())
        text += QStringLiteral("MimeType=%1;\n").arg(mimeTypes.join(QLatin1Char(';')));
    return text.toUtf8();
}

QString XdgDataHome()
{
    return XdgBaseFolder("XDG_DATA_HOME", QStringLiteral(".local/share"));
}

QStringList RegisterFileTypes(const TQsDesktopProgram &Program, const QList<TQsFileType> &Types)
{
    QStringList written;
    if (Program.ProgramPath.isEmpty())
        return written;
    const QString dataHome = XdgDataHome();
    bool mimeChanged = false;
    QList<TQsFileType> registered;
    for (const TQsFileType &type : Types) {
        if (BareExtension(type.Extension).isEmpty())
            continue;
        registered << type;
        QString name = FileTypeMimeName(type).mid(QStringLiteral("application/").size());
        const QString path = dataHome + QStringLiteral("/mime/packages/") + name + QStringLiteral(".xml");
        if (WriteWhenDifferent(path, MimePackageText(type))) {
            written << path;
            mimeChanged = true;
        }
    }
    if (!Program.Id.isEmpty() && !registered.isEmpty()) {
        const QString path = dataHome + QStringLiteral("/applications/") + Program.Id + QStringLiteral(".desktop");
        if (WriteWhenDifferent(path, DesktopEntryText(Program, registered)))
            written << path;
    }
    // The desktop reads the packages through its cache; it is made again, in the
    // background, only when a package changed.
    if (mimeChanged) {
        const QString tool = QStandardPaths::findExecutable(QStringLiteral("update-mime-database"));
        if (!tool.isEmpty())
            QProcess::startDetached(tool, {dataHome + QStringLiteral("/mime")});
    }
    return written;
}

bool IsUtf8Codeset()
{
    const char *codeset = nl_langinfo(CODESET);
    return codeset && (strcasecmp(codeset, "UTF-8") == 0 || strcasecmp(codeset, "utf8") == 0);
}

void UseChineseLocale()
{
    // Qt's dialogs format dates through the system locale, which Qt reads from these
    // variables once: set before the application starts, they make it Chinese. What the
    // system's LC_ALL said of the character set stays with LC_CTYPE.
    const QByteArray all = qgetenv("LC_ALL");
    if (!all.isEmpty()) {
        if (qEnvironmentVariableIsEmpty("LC_CTYPE"))
            qputenv("LC_CTYPE", all);
        qunsetenv("LC_ALL");
    }
    for (const char *name : {"LC_NUMERIC", "LC_TIME", "LC_MONETARY", "LC_MEASUREMENT", "LC_PAPER", "LC_MESSAGES"})
        qputenv(name, "zh_CN.UTF-8");
    // Qt reads these variables itself. The C library takes a locale for all categories or
    // for none: without the Chinese locale installed, the application's setlocale(LC_ALL, "")
    // fails and would leave the plain C locale, in which the database client cannot pass a
    // Chinese file name on. The character set is taken here, category by category, and a
    // failing call later leaves it as it is.
    if (!std::setlocale(LC_ALL, "")) {
        std::setlocale(LC_CTYPE, "");
        for (int category : {LC_NUMERIC, LC_TIME, LC_MONETARY, LC_MEASUREMENT, LC_PAPER, LC_MESSAGES})
            std::setlocale(category, "");
    }
    // The character set is UTF-8 whatever the user's is. A session without a locale (LANG
    // and LC_ALL unset, LANG=C) or with one the system has not generated leaves the C
    // library's ASCII, in which the database engine cannot take a Chinese file name and
    // the library does not open. The environment says it as well, for what reads the
    // locale anew (the database engine, Qt, the programs started from here).
    if (!IsUtf8Codeset()) {
        for (const char *name : {"C.UTF-8", "C.utf8"}) {
            if (std::setlocale(LC_CTYPE, name)) {
                qputenv("LC_CTYPE", name);
                break;
            }
        }
    }
    QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));
}
