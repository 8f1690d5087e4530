#include "unDllImp.h"

#include <QDir>
#include <QFileInfo>

TQnBaseDllHolder::~TQnBaseDllHolder()
{
    if (FLibrary && FLibrary->isLoaded())
        FLibrary->unload();
}

void TQnBaseDllHolder::Load(const QString &Folder)
{
    // The program's own folder first, so that a library beside the program is the one
    // used; then the system's search for libraries.
    QStringList candidates;
    if (!Folder.isEmpty())
        candidates << QDir(Folder).filePath(LibraryName());
    candidates << LibraryName();
    for (const QString &candidate : candidates) {
        auto library = std::make_unique<QLibrary>(candidate);
        if (library->load()) {
            FLibrary = std::move(library);
            return;
        }
    }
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
    return text ? QString::fromUtf16(text) : QString();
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
