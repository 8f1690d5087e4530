#include "unDllImp.h"

#include <QDir>
#include <QFileInfo>

// The library stays mapped until the program ends: a call that was given up on may still
// run inside it, and a thread the library made may still have its code to run at exit.
TQnBaseDllHolder::~TQnBaseDllHolder() = default;

void TQnBaseDllHolder::Load(const QString &Folder)
{
    // Only the library beside the program: a library of that name found elsewhere on the
    // system is not the maker's.
    auto library = std::make_unique<QLibrary>(QDir(Folder).filePath(LibraryName()));
    if (library->load())
        FLibrary = std::move(library);
}

QFunctionPointer TQnBaseDllHolder::GetProc(const char *Name) const
{
    return IsLoaded() ? FLibrary->resolve(Name) : nullptr;
}

TQnDllHolder_News::TQnDllHolder_News(const QString &Folder)
{
    Load(Folder);
}

TQnDllHolder_News::~TQnDllHolder_News() = default;

QString TQnDllHolder_News::LibraryName() const
{
    return QStringLiteral("news");
}

QString TQnDllHolder_News::GetServerVersion() const
{
    using TGetServerVersion = const char16_t *(*)();
    const auto call = reinterpret_cast<TGetServerVersion>(GetProc("getServerVersion"));
    if (!call)
        return QString();
    const char16_t *text = call();
    if (!text)
        return QString();
    // A version is a short text: the answer is read up to the bound and no further, and one
    // that runs past it is no version.
    qsizetype length = 0;
    while (length <= MaxServerVersionLength && text[length] != 0)
        ++length;
    return length > MaxServerVersionLength ? QString() : QString::fromUtf16(text, length);
}

void TQnDllHolder_News::SetConfigPath(const QString &Path) const
{
    using TSetConfigPath = void (*)(const char16_t *);
    if (const auto call = reinterpret_cast<TSetConfigPath>(GetProc("setConfigPath")))
        call(reinterpret_cast<const char16_t *>(Path.utf16()));
}

void TQnDllHolder_News::CallOnlineUpdate() const
{
    using TCallOnlineUpdate = void (*)();
    if (const auto call = reinterpret_cast<TCallOnlineUpdate>(GetProc("callVqOnlineUpdate")))
        call();
}
