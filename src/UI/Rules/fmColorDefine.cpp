/*
 * Edits the colours and fonts of a tree of rules, shown in a grid with a palette and font boxes
 * below it. Moving to a cell loads its node into the controls and the sample; picking a colour or
 * changing a font box writes straight back to the node of the current row. FCurColor holds the
 * colour being edited, and the caption of Label4 tells whether it is the cell or the font colour.
 * LoadColorList must run before the dialog is of use, as it binds the grid and fills the tree; OK
 * finishes with MakeValues on the tree.
 */
#include "fmColorDefine.h"

#include "fmSelectColor.h"

#include "CorvexGrid.h"
#include "UnQsColorList.h"
#include "UnQsDispColorRule.h"
#include "unCompDataView.h"
#include "unCorvexDataProvider.h"
#include "unInstallFontSubstitutes.h"
#include "unMessageService.h"
#include "unNumberText.h"
#include "unQsBaseItem.h"
#include "unRuleTreeGrid.h"

#include <QComboBox>
#include <QEvent>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

const QString ColField = QStringLiteral("COL");
const QString BgcField = QStringLiteral("BGC");
const QString FgcField = QStringLiteral("FGC");
const QString FtNameField = QStringLiteral("FtName");
const QString FtStyleField = QStringLiteral("FtStyle");
const QString FtSizeField = QStringLiteral("FtSize");
const QString CellColourCaption = QStringLiteral("单元格颜色");
const QString FontColourCaption = QStringLiteral("字体颜色");
constexpr int DefaultFontSize = 9;

// A system colour: the platform's colour index below the flag of the high byte.
constexpr int SystemColor(int Index)
{
    // Index 10 becomes 0xFF00000A, a negative int, so it cannot collide with the plain colours of
    // the table, whose high byte is zero.
    return int(0xFF000000u | quint32(Index));
}

// The colours of the list box in its order, with the names the users know them by.
const std::pair<int, const char16_t *> ListColors[] = {
    {0x000000, u"黑色"},
    {0x000080, u"粟色"},
    {0x008000, u"绿色"},
    {0x008080, u"橄榄色"},
    {0x800000, u"深蓝色"},
    {0x800080, u"紫色"},
    {0x808000, u"青色"},
    {0x808080, u"灰色"},
    {0xC0C0C0, u"银白色"},
    {0x0000FF, u"红色"},
    {0x00FF00, u"酸橙色 "},
    {0x00FFFF, u"黄色"},
    {0xFF0000, u"蓝色"},
    {0xFF00FF, u"紫红色"},
    {0xFFFF00, u"浅绿色"},
    {0xFFFFFF, u"白色"},
    {0xC0DCC0, u"淡绿色"},
    {0xF0CAA6, u"天蓝色"},
    {0xF0FBFF, u"乳白色"},
    {0xA4A0A0, u"暗灰色"},
    {SystemColor(10), u"激活边框色"},
    {SystemColor(2), u"激活标题色"},
    {SystemColor(12), u"工作空间色"},
    {SystemColor(1), u"黑背景色"},
    {SystemColor(15), u"按钮色"},
    {SystemColor(20), u"按钮高亮色"},
    {SystemColor(16), u"按钮阴影色"},
    {SystemColor(18), u"按钮文本色"},
    {SystemColor(9), u"标题文本色"},
    {SystemColor(27), u"渐变激活标题色"},
    {SystemColor(28), u"渐变非激活标题色"},
    {SystemColor(17), u"灰色文本"},
    {SystemColor(13), u"高亮色"},
    {SystemColor(14), u"高亮文本色"},
    {SystemColor(26), u"超亮色"},
    {SystemColor(11), u"未激活边框色"},
    {SystemColor(3), u"未激活标题色"},
    {SystemColor(19), u"未激活标题文本色"},
    {SystemColor(24), u"消息背景色"},
    {SystemColor(23), u"消息文本色"},
    {SystemColor(4), u"菜单色"},
    {SystemColor(30), u"菜单工具条色"},
    {SystemColor(29), u"菜单高亮色"},
    {SystemColor(7), u"菜单文本色"},
    {SystemColor(0), u"滚动工具条色"},
    {SystemColor(21), u"3D阴影色"},
    {SystemColor(22), u"3D高亮色"},
    {SystemColor(5), u"窗口色"},
    {SystemColor(6), u"窗口框架色"},
    {SystemColor(8), u"窗口文本色"},
};

const char16_t *const FontNames[] = {u"宋体",     u"隶书",     u"黑体",     u"幼圆",        u"新宋体",     u"方正姚体",
                                     u"方正舒体", u"华文楷体", u"华文隶书", u"华文行楷",    u"华文琥珀",   u"华文仿宋",
                                     u"华文彩云", u"华文中宋", u"仿宋_GB2312", u"楷体_GB2312"};
const char16_t *const FontStyles[] = {u"常规", u"斜体", u"粗体", u"粗斜体"};

// A drawn rectangle outline covers one pixel more than its width, so 13 by 13 from the corner
// frames the whole 14 by 14 icon. The grey edge keeps white visible on a white list.
QIcon SwatchIcon(int Color)
{
    QPixmap pixmap(14, 14);
    pixmap.fill(ColorOfValue(Color));
    QPainter painter(&pixmap);
    painter.setPen(Qt::gray);
    painter.drawRect(0, 0, 13, 13);
    return QIcon(pixmap);
}

// Applies Apply to Node and every node below it.
template <class TApply>
void ForEachNode(TQsColorNode &Node, const TApply &Apply)
{
    // The node itself comes first, then its children in depth. Children of another type are passed
    // over together with what lies below them.
    Apply(Node);
    for (int i = 0; i < Node.Count(); ++i)
        if (auto *child = dynamic_cast<TQsColorNode *>(Node.GetItem(i)))
            ForEachNode(*child, Apply);
}

} // namespace

// Index is the row of the list box, which is filled from the same table in the same order. The low
// byte is red: index 9 gives 0x0000FF, the entry named 红色. An index out of range gives 0, the same
// value as black at index 0.
int TfrmColorDefine::ListColor(int Index)
{
    return Index >= 0 && Index < int(std::size(ListColors)) ? ListColors[Index].first : 0;
}

TfrmColorDefine::TfrmColorDefine(QWidget *Parent)
    : QDialog(Parent),
      FFont(QStringLiteral("宋体"), DefaultFontSize),
      FFontColor(Qt::black),
      FSampleBackground(Qt::white),
      FRoots(std::make_unique<TQsColorRoots>()),
      FProvider(std::make_unique<TCorvexDataProvider>(this)),
      FDataView(std::make_unique<TCompDataView>())
{
    setObjectName(QStringLiteral("frmColorDefine"));
    setWindowTitle(QStringLiteral("用户界面颜色定义"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    InstallFontSubstitutes();
    // The grid has to exist before the controls: BuildControls puts it into the layout and the tab
    // order.
    BuildGrid();
    BuildControls();
    FDataView->SetDataObject(FRoots.get());
    resize(680, 560);
}

TfrmColorDefine::~TfrmColorDefine()
{
    // The grid goes before the provider, the view and the tree it shows.
    TCorvexGrid *grid = cgColorDefine;
    // Cleared before the deletion, because the event filter and cgColorDefineClick test this
    // pointer and must not reach a grid that is being destroyed. Left to the QDialog destructor,
    // the grid would outlive the provider, the view and the tree, which are members and go
    // earlier.
    cgColorDefine = nullptr;
    grid->viewport()->removeEventFilter(this);
    delete grid;
    FProvider.reset();
    FDataView.reset();
    FRoots.reset();
}

void TfrmColorDefine::BuildGrid()
{
    auto *grid = new TCorvexGrid(this);
    cgColorDefine = grid;
    grid->setObjectName(QStringLiteral("cgColorDefine"));
    // One table feeds both the grid columns and the provider's fields, so a column and its field
    // cannot differ in name. Field is a reference to the constants at the top, which outlive it.
    const struct
    {
        const QString &Field;
        const char16_t *Caption;
        int Width;
        TCorvexProvDataType Type;
    } columns[] = {{ColField, u"项目名", 158, cdpString},      {BgcField, u"单元格颜色", 87, cdpInteger},
                   {FgcField, u"字体颜色", 89, cdpInteger},    {FtNameField, u"字体名称", 94, cdpString},
                   {FtStyleField, u"字形", 95, cdpString},     {FtSizeField, u"字体大小", 93, cdpInteger}};
    for (const auto &spec : columns) {
        // Colours are picked from the list or the palette, never typed.
        AddRuleGridColumn(*grid, spec.Field, QString::fromUtf16(spec.Caption), spec.Width,
                          spec.Field != ColField && spec.Field != BgcField && spec.Field != FgcField);
        FProvider->Fields()->AddField(spec.Field, spec.Type, spec.Field);
    }
    SetUpRuleTreeGrid(*grid);

    FProvider->OnGetProviderText = [this](QObject *, int ARow, const QString &FieldName, QString &Value, int &) {
        if (FieldName == ColField)
            return;
        // The two colour cells show their colour, not its number; a node with rows below it
        // has no colour or font of its own.
        const auto *node = dynamic_cast<const TQsColorNode *>(FProvider->GetRowDataObj(ARow));
        if (FieldName == BgcField || FieldName == FgcField || !node || node->Count() > 0)
            Value.clear();
    };
    // This can only narrow what the column allows: a colour cell stays closed even on a leaf, and
    // a font cell opens only on a node without children.
    grid->OnGetCellCanEdit = [this](QObject *, int, int ARow, const QString &, bool &NewCanEdit) {
        const TQsColorNode *node = NodeOfRow(ARow);
        NewCanEdit = NewCanEdit && node && node->Count() == 0;
    };
    // Paints the cell with the node's colour. As the text callback blanks the number, the cell
    // becomes a plain swatch. Rows with children keep the grid's own background.
    grid->OnGetCellParams = [this](QObject *, int, int ARow, const QString &FieldName, TGridFont &, QColor &Background) {
        const TQsColorNode *node = NodeOfRow(ARow);
        if (!node || node->Count() > 0)
            return;
        if (FieldName == BgcField)
            Background = ColorOfValue(node->GetBGC());
        else if (FieldName == FgcField)
            Background = ColorOfValue(node->GetFGC());
    };
    // Enabling the controls happens at once from the row being entered, while loading the node
    // waits for the queued call below.
    grid->OnSelectCell = [this](QObject *, int, int ARow, bool &) { cgColorDefineSelectCell(ARow); };
    // A click and the keys that move the current cell both show the cell's colour and font.
    grid->OnAfterSelectCell = [this](QObject *, int, int, int, int) {
        // Queued so that the grid finishes its own handling first and Row and Col are settled when
        // they are read. With the dialog as context, a call still waiting is dropped when the
        // dialog is destroyed.
        QMetaObject::invokeMethod(this, [this] { cgColorDefineClick(); }, Qt::QueuedConnection);
    };
    grid->OnAfterChanged = [this](QObject *, int, int, const QString &, const QString &, const QString &) {
        // A font typed into a cell has to reach the boxes and the sample too, or the next change
        // in a box would write the old values of the others back to the node.
        QMetaObject::invokeMethod(this, [this] { cgColorDefineClick(); }, Qt::QueuedConnection);
    };
    grid->viewport()->installEventFilter(this);
}

void TfrmColorDefine::BuildControls()
{
    Label4 = new QLabel(CellColourCaption, this);
    Label4->setObjectName(QStringLiteral("Label4"));

    gbPalette = new QGroupBox(QStringLiteral("调色板"), this);
    gbPalette->setObjectName(QStringLiteral("gbPalette"));
    lstColor = new QListWidget(gbPalette);
    lstColor->setObjectName(QStringLiteral("lstColor"));
    for (const auto &[color, name] : ListColors)
        new QListWidgetItem(SwatchIcon(color), QString::fromUtf16(name), lstColor);
    // Bound to clicks and activation rather than to the change of the current row: clicking the
    // colour already selected applies it again, for example to another grid row, and walking the
    // list with the arrow keys changes nothing until a colour is activated.
    connect(lstColor, &QListWidget::itemClicked, this, [this] { lstColorClick(); });
    connect(lstColor, &QListWidget::itemActivated, this, [this] { lstColorClick(); });
    btnSelColor = new QPushButton(QStringLiteral("选择颜色"), gbPalette);
    btnSelColor->setObjectName(QStringLiteral("btnSelColor"));
    btnSelColor->setAutoDefault(false);
    connect(btnSelColor, &QPushButton::clicked, this, [this] { AcSelColorExecute(); });
    pnlColor1 = new QToolButton(gbPalette);
    pnlColor1->setObjectName(QStringLiteral("pnlColor1"));
    pnlColor1->setFixedSize(48, 24);
    pnlColor1->setToolTip(QStringLiteral("当前颜色"));
    connect(pnlColor1, &QToolButton::clicked, this, [this] { AcColorChangeExecute(); });
    auto *paletteLayout = new QVBoxLayout(gbPalette);
    paletteLayout->addWidget(Label4);
    paletteLayout->addWidget(lstColor, 1);
    auto *pick = new QHBoxLayout;
    pick->addWidget(pnlColor1);
    pick->addWidget(btnSelColor, 1);
    paletteLayout->addLayout(pick);

    gbFont = new QGroupBox(QStringLiteral("字体设置"), this);
    gbFont->setObjectName(QStringLiteral("gbFont"));
    cbbFontName = new QComboBox(gbFont);
    cbbFontName->setObjectName(QStringLiteral("cbbFontName"));
    cbbFontName->setEditable(true);
    for (const char16_t *name : FontNames)
        cbbFontName->addItem(QString::fromUtf16(name));
    cbbFontStyle = new QComboBox(gbFont);
    cbbFontStyle->setObjectName(QStringLiteral("cbbFontStyle"));
    for (const char16_t *style : FontStyles)
        cbbFontStyle->addItem(QString::fromUtf16(style));
    cbbFontSize = new QComboBox(gbFont);
    cbbFontSize->setObjectName(QStringLiteral("cbbFontSize"));
    cbbFontSize->setEditable(true);
    for (int size = 9; size <= 40; ++size)
        cbbFontSize->addItem(QString::number(size));
    // The starting texts are set before the signals are connected. AcFontChangeExecute ends in the
    // sample, whose frame and label are created further down.
    cbbFontName->setCurrentText(QStringLiteral("宋体"));
    cbbFontStyle->setCurrentText(QStringLiteral("常规"));
    cbbFontSize->setCurrentText(QStringLiteral("9"));
    // In the editable boxes this fires on every keystroke: replacing 9 by 12 passes through an
    // empty text (taken as 9), then 1, then 12, and the node gets each of them.
    for (QComboBox *box : {cbbFontName, cbbFontStyle, cbbFontSize})
        connect(box, &QComboBox::currentTextChanged, this, [this] {
            if (!FLoadingBoxes)
                AcFontChangeExecute();
        });
    auto *fontLayout = new QGridLayout(gbFont);
    const std::pair<const char16_t *, QComboBox *> boxes[] = {
        {u"字体名称(&N)：", cbbFontName}, {u"字形(&Y)：", cbbFontStyle}, {u"字体大小(&Z)：", cbbFontSize}};
    int row = 0;
    for (const auto &[caption, box] : boxes) {
        auto *label = new QLabel(QString::fromUtf16(caption), gbFont);
        label->setBuddy(box);
        fontLayout->addWidget(label, row, 0);
        fontLayout->addWidget(box, row, 1);
        ++row;
    }
    pnlColor2 = new QToolButton(gbFont);
    pnlColor2->setObjectName(QStringLiteral("pnlColor2"));
    pnlColor2->setFixedSize(48, 24);
    pnlColor2->setToolTip(QStringLiteral("当前颜色"));
    connect(pnlColor2, &QToolButton::clicked, this, [this] { AcColorChangeExecute(); });
    auto *current = new QLabel(QStringLiteral("当前颜色："), gbFont);
    fontLayout->addWidget(current, row, 0);
    fontLayout->addWidget(pnlColor2, row, 1, Qt::AlignLeft);
    ++row;

    auto *sampleBox = new QGroupBox(QStringLiteral("颜色"), gbFont);
    sampleBox->setObjectName(QStringLiteral("gbSample"));
    pnlSample = new QFrame(sampleBox);
    pnlSample->setObjectName(QStringLiteral("pnlSample"));
    pnlSample->setFrameShape(QFrame::StyledPanel);
    pnlSample->setMinimumHeight(60);
    lblSample = new QLabel(QStringLiteral("样式示例"), pnlSample);
    lblSample->setObjectName(QStringLiteral("lblSample"));
    lblSample->setAlignment(Qt::AlignCenter);
    auto *sampleInner = new QVBoxLayout(pnlSample);
    sampleInner->addWidget(lblSample);
    auto *sampleLayout = new QVBoxLayout(sampleBox);
    sampleLayout->addWidget(pnlSample);
    fontLayout->addWidget(sampleBox, row, 0, 1, 2);
    fontLayout->setRowStretch(row, 1);

    btnRecover = new QPushButton(QStringLiteral("恢复为默认"), this);
    btnRecover->setObjectName(QStringLiteral("btnRecover"));
    btnOK = new QPushButton(QStringLiteral("确定"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnCancel = new QPushButton(QStringLiteral("取消"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    // Push buttons in a dialog are auto-default, so Enter pressed in the grid or a box could
    // trigger one of them. Without it Enter stays with the control that has the focus.
    for (QPushButton *button : {btnRecover, btnOK, btnCancel})
        button->setAutoDefault(false);
    connect(btnRecover, &QPushButton::clicked, this, [this] { AcRecoverExecute(); });
    connect(btnOK, &QPushButton::clicked, this, [this] { AcOKExecute(); });
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);

    auto *controls = new QHBoxLayout;
    controls->addWidget(gbPalette, 1);
    controls->addWidget(gbFont, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(btnRecover);
    buttons->addStretch(1);
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(cgColorDefine, 3);
    layout->addLayout(controls, 2);
    layout->addLayout(buttons);
    setTabOrder(cgColorDefine, lstColor);
}

// Catches the release of the left button, also for a click that leaves the current cell where it
// is and so brings no cell change. The event is only observed and goes on to the base class. A
// click that does move the cell queues the load more than once, which just reads the same node
// again.
bool TfrmColorDefine::eventFilter(QObject *Watched, QEvent *Event)
{
    if (cgColorDefine && Watched == cgColorDefine->viewport() && Event->type() == QEvent::MouseButtonRelease
        && static_cast<QMouseEvent *>(Event)->button() == Qt::LeftButton)
        QMetaObject::invokeMethod(this, [this] { cgColorDefineClick(); }, Qt::QueuedConnection);
    return QDialog::eventFilter(Watched, Event);
}

void TfrmColorDefine::LoadColorList(TQsColorList *List)
{
    cgColorDefine->SetEditorMode(false);
    FList = List;
    // The grid lets go of the rows before the tree behind them is rebuilt.
    FDataView->SetDataObject(nullptr);
    // The first binding runs while the view has no data object, so the grid is joined to the
    // provider without rows; the second DataBind, after the tree is loaded and attached, brings
    // them in.
    FProvider->SetDataView(FDataView.get());
    FDataView->SetProvider(FProvider.get());
    cgColorDefine->SetDataProvider(FProvider.get());
    FProvider->SetComponentView(cgColorDefine);
    FProvider->DataBind();
    FRoots->LoadFromColorList(List);
    FDataView->SetDataObject(FRoots.get());
    FProvider->DataBind();
    // The dialog opens on the first rule, ready for a colour.
    cgColorDefine->SetCol(0);
    // With one title row this is row 2, the first one below the root. If the tree holds nothing
    // but its root, RowCount is 2 and the minimum falls back to row 1.
    cgColorDefine->SetRow(std::min(cgColorDefine->TitleRows() + 1, cgColorDefine->RowCount() - 1));
    cgColorDefine->SetTopRow(cgColorDefine->TitleRows());
    cgColorDefineClick();
}

// Translates a grid row, title rows included, into the node shown there. Null for the title, for a
// row beyond the data and for an object that is no colour node, so callers test the result before
// writing.
TQsColorNode *TfrmColorDefine::NodeOfRow(int ARow) const
{
    const int dataRow = cgColorDefine->RowToDataRow(ARow);
    if (dataRow < 0 || dataRow >= FProvider->GetRowCount())
        return nullptr;
    return dynamic_cast<TQsColorNode *>(FProvider->GetRowDataObj(dataRow));
}

void TfrmColorDefine::cgColorDefineSelectCell(int ARow)
{
    // The title row is 0 and the tree's root "自定义颜色列表" row 1: neither takes a colour.
    const bool enabled = ARow > 1;
    // Disabling a group disables its children, so from rows 0 and 1 neither the swatch buttons nor
    // the font boxes can be used to write to a node.
    btnSelColor->setEnabled(enabled);
    gbPalette->setEnabled(enabled);
    gbFont->setEnabled(enabled);
}

// The caption is the state: it decides which colour AcColorChangeExecute writes. Changing the text
// of Label4 elsewhere, or the constant alone, would send colours to the other field.
bool TfrmColorDefine::CellColourLabel() const
{
    return Label4->text().trimmed() == CellColourCaption;
}

void TfrmColorDefine::cgColorDefineClick()
{
    // A queued call may run when the grid is already gone.
    if (!cgColorDefine)
        return;
    cgColorDefineSelectCell(cgColorDefine->Row());
    TQsColorNode *node = NodeOfRow(cgColorDefine->Row());
    if (!node)
        return;
    if (node->Count() == 0) {
        {
            // Without this flag, setting the name would at once run AcFontChangeExecute, which
            // reads all three boxes. Coming from a row with size 12 to one with size 9, the new
            // node would get 12 before its own 9 is read.
            const QScopedValueRollback loading(FLoadingBoxes, true);
            cbbFontName->setCurrentText(node->GetFtName());
            cbbFontStyle->setCurrentText(StyleToChsStyleName(node->GetFtStyle()));
            cbbFontSize->setCurrentText(QString::number(node->GetFtSize()));
        }
        TakeFontFromBoxes();
    }
    // The colour being edited goes to FCurColor and the other one straight to the sample.
    // AcColorChangeExecute below adds the edited one, so the sample shows both colours of this
    // node.
    const auto asCellColour = [&] {
        FCurColor = node->GetBGC();
        FFontColor = ColorOfValue(node->GetFGC());
    };
    const auto asFontColour = [&] {
        FCurColor = node->GetFGC();
        FSampleBackground = ColorOfValue(node->GetBGC());
    };
    const QString field = cgColorDefine->FieldNameOf(cgColorDefine->Col());
    if (field == BgcField) {
        Label4->setText(CellColourCaption);
        asCellColour();
    } else if (field == FgcField) {
        Label4->setText(FontColourCaption);
        // A column that is no colour keeps the last choice. After a click on a font colour cell,
        // moving to the font name column of another row loads that row's font colour, and a pick
        // from the palette goes there.
        asFontColour();
    } else if (CellColourLabel()) {
        asCellColour();
    } else {
        asFontColour();
    }
    // FCurColor was just read from this node, so the write inside puts the node's own colour back;
    // the call is made for the swatches and the sample.
    AcColorChangeExecute();
}

// The single place where a colour reaches a node; the list, the palette dialog and the swatch
// buttons all set or reuse FCurColor and come here. A click on a swatch thus applies the current
// colour again.
void TfrmColorDefine::AcColorChangeExecute()
{
    // The style sheet needs a colour as text, so the value is first turned into a QColor, whose
    // name() has the form #rrggbb.
    for (QToolButton *panel : {pnlColor1, pnlColor2})
        panel->setStyleSheet(QStringLiteral("QToolButton { background-color: %1; border: 1px solid gray; }")
                                 .arg(ColorOfValue(FCurColor).name()));
    TQsColorNode *node = NodeOfRow(cgColorDefine->Row());
    if (node) {
        if (!CellColourLabel()) {
            FFontColor = ColorOfValue(FCurColor);
            node->SetPropValue(FgcField, FCurColor);
        } else {
            FSampleBackground = ColorOfValue(FCurColor);
            node->SetPropValue(BgcField, FCurColor);
        }
    }
    ShowSample();
    Refresh();
}

void TfrmColorDefine::lstColorClick()
{
    const int index = lstColor->currentRow();
    if (index < 0)
        return;
    FCurColor = ListColor(index);
    AcColorChangeExecute();
}

void TfrmColorDefine::AcSelColorExecute()
{
    TfrmSelectColor palette(this);
    // The palette starts on the current colour. A cancel returns before FCurColor is touched, so
    // the node and the swatches stay as they are.
    palette.SetColor(FCurColor);
    if (palette.exec() != QDialog::Accepted)
        return;
    FCurColor = palette.GetColor();
    AcColorChangeExecute();
}

void TfrmColorDefine::TakeFontFromBoxes()
{
    FFont.setFamily(cbbFontName->currentText().trimmed());
    // The style is a bit set: 1 is bold, 2 is italic and 3 is both. AcFontChangeExecute packs it
    // the same way, so the two must change together.
    const int style = ChsStyleNameToStyle(cbbFontStyle->currentText());
    FFont.setBold((style & 1) != 0);
    FFont.setItalic((style & 2) != 0);
    int size = 0;
    // Text that is no number, an empty box, 0 and negative sizes all become 9, so setPointSize
    // never gets a size it would refuse.
    if (!TryStrToInt(cbbFontSize->currentText(), size) || size < 1)
        size = DefaultFontSize;
    FFont.setPointSize(size);
    ShowSample();
}

void TfrmColorDefine::AcFontChangeExecute()
{
    // The boxes are read into FFont first and the node is filled from FFont, so it receives the
    // corrected size and the trimmed name rather than the raw text.
    TakeFontFromBoxes();
    if (TQsColorNode *node = NodeOfRow(cgColorDefine->Row())) {
        const int style = (FFont.bold() ? 1 : 0) | (FFont.italic() ? 2 : 0);
        node->SetPropValue(FtSizeField, FFont.pointSize());
        node->SetPropValue(FtStyleField, StyleToChsStyleName(style));
        node->SetPropValue(FtNameField, FFont.family());
    }
    Refresh();
}

void TfrmColorDefine::ShowSample()
{
    QPalette palette = pnlSample->palette();
    palette.setColor(QPalette::Window, FSampleBackground);
    pnlSample->setPalette(palette);
    // A plain frame does not fill itself with its Window colour; without this the sample's
    // background would not show.
    pnlSample->setAutoFillBackground(true);
    QPalette text = lblSample->palette();
    text.setColor(QPalette::WindowText, FFontColor);
    lblSample->setPalette(text);
    lblSample->setFont(FFont);
    pnlSample->update();
}

void TfrmColorDefine::AcRecoverExecute()
{
    cgColorDefine->SetEditorMode(false);
    // Nodes with children ignore these; every leaf of the tree, shown or collapsed, takes
    // its defaults.
    ForEachNode(*FRoots, [](TQsColorNode &Node) {
        Node.SetPropValue(BgcField, Node.GetDefBGC());
        Node.SetPropValue(FgcField, Node.GetDefFGC());
        Node.SetPropValue(FtStyleField, StyleToChsStyleName(Node.GetDefFtStyle()));
        Node.SetPropValue(FtNameField, Node.GetDefFtName());
        Node.SetPropValue(FtSizeField, Node.GetDefFtSize());
        Node.SetPropValue(QStringLiteral("Value"), Node.GetDefValue());
    });
    Refresh();
    // Loads the restored values into the boxes, the swatches and the sample. Otherwise FCurColor
    // would still hold the old colour and the next click on a swatch would write it back.
    cgColorDefineClick();
}

void TfrmColorDefine::AcOKExecute()
{
    cgColorDefine->SetEditorMode(false);
    // The edits so far went into the nodes of FRoots. MakeValues is called on this path alone, so
    // closing by Cancel leaves it out.
    FRoots->MakeValues();
    done(mrYes);
}

// QDialog sends Esc and the close box through here as well, so each of these ways out gives exec()
// the result mrCancel, against mrYes for OK.
void TfrmColorDefine::reject()
{
    done(mrCancel);
}

// Needed after writes with SetPropValue, which go to the node directly and not through the grid's
// cells.
void TfrmColorDefine::Refresh()
{
    FProvider->RefreshView();
    cgColorDefine->Repaint();
}
