// Makes a document of docs/ into the HTML page the desktop opens from the program folder:
//   MakeHelp <document.md> <page.html> [<picture folder>] [--page <other.md>=<other.html>]...
// The Markdown is turned into HTML by md4c (raw HTML in a document is shown as text), and
// the page is then made what a reader of the program folder needs:
// - every picture the document shows is copied into the picture folder beside the page
//   and shown from there (its name relative to the page); without a picture folder the
//   document shows none;
// - headings get the anchors a Markdown viewer gives them, so the document's own links
//   ("#计算书") lead to them in the page too, and those links name the anchor as it is
//   written rather than percent-encoded;
// - a link to another document that has a page of its own beside this one (each named by
//   --page, relative to the document's folder) leads to that page;
// - the lines of a paragraph are joined as the reader sees them: a blank between words of
//   Latin script, none between Chinese characters.

#include <md4c-html.h>

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStringList>
#include <QUrl>

#include <cstdio>
#include <stdexcept>

namespace {

struct TPage
{
    QString SourceFolder;     // the document's folder, which its pictures are relative to
    QString PageFolder;       // the page's folder
    QString PictureFolder;    // relative to PageFolder; empty: no pictures allowed
    QStringList Copied;       // pictures copied so far, by their source path
    QHash<QString, QString> Pages; // the pages of other documents, by the document's path
};

// Each match of Pattern in Html replaced by what Replace makes of it.
template <typename TReplace>
QString Replaced(const QString &Html, const QRegularExpression &Pattern, TReplace Replace)
{
    QString Out;
    qsizetype From = 0;
    for (auto it = Pattern.globalMatch(Html); it.hasNext();) {
        const QRegularExpressionMatch Match = it.next();
        Out += QStringView(Html).sliced(From, Match.capturedStart() - From);
        Out += Replace(Match);
        From = Match.capturedEnd();
    }
    return Out + Html.sliced(From);
}

// HTML text back to the characters it stands for (what md4c writes: the four named
// entities and numeric references), in one pass, so that nothing is read twice.
QString Unescaped(const QString &Html)
{
    static const QRegularExpression Entity(QStringLiteral("&(?:#([0-9]+)|#[xX]([0-9A-Fa-f]+)|(quot|lt|gt|amp));"));
    return Replaced(Html, Entity, [](const QRegularExpressionMatch &Match) {
        if (Match.hasCaptured(3)) {
            const QString name = Match.captured(3);
            return QString(name == u"quot" ? u'"' : name == u"lt" ? u'<' : name == u"gt" ? u'>' : u'&');
        }
        const char32_t code = Match.hasCaptured(1) ? Match.captured(1).toUInt() : Match.captured(2).toUInt(nullptr, 16);
        return QString::fromUcs4(&code, 1);
    });
}

// The text of an HTML fragment, its tags left out (still HTML-escaped).
QString TagsRemoved(QString Html)
{
    static const QRegularExpression Tag(QStringLiteral("<[^>]*>"));
    return Html.remove(Tag);
}

// The anchor a Markdown viewer gives a heading: its text in lower case, punctuation
// dropped, each blank a hyphen.
QString Anchor(const QString &Text)
{
    QString Id;
    for (QChar Ch : Text.trimmed().toLower()) {
        if (Ch == u' ')
            Id += u'-';
        else if (Ch.isLetterOrNumber() || Ch.isMark() || Ch == u'-' || Ch == u'_')
            Id += Ch;
    }
    return Id;
}

// A link's address as the document wrote it: md4c percent-encodes every byte beyond ASCII
// (an encoding the document wrote itself, which is ASCII, stays as it is).
QString Address(const QString &Html)
{
    const QByteArray Encoded = Unescaped(Html).toUtf8();
    QByteArray Out;
    for (qsizetype i = 0; i < Encoded.size(); ++i) {
        bool Hex = false;
        const int Byte = i + 2 < Encoded.size() && Encoded[i] == '%' ? Encoded.mid(i + 1, 2).toInt(&Hex, 16) : 0;
        if (Hex && Byte >= 0x80) {
            Out += char(Byte);
            i += 2;
        } else {
            Out += Encoded[i];
        }
    }
    return QString::fromUtf8(Out);
}

// A picture's file, relative to the document.
QString PictureFile(const QString &Html)
{
    return QUrl::fromPercentEncoding(Unescaped(Html).toUtf8());
}

QString PictureSource(TPage &Page, const QString &Target)
{
    if (Page.PictureFolder.isEmpty())
        throw std::runtime_error("a picture in a document that is made without pictures: " + Target.toStdString());
    const QString Source = QDir::cleanPath(Page.SourceFolder + u'/' + Target);
    if (!QFileInfo(Source).isFile())
        throw std::runtime_error("no such picture: " + Source.toStdString());
    const QString Shown = Page.PictureFolder + u'/' + QFileInfo(Source).fileName();
    if (!Page.Copied.contains(Source)) {
        const QString Copy = Page.PageFolder + u'/' + Shown;
        QDir().mkpath(QFileInfo(Copy).path());
        QFile::remove(Copy);
        if (!QFile::copy(Source, Copy))
            throw std::runtime_error("cannot copy " + Source.toStdString() + " to " + Copy.toStdString());
        Page.Copied.append(Source);
    }
    return Shown;
}

// The line breaks md4c keeps inside a paragraph, outside preformatted blocks: none where
// Chinese text meets Chinese text on both sides, a blank wherever Latin script is on
// either side (HTML shows a line break as a blank).
QString JoinedLines(const QString &Html)
{
    static const QRegularExpression Pre(QStringLiteral("<pre[ >].*?</pre>"), QRegularExpression::DotMatchesEverythingOption);
    const auto Join = [](QStringView Text) {
        QString Out;
        Out.reserve(Text.size());
        for (qsizetype i = 0; i < Text.size(); ++i) {
            if (Text[i] == u'\n' && i > 0 && i + 1 < Text.size() && Text[i - 1].unicode() >= 128 && Text[i + 1].unicode() >= 128)
                continue;
            Out += Text[i];
        }
        return Out;
    };
    QString Out;
    qsizetype From = 0;
    for (auto it = Pre.globalMatch(Html); it.hasNext();) {
        const QRegularExpressionMatch Match = it.next();
        Out += Join(QStringView(Html).sliced(From, Match.capturedStart() - From));
        Out += Match.captured(0);
        From = Match.capturedEnd();
    }
    return Out + Join(QStringView(Html).sliced(From));
}

QString Body(TPage &Page, const QByteArray &Markdown, QString &Title)
{
    QByteArray Rendered;
    const auto Collect = [](const MD_CHAR *Text, MD_SIZE Size, void *Into) {
        static_cast<QByteArray *>(Into)->append(Text, qsizetype(Size));
    };
    if (md_html(Markdown.constData(), MD_SIZE(Markdown.size()), Collect, &Rendered, MD_FLAG_NOHTML | MD_FLAG_TABLES,
                MD_HTML_FLAG_SKIP_UTF8_BOM)
        != 0)
        throw std::runtime_error("the Markdown could not be read");
    QString Html = JoinedLines(QString::fromUtf8(Rendered));

    static const QRegularExpression Heading(QStringLiteral("<h([1-6])>(.*?)</h\\1>"));
    Html = Replaced(Html, Heading, [&Title](const QRegularExpressionMatch &Match) {
        const QString Text = TagsRemoved(Match.captured(2));
        if (Title.isEmpty())
            Title = Text;
        return QStringLiteral("<h%1 id=\"%2\">%3</h%1>").arg(Match.captured(1), Anchor(Unescaped(Text)).toHtmlEscaped(), Match.captured(2));
    });
    static const QRegularExpression Picture(QStringLiteral("<img src=\"([^\"]*)\""));
    Html = Replaced(Html, Picture, [&Page](const QRegularExpressionMatch &Match) {
        return QStringLiteral("<img src=\"") + PictureSource(Page, PictureFile(Match.captured(1))).toHtmlEscaped() + u'"';
    });
    static const QRegularExpression Link(QStringLiteral("<a href=\"([^\"]*)\""));
    return Replaced(Html, Link, [&Page](const QRegularExpressionMatch &Match) {
        QString Target = Address(Match.captured(1));
        const qsizetype Hash = Target.indexOf(u'#');
        const QString Document = QDir::cleanPath(Page.SourceFolder + u'/' + Target.left(Hash));
        if (Hash != 0 && Page.Pages.contains(Document))
            Target = Page.Pages.value(Document) + (Hash > 0 ? Target.mid(Hash) : QString());
        return QStringLiteral("<a href=\"") + Target.toHtmlEscaped() + u'"';
    });
}

const char *const Style = R"(body { font-family: sans-serif; max-width: 60em; margin: 2em auto; padding: 0 1em; line-height: 1.6; }
img { max-width: 100%; border: 1px solid #ccc; }
code, pre { font-family: monospace; background: #f4f4f4; }
pre { padding: 0.6em; overflow-x: auto; }
h1, h2 { border-bottom: 1px solid #ddd; }
)";

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QStringList Args = app.arguments();
    QStringList OtherPages;
    for (qsizetype i = 1; i + 1 < Args.size();) {
        if (Args[i] == u"--page" && Args[i + 1].contains(u'=')) {
            OtherPages << Args[i + 1];
            Args.remove(i, 2);
        } else {
            ++i;
        }
    }
    if (Args.size() < 3 || Args.size() > 4 || Args.contains(QStringLiteral("--page"))) {
        std::fputs("usage: MakeHelp <document.md> <page.html> [<picture folder>] [--page <other.md>=<other.html>]...\n", stderr);
        return 2;
    }
    try {
        QFile Source(Args[1]);
        if (!Source.open(QIODevice::ReadOnly))
            throw std::runtime_error("cannot read " + Args[1].toStdString());
        const QByteArray Markdown = Source.readAll();
        TPage Page;
        Page.SourceFolder = QFileInfo(Args[1]).absolutePath();
        Page.PageFolder = QFileInfo(Args[2]).absolutePath();
        Page.PictureFolder = Args.value(3);
        for (const QString &Other : OtherPages) {
            const qsizetype Equals = Other.indexOf(u'=');
            Page.Pages.insert(QDir::cleanPath(Page.SourceFolder + u'/' + Other.left(Equals)), Other.mid(Equals + 1));
        }
        if (!Page.PictureFolder.isEmpty())
            QDir(Page.PageFolder + u'/' + Page.PictureFolder).removeRecursively();   // no picture left from before
        QString Title;
        const QString Html = Body(Page, Markdown, Title);
        const QString Document = QStringLiteral("<!DOCTYPE html>\n<html lang=\"zh-CN\">\n<head>\n<meta charset=\"utf-8\">\n"
                                                "<title>%1</title>\n<style>\n%2</style>\n</head>\n<body>\n%3</body>\n</html>\n")
                                     .arg(Title, QString::fromLatin1(Style), Html);
        QDir().mkpath(Page.PageFolder);
        QSaveFile Page_(Args[2]);
        if (!Page_.open(QIODevice::WriteOnly) || Page_.write(Document.toUtf8()) < 0 || !Page_.commit())
            throw std::runtime_error("cannot write " + Args[2].toStdString());
    } catch (const std::exception &Error) {
        std::fprintf(stderr, "MakeHelp: %s\n", Error.what());
        return 1;
    }
    return 0;
}
