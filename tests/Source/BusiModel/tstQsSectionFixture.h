#pragma once

// A project with the business units started, for the tests of the sub-sections and the
// sub-section list, and the small steps those tests share: bill rows with a code, the
// element text of a section or list, and reading one back.

#include "tstQsItemTree.h"
#include "unBusiEnvInitial.h"
#include "unMessageService.h"
#include "unQsEnhancedCalcObj.h"
#include "unQsSAXHandler.h"

#include <QBuffer>
#include <QByteArray>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

#include <memory>
#include <ostream>

// Texts in failure messages as text, not as code units.
inline void PrintTo(const QString &text, std::ostream *os)
{
    *os << '"' << text.toStdString() << '"';
}

// The business units started as the program starts them (the item calculator records the
// names it reads).
class SectionUnits : public ::testing::Test
{
protected:
    void SetUp() override
    {
        FStarted = GlobalEnhancedCalcObj == nullptr;
        if (FStarted)
            InitBusiUnits();
        Project = std::make_unique<TQsProject>();
    }
    void TearDown() override
    {
        Project.reset();
        if (FStarted)
            FreeBusiUnits();
    }

    TQsSubSectionList *List() { return QsItemTree::Sections(*Project); }
    TQsSubSection *NewSection(const QString &Name = QStringLiteral("分部"))
    {
        return QsItemTree::AddSection(*Project, Name);
    }

    // A bill row whose code is Code before the section numbers it, added with Add.
    static TQsSubItem *AddBill(TQsSubSection *Section, const QString &Code,
                               const QString &Name = QStringLiteral("清单"))
    {
        auto *row = new TQsSubItem();
        row->SetOwner(Section);
        row->SetImpTypeValue(itListing);
        row->SetItemCode(Code);
        row->SetItemName(Name);
        row->SetQuota(Code + QLatin1Char('|') + Name);
        Section->Add(row);
        return row;
    }

    TScriptedMessageService Messages;
    std::unique_ptr<TQsProject> Project;

private:
    bool FStarted = false;
};

// The whole element as the parent writes it around the object's SaveToStream.
template <class TItem>
QByteArray ElementText(TItem &Item, QStringView Name)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    buffer.write("<" + Name.toUtf8());
    Item.SaveToStream(&buffer);
    buffer.write("</" + Name.toUtf8() + ">");
    return buffer.data();
}

// Xml read into Root as a project file is read: with Project loading.
inline TQsSaxLoadResult LoadInto(TQsProject &Project, const QByteArray &Xml, TObject *Root)
{
    Project.SetLoading(true);
    const TQsSaxLoadResult result = SaxLoadDocument(Xml, Root);
    Project.SetLoading(false);
    return result;
}

// One property of every row of Section, as texts.
inline QStringList Column(TQsSubSection *Section, const char *PropName)
{
    QStringList values;
    for (int i = 0; i < Section->Count(); ++i) {
        QVariant value;
        EXPECT_EQ(Section->Row(i)->GetPropValue(QString::fromLatin1(PropName), value), 0);
        values << value.toString();
    }
    return values;
}

// The element names of a document in order, end tags with a leading "/".
inline QStringList TagSequence(const QByteArray &Xml)
{
    QStringList tags;
    QXmlStreamReader reader(Xml);
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.isStartElement())
            tags << reader.name().toString();
        else if (reader.isEndElement())
            tags << QLatin1Char('/') + reader.name().toString();
    }
    EXPECT_FALSE(reader.hasError()) << reader.errorString().toStdString();
    return tags;
}
