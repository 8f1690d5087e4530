#pragma once

// Outside libraries loaded at run time. A holder loads its library by name when it is made;
// a missing library is no error, the holder is simply not loaded and every call through it
// does nothing. Once loaded, a library is never unloaded while the program runs.

#include <QLibrary>
#include <QString>

#include <memory>

class TQnBaseDllHolder
{
public:
    // The derived class's constructor loads its library (Load).
    TQnBaseDllHolder() = default;
    virtual ~TQnBaseDllHolder();
    TQnBaseDllHolder(const TQnBaseDllHolder &) = delete;
    TQnBaseDllHolder &operator=(const TQnBaseDllHolder &) = delete;

    virtual QString LibraryName() const = 0;
    bool IsLoaded() const { return FLibrary && FLibrary->isLoaded(); }
    // The library's export of that name; null when the library is not loaded or has no
    // such export.
    QFunctionPointer GetProc(const char *Name) const;

protected:
    // Loads the library LibraryName names from Folder.
    void Load(const QString &Folder);

private:
    std::unique_ptr<QLibrary> FLibrary;
};

// The maker's update library "news" in Folder (the program's folder): the newest
// published version and the updater.
class TQnDllHolder_News : public TQnBaseDllHolder
{
public:
    explicit TQnDllHolder_News(const QString &Folder = QString());
    ~TQnDllHolder_News() override;

    QString LibraryName() const override;
    // "getServerVersion": the version text the library returns; empty when it is not
    // loaded, lacks the export, returns nothing or a text longer than
    // MaxServerVersionLength (which is not read further). The library may take its time (it
    // asks a server): callers run this away from the window's thread.
    static constexpr qsizetype MaxServerVersionLength = 64;
    QString GetServerVersion() const;
    // "setConfigPath" with the path of the library's configuration file.
    void SetConfigPath(const QString &Path) const;
    // "callVqOnlineUpdate": starts the updater.
    void CallOnlineUpdate() const;
};
