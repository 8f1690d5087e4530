#pragma once

#include "gloQsConst.h"
#include "unQsStbFile.h"

#include <QList>
#include <QPair>
#include <QString>

#include <gtest/gtest.h>

namespace QsTest {

// Writes a main settings table whose record set "SYSDEF" holds these keys and values.
inline void WriteSettingsTable(const QString &path, const QList<QPair<QString, QString>> &values)
{
    TQsStbFile table;
    table.SetCaption(QStringLiteral("系统默认参数"));
    TQsStbRecordSet *set = table.AddRecordSet(SettingsRecordSet.toString());
    set->SetInverted(true);
    set->AddField(SettingsKeyField.toString(), true, false);
    set->AddField(QStringLiteral("Caption"), false, true);
    set->AddField(QStringLiteral("Value"), false, true);
    for (const auto &value : values)
        set->AddRecord({value.first, value.first, value.second});
    ASSERT_EQ(table.SaveToFile(path), 0);
}

} // namespace QsTest
