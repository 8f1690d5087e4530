/*
 * Steps the record number before it calls each handler, so OnFirst and OnNext see the new record.
 */
#include "unQsReportDataset.h"

void TQsUserDataset::First()
{
    FRecNo = 0;
    FEof = false;
    if (OnFirst)
        OnFirst(*this);
}

void TQsUserDataset::Next()
{
    ++FRecNo;
    if (OnNext)
        OnNext(*this);
}

bool TQsUserDataset::Eof()
{
    bool eof = true;
    if (OnCheckEOF)
        OnCheckEOF(*this, eof);
    FEof = eof;
    return eof;
}
