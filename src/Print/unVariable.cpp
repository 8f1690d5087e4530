/*
 * Decodes the typed value stream of a dictionary file into categories that own their variables,
 * and answers lookups by name. Loading drives one forward-only reader over the whole file held in
 * memory; each read checks the type byte, then the bytes left, and the first failure ends the
 * load. Lookups scan linearly in file order, so the first of two equal names wins. Pointers handed
 * out stay owned by the dictionary.
 */
#include "unVariable.h"

#include "unGbkCodec.h"

#include <QFile>
#include <QtEndian>

namespace {

// Reads the typed values of the dictionary stream; every read fails cleanly at the end of
// the data or on a type it does not expect.
class TValueReader
{
public:
    // Keeps a reference, not a copy: the byte array must outlive the reader.
    explicit TValueReader(const QByteArray &Data) : FData(Data) {}

    bool Byte(char &B)
    {
        if (FPos >= FData.size())
            return false;
        B = FData[FPos++];
        return true;
    }
    bool Raw(qsizetype N, QByteArray &Out)
    {
        // Compares with the bytes left instead of adding N to FPos, so a huge length cannot
        // overflow. Negative lengths read from the stream fail here too.
        if (N < 0 || N > FData.size() - FPos)
            return false;
        Out = FData.mid(FPos, N);
        FPos += N;
        return true;
    }
    // Assembles the value from the highest byte down, then shifts it to the top of 64 bits and
    // back to spread the sign: FE FF gives 0xFFFE, shifted by 48 both ways, -2.
    bool Le(int Bytes, qint64 &V)
    {
        QByteArray b;
        if (!Raw(Bytes, b))
            return false;
        quint64 u = 0;
        for (int i = Bytes - 1; i >= 0; --i)
            u = u << 8 | uchar(b[i]);
        // Sign-extend.
        const int shift = 64 - 8 * Bytes;
        V = qint64(u << shift) >> shift;
        return true;
    }
    bool Integer(int &V)
    {
        char type;
        qint64 v = 0;
        if (!Byte(type))
            return false;
        switch (type) {
        case QsDictValue::Int8: if (!Le(1, v)) return false; break;
        case QsDictValue::Int16: if (!Le(2, v)) return false; break;
        case QsDictValue::Int32: if (!Le(4, v)) return false; break;
        default: return false;
        }
        V = int(v);
        return true;
    }
    bool String(QString &S)
    {
        char type;
        if (!Byte(type))
            return false;
        qint64 len = 0;
        QByteArray bytes;
        switch (type) {
        case QsDictValue::String:
            if (!Le(1, len))
                return false;
            // Le sign-extends, but this length is unsigned: byte C8 comes back as -56 and the mask
            // makes it 200.
            len &= 0xff;
            if (!Raw(len, bytes))
                return false;
            S = FromGbk(bytes);
            return true;
        case QsDictValue::LString:
            if (!Le(4, len) || !Raw(len, bytes))
                return false;
            S = FromGbk(bytes);
            return true;
        case QsDictValue::WString:
            // The length counts UTF-16 units, so it is checked against half the bytes left before
            // it is doubled: with 10 bytes left, 5 units pass and 6 fail.
            if (!Le(4, len) || len < 0 || len > (FData.size() - FPos) / 2 || !Raw(len * 2, bytes))
                return false;
            S = QString(reinterpret_cast<const QChar *>(bytes.constData()), len);
            for (QChar &c : S) // the stream is little-endian
                c = QChar(qFromLittleEndian(c.unicode()));
            return true;
        case QsDictValue::Utf8String:
            if (!Le(4, len) || !Raw(len, bytes))
                return false;
            S = QString::fromUtf8(bytes);
            return true;
        default:
            return false;
        }
    }

private:
    const QByteArray &FData;
    qsizetype FPos = 0;
};

} // namespace

TVariable *TCategory::FindVariable(const QString &Name) const
{
    for (const auto &v : FVariables)
        if (v->Name == Name)
            return v.get();
    return nullptr;
}

TVariable *TCategory::AddVariable()
{
    // Each variable has its own allocation, so the returned pointer stays valid when the vector
    // grows.
    FVariables.push_back(std::make_unique<TVariable>());
    return FVariables.back().get();
}

void TDictionary::Clear()
{
    FCategories.clear();
}

TCategory *TDictionary::FindCategory(const QString &Name) const
{
    for (const auto &c : FCategories)
        if (c->Name == Name)
            return c.get();
    return nullptr;
}

TVariable *TDictionary::FindVariable(const QString &FullName) const
{
    const qsizetype bar = FullName.indexOf(u'_');
    if (bar < 0)
        return nullptr;
    // The category gets only the prefix, but the variable is matched by the whole name: "a_b_c"
    // looks in category "a" for "a_b_c".
    const TCategory *category = FindCategory(FullName.left(bar));
    return category ? category->FindVariable(FullName) : nullptr;
}

// Adds to the categories already held, so call Clear first to replace them. The file name is
// stored even when the load fails.
bool TDictionary::LoadFromFile(const QString &FileName)
{
    FFileName = FileName;
    QFile file(FileName);
    // A dictionary is a few kilobytes; a file of many megabytes is not one.
    if (!file.open(QIODevice::ReadOnly) || file.size() > 16 * 1024 * 1024)
        return false;
    const QByteArray data = file.readAll();
    TValueReader in(data);
    char b;
    int count = 0;
    // The count reserves nothing, so an exaggerated one merely runs into the end of the data.
    if (!in.Byte(b) || b != QsDictValue::List || !in.Integer(count) || count < 0)
        return false;
    for (int c = 0; c < count; ++c) {
        auto category = std::make_unique<TCategory>();
        int vars = 0;
        if (!in.String(category->Name) || !in.Integer(vars) || vars < 0)
            return false;
        for (int v = 0; v < vars; ++v) {
            TVariable *var = category->AddVariable();
            if (!in.String(var->Name) || !in.String(var->FieldName) || !in.Integer(var->DataType))
                return false; // the half-read category goes with it
        }
        FCategories.push_back(std::move(category));
    }
    // Without the end marker the result is false, though all categories read stay loaded. Bytes
    // after the marker are not looked at.
    return in.Byte(b) && b == QsDictValue::ListEnd;
}
