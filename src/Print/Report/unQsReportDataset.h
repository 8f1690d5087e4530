#pragma once

// A dataset the program feeds to the report row by row. The engine moves the record
// number (from 0) with First and Next and asks Eof before it uses a record; the program
// answers through the events. A master band's detail dataset starts again with First for
// every master record.

#include <QString>

#include <functional>

class TQsUserDataset
{
public:
    explicit TQsUserDataset(const QString &UserName = QString()) : FUserName(UserName) {}
    virtual ~TQsUserDataset() = default;

    QString UserName() const { return FUserName; }
    void SetUserName(const QString &Name) { FUserName = Name; }

    // Record 0, then OnFirst.
    void First();
    // The next record, then OnNext.
    void Next();
    // Asks OnCheckEOF (end of data when no handler is set) and keeps the answer.
    bool Eof();
    // The last answer of Eof, without asking again (what a get-value handler reads while
    // the engine stands on a record).
    bool IsEof() const { return FEof; }
    int RecNo() const { return FRecNo; }
    // Moves without the events (used by an OnCheckEOF handler that skips records).
    void SetRecNo(int Value) { FRecNo = Value; }

    std::function<void(TQsUserDataset &)> OnFirst;
    std::function<void(TQsUserDataset &)> OnNext;
    std::function<void(TQsUserDataset &, bool &Eof)> OnCheckEOF;
    // Whether the current record continues the block of the record before it (the lines
    // of one item). The engine frames a block as one, keeps it on one page where it fits
    // and never leaves its last record alone on a page. No handler: every record is a
    // block of its own.
    std::function<void(TQsUserDataset &, bool &Continues)> OnCheckContinues;
    bool Continues()
    {
        bool continues = false;
        if (OnCheckContinues)
            OnCheckContinues(*this, continues);
        return continues;
    }

private:
    QString FUserName;
    int FRecNo = 0;
    bool FEof = true;
};
