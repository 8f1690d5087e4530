#include "unQsSAXHandler.h"

#include "unKeptCast.h"
#include "unMessageService.h"
#include "unQsBaseItem.h"
#include "unQsError.h"

#include <QFile>

#include <algorithm>
#include <array>

namespace {

const char kUnit[] = "Source/BusiModel/unQsSAXHandler";

QString LocationText(qint64 Line, qint64 Column)
{
    return QStringLiteral("错误位置: 第%1行, 第%2列").arg(Line).arg(Column);
}

// The layer's recoverable reports carry no parser code of their own.
QString ParserReportText(const QString &Kind, const TSaxError &Error)
{
    return Kind + QStringLiteral("(0)") + Error.Message + QLatin1Char('\r') + LocationText(Error.Line, Error.Column);
}

} // namespace

TQsSAXHandler::TQsSAXHandler(TObject *Root) : FRoot(Root)
{
    if (Root) {
        FObjects.push_back(Root);
        FReadables.push_back(dynamic_cast<IQsSaxReadable *>(Root));
    }
}

TQsSAXHandler::~TQsSAXHandler() = default;

// Every event runs under this guard: a failure raised by an object (a missing attribute,
// a number that does not convert) or by the handler's own checks stops the parse with its
// message, and the parse reports where it stopped.
template <class Step>
bool TQsSAXHandler::Guarded(Step &&step)
{
    try {
        return step();
    } catch (const EAbort &) {
        return false;
    } catch (const EQsError &e) {
        FFailure = e.Message();
        return false;
    } catch (const std::exception &e) {
        FFailure = QString::fromUtf8(e.what());
        return false;
    }
}

bool TQsSAXHandler::StartElement(const QString &localName, const TSaxAttributes &attributes)
{
    return Guarded([&] {
        QS_ASSERT(!FObjects.empty(),
                  QStringLiteral("代码编写错误\r位置：调用TQsSAXHandler.startElement处;\r"
                                 "说明：解析文档前，必须调用TQsSAXHandler.Create以确保对象栈不为空;"),
                  kUnit);
        FTags.Push(localName);
        TObject *top = FObjects.back();
        IQsSaxReadable *readable = FReadables.back();
        if (!readable)
            return true;
        TObject *child = nullptr;
        switch (readable->SaxStartElement(localName, attributes, child)) {
        case saOk:
            if (child) {
                FObjects.push_back(child);
                FReadables.push_back(KeptCast<IQsSaxReadable>(child));
            }
            return true;
        case saUnknownTag:
            ShowWarning(QStringLiteral("标签\"%1\"对%2对象来说，是个不可识别标签。\r"
                                       "这不影响文件打开，但你应该增加对这种情况的考虑。")
                            .arg(localName, top->ClassName()));
            return true;
        default:
            return false;
        }
    });
}

bool TQsSAXHandler::EndElement(const QString &localName)
{
    return Guarded([&] {
        QS_ASSERT(!FObjects.empty(),
                  QStringLiteral("代码编写错误\r位置：调用TQsSAXHandler.endElement处;\r"
                                 "说明：文档尚未解析完，对象栈就变空了，可能有问题;"),
                  kUnit);
        TObject *top = FObjects.back();
        if (IQsSaxReadable *readable = FReadables.back()) {
            int action = eaKeep;
            if (readable->SaxEndElement(localName, action) != 0)
                return false;
            if (action == eaPop || action == eaPopFree) {
                FObjects.pop_back();
                FReadables.pop_back();
                // The root is the caller's, and an object still on the stack below is
                // still in use: neither is freed.
                if (action == eaPopFree && top != FRoot &&
                    std::find(FObjects.begin(), FObjects.end(), top) == FObjects.end())
                    delete top;
            }
        }
        FTags.Pop();
        return true;
    });
}

bool TQsSAXHandler::Characters(const QString &text)
{
    return Guarded([&] {
        // Text outside every element (white space after the document element) is no
        // element's text.
        if (FTags.IsEmpty())
            return true;
        QS_ASSERT(!FObjects.empty(),
                  QStringLiteral("代码编写错误\r位置：调用TQsSAXHandler.characters处;\r"
                                 "说明：文档尚未解析完，对象栈就变空了，可能有问题;"),
                  kUnit);
        QString value = text;
        value.remove(QLatin1Char('\t'));
        value.remove(QLatin1Char('\n'));
        if (value.isEmpty())
            return true;
        if (IQsSaxReadable *readable = FReadables.back())
            return readable->SaxCharacters(FTags.Top(), value) == 0;
        return true;
    });
}

void TQsSAXHandler::Warning(const TSaxError &error)
{
    ShowWarning(ParserReportText(QStringLiteral("警告:"), error));
}

void TQsSAXHandler::Error(const TSaxError &error)
{
    ShowError(ParserReportText(QStringLiteral("错误:"), error));
}

// ---- Reading a whole document -----------------------------------------------------------

namespace {

template <class TParse>
TQsSaxLoadResult SaxLoad(TObject *Root, TParse &&Parse)
{
    TQsSaxLoadResult result;
    TQsSAXHandler handler(Root);
    TSaxError error;
    if (Parse(handler, error))
        return result;
    result.Code = error.StoppedByHandler ? slStopped : slXmlError;
    result.Line = error.Line;
    result.Column = error.Column;
    QString reason = error.StoppedByHandler ? handler.FailureMessage() : error.Message;
    if (reason.isEmpty())
        reason = QStringLiteral("文件读取被中止");
    result.ErrorText = reason + QLatin1Char('\r') + LocationText(error.Line, error.Column);
    return result;
}

} // namespace

TQsSaxLoadResult SaxLoadDocument(const QByteArray &Document, TObject *Root)
{
    return SaxLoad(Root, [&](TQsSAXHandler &Handler, TSaxError &Error) { return SaxParse(Document, Handler, &Error); });
}

TQsSaxLoadResult SaxLoadDocumentOnce(QByteArray &&Document, TObject *Root)
{
    return SaxLoad(Root, [&](TQsSAXHandler &Handler, TSaxError &Error) {
        return SaxParseOnce(std::move(Document), Handler, &Error);
    });
}

TQsSaxLoadResult SaxLoadFile(const QString &FileName, TObject *Root)
{
    QFile file(FileName);
    if (!file.open(QIODevice::ReadOnly)) {
        TQsSaxLoadResult result;
        result.Code = slFileError;
        result.ErrorText = QStringLiteral("无法打开文件：%1").arg(FileName);
        return result;
    }
    return SaxLoadDocumentOnce(file.readAll(), Root);
}

// ---- Attributes -------------------------------------------------------------------------

namespace {

// Short values repeat in every row of a project ("0", "T", "m3", a unit, a code, a small
// quantity): the copies are shared through a small table of the values met last, instead of
// a hundred thousand rows each holding their own. A value that meets another in its slot
// just takes the slot over.
QString SharedShortValue(QStringView Value)
{
    constexpr qsizetype MaxSharedLength = 12;
    constexpr size_t Slots = 1024;
    if (Value.isEmpty()) {
        // Empty, not null, as a copy of the value's text would be.
        static const QString empty = QStringLiteral("");
        return empty;
    }
    if (Value.size() > MaxSharedLength)
        return Value.toString();
    thread_local std::array<QString, Slots> kept;
    // A hash of a dozen units at most needs no more than one multiplication a unit.
    quint32 hash = 2166136261u;
    for (const QChar c : Value)
        hash = (hash ^ c.unicode()) * 16777619u;
    QString &slot = kept[(hash ^ (hash >> 15)) & (Slots - 1)];
    if (!SameUnits(slot, Value))
        slot = Value.toString();
    return slot;
}

} // namespace

namespace {

// Rows of one kind carry their attributes in one order, and the readers ask for each by a
// name that stays where it is (a constant): the place where a name was found last is tried
// first, checked by one comparison. A wrong guess costs that comparison only.
struct THint
{
    const QChar *Name = nullptr;
    qsizetype Index = -1;
};
constexpr size_t HintSlots = 256;
thread_local std::array<THint, HintSlots> hints;
thread_local const TSaxAttributes *lastList = nullptr;
thread_local qsizetype lastIndex = -1;

inline bool IsNamed(const TSaxAttribute &Attribute, QStringView Name)
{
    return SameUnits(Attribute.Name, Name) && Attribute.NamespaceUri.isEmpty();
}

// When the guess fails, the search starts after the attribute found last in the same list
// and goes round. Names are unique in a well-formed tag, so where the search starts does
// not change what it finds.
Q_NEVER_INLINE const TSaxAttribute *SearchAttribute(const TSaxAttributes &Attributes, QStringView Name, THint &Hint)
{
    const qsizetype count = Attributes.size();
    const qsizetype start = lastList == &Attributes && lastIndex + 1 < count ? lastIndex + 1 : 0;
    for (qsizetype k = 0; k < count; ++k) {
        const qsizetype i = start + k < count ? start + k : start + k - count;
        if (IsNamed(Attributes[i], Name)) {
            lastList = &Attributes;
            lastIndex = i;
            Hint = {Name.data(), i};
            return &Attributes[i];
        }
    }
    return nullptr;
}

inline const TSaxAttribute *FindAttribute(const TSaxAttributes &Attributes, QStringView Name)
{
    THint &hint = hints[(quintptr(Name.data()) >> 1) & (HintSlots - 1)];
    if (hint.Name == Name.data() && size_t(hint.Index) < size_t(Attributes.size()) &&
        IsNamed(Attributes[hint.Index], Name))
        return &Attributes[hint.Index];
    return SearchAttribute(Attributes, Name, hint);
}

} // namespace

bool SaxFindAttr(const TSaxAttributes &Attributes, QStringView Name, QString &Value)
{
    const TSaxAttribute *attribute = FindAttribute(Attributes, Name);
    if (!attribute)
        return false;
    Value = SharedShortValue(attribute->Value);
    return true;
}

bool SaxFindAttrView(const TSaxAttributes &Attributes, QStringView Name, QStringView &Value)
{
    const TSaxAttribute *attribute = FindAttribute(Attributes, Name);
    if (!attribute)
        return false;
    Value = attribute->Value;
    return true;
}

QString SaxAttrText(const TSaxAttributes &Attributes, QStringView Name)
{
    QString value;
    if (!SaxFindAttr(Attributes, Name, value))
        throw EQsError(QStringLiteral("缺少属性\"%1\"").arg(Name));
    return value;
}
