/*
 * Turns a list of texts into one line and back. The writer quotes the texts that the reader would
 * otherwise split or misread, and both sides rest on IsBlank, kQuote and kComma, so a change to
 * one of these alters writing and reading together. Reading is one forward scan in which
 * skipBlanks shares and moves the position.
 */
#include "unCommaText.h"

namespace {

constexpr QChar kQuote = u'"';
constexpr QChar kComma = u',';

// A NUL cannot stand in the stored form; it separates texts like a blank.
bool IsBlank(QChar Ch)
{
    return Ch.unicode() <= 32;
}

bool NeedsQuotes(const QString &Text)
{
    for (const QChar ch : Text)
        if (IsBlank(ch) || ch == kQuote || ch == kComma)
            return true;
    return false;
}

QString Quoted(const QString &Text)
{
    QString doubled = Text;
    doubled.replace(kQuote, QStringLiteral("\"\""));
    return kQuote + doubled + kQuote;
}

} // namespace

QString ListToCommaText(const QStringList &List)
{
    if (List.size() == 1 && List.first().isEmpty())
        return QStringLiteral("\"\"");
    QStringList parts;
    parts.reserve(List.size());
    // An empty text among several needs no quotes: "a" and an empty text give a, with a closing
    // comma, which reads back as two texts.
    for (const QString &text : List)
        parts << (NeedsQuotes(text) ? Quoted(text) : text);
    return parts.join(kComma);
}

QStringList CommaTextToList(const QString &Text)
{
    QStringList result;
    const qsizetype length = Text.size();
    qsizetype pos = 0;
    const auto skipBlanks = [&] {
        while (pos < length && IsBlank(Text.at(pos)))
            ++pos;
    };
    skipBlanks();
    while (pos < length) {
        QString value;
        if (Text.at(pos) == kQuote) {
            ++pos;
            while (pos < length) {
                const QChar ch = Text.at(pos++);
                if (ch != kQuote) {
                    value += ch;
                } else if (pos < length && Text.at(pos) == kQuote) {
                    value += kQuote;
                    ++pos;
                } else {
                    break;
                }
            }
        } else {
            const qsizetype start = pos;
            // At a comma this takes nothing and gives an empty text; the comma step below then
            // moves pos on, so the loop still ends.
            while (pos < length && !IsBlank(Text.at(pos)) && Text.at(pos) != kComma)
                ++pos;
            value = Text.mid(start, pos - start);
        }
        result << value;
        skipBlanks();
        if (pos < length && Text.at(pos) == kComma) {
            if (pos + 1 == length)
                result << QString();
            ++pos;
            skipBlanks();
        }
    }
    return result;
}
