#include "unObject.h"

#include <cstring>

bool TObject::InheritsFrom(const char *className) const
{
    for (const QMetaObject *mo = metaObject(); mo; mo = mo->superClass())
        if (std::strcmp(mo->className(), className) == 0)
            return true;
    return false;
}
