#pragma once

#include <QByteArray>
#include <QString>

class QSettings;

// The key texts of the program's ciphers are settings. Each default is the value that
// files of every other installation were enciphered with, so a file written here stays
// readable there (and the other way round) only while its setting keeps the default.
// Key texts are never shown, logged or written back by the program.
enum class TCipherKeyKind {
    ckProjectFile,  // the project file container's payload (the empty key text)
    ckExchangeFile, // the exchange-file export, through the global cipher
    ckDisplayText,  // texts the program keeps enciphered for display (the splash text)
    ckTenderList,   // the tender-list export
};

// The key bytes for a kind, in the system code page: the value set by SetCipherKeyText,
// else the one read by LoadCipherKeySettings, else the built-in default.
QByteArray CipherKeyText(TCipherKeyKind kind);
void SetCipherKeyText(TCipherKeyKind kind, const QString &keyText);
// Every kind back to its built-in default.
void ResetCipherKeyTexts();
// Takes the keys that settings holds (group "Cipher", see CipherKeySettingName); a key
// the settings do not hold keeps its value.
void LoadCipherKeySettings(const QSettings &settings);
// The settings key of a kind, such as "Cipher/ExchangeFileKey".
QString CipherKeySettingName(TCipherKeyKind kind);
