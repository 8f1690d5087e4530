/*
 * Writes the test tree as XML and reads it back through SAX events. SaveToStream expects the
 * opening "<Name" to be on the stream already: it adds the attributes, the ">" and the content,
 * and leaves the end tag to its caller. On reading, SaxStartElement with an empty tag name means
 * the object's own attributes; with a name it means an element inside it, whose reader, if it has
 * one, goes back through Child. SaxEndElement then answers whether the reader stays or is popped.
 */
#include "tstQsBusiFixture.h"

#include "unQsSAXHandler.h"
#include "unQsXmlElement.h"
#include "unQsXmlFunc.h"

#include <QBuffer>

// ---- TTestNode --------------------------------------------------------------------------

int TTestNode::SaveToStream(QIODevice *Stream)
{
    WriteXmlAttrText(Stream, u"ID", GetID());
    WriteXmlAttrText(Stream, u"CD", GetCode());
    WriteXmlAttrText(Stream, u"NM", GetName());
    WriteXmlAttrInt(Stream, u"RK", FRank);
    WriteXmlText(Stream, u">");
    if (!FNote.isEmpty()) {
        WriteXmlText(Stream, u"<Note>");
        WriteXmlText(Stream, XmlEscapeText(FNote));
        WriteXmlText(Stream, u"</Note>");
    }
    SaveChildren(Stream, false);
    return 0;
}

void TTestNode::SaveChildren(QIODevice *Stream, bool BlankChild)
{
    if (Count() == 0 && BlankChild)
        WriteXmlText(Stream, u"<Node/>");
    for (int i = 0; i < Count(); ++i) {
        auto *child = dynamic_cast<TTestNode *>(GetItem(i));
        WriteXmlText(Stream, u"<Node");
        child->SaveToStream(Stream);
        WriteXmlText(Stream, u"</Node>");
    }
}

TObject *TTestNode::ReadChildNode(const TSaxAttributes &Attributes)
{
    // The blank "<Node/>" of an empty project has no attributes, so it yields no node and the
    // project reads back without children.
    if (Attributes.isEmpty())
        return nullptr;
    auto *node = new TTestNode();
    node->SetOwner(this);
    TObject *ignored = nullptr;
    // Until Add the node is not in the list, so a failure while its attributes are read frees it
    // here before going on to the caller.
    try {
        node->SaxStartElement(QString(), Attributes, ignored);
    } catch (...) {
        delete node;
        throw;
    }
    Add(node);
    return node;
}

int TTestNode::SaxStartElement(const QString &TagName, const TSaxAttributes &Attributes, TObject *&Child)
{
    if (TagName.isEmpty()) {
        QString id;
        bool ok = false;
        // A missing ID, or one that is no unsigned number such as "x" or "-1", leaves the ID the
        // node already has.
        if (SaxFindAttr(Attributes, u"ID", id)) {
            const quint32 value = id.toUInt(&ok);
            if (ok)
                SetID(value);
        }
        SetCode(SaxAttrText(Attributes, u"CD"));
        SetName(SaxAttrText(Attributes, u"NM"));
        QString rank;
        // A rank that is no number becomes 0 through toInt, while a missing one leaves FRank as it
        // was.
        if (SaxFindAttr(Attributes, u"RK", rank))
            FRank = rank.toInt();
        return saOk;
    }
    if (IsTag(TagName, TestNames::Node)) {
        Child = ReadChildNode(Attributes);
        return saOk;
    }
    // A note has no reader of its own: Child stays untouched, and SaxCharacters collects the text
    // under the tag Note.
    if (IsTag(TagName, TestNames::Note))
        return saOk;
    if (IsTag(TagName, TestNames::Stop))
        return saStop;
    return saUnknownTag;
}

int TTestNode::SaxEndElement(const QString &TagName, int &Action)
{
    Action = IsTag(TagName, TestNames::Node) ? eaPop : eaKeep;
    return 0;
}

int TTestNode::SaxCharacters(const QString &TagName, const QString &Text)
{
    // Appended, since a SAX parser may deliver one text in several pieces: "ab" and "c" give
    // "abc". Text under other tags is dropped.
    if (IsTag(TagName, TestNames::Note))
        FNote += Text;
    return 0;
}

// ---- TTestProject -----------------------------------------------------------------------

int TTestProject::SaveToStream(QIODevice *Stream)
{
    WriteXmlAttrText(Stream, u"ID", GetID());
    WriteXmlAttrText(Stream, u"NM", GetName());
    WriteXmlAttrText(Stream, u"MX", Generator.SaveToString());
    WriteXmlText(Stream, u">");
    SaveChildren(Stream, true);
    if (Precisions) {
        // SaxStartElement compares this tag with the class name in the static meta object; the two
        // must agree for the rules to be read back.
        const QString tag = Precisions->ClassName();
        WriteXmlText(Stream, QStringLiteral("<") + tag);
        Precisions->SaveToStream(Stream);
        WriteXmlText(Stream, QStringLiteral("</") + tag + QStringLiteral(">"));
    }
    return 0;
}

int TTestProject::SaxStartElement(const QString &TagName, const TSaxAttributes &Attributes, TObject *&Child)
{
    if (IsTag(TagName, TestNames::Doc))
        return saOk;
    if (IsTag(TagName, TestNames::Project)) {
        // Set before the ID and the name, so that IsLoading() already answers true when their
        // setters run. The end of TESTDOC clears it.
        Loading = true;
        SetID(quint32(SaxAttrText(Attributes, u"ID").toUInt()));
        SetName(SaxAttrText(Attributes, u"NM"));
        Generator.LoadFromString(SaxAttrText(Attributes, u"MX"));
        return saOk;
    }
    if (IsTag(TagName, QString::fromLatin1(TQsPrecisionList::staticMetaObject.className()))) {
        if (!Precisions)
            Precisions = std::make_unique<TQsPrecisionList>();
        Precisions->SaxStartElement(QString(), Attributes, Child);
        Child = Precisions.get();
        return saOk;
    }
    if (IsTag(TagName, TestNames::Scratch)) {
        // The project keeps no pointer to this object; it is freed through the eaPopFree it
        // answers at its own end tag.
        auto *scratch = new TTestScratch(this);
        scratch->SaxStartElement(QString(), Attributes, Child);
        Child = scratch;
        return saOk;
    }
    return TTestNode::SaxStartElement(TagName, Attributes, Child);
}

int TTestProject::SaxEndElement(const QString &TagName, int &Action)
{
    // The node's answer is not reused here: an end tag Node or PROJECT that reaches the root must
    // leave it in place until TESTDOC ends.
    Action = eaKeep;
    if (IsTag(TagName, TestNames::Doc)) {
        Loading = false;
        Action = eaPop;
    }
    return 0;
}

// ---- TTestScratch -----------------------------------------------------------------------

int TTestScratch::SaxStartElement(const QString &TagName, const TSaxAttributes &Attributes, TObject *&Child)
{
    Q_UNUSED(Child);
    if (TagName.isEmpty() && FProject)
        FProject->ScratchValues << SaxAttrText(Attributes, u"V");
    return saOk;
}

int TTestScratch::SaxEndElement(const QString &TagName, int &Action)
{
    Action = IsTag(TagName, TestNames::Scratch) ? eaPopFree : eaKeep;
    return 0;
}

QByteArray SaveTestDocument(TTestProject &Project)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    WriteXmlText(&buffer, u"<TESTDOC><PROJECT");
    Project.SaveToStream(&buffer);
    WriteXmlText(&buffer, u"</PROJECT></TESTDOC>");
    return buffer.data();
}
