#pragma once

#include "unQsPreparedReport.h"

#include <QByteArray>
#include <QString>

#include <memory>

// Reads a report file a few pages at a time, so that a viewer shows the first pages while
// the rest comes in: the header and the font table on opening, then pages as asked. Every
// failure (a damaged, truncated or lying file, or memory running out) gives the
// damaged-file message and leaves the report empty.
class TQsVpxLoader
{
public:
    TQsVpxLoader();
    ~TQsVpxLoader();
    TQsVpxLoader(const TQsVpxLoader &) = delete;
    TQsVpxLoader &operator=(const TQsVpxLoader &) = delete;

    // Report is cleared first and filled as the pages are read; it must outlive the loader
    // or be given to a new Open.
    bool Open(const QString &FileName, TQsPreparedReport &Report, QString &Error);
    bool OpenData(const QByteArray &Data, TQsPreparedReport &Report, QString &Error,
                  const QString &FileName = QString());
    // Appends up to MaxPages more pages; true once all are read as well.
    bool ReadPages(int MaxPages, QString &Error);
    bool Done() const;
    bool Failed() const;
    int PagesRead() const;
    // How much of the payload has been inflated so far, of how much the file holds.
    qint64 InflatedBytes() const;
    qint64 PayloadBytes() const;
    // What was wrong with the file, without the message around it.
    const QString &Detail() const;

private:
    // Detail is taken by value: it is often the reader's own, and the reader goes here.
    bool Fail(QString Detail, QString &Error);
    // The font table, after the header.
    bool ReadHead(QString &Error);

    struct TImpl;
    std::unique_ptr<TImpl> F;
};

// The message for every damaged or foreign report file.
QString VpxDamagedMessage(const QString &FileName);
