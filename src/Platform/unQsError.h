#pragma once

#include <QByteArray>
#include <QString>
#include <exception>

// Every failure raised inside the model: a fixed Chinese message that the message
// service shows as it stands.
class EQsError : public std::exception
{
public:
    explicit EQsError(const QString &message);
    const QString &Message() const { return FMessage; }
    const char *what() const noexcept override { return FUtf8.constData(); }

private:
    QString FMessage;
    QByteArray FUtf8;
};

// A value that cannot be converted to the type asked for ("'abc' is not a valid integer").
class EConvertError : public EQsError
{
public:
    using EQsError::EQsError;
};

// An internal consistency check failed; the message names the unit and line.
class EAssertionFailed : public EQsError
{
public:
    using EQsError::EQsError;
};

// An index outside a list ("List index out of bounds (5)").
class EListError : public EQsError
{
public:
    using EQsError::EQsError;
};

[[noreturn]] void RaiseListIndexError(qsizetype index);

// Stops an operation without showing anything (a parse stopped on purpose).
class EAbort : public EQsError
{
public:
    EAbort() : EQsError(QString()) {}
};

[[noreturn]] void QsAssertFail(const QString &message, const char *unit, int line);

// QS_ASSERT(condition, message, "Folder/unUnit"): raises EAssertionFailed with the text
// "message (Folder/unUnit, line N)".
#define QS_ASSERT(cond, message, unit) \
    do { \
        if (!(cond)) \
            QsAssertFail((message), (unit), __LINE__); \
    } while (0)
