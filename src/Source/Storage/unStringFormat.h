#pragma once

#include "unObject.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

// Text forms in which coded bytes are written, found by their number. Format -1 stands
// for the default form, MIME Base 64.
constexpr int fmtDEFAULT = -1;
constexpr int fmtMIME64 = 4196;

class TStringFormat : public TObject
{
    Q_GADGET
    QS_GADGET_META
public:
    virtual QString Name() const = 0;
    virtual int Format() const = 0;
    // Bytes to their text form.
    virtual QByteArray ToStr(const QByteArray &bytes) const = 0;
    // The text form written in pieces: the length of the text of Count bytes, and the text
    // of Count bytes written at Out (the end of what was written is returned). Every piece
    // but the last must be a multiple of PieceUnit() bytes.
    virtual qsizetype StrSize(qsizetype count) const = 0;
    virtual int PieceUnit() const = 0;
    virtual char *WriteStr(const char *bytes, qsizetype count, char *out) const = 0;
    // Text form back to bytes; raises EQsError "Input is not an valid <Name> Format." for
    // a text that holds a character the form does not accept.
    virtual QByteArray StrTo(const QByteArray &text) const = 0;
    virtual bool IsValid(const QByteArray &text) const = 0;
};

// RFC 4648 Base64 without line breaks. Reading accepts the separators that mail and
// source texts put between the letters and pads a short last group with "=".
class TStringFormat_MIME64 : public TStringFormat
{
    Q_GADGET
    QS_GADGET_META
public:
    QString Name() const override { return QStringLiteral("MIME Base 64"); }
    int Format() const override { return fmtMIME64; }
    QByteArray ToStr(const QByteArray &bytes) const override;
    qsizetype StrSize(qsizetype count) const override { return (count + 2) / 3 * 4; }
    int PieceUnit() const override { return 3; }
    char *WriteStr(const char *bytes, qsizetype count, char *out) const override;
    QByteArray StrTo(const QByteArray &text) const override;
    bool IsValid(const QByteArray &text) const override;
};

// A MIME Base 64 text read in pieces, for texts too long to decode at once: the bytes
// handed out, in order, are exactly those StrTo gives, and the text is checked as StrTo
// checks it (the same failure) before anything is read.
class TMime64Reader
{
public:
    explicit TMime64Reader(QByteArrayView Text);
    // The number of bytes the whole text gives.
    qsizetype Size() const { return FSize; }
    // The same before it is held at 0: negative by the "=" that found no byte to take off,
    // which shorten whatever text came before this one.
    qsizetype RawSize() const { return FRawSize; }
    // Up to Max bytes into Out; fewer only at the end. The number written.
    qsizetype Read(char *Out, qsizetype Max);

private:
    QByteArrayView FText;
    qsizetype FPos = 0;
    qsizetype FSize = 0;
    qsizetype FRawSize = 0;
    qsizetype FDone = 0;
    // Bytes of a group decoded but not yet handed out.
    char FCarry[3] = {};
    int FCarried = 0;
    int FCarryAt = 0;
};

// The bytes of a MIME Base 64 text, exactly those StrTo gives, read where the text lies;
// raises as StrTo does.
QByteArray Mime64Decode(QByteArrayView Text);
// Mime64Decode with the bytes written over the start of the text itself, for a text that
// is not needed afterwards (no buffer of their own for tens of megabytes); their number.
qsizetype Mime64DecodeInPlace(char *Text, qsizetype Size);

// The form registered under Format (fmtDEFAULT gives MIME Base 64); raises EQsError for
// a number that no form has.
const TStringFormat &StringFormat(int format);
