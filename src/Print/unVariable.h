#pragma once

// The print variable dictionary "Print.dict": for every report variable ("category_name")
// the field of the row that answers it and its data type. The file is a stream of typed
// values (one type byte, then the value):
//   list begin (1), the category count, per category its name and variable count and per
//   variable its name, field name and data type, list end (0).
// Integers: 2 + int8, 3 + int16, 4 + int32 (little-endian). Strings: 6 + one length byte and
// GBK bytes, 12 + a 32-bit length and GBK bytes, 18 + a 32-bit count of UTF-16 units,
// 20 + a 32-bit length and UTF-8 bytes. The program reads it and never writes it.

#include <QString>

#include <memory>
#include <vector>

class TVariable
{
public:
    QString Name;      // the full name: category, "_", name
    QString FieldName; // the field or property read for it
    int DataType = 0;  // 0 text, 1 number
};

class TCategory
{
public:
    QString Name;

    int VariableCount() const { return int(FVariables.size()); }
    TVariable *Variables(int Index) const { return FVariables[size_t(Index)].get(); }
    // By full name, exactly; null when absent.
    TVariable *FindVariable(const QString &Name) const;
    TVariable *AddVariable();

private:
    std::vector<std::unique_ptr<TVariable>> FVariables;
};

class TDictionary
{
public:
    void Clear();
    // True only when every category was read. A category whose variables cannot all be read
    // is dropped; the categories read completely before it stay.
    bool LoadFromFile(const QString &FileName);
    const QString &FileName() const { return FFileName; }

    int CategoryCount() const { return int(FCategories.size()); }
    TCategory *Categories(int Index) const { return FCategories[size_t(Index)].get(); }
    TCategory *FindCategory(const QString &Name) const;
    // The category is the text before the first "_" (none without one); then the variable
    // of exactly that full name. Null when either is missing.
    TVariable *FindVariable(const QString &FullName) const;

private:
    std::vector<std::unique_ptr<TCategory>> FCategories;
    QString FFileName;
};

// Type codes of the value stream.
namespace QsDictValue {
inline constexpr char ListEnd = 0;
inline constexpr char List = 1;
inline constexpr char Int8 = 2;
inline constexpr char Int16 = 3;
inline constexpr char Int32 = 4;
inline constexpr char String = 6;
inline constexpr char LString = 12;
inline constexpr char WString = 18;
inline constexpr char Utf8String = 20;
} // namespace QsDictValue
