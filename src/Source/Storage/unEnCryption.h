#pragma once

#include "unCipher.h"
#include "unCipherKeys.h"
#include "unObject.h"

#include <QByteArray>
#include <QString>

#include <memory>

// The string cipher the rest of the program calls: single DES keyed through RIPEMD-256,
// chained in mode cmCTS, with the cipher bytes as MIME Base 64 text. Byte strings go in
// as they are; no Unicode text enters the cipher.
class TEnCryption : public TObject
{
    Q_GADGET
    // Kept for the callers that store texts beside the cipher; the cipher never reads them.
    Q_PROPERTY(QString key READ Getkey WRITE Setkey)
    Q_PROPERTY(QString Context READ GetContext WRITE SetContext)
    QS_GADGET_META
public:
    // Chooses "TCipher_1DES"; the cipher is not keyed yet.
    TEnCryption();
    ~TEnCryption() override;
    TEnCryption(const TEnCryption &) = delete;
    TEnCryption &operator=(const TEnCryption &) = delete;

    // Chooses the algorithm by class name and keys it with the key bytes; keying again
    // starts from scratch, so the same key always gives the same cipher.
    void InitKey(const QByteArray &key, const QString &algorithmName);
    // Keys "TCipher_1DES" with the key setting of a kind, so callers never hold the key.
    void InitKey(TCipherKeyKind kind);

    // Raise EQsError for an unkeyed cipher and, when decoding, for a text with a character
    // that Base64 does not accept. A damaged but well-formed text deciphers to wrong bytes
    // without an error; the caller finds that out (an inflate that fails, for instance).
    QString EncodeString(const QByteArray &source);
    // EncodeString with the Base64 text as its ASCII bytes, for a text too long to copy
    // into a string and back.
    QByteArray EncodeText(const QByteArray &source);
    // EncodeText with the text handed to Sink in pieces (TProtection::EncodeInPieces), for
    // a text that goes straight to a file; TextSize is its length.
    bool EncodeTextInPieces(const QByteArray &source, const std::function<bool(QByteArrayView)> &sink);
    static qsizetype TextSize(qsizetype sourceSize);
    QByteArray DecodeString(const QString &source);
    // DecodeString of a Base64 text given as its ASCII bytes, read where it lies: one
    // buffer of the deciphered bytes, the payload of a project file.
    QByteArray DecodeText(QByteArrayView text);
    // DecodeText with the deciphered bytes written over the start of the text itself; the
    // view of them.
    QByteArrayView DecodeTextInPlace(char *text, qsizetype size);

    TCipherManager &Manager() { return *FManager; }

    QString Getkey() const { return Fkey; }
    void Setkey(const QString &value) { Fkey = value; }
    QString GetContext() const { return FContext; }
    void SetContext(const QString &value) { FContext = value; }

private:
    void DecipherInPlace(char *bytes, qsizetype size);

    std::unique_ptr<TCipherManager> FManager;
    QString Fkey;
    QString FContext;
};

// A long enciphered text deciphered piece by piece (the payload of a project file): the
// bytes handed out, in order, are exactly those DecodeString gives, without the Base64
// text being copied or the whole byte string being held. The text is checked (the same
// failure as DecodeString) and the cipher must be keyed when the reader is made. The
// cipher serves this reader until it has been read to its end.
class TCipherTextReader
{
public:
    TCipherTextReader(TEnCryption &Cipher, QByteArrayView Text);
    ~TCipherTextReader();
    TCipherTextReader(const TCipherTextReader &) = delete;
    TCipherTextReader &operator=(const TCipherTextReader &) = delete;

    qsizetype Size() const { return FText.Size(); }
    // Up to Max bytes into Out, Max a multiple of the cipher's block size; fewer only at the
    // end. The number written.
    qsizetype Read(char *Out, qsizetype Max);

private:
    TCipher &FCipher;
    TMime64Reader FText;
};

// The program-wide ciphers. Each is keyed once, when it is created, from its key setting
// (so LoadCipherKeySettings must run first when the settings are to count).
// GlobalEnCryption enciphers the exchange-file payload; DisplayTextCipher deciphers the
// texts kept enciphered for display; TenderListCipher enciphers the tender-list file.
extern TEnCryption *GlobalEnCryption;
extern TEnCryption *DisplayTextCipher;
extern TEnCryption *TenderListCipher;

// Start-up creates GlobalEnCryption before the class factory and the other two after the
// business classes are registered; shut-down frees them in the reverse order. Creating
// one that exists, or freeing one that does not, does nothing.
void CreateGlobalEnCryption();
void CreateTextCiphers();
void FreeTextCiphers();
void FreeGlobalEnCryption();
