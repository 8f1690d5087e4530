/*
 * Holds a named condition with a value and a default, copies it between objects, and looks up its
 * option texts by name in the global option list. Property access by name is handed to the shared
 * published-property functions.
 */
#include "unCond.h"

#include "unOptionList.h"

// The separator is added even when Value is empty.
QString CondText(const QString &Name, const QString &Value)
{
    return Name + CondSeparator + Value;
}

TCond::TCond() = default;

void TCond::SetValue(const QString &Value)
{
    FValue = Value;
}

void TCond::Assign(const TObject *Source)
{
    // A null source, another class or the object itself leaves all fields unchanged.
    const auto *source = dynamic_cast<const TCond *>(Source);
    if (!source || source == this)
        return;
    FName = source->FName;
    SetValue(source->FValue);
    FDefValue = source->FDefValue;
}

int TCond::GetOptionTexts(QStringList &List) const
{
    if (!GlobalOptionList)
        return 0;
    // Without a matching option the result is 0 and List stays untouched.
    const TOption *option = GlobalOptionList->FindOption(FName);
    return option ? option->GetTexts(List) : 0;
}

void TCond::GetPropInfo(const QString &Name, TPropDesc &Info) const
{
    FillPropDesc(this, Name, Info);
}

bool TCond::HasProperty(const QString &Name) const
{
    return HasPublishedProp(this, Name);
}

int TCond::GetPropertyList(TEPropertyList &List) const
{
    return EnumEditProperties(this, &List);
}

int TCond::GetPropValue(const QString &Name, QVariant &Value) const
{
    return ReadPropValue(this, Name, Value);
}

int TCond::GetPropEditValue(const QString &Name, QVariant &Value) const
{
    return GetPropValue(Name, Value);
}

int TCond::SetPropValue(const QString &Name, const QVariant &Value)
{
    return WritePropValue(this, Name, Value);
}
