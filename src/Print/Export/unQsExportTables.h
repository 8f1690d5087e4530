#pragma once

// The fixed rows that the tender bills of the 2005 and of the 2008 and 2011 guidelines share:
// the unit project's fees and the rate-based measures. Each bill writes them with its own
// attributes.

#include <QStringView>

struct TQsFeeRow
{
    QStringView Xh, Xmmc, Jsbf;
};

// The unit project's fees: the head rows; the row "GFALL" holding the nine levy parts; the
// total of the levies by the tender's rules, a row of the fees of its own; the tail rows.
inline constexpr TQsFeeRow UnitFeesHead[] = {
    {u"GRPALL", u"分部分项工程量清单计价合计", u"[分部分项.ALL]"},
    {u"STPALL", u"措施项目清单计价合计", u"[措施项目.ALL]"},
    {u"OTHALL", u"其他项目清单计价合计", u"[其他项目.ALL]"},
    {u"DWGCDBF", u"工程担保费", u"[其他项目.GCDBF]"},
};
inline constexpr TQsFeeRow UnitFeesLevies = {u"GFALL", u"规费清单计价合计(劳保费按企业核定类别计取)", u"[规费.ALL]"};
inline constexpr TQsFeeRow UnitFeesLevyParts[] = {
    {u"LT", u"两贴", u"[分部分项.GR]+[措施项目.GR]"},
    {u"QGJJ", u"墙改基金", u"[单位工程.UPJzArea]"},
    {u"FSJJ", u"扶散基金", u"[分部分项.SNYL]+[措施项目.SNYL]"},
    {u"GCPWF", u"工程排污费", u""},
    {u"YWSHX", u"危险作业意外伤害保险", u"[分部分项.ALL]+[分部分项.JGCLF]+[措施项目.ALL]+[其他项目.ALL]"},
    {u"LBFHDKLB", u"劳保费(按企业核定类别计取)", u"[分部分项.ALL]+[分部分项.JGCLF]+[措施项目.ALL]+[其他项目.ALL]"},
    {u"LBF", u"劳保费(按招标规定)", u"[分部分项.ALL]+[分部分项.JGCLF]+[措施项目.ALL]+[其他项目.ALL]"},
    {u"NMGGSBXF", u"农民工工伤保险费", u"[分部分项.ALL]+[分部分项.JGCLF]+[措施项目.ALL]+[其他项目.ALL]"},
    {u"GFALL", u"劳保费按企业核定类别计取的规费合计", u"[LT]+[QGJJ]+[FSJJ]+[GCPWF]+[LBFHDKLB]+[NMGGSBXF]+[YWSHX]"},
};
// Written as an "FYXMZC" row, but after the end of "GFALL": "DWGCALLJL" refers to it.
inline constexpr TQsFeeRow UnitFeesLevyTotalByTender = {u"GFALLJL", u"劳保费按招标规定计取的规费合计",
                                                        u"[GCPWF]+[LBF]+[NMGGSBXF]+[YWSHX]+[LT]+[QGJJ]+[FSJJ]"};
inline constexpr TQsFeeRow UnitFeesTail[] = {
    {u"SJ", u"税金", u"[GRPALL]+[分部分项.JGCLF]+[STPALL]+[OTHALL]+[GFALL]"},
    {u"SBGZFALL", u"设备清单计价合计", u"[设备购置费.ALL]"},
    {u"DWGCALLBHDB", u"单位工程费小计(劳保费按企业核定类别计取、不含担保费)", u"[GRPALL]+[STPALL]+[OTHALL]+[GFALL]+[SJ]+[SBGZFALL]"},
    {u"DWGCALL", u"劳保费按企业核定类别计取的单位工程费合计", u"[DWGCALLBHDB]+[其他项目.GCDBF]"},
    {u"DWGCALLJL", u"劳保费按招标规定计取的单位工程费合计",
     u"([GRPALL]+[STPALL]+[OTHALL]+[GFALLJL])*(1+[SJ.RATE])+[分部分项.JGCLF]*[SJ.RATE]+[SBGZFALL]+[其他项目.GCDBF]"},
};

inline constexpr QStringView RateMeasureNames[] = {
    u"文明施工", u"安全施工", u"临时设施", u"夜间施工", u"已完工程及设备保护费", u"缩短工期措施费",
    u"风雨季施工增加费", u"生产工具用具使用费", u"工程点交、场地清理费", u"优质工程增加费", u"创建文明工地增加费",
};
inline constexpr QStringView RateMeasureBase = u"[分部分项.ALL]+[分部分项.JGCLF]";
inline constexpr QStringView RateMeasureLastBase = u"[WMSGF]+[AQSGF]+[LSSSF]";

