#pragma once

// A sheet template: the column layout of a work sheet (types, units, digits, formulas; no
// rows) kept under a name in a ".wbt" file of the template library.
//
// File form (no XML declaration, the global XML output mode):
//   <Template Name="..." ><WorkCol Code=".." ID=".." ColType=".." Units=".." Digits=".."><Expr .../></WorkCol>...</Template>

#include "unObject.h"
#include "unQsBaseItem.h"

#include <QByteArray>
#include <QString>

class TQsWorkColList;

namespace WorkTemplateXml {
inline constexpr QStringView Template = u"Template";
inline constexpr QStringView Name = u"Name";
} // namespace WorkTemplateXml

class TQsWorkTemplate : public TObject, public IQsSaxReadable
{
    Q_GADGET
    QS_GADGET_META

public:
    TQsWorkTemplate();
    // Frees the attached column list: a caller that lent its own list takes it back first.
    ~TQsWorkTemplate() override;
    TQsWorkTemplate(const TQsWorkTemplate &) = delete;
    TQsWorkTemplate &operator=(const TQsWorkTemplate &) = delete;

    QString GetName() const { return FName; }
    void SetName(const QString &Name) { FName = Name; }
    TQsWorkColList *GetColList() const { return FColumns; }
    // Attaches List itself; a list attached before is neither freed nor kept.
    void SetColList(TQsWorkColList *List) { FColumns = List; }
    // Detaches the list and hands it back (the caller owns it from then on).
    TQsWorkColList *TakeColList();

    static QString GetTemplateExt();
    // ProgramFolder + "表格模板/", created with its parents when missing.
    static QString GetTemplateFolder();
    // ProgramFolder + "表格模板/自定义模板/", created likewise.
    static QString GetUserTemplateFolder();

    // A name the user gave a template must stay one file inside its folder: no "/", "\",
    // "..", control characters, nor the characters file names cannot hold.
    static bool IsValidTemplateName(const QString &Name);
    // Folder + Name + ".wbt"; raises EQsError naming the template when the name is not valid.
    static QString TemplateFilePath(const QString &Folder, const QString &Name);

    // Reads FileName; 0. A file that cannot be read, is not well-formed, is no template or
    // holds a damaged column raises EQsError with the reason and the position; the columns
    // read before the damage stay in the attached list.
    int LoadFromFile(const QString &FileName);
    // The same from the text of a file.
    int LoadFromBytes(const QByteArray &Document);
    // Writes the file through the safe writer: a failure leaves an existing file whole.
    void SaveToFile(const QString &FileName);
    // The text SaveToFile writes.
    QByteArray SaveToBytes();

    // IQsSaxReadable
    int SaxStartElement(const QString &TagName, const TSaxAttributes &Attributes, TObject *&Child) override;
    int SaxEndElement(const QString &TagName, int &Action) override;

private:
    TQsWorkColList *FColumns = nullptr;
    QString FName;
    bool FSawTemplate = false;
};
