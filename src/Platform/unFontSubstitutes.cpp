#include "unFontSubstitutes.h"

namespace {
const QString kSans = QStringLiteral("WenQuanYi Micro Hei");
const QString kSerif = QStringLiteral("AR PL UMing CN");
} // namespace

const QList<TFontSubstitute> &FontSubstitutes()
{
    static const QList<TFontSubstitute> table = {
        {"宋体", {kSerif, kSans}},
        {"新宋体", {kSerif, kSans}},
        {"SimSun", {kSerif, kSans}},
        {"NSimSun", {kSerif, kSans}},
        {"仿宋", {kSerif, kSans}},
        {"仿宋_GB2312", {kSerif, kSans}},
        {"FangSong", {kSerif, kSans}},
        {"楷体", {kSerif, kSans}},
        {"楷体_GB2312", {kSerif, kSans}},
        {"KaiTi", {kSerif, kSans}},
        {"黑体", {kSans}},
        {"SimHei", {kSans}},
        {"微软雅黑", {kSans}},
        {"Microsoft YaHei", {kSans}},
        {"幼圆", {kSans}},
        {"隶书", {kSerif, kSans}},
        {"Arial", {"Liberation Sans", kSans}},
        {"Tahoma", {"Liberation Sans", kSans}},
        {"MS Sans Serif", {"Liberation Sans", kSans}},
        {"Microsoft Sans Serif", {"Liberation Sans", kSans}},
        {"Times New Roman", {"Liberation Serif", kSerif}},
        {"Courier New", {"Liberation Mono", kSans}},
    };
    return table;
}
