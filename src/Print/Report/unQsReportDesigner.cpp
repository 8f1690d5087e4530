/*
 * Edits a report template on a page of bands and objects beside a field list and a property panel.
 * The designer's FTemplate is the one source: the scene's items are built from copies of its
 * objects. A mouse gesture changes only the items until its release, when CommitSceneGeometry
 * reads them back; the panel, keys and menus edit a copy of the template. Both ways end in
 * ApplyChange, which pushes an undo step holding the whole template before and after, and the
 * step's redo calls SetState to rebuild scene, panel and actions. SaveAs hands the template to the
 * report.
 */
#include "unQsReportDesigner.h"

#include "unInstallFontSubstitutes.h"
#include "unMessageService.h"
#include "unNumberText.h"
#include "unQsReport.h"
#include "unQsReportPreview.h"
#include "unQsReportRenderer.h"

#include <QAction>
#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QBuffer>
#include <QCheckBox>
#include <QClipboard>
#include <QCloseEvent>
#include <QColorDialog>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QGraphicsItem>
#include <QGraphicsSceneMouseEvent>
#include <QGraphicsView>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QImageReader>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSplitter>
#include <QStyleOptionGraphicsItem>
#include <QToolBar>
#include <QTreeWidget>
#include <QUndoStack>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

// A window of the size it wants, centred on the screen it opens on; maximised over the
// screen's free area when that is smaller.
void FitToScreen(QWidget *Window, QSize Wanted)
{
    // The window may not know its screen, so the primary one stands in; with neither, the window
    // just takes the size asked for.
    const QScreen *screen = Window->screen();
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen) {
        Window->resize(Wanted);
        return;
    }
    const QRect free = screen->availableGeometry();
    // Both sides must fit: 1280 by 860 on a free area of 1920 by 800 fails on the height, so that
    // window opens maximised.
    if (Wanted.width() <= free.width() && Wanted.height() <= free.height()) {
        QRect place(QPoint(0, 0), Wanted);
        place.moveCenter(free.center());
        Window->setGeometry(place);
        return;
    }
    Window->setGeometry(free);
    Window->setWindowState(Window->windowState() | Qt::WindowMaximized);
}

} // namespace

namespace {

// Height of a band's caption strip above its printing area, and the gap below a band.
constexpr double kCaption = 18;
// BandAt counts this gap to the band above it, so bands and captions follow each other down the
// page without a hole that belongs to no band.
constexpr double kBandGap = 4;
// Half the size of a selection handle and the reach of a band's lower edge, in pixels.
constexpr double kHandle = 3;
// The mouse drag, the panel's height field and SetBandHeight share this lower limit.
constexpr double kMinBandHeight = 2;

// Drag and clipboard formats.
const QString kFieldMime = QStringLiteral("application/x-qsreport-field");
// The field format carries the text of one field in UTF-8; this one carries a whole template as
// SaveToData writes it, which Paste reads back with LoadFromData.
const QString kObjectsMime = QStringLiteral("application/x-qsreport-objects");

// The edges a handle moves, as bits that combine: the top left corner is hbLeft | hbTop = 3, the
// bottom right one hbRight | hbBottom = 12, and 0 stands for no handle.
enum THandleBits { hbLeft = 1, hbTop = 2, hbRight = 4, hbBottom = 8 };

// The two kinds that are given a dataset and may start a new page for each record; the panel greys
// those two fields for the other kinds.
bool IsDataBand(TQsBandKind Kind)
{
    return Kind == TQsBandKind::MasterData || Kind == TQsBandKind::DetailData;
}

QString KindCaption(TQsObjectKind Kind)
{
    switch (Kind) {
    case TQsObjectKind::Text: return QStringLiteral("文本");
    case TQsObjectKind::Line: return QStringLiteral("直线");
    case TQsObjectKind::Rect: return QStringLiteral("矩形");
    case TQsObjectKind::Picture: return QStringLiteral("图片");
    }
    return QString();
}

} // namespace

// ---- Scene items -----------------------------------------------------------------------

// A band: its caption strip (y < 0) and its printing area (0..Height). Only the caption
// and the lower edge take the mouse, so a press on the free area starts a rubber band.
class TQsDesignBandItem : public QGraphicsItem
{
public:
    TQsDesignBandItem(TQsBandKind Kind, const QString &DataSet, double Width, double Height)
        : FKind(Kind), FDataSet(DataSet), FWidth(Width), FHeight(Height)
    {
        setFlag(ItemIsSelectable);
        setAcceptHoverEvents(true);
        setZValue(-1);
    }

    TQsBandKind Kind() const { return FKind; }
    double Height() const { return FHeight; }
    // Qt must hear of the change while boundingRect still gives the old area, or the strip that a
    // shrinking band leaves behind may stay on the screen. The bands below do not move by
    // themselves: the caller runs Relayout.
    void SetHeight(double H)
    {
        prepareGeometryChange();
        FHeight = H;
    }
    QRectF Area() const { return QRectF(0, 0, FWidth, FHeight); }

    // Reaches beyond the printing area by the caption above it and the grip of the lower edge
    // below it: a band of height 20 spans y from -18 to 24.
    QRectF boundingRect() const override { return QRectF(-1, -kCaption, FWidth + 2, FHeight + kCaption + kHandle + 1); }
    QPainterPath shape() const override
    {
        QPainterPath p;
        p.addRect(QRectF(0, -kCaption, FWidth, kCaption));
        p.addRect(QRectF(0, FHeight - kHandle, FWidth, 2 * kHandle));
        return p;
    }

    void paint(QPainter *P, const QStyleOptionGraphicsItem *, QWidget *) override
    {
        const QRectF caption(0, -kCaption, FWidth, kCaption);
        P->fillRect(caption, isSelected() ? QColor(0xB8, 0xD2, 0xF5) : QColor(0xE4, 0xEA, 0xF2));
        P->setPen(QColor(0x70, 0x80, 0x98));
        P->drawRect(caption);
        QString text = TQsReportDesigner::BandCaption(FKind);
        if (!FDataSet.isEmpty())
            text += QStringLiteral("：") + FDataSet;
        QFont f = P->font();
        f.setPointSizeF(9);
        P->setFont(f);
        P->setPen(QColor(0x20, 0x30, 0x48));
        P->drawText(caption.adjusted(6, 0, -6, 0), Qt::AlignVCenter | Qt::AlignLeft, text);
        P->fillRect(Area(), Qt::white);
        // Width 0 makes the pen cosmetic, so the border stays one device pixel wide at any zoom.
        QPen pen(QColor(0xB0, 0xB8, 0xC8), 0, Qt::DashLine);
        P->setPen(pen);
        P->drawRect(Area());
    }

    // The lower edge, where a drag changes the height (P in band pixels).
    bool NearEdge(QPointF P) const { return std::abs(P.y() - FHeight) <= kHandle && P.x() >= 0 && P.x() <= FWidth; }

protected:
    void hoverMoveEvent(QGraphicsSceneHoverEvent *E) override
    {
        setCursor(NearEdge(E->pos()) ? Qt::SizeVerCursor : Qt::ArrowCursor);
    }

private:
    TQsBandKind FKind;
    QString FDataSet;
    double FWidth;
    double FHeight;
};

// An object of a band, drawn as it prints (fields shown as written). Dragged, it keeps the
// fraction of its place and moves by whole pixels; a selected object has handles that
// resize it (a line has one at each end).
class TQsDesignObjectItem : public QGraphicsItem
{
public:
    TQsDesignObjectItem(const TQsReportObject &Obj, int Index, TQsDesignBandItem *Band) : QGraphicsItem(Band), FObj(Obj), FIndex(Index)
    {
        // The item stands at the rectangle's corner and keeps the size apart, so a drag changes
        // only pos(). As a child of its band it works in band pixels and follows the band when
        // Relayout moves it. Without ItemSendsGeometryChanges, itemChange would not hear of
        // position changes.
        setFlags(ItemIsSelectable | ItemIsMovable | ItemSendsGeometryChanges);
        setAcceptHoverEvents(true);
        setPos(Obj.Rect.topLeft());
        FSize = Obj.Rect.size();
    }

    int Index() const { return FIndex; }
    const TQsReportObject &Obj() const { return FObj; }
    bool IsLine() const { return FObj.Kind == TQsObjectKind::Line; }
    // In band pixels (a line's may have a negative width or height).
    QRectF RectInBand() const { return QRectF(pos(), FSize); }

    // Normalised, because a line may run left or up with a negative size. The margin of 4 pixels
    // holds the handles, which stick out by 3, and their outline.
    QRectF boundingRect() const override
    {
        return QRectF(QPointF(0, 0), FSize).normalized().adjusted(-kHandle - 1, -kHandle - 1, kHandle + 1, kHandle + 1);
    }

    QPainterPath shape() const override
    {
        QPainterPath p;
        // A line has no area to hit, so a stroke 8 pixels wide around it takes the mouse.
        if (IsLine()) {
            QPainterPath line;
            line.moveTo(0, 0);
            line.lineTo(FSize.width(), FSize.height());
            QPainterPathStroker stroker;
            stroker.setWidth(2 * kHandle + 2);
            p = stroker.createStroke(line);
        } else {
            QRectF r = QRectF(QPointF(0, 0), FSize).normalized();
            // A very thin or small object gets a larger target: a rectangle of 0 by 20 is hit as
            // one of 4 by 24.
            if (r.width() < 4 || r.height() < 4)
                r.adjust(-2, -2, 2, 2);
            p.addRect(r);
        }
        if (isSelected())
            for (const QRectF &h : Handles())
                p.addRect(h);
        return p;
    }

    void paint(QPainter *P, const QStyleOptionGraphicsItem *, QWidget *) override
    {
        // The display item comes in band pixels, but the painter already stands at the object's
        // corner, so the rectangle has to start at 0,0 here.
        TQsDisplayItem it = ObjectDisplayItem(FObj);
        it.Rect = QRectF(QPointF(0, 0), FSize);
        std::unique_ptr<QFont> font;
        // The font is made for the dots per inch of the device painted on, or 96 when there is
        // none. For the other kinds the pointer stays null.
        if (FObj.Kind == TQsObjectKind::Text)
            font = std::make_unique<QFont>(ReportFont(ObjectFontSpec(FObj), P->device() ? P->device()->logicalDpiY() : 96));
        P->save();
        if (FObj.Kind == TQsObjectKind::Text && FObj.Frame != flAll) {
            // The designer shows where a text without a full frame lies.
            P->setPen(QPen(QColor(0xC8, 0xC8, 0xC8), 0, Qt::DotLine));
            P->drawRect(it.Rect);
        }
        if (FObj.Kind == TQsObjectKind::Picture && FObj.ImageData.isEmpty()) {
            P->setPen(QPen(Qt::gray, 0, Qt::DashLine));
            P->drawRect(it.Rect);
            P->drawText(it.Rect, Qt::AlignCenter, QStringLiteral("图片"));
        }
        // Text longer than its object must not paint past boundingRect, since Qt counts on an item
        // to stay inside it and would leave traces when the item moves. The restore below ends the
        // clip before the selection marks are drawn.
        P->setClipRect(boundingRect());
        DrawDisplayItem(*P, it, font.get());
        P->restore();
        if (isSelected()) {
            P->setPen(QPen(QColor(0x1E, 0x5A, 0xC8), 0, Qt::DashLine));
            P->setBrush(Qt::NoBrush);
            if (!IsLine())
                P->drawRect(it.Rect.normalized());
            P->setPen(QColor(0x1E, 0x5A, 0xC8));
            P->setBrush(QColor(0x1E, 0x5A, 0xC8));
            for (const QRectF &h : Handles())
                P->drawRect(h);
        }
    }

    // The edges a handle under P (item coordinates) moves, or 0.
    int HandleAt(QPointF P) const
    {
        // An object that is not selected has no handles, so a press on it selects and drags it and
        // cannot resize it by accident.
        if (!isSelected())
            return 0;
        // The reach is 4 pixels each way from the handle's centre. Where the handles of a small
        // object overlap, the first one in HandlePoints wins.
        for (const auto &[p, bits] : HandlePoints())
            if (std::abs(P.x() - p.x()) <= kHandle + 1 && std::abs(P.y() - p.y()) <= kHandle + 1)
                return bits;
        return 0;
    }

protected:
    // Handle rectangles with their edge bits.
    QList<QRectF> Handles() const
    {
        QList<QRectF> out;
        for (const auto &[p, bits] : HandlePoints()) {
            Q_UNUSED(bits);
            out << QRectF(p.x() - kHandle, p.y() - kHandle, 2 * kHandle, 2 * kHandle);
        }
        return out;
    }

    // The centres of the handles in item coordinates, each with the edges it moves. A line has
    // two, each moving both coordinates of its end; the other kinds have eight, clockwise from the
    // top left corner.
    QList<std::pair<QPointF, int>> HandlePoints() const
    {
        const double w = FSize.width(), h = FSize.height();
        if (IsLine())
            return {{QPointF(0, 0), hbLeft | hbTop}, {QPointF(w, h), hbRight | hbBottom}};
        return {{QPointF(0, 0), hbLeft | hbTop},         {QPointF(w / 2, 0), hbTop},
                {QPointF(w, 0), hbRight | hbTop},        {QPointF(w, h / 2), hbRight},
                {QPointF(w, h), hbRight | hbBottom},     {QPointF(w / 2, h), hbBottom},
                {QPointF(0, h), hbLeft | hbBottom},      {QPointF(0, h / 2), hbLeft}};
    }

    void hoverMoveEvent(QGraphicsSceneHoverEvent *E) override
    {
        const int h = HandleAt(E->pos());
        Qt::CursorShape shape = Qt::SizeAllCursor;
        // The ends of a line carry the same bits as two corners of a box, so the line is asked for
        // first.
        if (IsLine() && h)
            shape = Qt::CrossCursor;
        else if (h == (hbLeft | hbTop) || h == (hbRight | hbBottom))
            shape = Qt::SizeFDiagCursor;
        else if (h == (hbRight | hbTop) || h == (hbLeft | hbBottom))
            shape = Qt::SizeBDiagCursor;
        else if (h == hbLeft || h == hbRight)
            shape = Qt::SizeHorCursor;
        else if (h == hbTop || h == hbBottom)
            shape = Qt::SizeVerCursor;
        setCursor(shape);
    }

    // Two gestures start here. On a handle the base class is not called, so Qt neither changes the
    // selection nor moves the object while mouseMoveEvent resizes it. Elsewhere Qt selects and
    // drags the object, and itemChange rounds the distance.
    void mousePressEvent(QGraphicsSceneMouseEvent *E) override
    {
        FHandle = E->button() == Qt::LeftButton ? HandleAt(E->pos()) : 0;
        if (FHandle) {
            FStartRect = RectInBand();
            FStartPress = E->scenePos();
            E->accept();
            return;
        }
        FDragging = true;
        QGraphicsItem::mousePressEvent(E);
    }

    void mouseMoveEvent(QGraphicsSceneMouseEvent *E) override
    {
        if (!FHandle)
            return QGraphicsItem::mouseMoveEvent(E);
        // Counted from the press and the starting rectangle, not from the last move, so the
        // rounding does not add up. A left edge at 10.4 with the mouse 3.6 pixels further right
        // goes to 10.4 + 4 = 14.4.
        const QPointF d(std::round(E->scenePos().x() - FStartPress.x()), std::round(E->scenePos().y() - FStartPress.y()));
        double l = FStartRect.left(), t = FStartRect.top(), r = FStartRect.right(), b = FStartRect.bottom();
        if (FHandle & hbLeft) l += d.x();
        if (FHandle & hbTop) t += d.y();
        if (FHandle & hbRight) r += d.x();
        if (FHandle & hbBottom) b += d.y();
        // A line is left out, since one end may pass the other and turn the width or height
        // negative.
        if (!IsLine()) {
            // Dragged over the opposite edge, the rectangle stops at no size.
            if (FHandle & hbLeft) l = std::min(l, r);
            if (FHandle & hbRight) r = std::max(r, l);
            if (FHandle & hbTop) t = std::min(t, b);
            if (FHandle & hbBottom) b = std::max(b, t);
        }
        prepareGeometryChange();
        // This runs into itemChange too, but FHandle is set, so the position is not rounded a
        // second time.
        setPos(l, t);
        FSize = QSizeF(r - l, b - t);
        update();
    }

    // The scene commits the geometry after this returns, and that commit may delete this item by
    // rebuilding the scene, so the item has to finish its own work here.
    void mouseReleaseEvent(QGraphicsSceneMouseEvent *E) override
    {
        FHandle = 0;
        FDragging = false;
        QGraphicsItem::mouseReleaseEvent(E);
    }

    // Qt asks before it moves the item and then uses the position returned. Rounding the distance
    // and not the place keeps the fraction: an object at 10.4 asked to go to 15.1 moves by
    // round(4.7) = 5 and lands on 15.4. FDragging is false while the constructor places the item,
    // so that position is taken exactly.
    QVariant itemChange(GraphicsItemChange Change, const QVariant &Value) override
    {
        if (Change == ItemPositionChange && FDragging && !FHandle) {
            const QPointF p = Value.toPointF();
            const QPointF o = FObj.Rect.topLeft();
            return QPointF(o.x() + std::round(p.x() - o.x()), o.y() + std::round(p.y() - o.y()));
        }
        // A selected object lies over its neighbours, so its handles can be reached.
        if (Change == ItemSelectedHasChanged)
            setZValue(Value.toBool() ? 1 : 0);
        return QGraphicsItem::itemChange(Change, Value);
    }

private:
    // The object as it was when the scene was built. During a drag its Rect stays the old one
    // while pos() and FSize hold the new one; ApplyGeometry puts the two together.
    TQsReportObject FObj;
    // The object's place in its band's Objects, which together with the band's kind makes a
    // TQsObjectRef.
    int FIndex;
    QSizeF FSize;
    // The edge bits of the handle being dragged; 0 outside a resize, which is how the move handler
    // tells a resize from a drag.
    int FHandle = 0;
    bool FDragging = false;
    QRectF FStartRect;
    QPointF FStartPress;
};

// ---- Scene ------------------------------------------------------------------------------

TQsDesignScene::TQsDesignScene(TQsReportDesigner &Designer) : QGraphicsScene(&Designer), FDesigner(Designer) {}

// Bands are looked up by kind, and the result is null when the template has none of that kind. The
// pointer is good until the next Rebuild.
TQsDesignBandItem *TQsDesignScene::Band(TQsBandKind Kind) const
{
    for (TQsDesignBandItem *b : FBands)
        if (b->Kind() == Kind)
            return b;
    return nullptr;
}

// Compares the index stored in the item, because the order of childItems follows the stacking and
// a selected object is lifted out of its place. The cast holds as long as object items are the
// only children a band gets.
TQsDesignObjectItem *TQsDesignScene::Object(const TQsObjectRef &Ref) const
{
    if (TQsDesignBandItem *b = Band(Ref.Band))
        for (QGraphicsItem *c : b->childItems())
            if (auto *o = static_cast<TQsDesignObjectItem *>(c); o->Index() == Ref.Index)
                return o;
    return nullptr;
}

// Deletes the items and makes new ones, so a pointer to an item from before is invalid and the
// selection is lost. SetState selects again by TQsObjectRef, which survives the change.
void TQsDesignScene::Rebuild(const TQsReportTemplate &Template)
{
    FResizing = nullptr;
    // This deletes the band items with their objects, so the band under resize and the list of
    // bands, which point to them, have to be emptied along with it.
    clear();
    FBands.clear();
    FPage = Template.Page;
    const double width = FPage.ContentRectPx().width();
    for (const TQsReportBand &band : Template.Bands) {
        auto *b = new TQsDesignBandItem(band.Kind, band.DataSet, width, band.Height);
        addItem(b);
        FBands << b;
        // The parent brings the object item into the scene and owns it, so there is no addItem
        // here.
        for (size_t i = 0; i < band.Objects.size(); ++i)
            new TQsDesignObjectItem(band.Objects[i], int(i), b);
    }
    Relayout();
}

// Stacks the bands from y = 0 in the template's order, each below its caption. Heights 30 and 20
// put the first band at 18 and the second at 18 + 30 + 4 + 18 = 70, and y ends at 94.
void TQsDesignScene::Relayout()
{
    double y = 0;
    for (TQsDesignBandItem *b : FBands) {
        b->setPos(0, y + kCaption);
        y += kCaption + b->Height() + kBandGap;
    }
    const double left = FPage.LeftMm * QsPxPerMm;
    const double top = FPage.TopMm * QsPxPerMm;
    const double bottom = FPage.BottomMm * QsPxPerMm;
    // The scene's origin is the corner of the printing area, so the left and top margins lie at
    // negative coordinates. The paper has 24 pixels of background around it, and bands that need
    // more room than the page has make the paper longer.
    setSceneRect(-left - 24, -top - 24, FPage.PageWidthPx() + 48, std::max(y, FPage.ContentRectPx().height()) + top + bottom + 48);
    update();
}

void TQsDesignScene::drawBackground(QPainter *P, const QRectF &Rect)
{
    P->fillRect(Rect, QColor(0x9A, 0xA2, 0xAE));
    const double left = FPage.LeftMm * QsPxPerMm;
    const double top = FPage.TopMm * QsPxPerMm;
    const double bottom = FPage.BottomMm * QsPxPerMm;
    // Gets the height back out of the scene rectangle by taking off the bottom margin and the 24
    // pixels that Relayout added; the two places must change together.
    const QRectF content(0, 0, FPage.ContentRectPx().width(), sceneRect().bottom() - 24 - bottom);
    const QRectF paper(-left, -top, FPage.PageWidthPx(), content.height() + top + bottom);
    P->fillRect(paper.translated(3, 3), QColor(0x70, 0x78, 0x84));
    P->fillRect(paper, QColor(0xFA, 0xFA, 0xF7));
    P->setPen(QPen(QColor(0xD0, 0xD0, 0xD0), 0, Qt::DotLine));
    P->drawRect(content);
}

// In scene pixels and without the caption; a null rectangle when the template has no such band.
QRectF TQsDesignScene::BandRect(TQsBandKind Kind) const
{
    const TQsDesignBandItem *b = Band(Kind);
    return b ? b->mapRectToScene(b->Area()) : QRectF();
}

// RectInBand is in the parent's coordinates, hence the parent's mapping. A line can come back with
// a negative size, so a caller that compares edges normalises it first.
QRectF TQsDesignScene::ObjectRect(const TQsObjectRef &Ref) const
{
    const TQsDesignObjectItem *o = Object(Ref);
    return o ? o->parentItem()->mapRectToScene(o->RectInBand()) : QRectF();
}

// Looks at y alone, so a point in a side margin still finds its band. A band of height 20 answers
// from -18 up to, but not including, 24, and a point on its caption gets 0 as its y. Kind and
// InBand are written only when the result is true.
bool TQsDesignScene::BandAt(QPointF ScenePos, TQsBandKind &Kind, QPointF &InBand) const
{
    for (const TQsDesignBandItem *b : FBands) {
        const QPointF p = b->mapFromScene(ScenePos);
        // The caption above a band belongs to it too.
        if (p.y() >= -kCaption && p.y() < b->Height() + kBandGap) {
            Kind = b->Kind();
            InBand = QPointF(p.x(), std::max(0.0, p.y()));
            return true;
        }
    }
    return false;
}

// childItems follows the stacking, which a selection changes, so the result is sorted by band kind
// and index. Callers count on that order: RemoveSelected erases from the back, and the front
// object gives AlignSelection its size and the panel its values.
QList<TQsObjectRef> TQsDesignScene::SelectedObjects() const
{
    QList<TQsObjectRef> out;
    for (const TQsDesignBandItem *b : FBands)
        for (QGraphicsItem *c : b->childItems())
            if (c->isSelected())
                out << TQsObjectRef{b->Kind(), static_cast<TQsDesignObjectItem *>(c)->Index()};
    std::sort(out.begin(), out.end(), [](const TQsObjectRef &A, const TQsObjectRef &B) {
        return A.Band != B.Band ? int(A.Band) < int(B.Band) : A.Index < B.Index;
    });
    return out;
}

QList<TQsBandKind> TQsDesignScene::SelectedBands() const
{
    QList<TQsBandKind> out;
    for (const TQsDesignBandItem *b : FBands)
        if (b->isSelected())
            out << b->Kind();
    return out;
}

// A reference without an item is passed over, so an undo step may name a band or an object that
// its template does not have.
void TQsDesignScene::SelectRefs(const QList<TQsObjectRef> &Objects, const QList<TQsBandKind> &Bands)
{
    clearSelection();
    for (const TQsObjectRef &r : Objects)
        if (TQsDesignObjectItem *o = Object(r))
            o->setSelected(true);
    for (TQsBandKind k : Bands)
        if (TQsDesignBandItem *b = Band(k))
            b->setSelected(true);
}

// Writes the places and heights of the items into Template and returns the selection under the new
// indexes. Template should have the bands the scene was built from, since they are matched by
// kind; a band it lacks is skipped.
QList<TQsObjectRef> TQsDesignScene::ApplyGeometry(TQsReportTemplate &Template) const
{
    struct TMoved
    {
        TQsReportObject Obj;
        bool Selected;
    };
    // Per band: the objects that stay, then those dragged in from other bands.
    std::vector<std::vector<TMoved>> perBand(Template.Bands.size());
    std::vector<std::vector<TMoved>> arrived(Template.Bands.size());
    auto bandIndex = [&](TQsBandKind k) {
        for (size_t i = 0; i < Template.Bands.size(); ++i)
            if (Template.Bands[i].Kind == k)
                return int(i);
        return -1;
    };
    for (const TQsDesignBandItem *b : FBands) {
        const int bi = bandIndex(b->Kind());
        if (bi < 0)
            continue;
        Template.Bands[size_t(bi)].Height = b->Height();
    }
    for (const TQsDesignBandItem *b : FBands) {
        const int bi = bandIndex(b->Kind());
        if (bi < 0)
            continue;
        // Children come in stacking order (a selected object lies on top): the template's
        // order is that of the indexes.
        QList<const TQsDesignObjectItem *> children;
        for (QGraphicsItem *c : b->childItems())
            children << static_cast<const TQsDesignObjectItem *>(c);
        std::sort(children.begin(), children.end(), [](auto *A, auto *B) { return A->Index() < B->Index(); });
        for (const TQsDesignObjectItem *o : children) {
            TQsReportObject obj = o->Obj();
            obj.Rect = o->RectInBand();
            int target = bi;
            const QPointF centre = b->mapToScene(obj.Rect.center());
            // The centre decides the band. With bands at scene y 18 and 70, an object in the first
            // at y 60 and 10 high has its centre at 65, which is 83 in the scene and 13 in the
            // second band; it goes there with its top at 60 + 18 - 70 = 8. An object whose centre
            // meets no other band stays with its own, outside the area.
            if (!b->Area().contains(obj.Rect.center())) {
                TQsBandKind kind;
                QPointF inBand;
                if (BandAt(centre, kind, inBand) && kind != b->Kind()) {
                    const TQsDesignBandItem *to = Band(kind);
                    obj.Rect.moveTopLeft(to->mapFromScene(b->mapToScene(obj.Rect.topLeft())));
                    target = bandIndex(kind);
                }
            }
            (target == bi ? perBand : arrived)[size_t(target)].push_back({obj, o->isSelected()});
        }
    }
    QList<TQsObjectRef> selection;
    for (size_t bi = 0; bi < Template.Bands.size(); ++bi) {
        TQsReportBand &band = Template.Bands[bi];
        band.Objects.clear();
        // Arrivals are put at the end, so taking in an object does not by itself renumber the
        // objects already in the band.
        perBand[bi].insert(perBand[bi].end(), arrived[bi].begin(), arrived[bi].end());
        for (const TMoved &m : perBand[bi]) {
            // The size before push_back is the index the object is about to get.
            if (m.Selected)
                selection << TQsObjectRef{band.Kind, int(band.Objects.size())};
            band.Objects.push_back(m.Obj);
        }
    }
    return selection;
}

// A left press also sets where the next inserted object goes, in whole band pixels, even when the
// same press goes on to select or resize something.
void TQsDesignScene::mousePressEvent(QGraphicsSceneMouseEvent *Event)
{
    TQsBandKind kind;
    QPointF at;
    if (Event->button() != Qt::LeftButton)
        return QGraphicsScene::mousePressEvent(Event);
    if (BandAt(Event->scenePos(), kind, at))
        FDesigner.SetInsertPoint(kind, QPointF(std::round(at.x()), std::round(at.y())));
    // The handles of a selected object come first, then a band's lower edge (objects often
    // end on it), then whatever lies under the mouse.
    for (QGraphicsItem *item : items(Event->scenePos())) {
        // The list holds bands as well as objects, and the cast gives null for a band.
        auto *o = dynamic_cast<TQsDesignObjectItem *>(item);
        if (o && o->HandleAt(o->mapFromScene(Event->scenePos())))
            return QGraphicsScene::mousePressEvent(Event);
    }
    for (TQsDesignBandItem *b : FBands)
        if (b->NearEdge(b->mapFromScene(Event->scenePos()))) {
            // The press is not passed on, so the selection stays as it is and no rubber band
            // starts. From here the move and release handlers go by FResizing.
            FResizing = b;
            FStartHeight = b->Height();
            FStartY = Event->scenePos().y();
            Event->accept();
            return;
        }
    QGraphicsScene::mousePressEvent(Event);
}

void TQsDesignScene::mouseMoveEvent(QGraphicsSceneMouseEvent *Event)
{
    if (!FResizing)
        return QGraphicsScene::mouseMoveEvent(Event);
    // The top of the band stays where it is, so the distance of the mouse is the change in height:
    // 20 dragged down by 7.4 gives round(27.4) = 27. Relayout then moves the bands below along
    // with the edge, while the template keeps the old height until the release.
    FResizing->SetHeight(std::max(kMinBandHeight, std::round(FStartHeight + Event->scenePos().y() - FStartY)));
    Relayout();
    Event->accept();
}

void TQsDesignScene::mouseReleaseEvent(QGraphicsSceneMouseEvent *Event)
{
    if (FResizing)
        FResizing = nullptr;
    else
        QGraphicsScene::mouseReleaseEvent(Event);
    // Runs after a plain click or a rubber band as well, and leaves it to CommitSceneGeometry to
    // find out whether anything changed. It has to come last, because it may delete the items that
    // the release has just been delivered to.
    if (Event->button() == Qt::LeftButton)
        FDesigner.CommitSceneGeometry();
}

void TQsDesignScene::dragEnterEvent(QGraphicsSceneDragDropEvent *Event)
{
    Event->setAccepted(Event->mimeData()->hasFormat(kFieldMime));
}

void TQsDesignScene::dragMoveEvent(QGraphicsSceneDragDropEvent *Event)
{
    TQsBandKind kind;
    QPointF at;
    // Qt delivers a drop only where the last move was accepted, so the field cannot be dropped
    // above the first band or below the last one.
    Event->setAccepted(Event->mimeData()->hasFormat(kFieldMime) && BandAt(Event->scenePos(), kind, at));
}

void TQsDesignScene::dropEvent(QGraphicsSceneDragDropEvent *Event)
{
    TQsBandKind kind;
    QPointF at;
    if (!Event->mimeData()->hasFormat(kFieldMime) || !BandAt(Event->scenePos(), kind, at)) {
        Event->ignore();
        return;
    }
    const QString text = QString::fromUtf8(Event->mimeData()->data(kFieldMime));
    FDesigner.AddFieldText(text, kind, QPointF(std::round(at.x()), std::round(at.y())));
    Event->acceptProposedAction();
}

// ---- The page view -------------------------------------------------------------------

namespace {

class TDesignView : public QGraphicsView
{
public:
    TDesignView(TQsDesignScene *Scene, TQsReportDesigner &Designer) : QGraphicsView(Scene), FDesigner(Designer)
    {
        setDragMode(RubberBandDrag);
        setAcceptDrops(true);
        setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        setRenderHint(QPainter::Antialiasing, false);
        setRenderHint(QPainter::TextAntialiasing, true);
        setFocusPolicy(Qt::StrongFocus);
    }

protected:
    // An arrow key moves the selected objects by 1 pixel, or by 10 with Shift; with Ctrl it
    // changes their size by the same steps. Without a selected object the key goes on to the view,
    // which scrolls.
    void keyPressEvent(QKeyEvent *E) override
    {
        int dx = 0, dy = 0;
        switch (E->key()) {
        case Qt::Key_Left: dx = -1; break;
        case Qt::Key_Right: dx = 1; break;
        case Qt::Key_Up: dy = -1; break;
        case Qt::Key_Down: dy = 1; break;
        default: return QGraphicsView::keyPressEvent(E);
        }
        if (FDesigner.Selection().isEmpty())
            return QGraphicsView::keyPressEvent(E);
        const int step = E->modifiers() & Qt::ShiftModifier ? 10 : 1;
        if (E->modifiers() & Qt::ControlModifier)
            FDesigner.ResizeSelection(dx * step, dy * step);
        else
            FDesigner.MoveSelection(dx * step, dy * step);
        E->accept();
    }

    void wheelEvent(QWheelEvent *E) override
    {
        if (E->modifiers() & Qt::ControlModifier) {
            // The two steps cancel each other, as 1.25 * 0.8 = 1. From 100% two steps in give
            // 156.25%, and the zoom stops at 25% and 400%.
            const double f = FDesigner.ZoomFactor() * (E->angleDelta().y() > 0 ? 1.25 : 0.8);
            FDesigner.SetZoomFactor(std::clamp(f, 0.25, 4.0));
            E->accept();
            return;
        }
        QGraphicsView::wheelEvent(E);
    }

private:
    TQsReportDesigner &FDesigner;
};

// The field list: categories, then variables; a variable drags out as its field text.
class TFieldTree : public QTreeWidget
{
public:
    using QTreeWidget::QTreeWidget;

protected:
    QStringList mimeTypes() const override { return {kFieldMime, QStringLiteral("text/plain")}; }
    QMimeData *mimeData(const QList<QTreeWidgetItem *> &Items) const override
    {
        // A category carries no field text, and null tells Qt not to start a drag.
        if (Items.isEmpty() || Items.front()->data(0, Qt::UserRole).toString().isEmpty())
            return nullptr;
        const QString text = Items.front()->data(0, Qt::UserRole).toString();
        auto *m = new QMimeData;
        m->setData(kFieldMime, text.toUtf8());
        // The plain text lets the field be dropped into an ordinary text field too, such as the
        // panel's text box.
        m->setText(text);
        return m;
    }
};

// One undo step: the whole template before and after (templates are small, and a
// picture's bytes are shared between the copies).
class TTemplateCommand : public QUndoCommand
{
public:
    struct TState
    {
        TQsReportTemplate Template;
        QList<TQsObjectRef> Objects;
        QList<TQsBandKind> Bands;
    };

    TTemplateCommand(TQsReportDesigner &D, const QString &Caption, TState Before, TState After, const QString &Key)
        : QUndoCommand(Caption), FD(D), FBefore(std::move(Before)), FAfter(std::move(After)), FKey(Key)
    {
    }

    // QUndoStack tries a merge only between equal ids other than -1, so a step without a key
    // stands alone.
    int id() const override { return FKey.isEmpty() ? -1 : 1; }
    // The older step takes over the end state of the newer one and keeps its own beginning, so a
    // row of arrow presses on the same objects is undone at once. The cast relies on id 1 being
    // used by this class alone in the stack.
    bool mergeWith(const QUndoCommand *Other) override
    {
        const auto *o = static_cast<const TTemplateCommand *>(Other);
        if (o->FKey != FKey)
            return false;
        FAfter = o->FAfter;
        return true;
    }
    void undo() override { FD.SetState(FBefore.Template, FBefore.Objects, FBefore.Bands); }
    // QUndoStack::push calls this at once, so it is also how a new change first reaches the
    // designer.
    void redo() override { FD.SetState(FAfter.Template, FAfter.Objects, FAfter.Bands); }

private:
    TQsReportDesigner &FD;
    TState FBefore;
    TState FAfter;
    QString FKey;
};

QDoubleSpinBox *MakeSpin(double Min, double Max, int Decimals = 1)
{
    auto *s = new QDoubleSpinBox;
    s->setRange(Min, Max);
    s->setDecimals(Decimals);
    // Without keyboard tracking valueChanged waits until the entry is finished, so typing 120 does
    // not pass through 1 and 12 as edits of the template.
    s->setKeyboardTracking(false);
    s->setAccelerated(true);
    return s;
}

// Takes an empty text, num:N with N from 0 to 15, or date: followed by at least one character. So
// num:2 passes, while num:16, num: without a number and a bare date: do not.
bool ValidFormat(const QString &F)
{
    if (F.isEmpty())
        return true;
    bool ok = false;
    if (F.startsWith(u"num:")) {
        const int digits = F.mid(4).toInt(&ok);
        return ok && digits >= 0 && digits <= 15;
    }
    return F.startsWith(u"date:") && F.size() > 5;
}

} // namespace

// ---- Property panel --------------------------------------------------------------------

class TQsPropertyPanel : public QWidget
{
public:
    explicit TQsPropertyPanel(TQsReportDesigner &D);
    void Refresh();

    QPlainTextEdit *TextEdit() const { return FText; }
    QDoubleSpinBox *XSpin() const { return FX; }
    QComboBox *FormatBox() const { return FFormat; }
    QComboBox *DataSetBox() const { return FDataSet; }

private:
    // Refresh sets FUpdating while it fills the fields. Without this test their change signals
    // would send the shown values back as edits, and for several selected objects would give them
    // all the values of the first.
    void Change(const QString &Caption, const std::function<void(TQsReportObject &)> &Edit, const QString &Key)
    {
        if (!FUpdating)
            FD.ChangeSelectedObjects(Caption, Edit, Key);
    }
    void ChangeBand(const QString &Caption, const std::function<void(TQsReportBand &)> &Edit, const QString &Key)
    {
        if (!FUpdating)
            FD.ChangeSelectedBand(Caption, Edit, Key);
    }
    void PickColor(bool Background);

    TQsReportDesigner &FD;
    bool FUpdating = false;
    QLabel *FKind;
    QGroupBox *FObjectBox, *FTextBox, *FFrameBox, *FBandBox;
    QDoubleSpinBox *FX, *FY, *FW, *FH;
    QPlainTextEdit *FText;
    QComboBox *FFont;
    QDoubleSpinBox *FSize;
    QCheckBox *FBold, *FItalic, *FUnderline, *FWrap, *FHideZero, *FCollapse;
    QPushButton *FColor, *FBackground;
    QComboBox *FHAlign, *FVAlign, *FFormat;
    QCheckBox *FFrameL, *FFrameT, *FFrameR, *FFrameB;
    QDoubleSpinBox *FFrameWidth;
    QLabel *FBandKind;
    QComboBox *FDataSet;
    QDoubleSpinBox *FBandHeight;
    QCheckBox *FNewPage, *FReprint, *FIfEmpty;
};

// Makes the fields once and ties each of them to an edit of the selection; which boxes are visible
// is left to Refresh. The constructor reads the dataset names and, through Refresh, the scene's
// selection, so the designer must have both before it makes the panel.
TQsPropertyPanel::TQsPropertyPanel(TQsReportDesigner &D) : FD(D)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    FKind = new QLabel;
    FKind->setStyleSheet(QStringLiteral("font-weight: bold"));
    layout->addWidget(FKind);

    FObjectBox = new QGroupBox(QStringLiteral("位置和大小"));
    auto *pos = new QFormLayout(FObjectBox);
    FX = MakeSpin(-20000, 20000);
    FY = MakeSpin(-20000, 20000);
    FW = MakeSpin(-20000, 20000);
    FH = MakeSpin(-20000, 20000);
    pos->addRow(QStringLiteral("左(&X)："), FX);
    pos->addRow(QStringLiteral("上(&Y)："), FY);
    pos->addRow(QStringLiteral("宽(&W)："), FW);
    pos->addRow(QStringLiteral("高(&H)："), FH);
    layout->addWidget(FObjectBox);
    // Which picks the coordinate and is part of the merge key, so changes of X in a row make one
    // undo step and a change of Y starts another. With several objects selected, each of them gets
    // the same value.
    auto rectEdit = [this](int Which) {
        return [this, Which](double v) {
            Change(QStringLiteral("修改位置"), [Which, v](TQsReportObject &o) {
                switch (Which) {
                case 0: o.Rect.moveLeft(v); break;
                case 1: o.Rect.moveTop(v); break;
                // A negative width or height is kept for a line, where it gives the direction, and
                // becomes 0 for the other kinds.
                case 2: o.Rect.setWidth(o.Kind == TQsObjectKind::Line ? v : std::max(0.0, v)); break;
                case 3: o.Rect.setHeight(o.Kind == TQsObjectKind::Line ? v : std::max(0.0, v)); break;
                }
            }, QStringLiteral("rect%1").arg(Which));
        };
    };
    connect(FX, &QDoubleSpinBox::valueChanged, this, rectEdit(0));
    connect(FY, &QDoubleSpinBox::valueChanged, this, rectEdit(1));
    connect(FW, &QDoubleSpinBox::valueChanged, this, rectEdit(2));
    connect(FH, &QDoubleSpinBox::valueChanged, this, rectEdit(3));

    FTextBox = new QGroupBox(QStringLiteral("文本"));
    auto *text = new QFormLayout(FTextBox);
    FText = new QPlainTextEdit;
    FText->setTabChangesFocus(true);
    FText->setFixedHeight(64);
    text->addRow(QStringLiteral("内容(&T)："), FText);
    // Each keystroke edits the template, and the key lets the typing merge into one undo step for
    // as long as the same objects stay selected and no other edit comes between.
    connect(FText, &QPlainTextEdit::textChanged, this, [this] {
        const QString t = FText->toPlainText();
        Change(QStringLiteral("修改文本"), [t](TQsReportObject &o) { o.Text = t; }, QStringLiteral("text"));
    });
    FFont = new QComboBox;
    FFont->setEditable(true);
    FFont->addItems({QStringLiteral("宋体"), QStringLiteral("黑体"), QStringLiteral("楷体_GB2312"), QStringLiteral("仿宋_GB2312"),
                     QStringLiteral("Arial"), QStringLiteral("Times New Roman")});
    text->addRow(QStringLiteral("字体(&F)："), FFont);
    // A blank name, as while the field is being retyped, leaves the font as it was.
    connect(FFont, &QComboBox::currentTextChanged, this, [this](const QString &f) {
        if (!f.trimmed().isEmpty())
            Change(QStringLiteral("修改字体"), [f](TQsReportObject &o) { o.FontName = f.trimmed(); }, QStringLiteral("font"));
    });
    FSize = MakeSpin(1, 500);
    FSize->setSuffix(QStringLiteral(" 磅"));
    text->addRow(QStringLiteral("字号(&Z)："), FSize);
    connect(FSize, &QDoubleSpinBox::valueChanged, this, [this](double v) {
        Change(QStringLiteral("修改字号"), [v](TQsReportObject &o) { o.FontSize = v; }, QStringLiteral("size"));
    });
    auto *styles = new QHBoxLayout;
    FBold = new QCheckBox(QStringLiteral("粗体"));
    FItalic = new QCheckBox(QStringLiteral("斜体"));
    FUnderline = new QCheckBox(QStringLiteral("下划线"));
    styles->addWidget(FBold);
    styles->addWidget(FItalic);
    styles->addWidget(FUnderline);
    text->addRow(QStringLiteral("字形："), styles);
    // Ties a check box to one bool of the object through a pointer to member. The empty merge key
    // keeps each click an undo step of its own.
    auto flag = [this](QCheckBox *Box, const QString &Caption, bool TQsReportObject::*Field) {
        connect(Box, &QCheckBox::toggled, this, [this, Caption, Field](bool v) {
            Change(Caption, [Field, v](TQsReportObject &o) { o.*Field = v; }, QString());
        });
    };
    flag(FBold, QStringLiteral("粗体"), &TQsReportObject::Bold);
    flag(FItalic, QStringLiteral("斜体"), &TQsReportObject::Italic);
    flag(FUnderline, QStringLiteral("下划线"), &TQsReportObject::Underline);
    auto *colors = new QHBoxLayout;
    FColor = new QPushButton(QStringLiteral("文字颜色..."));
    FBackground = new QPushButton(QStringLiteral("背景..."));
    // Enter in the page or the field list must not press a button of the panel.
    FColor->setAutoDefault(false);
    FBackground->setAutoDefault(false);
    colors->addWidget(FColor);
    colors->addWidget(FBackground);
    text->addRow(QStringLiteral("颜色："), colors);
    connect(FColor, &QPushButton::clicked, this, [this] { PickColor(false); });
    connect(FBackground, &QPushButton::clicked, this, [this] { PickColor(true); });
    FHAlign = new QComboBox;
    FHAlign->addItems({QStringLiteral("左对齐"), QStringLiteral("居中"), QStringLiteral("右对齐")});
    text->addRow(QStringLiteral("水平对齐："), FHAlign);
    // The row number is cast to TQsHAlign and Refresh casts it back, so the rows have to stay in
    // the order of the enum; the same holds for the vertical box. A row of -1 means that nothing
    // is chosen and is skipped.
    connect(FHAlign, &QComboBox::currentIndexChanged, this, [this](int i) {
        if (i >= 0)
            Change(QStringLiteral("水平对齐"), [i](TQsReportObject &o) { o.HAlign = TQsHAlign(i); }, QString());
    });
    FVAlign = new QComboBox;
    FVAlign->addItems({QStringLiteral("顶端"), QStringLiteral("居中"), QStringLiteral("底端")});
    text->addRow(QStringLiteral("垂直对齐："), FVAlign);
    connect(FVAlign, &QComboBox::currentIndexChanged, this, [this](int i) {
        if (i >= 0)
            Change(QStringLiteral("垂直对齐"), [i](TQsReportObject &o) { o.VAlign = TQsVAlign(i); }, QString());
    });
    FWrap = new QCheckBox(QStringLiteral("自动换行"));
    FHideZero = new QCheckBox(QStringLiteral("零值不显示"));
    auto *more = new QHBoxLayout;
    more->addWidget(FWrap);
    more->addWidget(FHideZero);
    // A blank text takes no room: what lies below moves up and the band shrinks.
    FCollapse = new QCheckBox(QStringLiteral("空时收起"));
    text->addRow(QString(), more);
    text->addRow(QString(), FCollapse);
    flag(FWrap, QStringLiteral("自动换行"), &TQsReportObject::WordWrap);
    flag(FHideZero, QStringLiteral("零值不显示"), &TQsReportObject::HideZero);
    flag(FCollapse, QStringLiteral("空时收起"), &TQsReportObject::CollapseIfEmpty);
    FFormat = new QComboBox;
    FFormat->setEditable(true);
    FFormat->addItems({QString(), QStringLiteral("num:0"), QStringLiteral("num:2"), QStringLiteral("num:3"),
                       QStringLiteral("date:yyyy-MM-dd"), QStringLiteral("date:yyyy年M月d日")});
    FFormat->setToolTip(QStringLiteral("num:N 保留 N 位小数；date:格式 按日期格式显示；空为不设格式"));
    text->addRow(QStringLiteral("显示格式："), FFormat);
    connect(FFormat, &QComboBox::currentTextChanged, this, [this](const QString &f) {
        // A format the template file would refuse is not taken.
        const bool ok = ValidFormat(f.trimmed());
        // Red marks a text that was not taken. The template keeps the last valid format meanwhile,
        // and Refresh puts it back into the field.
        FFormat->setStyleSheet(ok ? QString() : QStringLiteral("QComboBox { color: #C00000 }"));
        if (ok)
            Change(QStringLiteral("显示格式"), [f](TQsReportObject &o) { o.Format = f.trimmed(); }, QStringLiteral("format"));
    });
    layout->addWidget(FTextBox);

    FFrameBox = new QGroupBox(QStringLiteral("边框"));
    auto *frame = new QFormLayout(FFrameBox);
    auto *sides = new QHBoxLayout;
    FFrameL = new QCheckBox(QStringLiteral("左"));
    FFrameT = new QCheckBox(QStringLiteral("上"));
    FFrameR = new QCheckBox(QStringLiteral("右"));
    FFrameB = new QCheckBox(QStringLiteral("下"));
    for (QCheckBox *c : {FFrameL, FFrameT, FFrameR, FFrameB})
        sides->addWidget(c);
    frame->addRow(QStringLiteral("框线："), sides);
    // Each side is one bit of Frame. The edit sets or clears that bit alone in each selected
    // object, so objects with different frames keep their other sides.
    auto side = [this](QCheckBox *Box, quint8 Bit) {
        connect(Box, &QCheckBox::toggled, this, [this, Bit](bool v) {
            Change(QStringLiteral("修改边框"), [Bit, v](TQsReportObject &o) { o.Frame = v ? (o.Frame | Bit) : (o.Frame & ~Bit); },
                   QString());
        });
    };
    side(FFrameL, flLeft);
    side(FFrameT, flTop);
    side(FFrameR, flRight);
    side(FFrameB, flBottom);
    FFrameWidth = MakeSpin(0, 100);
    frame->addRow(QStringLiteral("线宽："), FFrameWidth);
    connect(FFrameWidth, &QDoubleSpinBox::valueChanged, this, [this](double v) {
        Change(QStringLiteral("修改线宽"), [v](TQsReportObject &o) { o.FrameWidth = v; }, QStringLiteral("framewidth"));
    });
    layout->addWidget(FFrameBox);

    FBandBox = new QGroupBox(QStringLiteral("区域"));
    auto *band = new QFormLayout(FBandBox);
    FBandKind = new QLabel;
    band->addRow(QStringLiteral("类型："), FBandKind);
    FDataSet = new QComboBox;
    FDataSet->setEditable(true);
    FDataSet->addItems(D.DatasetNames());
    band->addRow(QStringLiteral("数据集(&D)："), FDataSet);
    connect(FDataSet, &QComboBox::currentTextChanged, this, [this](const QString &n) {
        // A data band always names its dataset.
        if (!n.trimmed().isEmpty())
            ChangeBand(QStringLiteral("修改数据集"), [n](TQsReportBand &b) { b.DataSet = n.trimmed(); }, QStringLiteral("dataset"));
    });
    FBandHeight = MakeSpin(kMinBandHeight, 20000);
    band->addRow(QStringLiteral("高度："), FBandHeight);
    connect(FBandHeight, &QDoubleSpinBox::valueChanged, this, [this](double v) {
        ChangeBand(QStringLiteral("调整区域高度"), [v](TQsReportBand &b) { b.Height = v; }, QStringLiteral("bandheight"));
    });
    FNewPage = new QCheckBox(QStringLiteral("每条记录另起一页"));
    FReprint = new QCheckBox(QStringLiteral("在每页重复打印"));
    FIfEmpty = new QCheckBox(QStringLiteral("无明细时也打印"));
    band->addRow(FNewPage);
    band->addRow(FReprint);
    band->addRow(FIfEmpty);
    // Works like the flags of a text above, but on the selected band, and the box's own label
    // becomes the caption of the undo step.
    auto bandFlag = [this](QCheckBox *Box, bool TQsReportBand::*Field) {
        connect(Box, &QCheckBox::toggled, this, [this, Box, Field](bool v) {
            ChangeBand(Box->text(), [Field, v](TQsReportBand &b) { b.*Field = v; }, QString());
        });
    };
    bandFlag(FNewPage, &TQsReportBand::StartNewPage);
    bandFlag(FReprint, &TQsReportBand::ReprintOnNewPage);
    bandFlag(FIfEmpty, &TQsReportBand::PrintIfDetailEmpty);
    layout->addWidget(FBandBox);
    layout->addStretch();
    Refresh();
}

// The dialog starts with the colour of the first selected object, and the choice goes to all of
// them in one undo step. An object without a background starts from white.
void TQsPropertyPanel::PickColor(bool Background)
{
    const QList<TQsObjectRef> sel = FD.Selection();
    if (sel.isEmpty())
        return;
    const TQsReportBand *band = FD.Template().FindBand(sel.front().Band);
    const TQsReportObject &o = band->Objects[size_t(sel.front().Index)];
    const QColor start = Background ? (o.Background.isValid() ? o.Background : QColor(Qt::white)) : o.Color;
    QColorDialog dialog(start, this);
    dialog.setWindowTitle(Background ? QStringLiteral("背景颜色") : QStringLiteral("颜色"));
    if (dialog.exec() != QDialog::Accepted)
        return;
    const QColor c = dialog.selectedColor();
    FD.ChangeSelectedObjects(Background ? QStringLiteral("修改背景") : QStringLiteral("修改颜色"), [Background, c](TQsReportObject &o) {
        // White as background prints as none.
        if (Background)
            o.Background = c == QColor(Qt::white) ? QColor() : c;
        else
            o.Color = c;
    });
}

// Shows the first selected object, or the selected band when there is no object, and hides the
// boxes that do not apply. It also runs in the middle of a change signal from one of its own
// fields, because that change goes through SetState and back here; so a text or number field that
// already shows the value is left alone.
void TQsPropertyPanel::Refresh()
{
    FUpdating = true;
    const QList<TQsObjectRef> sel = FD.Selection();
    TQsBandKind bandKind;
    const bool bandOnly = sel.isEmpty() && FD.SelectedBand(bandKind);
    const TQsReportObject *o = nullptr;
    // An index past the band's objects leaves o null, and the object boxes stay hidden.
    if (!sel.isEmpty())
        if (const TQsReportBand *b = FD.Template().FindBand(sel.front().Band); b && sel.front().Index < int(b->Objects.size()))
            o = &b->Objects[size_t(sel.front().Index)];
    FObjectBox->setVisible(o);
    FTextBox->setVisible(o && o->Kind == TQsObjectKind::Text);
    FFrameBox->setVisible(o && o->Kind != TQsObjectKind::Picture);
    FBandBox->setVisible(bandOnly);
    if (!o && !bandOnly)
        FKind->setText(QStringLiteral("未选中对象"));
    // The field rounds to its decimals, so a value of 10.25 differs from what a field with one
    // decimal holds and is set again each time. FUpdating keeps the rounded number from reaching
    // the template.
    auto setSpin = [](QDoubleSpinBox *S, double V) {
        if (S->value() != V)
            S->setValue(V);
    };
    auto setCheck = [](QCheckBox *C, bool V) { C->setChecked(V); };
    if (o) {
        FKind->setText(sel.size() > 1 ? QStringLiteral("%1 个对象").arg(sel.size()) : KindCaption(o->Kind));
        setSpin(FX, o->Rect.x());
        setSpin(FY, o->Rect.y());
        setSpin(FW, o->Rect.width());
        setSpin(FH, o->Rect.height());
        // Setting the text again would throw the cursor back to the start while the user is
        // typing.
        if (FText->toPlainText() != o->Text)
            FText->setPlainText(o->Text);
        if (FFont->currentText() != o->FontName)
            FFont->setCurrentText(o->FontName);
        setSpin(FSize, o->FontSize);
        setCheck(FBold, o->Bold);
        setCheck(FItalic, o->Italic);
        setCheck(FUnderline, o->Underline);
        setCheck(FWrap, o->WordWrap);
        setCheck(FHideZero, o->HideZero);
        setCheck(FCollapse, o->CollapseIfEmpty);
        FHAlign->setCurrentIndex(int(o->HAlign));
        FVAlign->setCurrentIndex(int(o->VAlign));
        // Compared without the blanks around it, so a blank typed at the end is not taken away
        // under the cursor. Putting the template's format back also takes off the red mark.
        if (FFormat->currentText().trimmed() != o->Format) {
            FFormat->setCurrentText(o->Format);
            FFormat->setStyleSheet(QString());
        }
        setCheck(FFrameL, o->Frame & flLeft);
        setCheck(FFrameT, o->Frame & flTop);
        setCheck(FFrameR, o->Frame & flRight);
        setCheck(FFrameB, o->Frame & flBottom);
        // The sides can be chosen for a text only; a line or a rectangle shows them greyed, while
        // its line width can still be changed.
        for (QCheckBox *c : {FFrameL, FFrameT, FFrameR, FFrameB})
            c->setEnabled(o->Kind == TQsObjectKind::Text);
        setSpin(FFrameWidth, o->FrameWidth);
    }
    if (bandOnly) {
        // SelectedBand took the kind from the scene, which is rebuilt whenever FTemplate is
        // replaced, so the band is found here and b is not null.
        const TQsReportBand *b = FD.Template().FindBand(bandKind);
        FKind->setText(QStringLiteral("区域"));
        FBandKind->setText(TQsReportDesigner::BandCaption(bandKind));
        FDataSet->setEnabled(IsDataBand(bandKind));
        if (FDataSet->currentText() != b->DataSet)
            FDataSet->setCurrentText(b->DataSet);
        setSpin(FBandHeight, b->Height);
        FNewPage->setEnabled(IsDataBand(bandKind));
        // A switch that does not belong to the kind of band is greyed but still shows the value
        // stored in the band.
        FReprint->setEnabled(bandKind == TQsBandKind::MasterHeader || bandKind == TQsBandKind::DetailHeader);
        FIfEmpty->setEnabled(bandKind == TQsBandKind::MasterData);
        setCheck(FNewPage, b->StartNewPage);
        setCheck(FReprint, b->ReprintOnNewPage);
        setCheck(FIfEmpty, b->PrintIfDetailEmpty);
    }
    FUpdating = false;
}

// ---- Page setup -----------------------------------------------------------------------

bool EditReportPageSetup(TQsPageSetup &Page, QWidget *Parent)
{
    QDialog dialog(Parent);
    dialog.setWindowTitle(QStringLiteral("页面设置"));
    auto *form = new QFormLayout(&dialog);
    auto *paper = new QComboBox;
    const QStringList papers{QStringLiteral("A4"), QStringLiteral("A3"), QStringLiteral("B5"), QStringLiteral("Letter")};
    paper->addItems(papers);
    paper->addItem(QStringLiteral("自定义"));
    auto *width = MakeSpin(10, 2000);
    auto *height = MakeSpin(10, 2000);
    width->setSuffix(QStringLiteral(" mm"));
    height->setSuffix(QStringLiteral(" mm"));
    auto *orient = new QComboBox;
    orient->addItems({QStringLiteral("纵向"), QStringLiteral("横向")});
    QDoubleSpinBox *margins[4];
    for (auto &m : margins) {
        m = MakeSpin(0, 500);
        m->setSuffix(QStringLiteral(" mm"));
    }
    form->addRow(QStringLiteral("纸张(&P)："), paper);
    form->addRow(QStringLiteral("宽度："), width);
    form->addRow(QStringLiteral("高度："), height);
    form->addRow(QStringLiteral("方向(&O)："), orient);
    form->addRow(QStringLiteral("左边距："), margins[0]);
    form->addRow(QStringLiteral("上边距："), margins[1]);
    form->addRow(QStringLiteral("右边距："), margins[2]);
    form->addRow(QStringLiteral("下边距："), margins[3]);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("确定(&Y)"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("取消(&C)"));
    form->addRow(buttons);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);

    // A paper name that is not in the list selects the custom row, whose index is papers.size(),
    // here 4.
    const int known = papers.indexOf(Page.Paper);
    paper->setCurrentIndex(known >= 0 ? known : papers.size());
    width->setValue(Page.WidthMm);
    height->setValue(Page.HeightMm);
    // The comparison gives 0 or 1, which are the rows for portrait and landscape.
    orient->setCurrentIndex(Page.Orientation == TQsOrientation::Landscape);
    margins[0]->setValue(Page.LeftMm);
    margins[1]->setValue(Page.TopMm);
    margins[2]->setValue(Page.RightMm);
    margins[3]->setValue(Page.BottomMm);
    // A named paper fills in its own measures and locks the two fields. The custom row leaves the
    // last measures standing and unlocks them, so a custom size can start from a named one.
    auto paperChanged = [&](int i) {
        TQsPageSetup p;
        if (i < papers.size() && p.SetPaper(papers[i])) {
            width->setValue(p.WidthMm);
            height->setValue(p.HeightMm);
        }
        width->setEnabled(i >= papers.size());
        height->setEnabled(i >= papers.size());
    };
    // Called once by hand, because the row was chosen before the signal was connected and the
    // fields would otherwise stay unlocked for a named paper.
    paperChanged(paper->currentIndex());
    QObject::connect(paper, &QComboBox::currentIndexChanged, &dialog, paperChanged);
    // The dialog keeps its entries, so after the warning it opens again as the user left it. Page
    // is written only on OK and only with a setup that leaves at least one pixel of printing area
    // each way; a cancelled dialog does not touch it.
    for (;;) {
        if (dialog.exec() != QDialog::Accepted)
            return false;
        // Starts from the given setup, so anything the dialog does not show is kept.
        TQsPageSetup p = Page;
        if (paper->currentIndex() < papers.size())
            p.SetPaper(papers[paper->currentIndex()]);
        else {
            p.Paper = QStringLiteral("Custom");
            p.WidthMm = width->value();
            p.HeightMm = height->value();
        }
        p.Orientation = orient->currentIndex() ? TQsOrientation::Landscape : TQsOrientation::Portrait;
        p.LeftMm = margins[0]->value();
        p.TopMm = margins[1]->value();
        p.RightMm = margins[2]->value();
        p.BottomMm = margins[3]->value();
        if (p.ContentRectPx().width() >= 1 && p.ContentRectPx().height() >= 1) {
            Page = p;
            return true;
        }
        ShowWarning(QStringLiteral("页边距大于纸张，请重新设置。"));
    }
}

// ---- The designer -----------------------------------------------------------------------

QString TQsReportDesigner::BandCaption(TQsBandKind Kind)
{
    switch (Kind) {
    case TQsBandKind::ReportTitle: return QStringLiteral("报表标题");
    case TQsBandKind::PageHeader: return QStringLiteral("页眉");
    case TQsBandKind::MasterHeader: return QStringLiteral("主项表头");
    case TQsBandKind::MasterData: return QStringLiteral("主项数据");
    case TQsBandKind::DetailHeader: return QStringLiteral("明细表头");
    case TQsBandKind::DetailData: return QStringLiteral("明细数据");
    case TQsBandKind::DetailFooter: return QStringLiteral("明细表尾");
    case TQsBandKind::MasterFooter: return QStringLiteral("主项表尾");
    case TQsBandKind::ReportSummary: return QStringLiteral("报表合计");
    case TQsBandKind::PageFooter: return QStringLiteral("页脚");
    }
    return QString();
}

// The order of the steps matters. The panel reads the dataset names and the scene's selection,
// CreateActions adds shortcuts to the view, and CreateLayout looks the actions up by name. ResetTo
// comes after all of them, because SetState refreshes the panel, the actions and the status line.
TQsReportDesigner::TQsReportDesigner(TQsReport &Report, QWidget *Parent) : QDialog(Parent), FReport(Report)
{
    InstallFontSubstitutes();
    setWindowFlags(windowFlags() | Qt::WindowMaximizeButtonHint | Qt::WindowMinimizeButtonHint);
    setSizeGripEnabled(true);
    for (const TQsUserDataset *d : Report.Datasets())
        FDatasetNames << d->UserName();
    FUndo = new QUndoStack(this);
    FScene = new TQsDesignScene(*this);
    FView = new TDesignView(FScene, *this);
    FFields = new TFieldTree;
    FPanel = new TQsPropertyPanel(*this);
    CreateActions();
    CreateLayout();
    FillFieldList(Report);
    // While SetState rebuilds the scene, the selection can change several times and name objects
    // of a half-built page. The handler stays out of it then, and SetState refreshes once at the
    // end.
    connect(FScene, &QGraphicsScene::selectionChanged, this, [this] {
        if (FApplying)
            return;
        FPanel->Refresh();
        UpdateActions();
        UpdateStatus();
    });
    connect(FUndo, &QUndoStack::cleanChanged, this, [this] { UpdateCaption(); });
    ResetTo(Report.Template(), Report.FileName());
    FitToScreen(this, QSize(1280, 860));
}

TQsReportDesigner::~TQsReportDesigner()
{
    // The commands and the scene's signals refer to the designer: they go before it does.
    FUndo->clear();
    disconnect(FScene, nullptr, this, nullptr);
    // The view lives longer than the scene, since child widgets are deleted only by the base
    // class, so it lets go of the scene first.
    FView->setScene(nullptr);
    delete FScene;
}

// Null when no action has that name. The names given in CreateActions are the only link to the
// menus and to UpdateActions, so a renamed action must be renamed there too.
QAction *TQsReportDesigner::Action(const QString &ObjectName) const
{
    for (QAction *a : FActions)
        if (a->objectName() == ObjectName)
            return a;
    return nullptr;
}

void TQsReportDesigner::CreateActions()
{
    // A shortcut works only through a widget that the action was added to: the page view with
    // InView, otherwise the designer itself. FActions is the list that Action searches later.
    auto make = [this](const char *Name, const QString &Caption, const QKeySequence &Key, auto Slot, bool InView = false) {
        auto *a = new QAction(Caption, this);
        a->setObjectName(QString::fromLatin1(Name));
        if (!Key.isEmpty())
            a->setShortcut(Key);
        connect(a, &QAction::triggered, this, Slot);
        if (InView) {
            // Editing keys act on the page only, so that the property fields keep theirs.
            a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
            FView->addAction(a);
        } else
            addAction(a);
        FActions << a;
        return a;
    };
    make("actSave", QStringLiteral("保存(&S)"), QKeySequence::Save, [this] { Save(); });
    make("actSaveAs", QStringLiteral("另存为(&A)..."), QKeySequence(), [this] {
        const QString name = QFileDialog::getSaveFileName(this, QStringLiteral("另存为"), FFileName,
                                                          QStringLiteral("模板文件(*.fr3)"));
        // A cancelled dialog returns an empty name. The ending is added when it is missing, and
        // capital letters in it are accepted as they are.
        if (!name.isEmpty())
            SaveAs(name.endsWith(QStringLiteral(".fr3"), Qt::CaseInsensitive) ? name : name + QStringLiteral(".fr3"));
    });
    make("actPreview", QStringLiteral("预览(&V)"), QKeySequence(Qt::Key_F5), [this] { Preview(); });
    make("actPageSetup", QStringLiteral("页面设置(&U)..."), QKeySequence(), [this] { EditPageSetup(); });
    make("actClose", QStringLiteral("关闭(&X)"), QKeySequence(), [this] { close(); });

    // The stack makes these two actions and turns them on and off itself, which is why
    // UpdateActions does not touch them.
    QAction *undo = FUndo->createUndoAction(this, QStringLiteral("撤销"));
    undo->setObjectName(QStringLiteral("actUndo"));
    undo->setShortcut(QKeySequence::Undo);
    QAction *redo = FUndo->createRedoAction(this, QStringLiteral("重做"));
    redo->setObjectName(QStringLiteral("actRedo"));
    redo->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_Y), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z)});
    addAction(undo);
    addAction(redo);
    FActions << undo << redo;

    make("actCut", QStringLiteral("剪切(&T)"), QKeySequence::Cut, [this] { CutSelection(); }, true);
    make("actCopy", QStringLiteral("复制(&C)"), QKeySequence::Copy, [this] { CopySelection(); }, true);
    make("actPaste", QStringLiteral("粘贴(&P)"), QKeySequence::Paste, [this] { Paste(); }, true);
    make("actDelete", QStringLiteral("删除(&D)"), QKeySequence::Delete, [this] { DeleteSelection(); }, true);
    make("actSelectAll", QStringLiteral("全选(&L)"), QKeySequence::SelectAll, [this] { SelectAll(); }, true);

    make("actAddText", QStringLiteral("文本"), QKeySequence(Qt::ALT | Qt::Key_1), [this] { AddObject(TQsObjectKind::Text); });
    make("actAddLine", QStringLiteral("直线"), QKeySequence(Qt::ALT | Qt::Key_2), [this] { AddObject(TQsObjectKind::Line); });
    make("actAddRect", QStringLiteral("矩形"), QKeySequence(Qt::ALT | Qt::Key_3), [this] { AddObject(TQsObjectKind::Rect); });
    make("actAddPicture", QStringLiteral("图片"), QKeySequence(Qt::ALT | Qt::Key_4), [this] { AddObject(TQsObjectKind::Picture); });
    for (int i = 0; i < QsBandKindCount; ++i) {
        const auto kind = TQsBandKind(i);
        // The action is named actBand plus the name of the kind. CreateLayout and UpdateActions
        // put the same name together to find it again.
        const QByteArray name = "actBand" + BandKindName(kind).toLatin1();
        make(name.constData(), BandCaption(kind), QKeySequence(), [this, kind] { AddBand(kind); });
    }
    make("actAlignLeft", QStringLiteral("左对齐"), QKeySequence(), [this] { AlignSelection(TQsAlignment::Lefts); });
    make("actAlignRight", QStringLiteral("右对齐"), QKeySequence(), [this] { AlignSelection(TQsAlignment::Rights); });
    make("actAlignTop", QStringLiteral("顶端对齐"), QKeySequence(), [this] { AlignSelection(TQsAlignment::Tops); });
    make("actAlignBottom", QStringLiteral("底端对齐"), QKeySequence(), [this] { AlignSelection(TQsAlignment::Bottoms); });
    make("actAlignHCenter", QStringLiteral("水平居中"), QKeySequence(), [this] { AlignSelection(TQsAlignment::HCenters); });
    make("actAlignVCenter", QStringLiteral("垂直居中"), QKeySequence(), [this] { AlignSelection(TQsAlignment::VCenters); });
    make("actSameWidth", QStringLiteral("相同宽度"), QKeySequence(), [this] { AlignSelection(TQsAlignment::SameWidth); });
    make("actSameHeight", QStringLiteral("相同高度"), QKeySequence(), [this] { AlignSelection(TQsAlignment::SameHeight); });
    make("actCenterInBand", QStringLiteral("在区域中居中"), QKeySequence(), [this] { AlignSelection(TQsAlignment::CenterInBand); });
}

void TQsReportDesigner::CreateLayout()
{
    // Menus and tool bar share the same QAction objects, so an action turned off in UpdateActions
    // is greyed in both places.
    auto *menus = new QMenuBar;
    QMenu *file = menus->addMenu(QStringLiteral("文件(&F)"));
    file->addActions({Action("actSave"), Action("actSaveAs")});
    file->addSeparator();
    file->addActions({Action("actPageSetup"), Action("actPreview")});
    file->addSeparator();
    file->addAction(Action("actClose"));
    QMenu *edit = menus->addMenu(QStringLiteral("编辑(&E)"));
    edit->addActions({Action("actUndo"), Action("actRedo")});
    edit->addSeparator();
    edit->addActions({Action("actCut"), Action("actCopy"), Action("actPaste"), Action("actDelete")});
    edit->addSeparator();
    edit->addAction(Action("actSelectAll"));
    QMenu *insert = menus->addMenu(QStringLiteral("插入(&I)"));
    insert->addActions({Action("actAddText"), Action("actAddLine"), Action("actAddRect"), Action("actAddPicture")});
    insert->addSeparator();
    QMenu *bands = insert->addMenu(QStringLiteral("区域(&B)"));
    for (int i = 0; i < QsBandKindCount; ++i)
        bands->addAction(Action(QStringLiteral("actBand") + BandKindName(TQsBandKind(i))));
    QMenu *align = menus->addMenu(QStringLiteral("对齐(&A)"));
    align->addActions({Action("actAlignLeft"), Action("actAlignRight"), Action("actAlignTop"), Action("actAlignBottom")});
    align->addSeparator();
    align->addActions({Action("actAlignHCenter"), Action("actAlignVCenter"), Action("actCenterInBand")});
    align->addSeparator();
    align->addActions({Action("actSameWidth"), Action("actSameHeight")});

    auto *tools = new QToolBar;
    tools->setToolButtonStyle(Qt::ToolButtonTextOnly);
    tools->addActions({Action("actSave"), Action("actPreview"), Action("actPageSetup")});
    tools->addSeparator();
    tools->addActions({Action("actUndo"), Action("actRedo")});
    tools->addSeparator();
    tools->addActions({Action("actCut"), Action("actCopy"), Action("actPaste"), Action("actDelete")});
    tools->addSeparator();
    tools->addWidget(new QLabel(QStringLiteral(" 插入：")));
    tools->addActions({Action("actAddText"), Action("actAddLine"), Action("actAddRect"), Action("actAddPicture")});
    tools->addSeparator();
    tools->addActions({Action("actAlignLeft"), Action("actAlignRight"), Action("actAlignTop"), Action("actAlignBottom")});
    // The zoom box stands at the end of the menu bar, which a narrow window never folds away
    // (the tool bar puts what it cannot show behind its "»").
    auto *zoomBox = new QWidget;
    auto *zoomLayout = new QHBoxLayout(zoomBox);
    zoomLayout->setContentsMargins(4, 0, 4, 0);
    auto *zoomLabel = new QLabel(QStringLiteral("缩放(&M)："));
    FZoom = new QComboBox;
    FZoom->setObjectName(QStringLiteral("cbZoom"));
    zoomLabel->setBuddy(FZoom);
    // Each row carries its factor as data, 1.25 for 125%, and SetZoomFactor looks a row up by that
    // number.
    for (int z : {50, 75, 100, 125, 150, 200})
        FZoom->addItem(QStringLiteral("%1%").arg(z), z / 100.0);
    // Row 2 is 100%, the scale a new view starts with.
    FZoom->setCurrentIndex(2);
    // The activated signal comes from the user's choice alone, so the setCurrentIndex in
    // SetZoomFactor does not call back into this.
    connect(FZoom, &QComboBox::activated, this, [this](int i) { SetZoomFactor(FZoom->itemData(i).toDouble()); });
    zoomLayout->addWidget(zoomLabel);
    zoomLayout->addWidget(FZoom);
    menus->setCornerWidget(zoomBox, Qt::TopRightCorner);

    auto *fieldsBox = new QWidget;
    auto *fieldsLayout = new QVBoxLayout(fieldsBox);
    fieldsLayout->setContentsMargins(0, 0, 0, 0);
    auto *fieldsLabel = new QLabel(QStringLiteral("数据字段(&J)"));
    fieldsLabel->setBuddy(FFields);
    fieldsLayout->addWidget(fieldsLabel);
    fieldsLayout->addWidget(FFields);
    FFields->setHeaderHidden(true);
    FFields->setDragEnabled(true);
    FFields->setDragDropMode(QAbstractItemView::DragOnly);
    FFields->setToolTip(QStringLiteral("把字段拖到区域上，或选中后按回车插入"));
    // Shared by the ways to activate a row. A category has no field text and is ignored, and
    // without a band there is nowhere to put the field, so CurrentBand is not asked.
    auto insertField = [this](QTreeWidgetItem *Item) {
        const QString text = Item ? Item->data(0, Qt::UserRole).toString() : QString();
        if (!text.isEmpty() && !FTemplate.Bands.empty())
            AddFieldText(text, CurrentBand(), FHasInsertPoint ? FInsertAt : QPointF(0, 0));
    };
    connect(FFields, &QTreeWidget::itemActivated, this, [insertField](QTreeWidgetItem *Item, int) { insertField(Item); });

    auto *panelScroll = new QScrollArea;
    panelScroll->setWidget(FPanel);
    panelScroll->setWidgetResizable(true);
    panelScroll->setMinimumWidth(290);

    auto *split = new QSplitter;
    split->addWidget(fieldsBox);
    split->addWidget(FView);
    split->addWidget(panelScroll);
    // The page view, the middle part, takes the extra width when the window grows.
    split->setStretchFactor(1, 1);
    split->setSizes({230, 760, 290});

    FStatus = new QLabel;
    FStatus->setTextFormat(Qt::PlainText);
    FStatus->setContentsMargins(4, 2, 4, 2);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->setMenuBar(menus);
    layout->addWidget(tools);
    layout->addWidget(split, 1);
    layout->addWidget(FStatus);
}

void TQsReportDesigner::FillFieldList(const TQsReport &Report)
{
    FFields->clear();
    auto addCategory = [this](const QString &Name) {
        auto *c = new QTreeWidgetItem(FFields, {Name});
        // A heading gets neither the selectable nor the drag flag, so it cannot be picked up like
        // a field.
        c->setFlags(Qt::ItemIsEnabled);
        return c;
    };
    auto addField = [](QTreeWidgetItem *Category, const QString &Caption, const QString &Text) {
        auto *v = new QTreeWidgetItem(Category, {Caption});
        // This text is what a drag or an activated row inserts; the caption is only what the list
        // shows.
        v->setData(0, Qt::UserRole, Text);
        v->setToolTip(0, Text);
        v->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled);
    };
    for (const TQsVariableCategory &cat : Report.Variables()) {
        // Headings carry a leading blank; the variables are "category_name".
        const QString name = cat.Name.trimmed();
        QTreeWidgetItem *c = addCategory(name);
        for (const QString &v : cat.Variables) {
            // The prefix repeats the heading, so it is cut off: under the category A the variable
            // A_Name shows as Name and still inserts [A_Name]. A variable without the prefix is
            // shown in full.
            const QString caption = v.startsWith(name + u'_') ? v.mid(name.size() + 1) : v;
            addField(c, caption, QStringLiteral("[%1]").arg(v));
        }
    }
    QTreeWidgetItem *system = addCategory(QStringLiteral("系统变量"));
    addField(system, QStringLiteral("页码"), QStringLiteral("[Page#]"));
    addField(system, QStringLiteral("总页数"), QStringLiteral("[TotalPages#]"));
    addField(system, QStringLiteral("日期"), QStringLiteral("[Date]"));
    FFields->expandAll();
}

// Starts over with another template. The old undo steps go first, since each of them would bring
// the old template back, and the insert point is dropped because it belonged to the old bands.
void TQsReportDesigner::ResetTo(const TQsReportTemplate &Template, const QString &FileName)
{
    FUndo->clear();
    FFileName = FileName;
    FHasInsertPoint = false;
    SetState(Template, {}, {});
    FUndo->setClean();
    UpdateCaption();
}

// Loads into a local template, so a file the loader refuses leaves the designer, its undo steps
// and its file name as they were.
bool TQsReportDesigner::OpenTemplate(const QString &FileName, QString &Error)
{
    TQsReportTemplate tpl;
    if (!tpl.LoadFromFile(FileName, Error))
        return false;
    ResetTo(tpl, FileName);
    return true;
}

bool TQsReportDesigner::NewTemplate(const QString &DefaultFile, QString &Error)
{
    TQsReportTemplate tpl;
    if (!tpl.LoadFromFile(DefaultFile, Error))
        return false;
    // The empty file name makes Save ask for one, so the default file that served as the pattern
    // is not overwritten.
    ResetTo(tpl, QString());
    return true;
}

bool TQsReportDesigner::IsModified() const
{
    return !FUndo->isClean();
}

void TQsReportDesigner::UpdateCaption()
{
    const QString name = FFileName.isEmpty() ? QStringLiteral("未命名") : QFileInfo(FFileName).fileName();
    // Qt replaces the [*] with its mark for a modified window, or with nothing, according to
    // setWindowModified.
    setWindowTitle(QStringLiteral("报表设计 - %1[*]").arg(name));
    setWindowModified(!FUndo->isClean());
}

// Delete works on objects or on a single band. Aligning needs at least two objects to compare,
// while centring in the band makes sense for one. A kind of band can be added only while the
// template lacks it.
void TQsReportDesigner::UpdateActions()
{
    const bool objects = !Selection().isEmpty();
    TQsBandKind kind;
    const bool band = SelectedBand(kind);
    Action("actCut")->setEnabled(objects);
    Action("actCopy")->setEnabled(objects);
    Action("actDelete")->setEnabled(objects || band);
    const bool several = Selection().size() > 1;
    for (const char *a : {"actAlignLeft", "actAlignRight", "actAlignTop", "actAlignBottom", "actAlignHCenter",
                          "actAlignVCenter", "actSameWidth", "actSameHeight"})
        Action(QString::fromLatin1(a))->setEnabled(several);
    Action("actCenterInBand")->setEnabled(objects);
    for (int i = 0; i < QsBandKindCount; ++i)
        Action(QStringLiteral("actBand") + BandKindName(TQsBandKind(i)))->setEnabled(!FTemplate.FindBand(TQsBandKind(i)));
}

void TQsReportDesigner::UpdateStatus()
{
    const QList<TQsObjectRef> sel = Selection();
    QString text;
    if (sel.size() == 1) {
        // The index is used unchecked: SetState replaces FTemplate and the scene together and
        // holds the selection handler back in between, so the two agree whenever this runs.
        const TQsReportBand *b = FTemplate.FindBand(sel.front().Band);
        const QRectF r = b->Objects[size_t(sel.front().Index)].Rect;
        text = QStringLiteral("%1  %2   左 %3  上 %4  宽 %5  高 %6")
                   .arg(BandCaption(b->Kind), KindCaption(b->Objects[size_t(sel.front().Index)].Kind), FloatToStr(r.x()),
                        FloatToStr(r.y()), FloatToStr(r.width()), FloatToStr(r.height()));
    } else if (sel.size() > 1)
        text = QStringLiteral("选中 %1 个对象").arg(sel.size());
    else {
        const TQsPageSetup &p = FTemplate.Page;
        text = QStringLiteral("纸张 %1 %2  边距 左 %3 上 %4 右 %5 下 %6 mm")
                   .arg(p.Paper == u"Custom" ? QStringLiteral("%1×%2mm").arg(FloatToStr(p.WidthMm), FloatToStr(p.HeightMm)) : p.Paper,
                        p.Orientation == TQsOrientation::Portrait ? QStringLiteral("纵向") : QStringLiteral("横向"),
                        FloatToStr(p.LeftMm), FloatToStr(p.TopMm), FloatToStr(p.RightMm), FloatToStr(p.BottomMm));
    }
    FStatus->setText(text);
}

// A new template and both directions of an undo step come through here. FTemplate and the scene
// are replaced together under FApplying, so the selection handler never meets one without the
// other. The references in Selected are indexes into the new template.
void TQsReportDesigner::SetState(const TQsReportTemplate &Template, const QList<TQsObjectRef> &Selected,
                                 const QList<TQsBandKind> &SelectedBands)
{
    FApplying = true;
    FTemplate = Template;
    FScene->Rebuild(FTemplate);
    FScene->SelectRefs(Selected, SelectedBands);
    FApplying = false;
    FPanel->Refresh();
    UpdateActions();
    UpdateStatus();
}

QList<TQsObjectRef> TQsReportDesigner::Selection() const
{
    return FScene->SelectedObjects();
}

// True only for exactly one band and no object; when a band and objects are selected together, the
// objects count. Kind is left as it was when the result is false, so it must not be read then.
bool TQsReportDesigner::SelectedBand(TQsBandKind &Kind) const
{
    const QList<TQsBandKind> bands = FScene->SelectedBands();
    if (bands.size() != 1 || !Selection().isEmpty())
        return false;
    Kind = bands.front();
    return true;
}

void TQsReportDesigner::Select(const QList<TQsObjectRef> &Refs)
{
    FScene->SelectRefs(Refs, {});
}

void TQsReportDesigner::SelectBand(TQsBandKind Kind)
{
    FScene->SelectRefs({}, {Kind});
}

void TQsReportDesigner::SelectAll()
{
    QList<TQsObjectRef> all;
    for (const TQsReportBand &b : FTemplate.Bands)
        for (size_t i = 0; i < b.Objects.size(); ++i)
            all << TQsObjectRef{b.Kind, int(i)};
    Select(all);
}

void TQsReportDesigner::SetInsertPoint(TQsBandKind Band, QPointF At)
{
    FInsertBand = Band;
    FInsertAt = At;
    FHasInsertPoint = true;
}

// Takes the band of the first selected object, then the selected band, then the band last clicked
// if it still exists, and then the first band of the template. The answer for a template without
// bands names no real band, so the callers check for bands before they use it.
TQsBandKind TQsReportDesigner::CurrentBand() const
{
    const QList<TQsObjectRef> sel = Selection();
    if (!sel.isEmpty())
        return sel.front().Band;
    TQsBandKind kind;
    if (SelectedBand(kind))
        return kind;
    if (FHasInsertPoint && FTemplate.FindBand(FInsertBand))
        return FInsertBand;
    return FTemplate.Bands.empty() ? TQsBandKind::MasterData : FTemplate.Bands.front().Kind;
}

// Runs Edit on a copy and pushes the copy as an undo step if it differs. push() calls redo(), so
// on return FTemplate, the scene and the panel are already new, and a reference into the old
// FTemplate is no longer valid. SelectAfter is given in the indexes of the edited template.
void TQsReportDesigner::ApplyChange(const QString &Caption, const std::function<void(TQsReportTemplate &)> &Edit,
                                    const QList<TQsObjectRef> &SelectAfter, const QString &MergeKey)
{
    TTemplateCommand::TState before{FTemplate, Selection(), FScene->SelectedBands()};
    TTemplateCommand::TState after{FTemplate, SelectAfter, {}};
    Edit(after.Template);
    // The two are compared as they would be saved, so a change that does not reach the file makes
    // no undo step and does not mark the template as modified.
    if (after.Template.SaveToData() == before.Template.SaveToData()) {
        // Nothing changed: the panel shows the template's values again.
        FPanel->Refresh();
        return;
    }
    // With no object to select, the bands selected before stay selected, which keeps the panel on
    // the band being edited. If the edit deleted the band, SelectRefs passes over it.
    if (SelectAfter.isEmpty())
        after.Bands = before.Bands;
    FUndo->push(new TTemplateCommand(*this, Caption, std::move(before), std::move(after), MergeKey));
}

void TQsReportDesigner::ChangeSelectedObjects(const QString &Caption, const std::function<void(TQsReportObject &)> &Edit,
                                              const QString &MergeKey)
{
    const QList<TQsObjectRef> sel = Selection();
    if (sel.isEmpty())
        return;
    // The merge key names the objects too, so that typing into another object is a new step.
    QString key;
    if (!MergeKey.isEmpty()) {
        key = MergeKey;
        // For the key keymove and object 2 of the band kind with the value 3, the result is
        // keymove|3.2, and each further object adds its own part.
        for (const TQsObjectRef &r : sel)
            key += QStringLiteral("|%1.%2").arg(int(r.Band)).arg(r.Index);
    }
    ApplyChange(Caption, [&](TQsReportTemplate &T) {
        for (const TQsObjectRef &r : sel)
            if (TQsReportBand *b = T.FindBand(r.Band); b && r.Index < int(b->Objects.size()))
                Edit(b->Objects[size_t(r.Index)]);
    }, sel, key);
}

void TQsReportDesigner::ChangeSelectedBand(const QString &Caption, const std::function<void(TQsReportBand &)> &Edit,
                                           const QString &MergeKey)
{
    TQsBandKind kind;
    if (!SelectedBand(kind))
        return;
    // The number of the kind joins the key, so changing the height of another band starts a new
    // undo step. The empty selection makes ApplyChange keep the band selected.
    ApplyChange(Caption, [&](TQsReportTemplate &T) { Edit(*T.FindBand(kind)); }, {},
                MergeKey.isEmpty() ? QString() : MergeKey + QString::number(int(kind)));
}

// Reads the whole scene into a copy of the template and pushes it as one step, so a drag is one
// undo however many moves it had. The rebuild that follows also gives an object dropped on another
// band its new parent item.
void TQsReportDesigner::CommitSceneGeometry()
{
    TQsReportTemplate tpl = FTemplate;
    const QList<TQsObjectRef> sel = FScene->ApplyGeometry(tpl);
    // A click that moved nothing leaves the scene as it is.
    if (tpl.SaveToData() == FTemplate.SaveToData())
        return;
    bool heights = false, sizes = false;
    for (size_t i = 0; i < tpl.Bands.size(); ++i) {
        if (tpl.Bands[i].Height != FTemplate.Bands[i].Height)
            heights = true;
        const auto &a = tpl.Bands[i].Objects;
        const auto &b = FTemplate.Bands[i].Objects;
        for (size_t j = 0; j < std::min(a.size(), b.size()); ++j)
            if (a[j].Rect.size() != b[j].Rect.size())
                sizes = true;
    }
    // Changed band heights name the step before the objects are considered.
    const QString caption = heights ? QStringLiteral("调整区域高度") : sizes ? QStringLiteral("调整大小") : QStringLiteral("移动对象");
    ApplyChange(caption, [&](TQsReportTemplate &T) { T = tpl; }, sel);
}

// A reference that matches no object changes nothing, and ApplyChange then adds no undo step.
void TQsReportDesigner::SetObjectRect(const TQsObjectRef &Ref, const QRectF &Rect)
{
    ApplyChange(QStringLiteral("调整大小"), [&](TQsReportTemplate &T) {
        if (TQsReportBand *b = T.FindBand(Ref.Band); b && Ref.Index >= 0 && Ref.Index < int(b->Objects.size()))
            b->Objects[size_t(Ref.Index)].Rect = Rect;
    }, {Ref});
}

void TQsReportDesigner::SetBandHeight(TQsBandKind Kind, double Height)
{
    ApplyChange(QStringLiteral("调整区域高度"), [&](TQsReportTemplate &T) {
        if (TQsReportBand *b = T.FindBand(Kind))
            b->Height = std::max(kMinBandHeight, Height);
    }, Selection());
}

void TQsReportDesigner::SetPageSetup(const TQsPageSetup &Page)
{
    ApplyChange(QStringLiteral("页面设置"), [&](TQsReportTemplate &T) { T.Page = Page; }, Selection());
}

void TQsReportDesigner::EditPageSetup()
{
    TQsPageSetup page = FTemplate.Page;
    if (EditReportPageSetup(page, this))
        SetPageSetup(page);
}

void TQsReportDesigner::MoveSelection(double Dx, double Dy)
{
    // The key lets a held arrow key end as one undo step. Resizing by keys has a key of its own,
    // so going from moving to resizing starts a new step.
    ChangeSelectedObjects(QStringLiteral("移动对象"), [&](TQsReportObject &o) { o.Rect.translate(Dx, Dy); },
                          QStringLiteral("keymove"));
}

void TQsReportDesigner::ResizeSelection(double Dw, double Dh)
{
    ChangeSelectedObjects(QStringLiteral("调整大小"), [&](TQsReportObject &o) {
        const bool line = o.Kind == TQsObjectKind::Line;
        // Shrinking stops at 0, except for a line, whose far end may pass the near one.
        o.Rect.setWidth(line ? o.Rect.width() + Dw : std::max(0.0, o.Rect.width() + Dw));
        o.Rect.setHeight(line ? o.Rect.height() + Dh : std::max(0.0, o.Rect.height() + Dh));
    }, QStringLiteral("keysize"));
}

void TQsReportDesigner::AlignSelection(TQsAlignment How)
{
    const QList<TQsObjectRef> sel = Selection();
    if (sel.isEmpty())
        return;
    // Edges are compared on the page, so that objects of several bands line up too; the
    // first selected object gives the size for "same width" and "same height".
    QRectF bounds;
    // Each rectangle is normalised first, so a line drawn from right to left counts with its real
    // left edge.
    for (const TQsObjectRef &r : sel)
        bounds |= FScene->ObjectRect(r).normalized();
    const QRectF first = FScene->ObjectRect(sel.front());
    ApplyChange(QStringLiteral("对齐"), [&](TQsReportTemplate &T) {
        for (const TQsObjectRef &r : sel) {
            TQsReportObject &o = T.FindBand(r.Band)->Objects[size_t(r.Index)];
            // The edit runs on the copy before the scene is rebuilt, so the scene still gives the
            // old places for each object in the loop.
            const QRectF page = FScene->ObjectRect(r);
            const QRectF norm = page.normalized();
            double dx = 0, dy = 0;
            switch (How) {
            // With left edges at 10 and 25 the bounds start at 10, and the second object moves by
            // 10 - 25 = -15. A shift measured on the page is right inside the band as well, since
            // a band is only displaced on the page and not scaled.
            case TQsAlignment::Lefts: dx = bounds.left() - norm.left(); break;
            case TQsAlignment::Rights: dx = bounds.right() - norm.right(); break;
            case TQsAlignment::Tops: dy = bounds.top() - norm.top(); break;
            case TQsAlignment::Bottoms: dy = bounds.bottom() - norm.bottom(); break;
            case TQsAlignment::HCenters: dx = bounds.center().x() - norm.center().x(); break;
            case TQsAlignment::VCenters: dy = bounds.center().y() - norm.center().y(); break;
            // The two size cases change the rectangle directly and leave dx and dy at 0, so the
            // object's corner stays where it is.
            case TQsAlignment::SameWidth: o.Rect.setWidth(first.width()); break;
            case TQsAlignment::SameHeight: o.Rect.setHeight(first.height()); break;
            // Centres across the width of the object's own band; its height in the band does not
            // change.
            case TQsAlignment::CenterInBand: {
                const QRectF band = FScene->BandRect(r.Band);
                dx = band.center().x() - norm.center().x();
                break;
            }
            }
            o.Rect.translate(dx, dy);
        }
    }, sel);
}

void TQsReportDesigner::AddBand(TQsBandKind Kind)
{
    // Bands are found by kind throughout, so a second one of the same kind is not added.
    if (FTemplate.FindBand(Kind))
        return;
    ApplyChange(QStringLiteral("添加区域"), [&](TQsReportTemplate &T) {
        TQsReportBand &b = T.EnsureBand(Kind);
        b.Height = IsDataBand(Kind) ? 20 : 30;
        // A data band needs a dataset name from the start, since the check before saving refuses
        // one without. The report's first dataset is taken, and the user can choose another in the
        // panel.
        if (IsDataBand(Kind))
            b.DataSet = FDatasetNames.isEmpty() ? QStringLiteral("dstSubSectionList") : FDatasetNames.front();
    }, {});
    // ApplyChange kept the earlier band selection, so the new band is selected here; the panel
    // then shows its fields.
    SelectBand(Kind);
}

namespace {

// MaxWidth limits the line only: on a page 80 pixels wide the line gets 80 and not 100. The other
// kinds do not read it, which is why their callers may pass 0.
TQsReportObject DefaultObject(TQsObjectKind Kind, QPointF At, double MaxWidth)
{
    TQsReportObject o;
    o.Kind = Kind;
    switch (Kind) {
    case TQsObjectKind::Text: o.Rect = QRectF(At, QSizeF(100, 20)); break;
    case TQsObjectKind::Line: o.Rect = QRectF(At, QSizeF(std::min(100.0, MaxWidth), 0)); break;
    case TQsObjectKind::Rect: o.Rect = QRectF(At, QSizeF(100, 40)); break;
    case TQsObjectKind::Picture: o.Rect = QRectF(At, QSizeF(60, 60)); break;
    }
    return o;
}

} // namespace

void TQsReportDesigner::AddObject(TQsObjectKind Kind)
{
    if (FTemplate.Bands.empty()) {
        ShowWarning(QStringLiteral("请先在“插入”菜单中添加一个区域。"));
        return;
    }
    if (Kind == TQsObjectKind::Picture) {
        const QString file = QFileDialog::getOpenFileName(this, QStringLiteral("插入图片"), QString(),
                                                          QStringLiteral("图片文件(*.png *.jpg *.jpeg)"));
        if (file.isEmpty())
            return;
        QFile f(file);
        // A file of more than 16 * 1024 * 1024 bytes is refused before it is read, because the
        // bytes become part of the template. It gives the same message as a file that cannot be
        // opened.
        if (!f.open(QIODevice::ReadOnly) || f.size() > 16 * 1024 * 1024) {
            ShowError(QStringLiteral("无法读取图片文件“%1”。").arg(file));
            return;
        }
        const QByteArray data = f.readAll();
        QBuffer buffer;
        buffer.setData(data);
        const QByteArray format = QImageReader::imageFormat(&buffer);
        if (format != "png" && format != "jpeg") {
            ShowError(QStringLiteral("“%1”不是 PNG 或 JPEG 图片。").arg(file));
            return;
        }
        AddPicture(data, QString::fromLatin1(format));
        return;
    }
    const TQsBandKind band = CurrentBand();
    // The clicked point counts only in the band it was clicked in. When the selection leads to
    // another band, the object goes to that band's corner.
    const QPointF at = FHasInsertPoint && FInsertBand == band ? FInsertAt : QPointF(0, 0);
    TQsReportObject o = DefaultObject(Kind, at, FTemplate.Page.ContentRectPx().width());
    if (Kind == TQsObjectKind::Text)
        o.Text = QStringLiteral("文本");
    // The object is added at the end, so the present count is the index it will have, and the
    // reference below selects it after the rebuild.
    const int index = int(FTemplate.FindBand(band)->Objects.size());
    ApplyChange(QStringLiteral("插入") + KindCaption(Kind), [&](TQsReportTemplate &T) { T.FindBand(band)->Objects.push_back(o); },
                {TQsObjectRef{band, index}});
}

void TQsReportDesigner::AddPicture(const QByteArray &Data, const QString &Type)
{
    if (FTemplate.Bands.empty())
        return;
    const TQsBandKind band = CurrentBand();
    const QPointF at = FHasInsertPoint && FInsertBand == band ? FInsertAt : QPointF(0, 0);
    TQsReportObject o = DefaultObject(TQsObjectKind::Picture, at, 0);
    o.ImageData = Data;
    o.ImageType = Type;
    QImage image;
    if (image.loadFromData(Data)) {
        // The picture's own size at 96 dpi, no wider than the page.
        QSizeF size = image.size();
        const double maxW = FTemplate.Page.ContentRectPx().width();
        // Both sides are scaled by the same factor, so the proportions hold: 1600 by 400 on a page
        // 800 pixels wide becomes 800 by 200. Data that does not load as an image keeps the 60 by
        // 60 of DefaultObject.
        if (size.width() > maxW)
            size *= maxW / size.width();
        o.Rect.setSize(size);
    }
    const int index = int(FTemplate.FindBand(band)->Objects.size());
    ApplyChange(QStringLiteral("插入图片"), [&](TQsReportTemplate &T) { T.FindBand(band)->Objects.push_back(o); },
                {TQsObjectRef{band, index}});
}

void TQsReportDesigner::AddFieldText(const QString &Text, TQsBandKind Band, QPointF At)
{
    const TQsReportBand *b = FTemplate.FindBand(Band);
    if (!b)
        return;
    TQsReportObject o = DefaultObject(TQsObjectKind::Text, At, 0);
    o.Text = Text;
    const int index = int(b->Objects.size());
    ApplyChange(QStringLiteral("插入字段"), [&](TQsReportTemplate &T) { T.FindBand(Band)->Objects.push_back(o); },
                {TQsObjectRef{Band, index}});
    // The focus goes to the page, so the arrow keys move the new object at once and do not walk
    // through the field list.
    FView->setFocus();
}

void TQsReportDesigner::DeleteSelection()
{
    RemoveSelected(QStringLiteral("删除对象"));
}

void TQsReportDesigner::RemoveSelected(const QString &Caption)
{
    const QList<TQsObjectRef> sel = Selection();
    TQsBandKind kind;
    // The band is deleted only when no object is selected, and its objects go with it. With
    // neither selected nothing happens.
    if (sel.isEmpty()) {
        if (SelectedBand(kind))
            ApplyChange(QStringLiteral("删除区域"), [&](TQsReportTemplate &T) {
                T.Bands.erase(std::find_if(T.Bands.begin(), T.Bands.end(), [&](const TQsReportBand &b) { return b.Kind == kind; }));
            }, {});
        return;
    }
    ApplyChange(Caption, [&](TQsReportTemplate &T) {
        // From the back, so the indexes still to come stay valid.
        for (auto it = sel.crbegin(); it != sel.crend(); ++it) {
            // With objects 1 and 3 selected, 3 is erased first; the other way round, 3 would by
            // then name what had been object 4. This depends on Selection being sorted by index
            // within each band.
            auto &objects = T.FindBand(it->Band)->Objects;
            objects.erase(objects.begin() + it->Index);
        }
    }, {});
}

void TQsReportDesigner::CopySelection()
{
    const QList<TQsObjectRef> sel = Selection();
    if (sel.isEmpty())
        return;
    // The clipboard holds a template of one band with the objects, in band pixels.
    TQsReportTemplate clip;
    clip.Page = FTemplate.Page;
    // The kind has no meaning for the clipboard, as Paste takes the first band whatever it is. A
    // title band serves because it needs no dataset, without which the loader would refuse a data
    // band.
    TQsReportBand &band = clip.EnsureBand(TQsBandKind::ReportTitle);
    QStringList texts;
    for (const TQsObjectRef &r : sel) {
        const TQsReportObject &o = FTemplate.FindBand(r.Band)->Objects[size_t(r.Index)];
        band.Objects.push_back(o);
        if (o.Kind == TQsObjectKind::Text)
            texts << o.Text;
    }
    auto *mime = new QMimeData;
    mime->setData(kObjectsMime, clip.SaveToData());
    mime->setText(texts.join(u'\n'));
    // The clipboard takes ownership of the mime data, so it is not deleted here.
    QApplication::clipboard()->setMimeData(mime);
}

void TQsReportDesigner::CutSelection()
{
    // Without this test RemoveSelected would go on to delete a selected band, which CopySelection
    // does not put on the clipboard.
    if (Selection().isEmpty())
        return;
    CopySelection();
    RemoveSelected(QStringLiteral("剪切"));
}

void TQsReportDesigner::Paste()
{
    const QMimeData *mime = QApplication::clipboard()->mimeData();
    if (!mime || !mime->hasFormat(kObjectsMime) || FTemplate.Bands.empty())
        return;
    TQsReportTemplate clip;
    QString error;
    // Clipboard data that the loader refuses is dropped without a message, and the template stays
    // as it is.
    if (!clip.LoadFromData(mime->data(kObjectsMime), error) || clip.Bands.empty())
        return;
    // All copies go into this one band, even when the originals came from several, and keep the
    // places they had in their own bands.
    const TQsBandKind target = CurrentBand();
    std::vector<TQsReportObject> objects = clip.Bands.front().Objects;
    // Pasted over their originals, the copies move down and right a little, so they show.
    const auto &existing = FTemplate.FindBand(target)->Objects;
    const bool overlaps = std::any_of(objects.begin(), objects.end(), [&](const TQsReportObject &o) {
        return std::any_of(existing.begin(), existing.end(), [&](const TQsReportObject &e) { return e.Rect == o.Rect; });
    });
    QList<TQsObjectRef> sel;
    for (TQsReportObject &o : objects) {
        if (overlaps)
            o.Rect.translate(8, 8);
        // The copies are counted on from the end of the band: with 5 objects there, two copies get
        // the indexes 5 and 6, which are then selected.
        sel << TQsObjectRef{target, int(existing.size()) + int(sel.size())};
    }
    ApplyChange(QStringLiteral("粘贴"), [&](TQsReportTemplate &T) {
        auto &to = T.FindBand(target)->Objects;
        to.insert(to.end(), objects.begin(), objects.end());
    }, sel);
}

double TQsReportDesigner::ZoomFactor() const
{
    // SetZoomFactor scales both directions alike, so the horizontal scale is the whole factor.
    return FView->transform().m11();
}

void TQsReportDesigner::SetZoomFactor(double Factor)
{
    FView->setTransform(QTransform::fromScale(Factor, Factor));
    const int i = FZoom->findData(Factor);
    if (i >= 0)
        FZoom->setCurrentIndex(i);
    else
        FZoom->setEditText(QStringLiteral("%1%").arg(qRound(Factor * 100)));
}

bool TQsReportDesigner::CheckBeforeSave(QString &Error) const
{
    // What is written must read back: the designer refuses to leave a file the loader
    // would refuse (a data band without its dataset, a bad format typed in).
    TQsReportTemplate check;
    return check.LoadFromData(FTemplate.SaveToData(), Error, FFileName.isEmpty() ? QStringLiteral("未命名") : FFileName);
}

bool TQsReportDesigner::SaveAs(const QString &FileName)
{
    QString error;
    // The check comes before the writing, so a template that would not load again does not replace
    // a file that does. Name, report and clean mark change only after the file is written; after a
    // failure the designer still counts as modified.
    if (!CheckBeforeSave(error) || !FTemplate.SaveToFile(FileName, error)) {
        ShowError(error);
        return false;
    }
    FFileName = FileName;
    // The report gets the template with each successful save, so edits made after the last save do
    // not reach it.
    FReport.SetTemplate(FTemplate, FileName);
    FSaved = true;
    FUndo->setClean();
    UpdateCaption();
    return true;
}

bool TQsReportDesigner::Save()
{
    if (FFileName.isEmpty()) {
        Action("actSaveAs")->trigger();
        // trigger() returns only after the file dialog and SaveAs are done. A cancelled dialog
        // leaves the name empty, and the clean mark tells whether the writing succeeded.
        return !FFileName.isEmpty() && FUndo->isClean();
    }
    return SaveAs(FFileName);
}

void TQsReportDesigner::Preview()
{
    if (!OnPreview) {
        ShowInformation(QStringLiteral("没有可用于预览的工程数据。"));
        return;
    }
    // Declared before the dialog and so destroyed after it: the preview is given the address of
    // these pages and must not outlive them.
    TQsPreparedReport pages;
    QString error;
    // The template goes in as it stands in the designer, with the edits that are not saved yet.
    if (!OnPreview(FTemplate, pages, error)) {
        ShowError(error.isEmpty() ? QStringLiteral("预览失败。") : error);
        return;
    }
    QDialog dialog(this);
    dialog.setObjectName(QStringLiteral("dlgDesignPreview"));
    dialog.setWindowTitle(QStringLiteral("预览 - %1").arg(FFileName.isEmpty() ? QStringLiteral("未命名") : QFileInfo(FFileName).fileName()));
    auto *layout = new QVBoxLayout(&dialog);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *bar = new QToolBar;
    auto *preview = new TQsReportPreview;
    auto *pageLabel = new QLabel;
    bar->addAction(QStringLiteral("首页"), preview, &TQsReportPreview::First);
    bar->addAction(QStringLiteral("上页"), preview, &TQsReportPreview::Prior);
    bar->addAction(QStringLiteral("下页"), preview, &TQsReportPreview::Next);
    bar->addAction(QStringLiteral("末页"), preview, &TQsReportPreview::Last);
    bar->addSeparator();
    bar->addAction(QStringLiteral("页宽"), preview, [preview] { preview->SetZoomMode(TQsZoomMode::PageWidth); });
    bar->addAction(QStringLiteral("整页"), preview, [preview] { preview->SetZoomMode(TQsZoomMode::WholePage); });
    bar->addSeparator();
    bar->addWidget(pageLabel);
    bar->addSeparator();
    bar->addAction(QStringLiteral("关闭"), &dialog, &QDialog::accept);
    connect(preview, &TQsReportPreview::PageChanged, pageLabel, [pageLabel, preview](int n) {
        pageLabel->setText(QStringLiteral(" 第 %1 页 共 %2 页 ").arg(n).arg(preview->PageCount()));
    });
    layout->addWidget(bar);
    layout->addWidget(preview, 1);
    preview->SetReport(&pages);
    // Filled once by hand, so that the label is right from the start whether or not SetReport has
    // sent PageChanged.
    pageLabel->setText(QStringLiteral(" 第 %1 页 共 %2 页 ").arg(preview->PageNo()).arg(preview->PageCount()));
    FitToScreen(&dialog, QSize(900, 1000));
    preview->setFocus();
    dialog.exec();
    preview->Clear();
}

bool TQsReportDesigner::MayClose()
{
    if (FUndo->isClean())
        return true;
    // A Yes whose save fails or is cancelled gives false as well, so the window stays open and the
    // edits are not lost.
    switch (ConfirmYesNoCancel(QStringLiteral("模板已经修改，是否保存？"))) {
    case mrYes: return Save();
    case mrNo: return true;
    default: return false;
    }
}

void TQsReportDesigner::reject()
{
    // Escape and the window's close box (which rejects) both ask first.
    if (MayClose())
        QDialog::reject();
}

bool DesignReport(TQsReport &Report, const TQsDesignPreview &Preview, QWidget *Parent)
{
    TQsReportDesigner designer(Report, Parent);
    designer.OnPreview = Preview;
    designer.setWindowModality(Qt::ApplicationModal);
    designer.exec();
    // SaveAs has already handed each saved template to Report, so the result only tells the caller
    // whether that happened at least once.
    return designer.WasSaved();
}
