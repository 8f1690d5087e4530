#pragma once

#include "UnQsColorItem.h"

#include "unQsBaseItem.h"
#include "unQsCheckErrIntf.h"

#include <QString>
#include <QStringView>

#include <memory>
#include <vector>

// The colour rules of the program's grids, read from the colour definition file
// "ColorDefine.xml" (GB2312 XML, document element "TLSTRULE", one "RULE" per item).
//
// A rule decides a colour-and-font text: pairs name=value, each followed by ";", written
// in the order BGC (background), FGC (font colour), FtStyle ("[]", "[fsBold]",
// "[fsItalic]", "[fsBold,fsItalic]"), FtName, FtSize (points). Colours are Windows colour
// values: red in the low byte, then green, then blue; system colours are negative.

// The kinds of grid element that the grids look colour rules up by (any case).
namespace ColorKind {
inline constexpr QStringView Caption = u"caption";
inline constexpr QStringView NoEdit = u"NoEdit";
inline constexpr QStringView CurCell = u"CurCell";
inline constexpr QStringView Default = u"Default";
inline constexpr QStringView Index = u"Index";
inline constexpr QStringView ListingCode = u"ListingCode";
inline constexpr QStringView PrjSurveyCaption = u"PrjSurveyCaption";
inline constexpr QStringView PrjSurveyValue = u"PrjSurveyValue";
inline constexpr QStringView SubItemBlank = u"SubItemBlank";
inline constexpr QStringView SubSpecBlank = u"SubSpecBlank";
inline constexpr QStringView Selected = u"selected";
inline constexpr QStringView Listing = u"Listing";
inline constexpr QStringView Quota = u"Quota";
inline constexpr QStringView SubSpec = u"TQsSubSpec";
inline constexpr QStringView Notation = u"Notation";
inline constexpr QStringView ExprCorrect = u"ExprCorrect";
inline constexpr QStringView ExprWrong = u"ExprWrong";
inline constexpr QStringView CalcNAN = u"CalcNAN";
inline constexpr QStringView SumRow = u"SumRow";
inline constexpr QStringView ParamCol = u"ParamCol";
inline constexpr QStringView ResultCol = u"ResultCol";
} // namespace ColorKind

// The names of the colour-and-font text.
namespace ColorValue {
inline constexpr QStringView Background = u"BGC";
inline constexpr QStringView FontColor = u"FGC";
inline constexpr QStringView FontStyle = u"FtStyle";
inline constexpr QStringView FontName = u"FtName";
inline constexpr QStringView FontSize = u"FtSize";
inline constexpr QChar PairSeparator = u';';
} // namespace ColorValue

inline constexpr QStringView ColorDefineFileName = u"ColorDefine.xml";

// A cell's colours and font as plain values, which a grid fills with its own and converts
// back after the colour rules have spoken. FontStyle bits: 1 bold, 2 italic.
struct TQsCellStyle
{
    int Background = 0xFFFFFF;
    int FontColor = 0;
    int FontStyle = 0;
    QString FontName;
    int FontSize = 9;

    bool operator==(const TQsCellStyle &) const = default;
};

// The colour-and-font text of Style, in the written order.
QString MakeColorValue(const TQsCellStyle &Style);
// Applies the pairs of Text to Style, entry by entry. An entry that is damaged (a colour or
// size that is no whole number, a size below 1, a blank font name) is skipped and the cell
// keeps its own value for it; a missing FtStyle means no style. False when Text holds no
// usable entry at all.
bool ApplyColorValue(const QString &Text, TQsCellStyle &Style);

// A Windows colour value as 0xFFRRGGBB; false for system colours (negative), which the grid
// resolves from its own palette.
bool WinColorToRgb(int Color, quint32 &Rgb);
int RgbToWinColor(quint32 Rgb);

// What a grid knows of the cell it paints, for the choice of its colour rule.
enum class TQsCellRowKind {
    Other,        // a row object of no kind below
    ItemCreator,  // the blank row that makes new items; CreatorClass names what it makes
    ExprRow,      // a calculation-book line of an item's expression
    NotationRow,  // a calculation-book line of notation, or one without text
};

struct TQsCellFacts
{
    bool TitleRow = false;
    bool CurrentCell = false;
    bool HasRowObject = true;
    QString FieldName;
    TQsCellRowKind RowKind = TQsCellRowKind::Other;
    // ItemCreator: the class it makes, "TQsSubItem" or "TQsSubSpec".
    QString CreatorClass;
    // ExprRow: the item's ImpType ("Listing", "Quota"), or "TQsSubSpec".
    QString ItemKind;
    TQsCalcError CalcError = ceCorrect;
    // The row's item (or the blank row) is checked.
    bool Checked = false;
    bool CanEdit = true;
};

// The field of the calculation book's expression column.
inline constexpr QStringView ExprFieldName = u"ExprNotain";

// The colour rule kind of a cell; empty when the cell keeps the grid's colours.
QString CellColorKind(const TQsCellFacts &Facts);
// The kind that colours an expression editor for a calculation state.
QString ExprStateColorKind(TQsCalcError CalcError);

class TQsColorList : public TObject, public IQsXmlStorable
{
    Q_GADGET
    QS_GADGET_META

public:
    TQsColorList();
    TQsColorList(const TQsColorList &) = delete;
    TQsColorList &operator=(const TQsColorList &) = delete;
    ~TQsColorList() override;

    int Count() const { return int(FItems.size()); }
    // Null out of range.
    TQsColorItem *GetItem(int Index) const;
    // A new empty item, appended.
    TQsColorItem *AddItem();
    void Clear();
    // The first item whose Code equals Kind without regard to case; null when absent.
    TQsColorItem *FindByName(QStringView Kind) const;

    // The colour definition file. 0 on success; 1 after a failure, reported to the user
    // with "读取颜色定义文件出错！" or "保存颜色定义文件出错！" and what went wrong. A load
    // replaces the items, so loading a file twice gives its rules once; a failed load leaves
    // the list as it was, a failed save the previous file whole.
    int LoadDefineFile(const QString &FileName);
    int SaveToFile(const QString &FileName);
    // The last LoadDefineFile failed: the list does not hold what the file holds, and it
    // is not written over the file without asking.
    bool LoadFailed() const { return FLoadFailed; }
    // Raises: the colour rules are read by LoadDefineFile only.
    int LoadFromFile(const QString &FileName);

    // The cell handler of every grid: the rule of Kind decided with the empty condition set
    // and its text applied to Style. False, Style untouched, when no rule is for Kind or it
    // decides nothing usable. Never raises: it runs for every painted cell.
    bool ApplyCellColors(QStringView Kind, TQsCellStyle &Style) const;
    // The same for the kind the cell's facts choose.
    bool ApplyCellColors(const TQsCellFacts &Facts, TQsCellStyle &Style) const;

    int SaveToStream(QIODevice *Stream) override;
    int SaxStartElement(const QString &TagName, const TSaxAttributes &Attributes, TObject *&Child) override;
    int SaxEndElement(const QString &TagName, int &Action) override;

    // Document form under the document element: one item per child element, in place of
    // the list's items. All or nothing: a damaged rule raises EQsError and changes nothing.
    int ReadFromXMLSysNode(const QDomElement &Node) override;
    int SaveToXMLSysNode(QDomElement Node) override;

private:
    using TItems = std::vector<std::unique_ptr<TQsColorItem>>;

    TItems FItems;
    bool FLoadFailed = false;
};

// The program-wide colour list: it exists from CreateColorList to FreeColorList.
extern TQsColorList *GlobalColorList;
// A new GlobalColorList read from "ColorDefine.xml" of the system-data folder; a missing
// or damaged file is reported and leaves the list empty, so the grids keep their colours.
void CreateColorList();
void FreeColorList();
