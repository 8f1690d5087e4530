// Print schemes: whatever a scheme file holds, its entries come back from a save as read.

#include "qsFuzzSupport.h"
#include "unQsPrintScheme.h"

QS_FUZZ_START(false)

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size)
{
    const QStringList lines = DecodeSchemeBytes(QsFuzz::Bytes(Data, Size));
    QsFuzz::Check(DecodeSchemeBytes(EncodeSchemeLines(lines)) == lines, "a saved scheme reads back as it was read");
    return 0;
}
