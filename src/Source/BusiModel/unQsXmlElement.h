#pragma once

// What the element readers and writers of the stored documents share (the project file,
// the sheet templates, the tender lists): the tag test, the attribute readers with their
// defaults and messages, the stored calculation state, the guarded steps of a writer and
// the reading of a child element into an owning list.

#include "unObject.h"
#include "unQsBaseItem.h"
#include "unQsCheckErrIntf.h"
#include "unQsError.h"
#include "unQsOwnedChildren.h"
#include "unTextUtils.h"

#include <QDomElement>
#include <QString>
#include <QStringView>

#include <memory>

class QIODevice;

// ---- Element names ------------------------------------------------------------------------

// Element names compare without regard to case.
inline bool IsTag(QStringView TagName, QStringView Name)
{
    return SameText(TagName, Name);
}

// An empty list is written as its element holding one child without attributes; that
// blank child stands for no item at all.
inline bool IsBlankElement(const TSaxAttributes &Attributes)
{
    return Attributes.isEmpty();
}

// ---- Attributes ---------------------------------------------------------------------------

// The attribute Name of Element; a missing one raises EQsError "元素E缺少属性N！", which
// ends the reading of the file.
QString RequiredAttr(const TSaxAttributes &Attributes, QStringView Name, QStringView Element);
// The same as a view of the text, valid while Attributes are, for a value converted at once.
QStringView RequiredAttrView(const TSaxAttributes &Attributes, QStringView Name, QStringView Element);
// The required attribute as a whole number; a missing one raises as RequiredAttr, one that
// is no 32-bit whole number raises EConvertError naming the element and the text.
int RequiredIntAttr(const TSaxAttributes &Attributes, QStringView Name, QStringView Element);
// The required attribute ID, the 32-bit value stored as a signed integer.
quint32 RequiredID(const TSaxAttributes &Attributes, QStringView Element);
// The attribute ID of an element that may lack it; false, and ID untouched, when it is
// missing or no 32-bit integer.
bool ReadOptionalID(const TSaxAttributes &Attributes, quint32 &ID);
// IDs are stored as the 32-bit value taken as a signed integer.
QString IDText(quint32 ID);

// The attribute's text, or Fallback when the element lacks it.
QString AttrOr(const TSaxAttributes &Attributes, QStringView Name, QStringView Fallback = {});
// IsTrueText of the attribute, or Fallback when the element lacks it.
bool BoolAttrOr(const TSaxAttributes &Attributes, QStringView Name, bool Fallback);
// The attribute as a whole number, or Fallback when it is missing or no whole number.
int IntAttrOr(const TSaxAttributes &Attributes, QStringView Name, int Fallback);
// The attribute as a number ("NAN", "INF", "-INF" included), or Fallback when it is
// missing or no number.
double FloatAttrOr(const TSaxAttributes &Attributes, QStringView Name, double Fallback);

// ---- The stored calculation state -------------------------------------------------------

// The stored numbers of an expression's error state: 0 correct, -1 expression error, -2
// not a number. Any other text, the empty one included, reads as correct.
int CalcErrorToStored(TQsCalcError Error);
TQsCalcError StoredToCalcError(QStringView Text);

// ---- Writing ------------------------------------------------------------------------------

// Runs one part of an element writer; whatever fails in it is raised again as the
// writer's class name followed by Suffix, the message the user sees.
template <class TStep>
void WriteStep(const TObject *Writer, QStringView Suffix, TStep &&Step)
{
    try {
        Step();
    } catch (...) {
        throw EQsError(Writer->ClassName() + Suffix.toString());
    }
}

// Writes "<Tag", the object's attributes and children, and "</Tag>", as one guarded step
// of Writer that fails with Suffix.
void WriteChildElement(QIODevice *Stream, const TObject *Writer, QStringView Suffix, QStringView Tag,
                       IQsXmlStorable *Child);
// The blank child of an empty list, "<Tag/>", as one guarded step.
void WriteBlankElement(QIODevice *Stream, const TObject *Writer, QStringView Suffix, QStringView Tag);

// A new element Name appended to Parent (the tender list documents).
QDomElement QsAddDomChild(QDomElement Parent, QStringView Name);

// ---- Reading a child element --------------------------------------------------------------

// Reading a child element: a new TChild attached to List reads its own attributes, joins
// List and is answered as Child for the reader to push.
template <class TChild, class TList>
int QsReadChildElement(TList &List, const TSaxAttributes &Attributes, TObject *&Child)
{
    auto child = std::make_unique<TChild>();
    child->SetOwner(&List);
    TObject *ignored = nullptr;
    const int answer = child->SaxStartElement(QString(), Attributes, ignored);
    if (answer != saOk && answer != saUnknownTag)
        return answer;
    TChild *raw = child.get();
    QsAddOwned(List, child);
    Child = raw;
    return saOk;
}
