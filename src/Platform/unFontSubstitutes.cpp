#include "unFontSubstitutes.h"

namespace {
// The Simplified Chinese families Debian ships, best first: the faces scripts/setup installs,
// then those of a default desktop (Noto CJK SC, which without a locale would otherwise give
// way to its Japanese variant) and the older packages.
const QStringList kSans = {QStringLiteral("WenQuanYi Micro Hei"), QStringLiteral("Noto Sans CJK SC"),
                           QStringLiteral("WenQuanYi Zen Hei"), QStringLiteral("Droid Sans Fallback")};
const QStringList kSerif = {QStringLiteral("AR PL UMing CN"), QStringLiteral("Noto Serif CJK SC"),
                            QStringLiteral("AR PL SungtiL GB")};
const QStringList kSerifThenSans = kSerif + kSans;

QStringList Latin(const char *Family, const QStringList &Chinese)
{
    return QStringList{QString::fromLatin1(Family)} + Chinese;
}
} // namespace

const QList<TFontSubstitute> &FontSubstitutes()
{
    static const QList<TFontSubstitute> table = {
        {"宋体", kSerifThenSans},
        {"新宋体", kSerifThenSans},
        {"SimSun", kSerifThenSans},
        {"NSimSun", kSerifThenSans},
        {"仿宋", kSerifThenSans},
        {"仿宋_GB2312", kSerifThenSans},
        {"FangSong", kSerifThenSans},
        {"楷体", kSerifThenSans},
        {"楷体_GB2312", kSerifThenSans},
        {"KaiTi", kSerifThenSans},
        {"黑体", kSans},
        {"SimHei", kSans},
        {"微软雅黑", kSans},
        {"Microsoft YaHei", kSans},
        {"幼圆", kSans},
        {"隶书", kSerifThenSans},
        {"Arial", Latin("Liberation Sans", kSans)},
        {"Tahoma", Latin("Liberation Sans", kSans)},
        {"MS Sans Serif", Latin("Liberation Sans", kSans)},
        {"Microsoft Sans Serif", Latin("Liberation Sans", kSans)},
        {"Times New Roman", Latin("Liberation Serif", kSerif)},
        {"Courier New", Latin("Liberation Mono", kSans)},
    };
    return table;
}
