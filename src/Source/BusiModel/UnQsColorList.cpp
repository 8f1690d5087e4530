/*
 * Turns colour-and-font texts into cell styles and back, and picks the rule that colours a grid
 * cell. For a painted cell the facts become a kind in CellColorKind, the kind finds an item by its
 * code, the item decides a text, and ApplyColorValue lays that text over the cell's style. The
 * list owns its items and is filled from the definition file through LoadDefineFile, which hands
 * the document to ReadFromXMLSysNode. GlobalColorList is the shared instance; CreateColorList must
 * run before it is used, and it is null again after FreeColorList.
 */
#include "UnQsColorList.h"

#include "gloQsConst.h"
#include "unCalcObj.h"
#include "unQsError.h"
#include "unQsXmlDocFile.h"
#include "unQsXmlElement.h"

#include <QHash>
#include <QStringList>

#include <optional>

TQsColorList *GlobalColorList = nullptr;

namespace {

const QString SReadError = QStringLiteral("读取颜色定义文件出错！");
const QString SSaveError = QStringLiteral("保存颜色定义文件出错！");

// The pairs of a colour-and-font text by upper-cased name; the first of a repeated name
// counts.
QHash<QString, QString> ColorPairs(const QString &Text)
{
    // Each piece is cut at its first "=", so a value may hold further ones. "BGC=255;bgc=0;=5;"
    // gives the single pair BGC with 255: the second name repeats the first and the third piece
    // has no name.
    QStringList pieces;
    SplitText(Text, QString(ColorValue::PairSeparator), pieces);
    QHash<QString, QString> pairs;
    for (const QString &piece : pieces) {
        const qsizetype equals = piece.indexOf(u'=');
        // Covers both a piece without "=" (-1) and one with nothing before it (0).
        if (equals <= 0)
            continue;
        const QString name = piece.left(equals).trimmed().toUpper();
        if (!pairs.contains(name))
            pairs.insert(name, piece.mid(equals + 1));
    }
    return pairs;
}

std::optional<QString> PairValue(const QHash<QString, QString> &Pairs, QStringView Name)
{
    // The keys were stored in upper case, so the name looked up has to be raised too.
    const auto found = Pairs.constFind(Name.toString().toUpper());
    if (found == Pairs.constEnd())
        return std::nullopt;
    return *found;
}

std::optional<int> PairInt(const QHash<QString, QString> &Pairs, QStringView Name)
{
    const std::optional<QString> text = PairValue(Pairs, Name);
    if (!text)
        return std::nullopt;
    bool ok = false;
    const int value = text->trimmed().toInt(&ok);
    // A number that does not read looks the same to the caller as a missing pair, which is how
    // damaged entries come to be skipped.
    return ok ? std::optional<int>(value) : std::nullopt;
}

QString Pair(QStringView Name, const QString &Value)
{
    return Name.toString() + u'=' + Value + ColorValue::PairSeparator;
}

} // namespace

// ---- Colour-and-font texts --------------------------------------------------------------

QString MakeColorValue(const TQsCellStyle &Style)
{
    // A default style starts with "BGC=16777215;FGC=0;". The mask keeps only the bold and italic
    // bits, and every pair, the last included, ends in the separator.
    return Pair(ColorValue::Background, QString::number(Style.Background)) +
           Pair(ColorValue::FontColor, QString::number(Style.FontColor)) +
           Pair(ColorValue::FontStyle, FontStyleToStr(Style.FontStyle & 3)) +
           Pair(ColorValue::FontName, Style.FontName) + Pair(ColorValue::FontSize, QString::number(Style.FontSize));
}

bool ApplyColorValue(const QString &Text, TQsCellStyle &Style)
{
    // All entries are read and checked before Style is touched, so a return of false leaves it
    // exactly as it was.
    const QHash<QString, QString> pairs = ColorPairs(Text);
    const std::optional<int> background = PairInt(pairs, ColorValue::Background);
    const std::optional<int> fontColor = PairInt(pairs, ColorValue::FontColor);
    std::optional<int> fontSize = PairInt(pairs, ColorValue::FontSize);
    if (fontSize && *fontSize < 1)
        fontSize.reset();
    std::optional<QString> fontName = PairValue(pairs, ColorValue::FontName);
    // Only the test trims; a usable name is stored with its blanks.
    if (fontName && fontName->trimmed().isEmpty())
        fontName.reset();
    const std::optional<QString> fontStyle = PairValue(pairs, ColorValue::FontStyle);
    if (!background && !fontColor && !fontSize && !fontName && !fontStyle)
        return false;

    if (background)
        Style.Background = *background;
    if (fontColor)
        Style.FontColor = *fontColor;
    // Unlike the other entries this one is written even when absent: "BGC=255;" on a bold cell
    // turns the bold off.
    Style.FontStyle = fontStyle ? StrToFontStyle(*fontStyle) : 0;
    if (fontName)
        Style.FontName = *fontName;
    if (fontSize)
        Style.FontSize = *fontSize;
    return true;
}

bool WinColorToRgb(int Color, quint32 &Rgb)
{
    // Rgb is not written here, so the caller must test the result before using it.
    if (Color < 0)
        return false;
    const quint32 value = quint32(Color);
    // Red and blue change places, green stays, and the alpha byte is set to opaque: 0x123456
    // becomes 0xFF563412.
    Rgb = 0xFF000000u | ((value & 0xFFu) << 16) | (value & 0xFF00u) | ((value >> 16) & 0xFFu);
    return true;
}

int RgbToWinColor(quint32 Rgb)
{
    // The alpha byte is dropped, so the result lies between 0 and 0xFFFFFF and cannot be mistaken
    // for a system colour. 0xFF563412 gives 0x123456 again.
    return int(((Rgb & 0xFFu) << 16) | (Rgb & 0xFF00u) | ((Rgb >> 16) & 0xFFu));
}

// ---- The choice of a cell's rule --------------------------------------------------------

QString ExprStateColorKind(TQsCalcError CalcError)
{
    switch (CalcError) {
    case ceCorrect: return ColorKind::ExprCorrect.toString();
    case ceExprError: return ColorKind::ExprWrong.toString();
    case ceNAN: return ColorKind::CalcNAN.toString();
    }
    return QString();
}

QString CellColorKind(const TQsCellFacts &Facts)
{
    // The order of the tests is the order of precedence: title row, current cell, missing row
    // object, field, and only then the kind of row. Moving one changes which rule wins when
    // several facts hold.
    if (Facts.TitleRow)
        return ColorKind::Caption.toString();
    if (Facts.CurrentCell)
        return ColorKind::CurCell.toString();
    if (!Facts.HasRowObject)
        return ColorKind::Default.toString();
    const struct
    {
        QStringView Field;
        QStringView Kind;
    } fieldKinds[] = {
        {u"Caption", ColorKind::PrjSurveyCaption},
        {u"PropValue", ColorKind::PrjSurveyValue},
        {u"Index", ColorKind::Index},
        {u"ListingCode", ColorKind::ListingCode},
    };
    // A match on the field returns at once, so an Index cell keeps its own colour even in a
    // checked row. The comparison is case-sensitive.
    for (const auto &fieldKind : fieldKinds)
        if (Facts.FieldName == fieldKind.Field)
            return fieldKind.Kind.toString();

    QString kind;
    switch (Facts.RowKind) {
    case TQsCellRowKind::ItemCreator:
        // A creator of some other class leaves the kind empty, and the row keeps the grid's
        // colours unless it is checked.
        if (Facts.CreatorClass == u"TQsSubItem")
            kind = ColorKind::SubItemBlank.toString();
        else if (Facts.CreatorClass == u"TQsSubSpec")
            kind = ColorKind::SubSpecBlank.toString();
        break;
    case TQsCellRowKind::ExprRow:
        kind = Facts.ItemKind;
        // Only the expression column shows a calculation failure; the row's other cells stay in
        // the item's colours. A correct expression keeps the item's kind too, so ExprCorrect is
        // not chosen here.
        if (Facts.FieldName == ExprFieldName && Facts.CalcError != ceCorrect)
            kind = ExprStateColorKind(Facts.CalcError);
        break;
    case TQsCellRowKind::NotationRow:
        kind = ColorKind::Notation.toString();
        break;
    case TQsCellRowKind::Other:
        // Returns without reaching the test of Checked, which therefore has no effect on rows of
        // this kind.
        return Facts.CanEdit ? QString() : ColorKind::NoEdit.toString();
    }
    // A checked row shows as checked over every colour of its kind.
    return Facts.Checked ? ColorKind::Selected.toString() : kind;
}

// ---- TQsColorList -----------------------------------------------------------------------

TQsColorList::TQsColorList() = default;

TQsColorList::~TQsColorList() = default;

TQsColorItem *TQsColorList::GetItem(int Index) const
{
    if (Index < 0 || Index >= Count())
        return nullptr;
    // The list keeps ownership. The pointer stays good while items are appended, but not after
    // Clear or a successful reload.
    return FItems[size_t(Index)].get();
}

TQsColorItem *TQsColorList::AddItem()
{
    FItems.push_back(std::make_unique<TQsColorItem>());
    return FItems.back().get();
}

void TQsColorList::Clear()
{
    FItems.clear();
}

TQsColorItem *TQsColorList::FindByName(QStringView Kind) const
{
    for (const auto &item : FItems)
        if (SameText(item->GetCode(), Kind))
            return item.get();
    return nullptr;
}

bool TQsColorList::ApplyCellColors(QStringView Kind, TQsCellStyle &Style) const
{
    // Stops an empty kind from matching an item whose code is empty.
    if (Kind.isEmpty())
        return false;
    try {
        const TQsColorItem *item = FindByName(Kind);
        QString value;
        if (!item || !item->DecideDefault(value))
            return false;
        return ApplyColorValue(value, Style);
    } catch (...) {
        // Painting goes on in the grid's own colours.
    }
    return false;
}

bool TQsColorList::ApplyCellColors(const TQsCellFacts &Facts, TQsCellStyle &Style) const
{
    return ApplyCellColors(CellColorKind(Facts), Style);
}

// ---- The colour definition file ---------------------------------------------------------

int TQsColorList::ReadFromXMLSysNode(const QDomElement &Node)
{
    // The new items are complete before the assignment replaces the old ones, so an exception
    // while reading leaves the list unchanged. Success destroys the old items and every pointer to
    // them.
    FItems = ReadRuleItems<TQsColorItem>(Node);
    return 0;
}

int TQsColorList::SaveToXMLSysNode(QDomElement Node)
{
    SaveRuleItems(Node, FItems);
    return 0;
}

int TQsColorList::LoadDefineFile(const QString &FileName)
{
    const int result = LoadSettingsFile(FileName, RuleXml::Document, SReadError, QStringLiteral("颜色定义文件"),
                                        [&](const QDomElement &Root) { ReadFromXMLSysNode(Root); });
    // Set on each load, so a later successful one clears an earlier failure.
    FLoadFailed = result != 0;
    return result;
}

int TQsColorList::SaveToFile(const QString &FileName)
{
    // LoadFailed is not consulted here; whoever saves has to ask before overwriting.
    return SaveSettingsFile(FileName, RuleXml::Document, SSaveError,
                            [&](QDomElement Root) { SaveToXMLSysNode(Root); });
}

int TQsColorList::LoadFromFile(const QString &FileName)
{
    Q_UNUSED(FileName);
    throw EQsError(QStringLiteral("TQsColorList.LoadFromFile未实现"));
}

int TQsColorList::SaveToStream(QIODevice *Stream)
{
    Q_UNUSED(Stream);
    return 0;
}

int TQsColorList::SaxStartElement(const QString &TagName, const TSaxAttributes &Attributes, TObject *&Child)
{
    Q_UNUSED(TagName);
    Q_UNUSED(Attributes);
    Q_UNUSED(Child);
    return saOk;
}

int TQsColorList::SaxEndElement(const QString &TagName, int &Action)
{
    Action = IsTag(TagName, ClassName()) ? eaPop : eaKeep;
    return 0;
}

// ---- The program-wide list --------------------------------------------------------------

void CreateColorList()
{
    // Makes a repeated call replace the list instead of leaking the previous one.
    FreeColorList();
    GlobalColorList = new TQsColorList;
    // The result can be dropped because the list remembers it in LoadFailed; the list exists even
    // when the load fails.
    GlobalColorList->LoadDefineFile(SystemDataFilePath(ColorDefineFileName));
}

void FreeColorList()
{
    delete GlobalColorList;
    // With the pointer null a second call does nothing, since deleting null has no effect.
    GlobalColorList = nullptr;
}
