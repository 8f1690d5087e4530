// Makes a document of docs/ into the HTML page the desktop opens from the program folder:
//   MakeHelp <document.md> <page.html> [<picture folder>]
// Every picture the document shows is copied into the picture folder beside the page (its
// name relative to the page) and shown from there; without a picture folder the document
// shows none. The document is the small Markdown the documents are written in: headings,
// paragraphs, lists of "- " items, fenced code blocks, code spans, links, pictures, **bold**
// and backslash escapes. Headings get the anchors a Markdown viewer gives them, so the
// document's own links ("#计算书") lead to them in the page too.

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStringList>

#include <cstdio>
#include <stdexcept>

namespace {

struct TPage
{
    QString SourceFolder;     // the document's folder, which its pictures are relative to
    QString PageFolder;       // the page's folder
    QString PictureFolder;    // relative to PageFolder; empty: no pictures allowed
    QStringList Copied;       // pictures copied so far, by their source path
};

QString Escape(const QString &Text)
{
    return Text.toHtmlEscaped();
}

bool IsAsciiPunctuation(QChar Ch)
{
    return Ch.unicode() < 128 && (Ch.isPunct() || QStringView(u"$+<=>^`|~").contains(Ch));
}

// The anchor a Markdown viewer gives a heading: lower case, punctuation dropped, each blank
// a hyphen.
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

// The text of a paragraph, list item or heading in HTML.
QString Inline(TPage &Page, const QString &Text)
{
    static const QRegularExpression Link(QStringLiteral(R"(^(!?)\[([^\]]*)\]\(([^)\s]+)\))"));
    QString Html;
    bool Bold = false;
    for (qsizetype i = 0; i < Text.size();) {
        const QChar Ch = Text[i];
        if (Ch == u'\\' && i + 1 < Text.size() && IsAsciiPunctuation(Text[i + 1])) {
            Html += Escape(Text[i + 1]);
            i += 2;
        } else if (Ch == u'`') {
            const qsizetype End = Text.indexOf(u'`', i + 1);
            if (End < 0) {
                Html += Escape(Text.mid(i));
                break;
            }
            Html += QStringLiteral("<code>") + Escape(Text.mid(i + 1, End - i - 1)) + QStringLiteral("</code>");
            i = End + 1;
        } else if (Ch == u'*' && Text.mid(i, 2) == QStringLiteral("**")) {
            Html += Bold ? QStringLiteral("</strong>") : QStringLiteral("<strong>");
            Bold = !Bold;
            i += 2;
        } else if (const QRegularExpressionMatch Match =
                       Ch == u'[' || Ch == u'!' ? Link.match(Text.mid(i)) : QRegularExpressionMatch();
                   Match.hasMatch()) {
            const QString Target = Match.captured(3);
            if (Match.captured(1) == u"!") {
                Html += QStringLiteral("<img src=\"%1\" alt=\"%2\">")
                            .arg(Escape(PictureSource(Page, Target)), Escape(Match.captured(2)));
            } else {
                Html += QStringLiteral("<a href=\"%1\">%2</a>").arg(Escape(Target), Inline(Page, Match.captured(2)));
            }
            i += Match.capturedLength(0);
        } else {
            Html += Escape(Ch);
            ++i;
        }
    }
    if (Bold)
        Html += QStringLiteral("</strong>");
    return Html;
}

// Lines of one paragraph joined as the reader sees them: a blank between words of Latin
// script, none between Chinese characters.
QString Joined(const QStringList &Lines)
{
    QString Text;
    for (const QString &Line : Lines) {
        const QString Part = Line.trimmed();
        if (!Text.isEmpty() && !Part.isEmpty() && (Text.back().unicode() < 128 || Part.front().unicode() < 128))
            Text += u' ';
        Text += Part;
    }
    return Text;
}

QString Body(TPage &Page, const QStringList &Lines, QString &Title)
{
    static const QRegularExpression Heading(QStringLiteral(R"(^(#{1,6})\s+(.*)$)"));
    static const QRegularExpression Item(QStringLiteral(R"(^[-*]\s+(.*)$)"));
    QString Html;
    QStringList Paragraph;
    QStringList ListItems;   // each the joined text of one item
    QStringList ItemLines;
    const auto EndItem = [&] {
        if (!ItemLines.isEmpty())
            ListItems.append(Joined(ItemLines));
        ItemLines.clear();
    };
    const auto Flush = [&] {
        if (!Paragraph.isEmpty())
            Html += QStringLiteral("<p>") + Inline(Page, Joined(Paragraph)) + QStringLiteral("</p>\n");
        Paragraph.clear();
        EndItem();
        if (!ListItems.isEmpty()) {
            Html += QStringLiteral("<ul>\n");
            for (const QString &Text : ListItems)
                Html += QStringLiteral("<li>") + Inline(Page, Text) + QStringLiteral("</li>\n");
            Html += QStringLiteral("</ul>\n");
        }
        ListItems.clear();
    };
    for (qsizetype n = 0; n < Lines.size(); ++n) {
        const QString &Line = Lines[n];
        if (Line.trimmed().startsWith(QStringLiteral("```"))) {
            Flush();
            const QString Kind = Line.trimmed().mid(3).trimmed();
            QStringList Code;
            for (++n; n < Lines.size() && !Lines[n].trimmed().startsWith(QStringLiteral("```")); ++n)
                Code.append(Lines[n]);
            Html += (Kind.isEmpty() ? QStringLiteral("<pre>") : QStringLiteral("<pre class=\"%1\">").arg(Escape(Kind)))
                    + Escape(Code.join(u'\n')) + QStringLiteral("</pre>\n");
        } else if (Line.trimmed().isEmpty()) {
            Flush();
        } else if (const QRegularExpressionMatch H = Heading.match(Line); H.hasMatch()) {
            Flush();
            const int Level = int(H.captured(1).size());
            const QString Text = H.captured(2).trimmed();
            if (Title.isEmpty())
                Title = Text;
            Html += QStringLiteral("<h%1 id=\"%2\">%3</h%1>\n").arg(Level).arg(Escape(Anchor(Text)), Inline(Page, Text));
        } else if (const QRegularExpressionMatch I = Item.match(Line); I.hasMatch() && Paragraph.isEmpty()) {
            EndItem();
            ItemLines.append(I.captured(1));
        } else if (!ItemLines.isEmpty() && Line.startsWith(u' ')) {
            ItemLines.append(Line);
        } else {
            if (!ItemLines.isEmpty() || !ListItems.isEmpty())
                Flush();
            Paragraph.append(Line);
        }
    }
    Flush();
    return Html;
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
    const QStringList Args = app.arguments();
    if (Args.size() < 3 || Args.size() > 4) {
        std::fputs("usage: MakeHelp <document.md> <page.html> [<picture folder>]\n", stderr);
        return 2;
    }
    try {
        QFile Source(Args[1]);
        if (!Source.open(QIODevice::ReadOnly))
            throw std::runtime_error("cannot read " + Args[1].toStdString());
        const QString Text = QString::fromUtf8(Source.readAll());
        TPage Page;
        Page.SourceFolder = QFileInfo(Args[1]).absolutePath();
        Page.PageFolder = QFileInfo(Args[2]).absolutePath();
        Page.PictureFolder = Args.value(3);
        if (!Page.PictureFolder.isEmpty())
            QDir(Page.PageFolder + u'/' + Page.PictureFolder).removeRecursively();   // no picture left from before
        QString Title;
        const QString Html = Body(Page, Text.split(u'\n'), Title);
        const QString Document = QStringLiteral("<!DOCTYPE html>\n<html lang=\"zh-CN\">\n<head>\n<meta charset=\"utf-8\">\n"
                                                "<title>%1</title>\n<style>\n%2</style>\n</head>\n<body>\n%3</body>\n</html>\n")
                                     .arg(Escape(Title), QString::fromLatin1(Style), Html);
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
