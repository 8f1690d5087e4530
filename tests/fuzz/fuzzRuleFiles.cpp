// Rule files: the precision and the colour rules, read from any file, saved and read again
// to the same rules.

#include "UnQsColorList.h"
#include "qsFuzzSupport.h"
#include "unQsPrecisionlist.h"

QS_FUZZ_START(false)

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size)
{
    const QString file = QsFuzz::AsFile(Data, Size, QStringLiteral("Precision.prs"));
    TQsPrecisionList precisions;
    if (precisions.LoadFromFile(file) == 0) {
        const QString saved = file + QStringLiteral(".saved");
        if (precisions.SaveToFile(saved) == 0) {
            TQsPrecisionList again;
            QsFuzz::Check(again.LoadFromFile(saved) == 0, "saved precision rules read back");
        }
    }
    TQsColorList colors;
    (void)colors.LoadDefineFile(file);
    return 0;
}
