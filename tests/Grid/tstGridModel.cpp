/*
 * Turns the rows of a view into short codes, so that a test can compare the whole view with one
 * list.
 */
#include "tstGridModel.h"

QString RowCode(TObject *Row)
{
    if (!Row)
        return QStringLiteral("-");
    if (auto *creator = dynamic_cast<TQsItemCreator *>(Row)) {
        // A creator without a TQsBaseItem as owner gives a bare "+".
        auto *owner = dynamic_cast<TQsBaseItem *>(creator->GetOwner());
        return QStringLiteral("+") + (owner ? owner->GetCode() : QString());
    }
    if (auto *item = dynamic_cast<TQsBaseItem *>(Row))
        return item->GetCode();
    return QStringLiteral("?");
}

QStringList RowCodes(ICorvexDataView &View)
{
    QStringList codes;
    for (int i = 0; i < View.GetRowCount(); ++i)
        codes << RowCode(View.GetRowObject(i));
    return codes;
}
