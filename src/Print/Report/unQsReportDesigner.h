#pragma once

// The report designer: a modal window over one template. The bands are horizontal strips
// stacked down a scene (their lower edge drags to change the height); the objects of a band
// are added, moved, resized, deleted, copied and aligned with the mouse or the keyboard; a
// property panel edits the selection; the field list offers the report's variables (drag
// one onto a band, or press Enter on it, to make a text "[name]"). Every change is one step
// of the undo stack. The designer edits a copy of the template: the file is written only by
// Save, through the safe writer.
//
// Keys in the page view: Delete, Ctrl+X/C/V, Ctrl+Z/Y, Ctrl+A, arrows move the selection by
// a pixel (Shift: ten), Ctrl+arrows resize it, Ctrl+S saves.

#include "unQsPreparedReport.h"
#include "unQsReportTemplate.h"

#include <QDialog>
#include <QGraphicsScene>
#include <QList>
#include <QPointF>

#include <functional>

class QAction;
class QComboBox;
class QGraphicsView;
class QLabel;
class QTreeWidget;
class QUndoStack;
class TQsReport;

// One object of the template: its band and its index in the band.
struct TQsObjectRef
{
    TQsBandKind Band = TQsBandKind::MasterData;
    int Index = -1;
    friend bool operator==(const TQsObjectRef &A, const TQsObjectRef &B)
    {
        return A.Band == B.Band && A.Index == B.Index;
    }
};

enum class TQsAlignment { Lefts, Rights, Tops, Bottoms, HCenters, VCenters, SameWidth, SameHeight, CenterInBand };

// Prepares Pages from Template with the caller's current data; false with a message. The
// engine knows nothing of the model: the program gives this.
using TQsDesignPreview = std::function<bool(const TQsReportTemplate &Template, TQsPreparedReport &Pages, QString &Error)>;

class TQsPropertyPanel;
class TQsReportDesigner;

// The page of the designer: one strip per band, its caption above it, the objects inside.
// Scene units are page pixels at 96 dpi; x 0 is the left margin.
class TQsDesignScene : public QGraphicsScene
{
public:
    explicit TQsDesignScene(TQsReportDesigner &Designer);

    void Rebuild(const TQsReportTemplate &Template);
    // Places the strips again after a height changed while being dragged.
    void Relayout();

    // Scene rectangles: a band's printing area (its caption excluded) and an object's.
    QRectF BandRect(TQsBandKind Kind) const;
    QRectF ObjectRect(const TQsObjectRef &Ref) const;
    // The band under a scene point, with the point in band pixels.
    bool BandAt(QPointF ScenePos, TQsBandKind &Kind, QPointF &InBand) const;

    QList<TQsObjectRef> SelectedObjects() const;
    QList<TQsBandKind> SelectedBands() const;
    void SelectRefs(const QList<TQsObjectRef> &Objects, const QList<TQsBandKind> &Bands);
    // The places, sizes and heights the items have now, written into Template; an object
    // dragged into another band moves there. Returns the selection in the new template.
    QList<TQsObjectRef> ApplyGeometry(TQsReportTemplate &Template) const;

protected:
    void drawBackground(QPainter *Painter, const QRectF &Rect) override;
    void mousePressEvent(QGraphicsSceneMouseEvent *Event) override;
    void mouseMoveEvent(QGraphicsSceneMouseEvent *Event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent *Event) override;
    void dragEnterEvent(QGraphicsSceneDragDropEvent *Event) override;
    void dragMoveEvent(QGraphicsSceneDragDropEvent *Event) override;
    void dropEvent(QGraphicsSceneDragDropEvent *Event) override;

private:
    class TQsDesignBandItem *Band(TQsBandKind Kind) const;
    class TQsDesignObjectItem *Object(const TQsObjectRef &Ref) const;

    TQsReportDesigner &FDesigner;
    TQsPageSetup FPage;
    QList<class TQsDesignBandItem *> FBands;
    // The band whose lower edge is being dragged.
    class TQsDesignBandItem *FResizing = nullptr;
    double FStartHeight = 0;
    double FStartY = 0;
};

class TQsReportDesigner : public QDialog
{
    Q_OBJECT

public:
    // The field list comes from Report's variable catalogue and the data bands' dataset
    // names from its datasets; the designer starts on Report's template and file.
    explicit TQsReportDesigner(TQsReport &Report, QWidget *Parent = nullptr);
    ~TQsReportDesigner() override;

    // Opens a template file; false with the loader's message (the designer keeps what it
    // had). The undo stack starts empty.
    bool OpenTemplate(const QString &FileName, QString &Error);
    // Starts an untitled template from the default template; saving asks for a name.
    bool NewTemplate(const QString &DefaultFile, QString &Error);

    TQsDesignPreview OnPreview;

    const TQsReportTemplate &Template() const { return FTemplate; }
    const QString &FileName() const { return FFileName; }
    bool IsModified() const;
    // Saves to the file (asking for a name when untitled); false with the message shown.
    bool Save();
    bool SaveAs(const QString &FileName);
    // True once the template was saved; the report then holds the saved template.
    bool WasSaved() const { return FSaved; }

    // ---- The window's commands (the actions call these) -----------------------------
    QList<TQsObjectRef> Selection() const;
    // The band selected alone (its strip clicked), or false.
    bool SelectedBand(TQsBandKind &Kind) const;
    void Select(const QList<TQsObjectRef> &Refs);
    void SelectBand(TQsBandKind Kind);
    void SelectAll();
    // Adds an object of a default size at the insertion point (the last click in a band, or
    // the top left of the selected object's band, or of the first band) and selects it.
    // A picture asks for its file.
    void AddObject(TQsObjectKind Kind);
    void AddPicture(const QByteArray &Data, const QString &Type);
    // A text showing Text ("[name]") at At, in band pixels of Band.
    void AddFieldText(const QString &Text, TQsBandKind Band, QPointF At);
    // Adds a band of a kind (a data band gets the first dataset of the report).
    void AddBand(TQsBandKind Kind);
    void DeleteSelection();
    void CopySelection();
    void CutSelection();
    void Paste();
    void MoveSelection(double Dx, double Dy);
    void ResizeSelection(double Dw, double Dh);
    void AlignSelection(TQsAlignment How);
    void SetBandHeight(TQsBandKind Kind, double Height);
    void SetObjectRect(const TQsObjectRef &Ref, const QRectF &Rect);
    void SetPageSetup(const TQsPageSetup &Page);
    // Runs the page setup dialog.
    void EditPageSetup();
    // Prepares through OnPreview and shows the pages in a preview window.
    void Preview();

    // One change of the template as an undo step: Edit changes a copy; nothing is pushed
    // when the copy comes back equal. Steps with the same non-empty MergeKey that follow
    // each other become one (typing in a property, arrow-key moves).
    void ApplyChange(const QString &Caption, const std::function<void(TQsReportTemplate &)> &Edit,
                     const QList<TQsObjectRef> &SelectAfter, const QString &MergeKey = QString());
    // The same for every selected object.
    void ChangeSelectedObjects(const QString &Caption, const std::function<void(TQsReportObject &)> &Edit,
                               const QString &MergeKey = QString());
    void ChangeSelectedBand(const QString &Caption, const std::function<void(TQsReportBand &)> &Edit,
                            const QString &MergeKey = QString());

    QUndoStack *UndoStack() const { return FUndo; }
    QGraphicsView *View() const { return FView; }
    TQsDesignScene *Scene() const { return FScene; }
    QTreeWidget *FieldList() const { return FFields; }
    TQsPropertyPanel *PropertyPanel() const { return FPanel; }
    QAction *Action(const QString &ObjectName) const;
    QStringList DatasetNames() const { return FDatasetNames; }
    double ZoomFactor() const;
    void SetZoomFactor(double Factor);

    // Called by the scene: the state of the template and the selection after an undo step.
    void SetState(const TQsReportTemplate &Template, const QList<TQsObjectRef> &Selected,
                  const QList<TQsBandKind> &SelectedBands);
    // Called by the scene after a drag: the template takes the items' places and sizes.
    void CommitSceneGeometry();
    void SetInsertPoint(TQsBandKind Band, QPointF At);

    // Chinese names of the band kinds, as shown on the strips.
    static QString BandCaption(TQsBandKind Kind);

protected:
    void reject() override;

private:
    void CreateActions();
    void CreateLayout();
    void FillFieldList(const TQsReport &Report);
    void ResetTo(const TQsReportTemplate &Template, const QString &FileName);
    void UpdateCaption();
    void UpdateActions();
    void UpdateStatus();
    // Asks whether to save a modified template; false when the user cancels.
    bool MayClose();
    TQsBandKind CurrentBand() const;
    bool CheckBeforeSave(QString &Error) const;
    void RemoveSelected(const QString &Caption);

    TQsReport &FReport;
    TQsReportTemplate FTemplate;
    QString FFileName;
    bool FSaved = false;
    QStringList FDatasetNames;
    QUndoStack *FUndo = nullptr;
    TQsDesignScene *FScene = nullptr;
    QGraphicsView *FView = nullptr;
    QTreeWidget *FFields = nullptr;
    TQsPropertyPanel *FPanel = nullptr;
    QLabel *FStatus = nullptr;
    QComboBox *FZoom = nullptr;
    TQsBandKind FInsertBand = TQsBandKind::MasterData;
    QPointF FInsertAt;
    bool FHasInsertPoint = false;
    bool FApplying = false;
    QList<QAction *> FActions;
};

// Opens the designer on Report's template (modal). True when the template was saved at
// least once; Report then holds the saved template.
bool DesignReport(TQsReport &Report, const TQsDesignPreview &Preview, QWidget *Parent = nullptr);

// The page setup dialog of the designer ("页面设置"); true when accepted.
bool EditReportPageSetup(TQsPageSetup &Page, QWidget *Parent);
