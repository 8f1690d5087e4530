/*
 * Turns typed text, zoom steps and paths into plain answers, keeping no state between calls. Typed
 * zooms pass through PercentNumber and then ClampedPercent, while VrStepZoom does its own
 * clamping. A number out of range gives both a message and the nearest bound; unreadable text
 * gives a message alone, leaving the zoom or page as it was.
 */
#include "unVrRules.h"

#include "unNumberText.h"

#include <QFileInfo>

#include <cmath>

namespace {

const QString kTooSmall = QStringLiteral("缩放比例不能小于25%!");
const QString kTooLarge = QStringLiteral("缩放比例不能大于1000%!");

// The text without its first percent sign, as a number.
bool PercentNumber(const QString &Text, double &Value)
{
    QString text = Text;
    const qsizetype percent = text.indexOf(QLatin1Char('%'));
    if (percent >= 0)
        text.remove(percent, 1);
    text = text.trimmed();
    // NaN would slip through both comparisons in ClampedPercent, so only finite numbers may pass.
    return !text.isEmpty() && TryStrToFloat(text, Value) && std::isfinite(Value);
}

TVrZoomAnswer ClampedPercent(double Percent)
{
    TVrZoomAnswer answer;
    answer.Changed = true;
    // These limits are VrMinZoom and VrMaxZoom in percent, and the messages spell them too: change
    // them together. "20%" gives the message and 0.25.
    if (Percent < 25) {
        answer.Message = kTooSmall;
        Percent = 25;
    } else if (Percent > 1000) {
        answer.Message = kTooLarge;
        Percent = 1000;
    }
    answer.Zoom = Percent / 100;
    return answer;
}

} // namespace

QString VrZoomText(double Zoom)
{
    // Rounding matters: 0.29 * 100 falls just below 29 in a double, and truncation would show 28%.
    return QString::number(qRound64(Zoom * 100)) + QLatin1Char('%');
}

TVrZoomAnswer VrStepZoom(double Zoom, double Delta)
{
    TVrZoomAnswer answer;
    // Stays true even at a bound: a step of 0.25 from 10.0 reaches 10.25 and is answered with the
    // message and 10.0.
    answer.Changed = true;
    answer.Zoom = Zoom + Delta;
    // A step that lands on a bound within rounding is not past it.
    if (answer.Zoom > VrMaxZoom + 1e-9) {
        answer.Message = kTooLarge;
        answer.Zoom = VrMaxZoom;
    } else if (answer.Zoom < VrMinZoom - 1e-9) {
        answer.Message = kTooSmall;
        answer.Zoom = VrMinZoom;
    }
    return answer;
}

TVrZoomAnswer VrApplyZoomText(const QString &Text)
{
    double percent = 0;
    if (!PercentNumber(Text, percent)) {
        TVrZoomAnswer answer;
        answer.Message = QStringLiteral("缩放比例只能在25%到1000%之间!");
        return answer;
    }
    return ClampedPercent(percent);
}

TVrZoomAnswer VrZoomBoxEnter(const QString &Text, const QString &Current)
{
    // Comes before parsing, so that unchanged text draws no message even when it is not a number.
    if (Text.compare(Current, Qt::CaseInsensitive) == 0)
        return TVrZoomAnswer();
    double percent = 0;
    if (!PercentNumber(Text, percent)) {
        TVrZoomAnswer answer;
        answer.Message = QStringLiteral("请输入25到1000的数字!");
        return answer;
    }
    return ClampedPercent(percent);
}

TVrPageAnswer VrPageBoxEnter(const QString &Text, int PageCount)
{
    TVrPageAnswer answer;
    bool ok = false;
    // Read as 64 bits so that 3000000000 still counts as too large rather than unreadable; the
    // cast below runs only once page lies within 1 to PageCount.
    const qlonglong page = Text.trimmed().toLongLong(&ok);
    if (!ok) {
        answer.Message = QStringLiteral("页码必需是1到%1之间的整数!").arg(PageCount);
    } else if (page > PageCount) {
        answer.Message = QStringLiteral("页码不能大于%1!").arg(PageCount);
        answer.Page = PageCount;
    } else if (page < 1) {
        answer.Message = QStringLiteral("页码不能小于1!");
        // Without pages there is no page 1 to go to, so 0 leaves the page alone.
        answer.Page = PageCount > 0 ? 1 : 0;
    } else {
        answer.Page = int(page);
    }
    return answer;
}

QString VrStatusText(int PageNo, int PageCount)
{
    if (PageCount <= 0 || PageNo <= 0)
        return QString();
    return QStringLiteral("第 %1 页/共 %2页").arg(PageNo).arg(PageCount);
}

QString VrPageBoxText(int PageNo, int PageCount)
{
    return PageCount > 0 && PageNo > 0 ? QString::number(PageNo) : QString();
}

QString VrFileExtension(const QString &Path)
{
    const QString name = QFileInfo(Path).fileName();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // A name ending in a dot gives ".", not an empty text, so VrExtensionAccepted refuses it.
    return dot >= 0 ? name.mid(dot) : QString();
}

bool VrExtensionAccepted(const QString &Path)
{
    const QString extension = VrFileExtension(Path);
    return extension.isEmpty() || extension == u".vpx";
}

QString VrCommandLineFile(const QStringList &Arguments)
{
    QString path = Arguments.mid(1).join(QLatin1Char(' ')).trimmed();
    // The size check keeps a lone quotation mark from counting as both the opening and the closing
    // one.
    if (path.size() >= 2 && path.startsWith(QLatin1Char('"')) && path.endsWith(QLatin1Char('"')))
        path = path.mid(1, path.size() - 2).trimmed();
    return path;
}
