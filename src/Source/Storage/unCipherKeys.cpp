/*
 * Keeps one key text per cipher kind: a table of setting names and defaults, and beside it a
 * process-wide array of optional overrides. Setting and loading both write that array, so the
 * later call wins.
 */
#include "unCipherKeys.h"

#include "unGbkCodec.h"

#include <QSettings>

#include <array>
#include <optional>

namespace {

struct TKeySetting
{
    const char *SettingName;
    const char *Default;
};

// Rows follow the order of TCipherKeyKind, because IndexOf uses the enumerator's value as index:
// ckDisplayText is 2 and picks the third row.
constexpr std::array<TKeySetting, 4> kKeySettings{{
    {"Cipher/ProjectFileKey", ""},
    {"Cipher/ExchangeFileKey", "QWV7316"},
    {"Cipher/DisplayTextKey", "LAKE7391VOX"},
    {"Cipher/TenderListKey", "KW7MB"},
}};

std::array<std::optional<QString>, kKeySettings.size()> &CurrentKeys()
{
    static std::array<std::optional<QString>, kKeySettings.size()> keys;
    return keys;
}

size_t IndexOf(TCipherKeyKind kind)
{
    return static_cast<size_t>(kind);
}

} // namespace

QByteArray CipherKeyText(TCipherKeyKind kind)
{
    const std::optional<QString> &current = CurrentKeys()[IndexOf(kind)];
    // Only presence is tested, so an override set to an empty text still replaces the default.
    if (current)
        return ToGbk(*current);
    return QByteArray(kKeySettings[IndexOf(kind)].Default);
}

void SetCipherKeyText(TCipherKeyKind kind, const QString &keyText)
{
    CurrentKeys()[IndexOf(kind)] = keyText;
}

void ResetCipherKeyTexts()
{
    CurrentKeys().fill(std::nullopt);
}

void LoadCipherKeySettings(const QSettings &settings)
{
    for (size_t i = 0; i < kKeySettings.size(); ++i) {
        const QString name = QLatin1String(kKeySettings[i].SettingName);
        if (settings.contains(name))
            CurrentKeys()[i] = settings.value(name).toString();
    }
}

QString CipherKeySettingName(TCipherKeyKind kind)
{
    return QLatin1String(kKeySettings[IndexOf(kind)].SettingName);
}
