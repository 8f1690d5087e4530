#pragma once

// A machine whose only Chinese face is one family, for the tests and the benchmarks of the
// printed reports: while it lives, every Chinese face the program's substitutions name (宋体,
// 黑体, ...) stands for that family alone.

#include "unInstallFontSubstitutes.h"

#include <QFont>
#include <QFontDatabase>
#include <QFontInfo>
#include <QString>
#include <QStringList>

#include <utility>
#include <vector>

class TQsOneChineseFace
{
public:
    // Family, from the face of File when one is given (added to the font database after the
    // substitutions change: its caches go with it).
    explicit TQsOneChineseFace(const QString &Family, const QString &File = QString()) : FFamily(Family)
    {
        InstallFontSubstitutes();
        for (const TFontSubstitute &s : FontSubstitutes())
            if (s.Name.front().unicode() >= 0x2E80) {
                FSaved.emplace_back(s.Name, QFont::substitutes(s.Name));
                QFont::removeSubstitutions(s.Name);
                QFont::insertSubstitution(s.Name, Family);
            }
        if (!File.isEmpty())
            FAdded = QFontDatabase::addApplicationFont(File);
    }
    ~TQsOneChineseFace()
    {
        for (const auto &[name, families] : FSaved) {
            QFont::removeSubstitutions(name);
            QFont::insertSubstitutions(name, families);
        }
        if (FAdded >= 0)
            QFontDatabase::removeApplicationFont(FAdded);
    }
    TQsOneChineseFace(const TQsOneChineseFace &) = delete;
    TQsOneChineseFace &operator=(const TQsOneChineseFace &) = delete;

    // Whether the report's faces resolve to the family.
    bool Holds() const { return QFontInfo(QFont(QStringLiteral("宋体"))).family() == FFamily; }

private:
    QString FFamily;
    std::vector<std::pair<QString, QStringList>> FSaved;
    int FAdded = -1;
};
