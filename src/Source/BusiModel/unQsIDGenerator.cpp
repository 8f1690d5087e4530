/*
 * Hands out rising item IDs from one counter, which IDs read from elsewhere can push upward and
 * which is saved as decimal text.
 */
#include "unQsIDGenerator.h"

#include "unQsError.h"

quint32 TQsIDGenerator::NextID()
{
    if (FCounter >= MaxID)
        return 0;
    return ++FCounter;
}

void TQsIDGenerator::NoteUsedID(quint32 ID)
{
    if (ID > FCounter && ID < MaxID)
        FCounter = ID;
}

QString TQsIDGenerator::SaveToString() const
{
    return QString::number(FCounter);
}

void TQsIDGenerator::LoadFromString(const QString &S)
{
    bool ok = false;
    const qlonglong value = S.toLongLong(&ok, 10);
    if (!ok || value < -2147483648LL || value > 4294967295LL) {
        FCounter = 0;
        throw EConvertError(QStringLiteral("TQkIDGenerator LoadFromString Type Error: Not A Integer."));
    }
    // A negative value wraps modulo 2^32: -1 becomes 4294967295, which is not below MaxID, so the
    // counter starts at 0.
    const quint32 counter = quint32(quint64(value) & 0xFFFFFFFFu);
    FCounter = counter < MaxID ? counter : 0;
}
