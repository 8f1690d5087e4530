/*
 * Builds error texts and throws them as typed exceptions.
 */
#include "unQsError.h"

// FUtf8 keeps what()'s pointer valid while the exception lives.
EQsError::EQsError(const QString &message) : FMessage(message), FUtf8(message.toUtf8()) {}

void QsAssertFail(const QString &message, const char *unit, int line)
{
    throw EAssertionFailed(QStringLiteral("%1 (%2, line %3)").arg(message, QString::fromUtf8(unit), QString::number(line)));
}

void RaiseListIndexError(qsizetype index)
{
    throw EListError(QStringLiteral("List index out of bounds (%1)").arg(index));
}
