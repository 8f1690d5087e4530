#include "fmFormalChar.h"

#include "fmProject.h"
#include "unQsCalcBookGrid.h"
#include "unQsInputTarget.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// The rows as they stand on the panel.
const char *const kRows[][17] = {
    {"(", ")", "[", "]", "{", "}", "轴", "①", "②", "③", "④", "⑤", "⑥", "⑦", "⑧", "⑨", "⑩"},
    {"砼", "^", "%", ".", "/", "=", "～", "φ", "-", "SQRT()", "√()", "层", "墙", "板", "梁", "柱", "桩"},
    {"π", "±", "KL", "KZ", "JL", "TZ", "GZ", "GL", "JC", "阳台", "楼梯", "基础", "地面"},
    {"承台", "填土", "抹灰", "油漆", "涂料", "设备", "安装", "调试", "平整"},
};

QString HintOf(const QString &Caption)
{
    if (Caption == u"SQRT()" || Caption == u"√()")
        return QStringLiteral("平方根函数");
    if (Caption == u"^")
        return QStringLiteral("幂");
    return {};
}

} // namespace

QString FormalCharText(const QString &Caption)
{
    if (Caption == u"SQRT()")
        return QStringLiteral("_SQRT()");
    if (Caption == u"π")
        return QStringLiteral("3.14");
    return Caption;
}

TfrmFormalChar::TfrmFormalChar(QWidget *Parent) : QWidget(Parent)
{
    setObjectName(QStringLiteral("frmFormalChar"));
    QWidget *buttons = ScrollingContent(this);
    FButtons = buttons;
    auto *rows = new QVBoxLayout(buttons);
    rows->setContentsMargins(4, 4, 4, 4);
    rows->setSpacing(2);
    int index = 0;
    for (const auto &row : kRows) {
        auto *line = new QHBoxLayout;
        line->setSpacing(2);
        for (const char *text : row) {
            if (!text)
                break;
            const QString caption = QString::fromUtf8(text);
            auto *button = new QToolButton(buttons);
            button->setObjectName(QStringLiteral("btnSymbol%1").arg(++index));
            button->setText(caption);
            button->setToolTip(HintOf(caption));
            button->setAutoRaise(true);
            // At least as wide as its caption: a narrow place scrolls instead.
            button->setMinimumSize(std::max(26, button->sizeHint().width()), 28);
            // The editor keeps the focus and its caret while the buttons are clicked.
            button->setFocusPolicy(Qt::NoFocus);
            connect(button, &QToolButton::clicked, this, [this, caption] { AClick(caption); });
            line->addWidget(button);
        }
        line->addStretch(1);
        rows->addLayout(line);
    }
    rows->addStretch(1);
}

QToolButton *TfrmFormalChar::Button(const QString &Caption) const
{
    for (QToolButton *button : findChildren<QToolButton *>())
        if (button->text() == Caption)
            return button;
    return nullptr;
}

void TfrmFormalChar::AClick(const QString &Caption)
{
    // Always the calculation book, whichever grid of the window had the focus.
    if (TfrmProject *window = ActiveProjectForm())
        InsertIntoGrid(window->cvgCalcBook, FormalCharText(Caption));
}

void TfrmFormalChar::showEvent(QShowEvent *Event)
{
    QWidget::showEvent(Event);
    WidenDockToFit(this, FButtons->sizeHint().width() + 4);
}
