/*
 * Turns the readable source into the binary dictionary in two passes: the lines are parsed into
 * categories holding their variables, then written out with each count ahead of its items. Dict is
 * cleared only after the parse succeeds, so a refused source leaves it as it was.
 */
#include "unPrintDictWriter.h"

#include <QList>
#include <QStringList>

namespace {

// A tag byte 4, then the value low byte first: 258 gives 4, 2, 1, 0, 0.
void Int(QByteArray &Out, qint32 V)
{
    Out.append(char(4));
    for (int i = 0; i < 4; ++i)
        Out.append(char(quint32(V) >> (8 * i) & 0xff));
}

void Str(QByteArray &Out, const QString &S)
{
    // The length written counts UTF-8 bytes, not characters: 长 alone gives 3.
    const QByteArray utf8 = S.toUtf8();
    Out.append(char(20));
    for (int i = 0; i < 4; ++i)
        Out.append(char(quint32(utf8.size()) >> (8 * i) & 0xff));
    Out.append(utf8);
}

struct TVar
{
    QString Name, Field;
    int Type;
};

struct TCat
{
    QString Name;
    QList<TVar> Vars;
};

} // namespace

bool MakePrintDict(const QString &Source, QByteArray &Dict, QString &Error)
{
    QList<TCat> cats;
    const QStringList lines = Source.split(u'\n');
    for (int n = 0; n < lines.size(); ++n) {
        const QString line = lines[n].trimmed();
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        if (line.startsWith(u'[') && line.endsWith(u']')) {
            cats.append({line.mid(1, line.size() - 2), {}});
            continue;
        }
        const QStringList parts = line.split(u'\t', Qt::SkipEmptyParts);
        bool ok = false;
        const int type = parts.size() == 3 ? parts[2].trimmed().toInt(&ok) : 0;
        // The empty check comes first because cats.last() needs a category; ok stays false unless
        // there are exactly three parts. Under [A], A_x passes and B_x is refused.
        if (cats.isEmpty() || !ok || (type != 0 && type != 1)
            || !parts[0].startsWith(cats.last().Name + QLatin1Char('_'))) {
            Error = QStringLiteral("line %1: %2").arg(n + 1).arg(line);
            return false;
        }
        cats.last().Vars.append({parts[0].trimmed(), parts[1].trimmed(), type});
    }
    Dict.clear();
    Dict.append(char(1));
    Int(Dict, qint32(cats.size()));
    for (const TCat &c : cats) {
        Str(Dict, c.Name);
        Int(Dict, qint32(c.Vars.size()));
        for (const TVar &v : c.Vars) {
            Str(Dict, v.Name);
            Str(Dict, v.Field);
            Int(Dict, v.Type);
        }
    }
    Dict.append(char(0));
    return true;
}
