#pragma once

// The desktop's clipboard filled as another program fills it: a text form, an HTML form,
// a picture, any of them or none.

#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QString>

namespace QsTest {

// Text or Html null: no such form.
inline void SetClipboard(const QString &Text, const QString &Html = {}, bool Picture = false)
{
    auto *data = new QMimeData;
    if (!Text.isNull())
        data->setText(Text);
    if (!Html.isNull())
        data->setHtml(Html);
    if (Picture)
        data->setImageData(QImage(4, 4, QImage::Format_RGB32));
    QGuiApplication::clipboard()->setMimeData(data);
}

} // namespace QsTest
