#include "fmFormalChar.h"

#include "fmProject.h"
#include "unQsCalcBookGrid.h"
#include "unQsInputTarget.h"

#include <QLayout>
#include <QToolButton>

#include <algorithm>

namespace {

// The rows as they stand on the panel.
const char *const kRows[][17] = {
    {"(", ")", "[", "]", "{", "}", "轴", "①", "②", "③", "④", "⑤", "⑥", "⑦", "⑧", "⑨", "⑩"},
    {"砼", "^", "%", ".", "/", "=", "～", "φ", "-", "SQRT()", "√()", "层", "墙", "板", "梁", "柱", "桩"},
    {"π", "±", "KL", "KZ", "JL", "TZ", "GZ", "GL", "JC", "阳台", "楼梯", "基础", "地面"},
    {"承台", "填土", "抹灰", "油漆", "涂料", "设备", "安装", "调试", "平整"},
};

// The buttons row by row as they stand on the panel; a row that the panel's width cannot
// hold runs on in the line below, so that no button is cut at the right.
class TSymbolFlow : public QLayout
{
public:
    explicit TSymbolFlow(QWidget *Parent) : QLayout(Parent) {}
    ~TSymbolFlow() override
    {
        while (QLayoutItem *item = takeAt(0))
            delete item;
    }

    // The next button starts a row of its own.
    void BreakRow() { FBreakNext = true; }

    void addItem(QLayoutItem *Item) override
    {
        FItems.append({Item, FBreakNext});
        FBreakNext = false;
    }
    int count() const override { return int(FItems.size()); }
    QLayoutItem *itemAt(int Index) const override
    {
        return Index >= 0 && Index < FItems.size() ? FItems.at(Index).Item : nullptr;
    }
    QLayoutItem *takeAt(int Index) override
    {
        return Index >= 0 && Index < FItems.size() ? FItems.takeAt(Index).Item : nullptr;
    }
    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int Width) const override { return Arrange(QRect(0, 0, Width, 0), false); }
    void setGeometry(const QRect &Rect) override
    {
        QLayout::setGeometry(Rect);
        Arrange(Rect, true);
    }
    // Each row on one line.
    QSize sizeHint() const override
    {
        return {Arrange(QRect(0, 0, QWIDGETSIZE_MAX, 0), false, true), heightForWidth(QWIDGETSIZE_MAX)};
    }
    // The widest button.
    QSize minimumSize() const override
    {
        QSize least;
        for (const TEntry &entry : FItems)
            least = least.expandedTo(entry.Item->minimumSize());
        const QMargins m = contentsMargins();
        return least + QSize(m.left() + m.right(), m.top() + m.bottom());
    }

private:
    struct TEntry
    {
        QLayoutItem *Item;
        bool Break;
    };

    // Lays the buttons out in Rect (Place: moves them); the height they take, or with
    // Widest the width of the widest line.
    int Arrange(const QRect &Rect, bool Place, bool Widest = false) const
    {
        const QRect area = Rect.marginsRemoved(contentsMargins());
        const int gap = spacing();
        int x = area.x();
        int y = area.y();
        int line = 0;
        int widest = 0;
        for (const TEntry &entry : FItems) {
            const QSize size = entry.Item->sizeHint().expandedTo(entry.Item->minimumSize());
            if (x > area.x() && (entry.Break || x + size.width() > area.x() + area.width())) {
                x = area.x();
                y += line + gap;
                line = 0;
            }
            if (Place)
                entry.Item->setGeometry(QRect(QPoint(x, y), size));
            x += size.width() + gap;
            widest = std::max(widest, x - gap - area.x());
            line = std::max(line, size.height());
        }
        const QMargins m = contentsMargins();
        if (Widest)
            return widest + m.left() + m.right();
        return y + line - Rect.y() + m.bottom();
    }

    QList<TEntry> FItems;
    bool FBreakNext = false;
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
    auto *rows = new TSymbolFlow(buttons);
    rows->setContentsMargins(4, 4, 4, 4);
    rows->setSpacing(2);
    int index = 0;
    for (const auto &row : kRows) {
        rows->BreakRow();
        for (const char *text : row) {
            if (!text)
                break;
            const QString caption = QString::fromUtf8(text);
            auto *button = new QToolButton(buttons);
            button->setObjectName(QStringLiteral("btnSymbol%1").arg(++index));
            button->setText(caption);
            button->setToolTip(HintOf(caption));
            button->setAutoRaise(true);
            // At least as wide as its caption.
            button->setMinimumSize(std::max(26, button->sizeHint().width()), 28);
            // The editor keeps the focus and its caret while the buttons are clicked.
            button->setFocusPolicy(Qt::NoFocus);
            connect(button, &QToolButton::clicked, this, [this, caption] { AClick(caption); });
            rows->addWidget(button);
        }
    }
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
