/*
 * Holds fixed texts as inline constexpr views of string literals, so that every includer shares
 * one definition and no view can outlive its text.
 */
#pragma once

#include <QStringView>

// The report reader's own texts.
namespace VrInfo {
inline constexpr QStringView Title = u"启衡算量报表阅读器";
inline constexpr QStringView Version = u"V1.0";
// VrExtensionAccepted in unVrRules.cpp compares with its own ".vpx" literal, so a new value here
// has to be repeated there.
inline constexpr QStringView Extension = u".vpx";
inline constexpr QStringView FileTypeKey = u"DAVAVIZADER";
inline constexpr QStringView FileTypeDescription = u"启衡算量报表文件";

// The maker, as the about box shows it.
inline constexpr QStringView WebAddress = u"https://www.qiheng-soft.cn";
inline constexpr QStringView EMail = u"service@qiheng-soft.cn";
inline constexpr QStringView Telephone = u"服务电话：0591-8888 6666";
inline constexpr QStringView ContactPage = u"https://www.qiheng-soft.cn/contact";
inline constexpr QStringView Company = u"启衡软件有限公司";
inline constexpr QStringView Address = u"福州市鼓楼区软件大道 89 号";
inline constexpr QStringView LegalNotice = u"版权所有 (C) 启衡软件有限公司，保留所有权利。";
} // namespace VrInfo
